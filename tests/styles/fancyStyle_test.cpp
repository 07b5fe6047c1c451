// Codes, names, kinds and word lists of compact style properties.
#include "styles/r_fancyStyle.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

// Walks the codes 0 to 99999 and skips each one whose name is empty. The set catches two codes
// that share a name, and reading the name back must give the code it came from. Naming a further
// code or losing one moves the count checked at the end.
TEST(StyleCodes, EveryNamedCodeRoundTripsThroughItsName) {
  int named = 0;
  std::set<std::string> names;
  for (int code = 0; code < 100000; ++code) {
    std::string name = codeToStr(code);
    if (name.empty()) continue;
    ++named;
    EXPECT_TRUE(names.insert(name).second) << "two codes share " << name;
    EXPECT_EQ(strToCode(name), code) << name;
  }
  // the members of every family and the single codes
  EXPECT_EQ(named, 252);
}

TEST(StyleCodes, NamesKindsAndFileKeys) {
  EXPECT_EQ(codeToStr(10012), "line.symbols");
  EXPECT_EQ(codeToStr(99999), "");
  EXPECT_EQ(codeToStr(601), "fill.type");
  EXPECT_EQ(codeToStr(10001), "line.width");
  EXPECT_EQ(codeToStr(7201), "text.font");
  EXPECT_EQ(codeToStr(1020), "caption.panel.border.type");
  EXPECT_EQ(codeToStr(15901), "line.right effect.type");
  EXPECT_EQ(codeToStr(12202), "line.finish.size");
  EXPECT_EQ(codeToStr(1219), "");
  EXPECT_EQ(strToCode("fill.symbol mix"), 623);
  // Keys match by exact case: "fill.type" is the name of 601, but this spelling gives 0, the same
  // answer as an unknown key.
  EXPECT_EQ(strToCode("Fill.Type"), 0);
  EXPECT_EQ(strToCode("element.3.type"), 99001);
  EXPECT_EQ(strToCode("count"), 99002);
  EXPECT_EQ(strToCode("based on"), 99000);
  EXPECT_EQ(strToCode("id"), 99003);
  EXPECT_EQ(strToCode("description"), 99004);
  // Two spellings read as one code. The round trip above allows this because it starts from the
  // code, which has a single name.
  EXPECT_EQ(strToCode("number"), 20007);
  EXPECT_EQ(strToCode("style number"), 20007);
  EXPECT_EQ(strToCode("nothing.at.all"), 0);

  // Kinds 90 to 99 are also the list numbers the word list tests use: 601, "fill.type", has kind
  // 91, and list 91 holds the hatch words. A code needs no name to have a kind: 1219 has an empty
  // name above and kind 5 here.
  const std::map<int, int> kinds = {{601, 91},   {1211, 99}, {1212, 98}, {7211, 3},  {10007, 3}, {10000, 92},
                                    {1020, 3},   {2000, 92}, {8101, 93}, {8106, 53}, {1204, 3},  {7204, 5},
                                    {1219, 5},   {7219, 5},  {1220, 5},  {15901, 96}, {11701, 95}, {1301, 94},
                                    {1401, 97},  {20011, 90}, {20012, 1}, {42, 3},    {1213, 3},  {7213, 6}};
  for (auto [code, kind] : kinds) EXPECT_EQ(codeType(code), kind) << code;
}

// Line spacing, the caption halo and the second fill symbol's character each read back as
// their own code, so style files keep them apart.
TEST(StyleCodes, NamesThatEarlierReadAsOtherCodesHaveTheirOwn) {
  EXPECT_EQ(strToCode("line.spacing"), 10005);
  EXPECT_EQ(strToCode("line.symbol.spacing"), 18103);
  EXPECT_EQ(strToCode("caption.halo"), 1216);
  EXPECT_EQ(strToCode("fill.symbol2.char"), 5110);
}

TEST(StyleWordLists, WordsOfCodesAndCodesOfWords) {
  // the style panel's choices, in its order
  std::vector<std::string> lines, fills;
  for (int c : {20, 21, 22, 23, 24}) lines.push_back(codeToEnumerationStr(92, c));
  // The panel's order is not the numeric one: horizontal hatch is 6 and comes before vertical
  // hatch, 5, while diamond hatch, 4, comes last.
  for (int c : {0, 1, 2, 3, 6, 5, 7, 4}) fills.push_back(codeToEnumerationStr(91, c));
  EXPECT_EQ(lines, (std::vector<std::string>{"solid", "dashed", "dots", "dot dash", "dot dot dash"}));
  EXPECT_EQ(fills, (std::vector<std::string>{"empty", "solid", "left hatch", "right hatch", "horizontal hatch",
                                             "vertical hatch", "cross hatch", "diamond hatch"}));

  struct Case {
    int list;
    const char* word;
    int code;
  };
  // Unlike the property names, these words match in any case: "BASELINE" gives 24. An unknown word
  // falls back to a code that depends on its list, so "zebra" gives 0 in list 91, 20 (solid) in
  // 92, 3 in 93 and 8 in 97. List 93 also takes digits as the code itself.
  const Case cases[] = {{91, "Cross Hatch", 7}, {91, "zebra", 0},     {92, "zebra", 20},    {92, "symbol", 25},
                        {92, "none", 19},      {93, "42", 42},       {93, "zebra", 3},     {93, "Font", 15},
                        {98, "curve", 64},     {99, "top", 0},       {99, "BASELINE", 24}, {90, "symbol", 17},
                        {90, "polygon", 6},    {97, "zebra", 8},     {97, "ring", 6},      {100, "no label", -1},
                        {100, "label", 0},     {95, "fine arrow", 6}, {96, "footsteps", 28}, {94, "halo", 3},
                        {101, "solid", 0}};
  for (const Case& c : cases) EXPECT_EQ(EnumerationStrToCode(c.list, c.word), c.code) << c.list << " " << c.word;

  // The way back can be narrower: "symbol" reads as 17 in list 90, yet 17 gives no word there. An
  // unknown list, such as 77, gives an empty string too.
  EXPECT_EQ(codeToEnumerationStr(93, 1000), "none");
  EXPECT_EQ(codeToEnumerationStr(93, 1000001), "1000001");
  EXPECT_EQ(codeToEnumerationStr(93, 50), "");
  EXPECT_EQ(codeToEnumerationStr(90, 17), "");
  EXPECT_EQ(codeToEnumerationStr(95, 7), "");
  EXPECT_EQ(codeToEnumerationStr(77, 1), "");
}

TEST(StyleWordLists, EveryWordOfEveryListRoundTrips) {
  // The codes run from -1 up to 1000 so that the "none" of list 93 is included.
  for (int list = 90; list <= 99; ++list)
    for (int code = -1; code <= 1000; ++code) {
      std::string w = codeToEnumerationStr(list, code);
      if (w.empty()) continue;
      EXPECT_EQ(EnumerationStrToCode(list, w), code) << list << " " << w;
    }
}
