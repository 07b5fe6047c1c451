/*
 * Opens menu trees as windows beside a control once the pointer has rested on it, and lists
 * strings to pick from. An opener's timer creates the menu, which makes an entry control per menu
 * item; an entry with children opens a further menu when the pointer enters it. On leaving, each
 * level looks at the control now under the pointer and either stays or passes the leave upwards. A
 * choice travels up the same chain to the opener. Menus are held by plain pointers from several
 * sides, so whoever deletes one must clear the links to it.
 */
#include "controls/r_edit_quick.h"

#include "controls/r_edit_menu.h"
#include "controls/r_edit_pick.h"
#include "controls/r_edit_scroll.h"
#include "controls/r_edit_sidemenu.h"
#include "platform/p_canvas.h"
#include "platform/p_strings.h"
#include "raster/r_Font.h"
#include "services/r_base.h"

#include <algorithm>
#include <cmath>

// Made by the first TquickMenu constructed. A menu's destructor tests it for null, because menus
// can also be freed while the register itself is going.
std::unique_ptr<TquickmenuMonitor> QuickMenuMonitor;
// Each menu copies this when it is constructed, so a change reaches menus opened later; a quick
// list reads it at every paint.
TColor menucolour = 16578037;

// A menu item without a tick has a null pointer here, which counts as false.
bool isTrue(const bool* b) { return b && *b; }

TquickmenuMonitor::TquickmenuMonitor() {
  if (!os) return;
  previous_ = os->onMouseActivity;
  // The lambda holds this object's address, so the hook must be given back before the object is
  // gone; the destructor does that.
  os->onMouseActivity = [this](HWND window) { doMouseActivity(window); };
}

TquickmenuMonitor::~TquickmenuMonitor() {
  clear();
  if (os) os->onMouseActivity = previous_;
}

void TquickmenuMonitor::doMouseActivity(TWinControl*) {
  // A window here is its control already, so there is nothing to look up; the open menus
  // close through their own leave events and the hook changes nothing.
}

void TquickmenuMonitor::remove(TquickMenu* m) { a.erase(std::remove(a.begin(), a.end(), m), a.end()); }

void TquickmenuMonitor::clear() {
  // The newest menu goes first. A sub-menu is always registered after the menu it hangs from, so
  // it is gone before its parent's destructor looks for it. The end of the vector is read afresh
  // each round because a destructor shortens it.
  while (!a.empty()) {
    TquickMenu* m = a.back();
    delete m;   // each removes itself through the global register...
    // ...which no longer points here while the register itself is being freed
    if (!a.empty() && a.back() == m) a.pop_back();
  }
}

namespace {
bool isMenuWindow(TWinControl* w) {
  return dynamic_cast<TquickMenu*>(w) || dynamic_cast<Tquickmenuitem*>(w);
}
TWinControl* underPointer() { return Application.controlAtPos(Application.cursorPos()); }
}  // namespace

// ---------------------------------------------------------------- entries

Tquickmenuitem::Tquickmenuitem(TWinControl* aowner, TmenuItem3* it) : TQVcontrol(aowner), mi(it) {
  // The width is needed before anything is painted, so the text is measured on the canvas of a
  // one-pixel bitmap with the font that paint uses.
  TDIBSection bm(1, 1);
  TCanvas& c = bm.canvas();
  c.font.name = os->ffontname;
  setFontSize(c.font, os->fontsize());
  const std::string& cap = mi->caption;
  // A caption 50 pixels wide with a sub-menu needs 50 + gp(12) + gp(16): the margins, then room
  // for the triangle that paint puts at the right edge.
  int w = c.textWidth(cap);
  if (cap.find("<-") != std::string::npos || cap.find("->") != std::string::npos) w += os->gp(20);
  w += os->gp(12);
  if (mi->count() > 0) w += os->gp(16);
  if (mi->boolValue) w += os->gp(14);
  minwidth = w;
  int h = mi->id == -10 ? os->gp(14) : os->gp(18);
  setBounds(0, 0, w, h);
  setCursor(crHandPoint);
  onMouseEvent = [this](TObject* s) { doEvent(s); };
  // The handler is tested at the click and not here, since doEnter empties it when the entry opens
  // a sub-menu.
  onClick = [this](TWinControl*) {
    if (onEntryClick && mi->enabled) onEntryClick(this);
  };
  // a press released over another entry chooses that entry, as a click on it would
  onMouseUp = [this](TWinControl*, TMouseButton button, uint32_t, int, int) {
    // A release over the same entry is left to onClick, so one click does not deliver the choice
    // twice.
    if (button != TMouseButton::mbLeft) return;
    auto* other = dynamic_cast<Tquickmenuitem*>(underPointer());
    if (other && other != this && other->onEntryClick && other->mi->enabled) other->onEntryClick(other);
  };
}

void Tquickmenuitem::doEvent(TObject*) {
  if (mouseEvent == qvMouseEnter) doEnter();
  else if (mouseEvent == qvMouseLeave) doLeave();
}

