/*
 * Stacks collapsible items in a bar, at most one of them open after a layout, with an information
 * panel below them. A click on a caption runs doTopClick, which flips the item and reports to the
 * bar through onchangesize; doChangeOpen then closes the others, fits the open item to the room
 * left and places everything from the top down. An item without a panel asks for one through
 * onNeedPanel as it opens. Help goes from a "section|key" string through helpText to the
 * information panel. Freeing an item leaves its panel alive; clear(panel) is what frees one.
 */
#include "controls/r_edit_sidebar.h"

#include "controls/r_edit_check.h"
#include "controls/r_edit_hint.h"
#include "controls/r_edit_quick.h"
#include "controls/r_edit_subsidebar.h"

#include "platform/p_canvas.h"
#include "raster/r_Font.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_wic.h"
#include "services/r_base.h"
#include "services/r_base_ini.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <typeinfo>

// Read by each bar's constructor, so a change affects only bars made afterwards.
int32_t defaultWidth = 300;
Tstatus* status = nullptr;

// Splits at the first bar: "map|zoom" reads the key "zoom" in the section "map". Without a help
// file, or without a bar in the string, the answer is empty, which callers take to mean that there
// is no help.
std::string helpText(const std::string& sectionAndKey) {
  if (!helpIni || sectionAndKey.empty()) return std::string();
  size_t bar = sectionAndKey.find('|');
  if (bar == std::string::npos) return std::string();
  return helpIni->readString(sectionAndKey.substr(0, bar), sectionAndKey.substr(bar + 1), "");
}

namespace {
std::string upper(std::string s) {
  // toupper is undefined for most negative values, so each char goes through unsigned char first.
  // It works byte by byte; in the default C locale the bytes of accented UTF-8 letters stay
  // unchanged.
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}
}  // namespace

// ---------------------------------------------------------------- information panel

namespace {
constexpr TColor infoTextColour = 0x283C, infoBackColour = 0xF0FAFF, navy = 8388608;
}

TinfoPanel::TinfoPanel(TWinControl* aowner)
    : TQVcontrol(aowner), ww(std::make_unique<TwordWrapLite>()), measure_(std::make_unique<TDIBSection>(1, 1)) {
  // Text is measured on the canvas of a one-pixel bitmap, so the height can be worked out outside
  // painting.
  fsize = os->fontsize(9);
  fontname = os->ffontname;
  ww->canvas = &measure_->canvas();
  ww->hangingIndent = os->gp(8);
  ww->paraSpace = os->gp(6);
  ww->fspace = 1.2;
  setBounds(0, 0, width(), 40);
  hide();
  onResize = [this](TWinControl*) { doResize(); };
}

TinfoPanel::~TinfoPanel() = default;

// Wraps the text to the panel's width less 4 and sets the height from the result: text 50 high
// gives 54, or 70 with a title.
void TinfoPanel::wrap() {
  TCanvas& c = measure_->canvas();
  c.font.name = fontname;
  setFontSize(c.font, fsize);
  c.font.styles = fontstyle;
  c.font.color = infoTextColour;
  ww->fontColour = infoTextColour;
  ww->canvas = &c;
  // At least 1, so that a panel narrower than 5 pixels still gives the wrapper a positive width.
  ww->fwidth = std::max(1, width() - 4);
  ww->setvalue(value);
  int h = ww->fheight + 4 + (ftitle.empty() ? 0 : 16);
  if (h != height()) setBounds(left(), top(), width(), h);
}

// Wraps again only when the width has changed. wrap sets the height itself, and without this test
// that resize would lead back into wrap.
void TinfoPanel::doResize() {
  if (ww->fwidth == width() - 4) return;
  ww->fwidth = width() - 4;
  if (!value.empty()) wrap();
}

// The value is stored before wrap reads it, and the panel has its new height before it is shown.
// An empty text hides the panel and leaves its height as it was.
void TinfoPanel::setText(const std::string& t) {
  TCanvas& c = measure_->canvas();
  setFontSize(c.font, fsize);
  value = t;
  ww->fwidth = std::max(1, width() - 4);
  if (!value.empty()) {
    ww->fspace = 1.2;
    wrap();
  }
  setVisible(!value.empty());
  invalidate();
}

void TinfoPanel::setText(const std::string& title, const std::string& t) {
  // The title goes in first, because setText measures the height and a title adds 16 pixels to it.
  ftitle = title;
  setText(t);
}

