// The style manager: creation, defaults, drawers, pixel sizes and vocabularies.
#include "geometry/r_base_units.h"
#include "platform/p_canvas.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"
#include "raster/r_Font.h"
#include "styles/r_style.h"
#include "styles/r_style_drawers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>

// Tests the shared style manager: the default parts and drawers it is made with, the patterns line
// drawers walk, the turning of sizes into pixels and unit texts, and the vocabularies that pair
// words with codes. theStyleMan() hands out one object for all tests, so checks of its starting
// state count on earlier tests leaving it as they found it. Drawing is checked on bitmaps in
// memory, through pixels, the pen position or a callback. The test that frees the manager makes it
// and the font manager again for those that follow.
TEST(StyleManager, CreationBuildsDefaultsAndDrawers) {
  TstyleMan& sm = theStyleMan();
  // The function returns the very object that styleman owns, so the reference is valid only until
  // that pointer is reset.
  EXPECT_EQ(&sm, styleman.get());
  EXPECT_EQ(sm.lastcolour, -1);
  EXPECT_EQ(sm.ppmm, 4.0);
  EXPECT_EQ(sm.defaultColour, 14483455);
  EXPECT_EQ(sm.currentPointstyle, "none");
  // These pointers are followed below, so a missing part must end the test here.
  ASSERT_TRUE(sm.defStyleDef && sm.defLine && sm.defBlankLine && sm.defFill && sm.defSymbol && sm.defFont &&
              sm.defArrow);
  // fstyleDef only points at the current definition. It starts at the default one, which
  // defStyleDef owns.
  EXPECT_EQ(sm.fstyleDef, sm.defStyleDef.get());
  EXPECT_EQ(sm.defBlankLine->linetype, 19);
  EXPECT_EQ(sm.defLine->linetype, 20);
  EXPECT_EQ(sm.defLine->width, 0.2);
  EXPECT_EQ(sm.defFill->colour, 14483455);
  EXPECT_EQ(sm.defFill->opacity, 60);
  EXPECT_EQ(sm.defStyleDef->caption, "Abc");

  ASSERT_EQ(sm.ffillTypes->count(), 12);
  EXPECT_EQ(Tos::ListID(*sm.ffillTypes, 11), 11);
  ASSERT_EQ(sm.flineTypes->count(), 12);
  EXPECT_EQ((*sm.flineTypes)[0], "none");
  // Line type codes start at 19, so the id is the row plus 19: row 0 is 19, row 9 is 28 and row 11
  // is 30. For fills the row and the id are equal.
  EXPECT_EQ(Tos::ListID(*sm.flineTypes, 0), 19);
  EXPECT_EQ((*sm.flineTypes)[9], "none");   // code 28 has no word of its own
  EXPECT_EQ(Tos::ListID(*sm.flineTypes, 11), 30);

  // the drawers made with the manager and their cleared states
  ASSERT_TRUE(sm.fill && sm.line && sm.symbol && sm.text && sm.caption && sm.LineHierarchy);
  EXPECT_TRUE(sm.text->isTextObject);
  // The hierarchy drawer shares the manager's line drawer and default definition and has no copies
  // of its own.
  EXPECT_EQ(sm.LineHierarchy->line, sm.line.get());
  EXPECT_EQ(sm.LineHierarchy->styledef, sm.defStyleDef.get());
  EXPECT_EQ(sm.fill->filltype, 1);
  EXPECT_EQ(sm.fill->colour, sm.defaultColour);
  EXPECT_TRUE(sm.fill->graybm && sm.fill->tran);
  EXPECT_EQ(sm.line->base->ftype, 20);
  // The drawer holds 1 where the default definition holds 0.2; PixelWidth(0.2) gives the same 1 at
  // the manager's scale.
  EXPECT_EQ(sm.line->base->width, 1);
  EXPECT_EQ(sm.line->right->ftype, 19);
  EXPECT_EQ(sm.line->symbol1->symbolType, "solid circle");
  EXPECT_EQ(sm.line->symbol1->size, 16);
  // One class serves both ends of a line, and this flag tells them apart.
  EXPECT_TRUE(sm.line->start->isStart);
  EXPECT_FALSE(sm.line->finish->isStart);
  EXPECT_EQ(sm.caption->symbol->symbolType, "none");
  EXPECT_EQ(sm.caption->panel->hmargin, 8);
  EXPECT_EQ(sm.caption->panel->tipsize, 12);
  EXPECT_EQ(sm.caption->panel->opacity, 60);
  EXPECT_EQ(sm.caption->arrow->tipType, 4);
}

