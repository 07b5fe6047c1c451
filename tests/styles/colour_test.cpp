// Tinted colours, colour texts and colour names.
#include "platform/p_strings.h"
#include "styles/r_style.h"

#include <gtest/gtest.h>

namespace {
// Holds both outputs of one colourFromName call, so a case can check the unfaded colour and its
// tint percent separately.
struct Parsed {
  TColor colour;
  int tint;
};
// Both fields start at -7, a value no case expects, so an output that colourFromName leaves unset
// shows up as a mismatch.
Parsed parse(const std::string& text) {
  Parsed p{-7, -7};
  EXPECT_TRUE(theStyleMan().colourFromName(text, p.colour, p.tint));
  return p;
}
// 220 in each channel (220 * 65793), the colour that unreadable or unknown texts fall back to.
constexpr TColor lightGray = 14474460;
}  // namespace

TEST(ColourText, FormsAndBadInput) {
  struct Case {
    const char* text;
    TColor colour;
    int tint;
  };
  // Channels keep their low byte (300 gives 44), and a missing one counts as 0. A fourth number
  // sets the tint and wins over a colon suffix, but a fifth number brings the tint back to 100.
  // Digits are read up to the first other character, so "red:12x" gives 12 and "red:x" gives 0.
  // Names are case-sensitive.
  const Case cases[] = {
      {"none", -1, 100},          {"red", 255, 100},          {"red:50", 255, 50},
      {"255,0,0", 255, 100},      {"0,128,0,40", 32768, 40},  {"0,128,0:70", 32768, 70},
      {"0,128,0,40:70", 32768, 40}, {"300,0,0", 44, 100},     {"Red", lightGray, 100},
      {"grey", lightGray, 100},   {"", lightGray, 100},       {"$FF", 255, 100},
      {"0xFF", 255, 100},         {"xff", 255, 100},          {"255", 255, 100},
      {"16711680", 16711680, 100}, {"light blue:60", 16773340, 60}, {"255:40", 255, 40},
      {":", lightGray, 0},        {"1,2", 1 + 512, 100},      {"$", lightGray, 100},
      {"123456789012", lightGray, 100}, {"red:12x", 255, 12}, {"red:x", 255, 0},
      {"red:999999999999", 255, 999999999},  {"12a,7,9", 12 + 7 * 256 + 9 * 65536, 100},
      {"pale blue", 16777180, 100}, {"purple", 16581630, 100}, {"orange", 13163775, 100},
      {"0,128,0, 40", 32768, 40}, {"0,128,0,40,5", 32768, 100}};
  for (const Case& c : cases) {
    Parsed p = parse(c.text);
    EXPECT_EQ(p.colour, c.colour) << '"' << c.text << '"';
    EXPECT_EQ(p.tint, c.tint) << '"' << c.text << '"';
  }
}

TEST(ColourText, PaintedColourFadesBelowFullTint) {
  TstyleMan& sm = theStyleMan();
  EXPECT_EQ(sm.colourFromName("red:50"), 8421631);   // 255, 128, 128
  EXPECT_EQ(sm.colourFromName("red:150"), 255);
  EXPECT_EQ(sm.colourFromName("red"), 255);
  // With a suffix, "none" falls back to light gray, which is then faded: 255 - 35 * 0.2 = 248.
  EXPECT_EQ(sm.colourFromName("none:20"), RGB(248, 248, 248));   // only "none" itself means no colour
  EXPECT_EQ(sm.colourFromName("blue:0"), 16777215);
}

TEST(ColourText, GrayscaleTurnsEveryParsedColourGrey) {
  TstyleMan& sm = theStyleMan();
  // The flag lives on the shared manager, so it is put back before the checks; left on, it would
  // turn the colours of later tests grey.
  sm.grayscale = true;
  Parsed red = parse("255,0,0");
  Parsed noColourNumber = parse("-1");
  sm.grayscale = false;
  // The mean of 255, 0 and 0 is 85, and multiplying by 65793 repeats it in all three channels.
  EXPECT_EQ(red.colour, 85 * 65793);
  EXPECT_EQ(noColourNumber.colour, 16777215);
}

TEST(TintedColour, ValueAndText) {
  Tcolour c;
  EXPECT_EQ(c.getS(), "0");
  c.setcol(255);
  EXPECT_EQ(c.getS(), "255");
  c.setColour(255, 40);
  EXPECT_EQ(c.getS(), "255:40");
  EXPECT_EQ(c.getcol(), Tos::FadeColour(clWhite, 255, 40));
  // A base of -1 means no colour: the text drops the tint and painting returns -1 unfaded.
  c.setColour(-1, 30);
  EXPECT_EQ(c.getS(), "none");
  EXPECT_EQ(c.getcol(), -1);
  c.setColour(255, 250);
  EXPECT_EQ(c.tint, 250);
  EXPECT_EQ(c.getcol(), 255);   // painting clamps the tint
  EXPECT_EQ(c.gettint(-20), 16777215);
  theStyleMan();   // a text is read through the manager, which its caller makes first
  c.setS("dark green:70");
  EXPECT_EQ(c.base, 32768);
  EXPECT_EQ(c.tint, 70);
  Tcolour d;
  d.assign(c);
  EXPECT_EQ(d.getS(), "32768:70");
  c.setS("red:50");
  EXPECT_EQ(c.base, 255);
  EXPECT_EQ(c.tint, 50);
}

TEST(ColourNames, CodesNamesAndValues) {
  EXPECT_EQ(TstyleMan::colourNameFromRGB(16777180), "pale blue");
  EXPECT_EQ(TstyleMan::colourNameFromRGB(8421504), "mid gray");
  EXPECT_EQ(TstyleMan::colourNameFromRGB(14474460), "light gray");
  // A colour without a name gives its decimal number as text, whereas the code lookups fall back
  // to 2004.
  EXPECT_EQ(TstyleMan::colourNameFromRGB(123), "123");
  EXPECT_EQ(TstyleMan::colourCodeFromRGB(16777180), 2015);
  EXPECT_EQ(TstyleMan::colourCodeFromRGB(123), 2004);
  EXPECT_EQ(TstyleMan::colourCodeFromName("dark red"), 2022);
  EXPECT_EQ(TstyleMan::colourCodeFromName("Dark Red"), 2004);
  EXPECT_EQ(TstyleMan::colourFromCode(3000), lightGray);
  EXPECT_EQ(TstyleMan::colourNameFromCode(1999), "light gray");
  // 61 / 3 is 20.33, which becomes 20.
  EXPECT_EQ(TstyleMan::colourToGray(RGB(10, 20, 31)), 20 * 65793);
  TStringList names;
  // This entry must be gone afterwards, which shows that colourList replaces the list's contents
  // instead of appending.
  names.add("left over");
  TstyleMan::colourList(names);
  ASSERT_EQ(names.count(), 23);
  EXPECT_EQ(names[0], "blue");
  EXPECT_EQ(names[22], "purple");
  for (int code = 2001; code <= 2023; ++code) {
    std::string n = TstyleMan::colourNameFromCode(code);
    EXPECT_EQ(TstyleMan::colourCodeFromName(n), code);
    EXPECT_EQ(theStyleMan().colourFromName(n), TstyleMan::colourFromCode(code)) << n;
  }
}
