/*
 * Draws a row of tabs into an off-screen bitmap, shows beneath it the page of the selected tab,
 * and loads plug-in libraries that add tabs of their own. Selection goes through setSel, which
 * hides the old page, redraws the row, shows the new page and fires the events. Layout goes
 * through doResize, and redrawtabs measures the tab boxes that mouse handling, narrow pages and
 * scrolling then read, so a row has to be drawn before those boxes mean anything. The strip's list
 * holds the tabs as raw pointers that the strip deletes, while pages are merely re-parented. A tab
 * may carry a nested strip, which finds its way back up through its centre tab.
 */
#include "controls/r_edit_tabs.h"

#include "controls/r_edit_button.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_hint.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_tabplugin.h"
#include "platform/p_files.h"
#include "platform/p_module.h"
#include "platform/p_strings.h"
#include "raster/r_Font.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_blend.h"
#include "raster/r_bitmapRaw.h"


#include <algorithm>
#include <cmath>

TColor defaultTabColour = 16775925;

namespace {
constexpr TColor silver = 0xC0C0C0, grey = 0x808080;
int gp(double v) { return os->gp(v); }
// Halves go to the even neighbour under the default rounding mode, so 2.5 gives 2 and 3.5 gives 4.
int R(double v) { return static_cast<int>(std::nearbyint(v)); }
TColor fade(TColor a, TColor b, double p) { return Tos::FadeColour(a, b, p); }
// Called from catch blocks, so a failure while reporting is swallowed here and does not escape
// from the handler that reports.
void info(const std::string& s) {
  try {
    yo(s);
  } catch (...) {
  }
}
}  // namespace

// ---------------------------------------------------------------- Ttab

Ttab::Ttab(Ttabs* host) : fhost(host) {}

Ttab::~Ttab() {
  // a page its creator has freed already is no longer among the strip's children
  if (fpage && fhost) {
    // The page pointer is merely compared with the children, not followed, so the search also
    // works when the page is gone. The strip itself must still be alive, which is why its
    // destructor deletes the tabs in its own body; a cut tab has no host and skips this.
    const auto& kids = fhost->controls();
    if (std::find(kids.begin(), kids.end(), fpage) != kids.end()) fpage->setParent(nullptr);
  }
}

// Puts a page under the tab and gives it its place and visibility. The former page is detached but
// not freed, so whoever made it still has to free it. On a tab without a host the page is just
// remembered, and paste calls this again to attach it.
void Ttab::setPage(TWinControl* value) {
  try {
    if (fpage) fpage->setParent(nullptr);
    fpage = value;
    if (!value || !fhost) return;
    value->setParent(fhost);
    // The class name has to match exactly, so a derived panel that reports another name keeps its
    // own colour.
    if (std::string(value->className()) == "TPanel" || std::string(value->className()) == "TdeadPanel")
      value->setColor(fhost->colour);
    int th = fhost->tabHeight();
    int p = 0;
    if (fwithsubtabs && fsub) {
      // The nested strip takes one row height directly below the tabs and the page starts beneath
      // it: with a row of 20 the nested strip lies at 20 and the page at 40.
      fsub->setBounds(1, th, fhost->width() - 2, th);
      p = th;
    }
    // A tab's maxwidth of -1 asks for the full width even when the strip itself sets a limit.
    bool full = (maxwidth < 1 && fhost->maxWidth < 1) || maxwidth == -1;
    if (full) {
      value->setBounds(fhost->leftIndent + 1, p + th, fhost->width() - fhost->leftIndent - 2,
                       fhost->height() - th - p);
    } else {
      fhost->placeNarrow(this);
      if (selected) fhost->invalidate();
    }
    value->setVisible(selected && !fhost->supressRedraw());
  } catch (...) {
  }
}

// Creating the nested strip needs a host. A tab flagged while it has none gets its strip from the
// next doResize of the host it joins, which calls this with true again. The page is laid out anew
// when the flag changes, since its top edge moves by one row.
void Ttab::setwithsub(bool value) {
  bool changed = value != fwithsubtabs;
  fwithsubtabs = value;
  if (value) {
    if (!fsub && fhost) {
      fsub = std::make_unique<Ttabs>(fhost);
      fsub->setCentre(this);
      int th = fhost->tabHeight();
      fsub->setBounds(1, th, fhost->width() - 2, th);
      fsub->setVisible(selected);
    }
  } else {
    fsub.reset();
  }
  if (changed && fpage) setPage(fpage);
}

// Climbs from the tab to the tab that carries its strip, and so on to the top, and answers true
// when each one is the selection of its host. A tab selected in a nested strip is therefore not
// current while another tab of the outer strip is selected.
bool Ttab::current() const {
  const Ttab* t = this;
  while (t) {
    if (!t->fhost || t->fhost->selected() != t) return false;
    t = t->fhost->centreTab();
  }
  return true;
}

// ---------------------------------------------------------------- Ttabs

Ttabs::Ttabs(TWinControl* aowner) : TQVcontrol(aowner) {
  g = std::make_unique<Tgradient>();
  ffontsize = defaultSize();
  fenabled = true;
  // The width is kept at 1 or more so that the row bitmap exists even before the strip has been
  // given a size.
  bm.setSize(std::max(1, width()), tabHeight());
  bm.canvas().brush.color = clWhite;
  colour = defaultTabColour;
  backcolour = clWhite;
  baseLineColour = clNone;
  backcolour2 = fade(clWhite, clBlack, 2);
  highLightColour = clBlue;
  selTabColour = os->selColour;
  leftBut = std::make_unique<TQVbutton>(this);
  leftBut->option = 3;
  leftBut->bold = true;
  leftBut->onClick = [this](TObject*) { scrollLeft(); };
  rightBut = std::make_unique<TQVbutton>(this);
  rightBut->option = 4;
  rightBut->bold = true;
  rightBut->onClick = [this](TObject*) { scrollRight(); };
  onResize = [this](TWinControl*) { doResize(); };
  onMouseMove = [this](TWinControl*, uint32_t, int x, int y) { mouseMove(x, y); };
  onMouseDown = [this](TWinControl*, TMouseButton b, uint32_t, int x, int y) { mouseDown(b, x, y); };
  onMouseUp = [](TWinControl*, TMouseButton, uint32_t, int, int) {};
  onMouseLeave = [this](TWinControl*) { mouseLeave(); };
}