TEST(StyleManager, LinePatternsFollowTheType) {
  TSimplelineDraw s;
  // The sizes must be in place before settype, which builds the steps from them. Four different
  // values make it visible which size went into which step.
  s.dash = 4, s.dot = 1, s.gap = 2, s.spacing = 10;
  struct Case {
    int type;
    std::vector<double> steps;
  };
  // Steps alternate between drawn and skipped lengths. A 0 is a dot with no length of its own; the
  // 3 after it equals gap plus dot, and 2.5 equals the gap plus half a dot. Type 25 splits the
  // spacing of 10 into two halves, and types 20, 27 and 31 have no steps.
  const Case cases[] = {{20, {}},
                        {21, {4, 2}},
                        {22, {0, 3}},
                        {23, {4, 2.5, 1, 2.5}},
                        {24, {4, 2.5, 0, 3, 0, 2.5}},
                        {25, {5, 5}},
                        {26, {4, 2}},
                        {27, {}},
                        {31, {}}};
  for (const Case& c : cases) {
    s.settype(c.type);
    EXPECT_EQ(s.step, c.steps) << c.type;
    EXPECT_EQ(s.steps, static_cast<int>(c.steps.size()));
    double sum = 0;
    for (double d : c.steps) sum += d;
    // The repeat is the length of one whole pattern, for type 23 4 + 2.5 + 1 + 2.5 = 10. Halves
    // are exact in binary, so plain equality is enough.
    EXPECT_EQ(s.patternRepeat, sum);
  }
  EXPECT_EQ(s.offset, 2);   // the zig-zag's amplitude is its gap
}

// The strand's walk along a polyline: symbols centred on the line at every spacing, taking
// turns when there are two; a zig-zag whose last point repeats still ends on it; a symbol strand
// whose pattern has no length is drawn as one line.
TEST(StyleManager, StrandWalksItsPatternAlongThePoints) {
  TDIBSection bm(140, 80);
  bm.fill(clWhite);
  TCanvas& cv = bm.canvas();
  TSimplelineDraw s;
  // Spacing is set before settype, since the steps are built from it at that moment.
  s.spacing = 30;
  s.hasSecondSymbol = true;
  s.settype(25);
  std::vector<std::pair<int, bool>> placed;
  // The drawer leaves the place and the turn in its own fields before it calls back, so the
  // handler must read them during the call.
  s.onSymbol = [&](TObject*) { placed.emplace_back(s.symbolx, s.isSecondSymbol); };
  s.Draw(cv, {{10, 20}, {110, 20}});
  // The places are 30 apart and the flag flips each time. The next would be 135, beyond the end of
  // the line at 110.
  const std::vector<std::pair<int, bool>> expected{{15, false}, {45, true}, {75, false}, {105, true}};
  EXPECT_EQ(placed, expected);
  // The line runs to the right, so the horizontal part of its direction is 1.
  EXPECT_EQ(s.symboldx, 1);

  TSimplelineDraw z;
  z.settype(26);
  // The repeated point makes a last segment of no length, which has no direction to walk in; the
  // pen must still end at (100, 50).
  z.Draw(cv, {{10, 50}, {100, 50}, {100, 50}});
  EXPECT_EQ(cv.penPos().x, 100);
  EXPECT_EQ(cv.penPos().y, 50);

  TSimplelineDraw none;
  // With no spacing both steps are 0, and a walk that advances by 0 would never reach the end.
  none.spacing = 0;
  none.settype(25);
  ASSERT_EQ(none.patternRepeat, 0);
  bm.fill(clWhite);
  none.Draw(cv, {{10, 70}, {110, 70}});
  // A black pixel halfway along shows that the line was drawn and not skipped.
  EXPECT_EQ(bm.pixel(60, 70), clBlack);
}

TEST(StyleManager, PixelSizes) {
  TstyleMan& sm = theStyleMan();
  // At 4 pixels to the unit 0.2 gives 0.8, which becomes 1, and 2.0 gives 8.
  EXPECT_EQ(sm.PixelWidth(0.2), 1);
  EXPECT_EQ(sm.PixelWidth(2.0), 8);
  EXPECT_EQ(sm.PixelWidthD(0), 0);
  // PixelWidthD keeps the sign and lets 0 stay 0, so it also suits offsets.
  EXPECT_EQ(sm.PixelWidthD(-2), -8);
  // 0.1 gives only 0.4 pixels, and the second argument raises that to 4.
  EXPECT_EQ(sm.PixelWidthD(0.1, 4), 4);
  Tstyledef ground;
  // For sizes on the ground currentMp is the divisor in place of the fixed scale, so 5 at a
  // currentMp of 2 gives 2.5.
  ground.sizeOnTheGround = true;
  sm.fstyleDef = &ground;
  // A divisor of 0 is replaced by 1 in the manager itself, so the size comes back as 5.
  sm.currentMp = 0;
  EXPECT_EQ(sm.PixelWidthD(5), 5);
  EXPECT_EQ(sm.currentMp, 1);
  sm.currentMp = 2;
  EXPECT_EQ(sm.PixelWidthD(5), 2.5);
  sm.currentMp = 1;
  // The local definition is about to be destroyed, so the manager must point at its own default
  // again before the test returns.
  sm.fstyleDef = sm.defStyleDef.get();
}

