#include "geometry/r_base_util.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {
Txyvalues pts(std::initializer_list<xyrec> l) { return Txyvalues(l); }
}  // namespace

TEST(Util, AddKeepsTheDuplicateRuleForPointsOnly) {
  Tutil util;
  Txyvalues xy;
  EXPECT_EQ(util.add(xy, 5, 7), 0);
  EXPECT_EQ(util.add(xy, 5, 7), 0);
  EXPECT_EQ(xy.size(), 1u);
  TiList il;
  util.add(il, 5);
  EXPECT_EQ(util.add(il, 5), 1);

  // tolerance form: strictly less than the tolerance is a duplicate
  Txyvalues t{{100, 100}};
  EXPECT_EQ(util.add(t, 100.005, 100.009, 0.01), 0);
  EXPECT_EQ(util.add(t, 100.01, 100, 0.01), 1);

  Tpoints p;
  util.add(p, 1, 2);
  util.add(p, 1, 2);
  EXPECT_EQ(p.size(), 1u);
  Txyzvalues z;
  util.add(z, 1, 2, 3);
  util.add(z, 1, 2, 3);
  util.add(z, 1, 2, 4);
  EXPECT_EQ(z.size(), 2u);

  util.allowduplicates = true;
  util.add(xy, 5, 7);
  EXPECT_EQ(xy.size(), 2u);
}

TEST(Util, AddOfNumbersAndWholeRingsAppendsCopiesAndNeverRefuses) {
  Tutil util;
  TcList c{7};
  EXPECT_EQ(util.add(c, 7u), 1);
  Tdlist d;
  EXPECT_EQ(util.add(d, 0.5), 0);
  EXPECT_EQ(util.add(d, 0.5), 1);

  const Txyvalues ring = pts({{0, 0}, {1, 0}, {1, 1}});
  TpolyXyValues rings;
  EXPECT_EQ(util.add(rings, ring), 0);
  util.add(rings, ring, true);
  util.add(rings, ring, false);
  ASSERT_EQ(rings.size(), 3u);
  EXPECT_EQ(rings[1], pts({{1, 1}, {1, 0}, {0, 0}}));
  EXPECT_EQ(rings[2], ring);
  util.add(rings, rings);   // a list added to itself doubles, in order
  ASSERT_EQ(rings.size(), 6u);
  EXPECT_EQ(rings[4], rings[1]);

  TpolyPolyXYvalues polys;
  util.add(polys, rings);
  util.add(polys, TpolyXyValues{});
  ASSERT_EQ(polys.size(), 2u);
  EXPECT_EQ(polys[0].size(), 6u);
  TpolyXyzValues z;
  util.add(z, Txyzvalues{{1, 2, 3}});
  util.add(z, Txyzvalues{{1, 2, 3}});
  EXPECT_EQ(z.size(), 2u);
  TpolyIlist il;
  EXPECT_EQ(util.add(il, TiList{1, 2}), 0);
  EXPECT_EQ(util.add(il, TiList{1, 2}), 1);
  TpolyPoints px;
  util.add(px, Tpoints{{1, 2}, {3, 4}});
  util.add(px, Tpoints{{1, 2}, {3, 4}}, true);
  util.add(px, Tpoints{{5, 6}}, false);
  ASSERT_EQ(px.size(), 3u);
  EXPECT_EQ(px[1], (Tpoints{{3, 4}, {1, 2}}));
  EXPECT_EQ(px[2], (Tpoints{{5, 6}}));
}

TEST(Util, InsertHandsOverToAddAtTheEnd) {
  Tutil util;
  Txyvalues xy = pts({{0, 0}, {1, 1}, {2, 2}});
  util.insert(xy, 2, 2, 2);   // at the end: refused as a duplicate
  EXPECT_EQ(xy.size(), 3u);
  util.insert(xy, 0, 2, 2);   // inside: inserted even though equal to a neighbour
  EXPECT_EQ(xy, pts({{0, 0}, {2, 2}, {1, 1}, {2, 2}}));
  util.insert(xy, -1, 9, 9);
  EXPECT_EQ(xy.front(), (xyrec{9, 9}));

  TiList il{1, 2};
  util.insert(il, 1, 3);
  util.insert(il, -1, 0);
  util.insert(il, 7, 99);     // outside -1 .. count - 1: nothing
  EXPECT_EQ(il, (TiList{0, 1, 2, 3}));

  TpolyXyValues rings;
  util.add(rings, 2, 5, 5);   // lengthens with empty rings first
  ASSERT_EQ(rings.size(), 3u);
  EXPECT_TRUE(rings[0].empty());
  EXPECT_EQ(rings[2], pts({{5, 5}}));
}

