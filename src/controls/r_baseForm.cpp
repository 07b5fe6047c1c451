#include "controls/r_baseForm.h"
#include "controls/r_edit_hint.h"

#include "controls/r_messages.h"
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "platform/p_imageio.h"
#include "platform/p_strings.h"
#include "raster/r_Font.h"
#include "services/r_Monitors.h"
#include "services/r_base_ini.h"
#include "services/r_log.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clGray = 0x808080;
constexpr TColor clNavy = 0x800000;
const TColor inactiveCaption = RGB(220, 220, 220);

// sizing edges as the sizing message names them
constexpr uint32_t WMSZ_LEFT = 1, WMSZ_RIGHT = 2, WMSZ_TOP = 3, WMSZ_BOTTOM = 6, WMSZ_BOTTOMLEFT = 7,
                   WMSZ_BOTTOMRIGHT = 8;

int gp(int v) { return os ? os->gp(v) : v; }

TRect relative(const TRect& b, const TRect& origin) {
  return Rect(b.left - origin.left, b.top - origin.top, b.right - origin.left, b.bottom - origin.top);
}


// The smallest window the layout works in: the caption with its buttons, the divide and a
// tab or two, and a strip of the page below, in design pixels.
constexpr int kMinWidth = 400, kMinHeight = 120;

// The four whole numbers after "yes" or "no" of a saved box; false when anything is missing,
// is not a number or follows them.
bool savedNumbers(const std::string& saved, bool& wasMaximized, int32_t (&v)[4]) {
  std::string rest = saved;
  std::string first = Tos::getnext(rest);
  if (sameText(first, "yes")) wasMaximized = true;
  else if (sameText(first, "no")) wasMaximized = false;
  else return false;
  for (int32_t& n : v)
    if (rest.empty() || !Tos::StrToInt(Tos::getnext(rest), n)) return false;
  return rest.empty();
}

// True when the box's caption strip lies on one of the monitors there are now, so the window
// can be seen and taken hold of.
bool onAMonitor(const TRect& box, int captionHeight) {
  TRect caption = Rect(box.left, box.top, box.right, box.top + captionHeight);
  auto meets = [&caption](const TRect& m) {
    return std::max(caption.left, m.left) < std::min(caption.right, m.right) &&
           std::max(caption.top, m.top) < std::min(caption.bottom, m.bottom);
  };
  if (os->monitors && os->monitors->count() > 0) {
    for (int32_t i = 0; i < os->monitors->count(); ++i)
      if (meets(os->monitors->getItem(i).box)) return true;
    return false;
  }
  return meets(Rect(0, 0, Application.screenWidth(), Application.screenHeight()));
}

void sansFont(TFont& font, int size, int styles) {
  font.name = fontman ? fontman->SansSerif() : std::string("Arial");
  setFontSize(font, size);
  font.styles = styles;
  font.weight = 0;
  font.orientation = 0;
}
}  // namespace

// ================================================================ TbaseForm

TbaseForm::TbaseForm() : TForm(true) {
  colour = Tos::FadeColour(RGB(172, 200, 234), clBlack, 5);
  // a window smaller than its caption and tabs would be hidden by the window system
  minwidth = kMinWidth;
  minheight = kMinHeight;
  TWinControl::setBounds(0, 0, 1280, 720);
  hints_ = std::make_unique<ThintShower>();
}

TbaseForm::~TbaseForm() {
  *aliveFlag_ = false;
  Application.onException = nullptr;
}

void TbaseForm::start() {
  if (!os) os = std::make_unique<Tos>();
  onMouseMove = [this](TWinControl*, uint32_t keys, int x, int y) { doMouseMove(keys, x, y); };
  onMouseDown = [this](TWinControl*, TMouseButton, uint32_t, int x, int y) { doMouseDown(x, y); };
  onMouseUp = [this](TWinControl*, TMouseButton, uint32_t, int x, int y) { doMouseUp(x, y); };
  onMouseLeave = [this](TWinControl*) { doMouseLeave(); };
  onResize = [this](TWinControl*) { doResize(); };
  onDblClick = [this](TWinControl*) { doDblClick(); };

  if (os->monitors) os->monitors->setIndex(os->monitors->findLeftmost());

  // a descendant's own smallest size is in design pixels too
  minwidth = gp(std::max(minwidth, kMinWidth));
  minheight = gp(std::max(minheight, kMinHeight));
  // the window manager's own sizing stops there too, not only the caption's drag
  setMinimumSize(minwidth, minheight);
  TRect t = workarea();
  int left = (t.width() - 1280) / 2, top = (t.height() - 720) / 2;
  lastBox = Rect(left, top, left + 1280, top + 720);
  std::string saved = settings().readString("settings", "last box", "");
  bool wasMaximized = false;
  int32_t v[4] = {0, 0, 0, 0};
  // a box that is not one, is smaller than the window can be, or lies on no monitor there is
  // now gives the default placement
  bool usable = savedNumbers(saved, wasMaximized, v);
  if (usable && !wasMaximized)
    usable = v[2] >= minwidth && v[3] >= minheight && onAMonitor(Bounds(v[0], v[1], v[2], v[3]), gp(22));
  if (usable && wasMaximized) usable = v[2] - v[0] >= minwidth && v[3] - v[1] >= minheight;
  if (!saved.empty() && !usable) ::log("the saved window box is not used: " + saved);
  if (usable || (wasMaximized && !saved.empty())) {
    int32_t a = v[0], b = v[1], c = v[2], d = v[3];
    if (!wasMaximized) {
      setBounds(a, b, c, d);
    } else {
      firstResize = true;
      savedBoxPending_ = true;
      savedMaximized = true;
      if (usable) lastBox = Rect(a, b, c, d);
      // the window stands on its restored box until its owner maximizes it again, so that a
      // restore and the next start both find the box the user left
      if (!os->monitors || os->monitors->count() <= 1)
        setBounds(lastBox.left + t.left, lastBox.top + t.top, lastBox.width(), lastBox.height());
      if (os->monitors && os->monitors->count() > 1) {
        int32_t index = os->monitors->findFromFullName(settings().readString("settings", "monitor", ""));
        TRect monitorBox = getMonitorRect(index);
        (void)monitorBox;   // the primary work area takes its place
        setBounds(t.left, t.top, t.width(), t.height());
      }
    }
  } else {
    TWinControl::setBounds(left, top, width(), height());
  }

  fcapH = gp(22);
  statusBm = std::make_unique<TDIBSection>(10, fcapH - 2);
  sansFont(statusBm->canvas().font, os->fontsize(), fsBold);

  titlebm = std::make_unique<TDIBSection>();
  titlebm2 = std::make_unique<TDIBSection>();
  setTitle("TARNWICK");

  TRect b = boundsRect();
  if (b.left < 0) TWinControl::setBounds(0, b.top, b.width(), b.height());
  b = boundsRect();
  if (b.right > t.right) setBounds(b.left, b.top, t.right - b.left, b.height());

  fcapH = gp(22);
  leftx = gp(120);
  xBox = TRect{};
  fstatusRect = TRect{};
  colour = Tos::FadeColour(RGB(172, 200, 234), clBlack, 5);
  menuStr.clear();
  statusx = leftx;

  // Linux programs carry no icons in their files: the program's icon stands in the resources,
  // drawn on pure red, the colour left transparent; without it the icon stays all red
  iconbm = std::make_unique<TDIBSection>(32, 32);
  iconbm->fill(clRed);
  iconTransparentColour = clRed;
  if (os) {
    const std::string file = os->resourcedir + "program_icon.png";
    std::string bytes;
    TDIBSection picture;
    if (readFileBytes(file, bytes) && decodeImage(bytes.data(), bytes.size(), picture) && picture.width() > 0)
      iconbm->canvas().stretchDraw(TRect{0, 0, 32, 32}, picture, TRect{0, 0, picture.width(), picture.height()}, false);
    else
      ::log("the program icon is missing or unreadable: " + file);
  }

  Application.onException = [this](const std::exception& e) { MyExceptionHandler(nullptr, e); };

  doResize();
}