void TinfoPanel::paint(TCanvas& c) {
  TQVcontrol::paint(c);
  c.brush.color = infoBackColour;
  c.brush.style = TBrushStyle::bsSolid;
  c.fillRect(clientRect());
  c.setBkMode(TRANSPARENT);
  int y = 2;
  if (!ftitle.empty()) {
    c.font.name = os->ffontname;
    setFontSize(c.font, fsize);
    c.font.styles = fsBold;
    c.font.color = navy;
    c.textOut(2, 4, ftitle);
    // The untitled start of 2 plus the 16 pixels that wrap adds for a title; the two have to
    // change together.
    y = 18;
  }
  c.font.name = fontname;
  setFontSize(c.font, fsize);
  c.font.styles = fontstyle;
  // The wrapper borrows the paint canvas for this one drawing. It goes back to the measuring
  // canvas afterwards, so that it doesn't keep a pointer to a canvas whose painting has ended.
  ww->canvas = &c;
  ww->fontColour = infoTextColour;
  ww->draw(2, y);
  ww->canvas = &measure_->canvas();
  for (int x = 0; x < width(); x += 2) c.setPixel(x, height() - 1, 0x808080);
}

// ---------------------------------------------------------------- mini tool strip

TminiToolStrip::TminiToolStrip(TWinControl* aowner) : TQVcontrol(aowner) {
  setBounds(0, 0, width(), os->gp(40));
  hide();
  onResize = [this](TWinControl*) { doResize(); };
}

// Members are destroyed in reverse order of declaration, which would free icons_ before the
// buttons that point into it. clear() lets the buttons go first.
TminiToolStrip::~TminiToolStrip() { clear(); }

// Buttons are placed from right to left, and fwidth holds the left edge of the last one. In a
// strip 300 wide, a first button of width 84 starts at 299 - 84 = 215 and the next one ends there.
// The returned pointer stays owned by the strip and is valid until clear().
Tbutton* TminiToolStrip::add(int32_t toolCode) {
  if (a.empty()) fwidth = width() - 1;
  auto b = std::make_unique<Tbutton>(this);
  Tbutton* raw = b.get();
  b->tag = toolCode;
  b->hint = Tos::toolname(static_cast<uint32_t>(toolCode));
  b->showHint = true;
  b->isStateBut = true;
  b->autoSize = false;
  auto icon = std::make_unique<TDIBSection>(16, 16);
  // The button keeps only a plain pointer to its icon, so icons_ holds the bitmap while the button
  // lives. When cursorImage fails, the bitmap is dropped and the button gets no icon.
  if (Application.cursorImage(toolCode, *icon, clWhite)) {
    b->toolicon = icon.get();
    icons_.push_back(std::move(icon));
  }
  b->onDrawing = [this, raw](TWinControl*, int, const TRect& box, bool) { doDraw(raw, box); };
  TCanvas& c = raster().canvas();
  c.font.name = os->ffontname;
  setFontSize(c.font, os->fontsize());
  // Measured from the hint, because that is also the label doDraw writes on the button.
  int w = os->gp(16) + c.textWidth(b->hint) + os->gp(8);
  b->TWinControl::setBounds(fwidth - w, 1, w, height() - 2);
  fwidth -= w;
  b->onClick = [this, raw](TObject*) {
    setTool(raw->tag);
    // The strip's own tag takes the code as well, so a handler that gets the strip as sender can
    // read the tool from it.
    tag = ftool;
    if (onTool) onTool(this);
  };
  b->selectedColour = Tos::FadeColour(clRed, clWhite, 80);
  b->setCursor(crHandPoint);
  a.push_back(std::move(b));
  show();
  return raw;
}

// Follows the order in which the buttons were added, so the first stays rightmost. Their widths
// are kept; only position and height follow the strip.
void TminiToolStrip::doResize() {
  if (a.empty()) return;
  fwidth = width() - 1;
  for (auto& b : a) {
    b->TWinControl::setBounds(fwidth - b->width(), 1, b->width(), height() - 2);
    fwidth -= b->width();
  }
}

// Works as a set of radio buttons: the one with this code goes down and the others go up. A code
// that no button carries leaves them all up and the tool at 0.
void TminiToolStrip::setTool(int32_t code) {
  ftool = code;
  bool found = false;
  for (auto& b : a) {
    bool on = b->tag == code;
    found = found || on;
    b->setstate(on ? buttonDown : buttonUp);
  }
  if (!found) ftool = 0;
}

void TminiToolStrip::clear() {
  a.clear();
  icons_.clear();
  hide();
}

