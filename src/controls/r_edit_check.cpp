#include "controls/r_edit_check.h"

#include "controls/r_edit_button.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_modal.h"
#include "controls/r_edit_scroll.h"
#include "platform/p_strings.h"
#include "raster/r_Font.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
int R(double v) { return static_cast<int>(std::nearbyint(v)); }
int gp(int v) { return os->gp(v); }
int defaultSize() { return os->fontsize(); }
constexpr TColor silver = RGB(192, 192, 192);

// The code of one character given as its UTF-8 bytes; a stray byte stands for itself. Broken
// or overlong bytes give U+FFFD, so that they never pass for a blank, a hyphen or a line end.
char32_t codeOf(const std::string& ch) {
  unsigned char c = static_cast<unsigned char>(ch[0]);
  if (c < 0x80 || ch.size() == 1) return c;
  char32_t v = ch.size() == 2 ? (c & 0x1F) : ch.size() == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t i = 1; i < ch.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(ch[i]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    v = (v << 6) | (b & 0x3F);
  }
  return v < 0x80 ? 0xFFFD : v;
}

void programFont(TFont& f, int size) {
  f.name = os->fontname();
  setFontSize(f, size);
  f.styles = 0;
}
}  // namespace

// ---------------------------------------------------------------- TcheckBox

TcheckBox::TcheckBox(TWinControl* aowner) : TCustomControl(aowner) {
  bm.setSize(1, 1);
  fauto = true;
  fenabled = true;
  TQVcontrol* p = QVcontrolOf(aowner);
  fcolour = p ? p->color() : dlgColour;
  setColor(fcolour);
  fontsize = defaultSize();
  // a disabled box takes no click: the platform's disabled state is not relied on to hold
  // the release back from the box
  onMouseUp = [this](TWinControl*, TMouseButton, uint32_t, int, int) {
    if (!fenabled) return;
    fchecked = !fchecked;
    redraw();
    repaint();
    if (onClick) {
      // the handler runs once the new state is on the screen; a box freed meanwhile fires nothing
      std::weak_ptr<bool> alive = alive_;
      os->delay(25, [this, alive](TObject*) {
        if (!alive.expired() && onClick) onClick(this);
      });
    }
  };
  setBounds(left(), top(), gp(100), gp(16));
  setCursor(crHandPoint);
  onResize = [this](TWinControl*) { doresize(); };
}

TcheckBox::~TcheckBox() = default;

void TcheckBox::setColour(TColor value) {
  fcolour = value;
  setColor(value);
  redraw();   // a box recoloured after its caption shows the new background at once
}

void TcheckBox::setCaption(const std::string& text) {
  fcaption = text;
  doresize();
}

void TcheckBox::setEnabled(bool value) {
  fenabled = value;
  TWinControl::setEnabled(value);
  redraw();
}

void TcheckBox::setchecked(bool value) {
  fchecked = value;
  redraw();
}

void TcheckBox::setVarious(bool value) {
  fvarious = value;
  redraw();
}

int TcheckBox::getNwidth() {
  TCanvas& c = bm.canvas();
  programFont(c.font, fontsize);
  if (asRadio) c.font.styles = fsBold;
  int w = fcaption.empty() ? gp(150) : c.textWidth(fcaption);
  if (w <= 0 && !fcaption.empty()) w = gp(150);
  c.font.styles = 0;
  return std::max(w + R(fontsize * 2.5) + 4, gp(18));
}

int TcheckBox::getNheight() {
  if (fauto) return gp(18);
  TCanvas& c = bm.canvas();
  programFont(c.font, fontsize);
  int h = fontman->WordWrap(c, 0, 0, std::max(1, width() - gp(18)), fcaption, false);
  return std::max(h + gp(8), gp(18));
}

void TcheckBox::doresize() {
  // sizing the box to its caption raises a resize, which lands here again: that inner call
  // has nothing to add, the outer one sizes the picture and draws it
  static thread_local bool inside = false;
  if (inside) return;
  inside = true;
  if (fauto && !fcaption.empty()) {
    int w = getNwidth();
    int right = left() + width();
    TWinControl::setBounds(rightaligned ? right - w : left(), top(), w, height());
  }
  bm.setSize(width(), height());
  inside = false;
  redraw();
  repaint();
}

