/*
 * Runs pop-up menus as windows of the program, from a tree of items whose nodes own their
 * children. PopUp lets the tree fill itself, copies its entries into a TplatformMenu and calls
 * track, which opens one TmenuWindow per level and pumps messages until an entry is chosen or the
 * menu is dismissed. The windows call back into TpopUpMenu3 to measure and draw, so handlers get
 * their say through the pending fields. The chosen id travels back as track's result, 0 meaning
 * none, and is looked up in the tree to set fsel.
 */
#include "controls/r_edit_menu.h"

#include "platform/p_strings.h"
#include "raster/r_Font.h"
#include "services/r_File.h"

#include <algorithm>
#include <cmath>

// Called with true just before the tracking loop starts and with false once its windows are
// closed; it may be left empty.
std::function<void(bool entering)> onMenuLoop;

namespace {
constexpr TColor systemMenuColour = RGB(240, 240, 240);

// Under the default rounding mode halves go to the even number, so 2.5 gives 2 and 3.5 gives 4.
int roundi(double v) { return static_cast<int>(std::nearbyint(v)); }
int gp(int v) { return os ? os->gp(v) : v; }
}  // namespace

// ---------------------------------------------------------------- TmenuItem3

TmenuItem3::TmenuItem3() = default;

TmenuItem3::~TmenuItem3() { clear(); }

// The list holds the children as plain pointers, so they are deleted by hand before it goes.
// Deleting a child runs its own clear, which takes the whole branch down; pointers to items below
// this node are dead afterwards.
void TmenuItem3::clear() {
  boolValue = nullptr;
  if (!items) return;
  for (int i = 0; i < items->count(); ++i) delete static_cast<TmenuItem3*>(items->objects(i));
  items.reset();
}

namespace {
TmenuItem3* makeChild(TmenuItem3* parent, const std::string& caption, intptr_t id) {
  auto* mi = new TmenuItem3;
  mi->parent = parent;
  mi->id = id;
  mi->topid = parent->topid;
  mi->caption = caption;
  // Dividers and items with a negative id start disabled, which keeps them from being chosen.
  if (caption == "-" || id < 0) mi->enabled = false;
  return mi;
}
}  // namespace

TmenuItem3* TmenuItem3::add(const std::string& caption, intptr_t anId) {
  if (!items) items = std::make_unique<TStringList>();
  // A node that gains children stops being a command, so its own id becomes 0; one with onPopulate
  // keeps its id here.
  if (!onPopulate) id = 0;
  TmenuItem3* mi = makeChild(this, caption, anId);
  items->insert(items->count(), caption, mi);
  return mi;
}

TmenuItem3* TmenuItem3::insert(int index, const std::string& caption, intptr_t anId) {
  if (!items) items = std::make_unique<TStringList>();
  id = 0;
  TmenuItem3* mi = makeChild(this, caption, anId);
  // An index out of range is pulled to the nearest end: with 3 children, -1 inserts in front and 9
  // appends.
  items->insert(std::clamp(index, 0, items->count()), caption, mi);
  return mi;
}

TmenuItem3* TmenuItem3::getMi(int index) const {
  if (!items || index < 0 || index >= items->count()) return nullptr;
  return static_cast<TmenuItem3*>(items->objects(index));
}

int TmenuItem3::getcount() const { return items ? items->count() : 0; }

// ---------------------------------------------------------------- the platform menu

// The entries appended for tracking, as a platform menu holds them: each with its flags and
// command id, and a sub-menu for an entry with children.
struct TplatformMenu {
  // The item belongs to the tree, not to the entry, so the tree must outlive the entries. The
  // disabled flag and the id are copies taken when the entry is appended.
  struct Entry {
    TmenuItem3* item = nullptr;
    bool disabled = false;
    intptr_t id = 0;
    std::unique_ptr<TplatformMenu> sub;
  };
  std::vector<Entry> entries;

  void append(TmenuItem3* mi) {
    Entry e;
    e.item = mi;
    e.disabled = !mi->enabled;
    // The test is for a child list, not for children: an item with an empty list still gets a
    // sub-menu, which openSub then declines to open. The id is zeroed so that findId cannot take
    // the parent for a chosen command.
    if (mi->items) {
      mi->id = 0;
      e.sub = std::make_unique<TplatformMenu>();
      for (int i = 0; i < mi->count(); ++i) e.sub->append(mi->getMi(i));
    } else {
      e.id = mi->id;
    }
    entries.push_back(std::move(e));
  }
};

