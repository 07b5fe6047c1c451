// Point symbols: loading "symbols.ini", looking symbols up and drawing them.
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_base_ini.h"
#include "services/r_base_stream.h"
#include "styles/r_fancyStyle.h"
#include "styles/r_symbol.h"
#include "vector/r_Dra_symbols.h"
#include "test_support.h"

#include "../../tools/symbol_drawings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

std::string symbolsFile() { return programFolder() + "resources/symbols.ini"; }

std::unique_ptr<TQVini> iniOf(const std::string& text) {
  TStringList lines;
  lines.setText(text);
  return std::make_unique<TQVini>(lines);
}

// a white canvas of the given size
struct Sheet {
  explicit Sheet(int w = 200, int h = 200) : bm(w, h) { bm.fill(clWhite); }
  TCanvas& cv() { return bm.canvas(); }
  TColor at(int x, int y) const { return bm.pixel(x, y); }
  // the colour within a pixel of (x, y) across a vertical or horizontal edge
  bool near(int x, int y, TColor c) const {
    for (int d = -1; d <= 1; ++d)
      if (bm.pixel(x + d, y) == c || bm.pixel(x, y + d) == c) return true;
    return false;
  }
  int count(TColor c) const {
    int n = 0;
    for (int y = 0; y < bm.height(); ++y)
      for (int x = 0; x < bm.width(); ++x) n += bm.pixel(x, y) == c;
    return n;
  }
  TDIBSection bm;
};

TsymbolElements* addSymbol(TmicroSymbols& set, int32_t code) {
  TsymbolElements* s = set.getSymbolFromIndex(set.add());
  s->code = code;
  return s;
}

TelementRec& addElement(TsymbolElements& s, int32_t type) {
  TelementRec& e = *s.getitem(s.add());
  e.obType = type;
  return e;
}

constexpr TColor green = RGB(0, 160, 0);

}  // namespace

TEST(PointSymbols, TheShippedFileHoldsEveryCodeCallersAskFor) {
  TmicroSymbols set(symbolsFile());
  ASSERT_GT(set.count(), 0) << symbolsFile();
  for (const TcodeWord& w : symbolKindWords()) {
    TsymbolElements* s = set.getSymbol(w.code);
    ASSERT_NE(s, nullptr) << w.word;
    EXPECT_EQ(s->name, w.word);
  }
  TsymbolElements* font = set.getSymbol(symFont);
  ASSERT_GT(font->getcount(), 0);
  EXPECT_EQ(font->getitem(0)->obType, elText);
  EXPECT_EQ(set.getSymbol(symNone)->getcount(), 0);
  EXPECT_EQ(set.getSymbol(5000), nullptr);
  EXPECT_EQ(set.getSymbol(1234567), nullptr);

  // the file is the one the maker writes from the drawings
  for (const auto& d : symbolDrawings::all()) {
    TsymbolElements* s = set.getSymbol(d.code);
    ASSERT_NE(s, nullptr) << d.name;
    EXPECT_EQ(s->name, d.name);
    EXPECT_EQ(s->getcount(), static_cast<int>(d.elements.size())) << d.name;
  }
  EXPECT_EQ(set.getSymbol(2)->getitem(0)->linewidth, 85.0 / 5);
  EXPECT_EQ(set.getSymbol(4)->getitem(0)->linewidth, 17);
  EXPECT_EQ(set.getSymbol(8)->getitem(0)->linewidth, 15);
  EXPECT_EQ(set.getSymbol(1)->getitem(0)->linewidth, 2.5);
}

TEST(PointSymbols, MissingFileGivesAnEmptySet) {
  TmicroSymbols none("");
  EXPECT_EQ(none.count(), 0);
  TmicroSymbols missing(os->tempdir() + "no such symbols.ini");
  EXPECT_EQ(missing.count(), 0);
  EXPECT_EQ(missing.maxScaling, 1);
}