TEST(Util, AddSortedPlacesAndRefuses) {
  Tutil util;
  Tdlist d{1, 3, 5};
  EXPECT_EQ(util.addSorted(d, 3, true), 2);
  EXPECT_EQ(d, (Tdlist{1, 3, 3, 5}));
  d = {1, 3, 5};
  EXPECT_EQ(util.addSorted(d, 3, true, false), 2);
  EXPECT_EQ(d, (Tdlist{1, 3, 5}));
  EXPECT_EQ(util.addSorted(d, 5, true, false), 2);
  EXPECT_EQ(d.size(), 3u);
  EXPECT_EQ(util.addSorted(d, 4, false), 0);   // descending: before the first smaller value
  EXPECT_EQ(d.front(), 4);

  Tpoints p{{1, 0}, {4, 0}, {7, 0}};
  EXPECT_EQ(util.addSorted(p, 4, 9), 2);
  EXPECT_EQ(p[2], (TPoint{4, 9}));

  // the key in y; the duplicate rule of the point list is restored after the call
  Txyvalues xu;
  util.addSorted(xu, 10, 0.5);
  util.addSorted(xu, 11, 0.2);
  util.addSorted(xu, 10, 0.5);           // at the end add's rule: the same point is refused
  util.addSorted(xu, 12, 0.5);           // a new point with an equal key is not
  util.addSorted(xu, 13, 0.2);           // inside: an equal key before the place refuses
  util.addSorted(xu, 14, 0.2, true);     // unless duplicates are allowed
  EXPECT_EQ(xu, pts({{11, 0.2}, {14, 0.2}, {10, 0.5}, {12, 0.5}}));
  EXPECT_FALSE(util.allowduplicates);

  TiList il{1, 5};
  EXPECT_EQ(util.addSorted(il, 5, true, false), 1);
  EXPECT_EQ(il.size(), 2u);

  Txyzvalues xyu;
  util.addSorted(xyu, 0, 0, 2);
  util.addSorted(xyu, 0, 0, 1);
  EXPECT_EQ(util.addSorted(xyu, 9, 9, 1), 1);   // inside, equal z before: refused
  EXPECT_EQ(xyu.size(), 2u);
}

TEST(Util, AppendJoinsWithoutRepeatingTheJoint) {
  Tutil util;
  xyrec a{0, 0}, b{1, 0}, c{2, 0}, d{3, 0}, e{4, 0};
  Txyvalues l{a, b, c};
  util.append(l, Txyvalues{c, d, e});
  EXPECT_EQ(l, (Txyvalues{a, b, c, d, e}));
  l = {a, b, c};
  util.append(l, Txyvalues{e, d, c}, true);
  EXPECT_EQ(l, (Txyvalues{a, b, c, d, e}));
  util.append(l, Txyvalues{e});
  EXPECT_EQ(l.size(), 5u);
  util.append(l, l);   // a list joined to itself
  EXPECT_EQ(l.size(), 10u);

  std::string s = "a";
  util.append(s, "x,y");
  EXPECT_EQ(s, "a,\"x,y\"");
  std::string empty;
  util.append(empty, "b");
  EXPECT_EQ(empty, "b");
}

