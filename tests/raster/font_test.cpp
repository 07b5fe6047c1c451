// The font manager: ids, fallbacks, measurement by capital height, and the text outputs
// checked on the pixels they leave.
#include "platform/p_canvas.h"
#include "platform/p_fonts.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"
#include "raster/r_Font.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <vector>

namespace {
// The box of pixels that differ from the background colour; empty when there are none.
TRect inkBox(const TDIBSection& bm, TColor background = clWhite) {
  TRect box{bm.width(), bm.height(), 0, 0};
  for (int y = 0; y < bm.height(); ++y)
    for (int x = 0; x < bm.width(); ++x)
      if (bm.pixel(x, y) != background) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
      }
  return box.isEmpty() ? TRect{} : box;
}

// Pixels close to a colour (anti-aliased edges differ a little).
int countNear(const TDIBSection& bm, TColor c, int tolerance = 40) {
  int n = 0;
  for (int y = 0; y < bm.height(); ++y)
    for (int x = 0; x < bm.width(); ++x) {
      TColor p = bm.pixel(x, y);
      if (std::abs(GetRValue(p) - GetRValue(c)) <= tolerance && std::abs(GetGValue(p) - GetGValue(c)) <= tolerance &&
          std::abs(GetBValue(p) - GetBValue(c)) <= tolerance)
        ++n;
    }
  return n;
}

// Ink in a column range, for telling which side of a drawing carries more.
int inkInColumns(const TDIBSection& bm, int x0, int x1) {
  int n = 0;
  for (int y = 0; y < bm.height(); ++y)
    for (int x = x0; x < x1; ++x)
      if (bm.pixel(x, y) != clWhite) ++n;
  return n;
}

class FontTest : public ::testing::Test {
protected:
  void SetUp() override {
    fm = std::make_unique<TfontMan>();
    bm.setSize(400, 200);
    bm.fill(clWhite);
    TCanvas& c = bm.canvas();
    c.font = TFont{};
    c.font.name = "Open Sans";
    c.font.color = clBlack;
    setFontSize(c.font, 20);
    c.pen = TPen{};
    c.setTextAlign(TA_LEFT | TA_TOP);
    c.setTextCharacterExtra(0);
  }
  TCanvas& canvas() { return bm.canvas(); }
  std::unique_ptr<TfontMan> fm;
  TDIBSection bm;
};
}  // namespace

TEST_F(FontTest, IdsAreFirstCharacterHashAndLastCharacter) {
  EXPECT_EQ(TfontMan::fontIdOf("Arial"), 0x2A006C41);
  EXPECT_EQ(TfontMan::fontIdOf("Tahoma"), 0x2D126154);
  // a name outside ASCII counts the bytes of its Windows code page: "Café" is C a f E9
  const unsigned char cafe[4] = {'C', 'a', 'f', 0xE9};
  uint32_t sum = 0;
  for (int i = 0; i < 4; ++i) sum += ((7 * (i + 1)) % 37) * cafe[i];
  EXPECT_EQ(TfontMan::fontIdOf("Caf\xC3\xA9"), static_cast<int32_t>('C' + 256u * 0xE9 + 65536u * (sum % 65535)));
  ASSERT_TRUE(fm->installed("Arial"));   // fontconfig's metric-compatible face answers to it
  EXPECT_EQ(fm->arialID, 0x2A006C41);
  EXPECT_EQ(fm->fontID("Arial"), fm->arialID);
  EXPECT_EQ(fm->fontID("No Such Face"), fm->arialID);
  EXPECT_EQ(fm->fontID("open sans"), TfontMan::fontIdOf("Open Sans"));   // looked up without case
  EXPECT_EQ(fm->fontnameFromId(fm->fontID("Open Sans")), "Open Sans");
  EXPECT_EQ(fm->fontnameFromId(fm->arialID), "Arial");
  EXPECT_EQ(fm->fontnameFromId(0x12345678), "Arial");
}

TEST_F(FontTest, ListIsSortedWithoutVerticalFontsAndSansIsOpenSans) {
  const TStringList& list = fm->fonts();
  ASSERT_GT(list.count(), 3);
  for (int i = 0; i < list.count(); ++i) {
    EXPECT_NE(list[i][0], '@');
    if (i > 0) {
      EXPECT_LE(compareText(list[i - 1], list[i]), 0);
    }
  }
  EXPECT_EQ(fm->SansSerif(), "Open Sans");
}

