// The colour button and the colour picker driven as a user would: palette clicks, sliders,
// typed colours, the dialog's OK, Cancel and "No colour", and a picture of the picker.
#include "controls/r_edit_check.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_filebutton.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_menu.h"
#include "controls/r_edit_modal.h"
#include "controls/r_edit_slider.h"
#include "platform/p_canvas.h"
#include "services/r_base_ini.h"
#include "services/r_colour.h"
#include "styles/r_edit_colour.h"
#include "styles/r_style.h"
#include "widgets_fixture.h"

#include <filesystem>

namespace {
// Runs the button and the picker on the fixture's form in two ways. Some tests call the picker's
// handlers directly, while others open the real dialog and act on it from a callback queued with
// `later`, because the call that opens it returns only once the dialog closes. Magnification,
// `lastcolour`, `colourLibrary` and `onPick` are shared by all tests, so whatever a test changes
// there has to be put back.
class ColourPickTest : public WidgetsTest {
protected:
  void TearDown() override {
    // The hook is static and would otherwise answer for buttons in later tests.
    TcolourButton::onPick = nullptr;
    WidgetsTest::TearDown();
  }
  // the screen point of the centre of palette cell (c, r)
  static TPoint cell(TcolourPick& p, int c, int r) {
    // The palette is 25 cells by 5; adding 0.5 lands in the middle of a cell, away from rounding
    // at its borders. With a bitmap 350 wide a cell is 14, so column 7 gives 14 * 7.5 = 105 from
    // the left of the palette.
    return TPoint{p.palBox.left + static_cast<int>(p.bm->width() / 25.0 * (c + 0.5)),
                  p.palBox.top + static_cast<int>(p.bm->height() / 5.0 * (r + 0.5))};
  }
};
}  // namespace

TEST_F(ColourPickTest, ANewButtonShowsMidGreyAndReadsBackWhatIsSet) {
  TcolourButton b(form.get());
  EXPECT_EQ(b.colourI(), Tos::FadeColour(clWhite, clBlack, 50));
  EXPECT_EQ(b.colourI(), RGB(128, 128, 128));
  b.setcoli(RGB(10, 200, 30));
  EXPECT_EQ(b.colourI(), RGB(10, 200, 30));
  // Setting a plain colour also means full tint.
  EXPECT_EQ(b.colour().tint, 100);
  b.setstr("none");
  // -1 stands for no colour throughout the button and the picker.
  EXPECT_EQ(b.colourI(), -1);
  // a colour record gives base and tint
  Tcolour rec;
  rec.base = RGB(200, 0, 0);
  rec.tint = 40;
  b.setcol(rec);
  // `colourI` gives the colour already faded by the tint, while `colour()` keeps base and tint
  // apart.
  EXPECT_EQ(b.colourI(), Tos::FadeColour(clWhite, RGB(200, 0, 0), 40));
  EXPECT_EQ(b.colour().base, RGB(200, 0, 0));
  EXPECT_EQ(b.colour().tint, 40);
  b.setCaption("Fill");
  b.setVarious(true);
  EXPECT_EQ(b.caption(), "Fill - Various");
  b.setVarious(false);
  EXPECT_EQ(b.caption(), "Fill");
}