TEST(Util, SearchReverseDuplicateSwap) {
  Tutil util;
  Txyvalues l{{0, 0}, {1, 1}, {2, 2}};
  EXPECT_EQ(util.indexOf(l, 1, 1), 1);
  EXPECT_EQ(util.indexOf(l, 1.04, 0.96, 0.05), 1);   // a square of half-side snap
  EXPECT_EQ(util.indexOf(l, 1.06, 1, 0.05), -1);
  EXPECT_TRUE(util.inList(Tdlist{1, 2}, 2.05, 0.1));
  Tpoints table{{76, 5}, {77, 9}};
  EXPECT_EQ(util.indexOf(table, 77), 1);

  bool reverse = true;
  Txyvalues r = l;
  util.reverse(r);
  EXPECT_EQ(r.front(), (xyrec{2, 2}));
  EXPECT_TRUE(util.duplicate(l, l, reverse));
  EXPECT_FALSE(reverse);
  EXPECT_TRUE(util.duplicate(l, r, reverse));
  EXPECT_TRUE(reverse);
  EXPECT_FALSE(util.duplicate(l, Txyvalues{{0, 0}, {1, 1}}));
  Txyvalues none;
  EXPECT_TRUE(util.duplicate(none, none, reverse));
  EXPECT_FALSE(reverse);

  TiList il{1, 2, 3, 4};
  util.reverse(il);
  EXPECT_EQ(il, (TiList{4, 3, 2, 1}));
  util.swap(il, 0, 3);
  EXPECT_EQ(il, (TiList{1, 3, 2, 4}));
  util.deleteAt(il, 9);
  util.deleteAt(il, 1);
  EXPECT_EQ(il, (TiList{1, 2, 4}));
  EXPECT_EQ(util.count(il), 3);

  // counts of points and rings, and swaps of values and of whole rings
  TpolyXyValues two{l, Txyvalues{{5, 5}}};
  EXPECT_EQ(util.count(l), 3);
  EXPECT_EQ(util.count(two), 2);
  EXPECT_EQ(util.count(1, two), 1);
  util.swap(two, 0, 1);
  EXPECT_EQ(util.count(0, two), 1);
  EXPECT_EQ(two[1], l);
  int32_t a = 1, b = 2;
  util.swap(a, b);
  double c = 0.5, d = 1.5;
  util.swap(c, d);
  EXPECT_EQ(a * 10 + b, 21);
  EXPECT_EQ(c, 1.5);
  EXPECT_EQ(d, 0.5);

  TpolyXyValues rings{l};
  TpolyXyValues copy;
  util.copy(rings, copy);
  copy[0][0].x = 99;
  EXPECT_EQ(rings[0][0].x, 0);   // nested lists are copied
}

TEST(Util, ColourFromCMYK) {
  Tutil util;
  EXPECT_EQ(util.colourFromCMYK(0, 100, 100, 0), 255);
  EXPECT_EQ(util.colourFromCMYK(0, 0, 0, 50), 128 + 128 * 256 + 128 * 65536);   // 127.5 to even 128
}

TEST(Util, NamedColoursAndTints) {
  Tutil util;
  EXPECT_EQ(util.colourFromCode(util.colourCodeFromName("red")), RGB(255, 0, 0));
  EXPECT_EQ(util.colourCodeFromRGB(RGB(255, 0, 0)), util.colourCodeFromName("red"));
  // light cyan and pale blue share a colour: the higher code answers
  EXPECT_EQ(util.colourCodeFromRGB(RGB(220, 255, 255)), util.colourCodeFromName("pale blue"));
  EXPECT_EQ(util.colourCodeFromRGB(RGB(1, 2, 3)), 2004);
  EXPECT_EQ(util.colourNameFromCode(util.colourCodeFromName("purple")), "purple");
  EXPECT_EQ(util.colourNameFromRGB(RGB(220, 255, 255)), "pale blue");
  EXPECT_EQ(util.colourNameFromRGB(RGB(1, 2, 3)), "197121");   // no name: the colour value

  TColor c;
  int tint;
  EXPECT_TRUE(util.colourFromName("none", c, tint));
  EXPECT_EQ(c, -1);
  EXPECT_EQ(tint, 100);
  EXPECT_TRUE(util.colourFromName("red:40", c, tint));
  EXPECT_EQ(c, RGB(255, 0, 0));
  EXPECT_EQ(tint, 40);
  EXPECT_TRUE(util.colourFromName("300,2,1", c, tint));
  EXPECT_EQ(c, RGB(300 & 255, 2, 1));
  EXPECT_TRUE(util.colourFromName("12345", c, tint));
  EXPECT_EQ(c, 12345);
  EXPECT_EQ(util.colourFromName("red"), RGB(255, 0, 0));
  // only the exact text "none" is no colour; other texts, blanks kept, go to the name table
  const TColor unknownName = util.colourFromCode(util.colourCodeFromName("no such colour"));
  for (const char* text : {"None", " none", " red"}) {
    EXPECT_TRUE(util.colourFromName(text, c, tint));
    EXPECT_EQ(c, unknownName) << text;
  }
  // faded from white by the tint
  EXPECT_EQ(util.colourFromName("0,0,0:50"), RGB(128, 128, 128));   // 127.5 to even 128
  // a negative colour is faded to no colour, and without a tint stands as it was read
  EXPECT_EQ(util.colourFromName("none"), -1);
  EXPECT_EQ(util.colourFromName("-5:50"), -1);
  EXPECT_EQ(util.colourFromName("-5"), -5);
}