Ttabs::~Ttabs() {
  // The handlers go first so that neither can run on a strip that is being taken down. The
  // plug-ins are told to finish next, while the tabs still exist.
  onResize = nullptr;
  onMouseLeave = nullptr;
  unloadPlugins();
  for (int i = 0; i < list.count(); ++i) delete static_cast<Ttab*>(list.objects(i));
  list.clear();
}

int Ttabs::defaultSize() const { return os->fontsize(); }

// The row grows in proportion to the font: with a default size of 10, a font of 15 gives 20 * 15 /
// 10 = 30 before gp is applied.
int Ttabs::tabHeight() const {
  int def = defaultSize();
  if (ffontsize == def) return gp(20);
  return gp(20.0 * ffontsize / def);
}

std::string Ttabs::tabFont() const {
  std::string f = os->fontname();
  if (f == "Muli" && fontman->installed("Istok Web")) return "Istok web";
  return f;
}

void Ttabs::makeHelpPicture(int size) {
  // The picture object is made before the resource is read and stays, empty, if reading fails.
  // redrawtabs then finds it present and neither tries nor logs again at each drawing.
  helpbm = std::make_unique<TDIBSection>();
  TrawBitmap24 source;
  if (size <= 0 || !source.loadFromResource("HELPBIG") || !source.hasPixels()) {
    log("the help picture \"HELPBIG\" could not be read");
    return;
  }
  helpbm->setSize(size, size);
  helpbm->fill(clWhite);
  os->BitmapToBox(helpbm->canvas(), source.bitmap(), TRect{0, 0, size, size});
}

// A tab's index must equal its place in the list, because drawTab reads the name through it. Run
// this after each change of order and before the next drawing.
void Ttabs::renumber() {
  for (int i = 0; i < list.count(); ++i) item(i)->index = i;
}

// An index outside the list gives null, which swap, takeOut and copyData rely on as their range
// check.
Ttab* Ttabs::item(int index) const {
  if (index < 0 || index >= list.count()) return nullptr;
  return static_cast<Ttab*>(list.objects(index));
}

int Ttabs::VisibleCount() const {
  int n = 0;
  // For a tab, enabled means shown in the row: tabs without it are neither measured, drawn nor hit
  // by the mouse.
  for (int i = 0; i < count(); ++i)
    if (item(i)->enabled) ++n;
  return n;
}

Ttab* Ttabs::idTab(int32_t id) const {
  int i = IndexOfID(id);
  return i < 0 ? nullptr : item(i);
}

// When several tabs share an id, the one furthest to the left is found.
int Ttabs::IndexOfID(int32_t id) const {
  for (int i = 0; i < count(); ++i)
    if (item(i)->id == id) return i;
  return -1;
}

int Ttabs::IndexOfPage(const TWinControl* p) const {
  for (int i = 0; i < count(); ++i)
    if (item(i)->fpage == p) return i;
  return -1;
}

int Ttabs::indexOf(const Ttab* tab) const {
  for (int i = 0; i < count(); ++i)
    if (item(i) == tab) return i;
  return -1;
}

void Ttabs::setItemid(int32_t id) {
  if (Ttab* t = idTab(id)) setSel(t);
}

// Makes a tab at the end of the row, which the strip will delete. The first tab becomes the
// selection; while redrawing is suppressed it is just noted, without events or a page, and
// setSupressRedraw(false) selects it properly later.
Ttab* Ttabs::add(const std::string& name, const std::string& hint, int32_t id) {
  de = nullptr;
  auto* t = new Ttab(this);
  t->tabcolour = colour;
  t->index = count();
  t->id = id;
  t->hoverCaption = hint;
  list.add(name, t);
  if (count() == 1) {
    if (fsupress)
      fsel = t;
    else
      setSel(t);
  }
  firstTab = 0;
  if (!fsupress) doResize();
  return t;
}

Ttab* Ttabs::insert(int index, const std::string& name) {
  auto owned = std::make_unique<Ttab>(this);
  Ttab* t = owned.get();
  list.insert(index, name, t);   // an index outside the list raises here, the tab freed
  owned.release();
  // The tabs behind the new one have moved up by one, so their indexes are set before anything
  // draws.
  renumber();
  if (count() == 1) setSel(t);
  firstTab = 0;
  doResize();
  return t;
}

namespace {
// Takes the tab at index out of the strip's list and out of its selection, its old selection
// and the pointer's hit; next is the tab to select in its place when it was the selected one
// (the one before it, or the second for the first). Null for an index with no tab.
Ttab* takeOut(Ttabs& tabs, int index, Ttab*& next) {
  Ttab* t = tabs.item(index);
  if (!t) return nullptr;
  next = nullptr;
  if (t == tabs.fsel) {
    // The neighbour is looked up before the list shrinks, so the numbers are the old ones:
    // removing tab 0 picks tab 1, removing tab 2 picks tab 1. Clearing fsel keeps setSel from
    // calling onLeave on the removed tab or hiding its page.
    if (tabs.count() > 1) next = tabs.item(index == 0 ? 1 : index - 1);
    tabs.fsel = nullptr;
  }
  if (tabs.foldsel == t) tabs.foldsel = nullptr;
  if (tabs.hit == t) tabs.hit = nullptr;
  tabs.list.deleteAt(index);
  return t;
}
}  // namespace

void Ttabs::deleteTab(int index) {
  Ttab* next = nullptr;
  Ttab* t = takeOut(*this, index, next);
  if (!t) return;
  // The tab's destructor detaches its page from the strip; the page itself lives on.
  delete t;
  renumber();
  // without a new selection the row is drawn again all the same, or the deleted tab stays in it
  if (next) setSel(next);
  else redrawtabs();
}

// Takes a tab out without deleting it. The caller owns it from then on and has to paste it into a
// strip or delete it.
Ttab* Ttabs::cut(int index) {
  Ttab* next = nullptr;
  Ttab* t = takeOut(*this, index, next);
  if (!t) return nullptr;
  if (t->fpage) {
    t->fpage->hide();
    t->fpage->setParent(nullptr);
  }
  t->fhost = nullptr;
  // a cut tab is nobody's selection: pasted beside another strip's selection, its page would
  // show over that strip's page
  t->selected = false;
  renumber();
  if (next) setSel(next);
  return t;
}

