/*
 * Runs a list of collapsible sub-items below one side item, with an optional menu above or below
 * the list and a scroller once the items outgrow the height limit. An item's paint records the
 * boxes of its small buttons, mouse moves turn them into a hit, and a click acts on that hit or
 * else opens or closes the item. A changed item sets its own height first and then calls the bar,
 * which updates the scroll range, its own height, the side item and the layout, in that order.
 * Heights flow upwards through the naturalHeight methods, while positions are handed down by
 * doResize.
 */
#include "controls/r_edit_subsidebar.h"

#include "controls/r_edit_scroll.h"
#include "controls/r_edit_sidebar.h"
#include "controls/r_edit_sidemenu.h"
#include "platform/p_canvas.h"
#include "raster/r_Font.h"
#include "services/r_base.h"

#include <algorithm>

namespace {
// Takes the plain mean of the three channels, rounded down: channels 30, 60 and 91 add up to 181
// and give 60 for each.
TColor grey(TColor c) {
  int m = (static_cast<int>(c & 255) + static_cast<int>((c >> 8) & 255) + static_cast<int>((c >> 16) & 255)) / 3;
  return RGB(m, m, m);
}
}  // namespace

// ---------------------------------------------------------------- sub-items

TsubSideItem::TsubSideItem(TWinControl* aowner) : TQVcontrol(aowner) {
  capHt = os->gp(16);
  // the menu fills its own box with its colour: shown before the layout places it below the
  // caption strip of an open sub-item, it would cover the caption; it shows only while open
  menu = new Tsidemenu(this);
  menu->hide();
  // Sized before the handlers below are attached, so this first setBounds does not run doResize.
  setBounds(0, 0, width(), capHt);
  onMouseEvent = [this](TObject*) {
    if (mouseEvent == qvMouseLeave) doMouseLeave();
    else if (mouseEvent == qvMouseEnter) doMouseEnter();
  };
  onMouseMove = [this](TWinControl*, uint32_t, int mx, int my) { doMouseMove(mx, my); };
  onClick = [this](TWinControl*) { doClick(); };
  onResize = [this](TWinControl*) { doResize(); };
}

// children are not freed with their parent: the item frees the menu it made
TsubSideItem::~TsubSideItem() { delete menu; }

// The height the item wants in its present state, whatever its bounds are now. With capHt 16, a
// menu of 40 and a panel of 100, it is 16 closed and 156 open.
int32_t TsubSideItem::naturalHeight() const {
  if (!fopen) return capHt;
  int32_t h = capHt;
  if (menu->count() > 0) h += menu->naturalHeight();
  if (fpanel) h += fpanel->height();
  return h;
}

// The item takes the panel in as a child but does not free it in its destructor. A null p detaches
// nothing; it just drops the panel from the height.
void TsubSideItem::setPanel(TWinControl* p) {
  fpanel = p;
  if (p) p->setParent(this);
  setBounds(left(), top(), width(), naturalHeight());
}

void TsubSideItem::setEnabled(bool value) {
  fenabled = value;
  TWinControl::setEnabled(value);
  invalidate();
}

// Climbs from item to bar to side item; the result is null when one of these links is not set.
TsideBar* TsubSideItem::getSideBar() const { return ssb && ssb->si ? ssb->si->sidebar : nullptr; }

// Clearing hit matters beyond the cursor: doClick reads it, and a stale value would fire a button
// the mouse has left.
void TsubSideItem::doMouseLeave() {
  hit = subHitNone;
  setCursor(crDefault);
  hint.clear();
  showHint = false;
}

void TsubSideItem::doMouseEnter() {}

// Tests the boxes left by the last paint, each one only if the bar has the handler that gives its
// button a use. The cross also counts with onReorder alone, because doClick then sends a removal
// there.
void TsubSideItem::doMouseMove(int mx, int my) {
  fx = mx;
  fy = my;
  hit = subHitNone;
  if (ssb) {
    if ((ssb->onDelete || ssb->onReorder) && closeBox.contains(mx, my)) hit = subHitRemove;
    else if (ssb->onReorder && downBox.contains(mx, my)) hit = subHitDown;
    else if (ssb->onReorder && upBox.contains(mx, my)) hit = subHitUp;
    else if (ssb->onHide && hideBox.contains(mx, my)) hit = subHitHide;
  }
  // Indexed by hit, so the order must match the subHit values. Hide has no entry, as its text
  // depends on active and is chosen before the table is read.
  static const char* hints[] = {"", "remove", "move down", "move up"};
  if (hit != subHitNone) {
    setCursor(crHandPoint);
    hint = os->wd("general", hit == subHitHide ? (active ? "hide" : "show") : hints[hit]);
    showHint = true;
  } else {
    setCursor(crDefault);
    hint.clear();
    showHint = false;
  }
}