void TbaseForm::closedown() {
  std::string value;
  if (fmaximized) {
    value = "yes," + std::to_string(lastBox.left) + "," + std::to_string(lastBox.top) + "," +
            std::to_string(lastBox.right) + "," + std::to_string(lastBox.bottom);
  } else {
    TRect b = boundsRect();
    value = "no," + std::to_string(b.left) + "," + std::to_string(b.top) + "," + std::to_string(b.width()) + "," +
            std::to_string(b.height());
  }
  TQVini& ini = settings();
  ini.writestring("settings", "last box", value);
  ini.changed = true;
}

void TbaseForm::setBounds(int x, int y, int w, int h) {
  TWinControl::setBounds(x, y, std::max(w, minwidth), std::max(h, minheight));
}

void TbaseForm::log(const std::string& text) {
  if (r_log::log) ::log(std::string(unitName()) + "." + className() + "." + text);
}

void TbaseForm::setCapH(int32_t value) {
  fcapH = value;
  if (statusBm) statusBm->setSize(statusBm->width(), value - 2);
  if (!fTitle.empty()) setTitle(fTitle);
}

void TbaseForm::setOnmenu(TNotifyEvent value) {
  fonMenu = std::move(value);
  invalidate();
}

// ---------------------------------------------------------------- maximize and restore

void TbaseForm::setMaximized(bool value) {
  sizeStatus = sizeNone;
  if (TForm::maximized()) {
    log("zoomed");
    return;
  }
  if (fmaximized == value) return;
  auto handler = std::move(onResize);
  onResize = nullptr;
  TRect t = workarea();
  // the first maximize after a start that found a saved maximized box keeps that box
  if (!fmaximized && !savedBoxPending_) lastBox = relative(boundsRect(), t);
  savedBoxPending_ = false;
  fmaximized = value;
  if (value) {
    sizeStatus = sizeMaximized;
    fclient = Rect(0, fcapH, t.width(), t.height());
    if (!os->monitors || os->monitors->count() <= 1) {
      int h = t.height() == Application.screenHeight() ? t.height() - 3 : t.height();
      setBounds(t.left, t.top, t.width(), h);
      if (onInternalSizeChanged) onInternalSizeChanged(this);
      if (onMaximized) onMaximized(nullptr);
    } else {
      TRect b = boundsRect();
      int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
      int32_t index = 0;
      for (int32_t i = 0; i < os->monitors->count(); ++i)
        if (os->monitors->getItem(i).box.contains(cx, cy)) index = i;
      settings().writestring("settings", "monitor", os->monitors->getFullName(index));
      TRect area = os->monitors->getWorkArea(index);
      int h = area == os->monitors->getItem(0).box ? area.height() - 3 : area.height();
      setBounds(area.left, area.top, area.width(), h);
    }
  } else {
    sizeStatus = sizeRestoredOrMinimized;
    setBounds(lastBox.left + t.left, lastBox.top + t.top, lastBox.width(), lastBox.height());
  }
  onResize = std::move(handler);
  if (onResize) onResize(this);
}

void TbaseForm::doResize() {
  if (minimized()) return;
  int step = 0;
  try {
    fclient = fmaximized ? Rect(0, fcapH, width(), height()) : Rect(3, fcapH, width() - 3, height() - 3);
    step = 1;
    if (!fmaximized) {
      if (!firstResize) lastBox = relative(boundsRect(), workarea());
      firstResize = false;
    }
    step = 2;
    if (visible()) {
      // the caption's state repaints through the form's own activation message
      TMsg m;
      m.hwnd = this;
      m.message = WM_NCACTIVATE;
      m.wParam = active ? 1 : 0;
      wndProc(m);
    }
    step = 3;
    int w = width() - fcapH * (onHelp ? 4 : 3) - statusx - 2;
    if (w < 11) w = 10;
    if (statusBm) statusBm->setSize(w, fcapH - 2);
    step = 4;
    setStatus(fstatus);
    if (titlebm) statusx = std::max(statusx, titlebm->width() + fcapH + menuW + 8);
    if (main && sizeStatus != sizeEdgeLive) main->setBounds(fclient.left, fclient.top, fclient.width(), fclient.height());
    if (sizeStatus != sizeEdgeLive && onSizeChanged) onSizeChanged(this);
    invalidate();
  } catch (...) {
    Numbers(step);
  }
}

void TbaseForm::doCommand(int command) {
  switch (command) {
    case -1: setMaximized(true); invalidate(); break;
    case -2: minimize(); break;
    case -3: setMaximized(false); invalidate(); break;
    case -4: close(); break;
    default: break;
  }
}