TEST_F(FontTest, FontNamesFallBackInOrder) {
  const std::string ttf = "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf";
  ASSERT_TRUE(std::filesystem::exists(ttf));
  ASSERT_TRUE(fm->addTTF(ttf, "Testface Regular"));
  ASSERT_TRUE(fm->addTTF(ttf, "Otherface Rg"));
  EXPECT_EQ(fm->fontID("Testface Regular"), TfontMan::fontIdOf("Testface Regular"));   // ids follow the new list
  struct Case {
    const char* asked;
    const char* given;
  } cases[] = {
      {"Open Sans", "Open Sans"},            // installed: itself
      {"Testface", "Testface Regular"},      // with " Regular"
      {"Otherface", "Otherface Rg"},         // with " Rg"
      {"Liberation", "Liberation Mono"},     // the first entry beginning with it
      {"liberation", "Arial"},               // beginnings compare with case
      {"Nowhere Sans", "Arial"},             // nothing matches
  };
  for (const Case& c : cases) EXPECT_EQ(fm->getFontName(c.asked), c.given) << c.asked;
  // every entry begins with an empty name: the first of the list answers
  ASSERT_TRUE(fm->addTTF(ttf, "Aaa First Face"));
  ASSERT_EQ(fm->fonts()[0], "Aaa First Face");
  EXPECT_EQ(fm->getFontName(""), "Aaa First Face");
}

TEST_F(FontTest, AddingFontFilesAnswersTrueOnlyWhenTheFontIsThere) {
  TempFolder tmp;
  EXPECT_TRUE(fm->addTTF("/nonexistent.ttf", "Open Sans"));        // listed already
  EXPECT_FALSE(fm->addTTF(tmp.file("missing.ttf"), "Missing Face"));
  std::ofstream(tmp.file("broken.ttf")) << "not a font";
  EXPECT_FALSE(fm->addTTF(tmp.file("broken.ttf"), "Broken Face"));
  EXPECT_FALSE(fm->installed("Broken Face"));
}

TEST_F(FontTest, EachListedFontIsMeasuredOnceAgainstArial) {
  int i = 0;
  ASSERT_TRUE(fm->fonts().find("Open Sans", i));
  EXPECT_EQ(fm->fonts().objects(i), nullptr);
  double size = fm->fontsize("Open Sans", 3);
  void* rec = fm->fonts().objects(i);
  ASSERT_NE(rec, nullptr);
  EXPECT_DOUBLE_EQ(fm->fontsize("Open Sans", 3), size);
  EXPECT_EQ(fm->fonts().objects(i), rec);   // the cached record answered

  double top, lower, pttomm, base, atop, alower, apttomm, abase;
  double factor = fm->fontfactor("Open Sans", top, base, pttomm, lower);
  EXPECT_DOUBLE_EQ(fm->fontfactor("Arial", atop, abase, apttomm, alower), 1.0);
  EXPECT_NEAR(factor, apttomm / pttomm, 1e-9);
  EXPECT_GT(base, top);
  EXPECT_GT(pttomm, lower);                  // capitals stand taller than the "m"
  EXPECT_NEAR(size, 3 / pttomm, 1e-9);
  EXPECT_NEAR(fm->MMtoPoints("Open Sans"), 1 / pttomm, 1e-9);
  EXPECT_EQ(fm->fontHeight(canvas(), "Open Sans", 3.0), -static_cast<int>(std::nearbyint(96 * size / 72)));
  // a name not in the list is measured each time and cached nowhere
  EXPECT_GT(fm->fontfactor("Unlisted Face"), 0);
}

TEST_F(FontTest, TopBaseAndCentredTextPlaceTheCapitalsByTheirVisualHeight) {
  TCanvas& c = canvas();
  double h = fm->VisualFontHeight(c);
  double top, lower, pttomm, base;
  fm->fontfactor("Open Sans", top, base, pttomm, lower);
  EXPECT_NEAR(h, 20 * pttomm * 96 / 25.4, 1e-9);

  fm->TopTextOut(c, 10, 50, "HEH");
  TRect ink = inkBox(bm);
  EXPECT_NEAR(ink.top, 50, 1);
  EXPECT_NEAR(ink.bottom, 50 + h, 1.5);
  EXPECT_EQ(c.textAlign(), TA_LEFT | TA_TOP);   // the alignment is put back

  bm.fill(clWhite);
  fm->BaseTextOut(c, 10, 80, "HEH");
  ink = inkBox(bm);
  EXPECT_NEAR(ink.bottom, 80, 1);

  bm.fill(clWhite);
  fm->VCentredText(c, 10, 60, 100, "HEH");
  ink = inkBox(bm);
  EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 80, 1.5);

  bm.fill(clWhite);
  fm->drawVerticallyCentredText(c, "Hxg", 200, 100, TA_CENTER);
  ink = inkBox(bm);
  EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 100, 1);
  EXPECT_NEAR((ink.left + ink.right) / 2.0, 200, 1);
}