// Takes over a cut tab and owns it again. A first tab becomes the selection directly, not through
// setSel, so onNeedPage and onTab are not fired for it. Its selected flag is set before setPage,
// which shows the page according to that flag.
void Ttabs::paste(const std::string& name, Ttab* tab) {
  if (!tab) return;
  tab->fhost = this;
  tab->index = count();
  list.add(name, tab);
  if (count() == 1) {
    fsel = tab;
    if (!fsupress) tab->selected = true;
  }
  if (tab->fpage) tab->setPage(tab->fpage);
  firstTab = 0;
  if (!fsupress) doResize();
}

void Ttabs::swap(int a, int b) {
  if (!item(a) || !item(b)) return;
  // The selection is held as a pointer and so stays with its tab; the row keeps its old picture
  // until it is next drawn.
  list.exchange(a, b);
  renumber();
}

void Ttabs::clear() {
  for (int i = 0; i < list.count(); ++i) delete static_cast<Ttab*>(list.objects(i));
  list.clear();
  firstTab = 0;
  unloadPlugins();
  // no freed tab stays under the pointer or in the drawn row
  fsel = foldsel = hit = nullptr;
  redrawtabs();
}

void Ttabs::setEnabled(bool value) {
  fenabled = value;
  TWinControl::setEnabled(value);
  grayed = !value;
  redrawtabs();
}

// Fits the bitmap to the new row height but does not draw; the tabs are measured with the new font
// at the next redrawtabs or doResize.
void Ttabs::setFontsize(int32_t value) {
  ffontsize = value;
  bm.setSize(std::max(1, width()), tabHeight());
}

// Lets many tabs be added without a layout for each. Turning suppression off catches up: the noted
// selection goes through the full setSel, then everything is laid out once.
void Ttabs::setSupressRedraw(bool value) {
  fsupress = value;
  if (!value) {
    if (fsel) setSel(fsel);
    doResize();
  }
}

void Ttabs::setCentre(Ttab* value) {
  fcentre = value;
  int d = 0;
  // Counts the nesting depth by climbing through the centre tabs: 0 without one, 1 for a strip
  // inside a top-level tab, 2 for one inside that. Depths below 2 stay white; depth 2 passes 99 to
  // the fade and depth 3 passes 98.
  for (Ttab* t = value; t; t = t->fhost ? t->fhost->centreTab() : nullptr) ++d;
  backcolour = d < 2 ? clWhite : fade(0x800000, clWhite, 101 - d);
  backcolour2 = fade(backcolour, 0x400000, 2);
}

// Joins the domains of the enclosing strips, outermost first. Two parents up lead from a strip
// past its page to the strip around it. With own domain c inside b inside a, the result grows from
// c to b.c to a.b.c. An empty domain, or a control that is not a strip, ends the climb.
std::string Ttabs::helpdomain() const {
  std::string d = fdomain;
  std::string last = fdomain;
  const TWinControl* p = parent() ? parent()->parent() : nullptr;
  while (!last.empty() && p) {
    auto* t = dynamic_cast<const Ttabs*>(p);
    if (!t) break;
    last = t->fdomain;
    if (!last.empty()) d = last + "." + d;
    p = p->parent() ? p->parent()->parent() : nullptr;
  }
  return d;
}

// Makes the strip one pixel wider than asked, 101 for 100. It differs from setBounds by its
// capital letter alone, so take care which of the two is called.
void Ttabs::SetBounds(int left, int top, int w, int h) { TWinControl::setBounds(left, top, w + 1, h); }

void Ttabs::wndProc(TMsg& msg) {
  if (msg.message == WM_RESCALE) {
    // Done here as well as in doResize, because doResize returns at once for a strip without a
    // parent.
    bm.setSize(std::max(1, width()), tabHeight());
    doResize();
    for (TWinControl* c : controls()) {
      // Each child receives its own copy, so a change one child makes to the message does not
      // reach the next.
      TMsg m = msg;
      c->wndProc(m);
    }
    return;
  }
  TQVcontrol::wndProc(msg);
}

// Scrolls forward one tab at a time until the selected tab fits. Each step has to redraw, because
// redrawtabs is what moves the boxes and so yields the new right edge. The loop ends at the latest
// when the selected tab is itself the first one shown.
void Ttabs::scrollIntoView(bool afterLayout) {
  if (!fsel) return;
  int selIndex = indexOf(fsel);
  while (firstTab < selIndex) {
    int right = fsel->tabbox.right;
    bool beyond = afterLayout ? (width() > 300 && right > width())
                              : (width() > 100 && width() < fextent && right > leftBut->left());
    if (!beyond) break;
    ++firstTab;
    redrawtabs();
  }
}

void Ttabs::scrollLeft() {
  // Hidden tabs are stepped over, as stopping at one would leave the row looking unmoved. From the
  // first tab, f becomes -1 and is brought back to 0.
  int f = firstTab - 1;
  while (f > 0 && !item(f)->enabled) --f;
  firstTab = std::max(0, f);
  redrawtabs();
}

void Ttabs::scrollRight() {
  int f = firstTab + 1;
  while (f < count() - 1 && !item(f)->enabled) ++f;
  // The inner maximum covers an empty strip, where count() - 1 is -1 and the result has to be 0.
  firstTab = std::min(f, std::max(0, count() - 1));
  redrawtabs();
}

// Places a page of limited width under its tab, so the tab's box must have been measured first.
// The tab's own limit goes before the strip's, and one that is not smaller than the strip has no
// effect.
void Ttabs::placeNarrow(Ttab* tab) {
  TWinControl* p = tab->fpage;
  if (!p) return;
  int th = tabHeight();
  int maxh = height() - th - 1;
  // A positive tag on the page is its wanted height, used when it is less than the room below the
  // row.
  int h = (p->tag > 0 && p->tag < maxh) ? p->tag : maxh;
  int w = width();
  int mw = 0;
  if (tab->maxwidth > 0 && tab->maxwidth < w)
    mw = tab->maxwidth;
  else if (maxWidth > 0 && maxWidth < w)
    mw = maxWidth;
  TRect r;
  if (mw > 0) {
    // Centred on the tab, then pushed back inside. In a strip 800 wide with a limit of 400, a tab
    // from 700 to 760 gives 730 - 200 = 530; 530 + 400 passes 800, so the page starts at 400. A
    // tab from 100 to 180 gives -60, which the indent, if 0, raises to 0.
    int l = (tab->tabbox.left + tab->tabbox.right) / 2 - mw / 2;
    l = std::max(l, tab->leftIndent);
    if (l + mw > w) l = w - mw;
    r = Bounds(l, th, mw, h);
  } else {
    r = Bounds(leftIndent + pageIndent + 1, th, w - pageIndent - leftIndent - 2, h);
  }
  // redrawtabs comes here at each drawing for the narrow pages, so a page already in place is left
  // alone and not resized again.
  if (p->boundsRect() != r) p->setBounds(r.left, r.top, r.width(), r.height());
  invalidate();
}

