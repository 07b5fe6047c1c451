/*
 * Draws a column of menu buttons and turns a click on one, or on an entry of its submenu, into one
 * answer for the menu's user. When the pointer rests on a button, its quick menu or value pop-out
 * opens. Choices reach Tsidemenu::doClick, which finds the button they belong to, sets fid,
 * ftopid, fsel and fvalue and calls onClick. A button can also show a value, a percentage bar, a
 * check box or a panel, and the menu stacks the buttons by their fheight. Handlers are copied when
 * a button or quick menu is made, so later changes don't reach it.
 */
#include "controls/r_edit_sidemenu.h"

#include "controls/r_edit_menu.h"
#include "controls/r_edit_pick.h"
#include "controls/r_edit_sidebar.h"
#include "controls/r_edit_popout.h"
#include "controls/r_edit_quick.h"
#include "platform/p_canvas.h"
#include "platform/p_strings.h"
#include "raster/r_Font.h"
#include "raster/r_base_bitmap.h"
#include "services/r_File.h"
#include "services/r_base.h"

#include <cmath>

namespace {
constexpr TColor silver = 12632256, greyText = 12500670, green = 32768, maroon = 128;

// The text shortened one character at a time from the end until it fits the room, then "..."
// added; a letter of several bytes goes whole, never leaving half of it to be drawn.
std::string cutToRoom(TCanvas& c, const std::string& text, int room) {
  // Works by whole letters: cutting the last one from "Café", 5 bytes in UTF-8, leaves 3 bytes.
  // The dots come on top of the room measured, and when not even one letter fits they are all that
  // is shown.
  std::vector<std::string> chars = utf8Characters(text);
  std::string shown = text;
  while (!chars.empty() && c.textWidth(shown) > room) {
    shown.resize(shown.size() - chars.back().size());
    chars.pop_back();
  }
  return shown + "...";
}
}

// ---------------------------------------------------------------- buttons

Tsidemenuitem::Tsidemenuitem(TWinControl* aowner) : TQVcontrol(aowner) {
  setheight(os->gp(18));
  menu = std::make_unique<TmenuItem3>();
  menucolour = ::menucolour;
  setCursor(crHandPoint);
  // Passing the button itself as sender marks a real visit of the pointer; doMouseEnter takes a
  // null sender for a call from code.
  onMouseEvent = [this](TObject*) {
    if (mouseEvent == qvMouseEnter) doMouseEnter(this);
    else if (mouseEvent == qvMouseLeave) doMouseleave(this);
  };
  onMouseMove = [this](TWinControl*, uint32_t, int mx, int my) { doMouseMove(mx, my); };
  onClick = [this](TWinControl*) { doClick(this); };
  onResize = [this](TWinControl*) { doResize(); };
}

void Tsidemenuitem::doResize() {
  if (fpanel) fpanel->setBounds(0, os->gp(18), width(), fpanel->height());
  if (fType == 52) setPercent(fpercent);
}

Tsidemenuitem::~Tsidemenuitem() {
  // The timer goes first, so that no tick opens a menu on a button that is being taken apart.
  timer.reset();
  freeQuickMenu();
  // the value pop-out hides first, giving the pointer hook back; a panel's pop-out is the panel's
  popOut = nullptr;
  valuePopOut.reset();
}

void Tsidemenuitem::setCaption(const std::string& text) {
  fcaption = text;
  log("Tsidemenuitem caption: " + text);
  invalidate();
}

void Tsidemenuitem::setEnabled(bool value) {
  if (closing) return;
  fenabled = value;
  invalidate();
}

void Tsidemenuitem::setSel(bool value) {
  if (fselected == value) return;
  fselected = value;
  invalidate();
}

