// The fixed vocabulary of species codes and the built-in theme colours.
#include "project/s3_treebase.h"
#include "raster/r_ColourBase.h"

#include <gtest/gtest.h>

#include <string>

// The lookup ignores case ("ss" gives 1 like "SS"), lets several names share a code ("NBL" and
// "MB" both give 256) and accepts longer forms of some words, so "MANAGEMENT" gives 402 and
// "LANDUSE2" gives 403. An empty or unlisted name gives 0, the same as "OPEN", so a caller can't
// tell the two apart by the result.
TEST(SpeciesCodes, CodeFromNameQuirks) {
  struct Case {
    const char* name;
    int code;
  } cases[] = {{"SS", 1},       {"ss", 1},          {"nmb", 320},  {"NBL", 256},   {"MB", 256},    {"UNKNOWN", 397},
               {"OG", 398},     {"OPEN", 0},        {"SHRUB", 394}, {"CLEAR", 399}, {"NAME", 401},  {"MANAGE", 402},
               {"LANDUSE", 403}, {"THIN", 404},     {"MAN1", 402}, {"MANAGEMENT", 402}, {"NAMED", 401},
               {"LANDUSE2", 403}, {"", 0},          {"ZZZ", 0},    {"XNB", 321},   {"YEW", 319},   {"PO", 16}};
  // The name is added to the failure text because the loop goes on after a mismatch and the line
  // number is the same for each row.
  for (const auto& c : cases) EXPECT_EQ(defCodeFromName(c.name), c.code) << c.name;
}

// The two name lookups are not the inverse of the lookup by name: "UNKNOWN" reads as 397, yet code
// 0 is the one written "UNKNOWN" and 397 has no name. A code without a name gives an empty string.
TEST(SpeciesCodes, NamesOfCodes) {
  EXPECT_EQ(rawNameFromCode(0), "UNKNOWN");
  EXPECT_EQ(FullNamefromCode(0), "Unknown");
  EXPECT_EQ(rawNameFromCode(262), "");
  EXPECT_EQ(FullNamefromCode(262), "");
  EXPECT_EQ(rawNameFromCode(397), "");
  EXPECT_EQ(FullNamefromCode(397), "");
  EXPECT_EQ(rawNameFromCode(393), "");
  // One name may exist without the other, so callers have to check each separately.
  EXPECT_EQ(FullNamefromCode(393), "Mixed forest");
  EXPECT_EQ(FullNamefromCode(401), "");
  EXPECT_EQ(FullNamefromCode(1000), "");
  // The management number here is the code less 519: 525 gives 6 and 600 gives 81. Code 521 breaks
  // the run in its full name.
  EXPECT_EQ(FullNamefromCode(525), "Management 6");
  EXPECT_EQ(rawNameFromCode(525), "MAN6");
  EXPECT_EQ(FullNamefromCode(520), "Management 1");
  EXPECT_EQ(FullNamefromCode(521), "Long-term");
  EXPECT_EQ(FullNamefromCode(530), "crop");
  EXPECT_EQ(rawNameFromCode(600), "MAN81");
  EXPECT_EQ(FullNamefromCode(295), "Armand's pine");
  // 137 species from 1 to 350 have both names
  int named = 0;
  for (int c = 1; c <= 350; ++c)
    if (!rawNameFromCode(c).empty() && !FullNamefromCode(c).empty()) ++named;
  EXPECT_EQ(named, 137);
}

TEST(SpeciesCodes, PictureSpecies) {
  struct Case {
    int code, alt;
  } cases[] = {{0, 0},     {1, 1},     {3, 2},     {7, 6},     {9, 1},     {11, 8},    {14, 13},   {16, 2},
               {200, 15},  {210, 13},  {212, 15},  {231, 13},  {255, 256}, {256, 256}, {259, 2},   {262, 1},
               {268, 15},  {270, 2},   {285, 8},   {291, 6},   {293, 294}, {316, 1},   {319, 5},   {320, 256},
               {394, 1},   {395, 395}, {397, 1},   {398, 398}, {399, 399}, {401, 1},   {1000, 1},  {-5, -5}};
  // Some codes stand for themselves, such as 256 and 395, while the unlisted 1000 falls back to 1
  // and a negative code comes back unchanged.
  for (const auto& c : cases) EXPECT_EQ(defAlternateCode(c.code), c.alt) << c.code;
  EXPECT_TRUE(isMixed(294));
  EXPECT_FALSE(isMixed(1));
  EXPECT_TRUE(isBroadLeaf(256));
  EXPECT_FALSE(isBroadLeaf(2));
}

