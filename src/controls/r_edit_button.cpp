/*
 * Runs a button from mouse input to drawing. The mouse handlers set in the constructor change the
 * state through setstate and setHover, which invalidate the button, and a release ends in the
 * owner's events or a modal result. Painting composes the face and content in os->tempbm, a bitmap
 * shared by the buttons, and then copies it to the screen. Because it is shared, its canvas
 * settings and pixels last only until the next button measures or paints. The caption's width and
 * its drawing use matching sizes and offsets, which must change together.
 */
#include "controls/r_edit_button.h"

#include "platform/p_strings.h"
#include "raster/r_Font.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_blend.h"

#include <cmath>
#include <exception>

namespace {
// In the default rounding mode a half goes to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
int roundi(double v) { return static_cast<int>(std::nearbyint(v)); }
constexpr TColor grey = RGB(128, 128, 128);
constexpr TColor lightGrey = RGB(220, 220, 220);

// A button without a parent counts as having an enabled one.
bool parentEnabled(const TWinControl* c) { return !c->parent() || c->parent()->enabled(); }

TForm* formOf(TWinControl* c) {
  for (TWinControl* p = c->parent(); p; p = p->parent())
    if (auto* f = dynamic_cast<TForm*>(p)) return f;
  return nullptr;
}

void centred(TCanvas& c, const std::string& text, int x, int y) {
  fontman->drawVerticallyCentredText(c, text, x, y, TA_CENTER);
}
}  // namespace

// Returns the text to draw and writes the font it needs into fontname; the two belong together, as
// the text may be wrong in another font.
std::string symbolText(const std::string& face, int code, std::string& fontname) {
  std::string text;
  fontman->symbolGlyph(face, code, fontname, text);
  return text;
}

void symbolOut(TCanvas& canvas, const std::string& face, int code, int x, int y) {
  std::string keep = canvas.font.name;
  // The font name is written straight into the canvas, which is why the old one is kept and put
  // back.
  std::string text = symbolText(face, code, canvas.font.name);
  canvas.setBkMode(TRANSPARENT);
  canvas.textOut(x, y, text);
  canvas.font.name = keep;
}

// Every button is made in code by its owner: no control of this program is laid out at design
// time, so there is no second constructor that takes a laid-out control's place.
TQVbutton::TQVbutton(TWinControl* aowner) : TQVcontrol(aowner) {
  ffenabled = true;
  setCursor(crHandPoint);
  colour = os->levelcolour(1.8);
  align = 0;
  disabledColour = Tos::FadeColour(colour, lightGrey, 70);
  // The base version is called so that the colours set above are not replaced by ones derived from
  // the parent.
  TWinControl::setBounds(left(), top(), width(), os->gp(20));
  fsize = os->fontsize();
  fontcolour = clBlack;
  fontHoverColour = clBlue;
  fstate = buttonUp;
  autoSize = true;
  // takeMouse detaches the down and up handlers for its own press, so doDown and doUp do not run
  // for it.
  onMouseMove = [this](TWinControl*, uint32_t keys, int x, int y) { doMove(keys, x, y); };
  onMouseDown = [this](TWinControl*, TMouseButton, uint32_t keys, int x, int y) { doDown(keys, x, y); };
  onMouseUp = [this](TWinControl*, TMouseButton, uint32_t keys, int x, int y) { doUp(keys, x, y); };
}

TQVbutton::~TQVbutton() = default;

// A handler may free its own button (a pop-up closing on its OK): what follows the handler
// must not touch the button then.
bool TQVbutton::live() const { return QVcontrolOf(const_cast<TQVbutton*>(this)) == this; }

int TQVbutton::setBounds(int l, int t, int w, int h) {
  // The colours are derived again from the parent on each call, so an owner that wants its own
  // colour sets it after placing the button.
  if (TQVcontrol* p = QVcontrolOf(parent())) {
    colour = Tos::FadeColour(p->colour, clWhite, 40);
    disabledColour = Tos::FadeColour(p->colour, lightGrey, 60);
  }
  TWinControl::setBounds(l, t, w, h);
  invalidate();
  // The right edge is returned, ready to be the left of the next button in a row. The setBoundsR
  // forms return the left edge for rows built from the right: right 300 and width 80 give 220.
  return l + w;
}

