// Vector symbols and their elements: properties, geometry and definition texts.
#include "platform/p_strings.h"
#include "styles/r_style.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {
double deg(double radians) { return radians * 180 / M_PI; }
}  // namespace

TEST(VectorElement, NewElementAndRotation) {
  Telement e;
  EXPECT_EQ(e.obType, -1);
  EXPECT_EQ(e.width, 200);
  EXPECT_EQ(e.size, 10);
  EXPECT_EQ(e.fontsize, 100);
  EXPECT_EQ(e.linecolour, -1);
  EXPECT_EQ(e.definition(), "");
  // The text has no line for properties left at their defaults, joins its lines with CR LF and has
  // none at the end.
  e.obType = 2;
  e.setRotation(M_PI / 4);
  e.repeats = 3;
  EXPECT_EQ(e.definition(), "element.0.rotation=45\r\nelement.0.repeats=3");

  // Pairs of degrees given and expected. An angle just off a quarter turn snaps to it (89.2 to 90,
  // 180.9 to 180), but 359.5 stays, as there is no snapping up to a full turn. Others are brought
  // into 0 to 360: -90 becomes 270, and 725 - 720 gives 5.
  const double cases[][2] = {{359.5, 359.5}, {0.5, 0}, {89.2, 90}, {180.9, 180}, {270.99, 270}, {-90, 270}, {725, 5}};
  for (const auto& c : cases) {
    e.setRotation(c[0] * M_PI / 180);
    EXPECT_NEAR(deg(e.rotation()), c[1], 1e-9) << c[0];
  }
  for (double bad : {INFINITY, -INFINITY, NAN}) {   // no number: the angle turns to 0
    e.setRotation(bad);
    EXPECT_EQ(e.rotation(), 0) << bad;
  }
  // The property is in degrees while setRotation and rotation() work in radians.
  e.setproperty("rotation", "90");
  EXPECT_DOUBLE_EQ(e.rotation(), M_PI / 2);
  e.setproperty("rotation", "0.5");   // the property is not snapped
  EXPECT_NEAR(deg(e.rotation()), 0.5, 1e-12);
}