// The pop-out is made on first use and kept. The range is copied only then, so min and max have to
// be set before the first value. Its onChange comes back to doClick with the pop-out as sender,
// which is how doClick tells a new value from a click on the button.
void Tsidemenuitem::makePopOut(int32_t kind, bool withRange) {
  if (!valuePopOut) {
    valuePopOut = std::make_unique<TvaluePopOut>(this);
    if (withRange) {
      valuePopOut->min = min;
      valuePopOut->max = max;
    }
    valuePopOut->onChange = [this](TObject* s) { doClick(s); };
  }
  popOut = valuePopOut.get();
  valuePopOut->fType = kind;
}

// Makes the button a percentage bar. doResize calls it again with the current value, so it has to
// stay harmless when repeated.
void Tsidemenuitem::setPercent(int32_t value) {
  fType = 52;
  makePopOut(52);
  fpercent = value;
  valuePopOut->setValueP(value);
  invalidate();
}

// units and decplaces are read here, so they have to be set before the value. With one decimal
// place and the unit " km", 2.5 shows as "2.5 km" at the left of the button.
void Tsidemenuitem::setValueD(double value) {
  fType = 6;
  makePopOut(6);
  valuePopOut->decplaces = decplaces;
  fvalueD = value;
  leftText = os->DoubleToStr(decplaces, value) + units;
  valuePopOut->setValueD(value);
  invalidate();
}

void Tsidemenuitem::setValueI(int32_t value) {
  fType = 3;
  makePopOut(3);
  fValueI = value;
  leftText = std::to_string(value) + units;
  valuePopOut->setValueI(value);
  invalidate();
}

void Tsidemenuitem::setValueS(const std::string& value) {
  fType = 1;
  // Text has no range, so none is passed on to the pop-out.
  makePopOut(1, false);
  fvalueS = value;
  leftText = value;
  valuePopOut->setValueS(value);
  invalidate();
}

// The button grows to its caption line plus the panel: with a line of 18 and a panel 100 high it
// becomes 118, and the menu's fy moves by the same 100. Null takes the panel out and leaves the
// line.
void Tsidemenuitem::setPanel(TWinControl* control) {
  int before = fheight;
  // the platform's controls have no owner apart from their parent: a panel goes back to the
  // parent it had before it came under the button
  if (fpanel && fpanel != control) fpanel->setParent(panelOwner_);
  // The parent is read before setParent below replaces it. For the panel already held it is not
  // read again, since that would give this button.
  if (control && control != fpanel) panelOwner_ = control->parent();
  fpanel = control;
  if (fpanel) {
    fpanel->setParent(this);
    setheight(os->gp(18) + fpanel->height());
  } else {
    setheight(os->gp(18));
  }
  if (sidemenu) sidemenu->fy += fheight - before;
}

// fheight has to change along with the bounds, because Tsidemenu::doResize gives each button its
// fheight again at the next layout.
void Tsidemenuitem::setheight(int32_t value) {
  fheight = value;
  setBounds(left(), top(), width(), value);
}

// Decides three things together: whether the rest timer starts, whether paint draws the arrow, and
// whether the caption leaves room for it.
bool Tsidemenuitem::hasSubMenu() const {
  return menu->count() > 0 || !fileGroup.empty() || onPopulate || popOut;
}

void Tsidemenuitem::doMouseEnter(TObject* sender) {
  if (!fenabled) return;
  isOver = true;
  if (sidemenu) sidemenu->fover = this;
  invalidate();
  if (!sender) {
    // entered from code: the quick menu opens now, the hourglass showing should filling it
    // run past 750 ms
    populating = true;
    // The delayed call can come after the button is gone, so it tests this weak pointer before it
    // touches a member. When filling was quick, populating is false again by then and the cursor
    // stays.
    std::weak_ptr<bool> stillHere = alive_;
    os->delay(750, [this, stillHere](TObject*) {
      if (!stillHere.expired() && populating) setCursor(crHourGlass);
    });
    if (popOut) {
      popOut->smi = this;
      ForceOpen();
    } else if (!qm) {
      openQuickMenu();
    }
    populating = false;
    setCursor(crHandPoint);
    return;
  }
  // Each visit starts the timer afresh, unless it is still running. Opening waits for the pointer
  // to rest, so sweeping across the menu doesn't open one submenu after another.
  if (hasSubMenu() && !(timer && timer->enabled())) {
    if (!timer) timer = std::make_unique<TTimer>();
    ticks = 0;
    lastx = lasty = 0;
    timer->setInterval(100);
    timer->onTimer = [this](TTimer*) { doTimer(); };
    timer->setEnabled(true);
  }
}