void TbaseForm::ResetMonitor() {
  setMaximized(false);
  setBounds(100, 100, 1000, 720);
}

void TbaseForm::setMonitor(int) {}

void TbaseForm::SimulateMagnification(double value) {
  os->setMagnify(value);
  setCapH(os->gp(22));
}

// ---------------------------------------------------------------- the pointer

void TbaseForm::wndProc(TMsg& msg) {
  if (msg.message == WM_NCACTIVATE) {
    // the platform's own handling first, then the caption's state
    TForm::wndProc(msg);
    ncActivate(msg.wParam == 1);
    return;
  }
  // the screens changed: a maximized window is refitted to its work area
  if (msg.message == WM_DISPLAYCHANGE && sizeStatus != sizeRestoredOrMinimized) {
    setMaximized(false);
    setMaximized(true);
  }
  // a double click on the caption acts where it lands, whatever the release before it left
  if (msg.message == WM_LBUTTONDBLCLK) hoverTest(loSigned(msg.lParam), hiSigned(msg.lParam));
  TForm::wndProc(msg);
}

bool TbaseForm::edgeTest(int x, int y) {
  if (fmaximized) return false;
  int w = width(), h = height();
  if (x > w - 4) {
    setCursor(y > h - 4 ? crSizeNWSE : crSizeWE);
    rightEdge = true;
  } else if (x > 3) {
    if (y > h - 4) {
      setCursor(crSizeNS);
    } else if (y <= 3) {
      setCursor(crSizeNS);
      topedge = true;
    } else {
      return false;
    }
  } else {
    setCursor(y > h - 4 ? crSizeNESW : crSizeWE);
  }
  return true;
}

void TbaseForm::hoverTest(int x, int y) {
  int previous = hit;
  if (hit == hitMenuPressed) invalidate(fmenuBox);
  hit = hitNothing;
  rightEdge = topedge = false;
  if (fonMenu && fmenuBox.contains(x, y)) {
    hit = hitMenu;
    setCursor(crHandPoint);
  } else if (edgeTest(x, y)) {
    hit = hitEdge;
  } else {
    setCursor(crDefault);
    int w = width();
    if (y < fcapH) hit = hitCaption;
    // the buttons are cells of the caption bar only: a press further down the window's
    // right side must not close, minimize or maximize it
    if (y < fcapH) {
      if (onHelp && x > w - 4 * fcapH) hit = hitHelp;
      if (x > w - 3 * fcapH) hit = hitMinimize;
      if (x > w - 2 * fcapH) hit = hitMaximize;
      if (x > w - fcapH) hit = hitClose;
    }
    if (xBox.contains(x, y)) hit = hitDivide;
    if (fstatusRect.contains(x, y) && onOverStatus) hit = hitStatus;
    switch (hit) {
      case hitCaption: setCursor(fmaximized ? crDefault : crSizeAll); break;
      case hitDivide: setCursor(crSizeWE); break;
      case hitStatus:
        setCursor(crSizeAll);
        if (previous != hitStatus) onOverStatus(this);
        break;
      case hitMinimize:
      case hitMaximize:
      case hitClose:
      case hitHelp: setCursor(crHandPoint); break;
      default: break;
    }
  }
  // told of the leaving whatever the pointer moved onto, the top edge above the status area
  // too: otherwise what the status area opened would stay open with the pointer gone from it
  if (previous == hitStatus && hit != hitStatus && onOverStatus) onOverStatus(nullptr);
}

void TbaseForm::followEdge(int x, int y) {
  TRect b = boundsRect();
  int l = b.left, t = b.top, w = b.width(), h = b.height();
  switch (cursor()) {
    case crSizeWE:
      if (rightEdge) {
        w = x;
      } else {
        l += x;
        w -= x;
      }
      break;
    case crSizeNWSE:
      w = x;
      h = y;
      break;
    case crSizeNS:
      if (topedge) {
        t += y;
        h -= y;
      } else {
        h = y;
      }
      break;
    case crSizeNESW:
      l += x;
      w -= x;
      h = y;
      break;
    default: return;
  }
  // an edge dragged past the smallest size stops there, and the opposite edge stays put:
  // raising the width or height alone after the left or top side moved would slide the whole
  // window along with the pointer
  if (w < minwidth) {
    if (l != b.left) l = b.right - minwidth;
    w = minwidth;
  }
  if (h < minheight) {
    if (t != b.top) t = b.bottom - minheight;
    h = minheight;
  }
  setBounds(l, t, w, h);
}

void TbaseForm::doMouseMove(uint32_t keys, int x, int y) {
  if (!(keys & MK_LBUTTON)) {
    hoverTest(x, y);
  } else {
    switch (hit) {
      case hitCaption:
      case hitStatus: {
        TRect b = boundsRect();
        TWinControl::setBounds(b.left + x - x0, b.top + y - y0, b.width(), b.height());
        break;
      }
      case hitEdge:
        sizeStatus = sizeEdgeLive;
        followEdge(x, y);
        if (onSizeChanged) onSizeChanged(this);
        break;
      case hitDivide:
        mouseX = x;
        if (onMoveX) onMoveX(this);
        break;
      default: break;
    }
  }
  // the help button's hint
  if (hit == hitHelp && !helpHint.empty()) {
    if (!hintShown_) {
      if (!hint_) hint_ = std::make_unique<TQVhintWindow>();
      TPoint p = clientToScreen(TPoint{x, fcapH + 2});
      hint_->ActivateHint(Bounds(p.x, p.y, 1, 1), helpHint);
      hintShown_ = true;
      if (!helpHintTimer_) {
        helpHintTimer_ = std::make_unique<TTimer>();
        helpHintTimer_->setInterval(100);
        helpHintTimer_->onTimer = [this](TTimer*) { followHelpHint(); };
      }
      helpHintTimer_->setEnabled(true);
    }
  } else {
    hideHelpHint();
  }
}

void TbaseForm::hideHelpHint() {
  if (helpHintTimer_) helpHintTimer_->setEnabled(false);
  if (!hintShown_) return;
  hint_->hide();
  hintShown_ = false;
}

