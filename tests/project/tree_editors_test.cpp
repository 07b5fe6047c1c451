// The tree character and species alias editors with their preview, driven headless.
#include "controls/r_edit_check.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_menu.h"
#include "controls/r_edit_sidemenu.h"
#include "controls/r_edit_slider.h"
#include "controls/r_edit_tabs.h"
#include "platform/p_filedialog.h"
#include "platform/p_files.h"
#include "platform/p_window.h"
#include "services/r_File.h"
#include "project/s3_treeEdit.h"
#include "raster/r_ColourBase.h"
#include "woodland_fixture.h"

#include <filesystem>

class TreeEditorsTest : public WoodlandTest {
protected:
  void SetUp() override {
    WoodlandTest::SetUp();
    form = std::make_unique<TForm>();
    form->setBounds(40, 40, 900, 700);
    form->show();
    Application.setMainForm(form.get());
    view = std::make_unique<TtreeView>(form.get());
    view->setBounds(460, 0, 420, 300);
  }
  void TearDown() override {
    panel.reset();
    alias.reset();
    view.reset();
    Application.setMainForm(nullptr);
    form.reset();
    WoodlandTest::TearDown();
  }
  TtreePanel& makePanel() {
    panel = std::make_unique<TtreePanel>(form.get(), profiles.get());
    panel->setBounds(0, 0, 440, 640);
    panel->setTreeView(view.get());
    panel->reenter(nullptr);
    return *panel;
  }
  // whether any pixel of the preview's rows y0 .. y1 − 1 is not white
  bool drawnIn(int y0, int y1) const {
    Tbm24& bm = *view->bm;
    for (int y = std::max(0, y0); y < std::min(bm.height(), y1); ++y)
      for (int x = 0; x < bm.width(); ++x) {
        Tbgr c;
        bm.getPixel(x, y, c);
        if (c.red != 255 || c.green != 255 || c.blue != 255) return true;
      }
    return false;
  }
  static void shoot(TWinControl* c, const std::string& name) {
    Application.processMessages();
    std::filesystem::create_directories("gallery");
    TDIBSection shot = Application.grab(c);
    ASSERT_FALSE(shot.empty());
    EXPECT_TRUE(shot.saveImage("gallery/" + name + ".png"));
  }
  std::unique_ptr<TForm> form;
  std::unique_ptr<TtreeView> view;
  std::unique_ptr<TtreePanel> panel;
  std::unique_ptr<TaliasPanel> alias;
};

TEST_F(TreeEditorsTest, PreviewAgesSpreadToTheAgeOfMaturity) {
  EXPECT_EQ(TtreePanel::previewAges(5), (std::array<int, 5>{1, 2, 3, 4, 5}));
  EXPECT_EQ(TtreePanel::previewAges(20), (std::array<int, 5>{1, 6, 10, 15, 20}));   // 10.5 to 10
  EXPECT_EQ(TtreePanel::previewAges(6), (std::array<int, 5>{1, 2, 4, 5, 6}));       // 2.25, 3.5, 4.75
}