void TminiToolStrip::doDraw(Tbutton* b, const TRect& box) {
  TCanvas& c = b->getBackCanvas();
  c.font.name = fontman ? fontman->SansSerif() : os->ffontname;
  setFontSize(c.font, os->fontsize(8));
  c.setBkMode(TRANSPARENT);
  c.setTextAlign(TA_LEFT | TA_BASELINE);
  c.textOut(box.left + os->gp(8), box.bottom - 7, b->hint);
  // Alignment is a lasting setting of the canvas, so it is put back for whatever draws there next.
  c.setTextAlign(TA_LEFT | TA_TOP);
}

void TminiToolStrip::paint(TCanvas& c) {
  TQVcontrol::paint(c);
  os->NullFill(c, clientRect());
  c.brush.style = TBrushStyle::bsClear;
  c.rectangle(clientRect());
  c.brush.style = TBrushStyle::bsSolid;
}

// ---------------------------------------------------------------- items

TsideItem::TsideItem(TWinControl* aowner) : TQVcontrol(aowner) {
  // fheight is the height when open. The item starts closed, so its bounds cover the caption
  // alone.
  fcapHt = capHt = os->gp(16);
  fheight = os->gp(100) + capHt;
  setBounds(0, 0, width(), capHt);
  // The click handler passes on no position, so doTopClick relies on the fx and fy that the last
  // mouse move stored.
  onClick = [this](TWinControl*) { doTopClick(); };
  onMouseMove = [this](TWinControl*, uint32_t, int mx, int my) { doMouseMove(mx, my); };
  onMouseEvent = [this](TObject*) {
    if (mouseEvent == qvMouseEnter) doMouseEnter();
    else if (mouseEvent == qvMouseLeave) doMouseLeave();
  };
  onResize = [this](TWinControl*) { doResize(); };
}

TsideItem::~TsideItem() = default;

void TsideItem::doMouseMove(int mx, int my) {
  fx = mx;
  fy = my;
  setCursor(my < capHt ? crHandPoint : crDefault);
  // the caption's button tells what it does while the pointer rests on it
  if (!buttonBox.isEmpty() && buttonBox.contains(mx, my)) {
    hint = os->wd("general", "Save project");
    showHint = true;
  } else {
    showHint = false;
  }
}

// The text is looked up on each visit. A key without help clears the panel, so that another item's
// text doesn't stay under the pointer.
void TsideItem::doMouseEnter() {
  if (helpString.empty() || !sidebar) return;
  std::string text = helpText(helpString);
  if (text.empty()) sidebar->infoPanel->setText("", "");
  else sidebar->setInfoText(caption, text);
}

void TsideItem::doMouseLeave() {
  // cleared, not only hidden, so that the same text shows again on the next visit
  if (!helpString.empty() && sidebar && sidebar->infoPanel) sidebar->infoPanel->setText("", "");
}

// Disabled comes first, then the special colour, then the bar's. A specialColour of 0 means none.
// An open item gets the same colour, darkened.
TColor TsideItem::getColour() const {
  if (!fenabled) return 12632256;
  TColor c = specialColour ? specialColour : sidebar->colour;
  return fopen ? Tos::FadeColour(c, clBlack, 25) : c;
}

// Opens or closes this item alone; moving its neighbours is the work of the bar's doChangeOpen.
// onClose runs only on the change from open to closed, and before fopen changes, so a repeated
// setOpen(false) reports nothing.
void TsideItem::setOpen(bool value) {
  if (fopen && !value && onClose) onClose(this);
  // Set before onNeedPanel runs, so that setPanel called from the handler finds the item open,
  // gives it its full height and shows the panel.
  fopen = value;
  if (value) {
    if (!fpanel && onNeedPanel) {
      setCursor(crHourGlass);
      onNeedPanel(this);
      setCursor(crDefault);
    }
    // fheight is read after the handler has run, since setPanel may just have changed it: a panel
    // 200 high makes it 200 plus the caption.
    setBounds(left(), top(), width(), fheight);
  } else {
    setBounds(left(), top(), width(), capHt);
  }
  if (fpanel) {
    if (fopen) {
      fpanel->setParent(this);
      fpanel->setBounds(0, capHt, width(), height() - capHt);
    }
    fpanel->setVisible(fopen);
  }
  if (fpage) fpage->setVisible(fopen);
}