// Each button branch returns, so a click on a button never also opens or closes the item. A hit
// whose handler is not set falls through to the toggle.
void TsubSideItem::doClick() {
  TsubSideBar* bar = ssb;
  if (bar && hit == subHitRemove && bar->onDelete) {
    invalidate();
    // Handed to os->delay instead of being called here, since a handler that deletes the item
    // would otherwise free it in the middle of its own click.
    os->delay(50, bar->onDelete, this);
    return;
  }
  if (bar && hit == subHitRemove && bar->onReorder) {
    invalidate();
    os->delay(50, bar->onReorder, this);
    return;
  }
  if (bar && (hit == subHitDown || hit == subHitUp) && bar->onReorder) {
    invalidate();
    // The handler receives just the item and can read the direction from its hit. The list is not
    // reordered here; exchange does that for whoever calls it.
    bar->onReorder(this);
    return;
  }
  if (bar && hit == subHitHide && bar->onHide) {
    // Flipped before the call, so that onHide sees the new state.
    active = !active;
    invalidate();
    bar->onHide(this);
    return;
  }
  bool wasClosed = !fopen;
  fopen = !fopen;
  // On opening, onOpen runs here, before a panel is asked for, and again at the end once the
  // height is set. A handler has to cope with both calls.
  if (wasClosed && onOpen) onOpen(this);
  if (bar && bar->onlyOneOpen)
    for (TsubSideItem* o : bar->a)
      if (o != this) o->fopen = false;
  // The panel is requested on demand: once the handler has set one through setPanel, later
  // openings reuse it.
  if (fopen && !fpanel && onNeedPanel) {
    setCursor(crHourGlass);
    onNeedPanel(this);
    setCursor(crDefault);
  }
  // Must come before onChangeHeight, because the bar's setRange adds up the heights the items have
  // now, not their natural ones.
  setBounds(left(), top(), width(), naturalHeight());
  if (onChangeHeight) onChangeHeight(this);
  if (fopen && onOpen) onOpen(this);
}

void TsubSideItem::doResize() {
  // a panel several items share stands under the item that took it last: the others leave it
  // where it is and as it is shown
  if (!fpanel || fpanel->parent() != this) return;
  // y becomes the panel's top: with capHt 16 and a menu of 40, the panel starts at 56. The panel
  // keeps its own width and height, from which naturalHeight is worked out.
  int y = capHt;
  if (fopen) {
    if (menu->count() > 0) {
      menu->setBounds(0, capHt, width(), menu->naturalHeight());
      menu->show();
      y += menu->naturalHeight();
    }
    fpanel->setBounds(0, y, fpanel->width(), fpanel->height());
  }
  if (!fopen) menu->hide();
  fpanel->setVisible(fopen);
  if (onVisible) onVisible(this);
}