TEST_F(FontTest, EmptyTextChangesNothing) {
  TCanvas& c = canvas();
  c.setTextAlign(TA_RIGHT | TA_BOTTOM);
  fm->TopTextOut(c, 10, 10, "", clRed, 4);
  fm->BaseTextOut(c, 10, 10, "");
  fm->VCentredText(c, 10, 10, "");
  EXPECT_EQ(c.textAlign(), TA_RIGHT | TA_BOTTOM);
  EXPECT_TRUE(inkBox(bm).isEmpty());
}

TEST_F(FontTest, TextTooSmallToReadBecomesALineOrNothing) {
  TCanvas& c = canvas();
  setFontSize(c.font, 1);
  c.font.color = clRed;
  ASSERT_LE(fm->VisualFontHeight(c), 2);
  fm->BaseTextOut(c, 10, 40, "Hello");
  fm->VCentredText(c, 10, 40, "Hello");
  EXPECT_TRUE(inkBox(bm).isEmpty());
  fm->TopTextOut(c, 10, 40, "Hello world");
  TRect ink = inkBox(bm);
  EXPECT_EQ(ink.top, 41);
  EXPECT_EQ(ink.bottom, 42);
  EXPECT_EQ(ink.left, 10);
  EXPECT_GT(ink.width(), 1);
  EXPECT_EQ(c.pen.color, clRed);
}

TEST_F(FontTest, HaloWidthsFollowTheVisualHeight) {
  struct Case {
    double h;
    int asked, width;
  } cases[] = {{12, 0, 2}, {12, -1, 4}, {12, 3, 3}, {3, 0, 2}, {30, 0, 6}, {18, 0, 4}};
  for (const Case& k : cases) EXPECT_EQ(TfontMan::haloWidth(k.h, k.asked), k.width) << k.h << " " << k.asked;

  TCanvas& c = canvas();
  fm->TopTextOut(c, 10, 40, "Halo", clRed, 6);
  EXPECT_GT(countNear(bm, clRed), 50);
  EXPECT_GT(countNear(bm, clBlack), 20);   // the text lies over its halo
  EXPECT_EQ(c.pen.width, 1);
}

TEST_F(FontTest, CharacterAttributesColourATextOfTheirLength) {
  TCanvas& c = canvas();
  fm->charAtt = {{clRed, 0}, {clBlue, 0}, {clRed, 0}};
  fm->TopTextOut(c, 10, 20, "HHHH");   // four characters: drawn plain
  EXPECT_EQ(countNear(bm, clRed), 0);
  ASSERT_EQ(fm->charAtt.size(), 3u);
  fm->TopTextOut(c, 10, 80, "HHH");
  EXPECT_GT(countNear(bm, clRed), 20);
  EXPECT_GT(countNear(bm, clBlue), 10);
  EXPECT_TRUE(fm->charAtt.empty());
  EXPECT_EQ(c.font.color, clBlack);
  // the current position moves on with each character and stays after the last, on the baseline
  TPoint after{10 + c.textWidth("HHH"), 80 + static_cast<int>(std::nearbyint(fm->VisualFontHeight(c)))};
  EXPECT_EQ(c.penPos().x, after.x);
  EXPECT_EQ(c.penPos().y, after.y);
}

TEST_F(FontTest, AlignKeepsTheHorizontalPartForBottom) {
  TCanvas& c = canvas();
  fm->align(c, 6);
  EXPECT_EQ(fm->align(c, 8), 6);
  EXPECT_EQ(c.textAlign(), 14);
  fm->align(c, 6);
  EXPECT_EQ(c.textAlign(), 6);
  int hj, vj;
  fm->getJustify(c, hj, vj);
  EXPECT_EQ(hj, 6);
  c.setTextAlign(TA_RIGHT | TA_BASELINE);
  fm->getJustify(c, hj, vj);
  EXPECT_EQ(hj, 2);
  EXPECT_EQ(vj, 24);
}