// Shows the panel inside the item but doesn't take over freeing it. The open height becomes the
// panel's height plus the caption. A null panel closes the item without calling onClose and leaves
// just the caption.
void TsideItem::setPanel(TWinControl* p) {
  fpanel = p;
  if (p) {
    fheight = p->height() + capHt;
    p->setParent(this);
    if (fopen) setBounds(left(), top(), width(), fheight);
    // a panel handed to a closed item would otherwise lie over its caption strip
    p->setVisible(fopen);
  } else {
    fopen = false;
    fheight = capHt;
    setBounds(left(), top(), width(), capHt);
  }
}

// For use after the panel's own height has changed: handing the same panel in again reads its
// height anew, and onchangesize then makes the bar lay out with this item as the open one.
void TsideItem::doChangeHeight(TObject*) {
  setPanel(fpanel);
  if (onchangesize) onchangesize(this);
}

void TsideItem::setSubCaption(const std::string& text) {
  if (text == fsubcaption) return;
  fsubcaption = text;
  invalidate(TRect{0, 0, width(), capHt});
}

// The text is kept as well as reported, because doChangeOpen passes it to the status line when
// this item is the open one.
void TsideItem::setStatus(const std::string& text) {
  fStatus = text;
  if (onStatus) onStatus(this);
}

void TsideItem::setEnabled(bool value) {
  fenabled = value;
  TWinControl::setEnabled(value);
  invalidate();
}

// A click below the caption does nothing. After the flip the bar gets this item to lay out as the
// open one, or null when it has just closed, which leaves every item closed.
void TsideItem::doTopClick() {
  if (fy >= capHt) return;
  Application.setScreenCursor(crHourGlass);
  setOpen(!fopen);
  if (fopen) {
    if (onchangesize) onchangesize(this);
    // keep the pointer over the caption that moved; only where the window system allows
    Application.setCursorPos(clientToScreen(TPoint{fx, fy}));
  } else if (onchangesize) {
    onchangesize(nullptr);
  }
  Application.setScreenCursor(crDefault);
}

void TsideItem::doResize() {
  if (quickArrow) {
    quickArrow->setColour(getColour());
    quickArrow->fontcolour = clWhite;
    quickArrow->fhighColour = clWhite;
    // The arrow takes a square of the caption's height at the right end of the strip.
    quickArrow->setBounds(width() - fcapHt, 0, fcapHt, fcapHt);
  }
  // A closed item is only as high as its caption, which would leave the panel a height of zero, so
  // the panel is resized only while open.
  if (fpanel && fopen) fpanel->setBounds(0, capHt, width(), height() - capHt);
  if (fpanel) fpanel->setVisible(fopen);
}