void Ttabs::doResize() {
  if (!parent()) return;
  try {
    firstTab = 0;
    bm.setSize(std::max(1, width()), tabHeight());
    if (fcentre) setCentre(fcentre);
    // The row is drawn before the pages are placed, because placeNarrow reads the tab boxes
    // measured there.
    redrawtabs();
    scrollIntoView(true);
    int th = tabHeight();
    for (int i = 0; i < count(); ++i) {
      Ttab* t = item(i);
      if (t->fwithsubtabs) t->setwithsub(true);
      if (t->fpage) {
        int y = t->fwithsubtabs ? th : t->topEdge;
        bool narrow = (maxWidth > 0 || t->maxwidth > 0) && t->maxwidth != -1;
        if (narrow) {
          placeNarrow(t);
        } else {
          try {
            t->fpage->setBounds(leftIndent + pageIndent + 1, th + y, width() - pageIndent - leftIndent - 2,
                                height() - th - y - 1);
          } catch (...) {
            // A page that fails to take its size is reported by class name, and the loop goes on
            // with the other tabs.
            info(t->fpage->className());
          }
        }
      }
      if (t->onResize) t->onResize(t);
    }
    showing = VisibleCount();
    if (!(showing == 1 && fHideSingle)) {
      // Both arrows sit at the right end, left of the help picture if there is one. With a row of
      // 20, k is 14; in a strip 300 wide they start at 272 and 286, or at 252 and 266 when there
      // is a help topic.
      int k = R(th * 0.7);
      int c = helptopic.empty() ? 0 : th;
      leftBut->setBounds(width() - 2 * k - c, 0, k, th);
      rightBut->setBounds(width() - k - c, 0, k, th);
    } else {
      // With a single tab and fHideSingle no row is drawn, so the page moves up to the top edge,
      // or to just under the nested strip.
      for (int i = 0; i < count(); ++i) {
        Ttab* t = item(i);
        if (t->enabled && t->fpage) {
          int top = t->fwithsubtabs ? th : 0;
          t->fpage->setBounds(leftIndent + pageIndent + 1, top, width() - pageIndent - leftIndent - 2,
                              height() - top - 1);
        }
      }
    }
  } catch (...) {
    try {
      errmsg(this, "Ttabs resize");
    } catch (...) {
    }
  }
}