TEST(VectorElement, PropertiesByKind) {
  Telement t;
  // The type comes first, because what later properties do depends on it.
  t.setproperty("type", "text");
  t.setproperty("font height", "190");
  // For a text, setting a property, even an unknown one, derives the height from the font size
  // again: the 100 put in by hand goes back to 190. A negative size counts by its magnitude, -40
  // giving 40, and 2.5 gives the whole number 2.
  t.height = 100;
  t.setproperty("anything", "x");
  EXPECT_EQ(t.height, 190);
  t.fontsize = -40, t.height = 10;
  t.setproperty("bold", "yes");
  EXPECT_EQ(t.height, 40);
  t.fontsize = 2.5, t.height = 1;
  t.setproperty("italic", "no");
  EXPECT_EQ(t.height, 2);
  t.setproperty("text", "\"quoted\"");
  EXPECT_EQ(t.text, "quoted");
  t.setproperty("radius", "50");   // a text has no radius
  EXPECT_EQ(t.width, 200);

  Telement c;
  c.setproperty("type", "circle");
  // A circle keeps its diameter as the width, so radius 95 gives 190 and a box from -95 to 95
  // about the centre 0.
  c.setproperty("radius", "95");
  EXPECT_EQ(c.width, 190);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  c.getboundingbox(x1, y1, x2, y2);
  EXPECT_EQ(x1, -95);
  EXPECT_EQ(y2, 95);
  EXPECT_NE(c.definition().find("element.0.radius=95\r\nelement.0.width=190"), std::string::npos);
  c.rotate(1);
  EXPECT_EQ(c.rotation(), 0);
  // The number after the colon is a percentage that mixes the colour with white. Red is 255 in the
  // low byte; at 50 percent green and blue rise to 128 each, and 255 + 128 * 256 + 128 * 65536 =
  // 8421631.
  c.setproperty("fill colour", "red:50");
  EXPECT_EQ(c.fillc, 255);
  EXPECT_EQ(c.fillt, 50);
  EXPECT_EQ(c.fillcolour, 8421631);
  c.setproperty("fixed fill colour", "no");
  EXPECT_EQ(c.fillcolour, -1);

  Telement r;
  r.setproperty("type", "rectangle");
  r.rotate(M_PI / 2);
  EXPECT_NEAR(deg(r.rotation()), 90, 1e-9);
  // a line turns clockwise about the middle of its last box, and its box follows the points
  Telement turned;
  turned.setproperty("type", "line");
  turned.setproperty("xy", "0 0,100 0");
  // This call stores the box that rotate turns about; its middle is (50, 0). The point (0, 0) lies
  // 50 to the left of it and goes 50 above, to (50, 50), and the other end goes to (50, -50).
  // Afterwards cy is the lowest y of the line, not its middle.
  turned.getboundingbox(x1, y1, x2, y2);
  turned.rotate(M_PI / 2);
  ASSERT_EQ(turned.xy[0].size(), 2u);
  EXPECT_NEAR(turned.xy[0][0].x, 50, 1e-9);
  EXPECT_NEAR(turned.xy[0][0].y, 50, 1e-9);
  EXPECT_NEAR(turned.xy[0][1].x, 50, 1e-9);
  EXPECT_NEAR(turned.xy[0][1].y, -50, 1e-9);
  EXPECT_NEAR(turned.cy, -50, 1e-9);
  EXPECT_NEAR(turned.height, 100, 1e-9);

  Telement s;
  s.setproperty("type", "symbol");
  // The factor applies to the basic width of 200, so 0.5 gives 100. In the other direction the
  // longer side of the box counts: 30 by 50 gives width 50 and size 50 / 200 = 0.25, with cx
  // midway at 15.
  s.setproperty("multiply", "0.5");
  EXPECT_EQ(s.width, 100);
  EXPECT_EQ(s.height, 100);
  s.setboundingbox(0, 0, 30, 50);
  EXPECT_EQ(s.width, 50);
  EXPECT_EQ(s.size, 0.25);
  EXPECT_EQ(s.cx, 15);

  Telement l;
  l.setproperty("type", "line");
  // The pair 999 999 is no point but ends one part and starts the next, leaving parts of three and
  // two points.
  l.setproperty("xy", "0 0,100 0,100 100,999 999,10 10,20 20");
  ASSERT_EQ(l.xy.size(), 2u);
  EXPECT_EQ(l.xy[0].size(), 3u);
  EXPECT_EQ(l.xy[1].size(), 2u);
  // Two separators in a row leave an empty part between them. A number that cannot be read or is
  // absent counts as 0, so "x 5" is (0, 5) and "2" is (2, 0).
  l.setproperty("xy", "1 1,1 1,999 999,999 999,x 5,2");
  ASSERT_EQ(l.xy.size(), 3u);
  EXPECT_EQ(l.xy[0].size(), 1u);   // the repeated point is dropped
  EXPECT_TRUE(l.xy[1].empty());
  EXPECT_EQ(l.xy[2], (Txyvalues{{0, 5}, {2, 0}}));
  l.setproperty("xy", "1 1,,2 2, ");   // an empty item is the point (0, 0)
  ASSERT_EQ(l.xy.size(), 1u);
  EXPECT_EQ(l.xy[0], (Txyvalues{{1, 1}, {0, 0}, {2, 2}, {0, 0}}));
  Telement bare;
  bare.setproperty("type", "polygon");
  EXPECT_EQ(bare.definition(), "element.0.type=polygon\r\nelement.0.xy=");   // no points is still a list

  Telement v;
  v.setproperty("type", "line");
  v.setproperty("xy", "5 0,5 10");
  double a, b, cc, d;
  v.getboundingbox(a, b, cc, d);
  // The points are scaled from the old box to the new one. The y extent grows from 10 to 20, but
  // the x extent is 0 and would mean a division by zero, so x keeps its 5.
  v.setboundingbox(0, 0, 40, 20);
  EXPECT_EQ(v.xy[0][0].x, 5);   // no extent to scale across
  EXPECT_EQ(v.xy[0][1].y, 20);
  v.setboundingbox(0, 0, 0, 40);
  EXPECT_EQ(v.xy[0][0].x, 5);
}