void TsubSideItem::paint(TCanvas& c) {
  try {
    TQVcontrol::paint(c);
    TColor cc = fenabled ? colour : grey(colour);
    TRect strip{0, 0, width(), capHt};
    c.gradientBox(strip, Tos::FadeColour(cc, clWhite, fopen ? 5 : 25), Tos::FadeColour(cc, clWhite, fopen ? 8 : 32), true);
    c.pen.color = cc;
    c.moveTo(0, 0);
    c.lineTo(width(), 0);
    c.font.name = os->ffontname;
    setFontSize(c.font, os->fontsize());
    // An inactive item loses just its text colour, while a disabled one has a grey strip as well.
    c.font.color = fenabled && active ? fontcolour : grey(fontcolour);
    c.font.styles = fopen ? fsBold : 0;
    c.setBkMode(TRANSPARENT);
    int h = os->gp(16), d = h - os->gp(4);
    // Room is the right limit for text, and must allow for the same widths as the boxes placed
    // below. If os->gp returned its argument, a width of 200 with all buttons would give 196 - 16
    // - 40 - 12 = 128, left of the hide box at 148.
    int room = width() - os->gp(4);
    bool del = ssb && ssb->onDelete, reo = ssb && ssb->onReorder, hid = ssb && ssb->onHide;
    if (del) room -= h;
    if (reo) room -= 2 * d + h;
    if (hid) room -= d;
    std::string cap = caption();
    int th = c.textHeight("X");
    int x0 = os->gp(16);
    // a long caption stops short of the small buttons
    c.saveDC();
    c.intersectClipRect(0, 0, room, h);
    c.textOut(x0, (capHt - th) / 2, cap);
    captionX = x0 + c.textWidth(cap);
    if (!rightText.empty()) {
      c.font.styles = 0;
      c.textOut(room - c.textWidth(rightText), (capHt - th) / 2, rightText);
    }
    // Lifts the clip before the buttons are drawn, as they lie to the right of room and would be
    // cut away.
    c.restoreDC(-1);
    c.font.styles = 0;
    if (fopen) {
      if (!(ssb && ssb->noMinus)) {
        setFontSize(c.font, os->fontsize(16.0));
        c.textOut(os->gp(4), (h - os->gp(4) - c.textHeight("-")) / 2, "-");
      }
    } else {
      setFontSize(c.font, os->fontsize(12.0));
      c.textOut(os->gp(4), (h - os->gp(1) - c.textHeight("+")) / 2, "+");
    }
    int x = width() - d;
    // Emptied at each paint, so that doMouseMove cannot hit a button that is no longer drawn.
    closeBox = upBox = downBox = hideBox = TRect{};
    if (del || reo) {
      closeBox = TRect{x, 0, width(), h};
      TRect in{closeBox.left + os->gp(4), closeBox.top + os->gp(4), closeBox.right - os->gp(4), closeBox.bottom - os->gp(4)};
      // the cross takes the font's colour: white on white text, else red
      const TColor text = c.font.color;
      if (text != clWhite) c.font.color = 200;
      os->drawCloseCross(c, in, os->gp(3));
      c.font.color = text;
      x -= h;
    }
    // the small glyphs are fitted into their boxes shrunk by a margin
    auto shrunk = [](const TRect& b, int m) { return TRect{b.left + m, b.top + m, b.right - m, b.bottom - m}; };
    if (reo) {
      // the last sub-item has no "move down" and the first no "move up": their boxes stay empty
      if (ssb && index < ssb->getCount() - 1) {
        downBox = TRect{x, 0, x + d, h};
        if (fontman) fontman->drawCharInBox(c, "\u25BC", "Arial", shrunk(downBox, os->gp(3)));
      }
      // x moves on even when the arrow was left out, which keeps the buttons in the same columns
      // on every item.
      x -= d;
      if (index > 0) {
        upBox = TRect{x, 0, x + d, h};
        if (fontman) fontman->drawCharInBox(c, "\u25B2", "Arial", shrunk(upBox, os->gp(3)));
      }
      x -= d;
    }
    if (hid) {
      hideBox = TRect{x, 0, x + d, h};
      // Red is the low byte, so 35840, which is 140 * 256, is a mid green for shown, and 140 is a
      // dark red for hidden.
      c.font.color = active ? TColor(35840) : TColor(140);
      std::string face;
      const std::string glyph = symbolText("Wingdings", active ? 0xFE : 0xFD, face);
      if (fontman) fontman->drawCharInBox(c, glyph, face, shrunk(hideBox, os->gp(1)));
    }
    // Nothing more is drawn here with this brush; it is left set for the onPostPaint handler.
    c.brush.color = Tos::FadeColour(cc, clWhite, 28);
    if (onPostPaint) onPostPaint(this);
  } catch (const std::exception&) {
    log("Tsubsideitem paint " + ferr);
  }
}

// ---------------------------------------------------------------- the bar

TsubSideBar::TsubSideBar(TWinControl* aowner, TsideItem* sideItem) : TQVcontrol(aowner), si(sideItem) {
  menu = new Tsidemenu(this);
  vScroll = new TVscrollControl2(this);
  vScroll->alwaysShowScroll = false;
  vScroll->setmax(100);
  vScroll->onScroll = [this](TObject* s) { doScroll(s); };
  // Needs both children, as it reaches setRange and naturalHeight, which use the scroller and the
  // menu. onResize is attached after it, so no layout runs yet.
  setMax(os->gp(120));
  onResize = [this](TWinControl*) { doResize(); };
}

