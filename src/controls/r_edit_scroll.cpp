#include "controls/r_edit_scroll.h"

#include "raster/r_Font.h"

#include <algorithm>
#include <cmath>

namespace {
int R(double v) { return static_cast<int>(std::nearbyint(v)); }
int gp(int v) { return os ? os->gp(v) : v; }
constexpr TColor silver = RGB(192, 192, 192);
constexpr TColor grey = RGB(128, 128, 128);

void line(TCanvas& c, TColor colour, int x1, int y1, int x2, int y2) {
  c.pen = TPen{};
  c.pen.color = colour;
  c.moveTo(x1, y1);
  c.lineTo(x2, y2);
}

void drawBox(TCanvas& c, const TRect& r, TColor fill, TColor outline) {
  c.pen = TPen{};
  c.pen.color = outline;
  c.brush.color = fill;
  c.brush.style = TBrushStyle::bsSolid;
  c.rectangle(r);
}

void arrowText(TCanvas& c, const std::string& text, int size, int x, int y) {
  c.font.name = "Arial";
  setFontSize(c.font, std::max(1, size));
  c.font.color = clBlack;
  c.setBkMode(TRANSPARENT);
  if (fontman) fontman->drawVerticallyCentredText(c, text, x, y, TA_CENTER);
}
}  // namespace

// ---------------------------------------------------------------- splitters

namespace {
// Dragging a splitter: the pointer is captured while the button is down and kept inside the
// splitter's range; `alongY` picks the coordinate the splitter moves along.
template <class Split>
void wireSplitDrag(Split* s, int32_t& start, int32_t& delta, bool alongY, int cursor) {
  s->onMouseDown = [s, &start, &delta, alongY](TWinControl*, TMouseButton, uint32_t, int x, int y) {
    s->fdragging = s->enabled();
    start = alongY ? y : x;
    delta = 0;
    s->setCapture();
    if (s->onDrag) s->onDrag(s);
  };
  s->onMouseMove = [s, &start, &delta, alongY, cursor](TWinControl*, uint32_t, int x, int y) {
    if (s->fdragging) {
      delta = (alongY ? y : x) - start;
      if (s->range) Application.clipCursor(s->range);
      if (s->onDrag) s->onDrag(s);
    } else if (Application.cursorClipped()) {
      Application.clipCursor(nullptr);
    }
    s->setCursor(cursor);
  };
  s->onMouseUp = [s](TWinControl*, TMouseButton, uint32_t, int, int) {
    if (!s->fdragging) return;
    s->fdragging = false;
    Application.clipCursor(nullptr);
    Application.releaseCapture();
    if (s->onDrag) s->onDrag(s);
    if (s->onDragged) s->onDragged(s);
  };
}
}  // namespace

THsplit::THsplit(TWinControl* aowner) : TCustomControl(aowner) {
  colour = clWhite;
  setBounds(0, 0, aowner ? aowner->width() : 100, gp(4));
  wireSplitDrag(this, starty, fdy, true, crVSplit);
}

void THsplit::paint(TCanvas& c) {
  int w = width(), h = height();
  colour = RGB(220, 220, 220);
  c.brush.color = colour;
  c.brush.style = TBrushStyle::bsSolid;
  c.fillRect(clientRect());
  if (h > 4) line(c, Tos::FadeColour(colour, clWhite, 70), 0, 0, w, 0);
  int k = 0;
  for (int pc : {5, 15, 25}) line(c, Tos::FadeColour(colour, clBlack, pc), 0, h - 3 + k, w, h - 3 + k), ++k;
  line(c, Tos::FadeColour(colour, clBlack, 25), w - 1, 0, w - 1, h);
}

TVsplit::TVsplit(TWinControl* aowner) : TCustomControl(aowner) {
  colour = clWhite;
  setBounds(0, 0, gp(4), aowner ? aowner->height() : 100);
  wireSplitDrag(this, startx, fdx, false, crHSplit);
}

void TVsplit::paint(TCanvas& c) {
  int w = width(), h = height();
  colour = RGB(220, 220, 220);
  c.brush.color = colour;
  c.brush.style = TBrushStyle::bsSolid;
  c.fillRect(clientRect());
  if (w > 4) line(c, Tos::FadeColour(colour, clWhite, 70), 0, 0, 0, h);
  int k = 0;
  for (int pc : {5, 15, 25}) line(c, Tos::FadeColour(colour, clBlack, pc), w - 3 + k, 0, w - 3 + k, h), ++k;
  line(c, Tos::FadeColour(colour, clBlack, 25), 0, h - 1, w, h - 1);
}