TEST_F(ColourPickTest, PaletteClickSetsTheColourAndItsTexts) {
  // The count is shared, so the test compares it with its value before the picker was made.
  int before = modalControlCount;
  TcolourPick p(form.get());
  EXPECT_EQ(modalControlCount, before + 1) << "a picker counts as an open pop-up";
  int changes = 0;
  p.onChange = [&](TObject*) { ++changes; };
  TPoint at = cell(p, 7, 2);
  p.paletteClick(at.x, at.y);
  EXPECT_EQ(p.colour(), RGB(128, 64, 128));
  EXPECT_EQ(p.rgbEdit->gettext(), "128:64:128");
  EXPECT_EQ(p.hexEdit->gettext(), "804080");
  EXPECT_EQ(p.spotx, 7);
  EXPECT_EQ(p.spoty, 2);
  // One click rewrites both texts, yet listeners must hear of it once.
  EXPECT_EQ(changes, 1);
  // The text is the colour as a decimal number, then the intensity: 128 + 64 * 256 + 128 * 65536
  // gives "8405120:100".
  EXPECT_EQ(p.getstr(), std::to_string(RGB(128, 64, 128)) + ":100");

  // a slider at 100 % gives 255, and a channel of 255 puts its slider at 100 %
  p.redSlider->setpos(100);
  p.doSlider(p.redSlider.get());
  EXPECT_EQ(p.colour() & 255, 255);
  p.setcolour(RGB(0, 255, 0));
  EXPECT_EQ(p.greenSlider->position(), 100);
  // A colour that has a name is written by that name instead of its number.
  EXPECT_EQ(p.getstr().substr(0, p.getstr().find(':')), colourNameFromRGB(RGB(0, 255, 0)));

  // intensity fades the painted colour toward white; the texts show what is painted
  p.intensitySlider->setpos(50);
  p.doSlider(p.intensitySlider.get());
  EXPECT_EQ(p.intensity(), 50);
  EXPECT_EQ(p.rgbEdit->gettext(), rgbText(Tos::FadeColour(clWhite, RGB(0, 255, 0), 50)));
  // The packed form carries the intensity in its top byte.
  EXPECT_EQ(p.getRGBP() >> 24, 50u);

  // with no colour every channel reads 255: the colour sliders stand at 100 %
  p.setcolour(-1);
  // -1 has all its bits set, so masking out any channel gives 255.
  for (Tslider* s : {p.redSlider.get(), p.greenSlider.get(), p.blueSlider.get()}) EXPECT_EQ(s->position(), 100);

  // a mouse-up of either button on the palette takes the cell under it
  p.show();
  Application.processMessages();
  TPoint c = cell(p, 3, 4);
  click(MainFormInput::at(&p, c.x, c.y), true);
  // The expected cell is computed with the picker's own whiteness and blackness, since those
  // decide what the palette shows.
  EXPECT_EQ(p.colour(), paletteColour(3, 4, p.whiteness, p.blackness));

  // the palette grows with the magnification like the rest of the picker
  const double kept = os->fffontMagnification;
  os->setMagnify(1.5);
  {
    // The inner block destroys this picker before the magnification is put back.
    TcolourPick big(form.get());
    EXPECT_EQ(big.palBox.width(), os->gp(354));
    EXPECT_EQ(big.palBox.height(), os->gp(152));
    // The last cell lies farthest from the origin, where a hit test that ignored the magnification
    // would be most wrong.
    TPoint m = cell(big, 24, 4);
    big.paletteClick(m.x, m.y);
    EXPECT_EQ(big.spotx, 24);
    EXPECT_EQ(big.spoty, 4);
  }
  os->setMagnify(kept);
}

// The open button's entry for the colour last picked from the map is known by its name.
TEST_F(ColourPickTest, TheColourFromTheMapIsTheEntryOfThatName) {
  theStyleMan();
  ASSERT_TRUE(styleman);
  styleman->lastcolour = RGB(9, 8, 7);
  TcolourPick p(form.get());
  // The picker was built while a map colour was set; its menu must still offer the entry after the
  // value is cleared.
  styleman->lastcolour = -1;
  // Starting at 40 shows that choosing the entry brings the intensity back to 100.
  p.setintensity(40);
  TmenuItem3 root;
  p.loadBut->buildMenu(root);
  TmenuItem3* fromMap = nullptr;
  // The entry is looked up by its hint, so the test does not depend on its place in the menu.
  for (int i = 0; i < root.count(); ++i)
    if (root.getMi(i)->hint == "Colour selected from map") fromMap = root.getMi(i);
  ASSERT_NE(fromMap, nullptr);
  styleman->lastcolour = RGB(9, 8, 7);
  int changes = 0;
  p.onChange = [&](TObject*) { ++changes; };
  p.loadBut->choose(fromMap);
  // Back to -1, so that later pickers find no map colour.
  styleman->lastcolour = -1;
  EXPECT_EQ(p.colour(), RGB(9, 8, 7));
  EXPECT_EQ(p.intensity(), 100);
  EXPECT_EQ(changes, 1);
}