// One level of a running menu: a borderless window of the program on top of the others.
class TmenuWindow : public TForm {
public:
  // Stacks the entries from top to bottom and gives them all the width of the widest. Two entries
  // 50 and 80 wide and 20 high get boxes from 2 to 82 across, at 2 to 22 and 22 to 42 down, in a
  // window of 84 by 44.
  TmenuWindow(TpopUpMenu3* owner, TplatformMenu* m) : TForm(true), owner_(owner), menu_(m) {
    setStayOnTop(true);
    int y = frame, w = 0;
    for (auto& e : menu_->entries) {
      int ew = 0, eh = 0;
      owner_->WM_Measure(e.item, ew, eh);
      boxes.push_back(TRect{frame, y, 0, y + eh});
      y += eh;
      w = std::max(w, ew);
    }
    // The right edges have to wait until the widest entry is known.
    for (TRect& b : boxes) b.right = frame + w;
    setBounds(0, 0, w + 2 * frame, y + frame);
  }
  const char* className() const override { return "TmenuWindow"; }

  // Takes screen coordinates and gives -1 for a point on the frame or outside the window.
  int entryAt(TPoint screen) const {
    TPoint p = screenToClient(screen);
    for (size_t i = 0; i < boxes.size(); ++i)
      if (boxes[i].contains(p.x, p.y)) return static_cast<int>(i);
    return -1;
  }
  // An entry with a sub-menu counts as selectable, so the keys can reach it; choose turns it down
  // later.
  bool selectable(int i) const {
    if (i < 0 || i >= static_cast<int>(menu_->entries.size())) return false;
    const TmenuItem3* mi = menu_->entries[i].item;
    return mi->caption != "-" && mi->id >= 0 && !menu_->entries[i].disabled;
  }
  void setHot(int i) {
    if (i == hot) return;
    hot = i;
    invalidate();
  }
  // Moves the highlight to the next selectable entry, wrapping at the ends. With 3 entries, going
  // up from 0 gives (0 - 1) % 3 = -1, then -1 + 3 = 2. If nothing is selectable the highlight
  // stays as it was.
  void step(int dir) {
    int n = static_cast<int>(boxes.size());
    // With nothing highlighted, start just outside the list, so that down tries entry 0 first and
    // up tries the last one.
    int start = hot < 0 ? (dir > 0 ? -1 : n) : hot;
    for (int k = 1; k <= n; ++k) {
      int i = ((start + dir * k) % n + n) % n;
      if (selectable(i)) {
        setHot(i);
        return;
      }
    }
  }
  void paint(TCanvas& canvas) override {
    canvas.pen = TPen{};
    canvas.pen.color = RGB(160, 160, 160);
    canvas.brush.color = owner_->defaultBackColour;
    canvas.brush.style = TBrushStyle::bsSolid;
    canvas.rectangle(clientRect());
    for (size_t i = 0; i < boxes.size(); ++i) {
      const auto& e = menu_->entries[i];
      bool sel = static_cast<int>(i) == hot && e.item->caption != "-" && e.item->id >= 0;
      owner_->WM_Draw(e.item, canvas, boxes[i], sel);
      // The arrow comes after WM_Draw, which fills the whole box and would cover it.
      if (e.sub) {
        canvas.font.color = sel ? clWhite : (e.disabled ? RGB(170, 170, 170) : clBlack);
        canvas.setBkMode(TRANSPARENT);
        if (fontman) fontman->VCentredText(canvas, boxes[i].right - gp(10), boxes[i].top, boxes[i].bottom, "\u25B8");
      }
    }
  }

  static constexpr int frame = 2;
  TpopUpMenu3* owner_;
  TplatformMenu* menu_;
  std::vector<TRect> boxes;
  int hot = -1;
  int parentEntry = -1;   // the entry of the level above that opened this one
};

// ---------------------------------------------------------------- TpopUpMenu3

TpopUpMenu3::TpopUpMenu3(TWinControl* aowner) : TCustomControl(aowner) {
  setBounds(-500, 500, 100, 100);
  defaultBackColour = systemMenuColour;
  root = std::make_unique<TmenuItem3>();
  // The bitmap is never shown; its canvas only carries the font for measuring text, so its size
  // does not matter.
  measureBm_.setSize(16, 16);
  TFont& f = measureBm_.canvas().font;
  f.name = os ? os->fontname() : std::string("Arial");
  setFontSize(f, os ? os->fontsize() : 8);
  menu = std::make_unique<TplatformMenu>();
}

// Defined here because deleting the menu member needs the full TplatformMenu type.
TpopUpMenu3::~TpopUpMenu3() = default;

