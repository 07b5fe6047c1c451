// The monitor list: boxes, names that survive a change of order, and the screen figures.
#include "platform/p_canvas.h"
#include "services/r_Monitors.h"
#include "services/r_base_screen.h"

#include <gtest/gtest.h>

namespace {
TmyMonitor monitor(const std::string& name, TRect box) {
  TmyMonitor m;
  m.name = name;
  m.box = box;
  m.workArea = box;
  m.rawwidth = box.width();
  m.rawheight = box.height();
  return m;
}
}  // namespace

TEST(Monitors, TheDesktopIsEnumeratedWithTheFirstMonitorCurrent) {
  TmyMonitors list;
  ASSERT_GE(list.count(), 1);
  EXPECT_EQ(list.currentIndex(), 0);
  EXPECT_FALSE(list.getItem(0).box.isEmpty());
  EXPECT_DOUBLE_EQ(list.getItem(0).scalefactor, 1.0);
  EXPECT_EQ(list.getwidth(), list.getItem(0).box.width());
  EXPECT_EQ(getdPI(list.getItem(0).handle), list.getItem(0).dpi);
  EXPECT_EQ(getdPI(0), 96);   // no such monitor
  int changes = 0;
  list.onChange = [&](TmyMonitors*) { ++changes; };
  list.setIndex(0);
  list.setIndex(5);           // out of range still tells
  EXPECT_EQ(changes, 2);
  TRect w = workarea();
  EXPECT_FALSE(w.isEmpty());
}

TEST(Monitors, BoxesAreAtLeast500By400) {
  TmyMonitors list;
  list.setRecords({monitor("Small", Rect(100, 50, 550, 350))});
  EXPECT_EQ(list.getBox(0), Rect(100, 50, 600, 450));
  EXPECT_EQ(list.getBox(3), Rect(100, 50, 600, 450));   // past the end: the first monitor
  list.setRecords({});
  EXPECT_EQ(list.getBox(0), Rect(0, 0, 1920, 960));
  EXPECT_EQ(list.getwidth(), 1920);
  EXPECT_EQ(list.findFromFullName("1 Anything  (1 x 1)"), 0);
}

TEST(Monitors, AMonitorsBoxIsReadFromAFreshList) {
  TmyMonitors list;
  for (int index : {0, list.count() - 1, list.count() + 4}) EXPECT_EQ(getMonitorRect(index), list.getBox(index)) << index;
  EXPECT_GE(getMonitorRect(0).width(), 500);
}

TEST(Monitors, FullNamesFindAMonitorThatMovedInTheOrder) {
  TmyMonitors list;
  list.setRecords({monitor("Generic Monitor", Rect(0, 0, 1920, 1080)), monitor("Wide Screen", Rect(1920, 0, 4480, 1440))});
  EXPECT_EQ(list.getFullName(1), "2 Wide Screen  (2560 x 1440)");
  EXPECT_EQ(list.getFullName(7).substr(0, 2), "1 ");
  EXPECT_EQ(list.findFromFullName("2 Wide Screen  (2560 x 1440)"), 1);
  EXPECT_EQ(list.findFromFullName("3 Wide Screen  (2560 x 1440)"), 1);   // saved when it was third
  EXPECT_EQ(list.findFromFullName("1 Projector  (800 x 600)"), 0);
  EXPECT_EQ(list.findFromFullName("Wide"), 1);   // no blank: the whole text is the remainder
  EXPECT_EQ(list.findFromFullName(""), 0);
  EXPECT_EQ(list.getName(9), "Generic Monitor");
  EXPECT_EQ(list.findLeftmost(), 0);
  list.setRecords({monitor("Left", Rect(-1920, 0, 0, 1080)), monitor("A", Rect(0, 0, 100, 100)), monitor("B", Rect(0, 0, 100, 100))});
  EXPECT_EQ(list.findLeftmost(), 2);   // the last one starting at x 0
}

TEST(Monitors, ScreenPixelsOfSmallLengthsAreAtLeastOne) {
  TscreenInfo2 s;
  s.ppmm = 3.5;
  s.magnify = 1;
  EXPECT_EQ(s.px(0.1), 1);
  EXPECT_EQ(s.px(0), 0);
  EXPECT_EQ(s.px(2), 7);
  s.magnify = 2;
  EXPECT_EQ(s.px(2), 14);
}

TEST(Monitors, ThePrimaryMonitorByHandleAndLengthsOnTheScreen) {
  TmyMonitors list;
  TmyMonitor other = monitor("Side", TRect{-1280, 0, 0, 1024}), main = monitor("Main", TRect{0, 0, 1920, 1080});
  other.handle = getPrimaryMonitor() + 1;
  main.handle = getPrimaryMonitor();
  list.setRecords({other, main});
  EXPECT_EQ(list.findPrimary(), 1);
  list.setRecords({other});
  EXPECT_EQ(list.findPrimary(), 0);   // none matches

  // making a monitor current takes its pixels and the screen's millimetres, an empty box too
  list.setRecords({main});
  list.setIndex(0);
  const TscreenInfo& cur = *list.screenInfo();
  ASSERT_GT(cur.mmwidth(), 0);
  EXPECT_EQ(cur.pixelWidth(), 1920);
  EXPECT_DOUBLE_EQ(cur.ppmm(), 1920 / cur.mmwidth());
  list.setRecords({monitor("Gone", TRect{0, 0, 0, 0})});
  list.getItem(0).handle = main.handle;
  list.setIndex(0);
  EXPECT_EQ(cur.pixelWidth(), 0);
  EXPECT_EQ(cur.pixelHeight(), 0);
  EXPECT_DOUBLE_EQ(cur.ppmm(), 0);

  // millimetres to pixels of one monitor: rounded, halves to even
  TscreenInfo si;
  si.fppmm = 4;
  EXPECT_EQ(si.px(2.5), 10);
  EXPECT_EQ(si.px(0.125), 0);
  EXPECT_EQ(si.px(0.375), 2);

  // text sizes: the length × the font's factor (1 for Arial, the measure of all) × 1.05
  TscreenInfo2 s;
  s.ppmm = 3.5;
  s.magnify = 1;
  EXPECT_EQ(s.fontSize("Arial", 10), 37);   // 36.75
  TDIBSection bm(4, 4);
  bm.canvas().font.name = "Arial";
  EXPECT_EQ(s.fontSize(bm.canvas(), 10), 37);
}