void TsideItem::paint(TCanvas& c) {
  TQVcontrol::paint(c);
  fcolour = getColour();
  TRect strip{0, 0, width(), capHt};
  if (!sidebar || sidebar->withGradient) c.gradientBox(strip, fcolour, Tos::FadeColour(fcolour, clWhite, 25), true);
  else {
    c.brush.color = fcolour;
    c.fillRect(strip);
  }
  c.brush.color = Tos::FadeColour(15386796, clWhite, 70);
  c.fillRect(TRect{0, capHt, width(), height()});
  c.setBkMode(TRANSPARENT);
  c.font.name = os->ffontname;
  setFontSize(c.font, os->fontsize(7.0));
  c.font.styles = fsBold;
  c.font.color = sidebar ? sidebar->fontcolour : TColor(clWhite);
  std::string mainPart = caption, second;
  // A bar splits the caption: "Map|north" draws MAP in bold capitals, then "north" in smaller,
  // regular letters.
  if (size_t bar = caption.find('|'); bar != std::string::npos) {
    mainPart = caption.substr(0, bar);
    second = caption.substr(bar + 1);
  }
  // letters spread by a share of the font height, as the caption strip's lettering wants
  auto spacing = [&c](double share) { c.setTextCharacterExtra(static_cast<int>(std::lround(share * std::abs(c.font.height)))); };
  // The spacing comes out in whole pixels: 0.12 of a font height of -20 gives 2. It depends on the
  // font size and so is set again after a size change.
  spacing(0.12);
  std::string up = upper(mainPart);
  int x0 = os->gp(18);
  fontman->VCentredText(c, x0, fcapHt / 2, up);
  // w adds up the width drawn so far, so that the sub-caption starts clear of both parts of the
  // caption.
  int w = c.textWidth(up);
  if (!second.empty()) {
    w += os->gp(4);
    c.font.styles = 0;
    setFontSize(c.font, os->fontsize(8.0));
    spacing(0.03);
    c.font.color = Tos::FadeColour(fcolour, clWhite, 70);
    fontman->VCentredText(c, x0 + w, fcapHt / 2, second);
    w += c.textWidth(second);
    c.font.styles = fsBold;
    c.font.color = clWhite;
  }
  c.setTextCharacterExtra(0);
  std::string sign = fopen ? "-" : "+";
  setFontSize(c.font, os->fontsize(fopen ? 16.0 : 12.0));
  int signRoom = fcapHt - (fopen ? os->gp(4) : os->gp(1));
  fontman->VCentredText(c, os->gp(4), 0, signRoom, sign);
  if (!fsubcaption.empty()) {
    c.font.styles = 0;
    setFontSize(c.font, os->fontsize(8.0));
    spacing(0.02);
    c.font.color = sidebar ? sidebar->fontcolour2 : TColor(14474460);
    fontman->VCentredText(c, os->gp(26) + w, fcapHt / 2 - 1, fsubcaption);
  }
  // Rebuilt at each paint, because doMouseMove tests the pointer against it. Without a button
  // caption it stays empty and no hint appears.
  buttonBox = TRect{};
  if (!buttonCaption.empty()) {
    c.font.styles = fsBold;
    setFontSize(c.font, os->fontsize(5.0));
    spacing(0.10);
    // Measured once font and spacing are set, as both change the width. In an item 300 wide, with
    // gp(24) = 24, gp(8) = 8 and text 40 wide, the box runs from 228 to 276.
    int tw = c.textWidth(buttonCaption);
    int right = width() - os->gp(24);
    buttonBox = TRect{right - tw - os->gp(8), 1, right, capHt - 3};
    c.brush.color = Tos::FadeColour(fcolour, clWhite, 25);
    c.fillRect(buttonBox);
    c.brush.color = Tos::FadeColour(fcolour, clWhite, 50);
    c.frameRect(buttonBox);
    fontman->VCentredText(c, buttonBox.left + os->gp(4), fcapHt / 2 - 1, buttonCaption);
  }
  c.setTextCharacterExtra(0);
  if (!fopen) {
    c.pen = os->dottedpen(Tos::FadeColour(sidebar ? sidebar->colour : TColor(128), clWhite, 50));
    c.moveTo(0, capHt - 1);
    c.lineTo(width(), capHt - 1);
    c.pen = TPen{};
  }
  if (onPostPaint) onPostPaint(this);
}

// ---------------------------------------------------------------- the bar

TsideBar::TsideBar(TWinControl* aowner) : TQVcontrol(aowner) {
  setBounds(0, 0, defaultWidth, height() > 0 ? height() : 400);
  tools = new TminiToolStrip(this);
  infoPanel = new TinfoPanel(this);
  infoPanel->ww->fspace = 1.0;
  infoPanel->ww->hangingIndent = 0;
  // Set last, so that the bounds given above cause no layout.
  onResize = [this](TWinControl*) { doResize(); };
}

TsideBar::~TsideBar() {
  // Taken away first, so that no resize lays out items while they are being freed.
  onResize = nullptr;
  clear();
  // children are not freed with their parent: the bar frees the strip and panel it made
  delete tools;
  delete infoPanel;
}

TsideItem* TsideBar::add(const std::string& caption) {
  auto* it = new TsideItem(this);
  it->sidebar = this;
  // the bar's handler as it is now: a page sets it before it adds its items
  it->onNeedPanel = onNeedPanel;
  it->onStatus = [this](TObject* s) { doStatus(s); };
  it->caption = caption;
  // A null sender passes through the cast as null, and doChangeOpen then leaves every item closed.
  it->onchangesize = [this](TObject* s) { doChangeOpen(dynamic_cast<TsideItem*>(s)); };
  it->onClose = [this](TObject* s) { doClose(s); };
  a.push_back(it);
  return it;
}

TsideItem* TsideBar::add(const std::string& caption, int32_t code) {
  TsideItem* it = add(caption);
  it->code = code;
  return it;
}

// The last item with the code wins. Items added without a code have 0.
TsideItem* TsideBar::find(int32_t code) const {
  TsideItem* found = nullptr;
  for (TsideItem* it : a)
    if (it->code == code) found = it;
  return found;
}

// An unknown code, or the item already selected, changes nothing, so a repeated call causes no new
// layout.
void TsideBar::open(int32_t code) {
  TsideItem* it = find(code);
  if (it && it != getSel()) setSel(it);
}