// Measures the tabs and draws the row into the bitmap; the screen follows when the invalidated
// strip is painted. It also sets what others read later: tab boxes, fextent, the state of the
// arrows, and the help and drop-down boxes.
void Ttabs::redrawtabs() {
  showing = VisibleCount();
  // with no tab left to show the row is still drawn, empty: otherwise it would go on showing
  // the tabs just hidden
  if (fsel && !fsel->enabled) {
    for (int i = 0; i < count(); ++i)
      if (item(i)->enabled) {
        // setSel draws the row itself with the new selection, so there is nothing left to do after
        // it.
        setSel(item(i));
        return;
      }
  }
  TCanvas& c = bm.canvas();
  int th = tabHeight();
  int def = defaultSize();
  // The x on which the middle of the row should lie; 0 means the row is not centred and leftIndent
  // stays as it was set.
  centreIndent = 0;
  int parentLeft = parent() ? parent()->left() : 0;
  if (centred) centreIndent = width() / 2 - parentLeft;
  if (fcentre && fcentre->fhost)
    centreIndent = (fcentre->tabbox.left + fcentre->tabbox.right) / 2 - (parentLeft + left());
  int margin = tight ? gp(4.0 * ffontsize / def) : gp(6.0 * ffontsize / def);
  int gap = tight ? 2 : gp(4.0 * ffontsize / def);
  c.font.name = tabFont();
  setFontSize(c.font, ffontsize);
  c.font.styles = 0;
  // Lays the shown tabs out from x without drawing and returns the x behind the last gap. With a
  // text of 50, a margin of 6 and a gap of 4, starting at 2, the box runs from 2 to 64 and the
  // next tab starts at 68. A centred row runs it twice: once from 0 for the width, then at the
  // real start.
  auto measure = [&](int x) {
    for (int i = 0; i < count(); ++i) {
      Ttab* t = item(i);
      if (!t->enabled) continue;
      int w = fontman->BracketTextWidth(c, list[i], t->dynaCaption);
      int icon = (t->onIcon || t->onMenu) ? gp(4) + gp(11) : 0;
      w += icon;
      if (ischoice) w += gp(10);
      if (list[i].empty())
        t->tabbox = TRect{x, 4, x + th - 4, th};
      else
        t->tabbox = TRect{x, 4, x + w + 2 * margin, th};
      if (icon) {
        int iw = gp(11);
        t->iconRect = TRect{t->tabbox.right - iw - gp(4), t->tabbox.top + gp(3), t->tabbox.right - gp(4),
                            t->tabbox.top + gp(3) + iw};
        if (t->onMenu) {
          // The button is made once and reused. onMenu is called with it right away, so the
          // handler must expect one call before any click.
          if (!t->menuBut) {
            t->menuBut = std::make_unique<Tbutton>(this);
            t->menuBut->option = 6;
            t->menuBut->onClick = t->onMenu;
            t->onMenu(t->menuBut.get());
          }
          t->menuBut->setBounds(t->iconRect.left, t->iconRect.top, t->iconRect.width(), t->iconRect.height() + 2);
          t->menuBut->show();
        }
      }
      t->leftx = x;
      x = t->tabbox.right + gap;
    }
    return x;
  };
  if (centreIndent != 0) {
    int end = measure(0);
    // Centred, then kept 8 pixels clear of the right edge, then not below 0. With the centre at
    // 200 and an end of 104 the indent is 150; in a bitmap 240 wide, 254 passes 232, so it becomes
    // 128.
    leftIndent = centreIndent - (end - 4) / 2;
    if (leftIndent + end > bm.width() - 8) leftIndent = bm.width() - 8 - end;
    leftIndent = std::max(0, leftIndent);
  }
  int x = leftIndent + 2;
  c.brush.color = backcolour;
  c.brush.style = TBrushStyle::bsSolid;
  c.fillRect(TRect{0, 0, bm.width(), th});
  g->gradBox(c, TRect{0, th / 2, bm.width(), th}, backcolour, backcolour2);
  c.pen = TPen{};
  c.pen.color = baseLineColour != clNone ? baseLineColour : fade(backcolour2, 0x400000, 3);
  c.moveTo(0, th - 1);
  c.lineTo(bm.width(), th - 1);
  TRect clip{leftIndent, 0, bm.width(), th};
  c.selectClipRect(&clip);
  c.font.color = clBlack;
  c.setTextAlign(TA_CENTER | TA_TOP);
  if (!(showing == 1 && fHideSingle)) {
    x = measure(x);
    int shift = 0;
    // Scrolling moves all boxes left by the start of the first tab to show: if that starts at 130,
    // a box from 130 to 190 lands at 0 to 60. measure has just set the boxes afresh, so shifts do
    // not add up from one drawing to the next.
    if (firstTab > 0 && item(firstTab)) shift = item(firstTab)->leftx;
    for (int i = 0; i < count(); ++i) {
      Ttab* t = item(i);
      if (!t->enabled) continue;
      if (shift) {
        t->tabbox.left -= shift;
        t->tabbox.right -= shift;
        t->iconRect.left -= shift;
        t->iconRect.right -= shift;
      }
      drawTab(c, t, t->tabbox);
    }
    if (!caption.empty()) {
      c.font.styles = fsBold;
      c.font.color = 0xEAC8AC;
      setFontSize(c.font, os->fontsize(10));
      c.setBkMode(TRANSPARENT);
      fontman->VCentredText(c, x + 12, th / 2, caption);
      c.font.styles = 0;
      setFontSize(c.font, ffontsize);
    }
    if (!helptopic.empty()) {
      helpbox = TRect{bm.width() - th + 2, 1, bm.width() - 2, th - 3};
      c.brush.color = backcolour;
      c.fillRect(helpbox);
      if (!helpbm) makeHelpPicture(th - 4);
      if (!helpbm->empty()) os->BitmapToBox(c, *helpbm, helpbox, helpbm->pixel(1, 1));
    }
    // The clip has to go before the next step, since the name of the carrying tab is written to
    // the left of the first tab, where the clip may cut it off.
    c.selectClipRect(nullptr);
    if (fcentre && count() > 0) {
      Ttab* first = nullptr;
      for (int i = 0; i < count() && !first; ++i)
        if (item(i)->enabled) first = item(i);
      if (first && fcentre->fhost) {
        c.font.color = silver;
        c.setBkMode(TRANSPARENT);
        c.setTextAlign(TA_RIGHT | TA_TOP);
        // The text is aligned by its right edge, so it ends here, and further left when the
        // drop-down box needs the space between.
        int ex = first->tabbox.left - gp(10) - (withDropDown ? th : 0);
        int ty = (first->tabbox.top + first->tabbox.bottom - c.textHeight("A")) / 2;
        c.textOut(ex, ty, fcentre->fhost->name(fcentre->index));
        c.setTextAlign(TA_LEFT | TA_TOP);
      }
    }
    // The length of the whole row before scrolling, so whether arrows are needed does not depend
    // on how far the row is scrolled now.
    fextent = x - 4;
    int avail = width() - (helptopic.empty() ? 0 : th);
    bool scroll = avail < fextent;
    leftBut->setVisible(scroll);
    rightBut->setVisible(scroll);
    Ttab* lastTab = nullptr;
    for (int i = count() - 1; i >= 0 && !lastTab; --i)
      if (item(i)->enabled) lastTab = item(i);
    // Compared after the shift: the right arrow works as long as the last shown tab still reaches
    // beyond the left arrow.
    rightBut->setEnabled(lastTab && leftBut->left() < lastTab->tabbox.right);
    leftBut->setEnabled(firstTab > 0);
    if (withDropDown && count() > 1) {
      Ttab* first = item(0);
      int b = R(th * 0.7);
      int l = std::max(0, first->tabbox.left - gp(2) - b);
      dropBox = TRect{l, first->tabbox.top, l + b, th};
      c.brush.color = 0xEAC8AC;
      c.brush.style = TBrushStyle::bsSolid;
      c.pen = TPen{};
      c.pen.color = clWhite;
      tabOutline(c, dropBox);
      for (int y = dropBox.top + 3; y < dropBox.bottom; y += 3) {
        c.moveTo(dropBox.left + gp(3), y);
        c.lineTo(dropBox.right - gp(3), y);
      }
    }
    if (!DrawOnly)
      for (int i = 0; i < count(); ++i) {
        Ttab* t = item(i);
        // Narrow pages hang under their tabs, so they follow once the boxes have their scrolled
        // positions.
        if (t->fpage && (maxWidth > 0 || t->maxwidth > 0) && t->maxwidth != -1) placeNarrow(t);
      }
    if (onPostDraw) onPostDraw(c);
  } else {
    // a lone tab not drawn: the clip goes, or the next fill of the row would be clipped, and
    // the arrows of an earlier row and the row on the screen go with the tabs
    c.selectClipRect(nullptr);
    leftBut->hide();
    rightBut->hide();
  }
  invalidate(TRect{0, 0, width(), th});
}

void Ttabs::tabOutline(TCanvas& c, const TRect& r) {
  // A pen width of 0 counts as 1. The width widens the cut at the top right corner: with 1, the
  // slope runs from right - 2 at the top to top + 2 at the right.
  int p = std::max(1, c.pen.width);
  TPoint shape[7] = {{r.left, r.bottom},          {r.left, r.top + 2},         {r.left + 2, r.top},
                     {r.right - p - 1, r.top},    {r.right, r.top + p + 1},    {r.right, r.bottom - 1},
                     {r.left, r.bottom - 1}};
  c.polygon(shape, 7);
}