TsubSideBar::~TsubSideBar() {
  // Detached first, so that a resize during the teardown cannot start a layout over freed items.
  onResize = nullptr;
  clear();
  // the items lie on the scroller's panel; the menu and scroller are the bar's own
  delete vScroll;
  delete menu;
}

// Builds an item without listing it; the callers insert it and set its index. A colour of 0 counts
// as not set, so the choice passes from the bar's colour to the side item's and then to white.
TsubSideItem* TsubSideBar::make(const std::string& caption, int32_t id) {
  auto* it = new TsubSideItem(vScroll->panel());
  it->ssb = this;
  it->setCaption(caption);
  it->id = id;
  it->colour = colour ? colour : (si && si->fcolour) ? si->fcolour : TColor(clWhite);
  it->fontcolour = fontcolour;
  it->onChangeHeight = [this](TObject* s) { doChangeHeight(static_cast<TsubSideItem*>(s)); };
  // Taken over when the item is made: a handler given to the bar later does not reach items that
  // already exist.
  it->onNeedPanel = onNeedPanel;
  return it;
}

int TsubSideBar::add(const std::string& caption, int32_t id) {
  TsubSideItem* it = make(caption, id);
  it->index = getCount();
  a.push_back(it);
  return it->index;
}

void TsubSideBar::addAtTop(const std::string& caption, int32_t id) {
  a.insert(a.begin(), make(caption, id));
  renumber();
}

void TsubSideBar::renumber() {
  for (size_t i = 0; i < a.size(); ++i) a[i]->index = static_cast<int32_t>(i);
}

// An index out of range is ignored. The null passed on at the end stands for no item, which skips
// onOpen and the scrolling into view.
void TsubSideBar::deleteItem(int index) {
  if (index < 0 || index >= getCount()) return;
  seterr("delete " + std::to_string(index));
  delete a[static_cast<size_t>(index)];
  a.erase(a.begin() + index);
  renumber();
  doChangeHeight(nullptr);
}

// Both items are repainted because their arrows depend on the index: the first has no up arrow and
// the last no down arrow.
void TsubSideBar::exchange(int i, int j) {
  if (i < 0 || j < 0 || i >= getCount() || j >= getCount()) return;
  std::swap(a[static_cast<size_t>(i)], a[static_cast<size_t>(j)]);
  renumber();
  a[static_cast<size_t>(i)]->invalidate();
  a[static_cast<size_t>(j)]->invalidate();
  doResize();
}

void TsubSideBar::clear() {
  for (TsubSideItem* it : a) delete it;
  a.clear();
}

int TsubSideBar::find(int32_t id) const {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i]->id == id) return static_cast<int>(i);
  return -1;
}

int TsubSideBar::find(TsubSideItem* item) const {
  auto p = std::find(a.begin(), a.end(), item);
  return p == a.end() ? -1 : static_cast<int>(p - a.begin());
}

// The extra pixel below the list is for the line that paint draws just above the menu.
int32_t TsubSideBar::menuRoom() const {
  if (menu->count() == 0) return 0;
  return menu->naturalHeight() + (menuBelow ? 1 : 0);
}

// Capped at fmax: a menu below of 30 takes 31, and three items of 40 bring the sum to 151, so a
// limit of 120 gives 120. doResize then leaves the list 120 - 31 = 89 and the rest is scrolled.
int32_t TsubSideBar::naturalHeight() const {
  int32_t h = menuRoom();
  for (TsubSideItem* it : a) h += it->naturalHeight();
  return std::min(h, fmax);
}

void TsubSideBar::setRange() {
  int32_t sum = 0;
  for (TsubSideItem* it : a) sum += it->height();
  // Read before the range changes and put back afterwards, so that the list stays where the user
  // had scrolled it.
  int pos = vScroll->getPos();
  vScroll->setmax(sum);
  vScroll->setPos(pos);
}

void TsubSideBar::setMax(int32_t value) {
  if (value == fmax) return;
  fmax = value;
  setRange();
  setBounds(left(), top(), width(), naturalHeight());
  if (si) si->fheight = height() + si->capHt;
}