void Tquickmenuitem::doEnter() {
  isOver = true;
  TquickMenu* holder = ownerqm;
  // A menu has at most one sub-menu open. Entering another entry closes the one its sibling opened
  // and repaints that sibling without its highlight.
  if (holder && holder->subqm && holder->subqm->ownerqmi != this) {
    Tquickmenuitem* other = holder->subqm->ownerqmi;
    delete holder->subqm;
    holder->subqm = nullptr;
    if (other) {
      other->qm = nullptr;
      other->onEntryClick = holder->onMenuClick;
      other->repaint();
    }
  }
  // The test of qm keeps a pointer that returns from the sub-menu from opening a second one.
  if (mi->enabled && mi->count() > 0 && !qm) {
    if (onMenuOver) onMenuOver(mi);
    auto* sub = new TquickMenu(this, mi);
    sub->ownerqmi = this;
    sub->onMenuOver = onMenuOver;
    sub->parentQm = holder;
    // This must be copied before the entry's own handler is emptied below. It makes a choice in
    // the sub-menu climb to the handler that the entry itself would have called.
    sub->onMenuClick = onEntryClick;
    if (holder) holder->subqm = sub;
    qm = sub;
    sub->show();
    onEntryClick = nullptr;   // an entry that opens a sub-menu is not itself a choice
  } else if (mi->enabled && onMenuOver) {
    onMenuOver(mi);
  }
  repaint();
}

void Tquickmenuitem::doLeave() {
  // a failure while the pointer leaves an entry is swallowed
  try {
    isOver = false;
    // Null tells the listener that no item is under the pointer any more.
    if (onMenuOver) onMenuOver(nullptr);
    if (qm) {
      TWinControl* at = underPointer();
      bool keep = false;
      // The control under the pointer may be an entry inside the sub-menu, so its parents are
      // searched too.
      for (TWinControl* w = at; w && !keep; w = w->parent())
        if (w == qm) keep = true;
      // An entry without children also keeps the sub-menu for now; if it is a sibling of this one,
      // its own doEnter closes the sub-menu.
      if (auto* e = dynamic_cast<Tquickmenuitem*>(at); e && e->mi->count() == 0) keep = true;
      if (!keep) {
        if (ownerqm && ownerqm->subqm == qm) ownerqm->subqm = nullptr;
        delete qm;
        qm = nullptr;
      }
    }
    repaint();
    // This call comes last because it can close the whole menu and free this entry with it;
    // nothing of the entry may be used afterwards.
    if (onMouseleave2) onMouseleave2(ownerqm);
  } catch (...) {
  }
}

