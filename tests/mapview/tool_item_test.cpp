// The tool settings pop-out: its options act on the dispatcher's tools at once and are
// stored in the program's settings.
#include "controls/r_edit_check.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_slider.h"
#include "mapview/s3_events_item.h"
#include "storage/r_settings.h"
#include "tools_fixture.h"

class ToolItemTest : public ToolsTest {
protected:
  void SetUp() override {
    ToolsTest::SetUp();
    TsettingsDB& settings = r_settings::settings();
    settings.db = std::make_unique<TliteDB>();
    settings.db->setfile(file("program.db"));
    settings.init(*settings.db);
    item = std::make_unique<TtoolItem>(form.get(), events.get());
    item->setBounds(0, 0, 240, 32);
  }
  void TearDown() override {
    item.reset();
    ToolsTest::TearDown();
  }
  std::unique_ptr<TtoolItem> item;
};

TEST_F(ToolItemTest, GuidesAndCutterOptionsActAtOnceAndANarrowBufferBecomesNone) {
  item->settool(6);
  ASSERT_NE(item->guideBox, nullptr);
  item->guideBox->setchecked(true);
  item->doClick(item->guideBox);
  EXPECT_TRUE(events->polyTool->withGuides);
  EXPECT_TRUE(r_settings::settings().readBool("tools", "polygon guides", false));
  item->settool(16);
  ASSERT_NE(item->bufferEdit, nullptr);
  view().setmp(0.5);
  item->bufferEdit->setValue(1);
  item->doClick(item->bufferEdit);
  EXPECT_EQ(events->cutterTool->bufferwidth, 0);
  EXPECT_EQ(item->bufferEdit->value(), 0);
  item->bufferEdit->setValue(10);
  item->doClick(item->bufferEdit);
  EXPECT_EQ(events->cutterTool->bufferwidth, 10);
  EXPECT_DOUBLE_EQ(r_settings::settings().readDouble("tools", "cutter width", 0), 10);
  item->bufferBox->setselid(2);
  item->doClick(item->bufferBox);
  EXPECT_EQ(events->cutterTool->bufferMode, 2);
  EXPECT_EQ(r_settings::settings().readInt("tools", "cutter buffer mode", 0), 2);
}

TEST_F(ToolItemTest, TheAddBrushSizeIsStoredForTheAddBrushOnly) {
  item->settool(61);
  ASSERT_NE(item->bufferEdit, nullptr);
  item->bufferEdit->setValue(57);
  item->doClick(item->bufferEdit);
  EXPECT_EQ(events->brushTool->size, 57);
  EXPECT_EQ(r_settings::settings().readInt("tools", "add brush size", 0), 57);
  EXPECT_EQ(r_settings::settings().readInt("tools", "erase brush size", -1), -1);
  EXPECT_EQ(r_settings::settings().readInt("tools", "modify brush size", -1), -1);
  item->settool(62);
  EXPECT_EQ(events->brushTool->size, 30);
  ASSERT_NE(item->clipBox, nullptr);
}

TEST_F(ToolItemTest, ACodeWithoutHelpStaysAnEmptyPanel) {
  item->settool(2);
  EXPECT_TRUE(item->caption.empty());
  EXPECT_EQ(item->height(), os->gp(32));
  item->settool(12);
  EXPECT_GT(item->height(), os->gp(32));
}