void Tsidemenuitem::doTimer() {
  try {
    // The first tick only notes the position, so the starting 0, 0 can't pass for a resting
    // pointer. A pointer found at 40, 9 on both the first and the second tick opens the menu,
    // about 200 ms after entering.
    if (ticks > 0 && x == lastx && y == lasty) {
      // stopped now, freed once this tick has returned
      timer->setEnabled(false);
      os->unassign(timer, 1);
      if (popOut) {
        popOut->smi = this;
        ForceOpen();
      } else if (!qm) {
        openQuickMenu();
      }
      return;
    }
    lastx = x;
    lasty = y;
    ++ticks;
  } catch (const std::exception&) {
    seterr("Tsidemenuitem timer e");
    // Without this, the next tick would run into the same failure again.
    if (timer) timer->setEnabled(false);
    os->unassign(timer, 1);
  }
}

// The ids carry meaning for Tsidemenu::doClick: 0 is the browse entry, which opens the file
// dialog, and 1 is a recent file, whose name is taken from the hint.
void Tsidemenuitem::fillFileMenu() {
  menu->clear();
  std::string ext = Tos::getEXT(fileType);
  TmenuItem3* browse = menu->add(os->wd("general", "browse for file") + " (*." + ext + ")", 0);
  browse->bold = true;
  TStringList& files = recent->recentfiles(fileGroup);
  browse->endOfGroup = files.count() > 0;
  for (int i = 0; i < files.count(); ++i) {
    TmenuItem3* e = menu->add(files[i], 1);
    e->hint = files[i];
  }
}

// The menu has to be filled before the quick menu is built on it. A fileGroup has the last word,
// because fillFileMenu clears what onPopulate has added.
void Tsidemenuitem::openQuickMenu() {
  if (onPopulate) {
    log("onPopulate a " + fcaption + " " + std::to_string(id));
    setCursor(crHourGlass);
    onPopulate(this);
    setCursor(crHandPoint);
    log("onPopulate b");
  }
  if (!fileGroup.empty()) fillFileMenu();
  qm = new TquickMenu(this, menu.get());
  qm->menucolour = menucolour;
  qm->onMouseleave2 = [this](TObject* s) { doMouseleave(s); };
  qm->onMenuClick = onMenuClick;
  qm->onMenuOver = onMenuOver;
  qm->smi = this;
  qm->show();
  invalidate();
}

// qm is cleared before the delete, so that a leave event raised while the quick menu closes finds
// nothing left to free.
void Tsidemenuitem::freeQuickMenu() {
  if (!qm) return;
  TquickMenu* m = qm;
  qm = nullptr;
  delete m;
}

// Opens at once, without waiting for the timer. The menu is cleared before the handler fills it,
// so entries don't pile up over repeated calls.
void Tsidemenuitem::ForceOpen() {
  if (menu->count() > 0 || onPopulate) {
    if (onPopulate) {
      menu->clear();
      onPopulate(this);
    }
    if (!qm) {
      // the handler has just filled the root: the quick menu is made on it without a second
      // fill, which would list every entry twice
      struct Restore {
        // The destructor puts the handler back on every way out, also when openQuickMenu throws.
        TNotifyEvent& slot;
        TNotifyEvent kept;
        ~Restore() { slot = std::move(kept); }
      } restore{onPopulate, std::move(onPopulate)};
      // A handler that has been moved from is not sure to be empty, so it is cleared to keep
      // openQuickMenu from filling the menu again.
      onPopulate = nullptr;
      openQuickMenu();
    }
  }
  if (popOut && !popOut->visible()) {
    // A percentage bar opens its pop-out only from the strip at its right end: at 200 wide with
    // gp(16) = 16, from x = 184 on. To the left of that the pointer is choosing a value on the bar
    // itself.
    if (fType == 52 && x < width() - os->gp(16)) return;
    // The pop-out goes beside the button's right edge. The point passes through screen coordinates
    // because the pop-out may have a different parent; without a parent they are used as they are.
    TPoint s = clientToScreen(TPoint{width() - 1, 0});
    TPoint p = popOut->parent() ? popOut->parent()->screenToClient(s) : s;
    popOut->setBounds(p.x, p.y, popOut->width(), popOut->height());
    popOut->ownerWindow = this;
    popOut->smi = this;
    popOut->show();
  }
}