TEST_F(TreeEditorsTest, CharacterEditorEnablesDrawsAndDeletes) {
  TtreePanel& p = makePanel();
  // nothing shown: every editing control disabled, the preview white
  EXPECT_FALSE(p.canopySlider->enabled());
  EXPECT_FALSE(p.bushBox->enabled());
  EXPECT_EQ(p.rowsDrawn, 0);
  EXPECT_FALSE(drawnIn(0, view->bm->height()));
  EXPECT_FALSE(p.menu->find(3)->isEnabled());
  // clicks on the disabled controls reach none of their handlers
  const double canopyBefore = p.canopySlider->value();
  for (TWinControl* c : std::initializer_list<TWinControl*>{p.bushBox, p.defaultBox, p.densityBox, p.canopySlider,
                                                            p.multiSlider, p.speciesBox}) {
    const TPoint mid = c->clientToScreen(TPoint{c->width() / 2, c->height() / 2});
    Application.simulateMouse(WM_LBUTTONDOWN, mid);
    Application.simulateMouse(WM_LBUTTONUP, mid);
  }
  // held past a box's delayed click
  for (const uint32_t start = getTickCount(); getTickCount() - start < 60;) Application.processMessages();
  EXPECT_FALSE(p.bushBox->checked());
  EXPECT_FALSE(p.densityBox->checked());
  EXPECT_DOUBLE_EQ(p.canopySlider->value(), canopyBefore);
  EXPECT_FALSE(p.speciesBox->droppedDown());
  EXPECT_EQ(p.treeProfile(), nullptr);
  EXPECT_EQ(profiles->count(), 1);

  // a new character from the menu, shown at once; one row of young to mature trees
  p.doMenu(1, 0);
  ASSERT_EQ(profiles->count(), 2);
  TtreeProfile* ch = profiles->getItem(1);
  EXPECT_EQ(p.treeProfile(), ch);
  EXPECT_TRUE(p.canopySlider->enabled());
  EXPECT_TRUE(p.menu->find(3)->isEnabled());
  EXPECT_EQ(p.rowsDrawn, 1);
  const int half = view->bm->height() / 2;
  EXPECT_TRUE(drawnIn(0, half));
  EXPECT_FALSE(drawnIn(half + 1, view->bm->height()));

  // multi-stem share above 0 draws the second row
  p.multiSlider->setValue(1);
  p.sliderMoved(p.multiSlider);
  EXPECT_EQ(ch->multistem, 1);
  EXPECT_EQ(p.rowsDrawn, 2);
  EXPECT_TRUE(drawnIn(half + 1, view->bm->height()));

  // sliders store their value / 100; density and bush disable the sliders they override
  p.widthSlider->setValue(150);
  p.sliderMoved(p.widthSlider);
  EXPECT_DOUBLE_EQ(ch->stretch, 1.5);
  p.densityTicked(true);
  EXPECT_FALSE(p.canopySlider->enabled());
  EXPECT_FALSE(p.widthSlider->enabled());
  EXPECT_TRUE(p.upliftSlider->enabled());
  p.densityTicked(false);
  p.bushTicked(true);
  EXPECT_FALSE(p.canopySlider->enabled());
  EXPECT_FALSE(p.canopyYSlider->enabled());
  EXPECT_TRUE(p.widthSlider->enabled());
  // the sapling tab shows the sapling controls only
  p.tabs->setItemid(2);
  p.refreshControls();
  EXPECT_TRUE(p.ageBox->visible());
  EXPECT_FALSE(p.densityBox->visible());
  {
    // the age box carries its caption to its left, where the density box stands on the other tab
    Application.processMessages();
    TDIBSection shot = Application.grab(&p);
    ASSERT_FALSE(shot.empty());
    const TRect box = p.ageBox->boundsRect();
    int ink = 0;
    for (int y = box.top; y < box.bottom; ++y)
      for (int x = os->gp(8); x < box.left - 2; ++x)
        if (shot.pixel(x, y) != p.colour) ++ink;
    EXPECT_GT(ink, 20) << "\"age of maturity\" beside the age box";
  }
  // the age box offers 5 to 20 years, and a choice is stored as it stands
  ASSERT_EQ(p.ageBox->count(), 16);
  EXPECT_EQ(p.ageBox->id(0), 5);
  EXPECT_EQ(p.ageBox->id(15), 20);
  p.ageChosen(20);
  EXPECT_EQ(ch->saplingAge, 20);

  // the first character stands for a species without a default of its own, and its box
  // shows it ticked; a click on the box, ticking or unticking, makes the character shown its
  // species' default
  p.doMenu(2, 1);
  EXPECT_FALSE(p.defaultBox->checked());
  p.defaultTicked(true);
  EXPECT_EQ(profiles->getDefault(ch->species()), ch);
  p.defaultTicked(false);
  EXPECT_EQ(profiles->getDefault(ch->species()), ch);
  p.setTreeProfile(ch);
  EXPECT_TRUE(p.defaultBox->checked());
  p.setTreeProfile(profiles->getItem(0));
  EXPECT_FALSE(p.defaultBox->checked());
  profiles->setDefault(ch->species(), nullptr);
  p.setTreeProfile(profiles->getItem(0));
  EXPECT_TRUE(p.defaultBox->checked());
  p.setTreeProfile(ch);
  p.defaultTicked(true);
  p.nameTyped("Tom's oak");
  EXPECT_EQ(ch->name, "Tom's oak");

  // the first character is never deleted; deleting shows none
  // the edit menu lists the characters from the second on, each under its index
  Tsidemenuitem* edit = p.menu->find(2);
  ASSERT_TRUE(edit->onPopulate);
  edit->onPopulate(edit);
  ASSERT_EQ(edit->menu->count(), profiles->count() - 1);
  EXPECT_EQ(edit->menu->getMi(0)->id, 1);
  EXPECT_EQ(edit->menu->getMi(0)->caption, ch->name);
  p.setTreeProfile(profiles->getItem(0));
  p.doMenu(3, 0);
  EXPECT_EQ(profiles->count(), 2);
  EXPECT_EQ(p.treeProfile(), nullptr);
  EXPECT_FALSE(drawnIn(0, view->bm->height()));
  p.doMenu(2, 1);
  p.doMenu(3, 0);
  EXPECT_EQ(profiles->count(), 1);
}