TEST(PointSymbols, NamesForTheStylePanel) {
  TmicroSymbols set(symbolsFile());
  addSymbol(set, symStyleOwn)->name = "own";
  TStringList withFont, plain;
  set.getSymbolNames(withFont);
  set.getSymbolNames(plain, false, true);
  EXPECT_EQ(withFont.count(), set.count() - 1);
  EXPECT_EQ(plain.count(), set.count() - 3);
  EXPECT_EQ(Tos::ListIndexOfID(plain, symFont), -1);
  EXPECT_EQ(Tos::ListIndexOfID(plain, symNone), -1);
  EXPECT_EQ(Tos::ListIndexOfID(withFont, symStyleOwn), -1);
  EXPECT_NE(Tos::ListIndexOfID(plain, 124), -1);
}

// The file's numbers are written with '.', whatever number format the user has chosen
TEST(PointSymbols, FileNumbersReadTheSameInEveryNumberFormat) {
  auto ini = iniOf("[dot]\ncode=730\ncount=2\nelement.0.type=circle\nelement.0.radius=47.5\n"
                   "element.1.type=text\nelement.1.font height=120.25\nelement.1.cx=-3.5\n");
  const char keptDecimal = os->decimalseparator, keptThousand = os->thousandseparator;
  const bool keptUK = os->UKformatDecimals;
  os->decimalseparator = ',';
  os->thousandseparator = '.';
  os->UKformatDecimals = false;
  TmicroSymbols set("");
  set.loadSymbols(*ini);
  os->decimalseparator = keptDecimal;
  os->thousandseparator = keptThousand;
  os->UKformatDecimals = keptUK;
  TsymbolElements* sym = set.getSymbol(730);
  ASSERT_NE(sym, nullptr);
  EXPECT_DOUBLE_EQ(sym->getitem(0)->radius, 47.5);
  EXPECT_DOUBLE_EQ(sym->getitem(1)->linewidth, 120.25);
  EXPECT_DOUBLE_EQ(sym->getitem(1)->cx, -3.5);
}

TEST(PointSymbols, BadLinesGiveDefaultsOrAreLeftOut) {
  auto ini = iniOf(
      "[odd]\ncode=700\ncount=3\nelement.0.type=polygon\nelement.0.xy=1 2 3,4,,x y,5 6,7\n"
      "element.1.type=circle\nelement.1.radius=abc\nelement.2.type=text\n"
      "[huge]\ncode=701\ncount=1000000000\nelement.0.type=circle\nelement.1.type=polygon\n"
      "[negative]\ncode=702\ncount=-5\nelement.0.type=circle\n"
      "[rings]\ncode=703\ncount=1\nelement.0.type=polygon\nelement.0.xy=-999 7,0 0,50 0,50 50,-999 -2,-999 1\n"
      "[late rings]\ncode=704\ncount=1\nelement.0.type=polygon\nelement.0.xy=0 0,50 0,-999 3,0 50,50 50,20 90\n"
      "[empty]\n[many dots]\ncode=705\ncount=2\nelement.0.0.0.type=circle\nelement.x.type=circle\n"
      "element.1.type=triangle\n");
  TmicroSymbols set("");
  set.loadSymbols(*ini);
  ASSERT_EQ(set.count(), 7);
  TsymbolElements& odd = *set.getSymbol(700);
  ASSERT_EQ(odd.getcount(), 3);
  // a missing or unreadable number reads as 0
  EXPECT_EQ(odd.getitem(0)->xy, (Txyvalues{{1, 0}, {4, 0}, {0, 0}, {5, 6}, {7, 0}}));
  EXPECT_EQ(odd.getitem(1)->radius, 0);
  EXPECT_EQ(odd.getitem(2)->textstr, "A");
  EXPECT_EQ(odd.getitem(2)->linewidth, 190);
  EXPECT_EQ(set.getSymbol(701)->getcount(), 2);
  EXPECT_EQ(set.getSymbol(702)->getcount(), 0);
  EXPECT_EQ(set.getSymbol(0)->getcount(), 0);   // the section without keys
  EXPECT_EQ(set.getSymbol(705)->getcount(), 2);
  EXPECT_EQ(set.getSymbol(705)->getitem(1)->obType, elLine);

  Sheet sheet;
  for (int i = 0; i < set.count(); ++i)
    set.DrawSymbol(sheet.cv(), 100, 100, 100, 1, clBlack, green, 30.0, set.getSymbolFromIndex(i));
  // only a marker in first place makes rings: a later one is a point like the others
  sheet.bm.fill(clWhite);
  set.DrawSymbol(sheet.cv(), 100, 100, 100, 1, clBlack, green, 0.0, set.getSymbol(704));
  EXPECT_EQ(set.lastSymbolBox.left, 100 - 500);
}