void TcheckBox::redraw() {
  if (bm.width() <= 1) return;
  try {
    if (fcolour == 0 && parent()) {
      TQVcontrol* p = QVcontrolOf(parent());
      fcolour = p ? p->colour : parent()->color();
    }
    TCanvas& c = bm.canvas();
    c.selectClipRect(nullptr);
    bm.fill(fcolour);
    programFont(c.font, fontsize);
    c.setBkMode(TRANSPARENT);
    int w = bm.width(), h = bm.height();
    TColor capColour = !fenabled ? silver : fchecked ? selectedFontColour : fontcolour;
    if (fenabled && fchecked && asRadio) c.font.styles = fsBold;
    c.font.color = capColour;
    int x = R(fontsize * 2.5);
    if (!fcaption.empty()) {
      if (rightaligned) {
        fontman->VCentredText(c, w - x - c.textWidth(fcaption), 0, h, fcaption);
      } else if (fauto) {
        size_t b = fcaption.find('[');
        if (fenabled && b != std::string::npos) {
          std::string head = fcaption.substr(0, b), tail = fcaption.substr(b);
          fontman->VCentredText(c, x, 0, h, head);
          c.font.color = clBlue;
          fontman->VCentredText(c, x + c.textWidth(head), 0, h, tail);
          c.font.color = capColour;
        } else {
          fontman->VCentredText(c, x, 0, h, fcaption);
        }
      } else {
        fontman->WordWrap(c, x, gp(4), w - gp(18), fcaption);
      }
    }
    c.font.styles = 0;
    if (fontcolour != clWhite) {
      if (!fenabled) c.font.color = silver;
      else if (fvarious) c.font.color = varColour;
      else if (!fchecked) c.font.color = RGB(160, 0, 0);
      else if (negative) c.font.color = RGB(128, 0, 0);
      else c.font.color = RGB(0, 128, 0);
    }
    int code;
    if (asRadio) code = fvarious ? 165 : fchecked ? 164 : 161;
    else code = fvarious ? 110 : fchecked ? (negative ? 253 : 254) : 168;
    std::string face;
    std::string glyph = symbolText("Wingdings", code, face);
    c.font.name = face;
    setFontSize(c.font, os->ArialFontSize(R(fontsize * 9.0 / defaultSize())));
    if (rightaligned) {
      fontman->drawVerticallyCentredText(c, glyph, w, h / 2, TA_RIGHT);
    } else if (fauto) {
      fontman->drawVerticallyCentredText(c, glyph, 0, h / 2, TA_LEFT);
    } else {
      c.setTextAlign(TA_LEFT | TA_TOP);
      fontman->TopTextOut(c, 0, gp(3), glyph);
    }
    programFont(c.font, defaultSize());
    indent = gp(14);
    invalidate();
  } catch (...) {
    // the box keeps its last picture
  }
}

void TcheckBox::paint(TCanvas& canvas) {
  TWinControl::paint(canvas);
  canvas.draw(0, 0, bm);
}

// ---------------------------------------------------------------- ThitLabel

ThitLabel::ThitLabel(TWinControl* aowner) : TCustomControl(aowner) {
  colour = os->levelcolour(2);
  programFont(raster().canvas().font, defaultSize());
  setCursor(crHandPoint);
}

void ThitLabel::setcap(const std::string& text) {
  fcaption = text;
  if (visible()) repaint();
}

void ThitLabel::setVarious(bool value) {
  fvarious = value;
}

void ThitLabel::setEnabled(bool value) {
  fenabled = value;
  TWinControl::setEnabled(value);
  invalidate();
}

void ThitLabel::paint(TCanvas& c) {
  TWinControl::paint(c);
  c.brush.color = fvarious ? varColour : colour;
  c.brush.style = TBrushStyle::bsSolid;
  if (withborder) {
    c.rectangle(clientRect());
  } else {
    c.fillRect(clientRect());
  }
  programFont(c.font, defaultSize());
  c.font.color = fenabled ? clBlack : RGB(128, 128, 128);
  c.setBkMode(TRANSPARENT);
  std::string text = fvarious ? os->wd("general", "various") : fcaption;
  fontman->VCentredText(c, gp(6), 0, height(), text);
}

// ---------------------------------------------------------------- TwordWrapLite

TwordWrapLite::TwordWrapLite() { fspace = 1.0; }