TEST(VectorSymbol, DefinitionTextAndExample) {
  Tsymbol s;
  s.setName("solid circle");
  s.elements.clear();
  Telement& e = *s.element(s.add());
  // The radius sets the width to 190. The line width of 10 and the zero centre given here do not
  // appear in the text written below.
  e.setCommaDefinition("type=circle,line width=10.00,cx=0.00,cy=0.00,radius=95.00");
  EXPECT_EQ(e.obType, veCircle);
  EXPECT_EQ(e.width, 190);
  Telement word;
  word.setCommaDefinition("type=text,bold,\"italic\"=no");   // a bare key has an empty value
  EXPECT_TRUE(word.bold);
  EXPECT_FALSE(word.italic);
  EXPECT_EQ(s.definition(), "name=solid circle\r\ncount=1\r\nelement.0.type=circle\r\nelement.0.radius=95\r\n"
                            "element.0.width=190");

  Tsymbol t;
  // The lines may come in any order: element 3 is described before the count that covers it. A bar
  // in the description stands for a line break.
  t.setDefinition("element.3.type=line\r\nname=late\r\ncount=4\r\nelement.3.xy=0 0,5 5\r\ncolour=red:40\r\n"
                  "description=a|b");
  EXPECT_EQ(t.name(), "late");
  ASSERT_EQ(t.count(), 4);
  EXPECT_EQ(t.element(3)->obType, veLine);
  EXPECT_EQ(t.colourc, 255);
  EXPECT_EQ(t.colourt, 40);
  EXPECT_EQ(t.description, "a\r\nb");

  Tsymbol refs;
  for (const char* n : {"arrow", "cross"}) {
    Telement& r = *refs.element(refs.add());
    r.setproperty("type", "symbol");
    r.setproperty("symbol", n);
  }
  EXPECT_EQ(refs.symbolRefs(), "arrow\rcross");
  // an added element gets its position when the symbol writes its text; a count numbers them
  EXPECT_EQ(refs.element(1)->index, 0);
  // Called for its side effect: writing the text numbers the elements.
  refs.definition();
  EXPECT_EQ(refs.element(1)->index, 1);
  EXPECT_EQ(t.element(3)->index, 3);
  EXPECT_TRUE(refs.containsSymbols());
  EXPECT_FALSE(refs.containsBitmaps());
}

// A count of elements beyond the element lines given makes no elements of its own, and
// lines of elements that do not exist are ignored.
TEST(VectorSymbol, CountsAndIndexesAreHeldToTheLinesGiven) {
  Tsymbol s;
  // Both results in this test fit the smaller of the count and the highest valid index plus one:
  // here 1 + 1 = 2, and below the count 2 against 5 + 1. Element 0 has no line and stays without a
  // type. The line with "radius.deep" is no radius, so the width keeps its default of 200.
  s.setDefinition("name=x\r\ncount=1000000000\r\nelement.1.type=circle\r\nelement.-1.type=line\r\n"
                  "element.x.type=line\r\nelement.1\r\nelement.1.radius.deep=3\r\nelement..=");
  ASSERT_EQ(s.count(), 2);
  EXPECT_EQ(s.element(0)->obType, veNone);
  EXPECT_EQ(s.element(1)->obType, veCircle);
  EXPECT_EQ(s.element(1)->width, 200);
  s.setDefinition("count=2\r\nelement.5.type=line");
  EXPECT_EQ(s.count(), 2);
  s.setDefinition("count=-4");
  EXPECT_EQ(s.count(), 0);
}

