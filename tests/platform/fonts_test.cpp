// The installed font families as the program lists them.
#include "platform/p_fonts.h"
#include "platform/p_strings.h"

#include <gtest/gtest.h>

#include <set>

TEST(Fonts, AFamilyFromSeveralFoundriesIsListedOnce) {
  std::vector<std::string> merged = mergeFoundryFamilies(
      {"Nimbus Sans [UKWN]", "DejaVu Sans", "Nimbus Sans [URW ]", "Nimbus Sans [urw]", "nimbus sans", "Open Sans",
       "Odd [Name] Font", "[Bracketed]"});
  EXPECT_EQ(merged, (std::vector<std::string>{"Nimbus Sans", "DejaVu Sans", "Open Sans", "Odd [Name] Font",
                                              "[Bracketed]"}));
  // the machine's own list: no foundry in brackets, no family twice
  std::set<std::string> seen;
  for (const std::string& f : installedFontFamilies()) {
    EXPECT_FALSE(f.size() > 2 && f.back() == ']' && f.find(" [") != std::string::npos) << f;
    EXPECT_TRUE(seen.insert(lowerAscii(f)).second) << f;
  }
}
