/*
 * Checks TlineMan's editing of lines on small inputs whose results can be worked out by hand:
 * closing, cutting, joining, moving, cleaning and resampling. Most calls change the line they are
 * given, so a line is set afresh before a new case; where it is not, the check builds on the
 * previous result. A position on a line is given as a vertex with a fraction or as one number, so
 * 2.5 lies halfway between vertices 2 and 3. Refused calls are checked for what they leave in
 * their arguments as well as for their answer.
 */
#include "geometry/r_Geom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {
// Vertex n lies at x = n, so a position along this line equals its x and expected cut points can
// be read off directly.
Txyvalues line5() { return Txyvalues{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}; }
}  // namespace

TEST(LineManEdit, TestsAndClosing) {
  TlineMan lm;
  // The last point misses the first by 1e-7, so closing overwrites it with the exact start instead
  // of adding a fifth point.
  Txyvalues t{{0, 0}, {1, 0}, {0, 1}, {1e-7, 0}};
  lm.closeLoop(t);
  EXPECT_EQ(t.size(), 4u);
  EXPECT_EQ(t.back(), (xyrec{0, 0}));
  Txyvalues far{{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  lm.closeLoop(far);
  EXPECT_EQ(far.size(), 5u);
  Txyvalues two{{0, 0}, {1, 0}};
  lm.closeLoop(two);
  EXPECT_EQ(two.size(), 2u);
  EXPECT_TRUE(lm.closed(Txyvalues{{3, 3}, {3, 3}}));
  EXPECT_FALSE(lm.closed(Txyvalues{{3, 3}}));
  EXPECT_FALSE(lm.closed(Txyvalues{{3, 3}, {3, 3}}, 0.1));
  // The ends are about 0.14 apart in a straight line but 0.1 on each axis, and still count as
  // closed at 0.1.
  EXPECT_TRUE(lm.closed(Txyvalues{{0, 0}, {1, 0}, {1, 1}, {0.1, -0.1}}, 0.1));
  EXPECT_FALSE(lm.acute(Txyvalues{{0, 0}, {0, 1}, {1, 1}}));   // a right angle
  EXPECT_TRUE(lm.acute(Txyvalues{{0, 0}, {0, 1}, {1, 0}}));
}

TEST(LineManEdit, SplittingAndTrimming) {
  TlineMan lm;
  Txyvalues a = line5(), b;
  ASSERT_TRUE(lm.splitChain(a, b, 2, 0.5));
  EXPECT_EQ(a, (Txyvalues{{0, 0}, {1, 0}, {2, 0}, {2.5, 0}}));
  EXPECT_EQ(b, (Txyvalues{{2.5, 0}, {3, 0}, {4, 0}}));
  a = line5();
  b = {{9, 9}};
  // Cuts at either end or before the start are refused, and both lists must keep their contents,
  // hence the marker point in b.
  EXPECT_FALSE(lm.splitChain(a, b, 0, 0));
  EXPECT_FALSE(lm.splitChain(a, b, 4, 0));
  EXPECT_FALSE(lm.splitChain(a, b, -3, 0.5));
  EXPECT_EQ(a, line5());
  EXPECT_EQ(b, (Txyvalues{{9, 9}}));
  lm.splitChain(a, b, 2);
  EXPECT_EQ(a.size(), 3u);
  EXPECT_EQ(b.size(), 3u);
  a = line5();
  // b still holds three points from the cut before, so finding it empty shows that this form
  // clears it.
  lm.splitChain(a, b, 9);
  EXPECT_TRUE(b.empty());

  TpolyXyValues pieces;
  Txyvalues four{{0, 0}, {1, 0}, {2, 0}, {3, 0}};
  // Cuts at 0 and 3 are the line's own ends and the repeated 1.5 counts once, which leaves one
  // real cut and two pieces.
  ASSERT_TRUE(lm.splitchain(four, pieces, Tdlist{0, 1.5, 1.5, 3}));
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], (Txyvalues{{0, 0}, {1, 0}, {1.5, 0}}));
  EXPECT_EQ(pieces[1], (Txyvalues{{1.5, 0}, {2, 0}, {3, 0}}));
  // Both cuts fall in the segment from vertex 1 to 2, so the middle piece consists of the two cut
  // points alone.
  ASSERT_TRUE(lm.splitchain(four, pieces, Tdlist{1.25, 1.75}));
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[1], (Txyvalues{{1.25, 0}, {1.75, 0}}));
  EXPECT_EQ(pieces[2].front(), (xyrec{1.75, 0}));
  // With no real cut the answer is false, yet pieces is refilled with one entry, replacing the
  // three from before.
  EXPECT_FALSE(lm.splitchain(four, pieces, Tdlist{0, 3}));
  EXPECT_EQ(pieces.size(), 1u);
  // cut points pinned to the records' own coordinates
  ASSERT_TRUE(lm.splitchain(four, pieces, Txyzvalues{{1.5, 0.001, 1.5}}));
  EXPECT_EQ(pieces[0].back(), (xyrec{1.5, 0.001}));
  EXPECT_EQ(pieces[1].front(), (xyrec{1.5, 0.001}));

  Txyvalues p{{1, 0}, {2, 0}};
  lm.prePend(p, Txyvalues{{0, 0}, {1, 0}}, false);
  EXPECT_EQ(p, (Txyvalues{{0, 0}, {1, 0}, {2, 0}}));
  p = {{1, 0}, {2, 0}};
  // Reversed, the added line ends at (0, 0), which differs from p's start, so all four points
  // stay; unreversed, the shared (1, 0) appears once.
  lm.prePend(p, Txyvalues{{0, 0}, {1, 0}}, true);
  EXPECT_EQ(p, (Txyvalues{{1, 0}, {0, 0}, {1, 0}, {2, 0}}));

  Txyvalues stretch;
  // The positions come in descending order; the stretch still runs from the lower to the higher.
  ASSERT_TRUE(lm.extract(stretch, line5(), 3.5, 1.25));
  EXPECT_EQ(stretch, (Txyvalues{{1.25, 0}, {2, 0}, {3, 0}, {3.5, 0}}));
  EXPECT_FALSE(lm.extract(stretch, line5(), 2, 0.5, 2, 0.5));
  Txyvalues t = line5();
  // The end position comes first and the start second: keep from 1.25 to 3.5.
  lm.truncate(t, 3, 0.5, 1, 0.25);
  EXPECT_EQ(t, (Txyvalues{{1.25, 0}, {2, 0}, {3, 0}, {3.5, 0}}));
  t = line5();
  lm.truncate(t, 1, 0);
  EXPECT_EQ(t.size(), 2u);
  t = line5();
  lm.truncate(t, 2.5);
  EXPECT_EQ(t.back(), (xyrec{2.5, 0}));
  t = line5();
  lm.shorten(t, 1, 0.5);
  EXPECT_EQ(t.front(), (xyrec{1.5, 0}));
  lm.shorten(t, 99);
  EXPECT_EQ(t.size(), 4u);
}