void Tquickmenuitem::paint(TCanvas& c) {
  TQVcontrol::paint(c);
  // the step reached is kept as the control's error marker; set plainly, since painting runs
  // inside other work whose procedure stack must stay as it is
  auto mark = [this](std::string step) { ferr = std::move(step); };
  mark("a");
  bool heading = mi->id == -10;
  TColor brush = menuColour;
  TColor text = mi->fontcolour;
  bool headingFont = false;
  // Selected wins over disabled, and disabled over the item's own colours. The blue heading font
  // needs an id of -10 on a disabled, unselected item, while the gradient and the raised text go
  // by the id alone.
  if (mi->selected) {
    brush = os->selColour;
    text = clWhite;
  } else if (!mi->enabled) {
    if (heading) {
      brush = Tos::FadeColour(15386796, menuColour, 50);
      text = clBlue;
      headingFont = true;
    } else {
      brush = Tos::FadeColour(menuColour, clBlack, 5);
      text = 8421504;
    }
  }
  mark("b " + mi->caption);
  // The line under the entry is derived from the brush before the hover tint is mixed in, so it
  // stays the same while the pointer passes.
  TColor pen = mi->endOfGroup ? TColor(12632256) : Tos::FadeColour(brush, clBlack, 3);
  // An entry whose sub-menu is open keeps the tint even when the pointer has moved into that
  // sub-menu.
  if ((isOver && mi->enabled) || qm) brush = Tos::FadeColour(brush, 255, 5);
  TRect r = clientRect();
  mark("c");
  if (heading) {
    c.gradientBox(r, brush, menuColour, false);
    pen = menuColour;
  } else {
    c.brush.color = brush;
    c.fillRect(r);
  }
  c.pen.color = pen;
  c.moveTo(0, height() - 1);
  c.lineTo(width(), height() - 1);
  c.font.name = headingFont ? "Times New Roman" : os->ffontname;
  int size = os->fontsize();
  setFontSize(c.font, headingFont ? static_cast<int>(std::nearbyint(size * 1.1)) : size);
  const uint8_t style = mi->bold ? fsBold : heading ? fsItalic : 0;
  c.font.styles = style;
  c.font.color = text;
  c.setBkMode(TRANSPARENT);
  const int th = c.textHeight("X");
  // In a row 18 high, text 12 high starts at 3. A heading is centred in two pixels less and so
  // sits one pixel higher.
  const int y = ((heading ? height() - 2 : height()) - th) / 2;
  // one caption: the part before "|" as it is, the part after it in blue between silver brackets
  auto caption = [&](int x, std::string cap) {
    if (cap.empty()) cap = "empty";
    std::string after;
    // Only the first bar splits: "Open|pdf" is drawn as "Open (pdf)", and "a|b|c" as "a (b|c)".
    // Nothing after the bar means no brackets.
    if (size_t bar = cap.find('|'); bar != std::string::npos) {
      after = cap.substr(bar + 1);
      cap = cap.substr(0, bar);
    }
    c.textOut(x, y, cap);
    if (after.empty()) return;
    int ax = x + c.textWidth(cap + " ");
    c.font.styles = 0;
    c.font.color = 12632256;
    c.textOut(ax, y, "(");
    ax += c.textWidth("(");
    c.font.color = clBlue;
    c.textOut(ax, y, after);
    ax += c.textWidth(after);
    c.font.color = 12632256;
    c.textOut(ax, y, ")");
    // Style and colour are put back because the triangle and later text rely on the entry's own
    // font.
    c.font.styles = style;
    c.font.color = text;
  };
  const std::string& full = mi->caption;
  // "->" is looked for first and wins if both arrows occur. "Paris->Rome" gives arrow 5, "Paris"
  // before it and "Rome" after it. Only the part after the arrow goes through caption, so a bar is
  // honoured there alone.
  size_t arrow = full.find("->");
  bool forward = arrow != std::string::npos;
  if (!forward) arrow = full.find("<-");
  if (arrow != std::string::npos) {
    mark("c0");
    // the text before the arrow, an arrow glyph of the symbol face, the text after it
    const std::string before = full.substr(0, arrow), rest = full.substr(arrow + 2);
    const int x = os->gp(6), w = c.textWidth(before);
    c.textOut(x, y, before);
    // The glyph needs another size, and the text after it must look like the text before it, so
    // the font is saved and put back.
    TFont keep = c.font;
    setFontSize(c.font, os->fontsize(8.0));
    const int gh = c.textHeight("X");
    // The glyph is centred a little above the middle: with a height of 18, lround(8.1) gives 8,
    // and a glyph 10 high then starts at 3.
    symbolOut(c, "Wingdings", forward ? 0xE0 : 0xDF, x + w, static_cast<int>(std::lround(0.9 * height() / 2.0)) - gh / 2);
    c.font = keep;
    caption(x + w + os->gp(20), rest);
  } else if (mi->boolValue) {
    mark("c1");
    TFont keep = c.font;
    try {
      mark("c1a");
      setFontSize(c.font, os->fontsize(12.0));
      // An item with a boolValue shows a mark for false as well as for true; glyph and colour tell
      // them apart. On a selected row the mark is white to stand out from the selection colour.
      c.font.color = mi->selected ? TColor(clWhite) : isTrue(mi->boolValue) ? TColor(32768) : TColor(128);
      symbolOut(c, "Wingdings", isTrue(mi->boolValue) ? 252 : 251, os->gp(2), (height() - c.textHeight("X")) / 2);
      mark("c1b");
    } catch (const std::exception&) {
      beep();
    }
    c.font = keep;
    caption(os->gp(20), full);
  } else {
    mark("c2");
    caption(os->gp(6), full);
  }
  mark("d");
  // Drawn inside the gp(16) that the constructor added to the width for items with children.
  if (mi->count() > 0) {
    c.font.name = "Arial";
    setFontSize(c.font, os->ArialFontSize(7.0));
    c.font.color = text;
    c.textOut(width() - os->gp(13), (height() - c.textHeight("\u25BA")) / 2, "\u25BA");
  }
}

// ---------------------------------------------------------------- the menu

TquickMenu::TquickMenu(TWinControl* aowner, TmenuItem3* r) : TQVcontrol(aowner), root(r), opener_(aowner) {
  // The register has to exist before the menu can add itself, and the destructor takes the menu
  // out again.
  if (!QuickMenuMonitor) QuickMenuMonitor = std::make_unique<TquickmenuMonitor>();
  QuickMenuMonitor->add(this);
  menucolour = ::menucolour;
  // A menu opened from a modal form lives in that form: in the main window it would lie
  // under the modal form, out of the pointer's reach.
  TWinControl* top = aowner ? aowner->topLevel() : nullptr;
  TForm* modal = Application.modalForm();
  if (modal && top == modal) setParent(modal);
  else if (TForm* mf = Application.mainForm()) setParent(mf);
  colour = Tos::FadeColour(menucolour, 255, 5);
  // It stays hidden, with no entries, until one of the show methods builds and places it.
  hide();
  onMouseEvent = [this](TObject*) {
    if (mouseEvent == qvMouseLeave) domouseleave(this);
  };
}