// Elements are made for the numbers named below the count, whatever the count claims: a
// section of four lines claiming two thousand million elements, or naming the largest number
// there is, makes only the elements it has lines for.
TEST(PointSymbols, ElementsAreThoseNamedNotThoseCounted) {
  auto ini = iniOf(
      "[far]\ncode=710\ncount=2000000000\nelement.0.type=circle\nelement.1999999999.type=text\n"
      "[largest]\ncode=711\ncount=2147483647\nelement.2147483646.type=circle\nelement.2147483647.type=text\n"
      "[gaps]\ncode=712\ncount=6\nelement.4.type=polygon\nelement.4.xy=0 0,5 0,5 5\nELEMENT.1.TYPE=circle\n"
      "element.1.radius=7\nelement.9.type=text\n"
      "[first wins]\ncode=713\ncount=1\nelement.0.type=circle\nElement.0.Type=text\n");
  TmicroSymbols set("");
  set.loadSymbols(*ini);
  struct Want {
    int32_t code;
    std::vector<int> types;
  };
  for (const Want& w : {Want{710, {elCircle, elText}}, Want{711, {elCircle}}, Want{712, {elCircle, elPolygon}},
                        Want{713, {elCircle}}}) {
    SCOPED_TRACE(w.code);
    TsymbolElements* s = set.getSymbol(w.code);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->getcount(), static_cast<int>(w.types.size()));
    for (size_t i = 0; i < w.types.size(); ++i) EXPECT_EQ(s->getitem(static_cast<int>(i))->obType, w.types[i]);
  }
  EXPECT_EQ(set.getSymbol(712)->getitem(0)->radius, 7);
  EXPECT_EQ(set.getSymbol(712)->getitem(1)->xy, (Txyvalues{{0, 0}, {5, 0}, {5, 5}}));
}

TEST(PointSymbols, FilledOutlinedAndOpenShapes) {
  auto ini = iniOf(
      "[filled]\ncode=1\ncount=1\nelement.0.type=polygon\nelement.0.xy=-50 -50,50 -50,50 50,-50 50\n"
      "[outline]\ncode=2\ncount=1\nelement.0.type=polygon\nelement.0.transparent=yes\n"
      "element.0.xy=-50 -50,50 -50,50 50,-50 50\n"
      "[open]\ncode=3\ncount=1\nelement.0.type=triangle\nelement.0.xy=-50 -50,50 -50,50 50,-50 50\n");
  TmicroSymbols set("");
  set.loadSymbols(*ini);
  for (int code : {1, 2, 3}) {
    Sheet s;
    set.DrawSymbol(s.cv(), 100, 100, 200, 1, clBlack, green, 0.0, set.getSymbol(code));
    SCOPED_TRACE(code);
    EXPECT_EQ(s.at(100, 100), code == 1 ? green : clWhite);
    EXPECT_TRUE(s.near(100, 150, clBlack));    // bottom edge
    EXPECT_TRUE(s.near(150, 100, clBlack));    // right edge
    EXPECT_EQ(s.near(50, 100, clBlack), code != 3);   // the closing edge
    EXPECT_EQ(set.lastSymbolBox, (TRect{50, 50, 150, 150}));
  }
}