void TwordWrapLite::setvalue(const std::string& text) {
  chars.clear();
  std::vector<std::string> cs = utf8Characters(text);
  TCanvas* cv = canvas;
  for (size_t i = 0; i < cs.size(); ++i) {
    charRec r;
    r.text = cs[i];
    r.code = codeOf(cs[i]);
    if (cs[i] == "|" && i + 1 < cs.size() && cs[i + 1] == "|") {
      r.code = 13;
      r.text.clear();
      ++i;
    }
    chars.push_back(r);
  }
  if (!cv) return;
  int keepHeight = cv->font.height;
  int px = std::abs(cv->font.height);
  if (px == 0) px = 1;
  issmall = px < 6;
  int scale = issmall ? 10 : 1;
  if (issmall) cv->font.height = (cv->font.height == 0 ? -1 : cv->font.height) * 10;
  int width = fwidth * scale;
  for (charRec& r : chars) r.width = (r.code == 10 || r.code == 13) ? 0 : cv->textWidth(r.text);
  if (fwidth <= 20) {
    // too narrow to lay out: the characters are measured, the last sizes stay
    if (issmall) {
      cv->font.height = keepHeight;
      for (charRec& r : chars) r.width /= 10;
    }
    return;
  }
  // the indents and the paragraph space are pixels of the drawn text, so a small font's
  // ten-times layout scales them with it
  int lineH = R(fontman->VisualFontHeight(*cv) * fspace * 1.4);
  int w = 0, y = 0, brk = -1, widest = 0;
  size_t n = chars.size();
  size_t i = 0;
  while (i < n) {
    charRec& r = chars[i];
    r.x = w;
    r.y = y;
    if (r.code == 13 || w + r.width >= width) {
      widest = std::max(widest, w);
      if (r.code == 13) {
        w = Indent * scale;
        y += lineH + paraSpace * scale;
        ++i;
      } else {
        w = hangingIndent * scale;
        y += lineH;
        // the character after the break point stays on the old line; the rest move down
        i = brk > 0 ? static_cast<size_t>(brk) + 2 : i + 1;
      }
      brk = -1;
      continue;
    }
    if (!(r.code == ' ' && w == 0)) w += r.width;
    if (r.code == '-' || (i + 1 < n && chars[i + 1].code == ' ')) brk = static_cast<int>(i) - 1;
    ++i;
  }
  if (w > 0) {
    widest = std::max(widest, w);
    y += lineH;
  }
  fheight = lineH / 3 + y;
  factualwid = widest;
  if (issmall) {
    cv->font.height = keepHeight;
    for (charRec& r : chars) {
      r.x /= 10;
      r.y /= 10;
      r.width /= 10;
    }
    fheight /= 10;
    factualwid /= 10;   // the widest line is reported in the drawn size as well
  }
}

std::string TwordWrapLite::getvalue() const {
  std::string s;
  for (const charRec& r : chars) s += r.code == 13 ? std::string("||") : r.text;
  return s;
}

void TwordWrapLite::draw(int x, int y) {
  // the canvas is the user's to set: without one there is nothing to write on
  if (!canvas) return;
  TCanvas& c = *canvas;
  c.setTextCharacterExtra(0);
  c.setTextAlign(TA_LEFT | TA_TOP);
  c.setBkMode(TRANSPARENT);
  c.font.color = fontColour;
  bool dots = std::abs(c.font.height) <= 3;
  for (const charRec& r : chars) {
    if (r.code == 10 || r.code == 13 || r.text.empty()) continue;
    if (dots) c.setPixel(x + r.x, y + r.y, fontColour);
    else c.textOut(x + r.x, y + r.y, r.text);
  }
}

// ---------------------------------------------------------------- TcharPickLt

TcharPickLt::TcharPickLt(TWinControl* aowner) : TCustomControl(aowner) {
  setColor(clWhite);
  bm.setSize(1, 1);
  bm1.setSize(1, 1);
  targetcolwidth = gp(17);
  rowheight = gp(20);
  fontsize = 2 * defaultSize();
  scroll = std::make_unique<TQVscrollBar>(this);
  scroll->setBounds(0, 0, gp(16), 100);
  scroll->onScroll = [this](TObject*) { drawGrid(); };
  scroll->onTrack = [this](TObject*) { drawGrid(); };
  onResize = [this](TWinControl*) { layout(); };
  onMouseUp = [this](TWinControl*, TMouseButton, uint32_t, int x, int y) {
    // a release right of the last column would otherwise pick a character of the next row
    if (cols <= 0 || rowheight <= 0 || colwidth <= 0 || x >= bm.width()) return;
    int index = start + (y / rowheight) * cols + x / colwidth;
    if (index >= 0 && index < static_cast<int>(codes.size())) {
      result = static_cast<char32_t>(codes[index]);
      if (onClick) onClick(this);
    }
  };
}