namespace {
// One vocabulary: a function from code to word and the one that reads the word back.
struct VocabPair {
  const char* name;
  std::function<std::string(int)> word;
  std::function<int(const std::string&)> code;
};
}  // namespace

TEST(StyleVocabularies, EveryWordReadsBackAsItsCode) {
  const VocabPair pairs[] = {
      {"arrow", TstyleMan::arrowName, TstyleMan::arrowCode},
      {"arrow path", TstyleMan::arrowPathName, TstyleMan::arrowPathCode},
      {"caption back", TstyleMan::captionbackName, TstyleMan::captionbackCode},
      {"caption fill", TstyleMan::captionfillName, TstyleMan::captionfillCode},
      {"caption", TstyleMan::captionName, TstyleMan::captionCode},
      {"caption choice", TstyleMan::captionChoiceName, TstyleMan::captionChoiceCode},
      {"line", TstyleMan::lineName, TstyleMan::lineCode},
      {"alignment", TstyleMan::alignmentName, TstyleMan::alignmentCode},
      {"fill", TstyleMan::FillName, TstyleMan::FillCode},
      {"justify", TstyleMan::JustifyName, TstyleMan::JustifyCode},
      {"line justify", TstyleMan::lineJustifyName, TstyleMan::lineJustifyCode},
      {"text", TstyleMan::textName, TstyleMan::textCode},
      {"end", TstyleMan::endtypeName, TstyleMan::endtypeCode},
      {"anchor", TstyleMan::anchorName, TstyleMan::anchorCode},
      {"border", TstyleMan::borderName, TstyleMan::borderCode},
      {"furniture", TstyleMan::furnitureName, TstyleMan::furnitureCode},
      {"paper", TstyleMan::paperName, TstyleMan::paperCode},
      {"symbol", TstyleMan::SymbolName, TstyleMan::SymbolCode},
      {"tree", TstyleMan::TreeFromCode, TstyleMan::TreeFromName},
      {"object", TstyleMan::ObjectName, TstyleMan::ObjectCode},
      {"modifier", TstyleMan::ModName, TstyleMan::ModCode},
      {"label", TstyleMan::labelName, TstyleMan::labelCode},
      {"effect", TstyleMan::EffectFromCode, TstyleMan::EffectFromName},
      {"text effect", TstyleMan::TextEffectFromCode, TstyleMan::TextEffectFromName},
      {"size", TstyleMan::sizeFromCode, TstyleMan::sizeFromName},
      {"criteria", TstyleMan::criteriaFromCode, TstyleMan::criteriaFromName},
      {"relation", TstyleMan::RelationFromCode, TstyleMan::RelationFromName},
      {"find", TstyleMan::FindFromCode, TstyleMan::FindFromName},
      {"collar", TstyleMan::NameFromCollar, TstyleMan::CollarFromName},
      {"grid", TstyleMan::NameFromGrid, TstyleMan::gridFromName},
      {"time", TstyleMan::NameFromTime, TstyleMan::TimeFromName},
      {"operator", TstyleMan::opStr, TstyleMan::OpCode},
      {"data rule", TstyleMan::DataRuleName, TstyleMan::DataRuleCode},
      {"token", TstyleMan::TokenName, TstyleMan::TokenCode},
      {"basic style", TstyleMan::BasicStyleName, TstyleMan::BasicStyleCode},
      {"chart", TstyleMan::ChartName, TstyleMan::ChartCode},
  };
  for (const VocabPair& v : pairs) {
    int words = 0;
    for (int code = -1; code <= 10000; ++code) {
      // -5 serves as a code that no vocabulary knows, so its word is the fallback one. Codes that
      // share this word are skipped, as it can read back as one code only.
      std::string w = v.word(code);
      // the fallback word of unknown codes reads back as the fallback code
      if (w.empty() || w == v.word(-5)) continue;
      ++words;
      EXPECT_EQ(v.code(w), code) << v.name << ": " << w;
    }
    // Without this count a vocabulary that gave every code its fallback word would pass with
    // nothing checked.
    EXPECT_GT(words, 0) << v.name;
  }
}

