/*
 * These tests pin the code tables, colour texts and pixel scaling that the services offer. The
 * file type and colour tests call functions directly, while the fixture tests work through the
 * shared os object, which each sets up before use. The colour library test follows entries from
 * memory through its ini to an exported file and back, then reads the saved file again. The
 * scaling test sets the fields of os by hand, so most results don't depend on the screen.
 */
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"
#include "services/r_Monitors.h"
#include "services/r_base.h"
#include "services/r_base_ini.h"
#include "services/r_colour.h"
#include "services_fixture.h"

#include <gtest/gtest.h>

// A path, a bare extension or a web address is accepted, and case doesn't matter. A trailing slash
// of either kind means a folder, 254; an extension not in the table, or an empty text, gives 0.
TEST(FileTypes, CodesByExtensionAndTheirViews) {
  struct Case {
    const char* name;
    int code;
  } cases[] = {{"C:\\data\\Woods.SHP", 6}, {"shp", 6},           {"C:\\data\\", 254},     {"/data/maps/", 254},
               {"*", 255},                 {"http://x.org/a", 10}, {"map.JPEG", 5},         {"heights.asc", 154},
               {"store.db", 222},          {"old.db3", 143},       {"a.dr$", 1},           {"project.silvantadb", 220},
               {"x.terdb", 221},           {"notes.abc", 0},       {"", 0},                 {"plan.draDb", 225}};
  for (const Case& c : cases) EXPECT_EQ(Tos::getFileType(c.name), c.code) << c.name;
  // The second argument is the answer for an extension that isn't known, in place of 0.
  EXPECT_EQ(Tos::getFileTypeEx("notes.abc", 20), 20);

  TempFolder tmp;
  // The extension says nothing here, so getFileType finds code 13 from the opening bytes of the
  // existing file. getFileTypeEx still returns the caller's default for it.
  ASSERT_TRUE(writeFileAtomic(tmp.file("photo.abc"), "BEGIN_USGS_DOQ_HEADER and more"));
  EXPECT_EQ(Tos::getFileType(tmp.file("photo.abc")), 13);
  EXPECT_EQ(Tos::getFileTypeEx(tmp.file("photo.abc"), 20), 20);

  EXPECT_EQ(Tos::getEXT(29), "ntf");
  EXPECT_EQ(Tos::getEXT(46), "csv");
  EXPECT_EQ(Tos::getEXT(21), "*");
  EXPECT_EQ(Tos::getEXT(5), "jpg");
  EXPECT_EQ(Tos::getEXT(130), "QVcolour");
  EXPECT_EQ(Tos::getEXT(4), "tif");
  EXPECT_EQ(Tos::getEXT(225), "dradb");   // capitals only where the table writes them
  EXPECT_EQ(Tos::getEXT(192), "Silvanta");
  EXPECT_EQ(Tos::getEXT(84), "asc");
  EXPECT_EQ(Tos::getEXT(134), "*");
  EXPECT_EQ(Tos::getEXT(254), "");
  EXPECT_EQ(Tos::FileClass(225), 0);
  EXPECT_EQ(Tos::FileClass(221), 4);
  EXPECT_EQ(Tos::FileClass(186), 6);
  EXPECT_EQ(Tos::FileClass(6), 1);
  EXPECT_EQ(Tos::dataTypeStr(24), "string");
  EXPECT_EQ(Tos::dataTypeStr(8), "");
  EXPECT_EQ(Tos::dataTypeStr(101), "group");
  // Type 52 reduces to 3, the code that "integer" has in the table below.
  EXPECT_EQ(Tos::genericType(52), 3);
  // names back to codes: only six names are known, exactly as written
  const std::pair<const char*, int> names[] = {{"multi-line string", 19}, {"datetime", 11}, {"date", 9},
                                               {"double", 6},           {"boolean", 5},   {"integer", 3},
                                               {"Integer", 1},          {"memo", 1}};
  for (const auto& [name, code] : names) EXPECT_EQ(Tos::dataTypeFromStr(name), code) << name;
  EXPECT_EQ(Tos::fileclassName(1), "vector");
  EXPECT_EQ(Tos::fileclassName(2), "bitmap");
  EXPECT_EQ(Tos::fileclassName(4), "terrain");
  EXPECT_EQ(Tos::fileclassName(3), "");
}