TcharPickLt::~TcharPickLt() = default;

void TcharPickLt::setFont(const std::string& name) {
  if (name == ffont) return;
  ffont = name;
  TCanvas& c = bm.canvas();
  c.font.name = name;
  setFontSize(c.font, 100);
  codes.clear();
  fontman->CharactersInFont(c);
  codes = fontman->charsInFont;
  if (bm.width() > 1) layout();
}

void TcharPickLt::layout() {
  int sw = scroll->width();
  scroll->setBounds(width() - sw, 0, sw, height());
  bm.setSize(std::max(1, width() - sw), std::max(1, height()));
  // a character size of 0 still gives cells a pixel high and wide: rows, columns and picks
  // divide by them
  rowheight = std::max(1, fontsize);
  targetcolwidth = std::max(1, R(fontsize * 0.8));
  int count = static_cast<int>(codes.size());
  if (count > 0) {
    // a grid narrower than one column still lays out one column
    cols = std::max(1, R(static_cast<double>(bm.width()) / targetcolwidth));
    colwidth = std::max(1, bm.width() / cols);
    rows = count / cols + (count % cols ? 1 : 0);
    // the bar's own maximum and page, as the platform bar takes them one by one: the page
    // follows the height only while the rows outnumber it
    int page = height() / rowheight;
    scroll->max = rows;
    if (page < rows) scroll->pageSize = page;
    scroll->position = 0;
    scroll->largeChange = 5;
    scroll->invalidate();
  }
  drawGrid();
}

void TcharPickLt::drawGrid() {
  if (ffont.empty() || cols <= 0 || width() <= 0 || height() <= 0) return;
  bm1.setSize(2 * colwidth, 2 * rowheight);
  bm.fill(RGB(250, 250, 240));
  TCanvas& c = bm.canvas();
  start = scroll->position * cols;
  int visibleRows = bm.height() / rowheight;
  TCanvas& c1 = bm1.canvas();
  c1.font.name = ffont;
  setFontSize(c1.font, fontsize);
  c1.font.color = clBlack;
  c1.setBkMode(TRANSPARENT);
  for (int k = 0; k < (visibleRows + 1) * cols; ++k) {
    int index = start + k;
    if (index >= static_cast<int>(codes.size())) break;
    bm1.fill(clWhite);
    const std::string text = utf8Of(static_cast<char32_t>(codes[index]));
    fontman->drawVerticallyCentredText(c1, text, colwidth, rowheight, TA_CENTER);
    int col = k % cols, row = k / cols;
    c.stretchDraw(Bounds(col * colwidth, row * rowheight, colwidth, rowheight), bm1,
                  TRect{0, 0, bm1.width(), bm1.height()}, true);
  }
  c.pen = TPen{};
  c.pen.color = RGB(200, 200, 200);
  for (int y = rowheight; y < bm.height(); y += rowheight) c.moveTo(0, y), c.lineTo(bm.width(), y);
  for (int x = colwidth; x < bm.width(); x += colwidth) c.moveTo(x, 0), c.lineTo(x, bm.height());
  c.brush.style = TBrushStyle::bsClear;
  c.rectangle(TRect{0, 0, bm.width(), bm.height()});
  c.brush.style = TBrushStyle::bsSolid;
  invalidate();
}

void TcharPickLt::paint(TCanvas& canvas) {
  TWinControl::paint(canvas);
  canvas.draw(0, 0, bm);
}

bool TcharPickLt::execute(const TRect& box) {
  setBounds(0, 0, 400, 400);
  // a hidden control hears of its new size only once it is shown: the grid is laid out for
  // that size now
  layout();
  TQVdlg d(this);
  dlg = &d;
  d.setCaption(os->wd("general", "Choose character") + " - " + ffont);
  // the pick handler refers to the dialog on this frame: the user's handler returns when it closes
  auto keep = onClick;
  onClick = [&d](TObject*) { d.modalResult = TModalResult::mrOk; };
  int r = d.showModal(box, this);
  onClick = keep;
  dlg = nullptr;
  return r == 1;
}

bool TcharPickLt::execute(TWinControl* control) {
  TPoint tl = control->clientToScreen(TPoint{0, 0});
  return execute(TRect{tl.x, tl.y, tl.x + control->width(), tl.y + control->height()});
}