void Tsidemenuitem::doMouseleave(TObject*) {
  if (sidemenu) sidemenu->fover = this;
  if (timer) timer->setEnabled(false);
  os->unassign(timer, 1);
  if (!fenabled) return;
  isOver = false;
  // Moving from the button onto its quick menu is a leave as well, so the quick menu is freed only
  // when the pointer is over neither a quick menu nor an entry of one.
  TWinControl* at = Application.controlAtPos(Application.cursorPos());
  if (!dynamic_cast<TquickMenu*>(at) && !dynamic_cast<Tquickmenuitem*>(at)) freeQuickMenu();
  // Null makes domenuOver clear the help text.
  if (onMenuOver && !helpString.empty()) onMenuOver(nullptr);
  invalidate();
}

// Works out what a click at this place would mean and keeps it in hit and hitPercent, because
// doClick gets no position of its own.
void Tsidemenuitem::doMouseMove(int mx, int my) {
  x = mx;
  y = my;
  if (sidemenu) sidemenu->fover = this;
  hit = 0;
  // a plain button's hint is its whole caption while the caption is cut (set by painting)
  if (fpercent < 0) {
    showHint = captionCut_;
    return;
  }
  if (percentBox.contains(mx, my)) {
    hit = 1;
    // The scale stops 4 pixels short of the box at both ends, which leaves a margin where the
    // minimum and maximum are easy to hit. With a box from 4 to 126 and a range of 0 to 100, x =
    // 65 gives 57 / 114 * 100 = 50, while x = 5 gives -3, raised to 0.
    double l = percentBox.left + 4, r = percentBox.right - 4;
    double v = min + (mx - l) / (r - l) * (max - min);
    hitPercent = static_cast<int32_t>(std::nearbyint(v));
    if (hitPercent < min) hitPercent = static_cast<int32_t>(std::nearbyint(min));
    if (hitPercent > max) hitPercent = static_cast<int32_t>(std::nearbyint(max));
    hint = std::to_string(hitPercent) + units;
    showHint = true;
  } else {
    showHint = false;
  }
  if (mx >= width() - os->gp(16)) ForceOpen();
  else if (popOut && popOut->visible()) popOut->hide();
}

// Takes both a new value from the pop-out and a click on the button itself. The value is stored
// before onMenuClick runs, so the handler already reads the new one.
void Tsidemenuitem::doClick(TObject* sender) {
  if (valuePopOut && sender == valuePopOut.get()) {
    switch (fType) {
      case 1:
        fvalueS = leftText = valuePopOut->valueStr();
        invalidate();
        if (onMenuClick) onMenuClick(this);
        break;
      case 3:
        fValueI = valuePopOut->valueI();
        leftText = std::to_string(fValueI) + units;
        invalidate();
        if (onMenuClick) onMenuClick(this);
        break;
      case 6:
        fvalueD = valuePopOut->valueD();
        leftText = os->DoubleToStr(decplaces, fvalueD) + units;
        invalidate();
        if (onMenuClick) onMenuClick(this);
        break;
      case 52:
        fpercent = valuePopOut->value();
        if (onMenuClick) {
          invalidate(percentBox);
          onMenuClick(this);
        }
        break;
      default: break;
    }
    return;
  }
  if (!fenabled) return;
  if (hit == 1) {
    // Takes the value worked out at the last mouse move, so the bar gets exactly the number the
    // hint showed. The pop-out is set to match.
    fpercent = hitPercent;
    if (valuePopOut) valuePopOut->setValueP(fpercent);
    if (onMenuClick) {
      invalidate(percentBox);
      onMenuClick(this);
    }
  } else if (asCheckBox) {
    checked = !checked;
    invalidate();
    // The delay lets this click return before the handler runs.
    if (onCheckBox) os->delay(50, onCheckBox, this);
  } else if (menu->count() == 0 || wantTopClick) {
    // A button with entries leaves the choice to them, unless wantTopClick asks for clicks on the
    // button too.
    if (onMenuClick) onMenuClick(this);
  }
}