// The form hears of the pointer only while it is over the form's own surface: a move onto a
// control inside the window, or off the window, reaches the form with no move (and, onto a
// control, with no leave either), so the hint looks for itself where the pointer went.
void TbaseForm::followHelpHint() {
  if (Application.controlAtPos(Application.cursorPos()) == this) return;
  if (hit == hitHelp) hit = hitNothing;
  hideHelpHint();
}

void TbaseForm::doMouseDown(int x, int y) {
  x0 = x;
  y0 = y;
  sizeStatus = sizeNone;
  switch (hit) {
    case hitMinimize:
      sizeStatus = sizeRestoredOrMinimized;
      minimize();
      break;
    case hitMaximize:
      sizeStatus = fmaximized ? sizeMaximized : sizeRestored;
      if (onInternalSizeChanged) onInternalSizeChanged(this);
      if (onMaximized) onMaximized(nullptr);
      setMaximized(!fmaximized);
      invalidate();
      sizeStatus = fmaximized ? sizeMaximized : sizeRestored;
      if (onInternalSizeChanged) onInternalSizeChanged(this);
      if (onMaximized) onMaximized(this);
      break;
    case hitClose: close(); break;
    case hitMenu:
      hit = hitMenuPressed;
      invalidate(fmenuBox);
      menuXY = clientToScreen(TPoint{fmenuBox.left, fmenuBox.bottom});
      if (fonMenu) fonMenu(this);
      break;
    case hitHelp:
      if (onHelp) onHelp(this);
      break;
    default: break;
  }
}

void TbaseForm::doMouseUp(int x, int y) {
  x0 = x;
  y0 = y;
  if (hit == hitEdge) {
    sizeStatus = sizeEdgeReleased;
    followEdge(x, y);
    if (main) main->setBounds(fclient.left, fclient.top, fclient.width(), fclient.height());
    if (onInternalSizeChanged) onInternalSizeChanged(this);
    if (onSizeChanged) onSizeChanged(this);
    setCursor(crDefault);
  } else if (hit == hitMenuPressed) {
    invalidate(fmenuBox);
  } else if (hit == hitDivide && onMoveX) {
    onMoveX(nullptr);
  }
  hit = hitNothing;
}

void TbaseForm::doDblClick() {
  if (hit != hitCaption) return;
  hit = hitNothing;
  setMaximized(!fmaximized);
  invalidate();
}

void TbaseForm::doMouseLeave() {
  if (onOverStatus && hit == hitStatus) {
    onOverStatus(nullptr);
    hit = hitNothing;
  }
  if (hit == hitHelp) hit = hitNothing;
  hideHelpHint();
}

void TbaseForm::ncActivate(bool value) {
  active = value;
  setStatus(fstatus);
  invalidate(Rect(0, 0, width(), fcapH - 1));
  if (onActivate) onActivate(this);
}

// ---------------------------------------------------------------- title and status

void TbaseForm::renderTitle(TDIBSection& bm, TColor background) {
  // drawn at twice the caption's height and halved, for smooth letters
  int h = 2 * fcapH - 2;
  TDIBSection big(1, h);
  TCanvas& c = big.canvas();
  std::string face = fontman && fontman->installed("Railway") ? std::string("Railway") : fontman ? fontman->SansSerif() : "Arial";
  c.font = TFont{};
  c.font.name = face;
  setFontSize(c.font, os ? os->fontsize(16) : 16);
  if (fontman) fontman->fontSpace(c, 16);
  int w = c.textWidth(fTitle) + 2;
  big.setSize(w, h);
  big.fill(background);
  c.font.color = clWhite;
  if (fontman) fontman->VCentredText(c, 1, 0, h, fTitle);
  // the halved picture is one row higher than the smoothed title: that row is the
  // background, not a slice of the double-size letters left under the title
  bm.setSize(w / 2, h / 2);
  bm.fill(background);
  bm.canvas().stretchDraw(Rect(0, 0, w / 2, fcapH - 2), big, Rect(0, 0, w, h), true);
}

void TbaseForm::setTitle(const std::string& text) {
  fTitle = text;
  if (titlebm) renderTitle(*titlebm, colour);
  if (titlebm2) renderTitle(*titlebm2, inactiveCaption);
  invalidate(Rect(0, 0, width(), fcapH));
}

void TbaseForm::setStatus(const std::string& text) {
  fstatus = text;
  if (!statusBm) return;
  try {
    drawStatus();
  } catch (...) {
    // the status is only a picture of the text; a failure leaves the old one
  }
  invalidate(Rect(statusx, 1, statusx + statusBm->width(), 1 + statusBm->height()));
}

void TbaseForm::drawStatus() {
  TDIBSection& bm = *statusBm;
  bm.fill(active ? colour : inactiveCaption);
  if (bm.width() < 100 || !fontman) return;
  TCanvas& c = bm.canvas();
  sansFont(c.font, os->fontsize(), fsBold);
  c.setTextAlign(TA_LEFT);
  c.setBkMode(TRANSPARENT);
  int h = bm.height();
  std::string shown = fstatus;
  captionW = c.textWidth(shown) + gp(16);
  int room = bm.width();
  if (!frStatus.empty()) room -= c.textWidth(frStatus) + gp(8);
  if (room < captionW) {
    shown = Tos::shortenedFilename(c, room - gp(16), shown);
    captionW = c.textWidth(shown) + gp(16);
  }
  if (!frStatus.empty()) {
    int x = bm.width() - c.textWidth(frStatus) - gp(8);
    if (captionW < x) {
      c.font.color = active ? clNavy : clGray;
      fontman->VCentredText(c, x, 0, h, frStatus);
    }
  }
  bool attributes = false;
  if (!fname.empty()) {
    // the file's base name in white, a bracketed remark and the blank before it white and bold
    std::vector<std::string> chars = utf8Characters(shown);
    std::vector<attRec> atts(chars.size(), attRec{statusFontColour, static_cast<uint8_t>(c.font.styles)});
    int bracket = -1, lastSep = -1, lastDot = -1;
    for (int i = 0; i < static_cast<int>(chars.size()); ++i)
      if (chars[i] == "[") {
        bracket = i;
        break;
      }
    // The base name is sought before the remark only: a "." or a separator inside the remark
    // ("[2.5 ha]") would otherwise turn the extension white. Folders end at "/" as well as "\".
    int end = bracket >= 0 ? bracket : static_cast<int>(chars.size());
    for (int i = 0; i < end; ++i) {
      if (chars[i] == "/" || chars[i] == "\\") lastSep = i;
      if (chars[i] == ".") lastDot = i;
    }
    if (lastDot <= lastSep) lastDot = end;
    for (int i = lastSep + 1; i < lastDot; ++i) atts[i].colour = clWhite;
    if (bracket >= 0)
      for (int i = bracket > 0 ? bracket - 1 : 0; i < static_cast<int>(chars.size()); ++i)
        atts[i] = attRec{clWhite, static_cast<uint8_t>(fsBold)};
    fontman->charAtt = atts;
    attributes = true;
  }
  c.font.color = statusFontColour;
  size_t open = shown.find('[');
  if (!attributes && active && open != std::string::npos) {
    std::string before = shown.substr(0, open);
    std::string after = shown.substr(open + 1);
    if (!after.empty()) after.pop_back();
    fontman->VCentredText(c, gp(8), 0, h, before);
    int x = gp(8) + c.textWidth(before);
    c.font.color = clWhite;
    c.font.styles = fsBold;
    fontman->VCentredText(c, x, 0, h, after);
  } else {
    fontman->VCentredText(c, gp(8), 0, h, shown);
  }
  fontman->charAtt.clear();
}