TEST_F(FontTest, WordWrapBreaksAtTheWidth) {
  TCanvas& c = canvas();
  int p = static_cast<int>(std::nearbyint(20 * 1.5));
  int h = static_cast<int>(std::nearbyint(fm->VisualFontHeight(c)));
  int one = c.textWidth("word");
  EXPECT_EQ(fm->WordWrap(c, 0, 0, one + 5, "word word"), p + h);
  EXPECT_EQ(fm->lastWordWrapWidth, one);
  EXPECT_EQ(fm->WordWrap(c, 0, 0, 300, "a|b"), p + h);
  EXPECT_EQ(fm->WordWrap(c, 0, 0, 300, "a\r\nb\r\nc", false), 2 * p + h);
  bm.fill(clWhite);
  EXPECT_EQ(fm->WordWrap(c, 0, 0, 10, "UNBREAKABLE"), p + h);   // an empty first line, then the word
  EXPECT_GE(inkBox(bm).top, p - 1);
  EXPECT_EQ(fm->WordWrap(c, 0, 0, 300, ""), 0);
  EXPECT_EQ(fm->WordWrap(c, 0, 0, 300, "one two three", true, 2.0), h);
}

TEST_F(FontTest, CaptionsSitBesideTheirBoxes) {
  TCanvas& c = canvas();
  setFontSize(c.font, 10);
  TRect box = Rect(200, 50, 260, 70);
  fm->CaptionL(c, box, "Left", clBlue);
  TRect ink = inkBox(bm);
  EXPECT_LE(ink.right, 200 - 5 + 1);
  EXPECT_GE(ink.right, 200 - 5 - 3);
  EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 60, 1.5);
  EXPECT_EQ(c.textAlign(), TA_LEFT);
  EXPECT_EQ(c.font.color, clBlue);

  bm.fill(clWhite);
  fm->CaptionR(c, box, "Right");
  ink = inkBox(bm);
  EXPECT_GE(ink.left, 260 + 2);
  EXPECT_LE(ink.left, 260 + 2 + 3);

  bm.fill(clWhite);
  fm->CaptionB(c, box, "Below");
  ink = inkBox(bm);
  EXPECT_GE(ink.top, 70 + 1);
}

TEST_F(FontTest, ACharacterFillsItsBox) {
  TCanvas& c = canvas();
  fm->drawCharInBox(c, " ", "Open Sans", Rect(10, 10, 100, 100));
  EXPECT_TRUE(inkBox(bm).isEmpty());
  TRect t;
  c.setTextAlign(TA_LEFT | TA_TOP);
  TFont keep = c.font;
  // the ink of "H" at the size the box asks for is twice as wide as high in this box
  selectFont(c.font, fm->anglefont(100, 0, false, false, "Open Sans"));
  fm->TextExtent(c, 0, 0, "H", t);
  c.font = keep;
  int boxH = 80, boxW = boxH * t.width() / t.height() * 2;
  TRect box = Bounds(20, 40, boxW, boxH);
  fm->drawCharInBox(c, "H", "Open Sans", box);
  TRect ink = inkBox(bm);
  EXPECT_NEAR(ink.height(), boxH, 2);
  EXPECT_NEAR((ink.left + ink.right) / 2.0, (box.left + box.right) / 2.0, 2);
  EXPECT_EQ(c.font.name, keep.name);
  EXPECT_EQ(c.font.height, keep.height);
  EXPECT_EQ(c.font.orientation, 0);
}

TEST_F(FontTest, AngleFontsTurnClockwiseAndSpacingComesBack) {
  TCanvas& c = canvas();
  TRect upright, turned;
  selectFont(c.font, fm->anglefont(20, 0, false, false, "Open Sans [note]"));
  EXPECT_EQ(c.font.name, "Open Sans");
  fm->TextExtent(c, 100, 50, "HHHHHH", upright);
  selectFont(c.font, fm->anglefont(20, 900, true, false, "Open Sans"));
  EXPECT_TRUE(c.font.styles & fsBold);
  fm->TextExtent(c, 100, 50, "HHHHHH", turned);
  EXPECT_GT(upright.width(), 3 * upright.height());
  EXPECT_GT(turned.height(), 3 * turned.width());
  EXPECT_GE(turned.top, 50 - 2);   // runs downward from the point
  EXPECT_LE(turned.right, 100 + 2);   // its tops face right, so it lies left of the point

  selectFont(c.font, fm->anglefont(20, 0, false, false, "Open Sans"));
  int plain = c.textWidth("spacing");
  fm->fontSpace(c, 50);
  EXPECT_EQ(c.textCharacterExtra(), 10);
  EXPECT_GT(c.textWidth("spacing"), plain);
  fm->fontSpace(c, 0);
  EXPECT_EQ(c.textWidth("spacing"), plain);
}

