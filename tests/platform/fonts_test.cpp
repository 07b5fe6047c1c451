// The installed font families as the program lists them.
#include "platform/p_fonts.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

TEST(Fonts, AFamilyFromSeveralFoundriesIsListedOnce) {
  // The three bracketed Nimbus Sans entries and the bare lower-case one fold into a single entry,
  // which keeps the first one's spelling and place. Only a bracket ending the name after a blank
  // is cut, so the last two names stay whole.
  std::vector<std::string> merged = mergeFoundryFamilies(
      {"Nimbus Sans [UKWN]", "DejaVu Sans", "Nimbus Sans [URW ]", "Nimbus Sans [urw]", "nimbus sans", "Open Sans",
       "Odd [Name] Font", "[Bracketed]"});
  EXPECT_EQ(merged, (std::vector<std::string>{"Nimbus Sans", "DejaVu Sans", "Open Sans", "Odd [Name] Font",
                                              "[Bracketed]"}));
  // the machine's own list: no foundry in brackets, no family twice
  std::set<std::string> seen;
  for (const std::string& f : installedFontFamilies()) {
    EXPECT_FALSE(f.size() > 2 && f.back() == ']' && f.find(" [") != std::string::npos) << f;
    // The insert reports false when the lower-cased name is already in the set, so families
    // differing only in ASCII case count as repeats.
    EXPECT_TRUE(seen.insert(lowerAscii(f)).second) << f;
  }
}

TEST(Fonts, FacesAreKnownByFamilyAndStyle) {
  // The "Ultra Wide" row shows that an installed family is not enough: the style has to be known
  // too.
  struct Case {
    const char* family;
    const char* style;
    bool known;
  } cases[] = {
      {"DejaVu Sans", "Regular", true},   // the family's plain style is "Book"
      {"DejaVu Sans", "Bold", true},
      {"dejavu sans", "bold", true},
      {"DejaVu Sans", "Ultra Wide", false},
      {"No Such Face", "Regular", false},
  };
  for (const Case& c : cases) EXPECT_EQ(fontFaceInstalled(c.family, c.style), c.known) << c.family << " " << c.style;
}

TEST(Fonts, AFontFileIsInstalledForTheUserAndNothingElseIs) {
  const std::string system = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  ASSERT_TRUE(fileExists(system)) << "fonts-dejavu-core is installed by scripts/install-deps.sh";
  const std::string folder = userFontsFolder();
  ASSERT_FALSE(folder.empty());
  const std::string source = includeTrailingSlash(specialFolder(TspecialFolder::temp)) + "own fonts/";
  ASSERT_TRUE(forceDirectories(source));
  ASSERT_TRUE(copyFile(system, source + "Railway.otf", false));
  {
    // The inner block closes the stream, so the bytes are on disk before the installer reads the
    // file.
    std::ofstream junk(source + "Junk.ttf");
    junk << "not a font";
  }
  // A copy left by an interrupted run would make the first install below take the
  // already-installed path.
  deleteFile(folder + "Railway.otf");
  EXPECT_TRUE(installUserFontFile(source + "Railway.otf"));
  EXPECT_TRUE(fileExists(folder + "Railway.otf"));
  EXPECT_TRUE(installUserFontFile(source + "Railway.otf")) << "a font already in the folder is used as it is";
  EXPECT_FALSE(installUserFontFile(source + "Junk.ttf"));
  EXPECT_FALSE(fileExists(folder + "Junk.ttf")) << "a file that is no font is not left in the fonts folder";
  EXPECT_FALSE(installUserFontFile(source + "Missing.ttf"));
  // The checks since the copy are all EXPECTs, so this cleanup is reached even when one fails.
  deleteFile(folder + "Railway.otf");
}