TEST(PointSymbols, CircleBoxAndArea) {
  TmicroSymbols set("");
  TelementRec& c = addElement(*addSymbol(set, 1), elCircle);
  c.radius = 100;
  Sheet s;
  set.DrawSymbol(s.cv(), 100, 100, 40, 1, clBlack, green, 0.0, set.getSymbol(1));
  EXPECT_EQ(set.lastSymbolBox, (TRect{80, 80, 120, 120}));
  int inside = s.count(green) + s.count(clBlack);
  EXPECT_NEAR(inside, M_PI * 20 * 20, M_PI * 20 * 20 * 0.05);
  EXPECT_GT(s.count(clBlack), 0);

  // without a line width a filled circle shows its fill only
  c.linewidth = 0;
  Sheet f;
  set.DrawSymbol(f.cv(), 100, 100, 40, 1, clBlack, green, 0.0, set.getSymbol(1));
  EXPECT_EQ(f.count(clBlack), 0);
  EXPECT_GT(f.count(green), 1000);
}

TEST(PointSymbols, TurnedArrowPointsRight) {
  TmicroSymbols set(symbolsFile());
  Sheet s;
  set.DrawSymbol(s.cv(), 100, 100, 160, 1, green, green, 90.0, set.getSymbol(9));
  // f = 0.8: the head's wide part lies across the symbol's point at x + 16, the shaft is narrow
  EXPECT_EQ(s.at(116, 60), green);
  EXPECT_EQ(s.at(116, 140), green);
  EXPECT_EQ(s.at(60, 60), clWhite);
  EXPECT_EQ(s.at(60, 140), clWhite);
  EXPECT_EQ(s.at(170, 100), green);   // the tip
  EXPECT_GE(set.lastSymbolBox.right, 175);
  EXPECT_LE(set.lastSymbolBox.left, 25);
}

TEST(PointSymbols, TextCapHeightFollowsTheSymbolHeight) {
  for (int height : {100, 200}) {
    TmicroSymbols set("");
    TelementRec& t = addElement(*addSymbol(set, 1), elText);
    t.textstr = "H";
    t.fontname = "Arial";
    t.linewidth = 100;
    Sheet s(300, 300);
    set.DrawSymbol(s.cv(), 150, 200, height, 1, clBlack, clBlack, 0.0, set.getSymbol(1));
    int top = 1000, bottom = -1;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 300; ++x)
        if (GetRValue(s.at(x, y)) < 128) top = std::min(top, y), bottom = std::max(bottom, y);
    int expected = static_cast<int>(std::nearbyint(height / 200.0 * 100));
    EXPECT_NEAR(bottom - top + 1, expected, 1) << height;
    EXPECT_NEAR(bottom, 199, 1);   // on the base line
    // the box is centred on the point, as the text is
    EXPECT_NEAR(set.lastSymbolBox.left + set.lastSymbolBox.right, 300, 1);
  }
}

TEST(PointSymbols, IdentityColoursNameTheElements) {
  TmicroSymbols set("");
  TsymbolElements& sym = *addSymbol(set, 1);
  addElement(sym, elCircle).radius = 95;
  TelementRec& square = addElement(sym, elPolygon);
  square.xy = {{-20, -20}, {20, -20}, {20, 20}, {-20, 20}};
  Sheet s;
  set.DrawSymbol(s.cv(), 100, 100, 200, 1, -2, -2, 0.0, &sym);
  EXPECT_EQ(s.at(100, 100), 1);
  EXPECT_EQ(s.at(100, 40), 0);
  EXPECT_EQ(s.at(5, 5), clWhite);
}