TEST_F(FontTest, ArcTextAtTheBottomReadsLeftToRight) {
  TCanvas& c = canvas();
  setFontSize(c.font, 14);
  auto drawAt = [&](double angle, bool invert) {
    bm.fill(clWhite);
    fm->Arctext3(c, 200, 60, 80, angle, 0.75, 0, "IIIIWWW", invert);
    return bm;
  };
  // at the top the narrow letters come first, on the left
  TDIBSection top = drawAt(0, false);
  TRect ink = inkBox(top);
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_LT(ink.bottom, 60);
  EXPECT_LT(inkInColumns(top, 0, 200), inkInColumns(top, 200, 400));
  // at the bottom, counter-clockwise so that it still reads from the left
  TDIBSection bottom = drawAt(M_PI, false);
  ink = inkBox(bottom);
  EXPECT_GT(ink.top, 60);
  EXPECT_LT(inkInColumns(bottom, 0, 200), inkInColumns(bottom, 200, 400));
  // 3π is first brought back to π
  TDIBSection again = drawAt(3 * M_PI, false);
  EXPECT_EQ(inkBox(again), inkBox(bottom));
  EXPECT_EQ(inkInColumns(again, 0, 400), inkInColumns(bottom, 0, 400));
  // inverted, the bottom text runs clockwise: upside down and from the right
  TDIBSection inverted = drawAt(M_PI, true);
  EXPECT_GT(inkInColumns(inverted, 0, 200), inkInColumns(inverted, 200, 400));
  EXPECT_EQ(c.graphicsMode(), GM_COMPATIBLE);
}

TEST_F(FontTest, KerningAndCharactersComeFromTheFont) {
  TFont f;
  f.name = "Arial";
  setFontSize(f, 100);
  EXPECT_LT(kerningAmount(f, U'A', U'V'), 0);
  EXPECT_EQ(kerningAmount(f, U'H', U'H'), 0);
  TCanvas& c = canvas();
  int n = fm->CharactersInFont(c);
  EXPECT_GT(n, 90);
  ASSERT_EQ(static_cast<int>(fm->charsInFont.size()), n);
  EXPECT_EQ(fm->charsInFont.front(), 33);
  EXPECT_NE(std::find(fm->charsInFont.begin(), fm->charsInFont.end(), 'A'), fm->charsInFont.end());
}

TEST_F(FontTest, BracketsAndStretchedText) {
  TCanvas& c = canvas();
  fm->BracketText(c, 10, 20, "Name", "note");
  EXPECT_GT(countNear(bm, clBlue), 10);
  EXPECT_EQ(fm->BracketTextWidth(c, "Name", "note"), c.textWidth("Name [note]"));
  EXPECT_EQ(fm->BracketTextWidth(c, "Name", ""), c.textWidth("Name"));
  bm.fill(clWhite);
  c.font.color = clWhite;   // white text keeps its note white
  fm->BracketText(c, 10, 20, "Name", "note");
  EXPECT_EQ(countNear(bm, clBlue), 0);

  bm.fill(clWhite);
  c.font.color = clBlack;
  fm->StretchText(c, 10, 20, 300, "HHHH");
  TRect ink = inkBox(bm);
  EXPECT_NEAR(ink.right, 300, 20);
  EXPECT_EQ(c.textCharacterExtra(), 0);
}

TEST_F(FontTest, SymbolCodesStandInAsCharactersOfTheSymbolFace) {
  ASSERT_FALSE(fm->installed("Wingdings"));   // the reason for the table
  TFont face;
  face.name = TfontMan::symbolFace;
  std::vector<char32_t> present = fontCharacters(face);
  for (const auto& [name, code] : TfontMan::symbolCodes()) {
    std::string font, text;
    EXPECT_TRUE(fm->symbolGlyph(name, code, font, text)) << name << " " << code;
    EXPECT_EQ(font, TfontMan::symbolFace);
    char32_t c = TfontMan::symbolStandIn(name, code);
    EXPECT_TRUE(c < 128 || std::binary_search(present.begin(), present.end(), c)) << name << " " << code;
  }
  struct Case {
    const char* face;
    int code;
    const char* text;
  };
  for (const Case& c : {Case{"Wingdings", 254, "\u2611"}, Case{"Wingdings", 253, "\u2612"},
                        Case{"Wingdings", 168, "\u2610"}, Case{"Wingdings", 252, "\u2713"},
                        Case{"Wingdings", 251, "\u2717"}, Case{"Webdings", 54, "\u25BC"},
                        Case{"wingdings", 254, "\u2611"}}) {
    std::string font, text;
    fm->symbolGlyph(c.face, c.code, font, text);
    EXPECT_EQ(text, c.text) << c.face << " " << c.code;
  }
  // a code without a stand-in falls back to the usual face with its own character
  std::string font, text;
  EXPECT_FALSE(fm->symbolGlyph("Wingdings", 65, font, text));
  EXPECT_EQ(text, "A");
  EXPECT_EQ(TfontMan::symbolStandIn("Arial", 254), 0u);
  // a ticked box draws ink, as "þ" of a fallback face would too, but in the box's own shape
  TDIBSection bm(40, 40);
  bm.fill(clWhite);
  fm->symbolGlyph("Wingdings", 254, font, text);
  bm.canvas().font.name = font;
  setFontSize(bm.canvas().font, 20);
  bm.canvas().textOut(4, 4, text);
  EXPECT_FALSE(inkBox(bm).isEmpty());
}