TEST_F(TreeEditorsTest, CharacterCreatedThroughTheMenuAndDrawn) {
  TtreePanel& p = makePanel();
  Application.processMessages();
  Tsidemenuitem* create = p.menu->find(1);
  Application.simulateMouse(WM_MOUSEMOVE, create->clientToScreen(TPoint{20, 5}));
  Application.simulateMouse(WM_LBUTTONDOWN, create->clientToScreen(TPoint{20, 5}));
  Application.simulateMouse(WM_LBUTTONUP, create->clientToScreen(TPoint{20, 5}));
  Application.processMessages();
  ASSERT_EQ(profiles->count(), 2);
  EXPECT_EQ(p.treeProfile(), profiles->getItem(1));
  EXPECT_EQ(p.nameEdit->gettext(), "unnamed");
  shoot(form.get(), "tree_character_editor");
}

TEST_F(TreeEditorsTest, AliasEditorHeightRangeAndSecondBase) {
  alias = std::make_unique<TaliasPanel>(form.get(), profiles.get());
  alias->setBounds(0, 0, 440, 400);
  alias->setTreeView(view.get());
  alias->reenter(nullptr);
  ASSERT_GT(alias->speciesBox->count(), 0);
  for (int i = 0; i < alias->baseBox->count(); ++i)
    EXPECT_NE(std::find(coreSpecies.begin(), coreSpecies.end(), alias->baseBox->id(i)), coreSpecies.end());

  // the height slider spans 0.2 to 1.8 of the height at 25 years; a choice stores the factor
  const int hazel = Tos::ListID(alias->speciesBox->items(), alias->speciesBox->items().indexOf("Hazel"));
  ASSERT_GT(hazel, 0);
  alias->speciesChosen(hazel);
  EXPECT_FALSE(alias->base2Box->visible());
  const double h25 = alias->height25();
  ASSERT_GT(h25, 0);
  EXPECT_EQ(alias->heightSlider->min, roundEven(0.2 * roundEven(h25)));
  EXPECT_EQ(alias->heightSlider->max, roundEven(1.8 * roundEven(h25)));
  EXPECT_EQ(alias->heightSlider->minCaption, std::to_string(roundEven(0.2 * roundEven(h25))) + "m");
  alias->heightChosen(1.5 * h25);
  EXPECT_DOUBLE_EQ(profiles->alias(hazel).htFactor, 1.5);
  alias->redSlider->setValue(-20);
  alias->tintChosen(alias->redSlider);
  EXPECT_EQ(profiles->alias(hazel).redTint, -20);
  EXPECT_TRUE(drawnIn(0, view->bm->height()));

  // the species and its picture species chosen in their boxes: Hazel drawn as Sitka spruce
  alias->speciesChosen(256);
  alias->speciesBox->setselid(hazel);
  alias->speciesBox->onClick(alias->speciesBox);
  EXPECT_EQ(alias->speciesBox->itemId(), hazel);
  EXPECT_FALSE(alias->base2Box->visible());
  const int spruce = Tos::ListIndexOfID(alias->baseBox->items(), 1);
  ASSERT_GE(spruce, 0);
  alias->baseBox->setIndex(spruce);
  alias->baseBox->onClick(alias->baseBox);
  EXPECT_EQ(profiles->alias(hazel).altspecies, 1);
  EXPECT_NE(alias->height25(), h25) << "the height range follows the new picture species";

  // a mixed species shows its second picture species
  alias->speciesChosen(256);
  EXPECT_TRUE(alias->base2Box->visible());
  EXPECT_EQ(alias->baseBox->itemId(), 13);
  EXPECT_EQ(alias->base2Box->itemId(), 15);
  alias->base2Chosen(6);
  EXPECT_EQ(profiles->alias(256).altSpecies2, 6);
  // the preview shows no season tabs for aliases
  EXPECT_FALSE(view->tabs->visible());
  shoot(form.get(), "species_alias_editor");
}