// Level 0 is the outermost window. The pointers are borrowed from track, and a level that is not
// open gives nullptr.
TWinControl* TpopUpMenu3::openWindow(size_t level) const { return level < open_.size() ? open_[level] : nullptr; }

void TpopUpMenu3::clear() {
  root->clear();
  // The old entries point at the items just deleted, so they have to go as well.
  menu = std::make_unique<TplatformMenu>();
}

TmenuItem3* TpopUpMenu3::add(const std::string& caption, intptr_t anId) {
  TmenuItem3* mi = root->add(caption, anId);
  mi->backcolour = defaultBackColour;
  return mi;
}

bool TpopUpMenu3::PopUp(int x, int y) { return PopUp(x, y, root.get()); }

// no button (or, below, no tree) to open at: nothing pops up, rather than reading what is not there
bool TpopUpMenu3::PopUp(TWinControl* button) {
  if (!button) return false;
  TPoint p = button->clientToScreen(TPoint{0, button->height()});
  return PopUp(p.x, p.y);
}

bool TpopUpMenu3::PopUpRight(TWinControl* button) {
  if (!button) return false;
  TPoint p = button->clientToScreen(TPoint{button->width(), 0});
  return PopUp(p.x, p.y);
}

namespace {
// Searches depth first and returns the first match, so of two items with the same id the earlier
// one in tree order wins.
TmenuItem3* findId(TmenuItem3* node, intptr_t id) {
  for (int i = 0; i < node->count(); ++i) {
    TmenuItem3* mi = node->getMi(i);
    if (mi->id == id) return mi;
    if (TmenuItem3* deeper = findId(mi, id)) return deeper;
  }
  return nullptr;
}
}  // namespace

bool TpopUpMenu3::PopUp(int x, int y, TmenuItem3* tree) {
  fsel = nullptr;
  if (!tree) return false;
  // This runs before the count is tested, so a tree that is still empty can be filled on demand.
  if (tree->onPopulate) tree->onPopulate(tree);
  if (tree->count() == 0) return false;
  for (int i = 0; i < tree->count(); ++i) menu->append(tree->getMi(i));
  result = track(x, y);
  // A result of 0 stands for a dismissed menu, so choosing an item whose id is 0 leaves fsel null
  // too.
  if (result != 0) {
    fsel = findId(tree, result);
  } else if (absorbAfterClick && os) {
    TWinControl* under = Application.controlAtPos(Application.cursorPos());
    if (under) os->absorbMouseUp(under);
  }
  return fsel != nullptr;
}

std::string TpopUpMenu3::shortened(const std::string& caption) const {
  // the recent-files service's documents folder, while that service exists
  if (!recent || recent->MyDocuments().empty()) return caption;
  std::string docs = recent->MyDocuments();
  if (docs.back() != '/') docs += '/';
  if (caption.compare(0, docs.size(), docs) == 0)
    return "Documents/" + caption.substr(docs.size());
  return caption;
}

// Adds up the room that WM_Draw uses, so the two must change together. With gp leaving sizes
// unscaled, a caption 60 wide and a prompt 30 wide give 60 + 12 + 8 + 30 = 110.
void TpopUpMenu3::WM_Measure(TmenuItem3* item, int& width, int& height) {
  TCanvas& c = measureBm_.canvas();
  pendingCaption = shortened(item->caption);
  c.font.styles = item->bold ? fsBold : 0;
  width = c.textWidth(pendingCaption) + gp(12);
  height = roundi(1.2 * c.textHeight("Ay"));
  if (!item->prompt.empty()) width += gp(8) + c.textWidth(item->prompt);
  if (item->caption == "-") height = gp(6);
  // The handler finds the computed size in the pending fields and may change it there. It can run
  // more than once for an item, since openSub also measures a sub-menu before opening it.
  if (onMeasureItem) {
    pendingwidth = width;
    pendingheight = height;
    pendingItem = item;
    onMeasureItem(this);
    width = pendingwidth;
    height = pendingheight;
  }
}

