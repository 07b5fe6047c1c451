// The render options panel: which options it lists, what it enables, and what it stores in
// the project.
#include "landscape_fixture.h"
#include "controls/r_edit_check.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_slider.h"
#include "landscape/silvanta3main_render.h"
#include "platform/p_window.h"

class RenderOptionsTest : public LandscapeTest {
protected:
  void SetUp() override {
    LandscapeTest::SetUp();
    form = std::make_unique<TForm>();
    form->setBounds(20, 20, 400, 400);
    form->show();
  }
  void TearDown() override {
    panel.reset();
    form.reset();
    LandscapeTest::TearDown();
  }
  void make() {
    panel = std::make_unique<TrenderPanel>(form.get(), project.get());
    panel->setBounds(0, 0, 320, 330);
  }
  std::vector<int> listed() const {
    std::vector<int> ids;
    for (int i = 0; i < panel->optionsBox->count(); ++i) ids.push_back(panel->optionsBox->id(i));
    return ids;
  }
  std::string stored(const std::string& key) { return r_settings::settings().readString(*project->db, "woodland", key, "-"); }
  std::unique_ptr<TForm> form;
  std::unique_ptr<TrenderPanel> panel;
};

TEST_F(RenderOptionsTest, TheListFollowsThePageAndTheWoodlandType) {
  woods().setOption(woAge);
  r_settings::settings().writeInt(*project->db, "woodland", "render option", woAge);
  make();
  // created for page 1: "age" gives way to "species code colour", nothing written
  EXPECT_EQ(woods().foption, 4);
  EXPECT_EQ(panel->getOption(), 4);
  EXPECT_EQ(stored("render option"), "6");
  EXPECT_EQ(listed(), (std::vector<int>{4, 6, 7, 8, 9, 10}));
  EXPECT_TRUE(panel->yearBox->visible());
  panel->reenter();
  EXPECT_EQ(listed(), (std::vector<int>{0, 1, 2, 3, 4, 6, 7, 8, 9, 10}));
  EXPECT_EQ(panel->getOption(), 4);
  EXPECT_FALSE(panel->densityBox->enabled());

  // a static woodland: no year, no schematic or management category
  panel.reset();
  ASSERT_TRUE(project->ChangeFile(""));
  make();
  panel->reenter();
  EXPECT_EQ(listed(), (std::vector<int>{0, 1, 2, 3, 4, 6, 7, 10}));
  EXPECT_FALSE(panel->yearBox->visible());
}

// Each control's own event reaches the panel's handler.
TEST_F(RenderOptionsTest, ChoicesAreStoredForTheNextRenderWithoutRendering) {
  make();
  panel->reenter();
  int refreshes = 0, renders = 0;
  panel->onRefreshNeeded = [&] { ++refreshes; };
  land->onDrawing = [&](TObject*) { ++renders; };

  panel->optionsBox->setItemID(woSummer);
  panel->optionsBox->onListClick(panel->optionsBox.get());
  EXPECT_EQ(woods().foption, woSummer);
  EXPECT_EQ(stored("render option"), "2");
  EXPECT_TRUE(panel->densityBox->enabled());

  panel->densityBox->setValue(42.4);
  panel->densityBox->onChange(panel->densityBox.get());
  EXPECT_EQ(stored("visual density"), "42");

  panel->greyBox->setchecked(true);
  panel->greyBox->onClick(panel->greyBox.get());
  panel->greyBaseBox->setchecked(true);
  panel->greyBaseBox->onClick(panel->greyBaseBox.get());
  EXPECT_EQ(stored("grey forest inventory"), "yes");
  EXPECT_EQ(stored("grey base"), "yes");
  // the inventory can be greyed only over a coloured background: disabled, state kept
  EXPECT_FALSE(panel->greyBox->fenabled);
  EXPECT_TRUE(panel->greyBox->checked());

  panel->aspectSlider->setValue(2.5);
  panel->aspectSlider->onChange(panel->aspectSlider.get());
  EXPECT_DOUBLE_EQ(project->viewPoints->aspect(), 2.5);
  EXPECT_TRUE(project->viewPoints->aspectChanged);

  panel->yearBox->setselid(2035);
  panel->yearBox->onClick(panel->yearBox.get());
  EXPECT_EQ(woods().fyear, 2035);
  EXPECT_EQ(stored("year"), "2035");

  EXPECT_EQ(refreshes, 6);
  EXPECT_EQ(renders, 0);

  // the stored values come back into a new panel
  panel.reset();
  make();
  EXPECT_TRUE(panel->greyBox->checked());
  EXPECT_EQ(panel->densityBox->valuei(), 42);

  // the Panorama reads the grey options at render time; the preview ignores them
  look(320, 60);
  land->setSize(400, 200);
  land->page = 2;
  land->redraw();
  EXPECT_TRUE(land->useGreyBase);
  land->page = 1;
  land->redraw();
  EXPECT_FALSE(land->useGreyBase);
}