int TQVbutton::setBounds(int l, int t) { return setBounds(l, t, width(), os->gp(20)); }
int TQVbutton::setBoundsR(int right, int t, int w, int h) {
  setBounds(right - w, t, w, h);
  return right - w;
}
int TQVbutton::setBoundsR(int right, int t) { return setBoundsR(right, t, width(), os->gp(20)); }

void TQVbutton::setCaption(const std::string& text) {
  fcaption = text;
  if (autoSize) {
    if (!os->tempbm) os->tempbm = std::make_unique<TDIBSection>(16, 16);
    TCanvas& c = os->tempbm->canvas();
    c.font.name = os->fontname();
    c.font.styles = bold ? fsBold : 0;
    // Bold text is a fifth larger, so 10 becomes 12. drawContent uses the same rule, and the
    // measured width fits only while both agree.
    setFontSize(c.font, bold ? roundi(fsize * 1.2) : fsize);
    int w = c.textWidth(text) + os->gp(12);
    // Room for the sign beside the caption: if gp left values unchanged, a 50 pixel text with
    // option 33 would need 50 + 12 + 24 = 86, and an arrow would add 18 more. minwidth is a floor
    // under the sum.
    if (option == 32) w += os->gp(12);
    else if (option == 33) w += os->gp(24);
    else if (option != 0) w += os->gp(18);
    if (hasrightarrow || hasDownArrow) w += os->gp(18);
    w = std::max(w, minwidth);
    TWinControl::setBounds(left(), top(), w, height());
  }
  invalidate();
}

void TQVbutton::setEnabled(bool v) {
  ffenabled = v;
  // A failure here is swallowed so that the cursor and onEnable still follow the new value.
  try {
    invalidate();
    TWinControl::setEnabled(v);
  } catch (...) {
  }
  setCursor(v ? crHandPoint : crNo);
  if (onEnable) onEnable(this);
}

void TQVbutton::setstate(int32_t v) {
  // A disabled button keeps its state but gives up the mouse, which it may have captured before it
  // was disabled.
  if (!ffenabled || !parentEnabled(this)) {
    Application.releaseCapture();
    return;
  }
  fstate = v;
  if (v == buttonDown) {
    // A button that stays down drops its hover look, and this also undoes the flag that setHover
    // sets just before calling here.
    if (isStateBut) fhover = false;
    else setCapture();
  } else if (v == buttonUp) {
    // The real pointer position is asked for because the state can change without a mouse message.
    // Away from the button, the capture must end or other windows would get no mouse input.
    TPoint p = screenToClient(Application.cursorPos());
    if (!clientRect().contains(p.x, p.y)) {
      Application.releaseCapture();
      repaint();
    }
  }
  invalidate();
}

void TQVbutton::setHover(bool v) {
  // An unchanged value stops here, so moving about inside the button does not repaint it each
  // time.
  if (!ffenabled || !parentEnabled(this) || v == fhover) return;
  fhover = v;
  // The state is set to itself for its side effects: the repaint, and the capture matched to the
  // pointer.
  setstate(fstate);
}

void TQVbutton::setfsize(int32_t v) {
  fsize = v;
  if (os->tempbm) setFontSize(os->tempbm->canvas().font, v);
}

// Usable before any button has painted. The canvas is the shared one, so what is set on it lasts
// only until another button uses it.
TCanvas& TQVbutton::getBackCanvas() {
  if (!os->tempbm) os->tempbm = std::make_unique<TDIBSection>(16, 16);
  return os->tempbm->canvas();
}

void TQVbutton::wndProc(TMsg& msg) {
  if (msg.message == WM_RESCALE) {
    // The size is taken afresh from os, and setting the same caption again then measures the new
    // width when autoSize is on.
    fsize = os->fontsize();
    setCaption(fcaption);
    invalidate();
    return;
  }
  TQVcontrol::wndProc(msg);
}

