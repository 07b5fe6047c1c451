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
  for (int code : {2, 7}) {
    item->settool(code);
    EXPECT_TRUE(item->caption.empty());
    EXPECT_EQ(item->height(), os->gp(32)) << code;
  }
  item->settool(12);
  EXPECT_GT(item->height(), os->gp(32));
}

TEST_F(ToolItemTest, ListsAreFilledAtTheFirstLayoutAndCaptionedAboveThemselves) {
  // too narrow to lay out: the lists wait, and take the tool's values when they are laid out
  item->setBounds(0, 0, 80, 32);
  item->settool(61);
  ASSERT_NE(item->bufferBox, nullptr);   // the add brush's clip list
  EXPECT_EQ(item->bufferBox->count(), 0);
  events->brushTool->clipType = brushClipAll;
  events->brushTool->shape = brushSquare;
  item->setBounds(0, 0, 240, 32);
  item->doResize();
  ASSERT_EQ(item->bufferBox->count(), 4);
  EXPECT_EQ(item->bufferBox->getselId(), brushClipAll);
  EXPECT_EQ(item->shapeBox->getselId(), brushSquare);
  item->bufferBox->setselid(brushClipOutside);
  item->doClick(item->bufferBox);
  EXPECT_EQ(events->brushTool->clipType, brushClipOutside);
  EXPECT_EQ(r_settings::settings().readInt("tools", "add brush clip", -1), brushClipOutside);

  // the cutter's buffer list is captioned in grey while no buffer is set, in black after
  // the darkest channel in the strip above the list: the caption's ink
  auto captionInk = [&] {
    TDIBSection face(item->width(), item->height());
    item->paint(face.canvas());
    const TcomboBox& l = *item->bufferBox;
    int darkest = 255;
    for (int y = std::max(0, l.top() - os->gp(16)); y < l.top(); ++y)
      for (int x = l.left(); x < l.left() + os->gp(100); ++x) {
        const TColor c = face.pixel(x, y);
        darkest = std::min({darkest, GetRValue(c), GetGValue(c), GetBValue(c)});
      }
    return darkest;
  };
  events->cutterTool->bufferwidth = 0;
  item->settool(16);
  const int grey = captionInk();
  EXPECT_GE(grey, 180);   // silver, at most a little lighter at the letters' edges
  EXPECT_LT(grey, 230);
  item->bufferEdit->setValue(10);
  item->doClick(item->bufferEdit);
  EXPECT_LT(captionInk(), 60);
}

TEST_F(ToolItemTest, TheCutterReadsItsOptionsAtCreationAndWritesThemAtTheEnd) {
  TsettingsDB& s = r_settings::settings();
  {
    TcutterTool fresh;   // nothing stored: the defaults
    EXPECT_TRUE(fresh.retainIslands);
    EXPECT_EQ(fresh.bufferwidth, 0);
    EXPECT_EQ(fresh.bufferMode, 0);
    fresh.retainIslands = false;
    fresh.bufferwidth = 12.5;
    fresh.bufferMode = 2;
  }
  EXPECT_FALSE(s.readBool("tools", "retain cutter islands", true));
  EXPECT_DOUBLE_EQ(s.readDouble("tools", "cutter width", 0), 12.5);
  EXPECT_EQ(s.readInt("tools", "cutter buffer mode", 0), 2);
  // read as stored: a width of 0 or less is no buffer wherever the width is used
  s.writeDouble("tools", "cutter width", -5);
  TcutterTool again;
  EXPECT_FALSE(again.retainIslands);
  EXPECT_EQ(again.bufferwidth, -5);
  EXPECT_EQ(again.bufferMode, 2);
}