void TbaseForm::setFname(const std::string& name) {
  fname = name;
  setStatus(name);
  if (fontman) fontman->charAtt.clear();
}

void TbaseForm::setRStatus(const std::string& text) {
  frStatus = text;
  setStatus(fstatus);
}

// ---------------------------------------------------------------- painting

void TbaseForm::drawMenuBox(TCanvas& c, bool pressed) {
  menuW = menuStr.empty() ? gp(6) : (c.font.name = fontman ? fontman->SansSerif() : "Arial", c.textWidth(menuStr) + gp(12));
  fmenuBox = Rect(2, 2, fcapH + menuW - gp(8), fcapH - 2);
  int off = pressed ? 1 : 0;
  TRect r = Rect(fmenuBox.left + off, fmenuBox.top + off, fmenuBox.right + off, fmenuBox.bottom + off);
  c.brush.style = TBrushStyle::bsSolid;
  c.brush.color = colour;
  c.fillRect(r);
  if (!pressed) {
    c.pen = TPen{};
    c.pen.color = clWhite;
    c.moveTo(r.left, r.bottom - 1);
    c.lineTo(r.left, r.top);
    c.lineTo(r.right, r.top);
  }
  sansFont(c.font, os->fontsize(7), 0);
  c.font.color = clBlack;
  c.setTextAlign(TA_LEFT);
  if (fontman) fontman->VCentredText(c, fcapH + off, r.top, r.bottom, menuStr);
  if (iconbm) os->BitmapToBox(c, *iconbm, Rect(4 + off, 4 + off, fcapH - 4 + off, fcapH - 4 + off), iconTransparentColour);
}

void TbaseForm::paint(TCanvas& c) {
  int w = width(), h = height();
  // a window the window system left without size has no surface to paint on
  if (w <= 0 || h <= 0 || !os) return;
  c.pen = TPen{};
  c.brush = TBrush{};
  c.setTextAlign(TA_LEFT);
  c.setBkMode(TRANSPARENT);
  c.rectangle(0, fcapH - 1, w, h);
  c.pen.color = clSilver;
  c.brush.style = TBrushStyle::bsClear;
  c.rectangle(fclient.left - 1, fclient.top - 1, fclient.right + 1, fclient.bottom + 1);
  if (!fclient.isEmpty()) os->NullFill(c, fclient);

  // the caption bar
  c.brush.style = TBrushStyle::bsSolid;
  c.brush.color = active ? colour : inactiveCaption;
  c.font.color = active ? clWhite : RGB(64, 64, 64);
  c.pen.color = clBlack;
  c.rectangle(0, 0, w, fcapH);

  // its buttons, from the right: close, maximize or restore, minimize, help
  int b = fcapH / 4, d = fcapH / 2;
  int cells = onHelp ? 4 : 3;
  for (int i = 0; i < cells; ++i) {
    int x = w - (i + 1) * fcapH;
    c.pen = TPen{};
    c.pen.color = active ? linecolour : clGray;
    c.moveTo(x, 1);
    c.lineTo(x, fcapH - 1);
    int cx = x + d + 1;
    switch (i) {
      case 0:
        c.pen.width = 2;
        c.moveTo(cx - b + 2, d - b + 2);
        c.lineTo(x + d + b - 1, d + b - 2);
        c.moveTo(cx - b + 2, d + b - 2);
        c.lineTo(x + d + b - 1, d - b + 2);
        c.pen.width = 1;
        break;
      case 1:
        if (fmaximized) {
          c.rectangle(cx - b, d - 2, x + d + b, d + b);
          c.rectangle(cx - b + 2, d - 4, x + d + b + 2, d + b - 2);
        } else {
          c.rectangle(cx - b, d - b, cx + b, d + b);
          c.moveTo(cx - b, d + b - 2);
          c.lineTo(cx + b, d + b - 2);
        }
        break;
      case 2:
        c.rectangle(cx - b, d, cx + b, d + b);
        c.moveTo(cx - b, d + b - 2);
        c.lineTo(cx + b, d + b - 2);
        break;
      default: {
        // the status bitmap is not resized here: resizing clears its pixels, so the status
        // would paint empty; the resize handler and the tab row give it this room already
        c.brush.style = TBrushStyle::bsClear;
        c.rectangle(x, 0, x + fcapH + 1, fcapH);
        TColor ink = c.font.color;
        if (active) {
          c.brush.style = TBrushStyle::bsSolid;
          c.brush.color = RGB(180, 0, 0);
          c.fillRect(Rect(x + gp(2), gp(2), x + fcapH - gp(2), fcapH - gp(2)));
          ink = clWhite;
        }
        c.brush.style = TBrushStyle::bsSolid;
        c.brush.color = active ? colour : inactiveCaption;
        TFont keep = c.font;
        c.font.name = os->fontname();
        c.font.styles = fsBold;
        if (fontman) c.font.height = fontman->fontHeight(c, fcapH / 2);
        c.font.color = ink;
        if (fontman) fontman->drawVerticallyCentredText(c, "?", cx, d, TA_CENTER);
        c.font = keep;
        break;
      }
    }
  }

  if (fonMenu) drawMenuBox(c, hit == hitMenuPressed);

  if (!xBox.isEmpty()) {
    c.brush.style = TBrushStyle::bsSolid;
    c.brush.color = Tos::FadeColour(colour, clWhite, 40);
    c.fillRect(xBox);
    c.pen = os->dottedpen(clRed);
    c.moveTo(xBox.left + 2, xBox.top);
    c.lineTo(xBox.left + 2, xBox.bottom);
    c.pen = TPen{};
  }

  TDIBSection* tb = active ? titlebm.get() : titlebm2.get();
  if (tb && !tb->empty()) c.draw(b + fcapH + menuW - 4, 1, *tb);

  if (!fonMenu && iconbm) os->BitmapToBox(c, *iconbm, Rect(4, 4, fcapH - 4, fcapH - 4), iconTransparentColour);

  if (statusBm && statusBm->width() > 10) c.draw(statusx, 1, *statusBm);

  c.pen = TPen{};
  c.brush.style = TBrushStyle::bsClear;
  c.rectangle(0, 0, w, fcapH);
  c.brush.style = TBrushStyle::bsSolid;
  if (onInternalPaint) onInternalPaint(this);
  if (onPostPaint) onPostPaint(this);
}

