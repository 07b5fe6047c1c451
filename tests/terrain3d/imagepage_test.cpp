#include "controls/r_edit_button.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_modal.h"
#include "platform/p_window.h"
#include "raster/r_base_bitmap.h"
#include "terrain3d/r_imageSave.h"
#include "terrain_fixture.h"

// The page on a shown main window; input for its modal loop is queued as delayed events.
class ImagePage : public TerrainTest {
protected:
  void SetUp() override {
    TerrainTest::SetUp();
    os->initDirectories("Silvanta 3", false);
    form = std::make_unique<TForm>();
    form->setBounds(40, 40, 800, 500);
    form->show();
    Application.setMainForm(form.get());
    Application.processMessages();
  }
  void TearDown() override {
    Application.setMainForm(nullptr);
    form.reset();
    TerrainTest::TearDown();
  }
  static void type(TimagePage24& page, const std::string& text) {
    page.widthField().settext(text);
    page.doClick();
  }
  std::unique_ptr<TForm> form;
};

TEST_F(ImagePage, WidthsAboveFiftyUpToTheLimitSetTheSize) {
  Tbm24 source;
  source.setsize(1200, 600);
  TimagePage24 page(nullptr);
  page.setSourcebm(&source);
  page.maxwidth = 800;
  page.doPreshow();
  EXPECT_EQ(page.chosenWidth(), 800);
  EXPECT_EQ(page.chosenHeight(), 400);
  EXPECT_EQ(page.widthField().gettext(), "800");
  EXPECT_EQ(page.height(), 200 + 16);   // the preview is 400 x 200

  type(page, "900");
  EXPECT_FALSE(page.widthField().valid());
  EXPECT_EQ(page.chosenWidth(), 800);
  type(page, "700");
  EXPECT_TRUE(page.widthField().valid());
  EXPECT_EQ(page.chosenWidth(), 700);
  EXPECT_EQ(page.chosenHeight(), 350);
  for (const char* text : {"50", "0", "abc", "-600", "", "12.5"}) {
    type(page, text);
    EXPECT_EQ(page.chosenWidth(), 700) << text;
    EXPECT_EQ(page.chosenHeight(), 350) << text;
  }

  // without a limit the source's own size is the start
  Tbm24 wide;
  wide.setsize(1000, 500);
  page.setSourcebm(&wide);
  page.maxwidth = 0;
  page.doPreshow();
  EXPECT_EQ(page.chosenWidth(), 1000);
  EXPECT_EQ(page.chosenHeight(), 500);
  // a size shown to the user takes the user's decimal separator, whatever the run's locale
  const char separator = os->decimalseparator;
  const bool uk = os->UKformatDecimals;
  os->UKformatDecimals = false;
  os->decimalseparator = '.';
  EXPECT_EQ(page.sizeLine(), "uncompressed size = 1.43 Mb");
  os->decimalseparator = ',';
  EXPECT_EQ(page.sizeLine(), "uncompressed size = 1,43 Mb");
  os->decimalseparator = separator;
  os->UKformatDecimals = uk;
  type(page, "5000");
  EXPECT_EQ(page.chosenWidth(), 5000);
}

TEST_F(ImagePage, OkMakesTheTargetAndCancelNothing) {
  TimagePage24 page(nullptr);
  EXPECT_FALSE(page.execute());   // no source
  Tbm24 source;
  source.setsize(1200, 600);
  page.setSourcebm(&source);
  page.maxwidth = 800;
  int drawn = 0;
  page.onDraw = [&](Tbm24* target) {
    EXPECT_EQ(target, page.targetbm());
    EXPECT_EQ(target->width(), 600);
    ++drawn;
  };

  bool okAbove = true, okWithin = false;
  os->delay(80, [&](TObject*) {
    type(page, "900");
    okAbove = page.dialog()->okbut->isEnabled();
    type(page, "600");
    okWithin = page.dialog()->okbut->isEnabled();
    page.dialog()->ok();
  });
  ASSERT_TRUE(page.execute(100, 100));
  EXPECT_FALSE(okAbove);
  EXPECT_TRUE(okWithin);
  ASSERT_NE(page.targetbm(), nullptr);
  EXPECT_EQ(page.targetbm()->width(), 600);
  EXPECT_EQ(page.targetbm()->height(), 300);
  EXPECT_EQ(drawn, 1);

  os->delay(80, [&](TObject*) { page.dialog()->cancel(); });
  EXPECT_FALSE(page.execute());
  EXPECT_EQ(page.targetbm(), nullptr);
  EXPECT_EQ(drawn, 1);

  // from a button: the dialog opens at the button's top-right corner
  Tbutton button(form.get());
  button.setBounds(100, 60, 80, 24);
  const TPoint corner = button.clientToScreen(TPoint{80, 0});
  page.onDraw = nullptr;
  TPoint fromButton{-1, -1}, fromPoint{-2, -2};
  os->delay(80, [&](TObject*) {
    fromButton = page.dialog()->clientToScreen(TPoint{0, 0});
    page.dialog()->ok();
  });
  ASSERT_TRUE(page.execute(&button));
  EXPECT_EQ(page.targetbm()->width(), 800);
  os->delay(80, [&](TObject*) {
    fromPoint = page.dialog()->clientToScreen(TPoint{0, 0});
    page.dialog()->ok();
  });
  ASSERT_TRUE(page.execute(corner.x, corner.y));
  EXPECT_EQ(fromButton.x, fromPoint.x);
  EXPECT_EQ(fromButton.y, fromPoint.y);
}

// Enter typed into the width field ends the dialog with OK at the width typed.
TEST_F(ImagePage, EnterInTheWidthFieldIsOk) {
  Tbm24 source;
  source.setsize(1200, 600);
  // the page outlives the test while a callback of it is still waiting
  auto page = std::make_shared<TimagePage24>(nullptr);
  page->setSourcebm(&source);
  page->maxwidth = 800;
  // the keys go to the field once the dialog shows it, however long a busy machine takes
  auto type = std::make_shared<std::function<void(TObject*)>>();
  int tries = 0;
  *type = [page, type, &tries](TObject*) {
    TQVdlg* dlg = page->dialog();
    if (!dlg) return;
    Tedit& field = page->widthField();
    if (field.visible()) field.setFocus();
    if (!(field.visible() && field.focused()) && ++tries < 200) {
      os->delay(20, *type);
      return;
    }
    field.selectAll();
    Application.simulateText("640");
    Application.simulateKey(WM_KEYDOWN, VK_RETURN);
    Application.simulateKey(WM_KEYUP, VK_RETURN);
    // a run that Enter did not end is ended as a cancel, so that the test never hangs
    os->delay(3000, [page](TObject*) {
      if (page->dialog()) page->dialog()->cancel();
    });
  };
  os->delay(20, *type);
  ASSERT_TRUE(page->execute(100, 100));
  ASSERT_NE(page->targetbm(), nullptr);
  EXPECT_EQ(page->targetbm()->width(), 640);
  *type = nullptr;
}