TquickMenu::~TquickMenu() {
  if (QuickMenuMonitor) QuickMenuMonitor->remove(this);
  // the entries go first, deaf: a leave that the window system sends while they close must
  // not reach this half-freed menu
  onMouseEvent = nullptr;
  for (Tquickmenuitem* e : a) {
    e->onMouseEvent = nullptr;
    e->onMouseleave2 = nullptr;
    e->onEntryClick = nullptr;
  }
  hide();
  if (subqm) {
    // The pointer is emptied before the delete, so the sub-menu's destructor finds no link to
    // itself here.
    TquickMenu* s = subqm;
    subqm = nullptr;
    delete s;
  }
  // Both links that can lead here, from the parent menu and from the entry that opened this one,
  // are cleared so that neither deletes the menu again.
  if (parentQm && parentQm->subqm == this) parentQm->subqm = nullptr;
  if (ownerqmi && ownerqmi->qm == this) ownerqmi->qm = nullptr;
  for (Tquickmenuitem* e : a) delete e;
  a.clear();
}

void TquickMenu::show() { doShow(false, 0); }

void TquickMenu::show(int screenx, int screeny) {
  TWinControl* host = parent();
  // The point is turned into the parent's coordinates, as doShow places the menu inside its
  // parent. If x comes out negative, doShow takes the place beside the opener instead.
  TPoint p = host ? host->screenToClient(TPoint{screenx, screeny}) : TPoint{screenx, screeny};
  forceX = p.x;
  forceY = p.y;
  doShow(false, 0);
}

void TquickMenu::doShow(bool above, int offset) {
  if (ownerControl) setParent(ownerControl);
  // This must run before the items are counted, since the handler may fill or change the root.
  if (root->onPopulate) root->onPopulate(root);
  // The entry controls are built anew at each showing, so changes made to the item tree since the
  // last one appear. The menu owns them and frees them itself.
  for (Tquickmenuitem* e : a) delete e;
  a.clear();
  for (int i = 0; i < root->count(); ++i) {
    TmenuItem3* it = root->getMi(i);
    auto* e = new Tquickmenuitem(this, it);
    // An item whose background is 16119285 takes the menu's colour; any other value is the item's
    // own.
    e->menuColour = it->backcolour == 16119285 ? menucolour : it->backcolour;
    e->onMenuOver = onMenuOver;
    e->endOfGroup = it->endOfGroup;
    if (it->enabled) e->onEntryClick = [this](TObject* s) { domenuclick(s); };
    e->parentqm = this;
    e->ownerqm = this;
    e->onMouseleave2 = [this](TObject* s) { domouseleave(s); };
    // The entry with this id is drawn as if the pointer were on it, until a leave clears the flag.
    e->isOver = it->id == highlitID;
    a.push_back(e);
  }
  int row = a.empty() ? 0 : a.front()->height();
  // The number of rows by which the menu starts above its opener. With five entries showAbove
  // gives 4, which puts the last one level with the opener; an offset of 2 gives 2, and zero or
  // less gives 0.
  int rows = above ? static_cast<int>(a.size()) - 1 : offset < 1 ? 0 : offset;
  TWinControl* host = parent();
  TPoint p{forceX, forceY};
  // Without a forced place the menu starts on the opener's last pixel column, so the pointer
  // crosses no gap on its way in.
  if (forceX < 0 && opener_) {
    TPoint s = opener_->clientToScreen(TPoint{opener_->width() - 1, -rows * row});
    p = host ? host->screenToClient(s) : s;
    p.y = std::max(p.y, 24);
  }
  // Each entry is stretched to the widest one, inside a frame of one pixel. Two entries 18 high
  // with a widest of 100 give y = 37, hence a menu 38 high and 102 wide.
  int inner = 0;
  for (Tquickmenuitem* e : a) inner = std::max(inner, e->minwidth);
  int y = 1;
  for (Tquickmenuitem* e : a) {
    e->setBounds(1, y, inner, e->height());
    y += e->height();
  }
  int h = y + 1, w = inner + 2;
  if (host) {
    // A menu that would run over the host's lower or right edge is moved back against it: 100 high
    // at 250 in a host of 300, it starts at 200.
    if (p.y + h >= host->clientHeight()) p.y = host->clientHeight() - h;
    if (p.x + w > host->clientWidth()) p.x = host->clientWidth() - inner - 2;
  }
  setBounds(p.x, p.y, w, h);
  setVisible(true);
  bringToFront();
}

bool TquickMenu::MouseInMenu() const {
  TWinControl* at = underPointer();
  // Entries are children of the menu, so the search goes up through the parents. Sub-menus are
  // windows of the form and not children of this menu, which is why they are asked separately
  // below.
  for (TWinControl* w = at; w; w = w->parent())
    if (w == this) return true;
  for (Tquickmenuitem* e : a)
    if (e->qm && e->qm->MouseInMenu()) return true;
  return false;
}

// The sum of the entries without the frame; 0 before the first showing, because the entries are
// made then.
int32_t TquickMenu::naturalHeight() const {
  int32_t h = 0;
  for (Tquickmenuitem* e : a) h += e->height();
  return h;
}