void TQVbutton::doMove(uint32_t keys, int x, int y) {
  if (!ffenabled || !parentEnabled(this)) return;
  // With the capture held, moves arrive from outside too, so dragging off the button clears the
  // hover look.
  setHover(clientRect().contains(x, y));
  if (fstate == buttonDown) {
    moveTp = TPoint{x, y};
    fshift = keys;
    if (onMove) onMove(this);
  }
}

void TQVbutton::doDown(uint32_t keys, int x, int y) {
  if (isQuickBut) return;
  if (!ffenabled || !parentEnabled(this)) {
    Application.releaseCapture();
    return;
  }
  downTp = moveTp = TPoint{x, y};
  // A state button toggles: a press while it is down brings it up. Others go down and come up
  // again in doUp.
  setstate(isStateBut && fstate == buttonDown ? buttonUp : buttonDown);
  fshift = keys;
  // Captured after setstate, which may have released the mouse, so that the release reaches this
  // button wherever it happens. State buttons depend on this line, as setstate takes no capture
  // for them.
  setCapture();
  if (onDown) onDown(this);
}

void TQVbutton::doUp(uint32_t keys, int x, int y) {
  if (isQuickBut) return;
  if (!ffenabled || !parentEnabled(this)) return;
  // A state button keeps what the press gave it.
  if (!isStateBut) setstate(buttonUp);
  moveTp = TPoint{x, y};
  Application.releaseCapture();
  // Owners get a last onMove at the release point, then onUp, then the click. Each may free the
  // button, hence the live test after each one that has more to follow.
  if (onMove) onMove(this);
  if (!live()) return;
  fshift = keys;
  if (onUp) onUp(this);
  if (!live()) return;
  if (onClick) {
    fhover = false;
    invalidate();
    onClick(this);
    if (!live()) return;
    // The option strip is the rightmost 12 pixels, 88 to 100 on a button 100 wide. A release there
    // fires onOption in addition to onClick.
    if (hasOptions && onOption && x >= width() - 12 && x <= width() && y >= 0 && y < height()) onOption(this);
  } else if (modalResult != 0) {
    // Reached only without an onClick; a button that has one leaves the form's result to its
    // handler.
    if (TForm* f = formOf(this)) f->modalResult = static_cast<TModalResult>(modalResult);
  }
}