// ---------------------------------------------------------------- TQVscrollBar

TQVscrollBar::TQVscrollBar(TWinControl* aowner) : TCustomControl(aowner) {
  setBounds(0, 0, gp(16), 100);
  setRange(0, 100, 10);
  onMouseDown = [this](TWinControl*, TMouseButton b, uint32_t, int x, int y) {
    if (b != TMouseButton::mbLeft || !enabled()) return;
    int v = fhoriz ? x : y, len = fhoriz ? width() : height(), a = arrow(), ts = 0, tl = 0;
    thumb(ts, tl);
    if (v < a) pressPart_ = 0, doScroll(TScrollCode::scLineUp);
    else if (v >= len - a) pressPart_ = 4, doScroll(TScrollCode::scLineDown);
    else if (v < ts) pressPart_ = 1, doScroll(TScrollCode::scPageUp);
    else if (v >= ts + tl) pressPart_ = 3, doScroll(TScrollCode::scPageDown);
    else pressPart_ = 2, dragOffset_ = v - ts;
  };
  onMouseMove = [this](TWinControl*, uint32_t, int x, int y) {
    if (pressPart_ != 2) return;
    int v = fhoriz ? x : y, len = fhoriz ? width() : height(), a = arrow(), ts = 0, tl = 0;
    thumb(ts, tl);
    int free = len - 2 * a - tl, top = std::max(min, max - std::max(0, pageSize));
    if (free <= 0) return;
    double f = static_cast<double>(v - dragOffset_ - a) / free;
    int pos = min + R(std::clamp(f, 0.0, 1.0) * (top - min));
    if (pos != position || !ftracking) {
      position = pos;
      doScroll(TScrollCode::scTrack);
    }
  };
  onMouseUp = [this](TWinControl*, TMouseButton b, uint32_t, int, int) {
    if (b != TMouseButton::mbLeft || pressPart_ < 0) return;
    if (pressPart_ == 2) doScroll(TScrollCode::scPosition);
    pressPart_ = -1;
    doScroll(TScrollCode::scEndScroll);
  };
}

void TQVscrollBar::setHoriz(bool flag) {
  fhoriz = flag;
  invalidate();
}

void TQVscrollBar::setRange(int32_t mn, int32_t mx, int32_t page) {
  if (mn < mx && page < mx - mn) {
    min = mn;
    max = mx;
    pageSize = page;
    if (position > mx - page) position = mx - page;
    // a platform scroll bar keeps its position inside its range by itself: a position below a
    // raised minimum goes up to it
    if (position < mn) position = mn;
    setEnabled(true);
  } else {
    position = mn;
    setEnabled(false);
  }
  invalidate();
}

void TQVscrollBar::setPosition(int32_t value) {
  position = std::clamp(value, min, std::max(min, max - std::max(0, pageSize)));
  invalidate();
}

void TQVscrollBar::doScroll(TScrollCode code) {
  int top = std::max(min, max - std::max(0, pageSize));
  switch (code) {
    case TScrollCode::scLineUp: position -= smallChange; break;
    case TScrollCode::scLineDown: position += smallChange; break;
    case TScrollCode::scPageUp: position -= std::max(largeChange, pageSize); break;
    case TScrollCode::scPageDown: position += std::max(largeChange, pageSize); break;
    case TScrollCode::scTop: position = min; break;
    case TScrollCode::scBottom: position = top; break;
    default: break;
  }
  position = std::clamp(position, min, top);
  ftracking = false;
  invalidate();
  if (code == TScrollCode::scTrack) {
    ftracking = true;
    if (onTrack) onTrack(this);
  } else if (code != TScrollCode::scEndScroll) {
    if (onScroll) onScroll(this);
  }
}

int TQVscrollBar::arrow() const {
  int len = fhoriz ? width() : height(), thick = fhoriz ? height() : width();
  return std::min(thick, len / 2);
}