TEST_F(ServicesTest, FilterTextsPassThroughTheWording) {
  os = std::make_unique<Tos>();
  EXPECT_EQ(os->fileDescription(34), "WPT file (*.wpt)");
  EXPECT_EQ(os->fileDescription(254), "directory");
  EXPECT_EQ(os->fileDescription(0), "Any file (*.*)");
  EXPECT_EQ(os->fileDescription(255), "Any file (*.*)");
  // Code 134 has "*" for its extension, yet keeps its own wording instead of the "Any file" used
  // for 0 and 255.
  EXPECT_EQ(os->fileDescription(134), "* file (*.*)");
  EXPECT_EQ(os->fileDescription(220), "Tarnwick Silvanta (*.silvantadb)");
  std::string group;
  // The handler runs while a description is being put into words and finds linguaGroup already
  // set. The text returned below is ignored; only the group matters.
  os->onLingua = [&](TObject*) { group = os->linguaGroup; };
  os->fileDescription(6);
  EXPECT_EQ(group, "file types");
  // The handler holds a reference to the local group, and os outlives this body, so it has to be
  // detached here.
  os->onLingua = nullptr;
}

// Fading mixes each channel with white by percentage: at 50 the green 0,128,0 becomes 127.5,
// 191.5, 127.5, rounded to 128, 192, 128. A plain number holds red in its lowest byte, so 65535 is
// yellow. Names are case sensitive here: "Red" falls to the light gray 220,220,220. A component
// that isn't a number counts as 0.
TEST(Colours, TextsNamesAndFading) {
  struct Case {
    const char* text;
    TColor colour;
  } cases[] = {{"red", RGB(255, 0, 0)},           {"red:50", RGB(255, 128, 128)},    {"0,128,0", RGB(0, 128, 0)},
               {"0,128,0,50", RGB(128, 192, 128)}, {"0,128,0:50", RGB(128, 192, 128)}, {"65535", RGB(255, 255, 0)},
               {"Red", RGB(220, 220, 220)},       {"none", clNone},                  {"1,x,3", RGB(1, 0, 3)},
               {"purple:0", clWhite}};
  for (const Case& c : cases) EXPECT_EQ(colourFromName(c.text), c.colour) << c.text;
  // Both start at 7 so that the checks below show they were written. The base comes back unfaded,
  // with the intensity apart from it.
  TColor base = 7;
  int intensity = 7;
  EXPECT_EQ(colourFromName("red:50", base, intensity), RGB(255, 128, 128));
  EXPECT_EQ(base, RGB(255, 0, 0));
  EXPECT_EQ(intensity, 50);
  colourFromName("none", base, intensity);
  EXPECT_EQ(base, RGB(255, 0, 0));   // left alone

  EXPECT_EQ(colourCodeFromName("Red"), 2004);
  EXPECT_EQ(colourCodeFromName("purple"), 2023);
  EXPECT_EQ(colourNameFromCode(1999), "light gray");
  EXPECT_EQ(colourNameFromRGB(RGB(220, 255, 255)), "pale blue");
  // A colour without a name is written as its number: 1 + 2 * 256 + 3 * 65536 = 197121.
  EXPECT_EQ(colourNameFromRGB(RGB(1, 2, 3)), "197121");
  EXPECT_EQ(colourNameFromRGBP(RGB(255, 0, 0), 100), "red");
  EXPECT_EQ(colourNameFromRGBP(RGB(255, 0, 0), 40), "red:40");
  EXPECT_EQ(colourFromRGBP(Trgbp{255, 0, 0, 0}.packed()), clWhite);
  EXPECT_EQ(colourFromRGBP(Trgbp{255, 0, 0, 50}.packed()), RGB(255, 128, 128));
  // The fourth part is a percentage; above 100 it acts as 100, and 0 gives white.
  EXPECT_EQ(colourFromRGBP(Trgbp{255, 0, 0, 200}.packed()), RGB(255, 0, 0));
  EXPECT_EQ(RGBPfromName("none"), 0u);
  EXPECT_EQ(RGBPfromName("blue"), (Trgbp{0, 0, 255, 100}.packed()));
  EXPECT_EQ(RGBPfromName("blue:30"), (Trgbp{0, 0, 255, 30}.packed()));
  // an intensity beyond the byte stays full colour, and a negative one gives white
  EXPECT_EQ(colourFromRGBP(RGBPfromName("red:300")), RGB(255, 0, 0));
  EXPECT_EQ(colourFromRGBP(RGBPfromName("red:-5")), clWhite);
}