void TpopUpMenu3::WM_Draw(TmenuItem3* item, TCanvas& canvas, const TRect& box, bool platformSelected) {
  // the canvas of the entry being drawn, bound while it is drawn
  cv = &canvas;
  // Resets cv on every way out, including the early return for a divider.
  struct Unbind {
    TCanvas*& c;
    ~Unbind() { c = nullptr; }
  } unbind{cv};
  bool separator = item->caption == "-";
  cv->font.name = os ? os->fontname() : std::string("Arial");
  // The height comes from the measuring font, so the text drawn fits the box that was measured.
  cv->font.height = measureBm_.canvas().font.height;
  cv->font.styles = item->bold ? fsBold : 0;
  TColor back, text;
  // The order of the tests matters: selected and highlit are looked at before enabled, so a
  // disabled item can still show the highlight.
  if ((platformSelected && !separator && item->id >= 0) || item->selected || item->highlit) {
    back = item->highlit ? Tos::FadeColour(os ? os->selColour : 8409148, clWhite, 50) : (os ? os->selColour : 8409148);
    text = clWhite;
  } else if (item->enabled || separator) {
    back = item->backcolour;
    text = item->fontcolour;
  } else if (item->id < 0) {
    back = RGB(128, 0, 0);
    text = clWhite;
  } else {
    // A specialColour of 0 means none is set, so black cannot be asked for here.
    back = item->specialColour != 0 ? item->specialColour : Tos::FadeColour(defaultBackColour, clBlack, 1);
    text = RGB(170, 170, 170);
  }
  cv->brush.color = back;
  cv->brush.style = TBrushStyle::bsSolid;
  cv->fillRect(box);
  if (separator) {
    cv->pen = TPen{};
    cv->pen.color = RGB(128, 128, 128);
    int y = (box.top + box.bottom) / 2;
    cv->moveTo(box.left, y);
    cv->lineTo(box.right, y);
    return;
  }
  cv->font.color = text;
  cv->setBkMode(TRANSPARENT);
  pendingCaption = item->caption;
  // The handler starts from the plain menu font and the full caption. Whatever it leaves in
  // pendingCaption and in the canvas font is used for the text below; an emptied caption is not
  // drawn.
  if (onDrawItem) {
    pendingItem = item;
    pendingBox = box;
    cv->font.name = os ? os->fontname() : std::string("Arial");
    setFontSize(cv->font, os ? os->fontsize() : 8);
    cv->font.styles = 0;
    pendingCanvas = cv;
    onDrawItem(this);
  }
  pendingCaption = shortened(pendingCaption);
  if (!pendingCaption.empty() && fontman) fontman->VCentredText(*cv, box.left + gp(6), box.top, box.bottom, pendingCaption);
  if (!item->prompt.empty() && fontman) {
    // The caption starts 6 in, so the prompt follows it after a gap of 6, in units of gp.
    int x = box.left + gp(12) + cv->textWidth(pendingCaption);
    if (item->enabled) cv->font.color = platformSelected ? RGB(192, 192, 192) : clBlue;
    fontman->VCentredText(*cv, x, box.top, box.bottom, item->prompt);
  }
}