TEST(StyleVocabularies, FallbacksAndSpecialReadings) {
  // Empty, "none" and a word outside the list all give 19; the listed word is "dots", not
  // "dotted".
  EXPECT_EQ(TstyleMan::lineCode(""), 19);
  EXPECT_EQ(TstyleMan::lineCode("none"), 19);
  EXPECT_EQ(TstyleMan::lineCode("dotted"), 19);
  EXPECT_EQ(TstyleMan::lineName(28), "none");
  // An empty fill name gives -1, but an unknown one gives 0, so callers can tell the two apart.
  EXPECT_EQ(TstyleMan::FillCode(""), -1);
  EXPECT_EQ(TstyleMan::FillCode("woodland"), 0);
  // Fill codes run from 0 to 11, so 12 is the first without a word.
  EXPECT_EQ(TstyleMan::FillName(12), "");
  // Letter case does not matter when words are read.
  EXPECT_EQ(TstyleMan::SymbolCode("Solid Circle"), 1);
  EXPECT_EQ(TstyleMan::SymbolCode("hexagon"), 3);
  EXPECT_EQ(TstyleMan::captionChoiceCode("data height"), 21);
  EXPECT_EQ(TstyleMan::captionChoiceCode("external data x"), 22);
  EXPECT_EQ(TstyleMan::captionChoiceCode(""), 1);
  EXPECT_EQ(TstyleMan::captionChoiceName(7), "default caption");
  EXPECT_EQ(TstyleMan::JustifyCode("left"), 1);
  EXPECT_EQ(TstyleMan::JustifyCode("middle"), 1);
  EXPECT_EQ(TstyleMan::anchorCode("bottom left"), 3);
  EXPECT_EQ(TstyleMan::anchorCode("centre"), 1);
  EXPECT_EQ(TstyleMan::anchorCode("none"), 0);
  // Code and word need not pair up one to one: opStr(7) is "=", yet "=" reads as 4. In the same
  // way "single pie" is the word for chart 0 but reads as 3.
  EXPECT_EQ(TstyleMan::OpCode("="), 4);
  EXPECT_EQ(TstyleMan::opStr(7), "=");
  EXPECT_EQ(TstyleMan::ChartCode("single pie"), 3);
  EXPECT_EQ(TstyleMan::ChartName(0), "single pie");
  // The longer phrase contains the shorter one, so it must not be taken for plain "inside".
  EXPECT_EQ(TstyleMan::RelationFromName("all inside"), 9);
  EXPECT_EQ(TstyleMan::RelationFromName("inside"), 8);
  EXPECT_EQ(TstyleMan::criteriaFromName("everything"), -1);
  EXPECT_EQ(TstyleMan::ObjectCode("fill"), 6);
  // An unknown object word gives 6, the same code as "fill", so 6 alone does not prove that the
  // word was known.
  EXPECT_EQ(TstyleMan::ObjectCode("blob"), 6);
  EXPECT_EQ(TstyleMan::ObjectNames(2), "lines");
  EXPECT_EQ(TstyleMan::arrowCode("none"), 0);
  EXPECT_EQ(TstyleMan::arrowPathCode("wiggly"), 5);
  EXPECT_EQ(TstyleMan::TreeFromName("GLOBE"), 1);
  EXPECT_EQ(TstyleMan::TimeFromName("permanent"), 0);
  EXPECT_TRUE(TstyleMan::isHatchFill(2));
  EXPECT_FALSE(TstyleMan::isHatchFill(9));
}

TEST(StyleManager, SizeTextsThroughTheUsersUnits) {
  TstyleMan& sm = theStyleMan();
  // The unit services are a global that must be set up before these texts can be converted.
  ASSERT_TRUE(units);
  for (const char* text : {"12.5", "0.4", "3"}) {
    double metres = 0, millimetres = 0;
    // The text goes from the user's units to metric and back. A result that cannot be parsed ends
    // the test, since the number would mean nothing.
    ASSERT_TRUE(os->StrToDouble(sm.worldToMetric(text), metres));
    ASSERT_TRUE(os->StrToDouble(sm.ToMetric(text), millimetres));
    // The expected text is formatted with the same two decimals, so the check holds whichever
    // units the user has chosen: 12.5 must return as 12.5 written that way.
    EXPECT_EQ(sm.worldFromMetric(metres), os->DoubleToStr(2, os->StrToDouble(text))) << text;
    EXPECT_EQ(sm.FromMetric(millimetres), os->DoubleToStr(2, os->StrToDouble(text))) << text;
  }
  // Unreadable text is treated as 0 and written with six decimals.
  EXPECT_EQ(sm.worldToMetric("not a number"), os->DoubleToStr(6, 0.0));
  EXPECT_EQ(sm.UnitStr(true), sm.worldUnitStr());
  EXPECT_EQ(sm.UnitStr(false), units->PaperUnitStr());
}