TEST_F(FontTest, LinesShadowsAndInkCentredText) {
  TCanvas& c = canvas();
  double h = fm->VisualFontHeight(c);
  int pitch = static_cast<int>(std::nearbyint(1.4 * h));
  // "|" separates top-aligned lines, each 1.4 capital heights below the last
  EXPECT_EQ(fm->TopMultiTextOut(c, 10, 10, "H|H|H"), static_cast<int>(std::nearbyint(h)) + 2 * pitch);
  TRect ink = inkBox(bm);
  EXPECT_NEAR(ink.top, 10, 1);
  EXPECT_NEAR(ink.bottom, 10 + 2 * pitch + h, 2);
  EXPECT_EQ(c.textAlign(), TA_LEFT | TA_TOP);

  // the shadow: a black outline four pixels wide under the text in its own colour
  bm.fill(clWhite);
  c.font.color = clRed;
  c.pen.color = clBlue;
  fm->ShadowTopTextOut(c, 10, 10, "HH");
  EXPECT_GT(countNear(bm, clBlack), 20);
  EXPECT_GT(countNear(bm, clRed), 10);
  EXPECT_EQ(c.pen.width, 1);
  EXPECT_EQ(c.pen.color, clBlack);   // the outline's pen stays

  // the ink itself centred on the point, whatever the font's cell
  bm.fill(clWhite);
  c.font.color = clBlack;
  fm->drawCentredText(c, "HOH", 200, 100);
  ink = inkBox(bm);
  EXPECT_NEAR((ink.left + ink.right) / 2.0, 200, 1.5);
  EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 100, 1.5);
}

TEST_F(FontTest, CentredBracketTextColoursTheNoteUnlessTheTextIsLight) {
  TCanvas& c = canvas();
  fm->VcentredBracketText(c, 10, 100, "Name", "note");
  EXPECT_GT(countNear(bm, clBlue), 10);
  TRect ink = inkBox(bm);
  EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 100, 6);   // capitals centred; the descender of the bracket hangs below
  for (TColor light : {TColor(clWhite), TColor(0xB4B4B4)}) {
    bm.fill(clBlack);
    c.font.color = light;
    fm->VcentredBracketText(c, 10, 100, "Name", "note");
    EXPECT_EQ(countNear(bm, clBlue), 0) << light;
    EXPECT_EQ(c.font.color, light);
  }
  // grey text, unlike the top-aligned form, does colour its note here
  bm.fill(clWhite);
  c.font.color = 0x808080;   // grey
  fm->VcentredBracketText(c, 10, 100, "Name", "note");
  EXPECT_GT(countNear(bm, clBlue), 10);
}