void TsidemenuFlag::paint(TCanvas& c) {
  c.brush.color = RGB(0, 128, 0);
  c.brush.style = TBrushStyle::bsSolid;
  c.fillRect(TRect{0, 0, width(), height()});
}

void Tsidemenuitem::paint(TCanvas& c) {
  TQVcontrol::paint(c);
  std::string cap = fcaption.empty() ? " " : fcaption;
  c.font.name = os->ffontname;
  setFontSize(c.font, os->fontsize());
  c.font.color = fenabled ? fontColour : greyText;
  c.font.styles = fenabled && bold ? fsBold : 0;
  // A special colour counts from 1 up, so 0 leaves the menu's colour in place. The same holds for
  // the disabled colour below, whose fallback is a slightly darker version of this one.
  TColor brush = specialcolour >= 1 ? specialcolour : menucolour;
  if (!fenabled) brush = specialDisabledColour >= 1 ? specialDisabledColour : Tos::FadeColour(brush, clBlack, 2);
  TColor pen = endOfGroup ? silver : Tos::FadeColour(brush, clBlack, 3);
  if (fenabled && (isOver || qm)) brush = Tos::FadeColour(brush, 255, 5);
  c.brush.color = brush;
  c.fillRect(clientRect());
  c.pen.color = pen;
  c.moveTo(0, fheight - 1);
  c.lineTo(width(), fheight - 1);
  if (startOfGroup)
    for (int i = 0; i < width(); i += 2) c.setPixel(i, 0, 8421504);
  if (fselected || fhighlit) {
    c.brush.color = fhighlit ? TColor(green) : os->selColour;
    c.font.color = clWhite;
    c.fillRect(TRect{1, 1, width() - 2, fheight - 1});
  }
  // 13 pixels are kept free for the arrow drawn last. Whether the caption fits is remembered in
  // captionCut_, which doMouseMove uses to keep the hint on while the pointer moves.
  int room = width() - os->gp(12) - (hasSubMenu() ? 13 : 0);
  // a caption that is cut shows whole in the hint
  captionCut_ = c.textWidth(cap) > room;
  const std::string full = cap;
  if (captionCut_) cap = cutToRoom(c, cap, room);
  hint = captionCut_ ? full : std::string();
  showHint = captionCut_;
  c.setBkMode(TRANSPARENT);
  int top18 = os->gp(18);
  if (fType == 52) {
    // Kept in a member because doMouseMove tests the pointer against the box as it was last
    // painted.
    percentBox = TRect{os->gp(4), os->gp(4), os->gp(124) + 2, fheight - os->gp(4)};
    c.brush.color = clWhite;
    c.fillRect(percentBox);
    c.brush.color = 8421504;
    c.frameRect(percentBox);
    int l = percentBox.left + 4, r = percentBox.right - 4;
    // The reverse of the sum in doMouseMove, with the same margins of 4, so the mark lands where
    // the pointer chose the value. A change to one has to be made in the other.
    int px = l + static_cast<int>(std::nearbyint((fpercent - min) / (max - min) * (r - l)));
    if (asGrey) {
      TRect in{percentBox.left + 1, percentBox.top + 1, percentBox.right - 1, percentBox.bottom - 1};
      if (!grad) grad = std::make_unique<Tgradient>();
      grad->gradBoxH(c, in, 4210752, fenabled ? TColor(clWhite) : silver);
      if (fenabled) {
        c.brush.color = 255;
        c.fillRect(TRect{px, percentBox.top + 1, px + 2, percentBox.bottom - 1});
      }
    } else if (fpercent > 0) {
      // Keeps a value at or beyond the maximum from being drawn over the frame.
      if (px >= percentBox.right) px = percentBox.right - 1;
      c.brush.color = fenabled ? TColor(15127220) : greyText;
      c.fillRect(TRect{percentBox.left + 1, percentBox.top + 1, px, percentBox.bottom - 1});
    }
    c.font.styles = fsBold;
    setFontSize(c.font, os->fontsize(6.0));
    c.font.color = fenabled ? clBlue : greyText;
    std::string t = std::to_string(fpercent) + units;
    fontman->VCentredText(c, (percentBox.left + percentBox.right - c.textWidth(t)) / 2, percentBox.top,
                          percentBox.bottom, t);
    // the caption follows in black, regular, at the default size
    c.font.color = clBlack;
    setFontSize(c.font, os->fontsize());
    c.font.styles = 0;
  }
  if (asCheckBox) {
    fontman->VCentredText(c, width() - os->gp(36) - c.textWidth(cap), 0, top18, cap);
    // The whole font is kept, since size, colour and face all change for the sign, and the value
    // at the left is measured and drawn with the caption's font again.
    TFont keep = c.font;
    setFontSize(c.font, os->fontsize(12.0));
    c.font.color = !fenabled ? greyText : checked ? green : maroon;
    // the tick and cross of the symbol face, through its mapping to installed fonts
    std::string face = c.font.name;
    std::string glyph = symbolText("Wingdings", checked ? 0xFE : 0xFD, face);
    c.font.name = face;
    c.textOut(width() - os->gp(12) - c.textWidth(glyph), (top18 - c.textHeight(glyph)) / 2, glyph);
    // back to the program font, black when enabled
    c.font = keep;
    if (fenabled) c.font.color = clBlack;
  } else {
    fontman->VCentredText(c, width() - os->gp(18) - c.textWidth(cap), 0, top18, cap);
  }
  if (!leftText.empty()) {
    // the value on the left keeps clear of the caption, cut with "..." when it must be
    int room = width() - os->gp(18) - c.textWidth(cap) - 12;
    std::string shown = leftText;
    if (c.textWidth(shown) > room) shown = cutToRoom(c, shown, room);
    TColor keep = c.font.color;
    if (fenabled && !fselected && !fhighlit) c.font.color = clBlue;
    fontman->VCentredText(c, 4, 0, top18, shown);
    c.font.color = keep;
  }
  if (hasSubMenu()) {
    c.font.name = "Arial";
    setFontSize(c.font, os->ArialFontSize(7));
    fontman->VCentredText(c, width() - 13, 0, top18, "\u25BA");
  }
  if (onPostPaint) onPostPaint(this);
}