void TQVscrollBar::thumb(int& start, int& length) const {
  int len = fhoriz ? width() : height(), a = arrow(), track = std::max(0, len - 2 * a);
  int range = std::max(1, max - min);
  length = pageSize > 0 ? std::max(8, R(static_cast<double>(track) * pageSize / range)) : std::max(8, a);
  length = std::min(length, track);
  int top = std::max(min, max - std::max(0, pageSize));
  double f = top > min ? static_cast<double>(position - min) / (top - min) : 0;
  start = a + R(f * (track - length));
}

void TQVscrollBar::paint(TCanvas& c) {
  int w = width(), h = height();
  if (w <= 0 || h <= 0) return;
  c.brush.color = RGB(240, 240, 240);
  c.brush.style = TBrushStyle::bsSolid;
  c.fillRect(clientRect());
  int a = arrow(), ts = 0, tl = 0;
  thumb(ts, tl);
  bool en = enabled();
  TColor ink = en ? RGB(96, 96, 96) : silver;
  c.font.color = ink;
  auto arrowAt = [&](const std::string& s, int x, int y) {
    c.font.name = "Arial";
    setFontSize(c.font, std::max(1, a / 2));
    c.font.color = ink;
    c.setBkMode(TRANSPARENT);
    if (fontman) fontman->drawVerticallyCentredText(c, s, x, y, TA_CENTER);
  };
  if (fhoriz) {
    arrowAt("\u25C4", a / 2, h / 2);
    arrowAt("\u25BA", w - a / 2, h / 2);
    if (en) drawBox(c, TRect{ts, 1, ts + tl, h - 1}, RGB(200, 200, 200), RGB(170, 170, 170));
  } else {
    arrowAt("\u25B2", w / 2, a / 2);
    arrowAt("\u25BC", w / 2, h - a / 2);
    if (en) drawBox(c, TRect{1, ts, w - 1, ts + tl}, RGB(200, 200, 200), RGB(170, 170, 170));
  }
}

// ---------------------------------------------------------------- TdeadPanel

void TdeadPanel::paint(TCanvas& c) {
  TQVcontrol::paint(c);
  c.brush.color = clWhite;
  c.brush.style = TBrushStyle::bsSolid;
  c.fillRect(clientRect());
  if (!caption().empty() && fontman) {
    c.setBkMode(TRANSPARENT);
    fontman->VCentredText(c, 0, 0, height(), caption());
  }
}

// ---------------------------------------------------------------- TVscrollBar2

namespace {
// What the two owner-drawn bars share: their steps, their range, the parts under the
// pointer, a press, a click on an arrow or the track, and painting their bitmap.

// the little and big steps: a hundredth and a tenth of the range, at least 1
template <class Bar>
void setSteps(Bar& b) {
  b.littlestep = R((b.fmax - b.fmin) / 100);
  if (b.littlestep == 0) b.littlestep = 1;
  b.bigstep = R((b.fmax - b.fmin) / 10);
  if (b.bigstep == 0) b.bigstep = 1;
}

template <class Bar>
void setBarRange(Bar& b, double mn, double mx, double page) {
  b.setMin(mn);
  b.setMax(mx);
  b.pageSize = page;
}

// the part (0..4) under a point, -1 for none or when the bar takes no clicks
template <class Bar>
int partAt(const Bar& b, int x, int y) {
  if (!b.fenabled || !(b.pageSize < b.fmax - b.fmin)) return -1;
  for (int i = 0; i < 5; ++i)
    if (b.box[i].contains(x, y)) return i;
  return -1;
}

// a press on a part starts a drag from the position it finds; false off the parts
template <class Bar>
bool pressPart(Bar& b, int x, int y) {
  if (b.hit < 0) return false;
  b.dragging = true;
  b.fprior = b.fpos;
  b.downx = x;
  b.downy = y;
  return true;
}

// A click released on an arrow or the track moves the position a step: towardMax counts the
// parts from the arrow toward the maximum (0) to the arrow toward the minimum (4). False,
// the position untouched, for the thumb or no part.
template <class Bar>
bool stepByPart(Bar& b, int towardMax) {
  double top = b.fmax - b.pageSize, little = b.step > 0 ? b.step : b.littlestep;
  switch (towardMax) {
    case 0: b.fpos = std::min(b.fpos + little, top); return true;
    case 1: b.fpos = std::min(b.fpos + b.bigstep, top); return true;
    case 3: b.fpos = std::max(b.fpos - b.bigstep, b.fmin); return true;
    case 4: b.fpos = std::max(b.fpos - little, b.fmin); return true;
    default: return false;
  }
}

template <class Bar>
void paintBar(Bar& b, TCanvas& c) {
  if (b.bm.empty()) return;
  c.draw(0, 0, b.bm);
}
}  // namespace

