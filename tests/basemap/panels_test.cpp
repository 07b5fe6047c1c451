#include "basemap/r_baseMap4.h"
#include "basemap/r_baseMap4_panels.h"
#include "controls/r_edit_button.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_list.h"
#include "platform/p_strings.h"
#include "storage/r_recent2.h"
#include "basemap_fixture.h"

#include <gtest/gtest.h>

namespace {

class LayerEditors : public BasemapTest {
protected:
  void TearDown() override {
    commonData.reset();
    recent2.reset();
    BasemapTest::TearDown();
  }
};

}  // namespace

TEST_F(LayerEditors, AddressesArePickedAndTheListExtended) {
  getCommonData().setFile(5, "Roads|http://a/{z}/{x}/{y}.png|\nHills|http://b/{z}/{x}/{y}.png|\n"
                             "Roads again|HTTP://A/{z}/{x}/{y}.png|\n");
  {
    TurlEdit e(5);
    ASSERT_EQ(e.listBox->count(), 3);
    // an address listed twice shows the later title
    e.setUrl("http://a/{z}/{x}/{y}.png");
    EXPECT_EQ(e.nameEdit->gettext(), "Roads again");
    EXPECT_EQ(e.edit->gettext(), "http://a/{z}/{x}/{y}.png");
    // picking an entry fills both edits and disables the add button
    e.pickEntry(1);
    EXPECT_EQ(e.nameEdit->gettext(), "Hills");
    EXPECT_EQ(e.edit->gettext(), "http://b/{z}/{x}/{y}.png");
    EXPECT_FALSE(e.recentBut->enabled());
    EXPECT_EQ(e.listBox->itemIndex(), -1);
    EXPECT_FALSE(e.changed);
  }
  // unchanged lists are not written back
  EXPECT_EQ(getCommonData().dataFile(5).substr(0, 5), "Roads");
  {
    TurlEdit e(5);
    e.nameEdit->settext("Mine");
    e.edit->settext("http://c/{z}/{x}/{y}.png");
    e.doClick(e.recentBut.get());
    EXPECT_TRUE(e.changed);
  }
  TStringList lines;
  lines.setText(getCommonData().dataFile(5));
  ASSERT_EQ(lines.count(), 4);
  EXPECT_EQ(lines[0], "Roads|http://a/{z}/{x}/{y}.png|");
  EXPECT_EQ(lines[3], "Mine|http://c/{z}/{x}/{y}.png|");
}

TEST_F(LayerEditors, VisibilityScalesAreNumbersUpToTenMillion) {
  TbaseMapRec r;
  TvisPopOut p(nullptr);
  int changes = 0;
  p.onChange = [&](TObject*) { ++changes; };
  p.setBmr(&r);
  EXPECT_EQ(p.OutEdit->gettext(), "10000000");
  struct Case {
    bool out;
    const char* text;
    uint32_t dropIn, dropOut;
    int changes;
  } cases[] = {{true, "20000000", 0, 10000000, 1},  {true, "50000", 0, 50000, 2},   {true, "fifty", 0, 50000, 2},
               {false, "2500", 2500, 50000, 3},     {false, "-4", 2500, 50000, 3},  {false, "99999999999", 2500, 50000, 3},
               {false, "", 2500, 50000, 3}};
  for (const Case& c : cases) {
    Tedit& e = c.out ? *p.OutEdit : *p.inEdit;
    e.settext(c.text);
    p.doClick(&e);
    EXPECT_EQ(r.dropIn, c.dropIn) << c.text;
    EXPECT_EQ(r.dropOut, c.dropOut) << c.text;
    EXPECT_EQ(changes, c.changes) << c.text;
  }
}