// The previous selection has to be read before fselected is replaced. setOpen fetches the panel,
// then doChangeOpen closes the other items and fits this one. Null closes them all.
void TsideBar::setSel(TsideItem* item) {
  if (item) {
    item->previouslySelected = getSel();
    fselected = item;
    item->setOpen(true);
  } else {
    fselected = nullptr;
  }
  doChangeOpen(item);
}

// Compares the pointer with the list without following it, and forgets a selection that is no
// longer there.
TsideItem* TsideBar::getSel() {
  if (fselected && std::find(a.begin(), a.end(), fselected) == a.end()) fselected = nullptr;
  return fselected;
}

// The height left for the open item's panel after the captions and a visible information panel:
// 600 with five captions of 16 and a panel of 40 gives 480. In a very low bar it is negative,
// which doChangeOpen guards against.
int32_t TsideBar::getMaxHeight() const {
  int32_t h = height();
  for (TsideItem* it : a) h -= it->capHt;
  if (infoPanel && infoPanel->visible()) h -= infoPanel->height();
  return h;
}

// The pointer is passed by value, so the item is not lost when doChangeOpen starts by setting
// fselected to null.
void TsideBar::refreshHeight() { doChangeOpen(fselected); }

// Frees the items but not their panels, which are detached first so that they don't keep a freed
// item as parent. seterr notes the step reached, for the log line if something throws.
void TsideBar::clear() {
  try {
    for (size_t i = 0; i < a.size(); ++i) {
      seterr("clear " + std::to_string(i));
      if (a[i]->fpanel) {
        if (auto* o = dynamic_cast<TObject*>(a[i]->fpanel)) seterr(o->className());
        a[i]->fpanel->setParent(nullptr);
      }
      delete a[i];
    }
  } catch (...) {
    log("clear " + ferr);
  }
  a.clear();
  fselected = nullptr;
}

// Frees the panel and sets the caller's variable to null, but only when an item holds it;
// otherwise the answer is false. The item is left closed at caption height, and the bar is not
// laid out again here.
bool TsideBar::clear(TWinControl*& panel) {
  if (!panel) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    try {
      if (a[i]->fpanel == panel) {
        panel->setParent(nullptr);
        delete panel;
        panel = nullptr;
        a[i]->fpanel = nullptr;
        a[i]->setPanel(nullptr);
        return true;
      }
    } catch (...) {
      log("Tsidebar clear failed " + std::to_string(i));
    }
  }
  return false;
}

// Only the text is compared: the same text under a new title changes nothing. An empty text brings
// back the pop-up text if there is one, and otherwise hides the panel.
void TsideBar::setInfoText(const std::string& title, const std::string& value) {
  if (!infoPanel || value == infoPanel->text()) return;
  std::string t = title, v = value;
  if (v.empty() && !fPopText.empty()) {
    v = fPopText;
    t = Tos::GetnextEx(v, ';');
  }
  if (!v.empty()) infoPanel->setBounds(0, infoY, width() - 1, infoPanel->height());
  infoPanel->setText(t, v);
}

// "Zoom;Turn the wheel" splits into title and text. Without a semicolon the whole string is the
// title and the text is empty.
void TsideBar::setInfoText(const std::string& text) {
  size_t semi = text.find(';');
  if (semi == std::string::npos) setInfoText(text, "");
  else setInfoText(text.substr(0, semi), text.substr(semi + 1));
}

// Kept as the standing text: when setInfoText later clears another text that is on show, this one
// returns.
void TsideBar::setPopUpInfoText(const std::string& text) {
  fPopText = text;
  setInfoText(text);
}

// Runs from the item's setOpen, also in the middle of doChangeOpen. fselected is cleared last,
// after the handlers, and the null status tells a listener that no item's status applies now.
void TsideBar::doClose(TObject* sender) {
  auto* it = dynamic_cast<TsideItem*>(sender);
  if (it && it->fpage) it->fpage->hide();
  if (onClose) onClose(sender);
  if (onStatus) onStatus(nullptr);
  fselected = nullptr;
}

void TsideBar::doStatus(TObject* sender) {
  if (onStatus) onStatus(sender);
}