TEST(VectorSymbol, RandomElementsOfEveryKindWriteReadWriteIdentically) {
  // The fixed seed repeats the same sequence in each run, so a failure can be reproduced.
  std::mt19937 rng(20261213);
  std::uniform_real_distribution<double> u(-150, 150);
  auto num = [&] { return Tos::DoubleToStrUK(3, u(rng)); };
  auto colour = [&] { return std::to_string(rng() % 16777216) + ":" + std::to_string(rng() % 101); };
  const char* kinds[] = {"line", "polygon", "text", "circle", "rectangle", "ellipse", "symbol", "image"};
  for (int round = 0; round < 40; ++round) {
    Tsymbol s;
    s.setName("random " + std::to_string(round));
    s.anchorx = rng() % 2 ? u(rng) : 0;
    s.colourc = rng() % 2 ? static_cast<TColor>(rng() % 16777216) : -1;
    s.description = "one\r\ntwo";
    for (const char* kind : kinds) {
      Telement& e = *s.element(s.add());
      e.setproperty("type", kind);
      std::string pts;
      for (int i = 0; i < 5; ++i) pts += (i ? "," : "") + num() + " " + num();
      // The same list goes to all kinds, so elements also get properties that are foreign to them.
      // The xy value has a second part of one point behind the separator.
      const std::pair<const char*, std::string> props[] = {
          {"line width", num()},       {"line colour", colour()},   {"fill colour", colour()},
          {"transparent", rng() % 2 ? "yes" : "no"}, {"xy", pts + ",999 999," + num() + " " + num()},
          {"font height", num()},      {"font", "Times New Roman"}, {"text", "T" + std::to_string(rng() % 99)},
          {"bold", "yes"},             {"outline width", std::to_string(rng() % 9)}, {"colour", colour()},
          {"width", num()},            {"height", num()},           {"cx", num()},
          {"cy", num()},               {"radius", num()},           {"transparent colour", colour()},
          {"halftones", "no"},         {"bitmap file", "tile.bmp"}, {"multiply", num()},
          {"symbol", "arrow"},         {"rotation", num()},         {"repeats", std::to_string(rng() % 5)}};
      // Leaves out about one property in four, so that defaults are mixed with given values.
      for (const auto& [k, v] : props)
        if (rng() % 4) e.setproperty(k, v);
    }
    // The first text is the reference, not the values put in, since setting a property may round
    // or ignore them.
    std::string first = s.definition();
    Tsymbol back;
    back.setDefinition(first);
    EXPECT_EQ(back.definition(), first);
    Tsymbol again;
    again.setDefinition(back.definition());
    EXPECT_EQ(again.definition(), first);
  }
}

TEST(VectorSymbol, AssignCopiesElementsAndKeepsOwnDescription) {
  Tsymbol a;
  a.uid = 15;
  a.setName("font");
  a.fontname = "Times New Roman";
  a.ch = "Q";
  a.description = "mine";
  Telement& e = *a.element(a.add());
  e.setproperty("type", "polygon");
  e.setproperty("xy", "0 0,10 0,10 10");
  Tsymbol b;
  b.description = "kept?";
  b.assign(a);
  EXPECT_EQ(b.name(), "font");
  EXPECT_EQ(b.ch, "Q");
  EXPECT_EQ(b.description, "");   // clear empties it and assign does not copy it
  ASSERT_EQ(b.count(), 1);
  // The copied element must point to its new owner, not to the symbol it was copied from.
  EXPECT_EQ(b.element(0)->parent, &b);
  EXPECT_EQ(b.element(0)->xy, a.element(0)->xy);
  int d = b.duplicate(*b.element(0));
  EXPECT_EQ(d, 1);
  b.Swap(0, 1);
  b.deleteAt(0);
  EXPECT_EQ(b.count(), 1);
  // The element is looked up by its address; after the deletion the remaining one stands at
  // position 0.
  EXPECT_EQ(b.indexof(b.element(0)), 0);
  // indexes that name no element change nothing
  b.deleteAt(3);
  b.deleteAt(-1);
  b.Swap(0, 4);
  EXPECT_EQ(b.count(), 1);
  EXPECT_EQ(b.element(0)->xy, a.element(0)->xy);
}