TEST_F(ColourPickTest, TypedColoursAreTakenOrShownInMaroon) {
  TcolourPick p(form.get());
  p.setcolour(RGB(1, 2, 3));
  struct Case {
    bool rgb;
    const char* text;
    bool ok;
    TColor result;
  } cases[] = {
      {true, "300:1:1", false, RGB(1, 2, 3)}, {true, "1:2", false, RGB(1, 2, 3)},
      {true, "red", false, RGB(1, 2, 3)},     {true, "10:20:30", true, RGB(10, 20, 30)},
      {false, "GG0000", false, RGB(10, 20, 30)}, {false, "80ff00", true, RGB(128, 255, 0)},
      {false, "80FF0", false, RGB(128, 255, 0)},
  };
  // The rows run in order on one picker: a refused row expects the colour left by the last
  // accepted one, so "GG0000" still shows 10, 20, 30.
  for (const Case& c : cases) {
    Tedit* e = c.rgb ? p.rgbEdit.get() : p.hexEdit.get();
    e->settext(c.text);
    // Cleared before each handler call, so that a value left by earlier updates cannot decide the
    // outcome.
    p.supress = false;
    if (c.rgb) p.doRgbEdit();
    else p.doHexEdit();
    EXPECT_EQ(p.colour(), c.result) << c.text;
    // Red is the lowest byte, so 128 alone is half red, the maroon that marks a refused text.
    EXPECT_EQ(e->textColour(), c.ok ? TColor(clBlue) : TColor(128)) << c.text;
    if (c.ok) { EXPECT_EQ(p.intensity(), 100); }
  }
}

TEST_F(ColourPickTest, TheColourAsTextAndAsAPackedNumberBothWays) {
  TcolourPick p(form.get());
  struct Case {
    const char* text;
    TColor base;
    int intensity;
  } cases[] = {{"red:40", RGB(255, 0, 0), 40},   {"10,20,30", RGB(10, 20, 30), 100},
               {"10,20,30,60", RGB(10, 20, 30), 60}, {"255", RGB(255, 0, 0), 100},
               {"blue", RGB(0, 0, 255), 100}};
  // The rows cover a name, separate channels with and without an intensity, and a whole number:
  // "255" fills only the low byte and so means red. Where no intensity is given, it is 100.
  for (const Case& c : cases) {
    p.setstr(c.text);
    EXPECT_EQ(p.colour(), c.base) << c.text;
    EXPECT_EQ(p.intensity(), c.intensity) << c.text;
    EXPECT_EQ(p.painted(), Tos::FadeColour(clWhite, c.base, c.intensity)) << c.text;
    // what it reads back names the same colour
    TcolourPick again(form.get());
    // The text may differ from what was typed, so the round trip is judged by the colour and
    // intensity a second picker gets from it.
    again.setstr(p.getstr());
    EXPECT_EQ(again.colour(), c.base) << c.text;
    EXPECT_EQ(again.intensity(), c.intensity) << c.text;
  }
  // The 40 ends up in the top byte, the same place `getRGBP` puts the intensity.
  const uint32_t packed = Trgbp{1, 2, 3, 40}.packed();
  p.setrgbp(packed);
  EXPECT_EQ(p.colour(), RGB(1, 2, 3));
  EXPECT_EQ(p.intensity(), 40);
  EXPECT_EQ(p.getRGBP(), packed);
}

TEST_F(ColourPickTest, WhitenessFadesThePaletteAndIsRemembered) {
  // Written before the picker is made, so that the new picker starts with it.
  settings().writeInteger("preferences", "whiteness", 75);
  TcolourPick p(form.get());
  EXPECT_EQ(p.whiteness, 75);
  for (int c = 0; c < 25; ++c)
    for (int r = 0; r < 5; ++r) {
      TColor col = paletteColour(c, r, p.whiteness, p.blackness);
      // The same floor as for the bare palette: 75 % of 255, rounded down.
      for (int shift : {0, 8, 16}) EXPECT_GE(static_cast<int>((col >> shift) & 255), 191) << c << "," << r;
    }
  p.hexEdit->settext("000000");
  p.doHexEdit();
  // Black cannot match a cell when every channel in the palette is 191 or more.
  EXPECT_EQ(p.spotx, -1) << "a colour outside the faded palette shows no mark";
  p.blackSlider->setPos(10);
  // One handler serves both sliders, and the slider passed in tells which setting to store.
  p.doWhiteness(p.blackSlider.get());
  // The default of 0 differs from 10, so a value that was never stored would show.
  EXPECT_EQ(settings().readInteger("preferences", "blackness", 0), 10);
}