void Ttabs::drawCentreVtab(TCanvas& c) {
  if (!fsel || !fsel->enabled) return;
  // the selected tab is drawn one pixel inside its box
  const TRect& b = fsel->tabbox;
  // The caller goes on drawing with its own pen, so it is put back at the end.
  TPen keep = c.pen;
  c.pen = TPen{};
  c.pen.width = 2;
  c.pen.color = clBlue;
  int mid = (b.left + 1 + b.right - 1) / 2;
  c.moveTo(mid, b.top + 1);
  c.lineTo(mid, gp(1));
  c.lineTo(0, gp(1));
  c.pen = keep;
}

void Ttabs::drawTab(TCanvas& c, Ttab* t, const TRect& r0) {
  int th = tabHeight();
  bool sel = t == fsel;
  TRect r = r0;
  c.pen = TPen{};
  c.brush.style = TBrushStyle::bsSolid;
  TColor textColour;
  if (sel) {
    r = TRect{r0.left + 1, r0.top + 1, r0.right - 1, r0.bottom};
    if (grayed) {
      c.pen.color = silver;
      c.brush.color = 0xDCDCDC;
    } else {
      c.pen.color = t->selectColour != clNone ? t->selectColour : highLightColour;
      c.brush.color = selTabColour;
    }
    textColour = clWhite;
  } else {
    if (grayed)
      c.pen = os->dottedpen(silver);
    else
      c.pen.color = grey;
    c.brush.color = list[t->index].empty() ? t->tabcolour : fade(t->tabcolour, clBlack, 2);
    textColour = grayed ? grey : t->fontcolour;
  }
  tabOutline(c, r);
  if (t->onIcon) t->onIcon(t);
  if (sel && fcentre) {
    TPen keep = c.pen;
    c.pen = TPen{};
    c.pen.width = 2;
    c.pen.color = grayed ? silver : fade(clBlue, clWhite, 60);
    int mid = (r.left + r.right) / 2;
    c.moveTo(centreIndent, 0);
    c.lineTo(centreIndent, 2);
    c.lineTo(mid, 2);
    c.lineTo(mid, r.top);
    c.pen = keep;
  }
  if (sel && withCentreVtab) drawCentreVtab(c);
  // the row starts centred; the mark and the caption are placed by their left edge
  c.setTextAlign(TA_LEFT | TA_TOP);
  int choice = 0;
  if (ischoice) {
    choice = gp(10);
    c.font.color = sel ? 0x00B400 : 0xC8C8FF;
    c.setBkMode(TRANSPARENT);
    symbolOut(c, "Wingdings", sel ? 164 : 161, r.left + gp(3), (r.top + r.bottom) / 2 - c.textHeight("A") / 2);
  }
  const std::string& name = list[t->index];
  int iconW = (t->onIcon || t->onMenu) ? gp(11) : 0;
  c.setBkMode(TRANSPARENT);
  c.font.name = tabFont();
  setFontSize(c.font, ffontsize);
  if (!name.empty()) {
    int bw = fontman->BracketTextWidth(c, name, t->dynaCaption);
    // The caption is centred in what the choice mark and the icon leave free. In a box from 0 to
    // 80 with a mark of 10, an icon of 11 and a text of 40, it starts at (80 + 10 - 11 - 40) / 2 =
    // 19.
    int x = (r.left + r.right + choice - iconW - bw) / 2;
    int y = (r.top + r.bottom) / 2;
    auto out = [&](int dx, int dy, TColor col) {
      c.font.color = col;
      fontman->VcentredBracketText(c, x + dx, y + dy, name, t->dynaCaption);
    };
    if (grayed) {
      // White copies up-left and down-right of the text give the engraved look of a disabled tab;
      // the grey one has to come last to lie on top.
      out(-1, -1, clWhite);
      out(1, 1, clWhite);
      out(0, 0, 0xB4B4B4);
    } else {
      out(0, 0, textColour);
    }
  } else if (!t->onIcon) {
    c.brush.color = t->fontcolour;
    c.brush.style = TBrushStyle::bsSolid;
    // A tab with neither a name nor an icon handler shows a plus sign made of two bars. In a box
    // 36 by 36, e is 18, b is 3 and pp is 15, so each bar is 12 long and 6 thick.
    int e = (r.right - r.left) / 2, b = e / 6, pp = e - b;
    c.fillRect(TRect{r.left + 4 * b, r.top + pp, r.right - 4 * b, r.bottom - pp});
    c.fillRect(TRect{r.left + pp, r.top + 4 * b, r.right - pp, r.bottom - 4 * b});
  }
  (void)th;
}

namespace {
// the cross-hatch beside and below a narrow page
constexpr TColor narrowHatch = 0xFFFCF8, narrowGround = 0xFFF5EB;
}  // namespace

void Ttabs::paint(TCanvas& c) {
  TQVcontrol::paint(c);
  int th = tabHeight();
  // below the row the strip shows its owner's colour where no page covers it: the window
  // system here erases no background before a paint
  c.brush.color = parent() ? parent()->color() : dlgColour;
  c.brush.style = TBrushStyle::bsSolid;
  c.fillRect(TRect{0, th, width(), height()});
  // the hover tint is drawn here too: the window system here paints a control only from its
  // paint event, so the hover repaint reaches the screen through it
  PaintTabs(c);
  Ttab* s = fsel;
  bool narrow = s && (maxWidth > 0 || s->maxwidth > 0) && s->maxwidth != -1;
  if (narrow) {
    if (s->fpage) {
      TRect pr = s->fpage->boundsRect();
      leftRect = TRect{0, th, pr.left, height()};
      rightRect = TRect{pr.right, th, width(), height()};
      os->NullFill(c, leftRect, narrowHatch, narrowGround);
      os->NullFill(c, rightRect, narrowHatch, narrowGround);
      os->NullFill(c, TRect{pr.left, pr.bottom, pr.right, height()}, narrowHatch, narrowGround);
      c.pen = TPen{};
      c.pen.color = silver;
      c.moveTo(pr.left - 1, th);
      c.lineTo(pr.left - 1, pr.bottom);
      c.lineTo(pr.right, pr.bottom);
      c.lineTo(pr.right, th - 1);
    } else {
      os->NullFill(c, TRect{0, th, width(), height()}, narrowHatch, narrowGround);
    }
  }
  if (withCentreVtab) drawCentreVtab(c);
  if (onPostPaint) onPostPaint(c);
  if (s && s->onPostPaint) s->onPostPaint(c);
}