TEST(PointSymbols, ColoursOfElementsAndOverrides) {
  TmicroSymbols set("");
  TsymbolElements& sym = *addSymbol(set, 1);
  TelementRec& left = addElement(sym, elPolygon);
  left.xy = {{-90, -20}, {-10, -20}, {-10, 20}, {-90, 20}};
  TelementRec& right = addElement(sym, elPolygon);
  right.xy = {{10, -20}, {90, -20}, {90, 20}, {10, 20}};
  right.fillColour = 65280;
  Sheet s;
  set.DrawSymbol(s.cv(), 100, 100, 200, 1, 255, 255, 0.0, &sym);
  EXPECT_EQ(s.at(50, 100), 255);
  EXPECT_EQ(s.at(150, 100), 65280);
  set.overrideColours = true;
  set.forcedColour = RGB(0, 0, 200);
  set.DrawSymbol(s.cv(), 100, 100, 200, 1, 255, 255, 0.0, &sym);
  EXPECT_EQ(s.at(150, 100), RGB(0, 0, 200));
  EXPECT_EQ(s.at(50, 100), RGB(0, 0, 200));
}

TEST(PointSymbols, HeightLimitAndMissingSymbol) {
  TmicroSymbols set("");
  addElement(*addSymbol(set, 1), elCircle).radius = 100;
  set.maxheight = 30;
  Sheet s;
  set.DrawSymbol(s.cv(), 100, 100, 60, 1, clBlack, green, 0.0, set.getSymbol(1));
  EXPECT_EQ(set.maxScaling, 0.5);
  EXPECT_EQ(set.lastSymbolBox.height(), 30);
  set.DrawSymbol(s.cv(), 100, 100, 20, 1, clBlack, green, 0.0, set.getSymbol(1));
  EXPECT_EQ(set.maxScaling, 1);

  // a nested symbol is drawn at the scale of the reduced outer one, the height limit holding
  // for it too, and the reduction read afterwards is the outer symbol's
  TelementRec& nested = addElement(*addSymbol(set, 2), elSymbol);
  nested.symbol = 1;
  nested.radius = 50;
  set.DrawSymbol(s.cv(), 100, 100, 60, 1, clBlack, green, 0.0, set.getSymbol(2));
  EXPECT_EQ(set.maxScaling, 0.5);
  EXPECT_EQ(set.lastSymbolBox.height(), 16);   // 15 pixels high, its radius 7.5 rounded to 8
  nested.radius = 200;
  set.DrawSymbol(s.cv(), 100, 100, 60, 1, clBlack, green, 0.0, set.getSymbol(2));
  EXPECT_EQ(set.maxScaling, 0.5);
  EXPECT_EQ(set.lastSymbolBox.height(), 30);

  Sheet g;
  set.DrawSymbol(g.cv(), 50, 50, 60, 1, clBlack, green, 0.0, nullptr);
  EXPECT_EQ(set.lastSymbolBox, (TRect{44, 44, 56, 56}));
  EXPECT_EQ(g.at(50, 50), RGB(220, 220, 220));
  EXPECT_EQ(g.at(40, 50), clWhite);
}

TEST(PointSymbols, RingsDrawAsOneFilledPath) {
  auto ini = iniOf(
      "[two]\ncode=1\ncount=1\nelement.0.type=polygon\nelement.0.transparent=yes\n"
      "element.0.xy=-999 3,-90 -50,-10 -50,-50 50,-999 3,10 -50,90 -50,50 50\n");
  TmicroSymbols set("");
  set.loadSymbols(*ini);
  Sheet s;
  set.DrawSymbol(s.cv(), 100, 100, 200, 4, clBlack, green, 0.0, set.getSymbol(1));
  EXPECT_EQ(s.at(50, 130), green);
  EXPECT_EQ(s.at(150, 130), green);
  EXPECT_EQ(s.at(100, 130), clWhite);
  EXPECT_EQ(s.at(60, 153), clWhite);   // a 1-pixel outline, not the 4 pixels asked for
}