TEST_F(ColourPickTest, TheButtonKeepsItsColourOnCancelAndTakesNoColour) {
  TcolourButton b(form.get());
  b.setBounds(10, 10, 140, 24);
  b.setcoli(RGB(0, 0, 255));
  int selects = 0;
  b.onSelect = [&](TObject*) { ++selects; };
  // The hook takes the place of the dialog: it gets the prepared picker and its return value is
  // the user's answer.
  TcolourButton::onPick = [](TcolourPick& p) {
    EXPECT_EQ(p.oldColour, RGB(0, 0, 255));
    p.redSlider->setpos(100);
    p.doSlider(p.redSlider.get());
    // 2 is taken as Cancel: the picker's colour has changed by now, but the button must keep its
    // blue and report no selection.
    return 2;
  };
  b.doExecute(&b);
  EXPECT_EQ(b.colourI(), RGB(0, 0, 255));
  EXPECT_EQ(selects, 0);

  b.withNoColour = true;
  // 7 is the "No colour" answer, and it counts as a selection.
  TcolourButton::onPick = [](TcolourPick&) { return 7; };
  b.doExecute(&b);
  EXPECT_EQ(b.colourI(), -1);
  EXPECT_EQ(b.colourstr(), "none");
  EXPECT_EQ(selects, 1);
}

TEST_F(ColourPickTest, ThePickerRunsInTheDialogAndOKTakesThePaletteColour) {
  std::filesystem::create_directories("gallery");
  // magnified, so that the buttons' gap shows it is scaled
  const double kept = os->fffontMagnification;
  os->setMagnify(2);
  TcolourButton b(form.get());
  b.setCaption("Line colour");
  b.setBounds(10, 10, 160, 24);
  b.setcoli(RGB(255, 0, 0));
  b.withNoColour = true;
  int selects = 0;
  b.onSelect = [&](TObject*) { ++selects; };
  bool okEnabled = false;
  TRect no, ok, cancel;
  // Queued first, because `doExecute` does not return until the dialog is closed.
  later(120, [&] {
    auto* d = dynamic_cast<TQVdlg*>(Application.modalForm());
    ASSERT_NE(d, nullptr);
    auto* p = dynamic_cast<TcolourPick*>(d->fwin);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(d->caption(), "Choose colour");
    EXPECT_FALSE(p->noColourBox->visible());
    TPoint c = cell(*p, 7, 2);
    click(p, c.x, c.y);
    // Lets the click take effect before the state of OK is read.
    Application.processMessages();
    okEnabled = d->okbut->isEnabled();
    // The positions are copied while the dialog is open and compared after it has closed.
    no = d->noBut->boundsRect();
    ok = d->okbut->boundsRect();
    cancel = d->cancelBut->boundsRect();
    TDIBSection shot = Application.grab(p);
    EXPECT_TRUE(shot.saveImage("gallery/colour_picker.png"));
    // the selected colour's swatch is filled to its edge, with no outline
    EXPECT_EQ(shot.pixel(p->selbox.left, p->selbox.top), RGB(128, 64, 128));
    TPoint other = cell(*p, 12, 1);
    EXPECT_EQ(shot.pixel(other.x, other.y), paletteColour(12, 1, p->whiteness, p->blackness)) << "the palette is on the picker";
    // This click ends the dialog and lets `doExecute` return.
    click(d->okbut.get(), 4, 4);
  });
  b.doExecute(&b);
  EXPECT_TRUE(okEnabled);
  EXPECT_EQ(b.colourI(), RGB(128, 64, 128));
  EXPECT_EQ(selects, 1);
  // From left to right the buttons are Cancel, No colour, OK, each gap 2 scaled pixels, which is 4
  // at this magnification.
  EXPECT_EQ(no.right, ok.left - os->gp(2)) << "No colour sits just left of OK";
  EXPECT_EQ(cancel.right, no.left - os->gp(2));
  EXPECT_EQ(os->gp(2), 4);
  TDIBSection shot = Application.grab(&b);
  EXPECT_TRUE(shot.saveImage("gallery/colour_button.png"));
  // the swatch at the right end shows the chosen colour
  int h = b.height() / 2;
  // The point lies half the button's height in from the right edge, at mid height, which is inside
  // the swatch.
  EXPECT_EQ(shot.pixel(b.width() - h, h), RGB(128, 64, 128));
  os->setMagnify(kept);
}