// ---------------------------------------------------------------- the menu

Tsidemenu::Tsidemenu(TWinControl* aowner) : TQVcontrol(aowner) {
  // an area the menu leaves unpainted holds an undefined raster on this platform, not what lay
  // beneath: below its buttons, when its item stretches it to fill the bar, the menu fills
  // with its colour
  withBackground = true;
  onResize = [this](TWinControl*) { doResize(); };
  // Set before any button exists, because make copies it into each one.
  onMenuOver = [this](TObject* s) { domenuOver(s); };
}

Tsidemenu::~Tsidemenu() {
  for (Tsidemenuitem* b : a) delete b;
  a.clear();
}

// Null clears the help. An entry gives its hint as the help key and a button its helpString; a
// hint without a bar, such as a plain file name, finds no help and clears the panel too.
void Tsidemenu::domenuOver(TObject* sender) {
  if (!sidebar) return;
  if (!sender) {
    if (sidebar->infoPanel) sidebar->infoPanel->setText("", "");
  } else if (auto* mi = dynamic_cast<TmenuItem3*>(sender)) {
    sidebar->setHelp(mi->hint);
  } else if (auto* b = dynamic_cast<Tsidemenuitem*>(sender)) {
    sidebar->setHelp(b->helpString);
  }
}

void Tsidemenu::paint(TCanvas& c) {
  TQVcontrol::paint(c);
  for (int i = 0; i < width(); i += 2) c.setPixel(i, height() - 1, 8421504);
}