void Ttabs::PaintTabs(TCanvas& c) {
  // While the arrows show, the row is copied and tinted only as far as the left one, so no tab is
  // painted beneath them.
  int w = leftBut->visible() ? leftBut->left() : bm.width();
  c.stretchDraw(TRect{0, 0, w, bm.height()}, bm, TRect{0, 0, w, bm.height()}, false);
  if (hit && hit->enabled && fenabled) {
    TRect r = hit->tabbox;
    r.right = std::min(r.right, w);
    os->blend->Tint(c, r, clRed, 3);
  }
}

void Ttabs::mouseMove(int x, int y) {
  Ttab* old = hit;
  hit = nullptr;
  if (helpbox.contains(x, y)) {
    setCursor(crHandPoint);
    return;
  }
  if (fenabled)
    for (int i = 0; i < count(); ++i) {
      Ttab* t = item(i);
      // If boxes overlap, the later tab wins; mouseDown searches from the end and so picks the
      // same one that is highlighted.
      if (t->enabled && t->tabbox.contains(x, y)) hit = t;
    }
  if (!hit) {
    setCursor(crDefault);
    if (ph) {
      ph->hide();
      ph->bm = nullptr;
    }
  } else if ((!hit->hoverCaption.empty() || hit->hoverBm) && (hit != fsel || hit->alwaysShowHint)) {
    setCursor(crHandPoint);
    if (!ph) ph = std::make_unique<TPopHint>(this);
    ph->closeOnMouse = closeOnMouse;
    TPoint at = clientToScreen(TPoint{hit->tabbox.left, hit->tabbox.bottom});
    if (!hit->hoverBm) {
      // The hint is shown again only for a different text, so moving within one tab does not make
      // it flicker.
      if (hit->hoverCaption != ph->caption) {
        ph->hide();
        ph->withborder = true;
        ph->setColor(0xE6FFFF);
        ph->show(at.x, at.y, hit->hoverCaption);
      }
    } else if (hit->hoverBm != ph->bm && hit != fsel) {
      ph->hide();
      ph->withborder = true;
      ph->setColor(0xE6FFFF);
      ph->showBelow(at.x, at.y, hit->hoverBm, hit->hoverCaption);
      // The click on the hint comes later, when hit may already be another tab or null, so the tab
      // is captured by itself.
      Ttab* target = hit;
      ph->onHintDown = [this, target](TWinControl*, TMouseButton, uint32_t, int, int) {
        // the tab may have been deleted while its hint stayed open
        if (indexOf(target) >= 0) setSel(target);
      };
      ph->setCursor(crHandPoint);
    }
  } else {
    setCursor(crHandPoint);
    if (ph) {
      ph->hide();
      ph->bm = nullptr;
    }
  }
  if (hit != old) invalidate(TRect{0, 0, width(), tabHeight()});
}

void Ttabs::mouseDown(TMouseButton b, int x, int y) {
  if (b == TMouseButton::mbRight || !fenabled) return;
  for (int i = count() - 1; i >= 0; --i) {
    Ttab* t = item(i);
    if (t->enabled && t->tabbox.contains(x, y)) {
      setSel(t);
      return;
    }
  }
}

void Ttabs::mouseLeave() {
  hit = nullptr;
  if (ph) {
    TWinControl* over = Application.controlAtPos(Application.cursorPos());
    // A picture hint stays open when the pointer has moved onto it, since clicking it selects its
    // tab.
    bool onHint = over && (over == ph.get() || over->parent() == ph.get()) && ph->bm;
    if (!onHint) ph->hide();
  }
  invalidate(TRect{0, 0, width(), tabHeight()});
}

// Makes a tab the selection and shows its page; choosing the selected tab again runs the same
// steps, onLeave included. Messages are processed at several points, so other events can run
// before this returns, and callers should read the selection anew afterwards.
void Ttabs::setSel(Ttab* tab) {
  if (!tab) return;
  // Holds the step reached, which the handler at the end reports to show where a selection failed.
  std::string marker = "a";
  try {
    baseLineColour = tab->baseLineColour != clNone ? tab->baseLineColour : 0xC0C0C0;
    if (ph) {
      ph->hide();
      ph->bm = nullptr;
    }
    Application.processMessages();
    hit = nullptr;
    marker = "a-a1";
    // A page can be made on demand here, before the selection changes: if the handler throws, fsel
    // and the page on view are still the old ones.
    if (!tab->fpage && tab->onNeedPage) {
      try {
        tab->onNeedPage(tab);
      } catch (...) {
        return;
      }
    }
    marker = "a1";
    foldsel = fsel;
    if (foldsel) {
      try {
        if (foldsel->onLeave) foldsel->onLeave(foldsel);
      } catch (...) {
        info("bb");
      }
      if (foldsel->fpage) foldsel->fpage->hide();
    }
    if (onPreSelect) onPreSelect(tab);
    fsel = tab;
    marker = "b";
    // A menu tab is marked as selected and reported through onTab, but the steps that draw the row
    // and show a page are left out.
    if (tab->isMenu) {
      for (int i = 0; i < count(); ++i) item(i)->selected = item(i) == tab;
      try {
        if (onTab) onTab(tab);
      } catch (...) {
      }
      return;
    }
    // The flags are set before messages are processed, so code that runs then already sees the new
    // selection.
    for (int i = 0; i < count(); ++i) item(i)->selected = item(i) == tab;
    redrawtabs();
    Application.processMessages();
    marker = "c";
    int th = tabHeight();
    for (int i = 0; i < count(); ++i) {
      Ttab* t = item(i);
      marker = "a2 " + std::to_string(i);
      t->selected = t == tab;
      if (t->fpage) {
        // onPreDisplay comes before the page is made visible, so the handler can still prepare it
        // unseen.
        if (t == tab && t->onPreDisplay) t->onPreDisplay(t->fpage);
        t->fpage->setVisible(t == tab);
      }
      if (t->fsub) {
        marker = "a3 " + std::to_string(i);
        t->fsub->setCentre(t);
        t->fsub->setBounds(1, th, width() - 2, th);
        t->fsub->setVisible(t == tab);
      }
    }
    tab->enabled = true;
    // Of the tabs sharing a positive group number, just the selected one stays in the row: with
    // tabs 2, 3 and 4 in group 1, selecting 3 hides 2 and 4.
    if (tab->group > 0)
      for (int i = 0; i < count(); ++i)
        if (item(i)->group == tab->group) item(i)->enabled = item(i) == tab;
    marker = "c1";
    scrollIntoView(false);
    marker = "d";
    // A nested strip without its own onTab reports to the strip around it, so that handler can
    // receive tabs that are not in its own strip's list.
    try {
      if (onTab)
        onTab(tab);
      else if (fcentre && fcentre->fwithsubtabs && fcentre->fhost && fcentre->fhost->onTab)
        fcentre->fhost->onTab(tab);
    } catch (...) {
    }
    tab->openedFromMenu = false;
    // The page of a plug-in tab adopts its foreign window again each time it is shown.
    if (auto* host = dynamic_cast<TtabHost*>(tab->fpage)) {
      try {
        host->refresh();
      } catch (...) {
        info("tabs setsel");
      }
    }
    marker = "e";
    if (tab->onResize) tab->onResize(tab);
    marker = "ee";
    if (tab->fpage && tab->fpage->visible()) {
      for (TWinControl* ch : tab->fpage->controls())
        if (auto* cb = dynamic_cast<TcomboBox*>(ch)) {
          try {
            cb->AbandonEdit();
          } catch (...) {
            info("tabs set sel 3");
            break;
          }
        }
      if (auto* q = dynamic_cast<TQVcontrol*>(tab->fpage)) {
        try {
          q->reenter();
        } catch (...) {
          info("tabs set sel 4");
        }
      }
    }
    marker = "f";
    if (!suppressProcessmessages) Application.processMessages();
    if (onPageShown) onPageShown(tab);
  } catch (...) {
    info("tabs setsel 2: " + marker);
  }
}