// With no colour the picker says so in red at its bottom right, the baseline 2 pixels above
// the bottom edge: the tail of the "y" reaches below it.
TEST_F(ColourPickTest, NoColourIsSaidInRedOnTheBottomLine) {
  TcolourPick p(form.get());
  p.setcolour(-1);
  p.show();
  Application.processMessages();
  TDIBSection shot = Application.grab(&p);
  auto reds = [&](int row) {
    int n = 0;
    for (int x = p.width() / 2; x < p.width() - 4; ++x) {
      const TColor c = shot.pixel(x, row);
      // In greys red equals green, so only clearly red pixels are counted, not the background or
      // dark text.
      n += GetRValue(c) - GetGValue(c) > 80;
    }
    return n;
  };
  EXPECT_GT(reds(p.height() - 3), 5);
  EXPECT_GT(reds(p.height() - 2) + reds(p.height() - 1), 0);
  int above = 0;
  // The rows from 40 up to 26 above the bottom must hold no red, so the text cannot have been
  // drawn higher up.
  for (int row = p.height() - 40; row < p.height() - 25; ++row) above += reds(row);
  EXPECT_EQ(above, 0);

  // the margins grow with the magnification: the text ends 4 scaled pixels from the right edge
  const double kept = os->fffontMagnification;
  os->setMagnify(2);
  {
    TcolourPick big(form.get());
    big.setcolour(-1);
    big.show();
    Application.processMessages();
    TDIBSection bigShot = Application.grab(&big);
    int rightmost = -1;
    for (int row = big.height() - 40; row < big.height(); ++row)
      for (int x = big.width() / 2; x < big.width(); ++x) {
        const TColor c = bigShot.pixel(x, row);
        if (GetRValue(c) - GetGValue(c) > 80) rightmost = std::max(rightmost, x);
      }
    // At magnification 2 the margin is 8 pixels, so the last red pixel must fall between 13 and 9
    // pixels from the right edge. The slack allows for the shape of the last letter.
    EXPECT_GT(rightmost, big.width() - os->gp(4) - 6);
    EXPECT_LT(rightmost, big.width() - os->gp(4));
  }
  os->setMagnify(kept);
}

TEST_F(ColourPickTest, ThePickerWithNoPlaceOpensCentredAndCancelKeepsTheColour) {
  // no rectangle at all, and an empty one at a place: neither is an anchor
  for (bool atAPlace : {false, true}) {
    TcolourPick p(form.get());
    p.setcolour(RGB(0, 0, 255));
    // The two points start out different, so the comparison fails if the callback never runs.
    TPoint at{-1, -1}, expected{-2, -2};
    later(120, [&] {
      auto* d = dynamic_cast<TQVdlg*>(Application.modalForm());
      ASSERT_NE(d, nullptr);
      at = TPoint{d->left(), d->top()};
      // Centred across the screen, but with a third of the spare height above: on a screen 1080
      // high, a picker 240 high opens at 280.
      expected = TPoint{(Application.screenWidth() - p.width()) / 2, (Application.screenHeight() - p.height()) / 3};
      TPoint c = cell(p, 7, 2);
      click(&p, c.x, c.y);
      d->cancel();
    });
    // The rectangle has a position but no width or height, and must be treated like none at all.
    EXPECT_FALSE(atAPlace ? p.execute(TRect{50, 60, 50, 60}) : p.execute());
    EXPECT_EQ(at, expected) << atAPlace;
  }
}