// A symbol that draws itself, or a cycle of symbols, is drawn once per level it can be.
TEST(PointSymbols, NestedSymbolsStopAtCyclesAndDepth) {
  TmicroSymbols set("");
  TsymbolElements& self = *addSymbol(set, 10);
  addElement(self, elCircle).radius = 10;
  TelementRec& again = addElement(self, elSymbol);
  again.symbol = 10;
  again.radius = 50;
  again.cx = 40;
  TsymbolElements& a = *addSymbol(set, 11);
  TsymbolElements& b = *addSymbol(set, 12);
  addElement(a, elSymbol).symbol = 12;
  addElement(b, elSymbol).symbol = 11;
  a.getitem(0)->radius = b.getitem(0)->radius = 80;
  Sheet s;
  set.DrawSymbol(s.cv(), 100, 100, 100, 1, clBlack, green, 0.0, &self);
  set.DrawSymbol(s.cv(), 100, 100, 100, 1, clBlack, green, 0.0, &a);
  EXPECT_EQ(s.at(100, 100), green);

  // a chain deeper than the limit ends at the limit
  TmicroSymbols chain("");
  for (int i = 0; i < 20; ++i) {
    TsymbolElements& link = *addSymbol(chain, 100 + i);
    TelementRec& e = addElement(link, elSymbol);
    e.symbol = 101 + i;
    e.radius = 100;
  }
  addElement(*chain.getSymbol(119), elCircle).radius = 100;
  Sheet deep;
  chain.DrawSymbol(deep.cv(), 100, 100, 100, 1, clBlack, green, 0.0, chain.getSymbol(100));
  EXPECT_EQ(deep.at(100, 100), clWhite);   // the circle lies 20 levels down
  chain.DrawSymbol(deep.cv(), 100, 100, 100, 1, clBlack, green, 0.0, chain.getSymbol(113));
  EXPECT_EQ(deep.at(100, 100), green);     // 7 levels down is drawn
}

TEST(PointSymbols, CustomSymbolsAreFoundAndDrawn) {
  TmicroSymbols set("");
  auto custom = TcustomSymbols::createEmpty();
  ASSERT_TRUE(custom->add("1000123", "blob;circle,0.00,0.00,90.00,255:65280,1.00"));
  set.StyleSetSymbols = custom.get();
  TsymbolElements* s = set.getSymbol(1000123);
  ASSERT_NE(s, nullptr);
  Sheet sheet;
  set.DrawSymbol(sheet.cv(), 100, 100, 100, 1, -1, -1, 0.0, s);
  EXPECT_EQ(sheet.at(100, 100), 65280);
  set.StyleSetSymbols = nullptr;
  TmicroSymbols fromList("");
  fromList.loadSymbols(*custom);
  ASSERT_EQ(fromList.count(), 1);
  EXPECT_EQ(fromList.getSymbolFromIndex(0)->name, "blob");
}

// Every symbol of the file drawn into a sheet for people to look at; each stays in its cell.
TEST(PointSymbols, GalleryOfEverySymbol) {
  TmicroSymbols set(symbolsFile());
  ASSERT_GT(set.count(), 0);
  const int cell = 110, columns = 8, height = 80;
  int rows = (set.count() + columns - 1) / columns;
  Sheet sheet(columns * cell, rows * cell);
  TCanvas& cv = sheet.cv();
  for (int i = 0; i < set.count(); ++i) {
    TsymbolElements* s = set.getSymbolFromIndex(i);
    int cx = (i % columns) * cell + cell / 2, cy = (i / columns) * cell + cell / 2 - 8;
    TRect box{cx - cell / 2, cy - cell / 2 + 8, cx + cell / 2, cy + cell / 2 + 8};
    cv.pen = TPen{};
    cv.pen.color = RGB(230, 230, 230);
    cv.brush.style = TBrushStyle::bsClear;
    cv.rectangle(box);
    cv.brush.style = TBrushStyle::bsSolid;
    set.DrawSymbol(cv, cx, cy, height, std::max(height / 20, 1), RGB(20, 60, 20), RGB(60, 150, 60), 0.0, s);
    const TRect& b = set.lastSymbolBox;
    EXPECT_GE(b.left, box.left) << s->name;
    EXPECT_GE(b.top, box.top) << s->name;
    EXPECT_LE(b.right, box.right) << s->name;
    EXPECT_LE(b.bottom, box.bottom - 14) << s->name;
    cv.font = TFont{};
    cv.font.height = -10;
    cv.setBkMode(TRANSPARENT);
    cv.setTextAlign(TA_CENTER | TA_BOTTOM);
    cv.textOut(cx, box.bottom - 2, s->name);
  }
  std::filesystem::create_directories(std::string(SILVANTA_BINARY_DIR) + "/gallery");
  EXPECT_TRUE(sheet.bm.saveImage(std::string(SILVANTA_BINARY_DIR) + "/gallery/symbols.png"));
}