void TquickMenu::domouseleave(TObject*) {
  TWinControl* at = underPointer();
  // A menu or entry of another chain counts as well. With no control under the pointer the leave
  // goes on.
  if (at && (isMenuWindow(at) || at == noCloseControl)) return;
  // Just one receiver gets the leave: the side menu item, else the parent menu, else the handler.
  // In a chain of sub-menus it thus climbs to the top menu.
  if (smi) smi->doMouseleave(this);
  else if (parentQm) parentQm->domouseleave(this);
  else if (onMouseleave2) onMouseleave2(this);
}

void TquickMenu::domenuclick(TObject* sender) {
  if (delayActive) return;
  if (!sender) {
    log("NIL");
    return;
  }
  try {
    log(sender->className());
    TObject* pass = sender;
    if (auto* e = dynamic_cast<Tquickmenuitem*>(sender)) {
      log("domenuClick " + e->caption() + (e->mi ? " " + std::to_string(e->mi->id) + " " + e->mi->caption : std::string(" no menu")));
      TquickMenu* top = this;
      while (top->parentQm) top = top->parentQm;
      // The side menu item is looked up on the topmost menu. The entry's screen rectangle is
      // recorded now, while the entry still exists.
      if (top->smi && top->smi->sidemenu) {
        TPoint corner = e->clientToScreen(TPoint{0, 0});
        top->smi->sidemenu->menurect = TRect{corner.x, corner.y, corner.x + e->width(), corner.y + e->height()};
      }
      // The handler gets the entry itself if its item is ticked or forceQmi is set, and otherwise
      // the menu item. Receivers must accept both, as chosenItem does.
      pass = (e->mi && isTrue(e->mi->boolValue)) || forceQmi ? static_cast<TObject*>(e) : static_cast<TObject*>(e->mi);
    }
    if (onMenuClick) os->delay(50, onMenuClick, pass);
  } catch (const std::exception&) {
    log("doMenuClick failed");
  }
}

void TquickMenu::paint(TCanvas& c) {
  TQVcontrol::paint(c);
  c.brush.color = colour;
  c.fillRect(clientRect());
  c.brush.color = 4210752;
  // The entries start one pixel inside the menu, so they leave this frame visible.
  c.frameRect(clientRect());
}

// ---------------------------------------------------------------- the quick button

namespace {
constexpr intptr_t browseId = 99999;
// the menu item a choice delivers: the entry's item when the entry itself is sent
TmenuItem3* chosenItem(TObject* sender) {
  if (auto* e = dynamic_cast<Tquickmenuitem*>(sender)) return e->mi;
  return dynamic_cast<TmenuItem3*>(sender);
}
bool inside(TWinControl* w, const TWinControl* c) {
  for (; w; w = w->parent())
    if (w == c) return true;
  return false;
}
}  // namespace

TquickButton::TquickButton(TWinControl* owner) : Tbutton(owner), root(std::make_unique<TmenuItem3>()) {
  hasrightarrow = true;
  isStateBut = true;
  isQuickBut = true;
  selectedColour = clWhite;
  onMouseEvent = [this](TObject* s) { doMouseEvent(s); };
  // Assigning the handler replaces the one the base class installed, so that one is kept and
  // called first.
  auto baseMove = onMouseMove;
  onMouseMove = [this, baseMove](TWinControl* w, uint32_t keys, int x, int y) {
    if (baseMove) baseMove(w, keys, x, y);
    doMouseMove();
  };
}

TquickButton::~TquickButton() {
  // The timer goes first, so that no tick can open a menu after the menu has been closed.
  timer.reset();
  closeMenu();
}

void TquickButton::doMouseEvent(TObject*) {
  if (mouseEvent == qvMouseEnter) {
    if (!timer) timer = std::make_unique<TTimer>();
    timer->setInterval(100);
    timer->onTimer = [this](TTimer*) { doTimer(); };
    timer->setEnabled(true);
  } else if (mouseEvent == qvMouseLeave) {
    doMouseLeave(this);
  }
}

void TquickButton::doMouseMove() {
  // the menu opens once the pointer has rested a whole tick
  if (qm || !timer || !timer->enabled()) return;
  // Switching off and on starts the interval again: a move 80 ms after the pointer came in puts
  // the opening off to 180 ms.
  timer->setEnabled(false);
  timer->setEnabled(true);
}