void TQVbutton::paint(TCanvas& screen) {
  int w = width(), h = height();
  if (w <= 0 || h <= 0) return;
  try {
    // The shared bitmap only grows: 60 x 20 followed by a 100 x 18 button gives 100 x 20, so
    // buttons of different sizes do not keep resizing it.
    if (!os->tempbm) os->tempbm = std::make_unique<TDIBSection>(w, h);
    else if (os->tempbm->width() < w || os->tempbm->height() < h)
      os->tempbm->setSize(std::max(w, os->tempbm->width()), std::max(h, os->tempbm->height()));
    if (toolicon && !toolbm) toolbm = std::make_unique<TDIBSection>(32, 32);
    TCanvas& c = os->tempbm->canvas();
    // The canvas still carries the clip, pen, brush and font of its last user, so all are reset
    // before drawing.
    c.selectClipRect(nullptr);
    c.pen = TPen{};
    c.brush = TBrush{};
    c.font = TFont{};
    c.font.name = os->fontname();
    int r = 0;
    bool en = ffenabled && parentEnabled(this);
    TRect client{0, 0, w, h};
    if (fstate == buttonDown) {
      c.brush.color = (isStateBut || isQuickBut) ? selectedColour : RGB(234, 234, 234);
      c.pen.color = grey;
      c.rectangle(client);
      c.pen.color = downLineColour;
      c.moveTo(0, h - 1);
      c.lineTo(w - 1, h - 1);
      // A line leaves out its end point, so ending at -1 still paints row 0.
      c.lineTo(w - 1, -1);
      // The content shifts right and down by r to look pressed; quick buttons do not shift.
      r = isQuickBut ? 0 : os->gp(2);
    } else if (fstate == buttonUp) {
      // A hovercolour of 0 means none was chosen, and a paler form of the normal colour is used.
      if (fhover && en) c.brush.color = hovercolour != 0 ? hovercolour : Tos::FadeColour(colour, clWhite, 50);
      else if (en) c.brush.color = colour;
      else c.brush.color = disabledColour;
      c.pen.color = boldEdgeColour;
      c.rectangle(client);
      c.pen.color = lightGrey;
      c.moveTo(0, h - 1);
      c.lineTo(0, 0);
      c.lineTo(w, 0);
      if (fhover && en) os->blend->Tint(c, client, clRed, 3);
    }
    TColor face = c.brush.color;
    // The icon's backing takes the face colour, so what the icon leaves undrawn blends into the
    // button.
    if (toolbm) toolbm->fill(face);
    c.font.color = fhover ? fontHoverColour : fontcolour;
    // Set after the hover choice, so grey wins on a disabled button.
    if (!en) c.font.color = grey;
    setFontSize(c.font, os->fontsize());
    c.setBkMode(TRANSPARENT);
    drawContent(c, r, face);
    TRect moved{r, r, w + r, h + r};
    // onDrawing comes before the copy, so it can add to the shared canvas; onDraw comes after it
    // and draws over the finished button.
    if (onDrawing) onDrawing(this, 0, moved, fstate == buttonDown);
    screen.selectClipRect(nullptr);
    screen.draw(0, 0, *os->tempbm);
    if (onDraw) onDraw(this, 0, moved, fstate == buttonDown);
    if (focused() && !isQuickBut) {
      // The focus frame goes straight to the screen with a clear brush, leaving the content inside
      // it visible.
      screen.pen = TPen{};
      screen.pen.color = clBlue;
      screen.pen.width = 2;
      screen.brush.style = TBrushStyle::bsClear;
      screen.rectangle(client);
      screen.brush.style = TBrushStyle::bsSolid;
    }
  } catch (const std::exception& e) {
    // a message box here would repaint the button and fail again: one log line instead
    if (!paintFailureLogged_) {
      paintFailureLogged_ = true;
      log("paint failed at " + std::to_string(w) + " x " + std::to_string(h) + ": " + e.what());
    }
  }
}