TEST_F(ColourPickTest, WithALibrarySavedColoursListUnderThePaletteAndThePickerGrows) {
  // The picker changes its layout when this shared library exists, so it is set up before the
  // picker is made.
  colourLibrary = std::make_unique<TcolourLibrary>();
  while (colourLibrary->count() > 0) colourLibrary->deleteAt(0);
  {
    TcolourPick p(form.get());
    EXPECT_FALSE(p.loadBut->visible()) << "the library replaces the colour files";
    EXPECT_TRUE(p.saveAsBut->visible());
    // With nothing saved there is no list at all; the first save creates it.
    EXPECT_EQ(p.savedList, nullptr);
    int before = p.height();
    p.setintensity(60);
    p.setcolour(RGB(30, 120, 40));
    p.saveAs("moss");
    ASSERT_NE(p.savedList, nullptr);
    EXPECT_EQ(p.savedList->count(), 1);
    int lh = p.savedList->height();
    EXPECT_EQ(p.height(), os->gp(228) + lh);
    EXPECT_GT(p.height(), before - os->gp(24));
    EXPECT_EQ(p.savedList->top() + lh, p.height()) << "along the bottom, under the palette";
    // Both values are changed first, so what comes back can only be from the saved entry.
    p.setintensity(100);
    p.setcolour(0);
    p.pickSaved(0);
    EXPECT_EQ(p.colour(), RGB(30, 120, 40));
    EXPECT_EQ(p.intensity(), 60);
    // once shown, the picker clears the list's selection
    p.savedList->setItemIndex(0);
    // Neither the 0 just selected nor the expected -1, so the check fails if the callback never
    // runs.
    int shown = 5;
    later(120, [&] {
      shown = p.savedList->itemIndex();
      auto* d = dynamic_cast<TQVdlg*>(Application.modalForm());
      ASSERT_NE(d, nullptr);
      d->cancel();
    });
    EXPECT_FALSE(p.execute());
    EXPECT_EQ(shown, -1);
  }
  // Released after the inner block, when the picker is already gone, so that later tests get the
  // layout without a library.
  colourLibrary.reset();
}

TEST_F(ColourPickTest, TheFillStyleListShowsOnlyWhenAskedAndTakesAStyle) {
  TcolourPick p(form.get());
  EXPECT_FALSE(p.fillBox->visible());
  // Only sets the wish; the list is looked for once the dialog is open.
  p.withFillstyle = true;
  p.setcolour(RGB(0, 128, 0));
  bool shown = false;
  later(120, [&] {
    auto* d = dynamic_cast<TQVdlg*>(Application.modalForm());
    ASSERT_NE(d, nullptr);
    shown = p.fillBox->visible();
    p.fillBox->setItemIndex(3);
    // The list's handler is called directly after the index is set, as a click in the list would
    // do.
    p.fillBox->onListClick(p.fillBox.get());
    Application.processMessages();
    EXPECT_TRUE(Application.grab(p.fillBox.get()).saveImage("gallery/colour_fill_styles.png"));
    click(d->okbut.get(), 4, 4);
  });
  EXPECT_TRUE(p.execute(TRect{100, 100, 200, 120}));
  EXPECT_TRUE(shown);
  // Styles are numbered one above the list's index, so index 3 gives style 4.
  EXPECT_EQ(p.fillStyle, 4);
}

TEST_F(ColourPickTest, LighterAndDarkerFadeTheColourAndLeaveNoColourAsItIs) {
  TcolourPick p(form.get());
  p.setcolour(RGB(100, 100, 100));
  p.doLighter(true);
  // Each step goes 2 % of the way to white, so 100 becomes about 103.
  EXPECT_EQ(p.colour(), Tos::FadeColour(RGB(100, 100, 100), clWhite, 2));
  TColor was = p.colour();
  p.doLighter(false);
  // Darker works from the lightened colour, not from the one first set.
  EXPECT_EQ(p.colour(), Tos::FadeColour(was, clBlack, 2));
  p.setcolour(-1);
  // Read as an ordinary colour, -1 would have every channel at 255, and darkening it would turn
  // "none" into a real grey.
  for (bool lighter : {true, false}) {
    p.doLighter(lighter);
    EXPECT_EQ(p.colour(), -1);
    EXPECT_TRUE(p.NoColour());
    EXPECT_EQ(p.colourStr(), "none");
  }
}