// ---------------------------------------------------------------- the exception report

void TbaseForm::MyExceptionHandler(TObject* sender, const std::exception& e) {
  TQVcontrol* window = os ? QVcontrolOf(os->lastMsg.hwnd) : nullptr;
  std::string context;
  if (os) {
    std::string procs = os->getProc();
    if (!procs.empty() && !os->err.empty()) context = procs + "." + os->err;
    else context = os->err;
  }
  std::string unit = sender ? sender->unitName() : "p_window";
  std::string source = sender ? sender->className() : "TApplication";
  if (auto* q = dynamic_cast<TqvObject*>(sender); q && !q->id.empty()) source = q->id + " (" + source + ")";
  std::string cls = demangledClassName(typeid(e));
  std::string message = messageName(os ? os->lastWindowsMessage : 0);
  std::string line = "ERROR MESSAGE: " + cls + " | " + e.what() + " | " + "Source: " + unit + "." + source + " | " +
                     "Last windows message: " + message;
  if (window) line += std::string("|") + "Window: " + window->className();
  if (!context.empty()) line += " | " + context;
  if (r_log::log) {
    r_log::log->log(line);
    r_log::log->log(std::string(63, '-'));
    r_log::log->save();
  }
  std::string box = "Error: " + cls + "\r" + "Source: " + unit + "." + source + "\r" + "Last windows message: " + message;
  if (!context.empty()) box += "\rContext: " + context;
  if (window) box += std::string("\rWindow: ") + window->className();
  if (onError) onError(this);
  // a failure while the pointer merely moves would repeat with every move: it is only logged
  if (!os || os->lastWindowsMessage != WM_MOUSEMOVE) errmsg(box);
  if (os && os->procnames) os->procnames->clear();
}

// ================================================================ TformTab

TformTab::TformTab(TWinControl* aowner) : TQVcontrol(aowner), bm(std::make_unique<TDIBSection>()) {
  int h = gp(18);
  bm->setSize(1, h);
  TWinControl::setBounds(left(), top(), 1, h);
  colour = clWhite;
  selcolour = os ? os->selColour : 8409148;
  nonselcolour = RGB(245, 255, 255);
  nonSelFontColour = clBlack;
  sansFont(bm->canvas().font, os ? os->fontsize() : 8, 0);
  setCursor(crHandPoint);
}

TformTab::~TformTab() = default;

void TformTab::setname(const std::string& text) {
  fname = text;
  int w = bm->canvas().textWidth(text) + gp(16);
  bm->setSize(w, bm->height());
  TWinControl::setBounds(left(), top(), w, bm->height());
  redraw();
}

void TformTab::setshort(bool value) {
  fshort = value;
  int h = gp(value ? 16 : 18);
  bm->setSize(bm->width(), h);
  TWinControl::setBounds(left(), top(), bm->width(), h);
  redraw();
}

void TformTab::redraw() {
  if (bm->empty() || !form) return;
  TCanvas& c = bm->canvas();
  bool formActive = form->active, on = enabled();
  TColor bg, ink, pen, corner;
  if (form->selected() == this) {
    bg = formActive ? selcolour : clGray;
    ink = clWhite;
  } else {
    bg = formActive && on ? nonselcolour : form->disabledColour;
    ink = formActive && on ? nonSelFontColour : clSilver;
  }
  if (formActive && on) {
    pen = fshort ? clGray : clBlack;
    corner = backcolour;
  } else {
    pen = Tos::FadeColour(bg, clBlack, 50);
    corner = Tos::FadeColour(bg, clBlack, 25);
  }
  int w = bm->width(), h = bm->height();
  c.pen = TPen{};
  c.pen.color = pen;
  c.brush = TBrush{};
  c.brush.color = bg;
  c.rectangle(0, 0, w, h);
  c.font.color = ink;
  c.setTextAlign(TA_LEFT);
  c.setBkMode(TRANSPARENT);
  if (fontman) fontman->VCentredText(c, gp(8), 0, h, fname);
  for (TPoint p : {TPoint{0, 0}, TPoint{1, 0}, TPoint{0, 1}, TPoint{w - 1, 0}, TPoint{w - 2, 0}, TPoint{w - 1, 1}})
    bm->setPixel(p.x, p.y, corner);
  bm->setPixel(1, 1, pen);
  bm->setPixel(w - 2, 1, pen);
  c.pen.color = clBlack;
  c.moveTo(0, h - 1);
  c.lineTo(w, h - 1);
  invalidate();
}

void TformTab::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  canvas.draw(0, 0, *bm);
}

// ================================================================ TformButton

TformButton::TformButton(TWinControl* aowner) : TQVcontrol(aowner), bm(std::make_unique<TDIBSection>()) {
  int h = gp(18);
  bm->setSize(1, h);
  TWinControl::setBounds(left(), top(), 1, h);
  sansFont(bm->canvas().font, os ? os->fontsize() : 8, 0);
  ftype = 0;
  active = true;
  setCursor(crHandPoint);
}

TformButton::~TformButton() = default;

