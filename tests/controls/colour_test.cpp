// The colour picker's palette, its RGB and hex text, and colour files, including files that
// hold no colour and a save over an existing file that fails.
#include "platform/p_files.h"
#include "styles/r_edit_colour.h"
#include "widgets_fixture.h"

#include <sys/stat.h>

// Checks the picker's plain functions without opening the picker itself. Palette cells are turned
// into colours and then into text, typed text is parsed back, and colours go out to a file and
// return. ColourFileTest records message boxes in `boxes`, so a refused file can be seen to tell
// the user.
TEST(ColourPalette, CellsTextAndSliders) {
  TColor c = paletteColour(7, 2, 0, 0);
  EXPECT_EQ(c & 255, 128u);
  EXPECT_EQ((c >> 8) & 255, 64u);
  EXPECT_EQ((c >> 16) & 255, 128u);
  EXPECT_EQ(rgbText(c), "128:64:128");
  EXPECT_EQ(hexText(c), "804080");
  EXPECT_EQ(paletteColour(24, 4, 0, 0), TColor(clWhite));
  EXPECT_EQ(paletteColour(0, 0, 0, 0), TColor(0));
  EXPECT_EQ(sliderChannel(100), 255);
  EXPECT_EQ(sliderChannel(0), 0);
  // whiteness 75: every cell at least 75 % toward white
  for (int col = 0; col < 25; ++col)
    for (int row = 0; row < 5; ++row) {
      TColor f = paletteColour(col, row, 75, 0);
      // 75 % of 255 is 191.25, so even a cell that starts as black must reach 191 in each channel.
      for (int shift : {0, 8, 16}) EXPECT_GE(static_cast<int>((f >> shift) & 255), 191) << col << "," << row;
    }
}

TEST(ColourPalette, TypedColoursAreParsedOrRefused) {
  struct Case { const char* text; bool rgb; bool ok; TColor expected; } cases[] = {
      {"128:64:128", true, true, RGB(128, 64, 128)}, {"0:0:255", true, true, RGB(0, 0, 255)},
      {"1:2", true, false, 0}, {"300:0:0", true, false, 0}, {"a:b:c", true, false, 0}, {"1:2:3:4", true, false, 0},
      {"804080", false, true, RGB(128, 64, 128)}, {"ff00aa", false, true, RGB(255, 0, 170)},
      {"GG0000", false, false, 0}, {"80408", false, false, 0}, {"", false, false, 0}};
  for (const Case& c : cases) {
    // 12345 is a marker: a refused text must leave the caller's colour as it was, not cleared or
    // half filled.
    TColor v = 12345;
    bool ok = c.rgb ? parseRgbText(c.text, v) : parseHexText(c.text, v);
    EXPECT_EQ(ok, c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.expected : TColor(12345)) << c.text;
  }
}

namespace {
class ColourFileTest : public WidgetsTest {
protected:
  void SetUp() override {
    WidgetsTest::SetUp();
    // Messages are collected instead of shown, and 1 is returned as the answer.
    onMessageBox = [this](Tyo*, const std::string& text) {
      boxes.push_back(text);
      return 1;
    };
  }
  void TearDown() override {
    // The hook captures this fixture, so it must be gone before the fixture is.
    onMessageBox = nullptr;
    WidgetsTest::TearDown();
  }
  std::vector<std::string> boxes;
};
}  // namespace

TEST_F(ColourFileTest, SavedColoursReadBackAndBadFilesAreRefused) {
  std::string p = data->path() + "leaf.QVcolour";
  ASSERT_TRUE(saveColourFile(p, RGB(10, 120, 30), 60));
  TColor base = 0;
  int intensity = 0;
  ASSERT_TRUE(loadColourFile(p, base, intensity));
  EXPECT_EQ(base, RGB(10, 120, 30));
  EXPECT_EQ(intensity, 60);

  // One value above 255, one that is no number and one below zero.
  for (const char* body : {"[unnamed colour]\r\nred=300\r\n", "[unnamed colour]\r\ngreen=leaf\r\n", "[unnamed colour]\r\nintensity=-5\r\n"}) {
    std::string bad = data->path() + "bad.QVcolour";
    writeFileAtomic(bad, body);
    size_t before = boxes.size();
    // Another marker: the base must still be 7 after the refusal.
    base = 7;
    EXPECT_FALSE(loadColourFile(bad, base, intensity)) << body;
    EXPECT_EQ(boxes.size(), before + 1) << body;
    EXPECT_EQ(base, TColor(7));
  }
  // a file without the keys gives black at full intensity
  std::string empty = data->path() + "empty.QVcolour";
  writeFileAtomic(empty, "[unnamed colour]\r\n");
  ASSERT_TRUE(loadColourFile(empty, base, intensity));
  EXPECT_EQ(base, TColor(0));
  EXPECT_EQ(intensity, 100);
  EXPECT_FALSE(loadColourFile(data->path() + "gone.QVcolour", base, intensity));
}

TEST_F(ColourFileTest, AFailedSaveLeavesTheExistingFile) {
  std::string folder = data->path() + "locked/";
  forceDirectories(folder);
  std::string p = folder + "kept.QVcolour";
  ASSERT_TRUE(saveColourFile(p, RGB(1, 2, 3), 100));
  ::chmod(folder.c_str(), 0555);
  // Some users can write whatever the mode bits say, and then the save cannot be made to fail.
  bool writable = isWritable(folder);
  if (!writable) { EXPECT_FALSE(saveColourFile(p, RGB(200, 200, 200), 100)); }
  ::chmod(folder.c_str(), 0755);
  // Skipping waits until the folder's mode is restored, so the folder is left writable either way.
  if (writable) GTEST_SKIP() << "every folder is writable to this user";
  TColor base = 0;
  int intensity = 0;
  ASSERT_TRUE(loadColourFile(p, base, intensity));
  EXPECT_EQ(base, RGB(1, 2, 3));
}