TVscrollBar2::TVscrollBar2(TWinControl* aowner) : TQVcontrol(aowner) {
  bm.setSize(1, 10);
  sliderwidth = gp(16);
  TWinControl::setBounds(left(), top(), sliderwidth, height());
  thumbColour = clWhite;
  minHt = 10;
  fpos = 0;
  fmin = 0;
  setMax(100);
  fenabled = true;
  hit = -1;
  onResize = [this](TWinControl*) { doResize(); };
  onMouseMove = [this](TWinControl*, uint32_t, int x, int y) { mouseMove(x, y); };
  onMouseDown = [this](TWinControl*, TMouseButton, uint32_t, int x, int y) { mouseDown(x, y); };
  onMouseUp = [this](TWinControl*, TMouseButton b, uint32_t, int, int) { mouseUp(b); };
}

// A logarithmic scale needs a range above 0: a range from 0 or below has no logarithm and is
// scrolled linearly. The position is exp(fpos) throughout, so a position of 1 (fpos 0) reads
// as 1, not as 0.
bool TVscrollBar2::logScale() const { return logarithmic && fmin > 0 && fmax > fmin; }

void TVscrollBar2::setMax(double value) {
  fmax = value;
  setSteps(*this);
  // on a logarithmic scale fpos holds the logarithm of the position: clamped to the range's
  // values it would jump (20 of 10 to 1000 would become 2000); the layout clamps it to the
  // range's logarithms instead
  if (!logScale()) fpos = std::clamp(fpos, fmin, std::max(fmin, fmax));
  doResize();
}

void TVscrollBar2::setMin(double value) {
  fmin = value;
  if (fmax > fmin) setMax(fmax);
}

void TVscrollBar2::setRange(double mn, double mx, double page) { setBarRange(*this, mn, mx, page); }

void TVscrollBar2::setPos(double value) {
  double v = std::clamp(value, fmin, std::max(fmin, fmax));
  if (logScale()) fpos = std::log(v);
  else fpos = std::min(v, fmax - pageSize);
  doResize();
}

double TVscrollBar2::getPos() {
  doResize();
  return logScale() ? std::exp(fpos) : fpos;
}

void TVscrollBar2::setenabled(bool flag) {
  fenabled = flag;
  TWinControl::setEnabled(flag);
  doRedraw();
}

void TVscrollBar2::doResize() {
  if (height() < 70 || !(fmax > fmin)) return;
  try {
    seterr("a");
    bm.setSize(width(), height());
    int s = sliderwidth;
    double lo = fmin, hi = fmax;
    if (logScale()) {
      lo = std::log(fmin);
      hi = std::log(fmax);
      fpos = std::clamp(fpos, lo, hi);
    }
    seterr("b");
    int H = height() - 2, L = H - 2 * s;
    double p = fpos;
    int c = 0, d = 0;
    if (pageSize != 0) {
      seterr("c");
      double e = pageSize;
      if (fpp == 0) fpp = (fmax - fmin + step) / L;
      int l = 0;
      if (e / fpp < minHt) {
        l = R(minHt - pageSize / fpp);
        e = minHt * fpp;
      }
      seterr("c1");
      fpp = (fmax - fmin) / (L - l);
      double b = fmax - p;
      double o = reversed ? 1 - b / (fmax - fmin) : (b - pageSize) / (fmax - fmin);
      seterr("c2");
      c = R((L - l) * o) + s;
      d = c + R(e / fpp);
    } else if (step > 0 && !logScale()) {
      seterr("d1");
      fpp = (fmax - fmin + step) / L;
      stepH = step / fpp;
      d = R(stepH);
      if (d > s / 2.0) {
        c = R((L - d) * (fmax - p) / (fmax - fmin)) + s;
        d = c + d;
      } else {
        stepH = 0;
        fpp = (fmax - fmin) / (L - s);
        double g = (fmax - p) / (fmax - fmin);
        c = R((L - s) * (reversed ? 1 - g : g)) + s;
        d = c + s;
      }
    } else {
      seterr("e1");
      stepH = 0;
      L -= s;
      fpp = (hi - lo) / L;
      double g = (hi - p) / (hi - lo);
      seterr("e2");
      c = R(L * (reversed ? 1 - g : g)) + s;
      d = c + s;
    }
    seterr("f1");
    int tops[6] = {0, s, c, d, H - s, H};
    for (int i = 0; i < 5; ++i) box[i] = TRect{0, tops[i], sliderwidth, tops[i + 1] + 1};
    box[4].bottom = H;
    seterr("g");
    doRedraw();
    seterr("h");
  } catch (...) {
    // the previous layout stays
  }
}