void TquickButton::doTimer() {
  // stopped, not freed: this runs inside the timer's own callback
  if (timer) timer->setEnabled(false);
  // the pointer back on the button while its menu is open starts the timer again: a second
  // menu would cover the first and the first would never be freed
  if (qm) return;
  if (onPopulate) {
    // Cleared only when a handler fills it again; without one the root keeps its items from one
    // opening to the next.
    root->clear();
    onPopulate(this);
  }
  setstate(buttonDown);
  // Because the root can outlive the menu, its first item is checked, so "browse" is not inserted
  // a second time at the next opening.
  if (filter.any() && !(root->count() > 0 && root->getMi(0)->id == browseId)) {
    TmenuItem3* b = root->insert(0, os->wd("general", "browse") + "|" + extStr(filter), browseId);
    b->bold = true;
    b->endOfGroup = true;
  }
  qm = new TquickMenu(this, root.get());
  // Lets the pointer go back from the menu to the button without closing the menu.
  qm->noCloseControl = this;
  // doShow moves the menu into ownerControl and takes forceX and forceY as coordinates there, so
  // the point below must be converted for this same host.
  TWinControl* host = ownerControl ? ownerControl : qm->parent();
  qm->ownerControl = host;
  qm->onMenuClick = [this](TObject* s) { doClick(s); };
  qm->onMouseleave2 = [this](TObject* s) { doMouseLeave(s); };
  // For a button 80 by 20 the menu starts at (0, 19) under a down arrow and at (79, 0) otherwise.
  TPoint at = clientToScreen(hasDownArrow ? TPoint{0, height() - 1} : TPoint{width() - 1, 0});
  TPoint p = host ? host->screenToClient(at) : at;
  qm->forceX = p.x;
  qm->forceY = p.y;
  qm->show();
}

void TquickButton::closeMenu() {
  if (!qm) return;
  TquickMenu* m = qm;
  // Emptied before the delete, so that a leave arriving while the menu closes finds no menu to
  // free again.
  qm = nullptr;
  delete m;
}

void TquickButton::doMouseLeave(TObject* sender) {
  if (timer) timer->setEnabled(false);
  // When the button reports the leave, a pointer now in the menu or its sub-menus keeps it open.
  // When the menu is the sender it closes in any case; doClick uses this to close it with the
  // pointer still on the chosen entry.
  if (qm && qm->MouseInMenu() && sender != qm) return;
  closeMenu();
  if (isEnabled()) setstate(buttonUp);
}

void TquickButton::doClick(TObject* sender) {
  // Stays -1 if the picker is cancelled, and onresult is then not called. A picked file gives 0,
  // with its name in resultCaption.
  resultId = -1;
  TmenuItem3* item = chosenItem(sender);
  if (!item) return;
  if (item->id == browseId && filter.any()) {
    closeMenu();
    Tpick p(Application.mainForm());
    if (p.Open(this, "button", filter)) {
      resultCaption = p.filename();
      resultId = 0;
      if (onresult) onresult(this);
    }
    if (isEnabled()) setstate(buttonUp);
    return;
  }
  resultId = static_cast<int32_t>(item->id);
  resultCaption = item->caption;
  resultHint = item->hint;
  // The menu is closed and the button released before the handler runs, so the handler finds the
  // button at rest.
  doMouseLeave(qm);
  if (onresult) onresult(this);
}

// ---------------------------------------------------------------- the menu arrow

TquickMenuArrow::TquickMenuArrow(TWinControl* owner) : TQVcontrol(owner), froot(std::make_unique<TmenuItem3>()) {
  auto* q = dynamic_cast<TQVcontrol*>(owner);
  setColour(q ? q->colour : dlgColour);
  fontcolour = clBlack;
  setBounds(left(), top(), os->gp(16), os->gp(16));
  setCursor(crHandPoint);
  onMouseEvent = [this](TObject*) {
    if (mouseEvent == qvMouseEnter) doMouseEnter();
    else if (mouseEvent == qvMouseLeave) doMouseleave();
  };
}

TquickMenuArrow::~TquickMenuArrow() {
  timer.reset();
  if (qm) {
    TquickMenu* m = qm;
    qm = nullptr;
    delete m;
  }
}

void TquickMenuArrow::setColour(TColor value) {
  fcolour = value;
  // Setting the colour also resets the highlight, so a different highlight has to be set after it.
  fhighColour = 128;
}

void TquickMenuArrow::hidemenu() {
  if (qm) {
    TquickMenu* m = qm;
    qm = nullptr;
    delete m;
  }
  // The highlight is taken off even if no menu was open, which covers a pointer that leaves before
  // the tick.
  isOver = false;
  invalidate();
}

void TquickMenuArrow::autoLocate() {
  setBounds(parent()->clientWidth() - width(), parent()->clientHeight() - height(), width(), height());
}

void TquickMenuArrow::autoLocate(int bottomy) {
  // bottomy is where the lower edge goes: an arrow 16 high with bottomy 200 starts at 184. The
  // arrow must have a parent.
  setBounds(parent()->clientWidth() - width(), bottomy - height(), width(), height());
}

namespace {
// Searches the item itself, then its children depth first; of several items with the same id the
// first one found counts.
TmenuItem3* findId(TmenuItem3* m, intptr_t id) {
  if (m->id == id) return m;
  for (int i = 0; i < m->count(); ++i)
    if (TmenuItem3* f = findId(m->getMi(i), id)) return f;
  return nullptr;
}
}  // namespace

void TquickMenuArrow::setenable(intptr_t id, bool value) {
  if (TmenuItem3* m = findId(froot.get(), id)) m->enabled = value;
}