void TformButton::setname(const std::string& text) {
  fname = text;
  int w = bm->canvas().textWidth(text) + gp(8);
  if (ftype >= 1 && ftype <= 6) w += gp(12);
  bm->setSize(w, bm->height());
  TWinControl::setBounds(left(), top(), w, bm->height());
  redraw();
}

void TformButton::setType(int32_t value) {
  ftype = value;
  if (!fname.empty()) {
    setname(fname);
    return;
  }
  bm->setSize(gp(16), bm->height());
  TWinControl::setBounds(left(), top(), gp(16), bm->height());
  redraw();
}

void TformButton::redraw() {
  if (bm->empty()) return;
  bool formActive = form ? form->active : true, on = enabled();
  TColor bg, ink;
  if (!formActive) {
    bg = RGB(220, 220, 220);
    ink = clSilver;
  } else if (on) {
    bg = Tos::FadeColour(colour, clWhite, 25);
    ink = RGB(60, 60, 160);
  } else {
    bg = Tos::FadeColour(colour, clWhite, 50);
    ink = clSilver;
  }
  int w = bm->width(), h = bm->height();
  TCanvas& c = bm->canvas();
  bm->fill(bg);
  c.pen = os ? os->dottedpen(ink) : TPen{};
  c.brush.style = TBrushStyle::bsClear;
  c.rectangle(0, 0, w, h);
  c.pen = TPen{};
  c.font.color = ink;
  c.setTextAlign(TA_LEFT);
  c.setBkMode(TRANSPARENT);
  if (fontman) fontman->VCentredText(c, gp(4), 0, h, fname);
  // the sign at the right
  int r = fname.empty() ? gp(14) : gp(12);
  int y = h / 2, k = h / 4 - (ftype == 1 ? 1 : 0);
  int cx = w + k - r;
  TColor fillc = on && formActive ? clBlue : ink;
  c.brush.style = TBrushStyle::bsSolid;
  c.brush.color = fillc;
  switch (ftype) {
    case 1:
    case 5:
      c.fillRect(Rect(cx - k, y - 1, cx + k, y + 1));
      c.fillRect(Rect(cx - 1, y - k, cx + 1, y + k + 1));
      break;
    case 2:
    case 6: c.fillRect(Rect(cx - k, y - 1, cx + k, y + 1)); break;
    case 3:
    case 4: {
      TFont keep = c.font;
      c.font.name = "Arial";
      c.font.color = fillc;
      if (fontman) fontman->drawVerticallyCentredText(c, ftype == 3 ? "\u25BA" : "\u25C4", w - r, y, TA_LEFT);
      c.font = keep;
      break;
    }
    default: break;
  }
  invalidate();
}

void TformButton::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  canvas.draw(0, 0, *bm);
}

// ================================================================ TtabForm

TtabForm::TtabForm() = default;

TtabForm::~TtabForm() {
  // the application's events must not call a form that is gone
  Application.onActivate = nullptr;
  Application.onDeactivate = nullptr;
  buttons_.clear();
  tabs_.clear();
}

void TtabForm::start() {
  TbaseForm::start();
  minXdivide = 200;
  maxXdivide = 400;
  setx(200);
  setCapH(gp(22));
  disabledColour = clWhite;
  onMoveX = [this](TObject*) { divideMoved(); };
  onResize = [this](TWinControl*) { doTabResize(); };
  onInternalSizeChanged = [this](TObject*) { doTabResize(); };
  onInternalPaint = [this](TObject*) { messagePainter(); };
  Application.onActivate = [this] { doActivate(); };
  Application.onDeactivate = [this] { doDeActivate(); };
}

TformTab* TtabForm::add(const std::string& name, int32_t id) {
  auto tab = std::make_unique<TformTab>(this);
  tab->backcolour = colour;
  tab->form = this;
  tab->setname(name);
  tab->id = id;
  tab->onClick = [this](TWinControl* s) { tabClick(s); };
  tabs_.push_back(std::move(tab));
  log("Ttabform add " + std::to_string(id) + " end");
  return tabs_.back().get();
}

TformButton* TtabForm::addLeftButton(const std::string& name, int32_t id) {
  auto button = std::make_unique<TformButton>(this);
  button->colour = colour;
  button->form = this;
  button->setname(name);
  button->id = id;
  button->onClick = [this](TWinControl* s) { tabClick(s); };
  buttons_.push_back(std::move(button));
  return buttons_.back().get();
}

TformTab* TtabForm::find(int32_t id) {
  TformTab* found = nullptr;
  for (auto& t : tabs_)
    if (t->id == id) found = t.get();
  return found;
}

void TtabForm::selectTab(int index) {
  if (index < 0 || index >= tabCount()) return;
  tabClick(tabs_[static_cast<size_t>(index)].get());
}

void TtabForm::setSel(TformTab* tab) {
  if (tab == fsel) return;
  fsel = tab;
  redrawtabs(false);
}