void TVscrollBar2::doRedraw() {
  if (bm.height() <= 49) return;
  TCanvas& c = bm.canvas();
  int s = sliderwidth;
  if (!fenabled || pageSize >= fmax - fmin) {
    drawBox(c, TRect{0, 0, bm.width(), bm.height()}, RGB(245, 245, 245), silver);
  } else {
    drawBox(c, box[0], clWhite, clBlack);
    arrowText(c, "\u25B2", s / 2, s / 2, s / 2);
    drawBox(c, box[4], clWhite, clBlack);
    arrowText(c, "\u25BC", s / 2, s / 2, bm.height() - s / 2 - 2);
    for (int t : {1, 3}) {
      const TRect& r = box[t];
      drawBox(c, r, RGB(245, 245, 245), clBlack);
      TColor lc = t == 1 ? RGB(230, 230, 230) : silver;
      for (int x = r.left + 2; x <= r.right - 2; x += 2) line(c, lc, x, r.top + 1, x, r.bottom - 1);
      if (stepH > 0)
        for (int k = 1; r.top + k * stepH < r.bottom; ++k) {
          int y = r.top + R(k * stepH);
          line(c, grey, r.left, y, r.right, y);
        }
    }
    const TRect& t = box[2];
    drawBox(c, t, thumbColour, clBlack);
    line(c, silver, t.left + 1, t.bottom - 2, t.left + 1, t.top + 1);
    line(c, silver, t.left + 1, t.top + 1, t.right - 1, t.top + 1);
    line(c, grey, t.right - 2, t.top + 1, t.right - 2, t.bottom - 2);
    line(c, grey, t.left + 1, t.bottom - 2, t.right - 1, t.bottom - 2);
    for (int y = t.top + 5; y <= t.bottom - 4; y += 4) line(c, RGB(230, 230, 230), t.left + 3, y, t.right - 4, y);
  }
  invalidate();
}

void TVscrollBar2::paint(TCanvas& c) { paintBar(*this, c); }

void TVscrollBar2::mouseMove(int x, int y) {
  if (dragging) {
    int s = sliderwidth;
    if (logScale()) {
      fpos = std::log(fmin) + (std::log(fmax) - std::log(fmin)) * (height() - s - dyi - y) / (height() - 3.0 * s);
      doResize();
    } else {
      double delta = (y - downy) * fpp;
      fpos = reversed ? fprior + delta : fprior - delta;
      fpos = std::clamp(fpos, fmin, std::max(fmin, fmax - pageSize));
      setPos(fpos);
    }
    if (onTrack) onTrack(this);
    return;
  }
  hit = partAt(*this, x, y);
  setCursor(hit >= 0 ? crHandPoint : crDefault);
  if (reversed && hit >= 0) hit = 4 - hit;
}

void TVscrollBar2::mouseDown(int x, int y) {
  if (!pressPart(*this, x, y)) return;
  if (logScale() && (reversed ? 4 - hit : hit) == 2) dyi = box[2].bottom - y;
}

void TVscrollBar2::mouseUp(TMouseButton button) {
  if (button == TMouseButton::mbRight) {
    // a right release ends any drag without a change
    dragging = false;
    if (onRightClick) onRightClick(this);
    return;
  }
  if (!dragging) return;
  dragging = false;
  // part 0 is the arrow toward the maximum (the top, or the bottom when reversed, where
  // mouseMove has already turned the part round)
  if (stepByPart(*this, hit)) doResize();
  if (onChange) onChange(this);
}

// ---------------------------------------------------------------- THscrollBar2

