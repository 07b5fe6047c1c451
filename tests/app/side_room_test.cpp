// The side bars at the window's smallest size, middle ones and 1920 x 1080: with each item
// opened by a click on its caption, the controls that show a caption or text each have their
// own room. Their own boxes are walked from the page's left column and checked pairwise, and
// each must lie inside the column and inside every control it stands in (a row outside its
// panel is cut off or drawn under the next caption).
#include "analysis/r_analysisPage.h"
#include "app/s3_Utility.h"
#include "app/s3_mapPage.h"
#include "app/s3_toolPanel.h"
#include "project/s3_treeEdit.h"
#include "app_fixture.h"
#include "controls/r_edit_sidebar.h"
#include "controls/r_edit_subsidebar.h"
#include "controls/r_edit_scroll.h"
#include "controls/r_edit_tabs.h"
#include "landscape/s3_photo.h"
#include "landscape/s3_photo_page.h"
#include "landscape/s3_photo_panels.h"
#include "landscape/silvanta3main_preview.h"
#include "mapview/r_viewPanel2.h"
#include "raster/r_BitBase.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_wic.h"

#include <set>
#include <sstream>

namespace {
struct Shown {
  TWinControl* c;
  TRect box;   // in the column's coordinates
};

TRect inColumn(TWinControl* column, TWinControl* c, TRect r) {
  TPoint o = c->clientToScreen(TPoint{0, 0}), base = column->clientToScreen(TPoint{0, 0});
  return TRect{r.left + o.x - base.x, r.top + o.y - base.y, r.right + o.x - base.x, r.bottom + o.y - base.y};
}

std::string describe(TWinControl* c, const TRect& r) {
  std::ostringstream s;
  s << c->className();
  if (auto* it = dynamic_cast<TsideItem*>(c)) s << " \"" << it->caption << "\"";
  else if (auto* sub = dynamic_cast<TsubSideItem*>(c)) s << " \"" << sub->caption() << "\"";
  else if (!c->caption().empty()) s << " \"" << c->caption() << "\"";
  s << " (" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
  return s.str();
}

// the caption strip of a control that writes its caption above what it holds, else none
bool strip(TWinControl* c, TRect& r) {
  if (auto* it = dynamic_cast<TsideItem*>(c)) r = TRect{0, 0, c->width(), it->capHt};
  else if (auto* sub = dynamic_cast<TsubSideItem*>(c)) r = TRect{0, 0, c->width(), sub->capHt};
  else if (auto* p = dynamic_cast<Tpreview*>(c)) r = TRect{0, 0, c->width(), p->capHt};
  else return false;
  return true;
}

TRect common(const TRect& a, const TRect& b) {
  return TRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
}

// what shows: controls that hold none that show are taken whole, containers by their strip;
// a scrolling container shows what lies in its view, the rest is scrolled away, not cut
void collect(TWinControl* column, TWinControl* c, const std::set<TWinControl*>& skip, const TRect& view,
             std::vector<Shown>& out) {
  if (!c->visible() || skip.count(c) || c->width() <= 0 || c->height() <= 0) return;
  bool holds = false;
  for (TWinControl* k : c->controls())
    if (k->visible() && k->width() > 0 && k->height() > 0) holds = true;
  TRect r;
  if (!holds) r = TRect{0, 0, c->width(), c->height()};
  else if (!strip(c, r)) r = TRect{};
  if (!r.isEmpty()) {
    const TRect seen = common(inColumn(column, c, r), view);
    if (!seen.isEmpty()) out.push_back(Shown{c, seen});
  }
  TRect inner = view;
  if (dynamic_cast<TVscrollControl2*>(c)) inner = common(view, inColumn(column, c, c->clientRect()));
  for (TWinControl* k : c->controls()) collect(column, k, skip, inner, out);
}

void scrollers(TWinControl* c, std::vector<TVscrollControl2*>& out) {
  if (!c->visible()) return;
  if (auto* s = dynamic_cast<TVscrollControl2*>(c)) out.push_back(s);
  for (TWinControl* k : c->controls()) scrollers(k, out);
}

bool within(TWinControl* outer, TWinControl* c) {
  for (TWinControl* p = c->parent(); p; p = p->parent())
    if (p == outer) return true;
  return false;
}

bool overlap(const TRect& a, const TRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// every fault of the column's boxes, one line each; the column is the first `width` pixels
// of `page` from its top, without the controls in skip
std::vector<std::string> crowding(TWinControl* page, int width, const std::set<TWinControl*>& skip) {
  std::vector<Shown> shown;
  const TRect everywhere{-100000, -100000, 100000, 100000};
  for (TWinControl* k : page->controls()) collect(page, k, skip, everywhere, shown);
  std::vector<std::string> faults;
  const TRect column{0, 0, width, page->height()};
  // what a scrolling container holds below its view can be scrolled to
  std::vector<TVscrollControl2*> scrolling;
  for (TWinControl* k : page->controls())
    if (!skip.count(k)) scrollers(k, scrolling);
  for (TVscrollControl2* s : scrolling) {
    for (TWinControl* k : s->panel()->controls())
      if (k->visible() && k->top() + k->height() > s->panel()->height())
        faults.push_back(describe(k, inColumn(page, k, k->clientRect())) + " lies below the scroll range of " +
                         describe(s, inColumn(page, s, s->clientRect())));
    if (s->panel()->height() > s->height() && !s->scrollBarVisible())
      faults.push_back(describe(s, inColumn(page, s, s->clientRect())) + " holds more than it shows, without a scroll bar");
  }
  for (const Shown& s : shown) {
    bool inside = s.box.left >= column.left && s.box.top >= column.top && s.box.right <= column.right &&
                  s.box.bottom <= column.bottom;
    for (TWinControl* p = s.c->parent(); inside && p && p != page; p = p->parent()) {
      const TRect pb = inColumn(page, p, TRect{0, 0, p->width(), p->height()});
      inside = s.box.left >= pb.left && s.box.top >= pb.top && s.box.right <= pb.right && s.box.bottom <= pb.bottom;
      if (!inside) faults.push_back(describe(s.c, s.box) + " reaches outside " + describe(p, pb));
    }
    if (!inside && faults.empty()) faults.push_back(describe(s.c, s.box) + " reaches outside the column");
  }
  for (size_t i = 0; i < shown.size(); ++i)
    for (size_t j = i + 1; j < shown.size(); ++j) {
      const Shown &a = shown[i], &b = shown[j];
      if (within(a.c, b.c) || within(b.c, a.c)) continue;
      if (overlap(a.box, b.box)) faults.push_back(describe(a.c, a.box) + " overlaps " + describe(b.c, b.box));
    }
  return faults;
}

// the first faults, enough to tell what crowds what
std::string lines(const std::vector<std::string>& v) {
  std::string s;
  for (size_t i = 0; i < v.size() && i < 8; ++i) s += v[i] + "\n";
  if (v.size() > 8) s += "and " + std::to_string(v.size() - 8) + " more\n";
  return s;
}

class SideRoomTest : public AppTest {
protected:
  void SetUp() override {
    AppTest::SetUp();
    writePathsList("terrain=" + sampleTerrain() + "\r\n");
    ASSERT_TRUE(start());
    openWindow();
  }
  // the item opened as the user opens it: a click on its caption
  void openItem(TsideBar& bar, int code) {
    TsideItem* it = bar.find(code);
    ASSERT_NE(it, nullptr) << code;
    if (!it->open()) click(it, it->width() / 2, it->capHt / 2);
    Application.processMessages();
    EXPECT_TRUE(it->open()) << it->caption;
  }
  // an open item is as tall as its panel asks, cut only to the room the bar has (one that fills
  // the room is left out); what it holds scrolls only when it is cut to that room
  void fullHeight(TsideBar& bar, const std::string& where) {
    TsideItem* it = bar.getSel();
    if (!it || it->defaultHeight != 0) return;
    const int room = std::max(it->capHt, bar.getMaxHeight() + it->capHt);
    EXPECT_EQ(it->height(), std::min(it->openHeight(), room)) << where << ", " << it->caption << " open";
    std::vector<TVscrollControl2*> inside;
    if (it->panel()) scrollers(it->panel(), inside);
    for (TVscrollControl2* s : inside)
      if (s->scrollBarVisible()) {
        EXPECT_EQ(it->height(), room) << where << ", " << it->caption << " open: its rows scroll in an item the bar "
                                      << "has more room for";
      }
  }
  // the window given a size as the window system gives it, not through the caption's buttons:
  // the page follows
  void resize(int w, int h) {
    form->setBounds(0, 0, w, h);
    waitFor([&] { return form->mapPage->boundsRect() == form->clientrect(); });
    Application.processMessages();
    EXPECT_EQ(form->mapPage->boundsRect(), form->clientrect());
  }
};
}  // namespace

TEST_F(SideRoomTest, EveryCaptionOfTheSideBarsHasItsOwnRoomFromTheSmallestWindowToAFullScreen) {
  Tbm24 photo;
  photo.setsize(600, 300);
  photo.fillAll(Tbgr{200, 180, 120});
  const std::string photoFile = data->path() + "photo.bmp";
  ASSERT_TRUE(BMsave(photo, photoFile));

  // from the smallest up, so that an item cut to a small window's room is seen to grow back
  const std::pair<int, int> sizes[] = {{form->minwidth, form->minheight}, {800, 600}, {1024, 700}, {1280, 800}, {1920, 1080}};
  ASSERT_LE(form->minwidth, 800);
  ASSERT_LE(form->minheight, 600);
  for (auto [w, h] : sizes) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    click(form->find(tabMap));
    resize(w, h);
    TmapPage& map = *form->mapPage;
    const std::set<TWinControl*> notColumn{map.vp2.get()};
    for (bool previewOpen : {false, true}) {
      if (map.preview->open != previewOpen) click(map.preview.get(), map.preview->width() / 2, map.preview->capHt / 2);
      // the "Landscape preview" band is drawn whole in its colour, whatever size came before
      auto band = [&] { return map.preview->raster().pixel(map.preview->width() / 2, 1); };
      waitFor([&] { return band() == TColor(13163720); }, 10000);
      EXPECT_EQ(band(), TColor(13163720)) << previewOpen;
      for (TsideItem* it : std::vector<TsideItem*>(map.side->a)) {
        openItem(*map.side, it->code);
        EXPECT_EQ(lines(crowding(&map, map.divide(), notColumn)), "") << "Map, " << it->caption << " open";
        fullHeight(*map.side, "Map");
      }
    }

    click(form->find(tabPhoto));
    auto* photoPage = dynamic_cast<TphotoPage*>(form->photoPage.get());
    ASSERT_NE(photoPage, nullptr);
    waitFor([&] { return photoPage->photoPanel != nullptr; }, 5000);
    ASSERT_NE(photoPage->photoPanel, nullptr);
    if (photoPage->mon->uid < 0) { ASSERT_TRUE(photoPage->photoPanel->addFile(photoFile)); }
    for (int code = 1; code <= 4; ++code) {
      openItem(*photoPage->sideBar, code);
      EXPECT_EQ(lines(crowding(photoPage, photoPage->xdivide, {static_cast<TWinControl*>(photoPage->vp.get())})), "")
          << "Photo-montage, item " << code << " open";
      fullHeight(*photoPage->sideBar, "Photo-montage");
    }

    click(form->find(tabAnalysis));
    auto* analysis = dynamic_cast<TanalysisPage*>(form->analysisPage.get());
    ASSERT_NE(analysis, nullptr);
    for (TsideItem* it : std::vector<TsideItem*>(analysis->sb->a)) {
      openItem(*analysis->sb, it->code);
      const std::set<TWinControl*> notColumn{analysis->am.get(), analysis->viewPage.get(), analysis->tabs.get()};
      EXPECT_EQ(lines(crowding(analysis, analysis->sb->width(), notColumn)), "")
          << "Surface analysis, " << it->caption << " open";
      fullHeight(*analysis->sb, "Surface analysis");
    }

    click(form->find(tabSetUp));
    auto* setUp = dynamic_cast<TutilityPage*>(form->utilityPage.get());
    ASSERT_NE(setUp, nullptr);
    for (TsideItem* it : std::vector<TsideItem*>(setUp->sb->a)) {
      openItem(*setUp->sb, it->code);
      std::set<TWinControl*> notColumn{setUp->treeView.get()};
      EXPECT_EQ(lines(crowding(setUp, setUp->xdivide, notColumn)), "") << "Set-up, " << it->caption << " open";
      fullHeight(*setUp->sb, "Set-up");
    }
  }
}

// the tools panel re-fits its tool's panel while its item is shut (the bar's room or its scroll
// bar changed): the item the user has open stays open and the tools item stays shut
TEST_F(SideRoomTest, TheToolsPanelRefittedWhileShutLeavesTheOpenItemOpen) {
  click(form->find(tabMap));
  resize(form->minwidth, form->minheight);
  TmapPage& map = *form->mapPage;
  TsideItem* tools = map.side->find(5);
  TsideItem* nav = map.side->find(20);
  ASSERT_NE(tools, nullptr);
  ASSERT_NE(nav, nullptr);
  openItem(*map.side, 5);   // makes the tools panel and its tool's panel
  ASSERT_NE(map.toolPanel, nullptr);
  openItem(*map.side, 20);
  TtoolPanel& panel = *map.toolPanel;
  const int w = panel.width();
  for (int narrower : {40, 0}) {
    panel.setBounds(panel.left(), panel.top(), w - narrower, panel.height());
    Application.processMessages();
    EXPECT_TRUE(nav->open()) << narrower;
    EXPECT_FALSE(tools->open()) << narrower;
    EXPECT_EQ(map.side->getSel(), nav) << narrower;
  }
}