void TquickMenuArrow::doMouseEnter() {
  if (qm) return;
  isOver = true;
  // Runs before the count is tested, so a handler can fill an empty root in time. With no items
  // the arrow is highlighted but no timer starts.
  if (onPopulate) onPopulate(this);
  invalidate();
  if (froot->count() > 0) {
    if (!timer) timer = std::make_unique<TTimer>();
    timer->setInterval(100);
    timer->onTimer = [this](TTimer*) { doTimer(); };
    timer->setEnabled(true);
  }
}

void TquickMenuArrow::doTimer() {
  if (timer) timer->setEnabled(false);
  qm = new TquickMenu(this, froot.get());
  qm->onMenuClick = [this](TObject* s) { domenu(s); };
  qm->onMouseleave2 = [this](TObject* s) { doLeavemenu(s); };
  // A positive Yoffset raises the menu: with 10 it starts ten pixels above the top of the arrow.
  TPoint at = clientToScreen(TPoint{width() - 2, -Yoffset});
  qm->show(at.x, at.y);
}

bool TquickMenuArrow::pointerOnMenu() const {
  if (!qm) return false;
  return inside(Application.controlAtPos(Application.cursorPos()), qm);
}

void TquickMenuArrow::closeUnlessOn(bool arrowKeeps) {
  TWinControl* at = Application.controlAtPos(Application.cursorPos());
  // After a leave from the menu only the arrow under the pointer keeps the menu open; after a
  // leave from the arrow only the menu does.
  if (arrowKeeps ? at == this : pointerOnMenu()) return;
  hidemenu();
}

void TquickMenuArrow::doMouseleave() {
  if (timer) timer->setEnabled(false);
  closeUnlessOn(false);
}

void TquickMenuArrow::doLeavemenu(TObject*) { closeUnlessOn(true); }

void TquickMenuArrow::domenu(TObject* sender) {
  TmenuItem3* item = chosenItem(sender);
  if (!item) return;
  fid = item->id;
  fvalue = item->caption;
  fhint = item->hint;
  // The result fields are filled before the menu closes, and the handler runs after it.
  closeUnlessOn(true);
  if (onmenu) onmenu(this);
}

void TquickMenuArrow::paint(TCanvas& c) {
  TQVcontrol::paint(c);
  c.brush.color = fcolour;
  c.brush.style = TBrushStyle::bsSolid;
  c.fillRect(clientRect());
  c.font.color = isOver ? fhighColour : fontcolour;
  c.pen.color = c.font.color;
  c.brush.color = c.font.color;
  os->drawRightArrow(c, clientRect(), false);
}

// ---------------------------------------------------------------- the quick list

Tquicklist::Tquicklist(TWinControl* owner, TStringList* l, TWinControl* parentCtl)
    : TQVcontrol(owner), parentControl(parentCtl), list(l) {
  itemheight = os->gp(18);
  minwidth = os->gp(60);
  onMouseMove = [this](TWinControl*, uint32_t, int x, int y) { doMove(x, y); };
  onMouseEvent = [this](TObject*) {
    if (mouseEvent == qvMouseLeave) doLeave();
  };
  onClick = [this](TWinControl*) { doClick(); };
  onResize = [this](TWinControl*) { doResize(); };
  // This computes the layout from itemheight and minwidth, so both must be set before it.
  setmax(20);
}

Tquicklist::~Tquicklist() {
  timer.reset();
  scroll.reset();
}

void Tquicklist::setCheck(bool value) {
  fasCheck = value;
  // The tick column changes the natural width, so the layout is worked out again.
  setmax(fmax);
}

// Lays the list out for at most this many rows and must be called again when the strings change.
// It returns to the top and drops the highlighted row.
void Tquicklist::setmax(int32_t value) {
  fmax = value;
  TCanvas& c = raster().canvas();
  c.font.name = os->ffontname;
  setFontSize(c.font, os->fontsize());
  int n = list ? list->count() : 0;
  int w = minwidth;
  for (int i = 0; i < n; ++i) w = std::max(w, c.textWidth((*list)[i]));
  w += os->gp(16);
  if (n > fmax) {
    if (!scroll) {
      scroll = std::make_unique<TQVscrollBar>(this);
      scroll->onScroll = [this](TObject*) { doScroll(); };
      scroll->onTrack = [this](TObject*) { doScroll(); };
      scroll->onMouseLeave = [this](TWinControl*) { doLeave(); };
    }
    // the bar's position goes up to its maximum less the page, so the maximum is the count:
    // with count - 1 the last string could never be scrolled into the last row, and with one
    // string more than the rows shown the bar would be disabled altogether
    scroll->setRange(0, n, fmax);
    w += os->gp(16);
    visCnt = fmax;
  } else {
    scroll.reset();
    visCnt = n;
  }
  // With rows of 18, 30 strings and a maximum of 20, this is 362 with a scroll bar; 5 strings give
  // 92 without one. The 2 is the frame.
  naturalHeight = itemheight * visCnt + 2;
  if (fasCheck) w += os->gp(18);
  naturalwidth = w + 2;
  topIndex = 0;
  hit = -1;
}