TEST_F(TreeEditorsTest, SeasonTabsShowForDeciduousPictures) {
  TtreePanel& p = makePanel();
  p.doMenu(1, 0);
  EXPECT_FALSE(view->tabs->visible());   // Sitka spruce
  const int fullHeight = view->bm->height();
  int redraws = 0;
  view->onNeedRedraw = [&](TObject*) { ++redraws; };
  p.speciesChosen(13);   // oak
  EXPECT_TRUE(view->deciduous);
  EXPECT_TRUE(view->tabs->visible());
  EXPECT_EQ(view->bm->height(), fullHeight - view->tabs->tabHeight());
  EXPECT_EQ(redraws, 0);   // showing a character asks for no redraw
  // a season tab sets the season and the character editor draws it
  p.reenter(nullptr);
  view->tabs->setItemid(0);
  ASSERT_TRUE(view->tabs->onTab);
  view->tabs->onTab(view->tabs->idTab(0));
  EXPECT_EQ(view->season, 0);
  EXPECT_TRUE(drawnIn(0, view->bm->height() / 2));
  // a resize with a character shown asks for a redraw
  int drawn = 0;
  view->onNeedRedraw = [&](TObject*) { ++drawn; };
  view->setBounds(460, 0, 400, 280);
  EXPECT_EQ(drawn, 1);
  view->onNeedRedraw = nullptr;
}

// Export asks for a ".db" file through the picker and writes characters and aliases; import
// reads them back and shows none.
TEST_F(TreeEditorsTest, CharactersAreExportedAndImportedThroughThePicker) {
  TtreePanel& p = makePanel();
  if (!recent) recent = std::make_unique<Trecent>();
  const std::string target = file("characters.db");
  std::vector<TfileDialogRequest> asked;
  onFileDialog = [&](const TfileDialogRequest& r) {
    asked.push_back(r);
    return std::vector<std::string>{target};
  };
  p.doMenu(1, 0);
  profiles->getItem(1)->name = "Tom's oak";
  profiles->getItem(1)->multistem = 40;
  p.doMenu(4, 0);
  ASSERT_EQ(asked.size(), 1u);
  ASSERT_FALSE(asked[0].filters.empty());
  EXPECT_EQ(asked[0].filters[0].second, "db");
  TliteDB db;
  db.setfile(target);
  auto names = rows(db, "SELECT name FROM \"tree profiles\" ORDER BY rowid");
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1][0], "Tom's oak");
  EXPECT_EQ(rows(db, "SELECT COUNT(*) FROM \"tree alias\"")[0][0], "400");

  // a fresh set imports them
  panel.reset();
  profiles = std::make_unique<TtreeProfiles>(*settingsDb);
  TtreePanel fresh(form.get(), profiles.get());
  fresh.setTreeView(view.get());
  fresh.doMenu(5, 0);
  ASSERT_EQ(profiles->count(), 2);
  EXPECT_EQ(profiles->getItem(1)->name, "Tom's oak");
  EXPECT_EQ(profiles->getItem(1)->multistem, 40);
  EXPECT_EQ(fresh.treeProfile(), nullptr);
  onFileDialog = nullptr;
}