TEST_F(FontTest, ArcTextsWithPrefixesAndGapsAndAngledText) {
  TCanvas& c = canvas();
  setFontSize(c.font, 14);
  auto inkOf = [&](const std::function<void()>& draw) {
    bm.fill(clWhite);
    draw();
    return inkBox(bm);
  };
  // the short form is the kerned arc with no angular limit and no inversion
  TRect plain = inkOf([&] { fm->Arctext3(c, 200, 120, 80, 0, 0.75, 0, "ARCS", false); });
  int plainInk = inkInColumns(bm, 0, 400);
  TRect shortForm = inkOf([&] { fm->ArcText(c, 200, 120, 80, 0, 0.75, "ARCS"); });
  EXPECT_EQ(shortForm, plain);
  EXPECT_EQ(inkInColumns(bm, 0, 400), plainInk);
  EXPECT_LT(plain.bottom, 120);   // at the top of the circle

  // text centred on its bearing; wider gaps spread it further round the circle
  TRect narrow = inkOf([&] { fm->ArcText(c, 200, 120, 80, 0, 0.2, "ARCS", false); });
  EXPECT_NEAR((narrow.left + narrow.right) / 2.0, 200, 6);
  TRect wide = inkOf([&] { fm->Arctext(c, 200, 120, 80, 0, std::vector<double>{1.5, 1.5, 1.5}, "ARCS", false); });
  EXPECT_GT(wide.width(), narrow.width() + 20);
  // a prefix in another font comes first, on the left of the text at the top
  TRect prefixed =
      inkOf([&] { fm->Arctext(c, 200, 120, 80, 0, 0.2, "ARCS", "##", TfontMan::symbolFace, false); });
  EXPECT_GT(prefixed.width(), narrow.width());
  EXPECT_LT(prefixed.left, narrow.left);
  EXPECT_EQ(c.font.name, "Open Sans");
  EXPECT_EQ(c.graphicsMode(), GM_COMPATIBLE);

  // straight text turned about a justified anchor: left and baseline put it right of and
  // above the point; a quarter turn clockwise runs it downward
  TRect level = inkOf([&] { fm->AngleText(c, 100, 100, 0, TA_BASELINE, 0, 0, "HHHH"); });
  EXPECT_NEAR(level.left, 100, 3);
  EXPECT_NEAR(level.bottom, 100, 2);
  EXPECT_GT(level.width(), 2 * level.height());
  TRect down = inkOf([&] { fm->AngleText(c, 100, 50, 0, TA_BASELINE, M_PI / 2, 0, "HHHH"); });
  EXPECT_NEAR(down.top, 50, 3);
  EXPECT_GT(down.height(), 2 * down.width());
  EXPECT_GE(down.left, 99);   // turned clockwise, the capitals stand right of the line they run down
  TRect spaced = inkOf([&] { fm->AngleText(c, 100, 100, 0, TA_BASELINE, 0, 100, "HHHH"); });
  EXPECT_GT(spaced.width(), level.width() + 20);
  EXPECT_EQ(c.textCharacterExtra(), 0);
  EXPECT_EQ(c.graphicsMode(), GM_COMPATIBLE);
}

TEST_F(FontTest, ArcsAndAnglesSetTheCanvasEvenWithNothingToDraw) {
  TCanvas& c = canvas();
  setFontSize(c.font, 14);
  struct Case {
    const char* what;
    std::function<void()> draw;
    int align, bk;
  } cases[] = {
      {"empty kerned arc", [&] { fm->Arctext3(c, 200, 100, 80, 0, 0.75, 0, "", false); }, TA_BASELINE | TA_CENTER, TRANSPARENT},
      {"arc of no radius", [&] { fm->Arctext3(c, 200, 100, 0, 0, 0.75, 1, "ARCS", false); }, TA_BASELINE | TA_CENTER, TRANSPARENT},
      {"prefixed arc of no radius", [&] { fm->Arctext(c, 200, 100, 0, 0, 0.2, "ARCS", "##", "Arial"); }, TA_CENTER, OPAQUE},
      {"empty prefixed arc", [&] { fm->Arctext(c, 200, 100, 80, 0, 0.2, "", "", ""); }, TA_CENTER, OPAQUE},
      {"empty angled text", [&] { fm->AngleText(c, 100, 100, 0, 0, 1, 50, ""); }, TA_BASELINE | TA_CENTER, TRANSPARENT},
  };
  for (const Case& k : cases) {
    bm.fill(clWhite);
    c.setTextAlign(TA_RIGHT | TA_BOTTOM);
    c.setBkMode(OPAQUE);
    k.draw();
    EXPECT_TRUE(inkBox(bm).isEmpty()) << k.what;
    EXPECT_EQ(c.textAlign(), k.align) << k.what;
    EXPECT_EQ(c.bkMode(), k.bk) << k.what;
    EXPECT_EQ(c.textCharacterExtra(), 0) << k.what;
  }
  // measuring ink draws the text into a path on a transparent background
  TRect box;
  c.setTextAlign(TA_LEFT | TA_TOP);
  c.setBkMode(OPAQUE);
  fm->TextExtent(c, 10, 10, "H", box);
  EXPECT_FALSE(box.isEmpty());
  EXPECT_EQ(c.bkMode(), TRANSPARENT);
  c.setBkMode(OPAQUE);
  fm->TextExtent(c, 10, 10, "H", 0.5, box);
  EXPECT_EQ(c.bkMode(), TRANSPARENT);
}