TEST(LineManEdit, MovingAndTurning) {
  TlineMan lm;
  TpolyXyValues r{{{0, 1}}};
  // A positive angle turns clockwise: north (0, 1) goes to east (1, 0).
  lm.rotate(r, 0, 0, std::numbers::pi / 2);
  EXPECT_NEAR(r[0][0].x, 1, 1e-12);
  EXPECT_NEAR(r[0][0].y, 0, 1e-12);
  lm.shift(r, 2, 3);
  EXPECT_NEAR(r[0][0].x, 3, 1e-12);
  r = {{{2, 4}}};
  // Offsets from the centre (1, 1) are scaled: x = 1 + 2 * 1 = 3, y = 1 + 3 * 3 = 10.
  lm.stretch(r, 1, 1, 2, 3);
  EXPECT_EQ(r[0][0], (xyrec{3, 10}));
  r = {{{2, 4}}};
  // With both factors 1 the axis angle must have no effect beyond rounding.
  lm.stretch(r, 1, 1, 1, 1, 33);
  EXPECT_NEAR(r[0][0].x, 2, 1e-12);
  EXPECT_NEAR(r[0][0].y, 4, 1e-12);
  r = {{{3, 0}, {0, 3}}};
  lm.stretch(r, 0, 0, 2, 1, 0);   // x doubled, y kept
  EXPECT_NEAR(r[0][0].x, 6, 1e-12);
  EXPECT_NEAR(r[0][1].y, 3, 1e-12);
}