namespace {
void put32(std::string& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 255);
}
// a metafile of one red-filled square, 100 millimetres wide
std::string redSquareMetafile() {
  std::string r;
  auto rec = [&r](uint32_t type, std::initializer_list<uint32_t> body) {
    put32(r, type);
    put32(r, static_cast<uint32_t>(8 + 4 * body.size()));
    for (uint32_t v : body) put32(r, v);
  };
  std::string header;
  put32(header, 1);
  put32(header, 88);
  for (uint32_t v : {0u, 0u, 399u, 399u, 0u, 0u, 10000u, 10000u}) put32(header, v);
  put32(header, 0x464D4520);
  put32(header, 0x10000);
  put32(header, 0);   // total size, set below
  put32(header, 5);
  put32(header, 2);   // two handles, the first reserved
  put32(header, 0);
  put32(header, 0);
  put32(header, 0);
  for (uint32_t v : {1000u, 1000u, 250u, 250u}) put32(header, v);
  r = header;
  rec(39, {1, 0, RGB(255, 0, 0), 0});   // a solid red brush in handle 1
  rec(37, {1});                          // selected
  rec(43, {0, 0, 400, 400});             // the square
  rec(14, {0, 16, 20});
  uint32_t size = static_cast<uint32_t>(r.size());
  for (int i = 0; i < 4; ++i) r[48 + i] = static_cast<char>((size >> (8 * i)) & 255);
  return r;
}
}  // namespace

TEST(PointSymbols, MetafileElementsPlayOrDrawNothing) {
  TmicroSymbols set("");
  TelementRec& e = addElement(*addSymbol(set, 1), elMetafile);
  e.radius = 50;
  std::string bytes = redSquareMetafile();
  e.emf = std::make_unique<TMemoryStream>();
  e.emf->write(bytes.data(), static_cast<int64_t>(bytes.size()));
  Sheet s;
  set.DrawSymbol(s.cv(), 100, 100, 200, 1, clBlack, clBlack, 0.0, set.getSymbol(1));
  EXPECT_EQ(set.lastSymbolBox, (TRect{50, 50, 150, 150}));
  TColor c = s.at(100, 100);
  EXPECT_GT(GetRValue(c), 200);
  EXPECT_LT(GetGValue(c), 60);
  EXPECT_EQ(s.at(30, 30), clWhite);

  // bytes that are no metafile draw nothing
  e.emf->clear();
  e.emf->write("not a metafile at all, just some words of text", 46);
  Sheet n;
  set.DrawSymbol(n.cv(), 100, 100, 200, 1, clBlack, clBlack, 0.0, set.getSymbol(1));
  EXPECT_EQ(n.count(clWhite), 200 * 200);
}