void TQVbutton::drawContent(TCanvas& c, int r, TColor) {
  int w = width(), h = height();
  bool en = ffenabled && parentEnabled(this);
  // Restores the font's name but not its size, so code that draws more text afterwards must set
  // the size itself.
  auto glyph = [&](const std::string& face, int code, int size, int x, int y) {
    std::string keep = c.font.name;
    std::string text = symbolText(face, code, c.font.name);
    setFontSize(c.font, size);
    centred(c, text, x, y);
    c.font.name = keep;
  };
  // A single character takes precedence over option and caption. A widthLimit of 0.8 gives the
  // program's font size, and 0.4 gives half of it.
  if (ch != 0) {
    setFontSize(c.font, roundi(os->fontsize() * widthLimit / 0.8));
    const std::string text = utf8Of(static_cast<char32_t>(ch));
    centred(c, text, w / 2, h / 2 + r);
    return;
  }
  int cx = w / 2 + r, cy = h / 2 + r;
  switch (option) {
    case 1:
    case 12:
      c.font.name = "Arial";
      c.font.styles = fsBold;
      setFontSize(c.font, os->ArialFontSize(14));
      centred(c, option == 1 ? "+" : "-", cx, cy);
      c.font.styles = 0;
      return;
    case 2: {
      std::string face;
      std::string text = symbolText("Wingdings", 176, face);
      int inset = h / 8;
      fontman->drawCharInBox(c, text, face, TRect{inset + r, inset + r, w - inset + r, h - inset + r});
      return;
    }
    case 3: case 4: case 5: case 6: case 9: case 10: case 14: case 21: case 24: case 25: case 29: {
      // The table must hold every option in the case labels above; one left out would be drawn
      // with code 0.
      static const std::pair<int, int> codes[] = {{3, 51}, {4, 52}, {5, 53}, {6, 54}, {9, 57}, {10, 58},
                                                  {14, 105}, {21, 59}, {24, 72}, {25, 114}, {29, 115}};
      int code = 0;
      for (auto [o, k] : codes)
        if (o == option) code = k;
      // Narrow buttons limit the glyph: width 20 and widthLimit 0.8 allow at most 16.
      int size = std::min(os->ArialFontSize(11), roundi(w * widthLimit));
      if (option == 25) size = roundi(size * 0.8);
      if (rotation == 0) {
        glyph("Webdings", code, size, cx, cy);
        return;
      }
      // turned about the glyph's centre through the canvas's world transform
      if (!trans) trans = std::make_unique<Ttrans>();
      // The origin moves to the centre, so the glyph is drawn at 0, 0 and turns about itself. The
      // transform must be cleared afterwards because the canvas is shared.
      trans->move(c, cx, cy, rotation * M_PI / 180);
      glyph("Webdings", code, size, 0, 0);
      trans->clear();
      return;
    }
    case 7: case 8: case 19: case 22: case 23: case 26: case 27: case 28: case 30: case 31: case 33: {
      bool web = option == 19 || option == 22 || option == 23;
      int code = 0;
      switch (option) {
        case 7: case 22: code = 202; break;
        case 8: code = 195; break;
        case 19: code = 126; break;
        case 23: code = 64; break;
        case 26: code = 248; break;
        case 27: code = 196; break;
        case 28: case 30: code = 199; break;
        case 31: code = 253; break;
        default: code = 38; break;
      }
      TColor keepColour = c.font.color;
      if (en) c.font.color = option == 31 ? clRed : clBlue;
      // The symbol grows with this button's own size: an Arial size of 13 with fsize 12 against a
      // program size of 10 gives 15.6, so 16.
      setFontSize(c.font, roundi(os->ArialFontSize(13) * static_cast<double>(fsize) / os->fontsize()));
      int m = option == 23 ? extraMargin : 0;
      c.setTextAlign(TA_LEFT | TA_TOP);
      symbolOut(c, web ? "Webdings" : "Wingdings", code, r + 5 + m, r + 1 + m);
      c.font.color = keepColour;
      c.font.name = os->fontname();
      c.font.styles = bold ? fsBold : 0;
      setFontSize(c.font, bold ? roundi(fsize * 1.2) : fsize);
      // Goes with the widths in setCaption: unscaled, the text starts at 25 in a button 30 wider
      // than it, or at 31 in one 36 wider, leaving 5 at the right both ways.
      fontman->VCentredText(c, os->gp(r + (option == 33 ? 31 : 25)), r, h + r, fcaption);
      c.font.styles = 0;
      return;
    }
    case 11:
    case 13: {
      TColor keep = c.font.color;
      c.font.color = clBlue;
      glyph("Wingdings", option == 11 ? 197 : 48, os->ArialFontSize(10), cx, cy);
      c.font.color = keep;
      return;
    }
    case 15:
      c.font.name = "Arial";
      setFontSize(c.font, os->ArialFontSize(11));
      c.setTextAlign(TA_CENTER | TA_TOP);
      c.textOut(w / 2 + fixx, r + fixy, "\u25CF");
      c.setTextAlign(TA_LEFT | TA_TOP);
      return;
    case 17:
      c.font.name = "Times New Roman";
      setFontSize(c.font, os->ArialFontSize(7));
      centred(c, "1:1", cx, cy);
      return;
    case 18:
      glyph("Wingdings", 51, os->ArialFontSize(11), w / 2, (r + h + r) / 2);
      return;
    case 20:
      glyph("Webdings", 113, os->ArialFontSize(10), w / 2, (r + h + r) / 2);
      return;
    case 32: {
      c.font.styles = fsBold;
      setFontSize(c.font, fsize);
      fontman->VCentredText(c, os->gp(r + 7), r, h + r, fcaption);
      c.font.styles = 0;
      c.font.name = "Arial";
      setFontSize(c.font, roundi(fsize * 0.9));
      c.setTextAlign(TA_LEFT | TA_TOP);
      c.textOut(w - os->gp(13) + r, os->gp(4) + r, "\u25BC");
      return;
    }
    case 34: {
      c.pen = TPen{};
      c.pen.color = en ? clBlack : grey;
      // All lengths follow the width: at 27 the arms are 9 long and the arrowheads 3.
      int a = w / 3, hd = w / 9, mx = w / 2, my = h / 2;
      c.moveTo(mx - a, my);
      c.lineTo(mx + a, my);
      c.moveTo(mx, my - a);
      c.lineTo(mx, my + a);
      auto head = [&](int x, int y, int dx1, int dy1, int dx2, int dy2) {
        c.moveTo(x, y);
        c.lineTo(x + dx1, y + dy1);
        c.moveTo(x, y);
        c.lineTo(x + dx2, y + dy2);
      };
      head(mx - a, my, hd, -hd, hd, hd);
      head(mx + a, my, -hd, -hd, -hd, hd);
      head(mx, my - a, -hd, hd, hd, hd);
      head(mx, my + a, -hd, -hd, hd, -hd);
      return;
    }
    default: break;
  }
  // the plain caption
  c.font.styles = bold ? fsBold : 0;
  setFontSize(c.font, bold ? roundi(fsize * 1.2) : fsize);
  int tw = c.textWidth(fcaption);
  int x = os->gp(6) + r + fixx + (toolicon ? 34 : 0);
  // With width 100, text 40 and gp(6) equal to 6, align 2 starts at 54, or at 42 beside an option
  // strip, and align 6 starts at 30. Other values keep the left start above.
  if (align == 2) x = w - tw - os->gp(6) - (hasOptions ? 12 : 0);
  else if (align == 6) x = (w - tw) / 2;
  // A nonzero texttop fixes the top of the text; zero centres it in the height.
  auto captionAt = [&](int xx, int dy) {
    if (texttop != 0) fontman->TopTextOut(c, xx, texttop + r + dy, fcaption);
    else fontman->VCentredText(c, xx, r + dy, h + r + dy, fcaption);
  };
  if (!fcaption.empty()) {
    // A white copy one pixel right and down, under the grey text, makes a disabled caption look
    // engraved.
    if (!en) {
      TColor keep = c.font.color;
      c.font.color = clWhite;
      captionAt(x + 1, 1);
      c.font.color = keep;
    }
    captionAt(x, 0);
  }
  c.font.styles = 0;
  if (toolicon && toolbm) {
    toolbm->canvas().draw(0, 0, *toolicon);
    c.stretchDraw(Bounds(r + 3, r + 2, os->gp(22), os->gp(22)), *toolbm, TRect{0, 0, 32, 32}, true);
    // The edge is drawn again because the icon may have covered part of it.
    if (fstate == buttonDown) {
      c.pen = TPen{};
      c.pen.color = downLineColour;
      c.moveTo(0, h - 1);
      c.lineTo(w - 1, h - 1);
      c.lineTo(w - 1, -1);
    }
  }
  // The divider stands 12 pixels from the right, the same distance doUp tests for onOption, so the
  // two must move together.
  if (hasOptions) {
    c.pen = TPen{};
    c.pen.color = grey;
    c.moveTo(w + r - 12, r);
    c.lineTo(w + r - 12, h);
    c.pen.color = clWhite;
    c.moveTo(w + r - 11, r);
    c.lineTo(w + r - 11, h - 2);
    c.font.name = "Arial";
    fontman->BaseTextOut(c, w + r - 10, h + r - 4, "\u25BA");
    c.font.name = os->fontname();
  }
  // The arrow stands in the gp(18) that setCaption adds for it; the down arrow wins when both
  // flags are set.
  if (hasDownArrow || hasrightarrow) {
    c.font.name = "Arial";
    setFontSize(c.font, os->fontsize(7));
    fontman->VCentredText(c, w + r - 13, r, h, hasDownArrow ? "\u25BC" : "\u25BA");
    c.font.name = os->fontname();
  }
}
