/*
 * Checks the state the base, window and monitor units have when they start, and what they give up
 * when released. Each unit is reached through an accessor that returns one shared object, and a
 * release makes the next access start from fresh values. Starting the window unit also writes to
 * the base unit, so the order of first calls matters within a test.
 */
#include "basemap/a_base.h"
#include "basemap/win_base.h"
#include "basemap/win_monitor.h"
#include "platform/p_files.h"
#include "platform/p_locale.h"
#include "platform/p_monitors.h"
#include "basemap_fixture.h"
#include "services/r_base.h"

#include <gtest/gtest.h>

namespace {
class StartupLists : public BasemapTest {
protected:
  void TearDown() override {
    // Units go before BasemapTest's own teardown, and after every test, so values one test sets
    // cannot reach the next.
    releaseWinMonitors();
    releaseWinBase();
    releaseABase();
    BasemapTest::TearDown();
  }
};
}  // namespace

TEST_F(StartupLists, MonitorsComeWithTheirWorkAreasAndThePrimaryOneSelected) {
  std::vector<TmonitorInfo> all = enumerateMonitors();
  ASSERT_FALSE(all.empty());   // the offscreen platform reports one screen
  TwinMonitors& m = winMonitors();
  ASSERT_EQ(m.cnt, static_cast<int>(all.size()));
  // Stops the test here on a mismatch, since the loop indexes both lists by the same i.
  ASSERT_EQ(m.monitors.size(), all.size());
  int primaries = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(m.monitors[i].h, all[i].handle);
    EXPECT_NE(m.monitors[i].h, 0);
    EXPECT_EQ(m.monitors[i].primary, all[i].primary);
    EXPECT_EQ(m.monitors[i].selected, m.monitors[i].primary);
    EXPECT_FALSE(m.monitors[i].workarea.isEmpty());
    EXPECT_EQ(m.monitors[i].workarea.right, all[i].workArea.right);
    primaries += m.monitors[i].primary;
  }
  EXPECT_EQ(primaries, 1);
  EXPECT_EQ(&winMonitors(), &m);   // listed once
}

TEST_F(StartupLists, FoldersAndTheDecimalSeparatorAtStart) {
  EXPECT_EQ(aBase().basedir, programFolder());
  EXPECT_EQ(aBase().configdir, aBase().basedir);
  struct Case { const char* locale; char expected; };
  // A single ASCII character is taken as it is, an empty text or a two-byte character gives '.',
  // and "'," gives its first character.
  for (Case k : {Case{".", '.'}, Case{",", ','}, Case{"", '.'}, Case{"\xD9\xAB", '.'}, Case{"',", '\''}})
    EXPECT_EQ(decimalSeparatorOf(k.locale), k.expected) << k.locale;
  // A marker that the first winBase() call must overwrite; calling winBase() earlier in this test
  // would leave the '?' in place.
  aBase().decimalSeparator = '?';
  TwinBase& w = winBase();
  EXPECT_TRUE(w.appName.empty());
  EXPECT_EQ(w.modalCount, 0);
  EXPECT_EQ(w.fmagnify, 0);
  // set from the locale when the unit starts
  EXPECT_EQ(aBase().decimalSeparator, decimalSeparatorOf(localeText(TlocaleItem::decimalSeparator)));
}

namespace {
// counts its own end, so a test sees which owner freed it
struct Counted : TObject {
  // Binds to the caller's counter, which must outlive the object.
  explicit Counted(int& freed) : freed(freed) {}
  ~Counted() override { ++freed; }
  int& freed;
};
}  // namespace

TEST_F(StartupLists, TheUnitsObjectsStartEmptyAndAreFreedWithTheirUnit) {
  TaBase& a = aBase();
  TwinBase& w = winBase();
  EXPECT_EQ(a.fprogress, nullptr);
  EXPECT_EQ(w.fclip, nullptr);
  EXPECT_EQ(w.fsettings, nullptr);
  EXPECT_EQ(w.fcommonSettings, nullptr);

  // the shared clip state is made on first use and kept by the window unit
  Tclip& c = clip();
  EXPECT_EQ(w.fclip.get(), &c);
  EXPECT_EQ(&clip(), &c);

  int freed = 0;
  w.fsettings = std::make_unique<Counted>(freed);
  w.fcommonSettings = std::make_unique<Counted>(freed);
  a.fprogress = std::make_unique<Counted>(freed);
  w.appName = "app";
  // Takes freed from 0 to 2; the progress object belongs to the base unit and survives until
  // releaseABase(). The clip state behind c is gone from here on.
  releaseWinBase();
  EXPECT_EQ(freed, 2) << "the window unit frees its two settings objects";
  EXPECT_TRUE(winBase().appName.empty());
  EXPECT_EQ(winBase().fclip, nullptr) << "a new start makes the clip state again on first use";
  releaseABase();
  EXPECT_EQ(freed, 3) << "the base unit frees its progress object";
  EXPECT_EQ(aBase().fprogress, nullptr);
}