// A size box's caption goes to its left and the unit of the size (on the ground or on paper)
// to its right; a hidden box gets neither.
TEST(StyleManager, SizeCaptionsSitBesideTheirBox) {
  TstyleMan& sm = theStyleMan();
  ASSERT_TRUE(units);
  TDIBSection bm;
  bm.setSize(400, 100);
  TWinControl box;
  // The box covers columns 180 to 239, which leaves room for the caption on its left and the unit
  // on its right.
  box.setBounds(180, 40, 60, 20);
  box.show();
  // Counts the columns that hold at least one pixel that is not white. The break leaves a column
  // at its first mark, so none is counted twice.
  auto inkColumns = [&bm](int from, int to) {
    int n = 0;
    for (int x = from; x < to; ++x)
      for (int y = 0; y < bm.height(); ++y)
        if (bm.pixel(x, y) != clWhite) {
          ++n;
          break;
        }
    return n;
  };
  for (bool onGround : {false, true}) {
    bm.fill(clWhite);
    sm.SizeCaption(bm.canvas(), &box, "width", onGround);
    EXPECT_GT(inkColumns(0, 180), 10) << onGround;
    // Nothing may be drawn under the box itself.
    EXPECT_EQ(inkColumns(180, 240), 0) << onGround;
    EXPECT_GT(inkColumns(240, 400), 0) << onGround;
  }
  // the unit drawn is the one asked for: paper and ground units differ in width here
  ASSERT_NE(sm.UnitStr(true), sm.UnitStr(false));
  bm.fill(clWhite);
  // With an empty caption the unit is the only text asked for, so the two ink widths can be
  // compared directly.
  sm.SizeCaption(bm.canvas(), &box, "", false);
  const int paper = inkColumns(240, 400);
  bm.fill(clWhite);
  sm.SizeCaption(bm.canvas(), &box, "", true);
  EXPECT_NE(inkColumns(240, 400), paper);
  box.hide();
  bm.fill(clWhite);
  sm.SizeCaption(bm.canvas(), &box, "width", false);
  EXPECT_EQ(inkColumns(0, 400), 0);
}

// Freeing the manager frees its default parts without making a new manager on the way.
TEST(StyleManager, FreeingLeavesNoManagerBehind) {
  TstyleMan& sm = theStyleMan();
  // These two keys give the default definition a hatch and a panel with values of their own, so
  // nested parts are freed as well.
  sm.defStyleDef->setProperty("fill.hatch.width", "2");
  sm.defStyleDef->setProperty("caption.panel.colour", "red");
  // After this call sm refers to a freed object and must not be used; the manager is fetched
  // afresh below.
  finalizeStyles();
  EXPECT_EQ(styleman, nullptr);
  EXPECT_EQ(fontman, nullptr);
  theStyleMan();
  EXPECT_NE(styleman, nullptr);
  // the services object made the font manager as it started; later tests draw with it
  fontman = std::make_unique<TfontMan>();
}

// A program that ends without shutting the style unit down (a small tool) still ends cleanly:
// the manager's default definition, the current one, is freed without handing itself back.
TEST(StyleManager, AProgramEndingWithTheManagerStillMadeEndsCleanly) {
  // The block runs in a child process, so std::exit ends only that one. It runs the destructors of
  // static objects, which is where a manager still alive is freed while fstyleDef points at its
  // own default definition. A crash there would change the exit code.
  EXPECT_EXIT(
      {
        TstyleMan& sm = theStyleMan();
        ASSERT_EQ(sm.fstyleDef, sm.defStyleDef.get());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(StyleManager, ToolWordsComeFromTheServices) {
  TstyleMan& sm = theStyleMan();
  EXPECT_EQ(sm.toolname(56), "join");
  EXPECT_EQ(sm.ToolCode("join"), 56);
  EXPECT_EQ(sm.ToolCode("data query"), 21);
  // An unknown code gives "none" and an unknown word gives 0, so neither lookup fails outright.
  EXPECT_EQ(sm.toolname(9999), "none");
  EXPECT_EQ(sm.ToolCode("no such tool"), 0);
}