// Lays the bar out with the given item open, or with all closed for null. The first pass opens,
// closes and adds up the heights around the open item; the second places them, because the open
// item's height can depend on that sum. Plain resizes come here too, so onOpen runs at each layout
// that has an open item, not only when one opens.
void TsideBar::doChangeOpen(TsideItem* item) {
  int top0 = topPanel ? topPanel->height() : 0;
  fselected = nullptr;
  // Done before any measuring, since a visible information panel takes height in getMaxHeight and
  // in sum.
  setInfoText("", "");
  int sum = 0;
  for (TsideItem* it : a) {
    if (it != item) it->setOpen(false);
    else {
      // Called before setOpen reads the open height, so the handler can still change it.
      if (it->onNeedSize) it->onNeedSize(it);
      it->setOpen(true);
      // an item taller than the room is cut to it for this layout only: its open height stays
      // its panel's, so it grows back when the bar does; a bar lower than its captions leaves
      // the open item its caption, never a negative size
      const int room = std::max(it->capHt, getMaxHeight() + it->capHt);
      // In a bar of 600 with five captions of 16 and no information panel, the open item may be
      // 520 + 16 = 536 high, its own caption included.
      if (it->height() > room) {
        it->setBounds(it->left(), it->top(), it->width(), room);
        if (it->fpanel) it->fpanel->setBounds(0, it->capHt, it->width(), room - it->capHt);
      }
      fselected = it;
    }
    if (!it->hidden && it != fselected) sum += it->height();
    it->setVisible(!it->hidden);
  }
  if (bottomPanel && bottomPanel->visible()) sum += bottomPanel->height();
  if (infoPanel && infoPanel->visible()) {
    infoPanel->setBounds(infoPanel->left(), infoPanel->top(), width(), infoPanel->height());
    sum += infoPanel->height();
  }
  int y = top0;
  for (TsideItem* it : a) {
    if (it != item) {
      it->setOpen(false);
      it->setBounds(0, y, width() - 1, it->height());
      if (!it->hidden) y += it->height();
    } else {
      // Closing an item further down the list in the first pass runs doClose, which clears
      // fselected, so it is set again here.
      fselected = it;
      int h = it->height();
      // With a defaultHeight the item takes the room the others leave instead of its panel's
      // height. A bar of 600 and a sum of 104 give 496; a maxheight of 300 holds it to 300, and a
      // maxheight of 0 sets no limit.
      if (it->fopen && it->defaultHeight != 0) {
        int room = std::max(it->capHt, height() - sum);   // never below its own caption
        h = (it->maxheight > 0 && it->maxheight < height() - sum) ? it->maxheight : room;
      }
      it->setBounds(0, y, width() - 1, h);
      y += h;
    }
  }
  if (bottomPanel) {
    bottomPanel->setBounds(0, y, width() - 1, bottomPanel->height());
    y += bottomPanel->height();
  }
  // Remembered because setInfoText places the panel here later and paint writes the prompt below
  // this line.
  infoY = y;
  if (infoPanel) infoPanel->setBounds(0, y, width() - 1, infoPanel->height());
  if (status) status->setcap(fselected ? fselected->fStatus : std::string());
  if (fselected && onOpen) onOpen(fselected);
  invalidate();
}

void TsideBar::doResize() {
  if (topPanel) {
    int h = topPanel->height();
    // The typeid test accepts TsideHeader itself only, so a derived header keeps its height. A
    // plain one is measured again, as its caption wraps differently at the new width.
    if (auto* header = dynamic_cast<TsideHeader*>(topPanel); header && typeid(*header) == typeid(TsideHeader))
      h = header->getHeight();
    topPanel->setBounds(0, 0, width() - 1, h);
  }
  if (tools) tools->setBounds(0, height() - tools->height(), width(), tools->height());
  for (TsideItem* it : a) {
    // A maxheight of 0 means no limit and stays 0; a positive one becomes the room in the resized
    // bar.
    if (it->maxheight > 0) it->maxheight = getMaxHeight();
    if (auto* sub = dynamic_cast<TsubSideBar*>(it->fpanel)) sub->setMax(getMaxHeight());
  }
  // Passes null when nothing is open, unlike the call in doChangeOpen, so a handler has to allow
  // for it.
  if (onOpen) onOpen(fselected);
  doChangeOpen(fselected);
}

void TsideBar::setHelp(const std::string& key) {
  try {
    std::string text = helpText(key);
    if (text.empty()) {
      if (infoPanel) infoPanel->setText("", "");
      return;
    }
    // Having found a text, the key must contain a bar, and the title is what follows it:
    // "map|zoom" is titled "zoom".
    setInfoText(key.substr(key.find('|') + 1), text);
  } catch (...) {
  }
}