TEST_F(FontTest, CaptionsLeftAndAboveAControlFollowItsState) {
  TWinControl parent;
  parent.setBounds(0, 0, 400, 200);
  TWinControl box(&parent);
  box.setBounds(200, 40, 60, 20);
  box.setVisible(true);
  TCanvas& c = canvas();
  setFontSize(c.font, 10);
  // the caption right-aligned half a font size left of the control, centred on its first
  // two font sizes; the second caption below them
  fm->CaptionLT(c, &box, "Cap", "Sub", clBlue);
  TRect ink = inkBox(bm);
  EXPECT_LE(ink.right, 200 - 5 + 1);
  EXPECT_GE(ink.right, 200 - 5 - 3);
  EXPECT_NEAR(ink.top, 40 + 10 - fm->VisualFontHeight(c) / 2, 2);
  EXPECT_GE(ink.bottom, 40 + 20 + 5);
  EXPECT_GT(countNear(bm, clBlue, 60), 5);
  EXPECT_EQ(c.textAlign(), TA_LEFT);
  // disabled: silver, and black afterwards
  bm.fill(clWhite);
  box.setEnabled(false);
  fm->CaptionLT(c, &box, "Cap");
  EXPECT_GT(countNear(bm, 0xC0C0C0, 30), 5);
  EXPECT_EQ(countNear(bm, clBlack, 60), 0);
  EXPECT_EQ(c.font.color, clBlack);
  // a hidden control has no caption
  bm.fill(clWhite);
  box.setVisible(false);
  fm->CaptionLT(c, &box, "Cap");
  EXPECT_TRUE(inkBox(bm).isEmpty());
}

// The control forms of the captions right of, above and below a control, their colours and
// the turned ink box; the name-and-size measures.
TEST_F(FontTest, CaptionsRightAboveAndBelowAControl) {
  TWinControl parent;
  parent.setBounds(0, 0, 400, 200);
  TWinControl box(&parent);
  box.setBounds(200, 60, 60, 20);
  box.setVisible(true);
  TCanvas& c = canvas();
  setFontSize(c.font, 10);
  struct Case {
    const char* name;
    std::function<void()> draw;
    std::function<bool(const TRect&)> placed;
  } cases[] = {
      {"right", [&] { fm->CaptionR(c, &box, "Right"); }, [](const TRect& ink) { return ink.left >= 262; }},
      {"above", [&] { fm->CaptionT(c, &box, "Above"); }, [](const TRect& ink) { return ink.bottom <= 60; }},
      {"below", [&] { fm->CaptionB(c, &box, "Below"); }, [](const TRect& ink) { return ink.top >= 81; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (bool on : {true, false}) {
      box.setEnabled(on);
      bm.fill(clWhite);
      c.font.color = clBlack;
      k.draw();
      const TRect ink = inkBox(bm);
      ASSERT_FALSE(ink.isEmpty());
      EXPECT_TRUE(k.placed(ink)) << ink.left << "," << ink.top << "," << ink.right << "," << ink.bottom;
      EXPECT_EQ(countNear(bm, clBlack, 60) > 0, on);   // silver while disabled
      EXPECT_EQ(c.font.color, clBlack);
    }
  }
  box.setEnabled(true);
  bm.fill(clWhite);
  fm->CaptionR(c, &box, "Right", clBlue);
  EXPECT_GT(countNear(bm, clBlue, 60), 5);
  EXPECT_EQ(c.font.color, clBlack);
  bm.fill(clWhite);
  fm->CaptionT(c, &box, "Above", clBlue);
  EXPECT_GT(countNear(bm, clBlue, 60), 5);
  box.setVisible(false);
  bm.fill(clWhite);
  fm->CaptionB(c, &box, "Below");
  EXPECT_TRUE(inkBox(bm).isEmpty());

  // the ink box of a turned text: a quarter turn makes a wide word tall; the font comes back upright
  TRect flat, turned;
  selectFont(c.font, fm->anglefont(20, 0, false, false, "Open Sans"));
  fm->TextExtent(c, 100, 100, "HHHHHH", flat);
  fm->TextExtent(c, 100, 100, "HHHHHH", std::numbers::pi / 2, turned);
  EXPECT_GT(flat.width(), 3 * flat.height());
  EXPECT_GT(turned.height(), 3 * turned.width());
  EXPECT_EQ(c.font.orientation, 0);
  EXPECT_TRUE(inkBox(bm).isEmpty());   // measuring draws nothing

  const TSize s = fm->TextExtent("Open Sans", 20, "HHHHHH");
  EXPECT_EQ(s.cx, fm->TextWidth("Open Sans", 20, "HHHHHH"));
  EXPECT_GT(s.cy, 0);
  const double mm = fm->fontsizemm("Open Sans", 10);
  EXPECT_GT(mm, 0);
  EXPECT_EQ(fm->fontsizePx("Open Sans", mm), 10);   // the two conversions undo each other
  TFont f = c.font;
  f.antialias = true;
  fm->DisableAntiAliasing(f);
  EXPECT_FALSE(f.antialias);
}