THscrollBar2::THscrollBar2(TWinControl* aowner) : TQVcontrol(aowner) {
  bm.setSize(10, 1);
  sliderwidth = gp(16);
  TWinControl::setBounds(left(), top(), width(), sliderwidth);
  thumbColour = clWhite;
  setMax(100);
  onResize = [this](TWinControl*) { doResize(); };
  onMouseMove = [this](TWinControl*, uint32_t, int x, int y) { mouseMove(x, y); };
  onMouseDown = [this](TWinControl*, TMouseButton, uint32_t, int x, int y) { mouseDown(x, y); };
  onMouseUp = [this](TWinControl*, TMouseButton, uint32_t, int, int) { mouseUp(); };
}

void THscrollBar2::setMax(double value) {
  fmax = value;
  setSteps(*this);
  fpos = std::clamp(fpos, fmin, std::max(fmin, fmax));
  doResize();
}

void THscrollBar2::setMin(double value) {
  fmin = value;
  if (fmax > fmin) setMax(fmax);
}

void THscrollBar2::setRange(double mn, double mx, double page) { setBarRange(*this, mn, mx, page); }

void THscrollBar2::setPos(double value) {
  if (step > 0) value = std::nearbyint(value / step) * step;
  fpos = std::min(value, fmax - pageSize);
  doResize();
}

void THscrollBar2::setenabled(bool flag) {
  fenabled = flag;
  TWinControl::setEnabled(flag);
  redraw();
}

void THscrollBar2::doResize() {
  // a range of no width (or upside down) has no units per pixel: the last layout stays
  if (width() < 50 || !(fmax > fmin)) return;
  try {
    bm.setSize(width(), height());
    int s = sliderwidth, A = width() - 2, L = A - 2 * s, e = 0, d = 0;
    double range = fmax - fmin;
    if (pageSize != 0) {
      fpp = range / L;
      e = R(L * fpos / range) + s;
      d = e + R(pageSize / fpp);
    } else if (step > 0) {
      fpp = (range + step) / L;
      stepW = step / fpp;
      d = R(stepW);
      if (d > s / 2.0) {
        e = R(fpos * (L - d) / range) + s;
        d = e + d;
      } else {
        stepW = 0;
        fpp = range / (L - s);
        e = R((L - s) * fpos / range) + s;
        d = e + s;
      }
    } else {
      stepW = 0;
      fpp = range / (L - s);
      e = R(fpos * (L - s) / range) + s;
      d = e + s;
    }
    int lefts[6] = {0, s, e, d, A - s, A};
    for (int i = 0; i < 5; ++i) box[i] = TRect{lefts[i], 0, lefts[i + 1] + 1, height()};
    box[4].right = A;
    redraw();
  } catch (...) {
  }
}

void THscrollBar2::redraw() {
  if (bm.width() <= 49) return;
  TCanvas& c = bm.canvas();
  if (!fenabled || pageSize >= fmax - fmin) {
    drawBox(c, TRect{0, 0, bm.width(), bm.height()}, RGB(245, 245, 245), silver);
    c.brush.style = TBrushStyle::bsClear;
    c.pen.color = silver;
    c.rectangle(box[2]);
    c.brush.style = TBrushStyle::bsSolid;
  } else {
    for (int a : {0, 4}) {
      drawBox(c, box[a], clWhite, clBlack);
      TRect r = box[a];
      r.top -= 2;
      TRect in{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4};
      c.font.color = clBlack;
      if (fontman && !in.isEmpty()) fontman->drawCharInBox(c, a == 0 ? "\u25C4" : "\u25BA", "Arial", in);
    }
    for (int t : {1, 3}) {
      const TRect& r = box[t];
      drawBox(c, r, RGB(245, 245, 245), clBlack);
      TColor lc = t == 1 ? silver : RGB(230, 230, 230);
      for (int y = r.top + 2; y < r.bottom - 1; y += 2) line(c, lc, r.left + 1, y, r.right - 1, y);
      if (stepW > 0)
        for (int k = 1; r.left + k * stepW < r.right; ++k) {
          int x = r.left + R(k * stepW);
          line(c, grey, x, r.top, x, r.bottom);
        }
    }
    drawBox(c, box[2], thumbColour, clBlack);
  }
  invalidate();
}