TEST_F(ServicesTest, TheColourLibraryKeepsNamedAndQuickColours) {
  startServices();
  std::string file = os->configdir() + "colours.ini";
  {
    // The inner block ends the library's life before the file is opened again at the bottom.
    TcolourLibrary lib;
    EXPECT_EQ(lib.getcount(), 0);
    EXPECT_EQ(lib.add("sky", RGB(0, 0, 255), 50), 0);
    lib.add("leaf", RGB(0, 128, 0), 100);
    EXPECT_EQ(lib.getList()[0], "sky=blue:50");
    // The list keeps the pure colour and its intensity apart, while colourI returns the faded
    // result: blue at 50 is 128,128,255.
    EXPECT_EQ(lib.colourI(0), RGB(128, 128, 255));
    EXPECT_EQ(lib.getname(1), "leaf");
    TColor rgb;
    std::string name;
    int fill, intensity;
    // Nothing is stored under key 0 yet, so the colour and the name are made up from the index.
    lib.getQuickColour(0, rgb, name, fill, intensity);
    EXPECT_EQ(rgb, RGB(255, 0, 0));
    EXPECT_EQ(name, "colour 0");
    // The text holds colour, fill and name, split by semicolons.
    lib.ini->writestring("quick colours", "3", "red:50;2;warm");
    // both forms give the stored colour faded once by its intensity
    lib.getQuickColour(3, rgb, name, fill, intensity);
    EXPECT_EQ(rgb, RGB(255, 128, 128));
    EXPECT_EQ(intensity, 50);
    EXPECT_EQ(name, "warm");
    // a key that is there with an empty text is read, not made up from its index
    lib.ini->writestring("quick colours", "4", "");
    lib.getQuickColour(4, rgb, name, fill, intensity);
    EXPECT_EQ(rgb, RGB(220, 220, 220));
    EXPECT_EQ(name, "");
    EXPECT_EQ(fill, 0);
    // Cleared so that the shorter form has to write the colour itself.
    rgb = 0;
    lib.getQuickColour(3, rgb, name, fill);
    EXPECT_EQ(rgb, RGB(255, 128, 128));
    EXPECT_EQ(fill, 2);
    // The entries were written straight into the ini, so the list is rebuilt before a lookup by
    // faded colour and fill.
    lib.refreshQuickList();
    EXPECT_EQ(lib.quickColourName(RGB(255, 128, 128), 2), "warm");

    // a line renamed keeps its colour; a colour replaced keeps its name
    lib.ini->changed = false;
    lib.name(0, "heaven");
    EXPECT_TRUE(lib.ini->changed);
    EXPECT_EQ(lib.getList()[0], "heaven=blue:50");
    lib.ini->changed = false;
    lib.colour(1, Trgbp{255, 0, 0, 50}.packed());
    EXPECT_TRUE(lib.ini->changed);
    EXPECT_EQ(lib.name(1), "leaf");
    // colour gives back the packed value with its intensity, colourI the same entry already faded.
    EXPECT_EQ(lib.colour(1), (Trgbp{255, 0, 0, 50}.packed()));
    EXPECT_EQ(lib.colourI(1), RGB(255, 128, 128));

    // the quick colours go out as a file of their own and come back into another library
    std::string out = os->configdir() + "quick.txt";
    lib.exportQuickColours(out);
    std::string text;
    ASSERT_TRUE(readFileBytes(out, text));
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // section heading comes first.
    EXPECT_EQ(text.rfind("[quick colours]\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("3=red:50;2;warm\r\n"), std::string::npos) << text;
    // Entry 3 is replaced so that the import has something to restore.
    lib.ini->writestring("quick colours", "3", "green;1;cool");
    lib.refreshQuickList();
    EXPECT_FALSE(lib.importQuickColours(os->configdir() + "none.txt"));
    ASSERT_TRUE(writeFileAtomic(os->configdir() + "other.txt", "[other]\r\n3=blue\r\n"));
    EXPECT_FALSE(lib.importQuickColours(os->configdir() + "other.txt"));
    // Neither the missing file nor the one without the section brought "warm" back.
    EXPECT_EQ(lib.quickColourName(RGB(255, 128, 128), 2), "");
    ASSERT_TRUE(lib.importQuickColours(out));
    // A successful import updates the lookup as well as the ini; no refresh is called here.
    EXPECT_EQ(lib.quickColourName(RGB(255, 128, 128), 2), "warm");
    EXPECT_EQ(lib.ini->readString("quick colours", "3", ""), "red:50;2;warm");
  }
  TQVini saved(file, true);
  EXPECT_EQ(saved.readString("colours", "heaven", ""), "blue:50");
}

TEST_F(ServicesTest, PixelScalingFollowsTheDpi) {
  os = std::make_unique<Tos>();
  os->ffdpi = 96;
  os->fffontMagnification = 1;
  for (int n : {0, 1, 7, 8, 100}) EXPECT_EQ(os->gp(n), n);
  os->fffontMagnification = 1.5;   // 144 DPI
  EXPECT_EQ(os->gp(4), 6);
  EXPECT_EQ(os->gp(3), 4);         // 4.5 goes to the even neighbour
  // 10 grows to 15 and shrinks back to 10.
  EXPECT_EQ(os->shrinkPixels(os->gp(10)), 10);
  os->fffontMagnification = 1;
  os->fppmm = 96 / 25.4;
  // At about 3.78 pixels per millimetre this is 0.04 pixel; a length above zero still gets one
  // pixel, and zero stays zero.
  EXPECT_EQ(os->pixels(0.01), 1);
  EXPECT_EQ(os->pixels(0), 0);
  os->ffontname = "Tahoma";
  os->fontTypeFactor = 1;
  EXPECT_EQ(os->fontsize(), 8);    // 8 x 1.05, truncated
  os->ffontname = "Open Sans";
  os->fontTypeFactor = 0.5;
  EXPECT_EQ(os->fontsize(), 5);    // at least 5

  // the size for another face: its own factor, and the program's face is left as it was
  os->setfontname("Tahoma");
  // Measured while Tahoma is the current face, as the reference for the call that names it later.
  const int tahoma = os->fontsize(20.0);
  os->setfontname("Open Sans");
  const double openSansFactor = os->fontTypeFactor;
  EXPECT_EQ(os->fontsize("Tahoma", 20), tahoma);
  EXPECT_EQ(os->ffontname, "Open Sans");
  EXPECT_DOUBLE_EQ(os->fontTypeFactor, openSansFactor);
  EXPECT_EQ(os->fontsize("Open Sans", 20), os->fontsize(20.0));

  // a design width scales every pixel length by the screen's share of 1920; the font
  // scaling of the desktop by the primary screen's DPI over 96; none again without a width
  os->setdesignWidth(1024);
  // The width given only switches the scaling on; 1024 doesn't enter the result. A screen 1280
  // wide would give 66.67.
  EXPECT_DOUBLE_EQ(os->gpd(100), 100 * Application.screenWidth() / 1920.0);
  os->UseWindowsfontScaling();
  // A negative fauto marks scaling by DPI, where 144 would turn 100 into 150; zero means no
  // scaling.
  EXPECT_LT(os->fauto, 0);
  EXPECT_DOUBLE_EQ(os->gpd(100), 100 * getdPI(getPrimaryMonitor()) / 96.0);
  os->setdesignWidth(0);
  EXPECT_EQ(os->fauto, 0);

  // a magnification given at creation scales pixel lengths and the DPI and comes off again when
  // screen pixels are shrunk back to design pixels
  os = std::make_unique<Tos>(2.0);
  // Set to 1 so that only the factor given at creation acts: 7 becomes 14, and fcorrect, its
  // inverse, brings it back.
  os->fffontMagnification = 1;
  EXPECT_DOUBLE_EQ(os->fcorrect, 0.5);
  EXPECT_EQ(os->gp(7), 14);
  EXPECT_EQ(os->shrinkPixels(14), 7);
  EXPECT_GE(os->ffdpi, 96);
  EXPECT_DOUBLE_EQ(os->getdpi(), 2 * os->ffdpi);
}