void Tquicklist::startTimer() {
  timer = std::make_unique<TTimer>();
  timer->setInterval(timeout);
  timer->onTimer = [this](TTimer* t) {
    // The sender is the timer here and the list after a click, so the handler can tell by the
    // address whether the time ran out.
    if (onSelect) onSelect(reinterpret_cast<TObject*>(t));
  };
  timer->setEnabled(true);
}

void Tquicklist::pauseTimer(bool pause) {
  // Switching on again starts a full interval, so each move over the list puts the time-out off.
  if (timer) timer->setEnabled(!pause);
}

void Tquicklist::doResize() {
  if (scroll) scroll->setBounds(width() - os->gp(12) - 2, 2, os->gp(12), height() - 4);
  // The timer starts with the first resize after timeout was set, and later resizes leave a
  // running one alone.
  if (timeout > 0 && !timer) startTimer();
}

void Tquicklist::doMove(int, int y) {
  pauseTimer(true);
  // The lower bound of 1 avoids a division by zero. With rows of 18, y = 40 is row 2, and with
  // topIndex 5 that is string 7.
  int row = y / std::max(1, itemheight);
  if (row != hit) {
    int old = hit;
    hit = row;
    int index = row + topIndex;
    // only a row shown is under the pointer: on the frame below the last row shown the next
    // string, which is not shown, would be taken
    if (list && row >= 0 && row < visCnt && index < list->count()) {
      result = (*list)[index];
      resultOb = list->objects(index);
    } else {
      result.clear();
      resultOb = nullptr;
      hit = -1;
    }
    (void)old;
    invalidate();
  }
  pauseTimer(false);
}

void Tquicklist::doScroll() {
  pauseTimer(true);
  topIndex = scroll ? scroll->position : 0;
  // Another string now lies under the pointer, so the highlight waits for the next move.
  hit = -1;
  invalidate();
  // While the thumb is being dragged the time-out stays paused.
  if (!(scroll && scroll->tracking())) pauseTimer(false);
}

void Tquicklist::doLeave() {
  TWinControl* at = Application.controlAtPos(Application.cursorPos());
  // The scroll bar is a control of its own, so moving onto it would otherwise count as leaving.
  if (at == this || (scroll && at == scroll.get())) return;
  if (parentControl && at == parentControl) {
    hit = -1;
    invalidate();
    return;
  }
  // A handler takes over entirely; hideOnLeave counts only without one.
  if (onMouseLeave2) onMouseLeave2(this);
  else if (hideOnLeave) hide();
}

void Tquicklist::doClick() {
  if (fasCheck && hit >= 0 && list) {
    timer.reset();
    int index = hit + topIndex;
    if (index < list->count()) {
      // In a check list the object slot of each string is the tick itself: the pointer value 1 is
      // on, and other values read as off and become 1.
      list->setObject(index, list->objects(index) == reinterpret_cast<void*>(intptr_t{1}) ? nullptr
                                                                                           : reinterpret_cast<void*>(intptr_t{1}));
      invalidate();
      if (onCheckSelect) onCheckSelect(this);
      if (timeout > 0) startTimer();
    }
    return;
  }
  if (onSelect) onSelect(this);
}

void Tquicklist::paint(TCanvas& c) {
  TQVcontrol::paint(c);
  c.brush.color = ::menucolour;
  c.brush.style = TBrushStyle::bsSolid;
  c.pen = TPen{};
  c.pen.color = 8421504;
  c.rectangle(clientRect());
  if (hit >= 0) {
    c.brush.color = Tos::FadeColour(::menucolour, 255, 6);
    // For hit = 2 and rows of 18 the bar runs from 40 to 54, which leaves space between
    // neighbouring rows.
    c.fillRect(TRect{3, hit * itemheight + 4, width() - 4, (hit + 1) * itemheight});
  }
  c.font.name = os->ffontname;
  setFontSize(c.font, os->fontsize());
  c.font.color = clBlack;
  c.setBkMode(TRANSPARENT);
  // The list belongs to the caller and may have become shorter since setmax, so its count is
  // checked again along with visCnt.
  for (int n = 0; n < visCnt && list && n + topIndex < list->count(); ++n) {
    const std::string& s = (*list)[n + topIndex];
    int y = itemheight * n + 1 + (itemheight - c.textHeight("X")) / 2;
    if (fasCheck) {
      TFont keep = c.font;
      bool ticked = list->objects(n + topIndex) == reinterpret_cast<void*>(intptr_t{1});
      symbolOut(c, "Wingdings", ticked ? 252 : 251, 4, y);
      c.font = keep;
    }
    // The text moves right by 18 units for the mark, the same amount setmax adds to the width.
    c.textOut(os->gp(fasCheck ? 26 : 8), y, s);
  }
}