void THscrollBar2::paint(TCanvas& c) { paintBar(*this, c); }

void THscrollBar2::mouseMove(int x, int y) {
  if (dragging) {
    fpos = std::clamp(fprior + (x - downx) * fpp, fmin, std::max(fmin, fmax - pageSize));
    setPos(fpos);
    if (onTrack) onTrack(this);
    return;
  }
  hit = partAt(*this, x, y);
  setCursor(hit >= 0 ? crHandPoint : crDefault);
}

void THscrollBar2::mouseDown(int x, int y) {
  if (!pressPart(*this, x, y)) return;
}

void THscrollBar2::mouseUp() {
  if (!dragging) return;
  dragging = false;
  // the parts run from the left, the minimum: the right arrow (4) steps toward the maximum
  if (stepByPart(*this, 4 - hit)) setPos(fpos);
  if (onChange) onChange(this);
}

// ---------------------------------------------------------------- TVscrollControl2

TVscrollControl2::TVscrollControl2(TWinControl* aowner) : TQVcontrol(aowner) {
  alwaysShowScroll = true;
  panel_ = std::make_unique<TQVcontrol>(this);
  fpanel = panel_.get();
  // the panel shows its own colour where no row covers it, not an unpainted raster
  fpanel->withBackground = true;
  fpanel->onMouseUp = [this](TWinControl*, TMouseButton, uint32_t, int, int) {
    if (onClick) onClick(fpanel);
  };
  fpanel->onPostPaint = [](TObject*) {};
  scroll_ = std::make_unique<TVscrollBar2>(this);
  fscroll = scroll_.get();
  fscroll->pageSize = 50;
  fscroll->setMax(100);
  fscroll->reversed = true;
  fscroll->onChange = [this](TObject*) { doScroll(); };
  fscroll->onTrack = [this](TObject*) { doScroll(); };
  onResize = [this](TWinControl*) { layout(); };
  topMin = gp(50);
}

void TVscrollControl2::setmax(int32_t value) {
  fmax = value;
  fscroll->pageSize = height();
  fscroll->setMax(value);
  fpanel->setBounds(fpanel->left(), fpanel->top(), fpanel->width(), value);
  layout();
}

void TVscrollControl2::layout() {
  int a = gp(16);
  int h = std::max(fmax, height());
  fScrollBarVisible = alwaysShowScroll || height() < fmax;
  if (fScrollBarVisible) {
    fpanel->setBounds(0, 0, width() - a, h);
    fscroll->setBounds(width() - a, 0, a, height() + 2);
    fscroll->setenabled(true);
    fscroll->show();
  } else {
    fpanel->setBounds(0, 0, width(), h);
    fscroll->setenabled(false);
    fscroll->hide();
  }
  fwid = fpanel->width();
}

bool TVscrollControl2::updateSize(int bottomMargin) {
  int bottom = 0;
  for (TWinControl* c : fpanel->controls()) bottom = std::max(bottom, c->top() + c->height());
  bool before = fscroll->isEnabled();
  setmax(bottomMargin + bottom);
  return before != fscroll->isEnabled();
}

int TVscrollControl2::getPos() { return fscroll->isEnabled() ? R(fscroll->getPos()) : 0; }

void TVscrollControl2::setPos(int value) {
  fscroll->setPos(value);
  doScroll();
}

void TVscrollControl2::scrollIntoView(TWinControl* c) {
  if (!fscroll->isEnabled()) {
    fpanel->setBounds(fpanel->left(), 0, fpanel->width(), fpanel->height());
    return;
  }
  int visibleTop = -fpanel->top(), visibleBottom = visibleTop + height();
  if (c->top() >= visibleTop && c->top() + c->height() <= visibleBottom) return;
  int t = c->top() - (height() - c->height()) / 2;
  t = std::max(0, std::min(t, fpanel->height() - height()));
  fscroll->setPos(t);
  doScroll();
}

void TVscrollControl2::doScroll() {
  fpanel->setBounds(fpanel->left(), -R(fscroll->getPos()), fpanel->width(), fpanel->height());
  if (onScroll) onScroll(this);
}

void TVscrollControl2::paint(TCanvas& c) {
  TQVcontrol::paint(c);
  os->NullFill(c, clientRect());
  if (onPostPaint) onPostPaint(this);
}