TEST(LineManClean, DuplicatesShortSegmentsSpikes) {
  TlineMan lm;
  Txyvalues d{{0, 0}, {0, 0}, {1, 0}};
  EXPECT_TRUE(lm.eliminateDuplicates(d));
  EXPECT_EQ(d, (Txyvalues{{0, 0}, {1, 0}}));
  Txyvalues three{{0, 0}, {1e-7, 0}, {2e-7, 0}};
  lm.eliminateDuplicates(three);
  EXPECT_EQ(three.size(), 1u);
  Txyvalues ring{{0, 0}, {0, 1}, {1, 1}, {0, 0}};
  EXPECT_FALSE(lm.eliminateDuplicates(ring));   // the closing point is no neighbour of the first
  // with a tolerance of its own: neighbours closer than it merge into their midpoint, earlier first
  Txyvalues snapped{{0, 0}, {0.25, 0}, {0.5, 0}, {5, 0}};
  lm.eliminateDuplicates(snapped, 0.5);
  // 0.1875 results from merging 0.25 and 0.5 into 0.375, then 0 and 0.375; starting with 0 and
  // 0.25 would end at 0.3125.
  EXPECT_EQ(snapped, (Txyvalues{{0.1875, 0}, {5, 0}}));

  Txyvalues s{{0, 0}, {10, 0}, {10.1, 0}, {20, 0}};
  EXPECT_TRUE(lm.removeShortSegments(s, 1));
  EXPECT_EQ(s, (Txyvalues{{0, 0}, {10, 0}, {20, 0}}));
  Txyvalues first{{0, 0}, {0.1, 0}, {10, 0}};
  EXPECT_TRUE(lm.removeShortSegments(first, 1));
  EXPECT_EQ(first, (Txyvalues{{0, 0}, {10, 0}}));
  Txyvalues tiny{{0, 0}, {0.1, 0}};
  EXPECT_TRUE(lm.removeShortSegments(tiny, 1));   // found, but a two-point line stays
  EXPECT_EQ(tiny.size(), 2u);
  // Every segment is too short, but at least two points must remain.
  Txyvalues all{{0, 0}, {0.1, 0}, {0.2, 0}, {0.3, 0}, {0.4, 0}};
  EXPECT_TRUE(lm.removeShortSegments(all, 1));
  EXPECT_GE(all.size(), 2u);
  EXPECT_FALSE(lm.removeShortSegments(s, 0));

  Txyvalues spike{{0, 0}, {5, 0}, {5, 5}, {5, 0}, {10, 0}};
  lm.eliminateSpikes(spike);
  EXPECT_EQ(spike, (Txyvalues{{0, 0}, {5, 0}, {10, 0}}));
  Txyvalues closedSpike{{0, 0}, {0, 4}, {2, 4}, {2, 8}, {2, 4}, {4, 4}, {4, 0}, {0, 0}};
  lm.eliminateSpikes(closedSpike);
  EXPECT_EQ(closedSpike, (Txyvalues{{0, 0}, {0, 4}, {2, 4}, {4, 4}, {4, 0}, {0, 0}}));
  Txyvalues degenerate{{0, 0}, {1, 0}, {0, 0}, {1, 0}, {0, 0}};
  lm.eliminateSpikes(degenerate);   // nothing left to spike: no crash, no endless loop
  EXPECT_LE(degenerate.size(), 5u);
  // by the sides' lengths an exactly collinear middle vertex has angle 0 and goes; a nearly
  // straight one has nearly pi and stays, as do right angles
  Txyvalues straight{{0, 0}, {1, 0}, {2, 0}, {2, 2}, {1, 2.01}, {0, 2}, {0, 0}};
  lm.eliminateSpikes(straight, 0.5);
  EXPECT_EQ(straight, (Txyvalues{{0, 0}, {2, 0}, {2, 2}, {1, 2.01}, {0, 2}, {0, 0}}));
  // The corner at (10, 0) is about 0.05 radians, well under the limit of 0.2.
  Txyvalues sharp{{0, 0}, {10, 0}, {0, 0.5}, {-10, 1}};
  lm.eliminateSpikes(sharp, 0.2);
  EXPECT_LT(sharp.size(), 4u);
}