TEST(SpeciesCodes, YieldClasses) {
  int lo = 0, hi = 0;
  EXPECT_TRUE(yieldclasses(7, lo, hi));
  EXPECT_EQ(lo, 4);
  EXPECT_EQ(hi, 14);
  // A false result still fills both limits, here with 6 and 12, overwriting the 4 and 14 left from
  // code 7.
  EXPECT_FALSE(yieldclasses(300, lo, hi));
  EXPECT_EQ(lo, 6);
  EXPECT_EQ(hi, 12);
  struct Case {
    int code, cls;
  } cases[] = {{1, 16}, {294, 16}, {2, 10}, {300, 10}, {3, 14}, {5, 14}, {6, 8}, {15, 8},
               {14, 8}, {256, 8},  {8, 18}, {9, 18},   {12, 18}, {11, 22}, {13, 6}};
  for (const auto& c : cases) EXPECT_EQ(defYieldClass(c.code), c.cls) << c.code;
}

TEST(SpeciesCodes, ThemeColoursAndNames) {
  uint8_t r = 1, g = 2, b = 3;
  // The upper limit of a band belongs to it: 10 is still band 0 and 11 starts band 1.
  EXPECT_EQ(defAgeBand(10), 0);
  EXPECT_EQ(defAgeBand(11), 1);
  EXPECT_EQ(defAgeBand(60), 3);
  EXPECT_EQ(defAgeBand(61), 4);
  EXPECT_EQ(defAgeBand(-1), -1);
  defAgeColourByBand(-1, r, g, b);
  EXPECT_EQ(RGB(r, g, b), RGB(255, 255, 255));
  defAgeColourByBand(7, r, g, b);
  EXPECT_EQ(RGB(r, g, b), RGB(80, 80, 80));
  EXPECT_EQ(defDensityName(12), "band I");
  EXPECT_EQ(defDensityName(0), "band A");
  EXPECT_EQ(defDensityName(-1), "band @");   // the letter before A: bands count from A
  // The colours are set afresh because the age call left 80 in each. An index below zero leaves
  // them untouched here, whereas the age colours turn white.
  r = 1, g = 2, b = 3;
  defDensityColour(-1, r, g, b);
  EXPECT_EQ(RGB(r, g, b), RGB(1, 2, 3));
  EXPECT_EQ(defFellingName(1), "phase 1 (1 to 5 years)");
  // Phase n ends at year 5n, so phase 7 covers 31 to 35.
  EXPECT_EQ(defFellingName(7), "phase 7 (31 to 35 years)");
  EXPECT_EQ(defFellingName(9), "");
  EXPECT_EQ(defManageShortName(25), "Management 6");
  EXPECT_EQ(defManageColour(42), RGB(190, 210, 255));
  EXPECT_EQ(ForesterName(14), "minimum intervetion");
  EXPECT_EQ(defForesterColour(2), RGB(220, 220, 220));
  EXPECT_EQ(defGetSchematicName(7), "");
  // a listed species keeps its own colour, others take their picture species' or grey
  defTreeCodeColour(208, r, g, b);
  EXPECT_EQ(RGB(r, g, b), RGB(255, 235, 175));
  defTreeCodeColour(3, r, g, b);
  EXPECT_EQ(RGB(r, g, b), RGB(38, 115, 0));
  defTreeCodeColour(393, r, g, b);
  EXPECT_EQ(RGB(r, g, b), RGB(0, 132, 168));
  // natural colours: open ground as listed, the others faded a fifth toward grey
  schematicNaturalColour(0, r, g, b);
  EXPECT_EQ(RGB(r, g, b), RGB(145, 215, 130));
  schematicNaturalColour(1, r, g, b);
  // The expected value goes through fadeByte too, so this checks the base colour and the fade
  // settings, not the fading arithmetic.
  EXPECT_EQ(RGB(r, g, b), RGB(fadeByte(45, 128, 20), fadeByte(185, 128, 20), fadeByte(0, 128, 20)));
}

TEST(SpeciesCodes, CoordPercentIsRepeatable) {
  EXPECT_DOUBLE_EQ(CoordPercent(100.25, 200.5), 25);
  EXPECT_DOUBLE_EQ(CoordPercent(0, 0), 0);
  EXPECT_DOUBLE_EQ(CoordPercent(301234.57, 700001.23), CoordPercent(301234.57, 700001.23));
  double v = CoordPercent(301234.57, 700001.23);
  EXPECT_GE(v, 0);
  // The upper bound is strict, so 100 itself must not come out for this position.
  EXPECT_LT(v, 100);
  // the sign follows the position
  EXPECT_LT(CoordPercent(-0.05, -0.05), 0);
}