void TsideBar::setBanner(const std::string& fileName) {
  // The old banner goes first, so a missing file leaves the bar with its plain fill.
  bm.reset();
  if (!Tos::FileExists(fileName)) return;
  bm = std::make_unique<Tbm24>();
  BMload(*bm, fileName);
  invalidate();
}

void TsideBar::NullFill(TCanvas& c, const TRect& box) {
  os->NullFill(c, box, Tos::FadeColour(colour, clWhite, 93), Tos::FadeColour(colour, clWhite, 97));
}

void TsideBar::paint(TCanvas& c) {
  TQVcontrol::paint(c);
  if (bm) {
    // Fits the banner to the bar's width in proportion: 600 by 200 in a bar 300 wide becomes 100
    // high. It stands at the foot, and the space above takes the colour of its pixel at 0, 0.
    int h = static_cast<int>(std::lround(static_cast<double>(bm->height()) * width() / bm->width()));
    c.brush.color = bm->bitmap().pixel(0, 0);
    c.brush.style = TBrushStyle::bsSolid;
    c.fillRect(TRect{0, 0, width(), height() - h});
    c.stretchDraw(TRect{0, height() - h, width(), height()}, bm->bitmap(), TRect{0, 0, bm->width(), bm->height()}, true);
  } else {
    os->NullFill(c, clientRect(), Tos::FadeColour(colour, clWhite, 91), Tos::FadeColour(colour, clWhite, 95));
  }
  c.moveTo(width() - 1, 0);
  c.lineTo(width() - 1, height());
  if (!prompt.empty()) {
    c.font.name = os->ffontname;
    setFontSize(c.font, os->fontsize());
    c.font.color = clBlue;
    c.setBkMode(TRANSPARENT);
    c.textOut(width() - os->gp(4) - c.textWidth(prompt), infoY + os->gp(4), prompt);
  }
  if (onPaint2) onPaint2(this);
}

// ---------------------------------------------------------------- header and status line

TsideHeader::TsideHeader(TsideBar* sidebar) : TQVcontrol(sidebar), sb(sidebar) { sb->topPanel = this; }

// Wraps the caption without drawing it, to learn its height. The width comes from the bar, because
// doResize asks before the header has its new bounds. An empty caption takes no room.
int32_t TsideHeader::getHeight() {
  if (caption.empty()) return 0;
  TCanvas& c = raster().canvas();
  c.font.name = os->ffontname;
  setFontSize(c.font, os->fontsize());
  int w = sb->width() - os->gp(8);
  return fontman->WordWrap(c, os->gp(4), 0, w, caption, false) + os->gp(10);
}

void TsideHeader::paint(TCanvas& c) {
  TQVcontrol::paint(c);
  c.brush.color = Tos::FadeColour(sb->colour, clWhite, 90);
  c.brush.style = TBrushStyle::bsSolid;
  c.fillRect(clientRect());
  if (caption.empty()) return;
  c.font.name = os->ffontname;
  setFontSize(c.font, os->fontsize());
  c.font.color = clBlack;
  c.setBkMode(TRANSPARENT);
  fontman->WordWrap(c, os->gp(4), os->gp(4), width() - os->gp(8), caption, true);
}

Tstatus::Tstatus(TWinControl* aowner) : TQVcontrol(aowner), bm(std::make_unique<TDIBSection>(1, 1)) {}

Tstatus::~Tstatus() = default;

// With a handler set, the text is only stored and showing it is left to the handler. Otherwise it
// is drawn into the bitmap here, right-aligned, and paint merely copies the bitmap.
void Tstatus::setcap(const std::string& text) {
  fcap = text;
  if (onStatus) {
    onStatus(this);
    return;
  }
  // The bitmap follows the control's size when the next text arrives, and is kept at 1 by 1 or
  // more for a control without any size.
  if (bm->width() != std::max(1, width()) || bm->height() != std::max(1, height()))
    bm = std::make_unique<TDIBSection>(std::max(1, width()), std::max(1, height()));
  TCanvas& c = bm->canvas();
  c.fillRect(TRect{0, 0, bm->width(), bm->height()});   // in the canvas's current brush
  c.font.name = os->ffontname;
  setFontSize(c.font, os->fontsize());
  c.font.color = clBlack;
  c.setBkMode(TRANSPARENT);
  fontman->VCentredText(c, bm->width() - 4 - c.textWidth(text), 0, bm->height(), text);
  invalidate();
}

void Tstatus::paint(TCanvas& c) {
  TQVcontrol::paint(c);
  c.draw(0, 0, *bm);
}
