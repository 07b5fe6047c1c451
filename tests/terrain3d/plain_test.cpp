#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_TerLite_plain.h"
#include "terrain_fixture.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using TerPlain = TerrainTest;

// Wherever the heights read without changing the model answer, they are the model's own to the
// bit: a 50 m set under a 10 m set of 3 × 3 tiles sharing their edge posts, with a hole of no
// data, and under one of 2 × 2 tiles overlapping by 100 m (whose heights may depend on the tile
// read last, so the model answers them); at random points, along and beside the tiles' edges,
// in the coarse ground around the fine set and beyond all data. They must answer most points
// of the fine set where its tiles lie apart, and leave the cells by the hole, across the
// tiles' edges and in the overlaps to the model.
TEST_F(TerPlain, HeightsReadOnTheSideAreTheModelsOwn) {
  auto hills = [](double x, double y) {
    if (std::hypot(x - 300330, y - 700250) < 25) return -9999.0;
    return 150 + 40 * std::sin((x - 300000) / 170) * std::cos((y - 700000) / 130) + 0.01 * x - 0.02 * y;
  };
  struct Case {
    int n;           // tiles a side
    double step;     // from one tile's west edge to the next one's
    bool apart;
  };
  for (const Case& k : {Case{3, 700, true}, Case{2, 600, false}}) {
    const std::string name = "g" + std::to_string(k.n) + ".terDb";
    build(name, "terrain50", {writeAsc("c.asc", 55, 45, 299500, 699500, 50, hills)});
    std::vector<std::string> tiles;
    for (int ty = 0; ty < k.n; ++ty)
      for (int tx = 0; tx < k.n; ++tx)
        tiles.push_back(writeAsc("t" + std::to_string(tx + k.n * ty) + ".asc", 71, 41, 300000 + tx * k.step,
                                 700000 + ty * 400, 10, hills));
    build(name, "terrain10", tiles);
    TterLite2 m(file(name));
    const double bx1 = 299400, by1 = 699400, bx2 = 301000 + 700 * k.n, by2 = 701200 + 400 * k.n;
    ASSERT_TRUE(m.StartView(bx1, by1, bx2, by2));
    ASSERT_EQ(m.ts.size(), 2u);
    const double fineX2 = 300000 + k.step * (k.n - 1) + 700, fineY2 = 700000 + 400 * k.n;
    std::vector<double> xs, ys;
    uint32_t seed = 5;
    auto next = [&] {
      seed = seed * 1664525u + 1013904223u;
      return seed / 4294967296.0;
    };
    for (int i = 0; i < 4000; ++i) {
      const bool inFine = i % 4 != 0;
      xs.push_back(inFine ? 299990 + next() * (fineX2 - 299980) : bx1 + next() * (bx2 - bx1));
      ys.push_back(inFine ? 699990 + next() * (fineY2 - 699980) : by1 + next() * (by2 - by1));
    }
    for (double t = 0; t <= 1; t += 1.0 / 128)
      for (double d : {0.0, -5.0, 5.0, -1e-7, 10.0})
        for (int j = 0; j <= k.n; ++j) {
          xs.push_back(300000 + k.step * j + d), ys.push_back(700000 + t * 400 * k.n);
          xs.push_back(300000 + t * (fineX2 - 300000)), ys.push_back(700000 + 400 * j + d);
        }
    const TterPlainHeights side(m);
    int answered = 0, fineAnswered = 0, fineAsked = 0;
    for (size_t i = 0; i < xs.size(); ++i) {
      double z = -1, want = -1;
      const bool ok = side.height(xs[i], ys[i], z);
      const bool has = m.ViewZ(xs[i], ys[i], want);
      // the share answered counts the random points only
      const bool fine = has && m.lastResolution() == 10 && i < 4000;
      fineAsked += fine;
      if (!ok) continue;
      ASSERT_TRUE(has) << xs[i] << "," << ys[i];
      ASSERT_EQ(z, want) << xs[i] << "," << ys[i];
      ++answered;
      fineAnswered += fine;
    }
    if (k.apart) {
      // the cells by the hole and across the tiles' edges are the model's
      EXPECT_GT(fineAnswered, fineAsked * 8 / 10);
      EXPECT_LT(fineAnswered, fineAsked - 100);
      EXPECT_GT(answered - fineAnswered, 500);   // the coarse set's own ground
    } else {
      EXPECT_EQ(fineAnswered, 0);
      EXPECT_GT(answered, 500);
    }
    // without the quick reading the model has no plain heights at all
    for (auto& s : m.ts) s->shortHeights = false;
    const TterPlainHeights none(m);
    int any = 0;
    for (size_t i = 0; i < xs.size(); ++i) {
      double z;
      any += none.height(xs[i], ys[i], z);
    }
    EXPECT_EQ(any, 0);
  }
}