// Makes a button wired to this menu but neither lists nor places it. add and addAtTop do the
// listing, and the position comes with the next doResize.
Tsidemenuitem* Tsidemenu::make(const std::string& caption, intptr_t id) {
  auto* b = new Tsidemenuitem(this);
  b->sidemenu = this;
  b->setCaption(caption);
  b->id = id;
  b->menu->id = id;
  b->onMenuClick = [this](TObject* s) { doClick(s); };
  b->onMenuOver = onMenuOver;
  return b;
}

Tsidemenuitem* Tsidemenu::add(const std::string& caption, intptr_t id) {
  Tsidemenuitem* b = make(caption, id);
  a.push_back(b);
  return b;
}

Tsidemenuitem* Tsidemenu::addAtTop(const std::string& caption, intptr_t id) {
  Tsidemenuitem* b = make(caption, id);
  a.insert(a.begin(), b);
  return b;
}

Tsidemenuitem* Tsidemenu::find(intptr_t id) const {
  for (Tsidemenuitem* b : a)
    if (b->id == id) return b;
  return nullptr;
}

// Marks the button and unmarks the others without calling any handler. Null leaves none selected.
void Tsidemenu::setsel(Tsidemenuitem* button) {
  fselected = button;
  for (Tsidemenuitem* b : a) b->setSel(b == button);
}

// The stored pointer counts only while its button is in the list. It is compared but not followed,
// and when it isn't found the selection is cleared on all buttons.
Tsidemenuitem* Tsidemenu::getsel() {
  for (Tsidemenuitem* b : a)
    if (b == fselected) return b;
  setsel(nullptr);
  return nullptr;
}

// The last button with the id is highlighted, unlike find, which takes the first. An id that no
// button has removes the highlight from all of them.
void Tsidemenu::highlight(intptr_t id) {
  Tsidemenuitem* h = nullptr;
  for (Tsidemenuitem* b : a)
    if (b->id == id) h = b;
  setHigh(h);
  invalidate();
  repaint();
}

void Tsidemenu::clearSel() {
  // Relies on no button having the id -1, so that the highlight goes from all of them.
  highlight(-1);
  setsel(nullptr);
}

void Tsidemenu::setHigh(Tsidemenuitem* button) {
  for (Tsidemenuitem* b : a) {
    b->fhighlit = b == button;
    b->invalidate();
  }
}

// The extra 1 leaves a row for the dotted line that paint draws at the bottom: three buttons of 18
// need 55.
int32_t Tsidemenu::naturalHeight() const {
  int32_t h = 1;
  for (Tsidemenuitem* b : a) h += b->fheight;
  return h;
}

void Tsidemenu::clear() {
  for (Tsidemenuitem* b : a) delete b;
  a.clear();
  // the freed buttons are neither selected nor under the pointer: kept, these would point at
  // freed memory, and a button added later in the same place would count as selected
  fselected = nullptr;
  fover = nullptr;
  log("cleared");
}

// Goes straight to the menu's doClick, past the button's own, so its percentage bar or check box
// isn't touched. A button already selected is closed, as by a second click.
bool Tsidemenu::forceclick(intptr_t id) {
  Tsidemenuitem* b = find(id);
  if (!b) return false;
  doClick(b);
  return true;
}

void Tsidemenu::enable(intptr_t id, bool value) {
  if (Tsidemenuitem* b = find(id)) b->setEnabled(value);
}

// The point lies 3 pixels right of the menu, level with the button. The pop-up menu opens there,
// and an onClick handler finds it in fx and fy.
void Tsidemenu::getScreenXY(Tsidemenuitem* button) {
  TPoint p = clientToScreen(TPoint{width() + 3, button->top()});
  fx = p.x;
  fy = p.y;
}