TEST(PointSymbols, SelectionMarksAndAnchors) {
  TmicroSymbols set("");
  TsymbolElements& sym = *addSymbol(set, 1);
  TelementRec& ring = addElement(sym, elCircle);
  ring.radius = 50;
  ring.transparent = true;
  ring.selected = true;
  TelementRec& plain = addElement(sym, elCircle);
  plain.radius = 10;
  set.showselection = true;
  Sheet s;
  set.DrawSymbol(s.cv(), 100, 100, 200, 1, clBlack, green, 0.0, &sym);
  // the anchor of a transparent circle sits below left of it, stored in canvas pixels
  EXPECT_EQ(ring.anchorx, 100 - 50 - 8);
  EXPECT_EQ(ring.anchory, 100 + 50 + 8);
  EXPECT_EQ(plain.anchorx, -100);
  EXPECT_GT(s.count(RGB(255, 220, 0)), 0);   // the highlight round the selected element
  EXPECT_TRUE(ring.transparent);   // restored after the selected element was drawn again
  set.showselection = false;
  Sheet quiet;
  set.DrawSymbol(quiet.cv(), 100, 100, 200, 1, clBlack, green, 0.0, &sym);
  EXPECT_EQ(quiet.count(RGB(255, 220, 0)), 0);

  // a selected nested symbol drawn again leaves the whole symbol's box, not its own
  addElement(*addSymbol(set, 3), elCircle).radius = 100;
  TsymbolElements& outer = *addSymbol(set, 4);
  addElement(outer, elCircle).radius = 100;
  TelementRec& nested = addElement(outer, elSymbol);
  nested.symbol = 3;
  nested.radius = 10;
  nested.selected = true;
  Sheet withNested;
  set.DrawSymbol(withNested.cv(), 100, 100, 200, 1, clBlack, green, 0.0, &outer);
  EXPECT_EQ(set.lastSymbolBox, (TRect{0, 0, 200, 200}));

  // each point of a selected line gets a red square from 2 pixels before it to 2 after it,
  // the far sides outside: 4 by 4 pixels
  TsymbolElements& lineSym = *addSymbol(set, 2);
  TelementRec& line = addElement(lineSym, elLine);
  line.xy = {{-80, 0}, {80, 0}};
  line.selected = true;
  set.showselection = true;
  Sheet marked;
  set.DrawSymbol(marked.cv(), 100, 100, 200, 1, clBlack, green, 0.0, &lineSym);
  set.showselection = false;
  EXPECT_EQ(marked.count(clRed), 2 * 16);
  EXPECT_EQ(marked.at(20 - 2, 100 - 2), clRed);
  EXPECT_NE(marked.at(20 + 2, 100 + 2), clRed);
}

// An element that draws nothing (a line without points) adds nothing to the symbol's box
TEST(PointSymbols, AnElementThatDrawsNothingGivesNoBox) {
  auto ini = iniOf("[apart]\ncode=720\ncount=2\nelement.0.type=line\n"
                   "element.1.type=polygon\nelement.1.xy=100 100,150 100,150 150\n");
  TmicroSymbols set("");
  set.loadSymbols(*ini);
  Sheet sheet;
  set.DrawSymbol(sheet.cv(), 100, 100, 40, 1, clBlack, clBlack, 0.0, set.getSymbol(720));
  // 200 units to 40 pixels: the triangle lies 20 to 30 pixels right of the point and above it
  EXPECT_EQ(set.lastSymbolBox.left, 120);
  EXPECT_EQ(set.lastSymbolBox.right, 130);
  EXPECT_EQ(set.lastSymbolBox.bottom, 80);

  // a rectangle short of its second corner and a bitmap element without a picture draw
  // nothing; a point far beyond any canvas is held to 2^30 pixels rather than overflowing
  TmicroSymbols more("");
  TsymbolElements& sym = *addSymbol(more, 1);
  addElement(sym, elRectangle).xy.push_back({10, 10});
  addElement(sym, elBitmap).radius = 50;
  addElement(sym, elLine).xy = {{0, 0}, {1e300, 0}};
  Sheet far;
  more.DrawSymbol(far.cv(), 100, 100, 40, 1, clBlack, clBlack, 0.0, more.getSymbol(1));
  EXPECT_EQ(more.lastSymbolBox.left, 100);
  EXPECT_EQ(more.lastSymbolBox.right, 100 + (1 << 30));
}