void TtabForm::tabClick(TWinControl* sender) {
  // every click ends with the default pointer; it shows work only while the handlers run,
  // however they end
  struct RestoreCursor {
    ~RestoreCursor() { Application.setScreenCursor(crDefault); }
  } restoreCursor;
  for (auto& b : buttons_)
    if (b.get() == sender) {
      if (onButton) onButton(b.get());
      active = true;
      redrawtabs();
      return;
    }
  TformTab* tab = nullptr;
  for (auto& t : tabs_)
    if (t.get() == sender) tab = t.get();
  if (!tab || !tab->enabled()) return;
  Application.setScreenCursor(crHourGlass);
  if (fsel) {
    if (onLeaveTab) onLeaveTab(fsel);
    fsel->currentStatusStr = fstatus;
  }
  fsel = tab;
  // a page that fails to come into being is reported once the tab is shown as chosen
  std::exception_ptr failure;
  if (!tab->page && onNeedpage) {
    try {
      onNeedpage(tab);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (tab->page) tab->page->setBounds(fclient.left, fclient.top, fclient.width(), fclient.height());
  for (auto& t : tabs_)
    if (t->page) t->page->setVisible(t.get() == tab);
  redrawtabs();
  setStatus(tab->currentStatusStr);
  if (onSelect) onSelect(tab);
  priorTab = tab;
  if (failure) std::rethrow_exception(failure);
}

void TtabForm::redrawtabs(bool startFirst) {
  if (sizeStatus == sizeClosing) return;
  if (startFirst && !fsel && !tabs_.empty()) {
    tabClick(tabs_.front().get());
    return;
  }
  log("redrawtabs a");
  if (os->monitors && os->monitors->screenInfo()) {
    double magnifier = os->monitors->screenInfo()->fontMagnifier();
    // a monitor without a magnifier leaves the magnification as it is (no division by zero)
    if (magnifier > 0) os->setMagnify(os->fffontMagnification / magnifier);
  }
  if (fcapH != gp(22)) setCapH(gp(22));
  int x = gp(fx + 4);
  // The tabs are as wide as their captions in this system's fonts. A row that would run under
  // the caption's buttons (help, minimise, maximise, close) in a narrow window starts further
  // left instead, so that the buttons stay where the pointer can reach them.
  int row = 0;
  for (auto& t : tabs_)
    if (t->visible()) row += gp(2) + t->width() + t->spacer;
  const int rowEnd = width() - fcapH * (onHelp ? 4 : 3) - gp(10);
  if (x + row > rowEnd) x = std::max(gp(4), rowEnd - row);
  const int32_t statusWas = statusx;
  for (auto& t : tabs_) {
    if (!t->visible()) continue;
    t->setParent(this);
    t->TWinControl::setBounds(x, fcapH - t->height(), t->width(), t->height());
    t->redraw();
    x += gp(2) + t->width() + t->spacer;
    statusx = x;
  }
  int w = width() - 4 * fcapH - statusx - 2;
  if (w <= 10) w = 10;
  else if (!onHelp) w += fcapH;
  if (statusBm) statusBm->setSize(w, std::max(1, fcapH - 2));
  fstatusRect = Rect(statusx, 0, statusx + w, fcapH);
  // the resized bitmap is blank: the status is drawn into it again
  setStatus(fstatus);
  // a status that moved leaves its old place to the caption's own painting
  if (statusx != statusWas) invalidate(Rect(0, 0, width(), fcapH));
  RefreshButtons();
  log("redrawtabs b");
}

void TtabForm::RefreshButtons() {
  if (buttons_.empty()) return;
  int x = gp(fx - 4);
  for (auto& b : buttons_) {
    if (!b->visible()) continue;
    b->setParent(this);
    b->TWinControl::setBounds(x - b->width(), (fcapH - b->height()) / 2, b->width(), b->height());
    b->active = active;
    b->redraw();
    b->repaint();
    x -= gp(2) + b->width();
  }
}

void TtabForm::setx(int32_t value) {
  value = std::clamp(value, minXdivide, maxXdivide);
  fx = value;
  if (onXdivide) xBox = Rect(value - 2, 1, value + 2, fcapH - 1);
}

void TtabForm::divideMoved() {
  setx(os->shrinkPixels(mouseX));
  doResize();
  if (onXdivide) onXdivide(this);
}

void TtabForm::setLeftStatus(const std::string& text) {
  if (!active || text == fleft) return;
  fleft = text;
  invalidate(Rect(0, 0, gp(fx), fcapH));
}

void TtabForm::paint(TCanvas& canvas) {
  TbaseForm::paint(canvas);
  if (!active || fleft.empty() || !fontman) return;
  canvas.font.name = os->fontname();
  setFontSize(canvas.font, os->fontsize());
  canvas.font.styles = 0;
  canvas.font.color = clBlue;
  canvas.setTextAlign(TA_LEFT);
  fontman->VCentredText(canvas, fx - canvas.textWidth(fleft) - 8, 0, fcapH, fleft);
}

void TtabForm::doTabResize() {
  if (sizeStatus == sizeClosing) return;
  doResize();
  if (minimized() || !fsel) return;
  // a size the window system gave on its own (its maximize, a tiling, a move to another
  // monitor) comes without a status: the page follows it as it follows the caption's buttons
  const bool fromOutside = sizeStatus == sizeNone && fsel->page && fsel->page->boundsRect() != fclient;
  if (sizeStatus == sizeMaximized || sizeStatus == sizeRestored || fromOutside) {
    // the page waits out of sight while the window settles, with "resizing..." shown
    if (fsel->page && !fromOutside) {
      TRect b = fsel->page->boundsRect();
      fsel->page->setBounds(fclient.right + 20, b.top, b.width(), b.height());
    }
    invalidate();
    // one refit for the several size events of one maximize or restore
    if (!refitPending_) {
      refitPending_ = true;
      std::weak_ptr<bool> alive = aliveFlag_;
      os->delay(
          20,
          [this, alive](TObject*) {
            if (auto a = alive.lock(); a && *a) {
              refitPending_ = false;
              refit();
            }
          },
          "tab form refit");
    }
  } else if (sizeStatus == sizeEdgeReleased) {
    refit();
  }
}

void TtabForm::refit() {
  sizeStatus = sizeNone;
  Application.setScreenCursor(crHourGlass);
  struct RestoreCursor {
    ~RestoreCursor() { Application.setScreenCursor(crDefault); }
  } restoreCursor;
  if (fsel && fsel->page) fsel->page->setBounds(fclient.left, fclient.top, fclient.width(), fclient.height());
  if (fsel) tabClick(fsel);
  sizeStatus = sizeNone;
}

void TtabForm::setActive(bool value) {
  active = value;
  redrawtabs();
  if (onActivateForm) onActivateForm(this);
}

void TtabForm::messagePainter() {
  const char* text = sizeStatus == sizeMaximized || sizeStatus == sizeRestored ? "resizing..."
                     : sizeStatus == sizeInitializing                          ? "initializing..."
                                                                               : nullptr;
  if (!text || !fontman) return;
  TCanvas& c = raster().canvas();
  int keepAlign = c.textAlign();
  int keepHeight = c.font.height;
  c.font.name = os->fontname();
  setFontSize(c.font, os->fontsize(12));
  c.font.styles = 0;
  c.font.color = clBlack;
  c.setBkMode(TRANSPARENT);
  c.setTextAlign(TA_CENTER);
  fontman->fontSpace(c, 8);
  fontman->TopTextOut(c, width() / 2, static_cast<int>(std::nearbyint(0.4 * height())), text);
  fontman->fontSpace(c, 0);
  c.font.height = keepHeight;
  c.setTextAlign(keepAlign);
}