// Places the buttons by fheight, so one that setPanel has made taller pushes down those below it.
void Tsidemenu::doResize() {
  int y = 0;
  for (Tsidemenuitem* b : a) {
    b->setBounds(0, y, width(), b->fheight);
    y += b->fheight;
  }
}

// Handles three kinds of sender: an entry of a button's menu, an item of an open quick menu, and a
// button of this menu. Any other sender is ignored.
void Tsidemenu::doClick(TObject* sender) {
  // no sender: nothing was chosen
  if (!sender) return;
  log(sender->className());
  if (auto* mi = dynamic_cast<TmenuItem3*>(sender)) {
    // An entry tied to a bool only flips it; nothing is selected and onClick doesn't run.
    if (mi->boolValue) {
      *mi->boolValue = !*mi->boolValue;
      return;
    }
    fid = mi->id;
    fvalue = mi->hint;
    fsel = mi;
    ftopid = mi->topid;
    // An entry knows its parent but not its button, so the climb to the root finds the button
    // whose menu that root is.
    TmenuItem3* root = mi;
    while (root->parent) root = root->parent;
    Tsidemenuitem* owner = nullptr;
    for (Tsidemenuitem* b : a)
      if (b->menu.get() == root) owner = b;
    // an entry of a menu no button of this one holds has no button to select, close or place
    // the answer beside: it is not a choice of this menu
    if (!owner) return;
    setsel(owner);
    if (owner->qm) {
      // The entries belong to the button's menu, so mi outlives the quick menu. As in
      // freeQuickMenu, the member is cleared before the delete.
      TquickMenu* m = owner->qm;
      owner->qm = nullptr;
      delete m;
    }
    // mi is read again below, so a handler here must not clear or refill the owner's menu.
    if (owner->onPreClick) owner->onPreClick(owner);
    // This is the browse entry. A file picked in the dialog is reported just like a recent one,
    // with the id 1 and its name in fvalue, so onClick needs no special case. A cancelled dialog
    // returns without calling onClick.
    if (!owner->fileGroup.empty() && mi->id == 0) {
      Tpick p(nullptr);
      bool chosen = owner->asSave ? p.Save(owner->fileGroup, owner->fileType) : p.Open(owner->fileGroup, owner->fileType);
      if (!chosen) return;
      fvalue = p.filename();
      fid = 1;
    }
    getScreenXY(owner);
    setsel(nullptr);
    // Runs after this click has returned, so the handler finds the answer in the menu's members
    // and the button no longer selected.
    if (onClick) os->delay(50, onClick, this);
    return;
  }
  if (auto* e = dynamic_cast<Tquickmenuitem*>(sender)) {
    if (e->mi->boolValue) {
      *e->mi->boolValue = !*e->mi->boolValue;
      e->repaint();
    }
    return;
  }
  auto* b = dynamic_cast<Tsidemenuitem*>(sender);
  if (!b) return;
  // A second click on the selected button, or a click on a highlighted one, closes it instead of
  // choosing it again.
  if (b == getsel() || b->fhighlit) {
    setsel(nullptr);
    b->fhighlit = false;
    invalidate();
    if (onClose) onClose(b);
    return;
  }
  setsel(b);
  if (b->onPreClick) b->onPreClick(b);
  fid = ftopid = b->id;
  getScreenXY(b);
  // Clears what an earlier choice of an entry has left, so a null fsel tells the handler that the
  // button itself was clicked.
  fsel = nullptr;
  fvalue.clear();
  if (b->menu->count() == 0) {
    if (onClick) onClick(this);
  } else {
    // Here fid keeps the button's id and fsel names the chosen entry, while a quick menu choice
    // puts the entry's own id in fid. Closing the menu without a choice calls nothing.
    TpopUpMenu3 pm(this);
    if (pm.PopUp(fx, fy, b->menu.get()) && pm.selected()) {
      fsel = pm.selected();
      if (onClick) onClick(this);
    }
  }
}