// the tree lines in the margin follow the list
void TsubSideBar::doScroll(TObject*) { invalidate(TRect{0, vScroll->top(), vScroll->left(), height()}); }

void TsubSideBar::scrollIntoView(TsubSideItem* item) { vScroll->scrollIntoView(item); }

void TsubSideBar::doChangeHeight(TsubSideItem* item) {
  if (item && onOpen) onOpen(item);
  // the others close here and shrink at the layout below
  if (onlyOneOpen)
    for (TsubSideItem* o : a)
      if (o != item) o->fopen = false;
  setRange();
  setBounds(left(), top(), width(), naturalHeight());
  if (si) si->fheight = height() + si->capHt;
  // Called outright, since a bar already at fmax keeps its size although its items still have to
  // move.
  doResize();
  if (onChangeheight) onChangeheight(this);
  if (si && si->sidebar) si->sidebar->refreshHeight();
  // Comes last, when the items and the scroller have their final places.
  if (item) scrollIntoView(item);
}

void TsubSideBar::doResize() {
  int listTop = 0;
  bool hasMenu = menu->count() > 0;
  if (hasMenu && !menuBelow) {
    menu->setBounds(0, 0, width(), menu->naturalHeight());
    listTop = menu->naturalHeight();
  }
  if (a.empty()) {
    vScroll->hide();
  } else {
    // a menu at the foot takes the room it stands in now
    const int room = !hasMenu ? 0 : menuBelow ? menu->height() + 1 : menu->naturalHeight();
    int list = 0;
    for (TsubSideItem* it : a) list += it->naturalHeight();
    if (list + room > fmax) list = std::max(0, fmax - room);
    int x = os->gp(8);
    vScroll->setBounds(x, listTop, std::max(0, width() - x), list);
    int w = vScroll->innerWidth() > 0 ? vScroll->innerWidth() : vScroll->width();
    int y = 0, total = 0;
    for (TsubSideItem* it : a) {
      it->setBounds(0, y, w, it->naturalHeight());
      y += it->naturalHeight();
    }
    total = y;
    vScroll->setmax(total);
    vScroll->layout();
    // The new range can change the scroller's inner width, for instance when its bar appears, so
    // the items are fitted again. Their tops and heights stay as they are.
    if (vScroll->innerWidth() > 0 && vScroll->innerWidth() != w)
      for (TsubSideItem* it : a) it->setBounds(it->left(), it->top(), vScroll->innerWidth(), it->height());
    vScroll->show();
  }
  if (hasMenu && menuBelow) menu->setBounds(0, height() - menu->naturalHeight(), width(), menu->naturalHeight());
  // a menu without buttons is never placed: shown, it would cover the top of the list
  menu->setVisible(hasMenu);
}

void TsubSideBar::paint(TCanvas& c) {
  TQVcontrol::paint(c);
  TColor sc = si ? si->fcolour : TColor(128);
  if (si) {
    c.brush.color = Tos::FadeColour(sc, clWhite, 85);
    c.fillRect(TRect{0, 0, os->gp(20), height()});
  }
  if (!a.empty()) {
    // a menu at the foot of the bar stands below the list, not above it: only a menu at the
    // top moves the lines down
    int off = (menu->count() > 0 && !menuBelow ? menu->height() : 0) + (vScroll->panel() ? vScroll->panel()->top() : 0);
    int cl = vScroll->left();
    c.pen.color = sc;
    c.pen.width = 1;
    if (menu->count() > 0) {
      c.moveTo(0, a.front()->top() + off);
      c.lineTo(cl, a.front()->top() + off);
    }
    c.moveTo(cl - 1, 0);
    c.lineTo(cl - 1, height());
    c.pen.color = clBlack;
    c.pen.width = 2;
    int mid = os->gp(8);
    c.moveTo(cl / 2, 0);
    // The trunk ends at the last item's branch instead of running on to the foot of the bar.
    c.lineTo(cl / 2, a.back()->top() + mid + off);
    for (TsubSideItem* it : a) {
      c.moveTo(cl / 2, it->top() + mid + off);
      c.lineTo(cl, it->top() + mid + off);
    }
    c.pen.width = 1;
  }
  if (menu->count() > 0 && menuBelow) {
    c.pen.color = 4210752;
    c.moveTo(0, menu->top() - 1);
    c.lineTo(width(), menu->top() - 1);
  }
}