// Lays out this strip, then the strips that are direct children of its pages and the nested
// strips, each going down in the same way. A strip deeper inside a page's other controls is not
// reached.
void Ttabs::repairSize() {
  doResize();
  if (editdebug) info(list.text());
  bool firstPage = true;
  for (int i = 0; i < count(); ++i) {
    Ttab* t = item(i);
    if (t->fpage && editdebug && firstPage) info(t->fpage->className());
    if (t->fpage) firstPage = false;
    if (t->fpage)
      for (TWinControl* c : t->fpage->controls())
        if (auto* s = dynamic_cast<Ttabs*>(c)) s->repairSize();
    if (t->fwithsubtabs && t->fsub) t->fsub->repairSize();
  }
}

// ---------------------------------------------------------------- plug-in tabs

TtabHost::TtabHost(TWinControl* aowner, intptr_t window) : TWinControl(aowner), w(window) {
  onResize = [](TWinControl* self) { fitForeignWindow(self); };
}

TtabHost::~TtabHost() {
  // The resize handler is removed first so that it cannot fit a window that is being released; the
  // release happens while the host still exists.
  onResize = nullptr;
  releaseForeignWindow(this);
}

bool TtabHost::refresh() { return adoptForeignWindow(this, w); }

namespace {
// A plain function, because plug-ins call it through a C function pointer. The strip argument must
// be the pointer stored in the host record, as it is cast back without a check.
intptr_t pluginCopyData(void* strip, uint32_t kind, const void* data, uint32_t length) {
  return static_cast<Ttabs*>(strip)->copyData(kind, data, length);
}

}  // namespace

intptr_t Ttabs::copyData(uint32_t kind, const void* data, uint32_t length) {
  if (kind == 0) {
    if (!data && length > 0) return -1;
    // The length is in bytes and the conversion wants UTF-16 units, so 10 bytes give 5 units and
    // an odd last byte is dropped.
    std::string name = utf8FromUtf16(static_cast<const char16_t*>(data), length / 2);
    return add(name)->index;
  }
  if (kind == 1) {
    // In this kind the length carries the tab index; item turns one outside the list into the -1
    // answer.
    Ttab* t = item(static_cast<int>(length));
    if (!t || !data) return -1;
    auto host = std::make_unique<TtabHost>(this, *static_cast<const intptr_t*>(data));
    t->setPage(host.get());
    // The strip's hosts list owns the host, while the tab just points to it, so deleting the tab
    // does not free the host.
    hosts.push_back(std::move(host));
    return 0;
  }
  return -1;
}

void Ttabs::setDLLprefix(const std::string& value) {
  fDLLprefix = value;
  // An empty prefix would match every library in the folder, so it loads none.
  if (value.empty()) return;
  // only the program's own folder: never the configuration folder or a search path
  std::string dir = programFolder();
  TStringList files;
  Tos::ShortFileList(dir, "so", files);
  if (!pluginHost_) {
    // Kept as a member and made once, because the plug-ins receive its address and may use it for
    // as long as they are loaded.
    pluginHost_ = std::make_unique<TtabPluginHost>();
    pluginHost_->strip = this;
    pluginHost_->copyData = pluginCopyData;
  }
  for (int i = 0; i < files.count(); ++i) {
    const std::string& f = files[i];
    if (f.compare(0, value.size(), value) != 0) continue;
    void* m = loadModule(dir + f);
    if (!m) {
      log("tab plug-in " + f + ": " + moduleError());
      continue;
    }
    auto entry = reinterpret_cast<TtabPluginEntry>(moduleSymbol(m, "qv"));
    if (!entry) {
      freeModule(m);
      continue;
    }
    // The handle is stored before the first call, so unloadPlugins also reaches a library that
    // adds tabs or fails while it starts.
    h.push_back(m);
    dll = entry;
    TForm* main = Application.mainForm();
    entry(this, TAB_PLUGIN_START, reinterpret_cast<intptr_t>(main), 0);
    entry(this, TAB_PLUGIN_WINDOW, reinterpret_cast<intptr_t>(pluginHost_.get()), 0);
  }
}

void Ttabs::unloadPlugins() {
  for (void* m : h) {
    // Only the handles are kept, so the entry is looked up again. The unload call has to come
    // before freeModule, after which the library's code is no longer there to be called.
    if (auto entry = reinterpret_cast<TtabPluginEntry>(moduleSymbol(m, "qv"))) entry(this, TAB_PLUGIN_UNLOAD, 0, 0);
    freeModule(m);
  }
  // With the list empty a second call does nothing, as when clear is followed by the destructor.
  h.clear();
  dll = nullptr;
}