TEST(LineManClean, Resampling) {
  TlineMan lm;
  Txyvalues l{{0, 0}, {10, 0}};
  // 10 / 3 rounds to 3 steps, so the spacing becomes 3.33, wider than the gap asked for.
  ASSERT_TRUE(lm.resample(l, 3));
  ASSERT_EQ(l.size(), 4u);
  EXPECT_NEAR(l[1].x, 10.0 / 3, 1e-12);
  EXPECT_NEAR(l[2].x, 20.0 / 3, 1e-12);
  EXPECT_EQ(l[3].x, 10);
  l = {{0, 0}, {10, 0}};
  ASSERT_TRUE(lm.resample(l, 4));   // 2.5 rounds to even 2
  EXPECT_EQ(l, (Txyvalues{{0, 0}, {5, 0}, {10, 0}}));
  l = {{0, 0}, {10, 0}};
  // The third argument raises the 2 steps of the case above to 3, giving four points.
  ASSERT_TRUE(lm.resample(l, 4, 3));
  EXPECT_EQ(l.size(), 4u);
  Txyvalues bent{{0, 0}, {3, 0}, {3, 0}, {3, 3}};
  // The length is 6, so points fall at distances 2 and 4; the corner (3, 0) is not kept, and the
  // repeated point adds no length.
  ASSERT_TRUE(lm.resample(bent, 2));
  EXPECT_EQ(bent.size(), 4u);
  EXPECT_EQ(bent[1], (xyrec{2, 0}));
  EXPECT_EQ(bent[2], (xyrec{3, 1}));
  Txyvalues zero{{1, 1}, {1, 1}};
  EXPECT_FALSE(lm.resample(zero, 1));
  EXPECT_FALSE(lm.resample(l, 0));
  EXPECT_FALSE(lm.resample(l, 1e-300));   // more points than any line needs: refused
  Tpoints px{{0, 0}, {10, 0}};
  lm.resample(px, 4);
  EXPECT_EQ(px, (Tpoints{{0, 0}, {5, 0}, {10, 0}}));

  Txyvalues w{{0, 0}, {10, 0}};
  // Here the gap is an upper limit: 10 / 3 is rounded up to 4 parts of 2.5, where resample takes
  // 3.
  lm.resampleWithoutloss(w, 3);
  EXPECT_EQ(w, (Txyvalues{{0, 0}, {2.5, 0}, {5, 0}, {7.5, 0}, {10, 0}}));
  w = {{0, 0}, {10, 0}};
  lm.resampleWithoutloss(w, 10);
  EXPECT_EQ(w.size(), 2u);
  w = {{0, 0}, {10, 0}};
  lm.resampleWithoutloss(w, 1e-300);
  EXPECT_EQ(w.size(), 2u);
}