// Runs its own message loop and returns only when the menu is over, with the chosen id or 0. The
// vector owns the windows and open_ mirrors it level by level, so both are pushed and popped
// together.
int TpopUpMenu3::track(int x, int y) {
  int chosen = 0;
  bool done = false;
  std::vector<std::unique_ptr<TmenuWindow>> windows;
  // Closes the deepest window first and keeps the levels below the given number; 0 closes them
  // all.
  auto closeFrom = [&](size_t level) {
    while (windows.size() > level) {
      windows.back()->hide();
      windows.pop_back();
      open_.pop_back();
    }
  };
  auto openWindow = [&](TplatformMenu* m, int left, int top, int parentEntry) {
    auto w = std::make_unique<TmenuWindow>(this, m);
    w->parentEntry = parentEntry;
    int sw = Application.screenWidth(), sh = Application.screenHeight();
    // A window that would pass the edge is moved back: 200 wide at 900 on a screen of 1000 goes to
    // 800. One larger than the screen starts at 0.
    if (left + w->width() > sw) left = std::max(0, sw - w->width());
    if (top + w->height() > sh) top = std::max(0, sh - w->height());
    w->setBounds(left, top, w->width(), w->height());
    w->show();
    w->bringToFront();
    open_.push_back(w.get());
    windows.push_back(std::move(w));
  };
  auto openSub = [&](size_t level, int entry, bool selectFirst) {
    TmenuWindow* w = windows[level].get();
    auto& e = w->menu_->entries[entry];
    if (!e.sub || e.disabled || e.sub->entries.empty()) return;
    // The window at this level stays open, so w and e remain valid after this call.
    closeFrom(level + 1);
    // Taking off the frame puts the first entry of the sub-menu level with the entry that opens
    // it.
    TPoint p = w->clientToScreen(TPoint{w->width(), w->boxes[entry].top - TmenuWindow::frame});
    // This window is never shown; it is built to learn the width, so that a sub-menu without room
    // on the right can open to the left of its parent.
    TmenuWindow probe(this, e.sub.get());
    int left = p.x;
    if (left + probe.width() > Application.screenWidth()) left = w->left() - probe.width();
    openWindow(e.sub.get(), left, p.y, entry);
    if (selectFirst) windows.back()->step(1);
  };
  auto choose = [&](TmenuWindow* w, int entry) {
    if (!w->selectable(entry)) return false;
    auto& e = w->menu_->entries[entry];
    // The false result tells the callers to try opening the sub-menu instead.
    if (e.sub) return false;
    chosen = static_cast<int>(e.id);
    done = true;
    return true;
  };
  auto levelAt = [&](TPoint pt) -> int {
    // Deeper windows are asked first, since they may lie over their parents.
    for (int i = static_cast<int>(windows.size()) - 1; i >= 0; --i)
      if (windows[i]->visible() && windows[i]->entryAt(pt) >= 0) return i;
    return -1;
  };

  openWindow(menu.get(), x, y, -1);
  if (rightAlign) {
    TmenuWindow* w = windows.back().get();
    // Here x is the right edge: 500 with a window 120 wide gives a left of 380.
    w->setBounds(std::max(0, x - w->width()), w->top(), w->width(), w->height());
  }

  auto previous = Application.onMessage;
  // The hook refers to the locals of track, so it must not stay installed after track returns;
  // Restore sees to that.
  Application.onMessage = [&](TMsg& msg, bool& handled) {
    switch (msg.message) {
      case WM_MOUSEMOVE: {
        handled = true;
        int level = levelAt(msg.pt);
        if (level < 0) return;
        TmenuWindow* w = windows[level].get();
        int entry = w->entryAt(msg.pt);
        // Without this test each small move within an entry would close and reopen its sub-menu.
        if (entry == w->hot) return;
        w->setHot(entry);
        closeFrom(level + 1);
        if (entry >= 0) openSub(static_cast<size_t>(level), entry, false);
        return;
      }
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        // A press on an entry is only swallowed; the choice falls on the release, so pressing,
        // dragging and letting go also works.
        if (levelAt(msg.pt) >= 0) {
          handled = true;
        } else {
          // a click outside ends the menu; the click itself goes on unless it is absorbed
          done = true;
          handled = absorbAfterClick;
          if (!handled && previous) previous(msg, handled);
        }
        return;
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
      case WM_MBUTTONUP: {
        handled = true;
        int level = levelAt(msg.pt);
        // A release outside the entries does nothing, so the release of the press that opened the
        // menu does not close it.
        if (level >= 0) {
          TmenuWindow* w = windows[level].get();
          int entry = w->entryAt(msg.pt);
          if (!choose(w, entry)) openSub(static_cast<size_t>(level), entry, false);
        }
        return;
      }
      case WM_KEYDOWN: {
        handled = true;
        // Keys go to the deepest open window, whatever the mouse is over.
        TmenuWindow* w = windows.back().get();
        switch (static_cast<int>(msg.wParam)) {
          case VK_ESCAPE:
            // Escape steps back one level at a time and ends the menu only at the outermost one.
            if (windows.size() > 1) closeFrom(windows.size() - 1);
            else done = true;
            break;
          case VK_UP: w->step(-1); break;
          case VK_DOWN: w->step(1); break;
          case VK_LEFT:
            if (windows.size() > 1) closeFrom(windows.size() - 1);
            break;
          case VK_RIGHT:
            if (w->hot >= 0) openSub(windows.size() - 1, w->hot, true);
            break;
          case VK_RETURN:
          case VK_SPACE:
            if (w->hot >= 0 && !choose(w, w->hot)) openSub(windows.size() - 1, w->hot, true);
            break;
          default: break;
        }
        return;
      }
      case WM_KEYUP:
      case WM_CHAR:
      case WM_MOUSEWHEEL:
        // Swallowed so that the windows behind the menu do not react to typing or scrolling.
        handled = true;
        return;
      default:
        if (previous) previous(msg, handled);
        return;
    }
  };
  struct Restore {
    std::function<void(TMsg&, bool&)> hook;
    ~Restore() { Application.onMessage = std::move(hook); }
  } restore{previous};
  if (onMenuLoop) onMenuLoop(true);
  while (!done && !Application.terminated()) Application.waitMessages();
  closeFrom(0);
  if (onMenuLoop) onMenuLoop(false);
  return chosen;
}