// The other list types of insert, indexOf, addSorted and append: each runs the rule its
// point-list form above shows.
TEST(Util, EveryListTypeFollowsTheSameRules) {
  Tutil util;
  Tpoints p{{0, 0}, {1, 1}};
  util.insert(p, 0, 5, 5);
  util.insert(p, 2, 1, 1);    // at the end: a duplicate of the last, refused
  EXPECT_EQ(p, (Tpoints{{0, 0}, {5, 5}, {1, 1}}));
  EXPECT_EQ(util.indexOf(p, 5, 5), 1);
  EXPECT_EQ(util.indexOf(p, 5, 6), -1);

  Txyzvalues z{{0, 0, 0}};
  util.insert(z, -1, 1, 2, 3);
  util.insert(z, 1, 0, 0, 0);   // at the end through add: refused
  ASSERT_EQ(z.size(), 2u);
  EXPECT_EQ(util.indexOf(z, 1, 2, 3), 0);
  EXPECT_EQ(util.indexOf(z, 1, 2, 3.5), -1);
  EXPECT_EQ(util.indexOf(z, 1.05, 1.95, 3, 0.1), 0);   // a square snap on x and y, z exact
  EXPECT_EQ(util.indexOf(z, 1.05, 1.95, 3.1, 0.1), -1);

  TpolyXyValues rings{pts({{0, 0}})};
  util.insert(rings, -1, pts({{7, 7}, {8, 8}}));
  EXPECT_EQ(rings.size(), 2u);
  EXPECT_EQ(rings[0], pts({{7, 7}, {8, 8}}));

  Tdlist d{1, 3};
  util.insert(d, 0, 2);
  EXPECT_EQ(d, (Tdlist{1, 2, 3}));
  EXPECT_EQ(util.indexOf(d, 3.0), 2);
  EXPECT_EQ(util.indexOf(d, 3.0000001), -1);
  EXPECT_EQ(util.indexOf(TcList{4u, 9u}, 9u), 1);
  EXPECT_EQ(util.indexOf(TpolyIlist{{1, 2}, {3}}, TiList{3}), 1);
  EXPECT_EQ(util.indexOf(TpolyIlist{{1, 2}}, TiList{2, 1}), -1);

  // the second number list is a type of its own under the same operations
  static_assert(!std::is_convertible_v<Tdlist, Ttlist>);
  Ttlist t{5, 1};
  util.insert(t, 0, 3);
  EXPECT_EQ(util.addSorted(t, 4, false), 1);
  EXPECT_EQ(util.indexOf(t, 3.0), 2);
  util.reverse(t);
  util.deleteAt(t, 0);
  EXPECT_EQ(t, (Ttlist{3, 4, 5}));

  TiList sorted{1, 5};
  EXPECT_EQ(util.addSorted(sorted, 3, true, false), 1);
  util.addSorted(sorted, 5, true, false);   // present: nothing added
  EXPECT_EQ(sorted, (TiList{1, 3, 5}));
  TiList down{5, 1};
  util.addSorted(down, 3, false, true);
  util.addSorted(down, 3, false, true);
  EXPECT_EQ(down, (TiList{5, 3, 3, 1}));
  EXPECT_EQ(util.addSorted(down, 3, false), 3);   // duplicates allowed: after the equal ones

  // joining: the shared joint is not repeated, reversing takes the source from its end
  Tpoints line{{0, 0}, {1, 1}};
  util.append(line, Tpoints{{2, 2}, {1, 1}}, true);
  EXPECT_EQ(line, (Tpoints{{0, 0}, {1, 1}, {2, 2}}));
  Tdlist ds{1, 2};
  util.append(ds, Tdlist{2, 3}, false);
  EXPECT_EQ(ds, (Tdlist{1, 2, 3}));
  TiList is{1, 2};
  util.append(is, TiList{5, 4}, true);
  EXPECT_EQ(is, (TiList{1, 2, 4, 5}));
  util.append(is, TiList{}, true);
  EXPECT_EQ(is.size(), 4u);
}
