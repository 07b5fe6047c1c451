// The Panorama render on the sample terrain, checked against what the terrain model itself
// predicts: the sky, the horizon, where a compartment's trees stand and that a compartment
// behind a ridge leaves no trace.
#include "landscape_fixture.h"
#include "platform/p_canvas.h"
#include "platform/p_imageio.h"
#include "project/s3_treeProfile.h"
#include "raster/r_BitBase.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

namespace {

constexpr int W = 1000, H = 400;
constexpr double viewBearing = 320, viewFov = 60, eyeHeight = 2;

std::string bytesOf(Tbm24& bm) {
  std::string s;
  for (int r = 0; r < bm.height(); ++r) s.append(reinterpret_cast<const char*>(bm.rowPt(r)), bm.width() * 3);
  return s;
}

// a render's picture, and the depth and identity of every cell of its map's depth buffers, as bytes
void captureRender(Tlandscape& l, TlandscapeMap2& m, std::string& picture, std::string& depths, std::string& ids) {
  picture = bytesOf(*l.bm);
  depths.clear();
  ids.clear();
  for (int r = 0; r < m.depth->rows(); ++r)
    for (int c = 0; c < m.depth->cols(); ++c) {
      const double d = m.depth->getitem(c, r);
      const uint32_t id = m.idDepth->getitem(c, r);
      depths.append(reinterpret_cast<const char*>(&d), sizeof d);
      ids.append(reinterpret_cast<const char*>(&id), sizeof id);
    }
}

}  // namespace

class PanoramaRender : public LandscapeTest {
protected:
  // the column of a bearing in degrees, as the camera places it
  static double columnOf(double b) {
    double off = b - viewBearing;
    while (off < -180) off += 360;
    while (off > 180) off -= 360;
    return W / 2.0 + off * (W / viewFov);
  }
  static double bearingOf(double x, double y) {
    double b = std::atan2(x - obx, y - oby) * 180 / M_PI;
    return b < 0 ? b + 360 : b;
  }
  double eyeZ() { return GBter->getZ(obx, oby) + eyeHeight; }
  // the row of the greatest elevation angle of the ground along a bearing, within the
  // ground wedge's 20 km
  double predictedHorizon(double b) {
    const double ez = eyeZ();
    double best = -90;
    for (double d = 5; d <= 20000; d += 5) {
      double x = obx + d * std::sin(b * M_PI / 180), y = oby + d * std::cos(b * M_PI / 180);
      best = std::max(best, std::atan2(GBter->getZ(x, y) - ez, d) * 180 / M_PI);
    }
    return H / 2.0 - best * (W / viewFov);
  }
  // whether the ground blocks every sight line from the eye to the tops of trees of a
  // height standing at the points
  bool hidden(const std::vector<std::pair<double, double>>& points, double treeHeight) {
    const double ez = eyeZ();
    for (auto [x, y] : points) {
      const double top = GBter->getZ(x, y) + treeHeight;
      const double d = std::hypot(x - obx, y - oby);
      bool blocked = false;
      for (double t = 0.02; t < 0.99 && !blocked; t += 0.002) {
        double px = obx + (x - obx) * t, py = oby + (y - oby) * t;
        if (GBter->getZ(px, py) > ez + (top - ez) * t) blocked = true;
      }
      if (!blocked || d < 1) return false;
    }
    return true;
  }
};

TEST_F(PanoramaRender, SummerSceneMatchesTheTerrainAndRendersTheSameTwice) {
  double fx, fy, hx, hy;
  at(600, 314, fx, fy);
  at(7600, 322, hx, hy);
  const int front = plant(fx, fy, 150);
  const int behind = plant(hx, hy, 200);
  const double treeTop = woods().getComp(behind)->height() + 2;
  ASSERT_GT(treeTop, 8);
  std::vector<std::pair<double, double>> hiddenPoints;
  for (double dx : {-100.0, 0.0, 100.0})
    for (double dy : {-100.0, 0.0, 100.0}) hiddenPoints.push_back({hx + dx, hy + dy});
  ASSERT_TRUE(hidden(hiddenPoints, treeTop)) << "the far compartment must lie behind the ridge";

  look(viewBearing, viewFov, 0, eyeHeight);
  land->setSize(W, H);
  ASSERT_FALSE(land->draft);
  land->redraw();

  // through a PNG file and back, as the page saves it
  const std::string png = std::getenv("PANORAMA_PNG") ? std::getenv("PANORAMA_PNG") : file("panorama.png");
  ASSERT_TRUE(encodeImage(land->bm->bitmap(), png, "png"));
  std::ifstream in(png, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TDIBSection img;
  ASSERT_TRUE(decodeImage(bytes.data(), bytes.size(), img));
  ASSERT_EQ(img.width(), W);
  ASSERT_EQ(img.height(), H);
  auto pixel = [&](int col, int row) {
    const uint8_t* p = img.scanLine(row) + col * 3;
    return Tbgr{p[0], p[1], p[2]};
  };

  // the top row is the top colour of the sky
  for (int c = 0; c < W; c += 37) {
    Tbgr p = pixel(c, 0);
    EXPECT_TRUE(p.red == 200 && p.green == 210 && p.blue == 255) << "column " << c;
  }

  // the first ground row of a column lies on the horizon that the terrain model predicts
  Tdepth8& depth = *map->depth;
  Tdepth4& ids = *map->idDepth;
  for (int c : {40, 150, 260, 700, 820, 960}) {
    int first = -1;
    for (int r = 0; r < H && first < 0; ++r)
      if (depth.getitem(c, r) < Tdepth8::unset) first = r;
    const double b = viewBearing + (c - W / 2.0) / (W / viewFov);
    EXPECT_NEAR(first, predictedHorizon(b), 2.0) << "column " << c << " bearing " << b;
  }

  // the front compartment: its identity only within its bearing span, and trees standing
  // above the ground it covers
  double lo = 360, hi = 0;
  for (double dx : {-75.0, 75.0})
    for (double dy : {-75.0, 75.0}) {
      double b = bearingOf(fx + dx, fy + dy);
      lo = std::min(lo, b);
      hi = std::max(hi, b);
    }
  const int c1 = static_cast<int>(std::floor(columnOf(lo))), c2 = static_cast<int>(std::ceil(columnOf(hi)));
  int frontPixels = 0, outside = 0, raised = 0;
  for (int c = 0; c < W; ++c) {
    int topRow = -1;
    for (int r = 0; r < H; ++r) {
      const uint32_t id = ids.getitem(c, r);
      EXPECT_NE(static_cast<int>(id), behind) << "hidden compartment at " << c << "," << r;
      if (static_cast<int>(id) != front) continue;
      ++frontPixels;
      if (c < c1 - 3 || c > c2 + 3) ++outside;
      if (topRow < 0) topRow = r;
    }
    if (topRow >= 0 && c > c1 + 3 && c < c2 - 3) {
      // the highest ground of the compartment along the column's bearing
      const double b = viewBearing + (c - W / 2.0) / (W / viewFov);
      double groundRow = H;
      const double ez = eyeZ();
      for (double d = 400; d <= 800; d += 2) {
        double x = obx + d * std::sin(b * M_PI / 180), y = oby + d * std::cos(b * M_PI / 180);
        if (std::fabs(x - fx) > 75 || std::fabs(y - fy) > 75) continue;
        double ele = std::atan2(GBter->getZ(x, y) - ez, d) * 180 / M_PI;
        groundRow = std::min(groundRow, H / 2.0 - ele * (W / viewFov));
      }
      if (topRow < groundRow - 3) ++raised;
    }
  }
  EXPECT_GT(frontPixels, 200);
  EXPECT_EQ(outside, 0);
  EXPECT_GT(raised, (c2 - c1) / 2) << "trees should stand above the compartment's ground";
  // tree pixels are drawn in the compartment's colours, not the ground's
  std::set<uint32_t> colours;
  for (int c = c1; c <= c2; ++c)
    for (int r = 0; r < H; ++r)
      if (static_cast<int>(ids.getitem(c, r)) == front) colours.insert(colouri(pixel(c, r)));
  EXPECT_GT(colours.size(), 10u);

  // the same scene again, from the same keyed sequences, gives the same bytes
  const std::string first = bytesOf(*land->bm);
  land->redraw();
  EXPECT_TRUE(first == bytesOf(*land->bm)) << "a second render of the same scene differs";
}

// An observer where the terrain has no height sees no ground from a made-up sea level: the
// view shows the sky and says why; back on the terrain the ground returns.
TEST_F(PanoramaRender, ObserverOutsideTheTerrainGetsAMessageAndNoGround) {
  const double outx = 265000, outy = oby;   // 5 km west of the data, looking east at it
  double z = 0;
  ASSERT_FALSE(GBter->ViewZ(outx, outy, z));
  look(90, viewFov, 0, eyeHeight, outx, outy);
  land->setSize(W, H);
  land->redraw();
  EXPECT_EQ(land->message, "The viewpoint lies outside the terrain.");
  Tdepth8& depth = *map->depth;
  int ground = 0, dark = 0;
  for (int r = 0; r < H; ++r)
    for (int c = 0; c < W; ++c) {
      if (depth.getitem(c, r) < Tdepth8::unset) ++ground;
      Tbgr p;
      land->bm->getPixel(c, r, p);
      if (p.red + p.green + p.blue < 3 * 100) ++dark;
    }
  EXPECT_EQ(ground, 0);
  EXPECT_GT(dark, 20) << "the message is written into the view";

  look(90, viewFov, 0, eyeHeight, obx, oby);
  land->Changeview();
  land->redraw();
  EXPECT_TRUE(land->message.empty());
  int seen = 0;
  for (int r = 0; r < H; ++r)
    if (depth.getitem(W / 2, r) < Tdepth8::unset) ++seen;
  EXPECT_GT(seen, 0);
}

// A block seen so near that its canopy top rises above the picture still stands in it from
// the top row down to its ground: turned away for its top, it would leave the ground behind it
// showing through a near wood.
TEST_F(PanoramaRender, ANearBlockWhoseTopRisesAboveThePictureFillsItsColumnsFromTheTop) {
  double fx, fy;
  at(40, viewBearing, fx, fy);
  const int i = plant(fx, fy, 30);
  Twoodland& w = woods();
  w.setOption(woSpecies);
  look(viewBearing, viewFov, 0, eyeHeight);
  land->setSize(W, H);
  land->redraw();
  ASSERT_GT(w.getComp(i)->height(), 10);
  Tdepth4& ids = *map->idDepth;
  const int mid = static_cast<int>(columnOf(viewBearing));
  int topRow = 0;
  for (int col = mid - 5; col <= mid + 5; ++col) topRow += static_cast<int>(ids.getitem(col, 0)) == i;
  EXPECT_EQ(topRow, 11) << "the wood's columns should reach the top row";
}

// A new Scots pine wood seen at two ages: in a season render its canopy rises between the
// years as the yield table says, as the species-colour render's blocks do.
TEST_F(PanoramaRender, SeasonTreesStandAtTheirHeightForTheYear) {
  double fx, fy;
  at(700, 314, fx, fy);
  Twoodland& w = woods();
  const double h = 75;
  Txyvalues ring = {{fx - h, fy - h}, {fx + h, fy - h}, {fx + h, fy + h}, {fx - h, fy + h}, {fx - h, fy - h}};
  const int i = w.add("pine", TpolyXyValues{ring});
  Tcompartment& c = *w.getComp(i);
  c.setEventDef("2000=SP,8,100");
  c.updateGob();
  look(viewBearing, viewFov, 0, eyeHeight);
  land->setSize(W, H);
  // the top row of the wood in the middle columns of its span
  auto canopyTop = [&](int option, int year) {
    w.setOption(option);
    w.setYear(year);
    land->redraw();
    Tdepth4& ids = *map->idDepth;
    const double b = bearingOf(fx, fy);
    const int mid = static_cast<int>(columnOf(b));
    int top = H;
    for (int col = mid - 10; col <= mid + 10; ++col)
      for (int r = 0; r < H; ++r)
        if (static_cast<int>(ids.getitem(col, r)) == i) {
          top = std::min(top, r);
          break;
        }
    return top;
  };
  w.setYear(2005);
  const double young = c.height();
  w.setYear(2030);
  const double old = c.height();
  ASSERT_GT(old - young, 8) << young << " " << old;
  const int blockYoung = canopyTop(woSpecies, 2005), blockOld = canopyTop(woSpecies, 2030);
  const int treesYoung = canopyTop(woSummer, 2005), treesOld = canopyTop(woSummer, 2030);
  ASSERT_GT(blockYoung - blockOld, 4);
  EXPECT_NEAR(treesYoung - treesOld, blockYoung - blockOld, 1.0);
}

// Plain ground, and a compartment's floor under its trees, that lie behind ground already
// drawn are turned away before their height and pixel are worked out, told either by the height its cell's triangle gives along the column's
// ray or by the cell's highest corners. Over views that put the ground at every angle (eye in
// the valley and high above it, tilted up and down, narrow and wide to a full turn, with a
// compartment's tree floor among the ground), the picture, the depths and the identities of
// both equal those of renders that work out every pixel in full.
TEST_F(PanoramaRender, GroundTurnedAwayEarlyLeavesEveryPixelAsItWas) {
  double fx, fy;
  at(600, 314, fx, fy);
  plant(fx, fy, 150);
  struct View {
    double bearing, fov, tilt, alt;
  };
  const View views[] = {{320, 60, 0, 2}, {314, 25, -8, 2}, {140, 120, 12, 60}, {30, 360, 0, 2}, {250, 90, -30, 400}};
  for (const View& v : views) {
    look(v.bearing, v.fov, v.tilt, v.alt);
    land->setSize(600, 260);
    // 0 the height along the ray, 1 every pixel in full, 2 the cells' highest corners
    std::string picture[3], depths[3], ids[3];
    for (int full = 0; full < 3; ++full) {
      land->skipHiddenGround = full != 1;
      land->exactGroundBound = full == 0;
      land->redraw();
      picture[full] = bytesOf(*land->bm);
      for (int r = 0; r < 260; ++r)
        for (int c = 0; c < 600; ++c) {
          const double d = map->depth->getitem(c, r);
          const uint32_t id = map->idDepth->getitem(c, r);
          depths[full].append(reinterpret_cast<const char*>(&d), sizeof d);
          ids[full].append(reinterpret_cast<const char*>(&id), sizeof id);
        }
    }
    land->skipHiddenGround = true;
    land->exactGroundBound = true;
    for (int k : {0, 2}) {
      size_t differ = 0;
      for (size_t i = 0; i < picture[k].size(); ++i) differ += picture[k][i] != picture[1][i];
      EXPECT_EQ(differ, 0u) << "bytes differ, bound " << k << ", view " << v.bearing << "/" << v.fov << "/" << v.tilt
                            << "/" << v.alt;
      EXPECT_TRUE(depths[k] == depths[1]) << "depths differ, bound " << k << ", view " << v.bearing << "/" << v.fov;
      EXPECT_TRUE(ids[k] == ids[1]) << "identities differ, bound " << k << ", view " << v.bearing << "/" << v.fov;
    }
  }
}

// Trees stand only where a compartment's mask is white: its own ground less the compartments
// listed after it. Three compartments overlapping near the eye, the middle one drawn over by
// both others, render the same picture, depths, identities and tree count whether the mask is
// read through its packed rows or at every tree.
TEST_F(PanoramaRender, TreesTestedAgainstPackedMaskRowsStandWhereTheyStood) {
  double x[3], y[3];
  at(260, 318, x[0], y[0]);
  at(300, 320, x[1], y[1]);
  at(330, 323, x[2], y[2]);
  plant(x[1], y[1], 120);
  plant(x[0], y[0], 70);
  plant(x[2], y[2], 90);
  look(320, 30, -2, 2);
  land->setSize(500, 240);
  // the rows packed are those of a painted mask
  land->maskFromRuns = false;
  std::string picture[2], depths[2], ids[2];
  int trees[2] = {0, 0};
  for (int reference = 0; reference < 2; ++reference) {
    land->packTreeMask = reference == 0;
    land->redraw();
    trees[reference] = land->treesDrawn;
    captureRender(*land, *map, picture[reference], depths[reference], ids[reference]);
  }
  land->packTreeMask = true;
  land->maskFromRuns = true;
  EXPECT_GT(trees[1], 1000);
  EXPECT_EQ(trees[0], trees[1]);
  EXPECT_TRUE(picture[0] == picture[1]) << "the pictures differ";
  EXPECT_TRUE(depths[0] == depths[1]) << "the depths differ";
  EXPECT_TRUE(ids[0] == ids[1]) << "the identities differ";
}

// A compartment's mask read from the runs of the outlines' fills and their strokes stands the
// trees where the painted mask stood them. Small compartments of several shapes (turned
// squares, an L, a triangle, a square with a hole, a thin strip, a ring left open) from 250 m
// to 9 km, the near ones with later compartments lying over them, and woods holding a small
// compartment, seen level and from above, render the same picture, depths, identities and
// tree count as with masks painted.
TEST_F(PanoramaRender, MasksReadFromRunsRenderAsPaintedMasks) {
  const std::vector<TpolyXyValues> shapes = {
      {{{-30, -30}, {30, -30}, {30, 30}, {-30, 30}, {-30, -30}}},
      {{{-30, -30}, {30, -30}, {30, 0}, {0, 0}, {0, 30}, {-30, 30}, {-30, -30}}},
      {{{-35, -30}, {35, -25}, {0, 35}, {-35, -30}}},
      {{{-35, -35}, {35, -35}, {35, 35}, {-35, 35}, {-35, -35}}, {{-12, -12}, {-12, 12}, {12, 12}, {12, -12}, {-12, -12}}},
      {{{-50, -6}, {50, -6}, {50, 6}, {-50, 6}, {-50, -6}}},
      {{{-30, -30}, {30, -30}, {30, 30}, {-30, 30}}},
  };
  Twoodland& w = woods();
  auto add = [&](const TpolyXyValues& shape, double cx, double cy, double turnDeg) {
    const double c = std::cos(turnDeg * M_PI / 180), s = std::sin(turnDeg * M_PI / 180);
    TpolyXyValues rings;
    for (const Txyvalues& ring : shape) {
      Txyvalues& r = rings.emplace_back();
      for (const xyrec& q : ring) r.push_back(xyrec{cx + q.x * c - q.y * s, cy + q.x * s + q.y * c});
    }
    const int i = w.add("c" + std::to_string(w.getCount()), rings);
    w.getComp(i)->setEventDef("2000=SS,16,100");
    w.getComp(i)->updateGob();
  };
  int k = 0;
  for (double d : {250.0, 600.0, 1500.0, 4000.0, 9000.0})
    for (size_t s = 0; s < shapes.size(); ++s, ++k) {
      double x, y;
      at(d, viewBearing - 20 + 8 * static_cast<double>(s) + (k % 3), x, y);
      add(shapes[s], x, y, 13.0 * k);
      // a later compartment over a near one's corner
      if (d < 1000 && s % 2 == 0) add(shapes[0], x + 25, y - 20, 7.0 * k);
    }
  // a wood with a small later compartment inside it, whose outline is a speck on the wood's
  // mask; and a small compartment inside a later wood, whose outline lies wholly outside
  // the small one's mask
  auto square = [&](double side) {
    const double h = side / 2;
    return TpolyXyValues{{{-h, -h}, {h, -h}, {h, h}, {-h, h}, {-h, -h}}};
  };
  double x, y;
  at(2500, viewBearing + 2, x, y);
  add(square(200), x, y, 5);
  add(square(40), x + 30, y - 10, 20);
  at(3200, viewBearing - 2, x, y);
  add(square(30), x, y, 0);
  add(square(180), x - 20, y + 10, 10);
  w.setYear(2030);
  struct View {
    double bearing, fov, tilt, alt;
  };
  const View views[] = {{320, 50, -1, 2}, {320, 40, -8, 150}};
  for (const View& v : views) {
    look(v.bearing, v.fov, v.tilt, v.alt);
    land->setSize(600, 260);
    std::string picture[2], depths[2], ids[2];
    int trees[2] = {0, 0};
    for (int reference = 0; reference < 2; ++reference) {
      land->maskFromRuns = reference == 0;
      land->redraw();
      trees[reference] = land->treesDrawn;
      captureRender(*land, *map, picture[reference], depths[reference], ids[reference]);
    }
    land->maskFromRuns = true;
    EXPECT_GT(trees[1], 3000);
    EXPECT_EQ(trees[0], trees[1]);
    EXPECT_TRUE(picture[0] == picture[1]) << "the pictures differ, view " << v.tilt << "/" << v.alt;
    EXPECT_TRUE(depths[0] == depths[1]) << "the depths differ, view " << v.tilt << "/" << v.alt;
    EXPECT_TRUE(ids[0] == ids[1]) << "the identities differ, view " << v.tilt << "/" << v.alt;
  }
}

// The compartments' trees pass over the rows of their pictures that bounds of the depths show
// hidden. Compartments near and far, some behind rising ground, seen level, from above and
// looking down, render the same picture, depths, identities and tree count as renders that
// test every pixel of every tree.
TEST_F(PanoramaRender, TreeRowsPassedOverByDepthBoundsLeaveTheRenderAsItWas) {
  double x[4], y[4];
  at(260, 318, x[0], y[0]);
  at(300, 320, x[1], y[1]);
  at(900, 322, x[2], y[2]);
  at(1500, 316, x[3], y[3]);
  plant(x[1], y[1], 120);
  plant(x[0], y[0], 70);
  plant(x[2], y[2], 150);
  plant(x[3], y[3], 200);
  struct View {
    double bearing, fov, tilt, alt;
  };
  const View views[] = {{320, 30, -2, 2}, {318, 12, 0, 2}, {320, 40, -10, 150}};
  for (const View& v : views) {
    look(v.bearing, v.fov, v.tilt, v.alt);
    land->setSize(500, 240);
    std::string picture[2], depths[2], ids[2];
    int trees[2] = {0, 0};
    for (int reference = 0; reference < 2; ++reference) {
      land->boundTreeRows = reference == 0;
      land->redraw();
      trees[reference] = land->treesDrawn;
      captureRender(*land, *map, picture[reference], depths[reference], ids[reference]);
    }
    land->boundTreeRows = true;
    EXPECT_GT(trees[1], 1000);
    EXPECT_EQ(trees[0], trees[1]);
    EXPECT_TRUE(picture[0] == picture[1]) << "the pictures differ, view " << v.bearing << "/" << v.fov << "/" << v.tilt;
    EXPECT_TRUE(depths[0] == depths[1]) << "the depths differ, view " << v.bearing << "/" << v.fov << "/" << v.tilt;
    EXPECT_TRUE(ids[0] == ids[1]) << "the identities differ, view " << v.bearing << "/" << v.fov << "/" << v.tilt;
  }
}

// The compartments' trees drawn with the drawer's pixel rules called straight (the depths
// tested by the drawing loop, transparent columns, hidden blocks and samples of boxes of one
// size worked out once) render as through the pictures' hooks, where every pixel asks the
// drawer's own test before it. Compartments
// near, where trees stand large and hide each other, and far, seen level, narrow and from above,
// render the same picture, depths, identities and tree count.
TEST_F(PanoramaRender, TreesDrawnWithTheirRulesCalledStraightRenderAsThroughTheHooks) {
  double x[4], y[4];
  at(250, 319, x[0], y[0]);
  at(290, 321, x[1], y[1]);
  at(700, 317, x[2], y[2]);
  at(2000, 323, x[3], y[3]);
  plant(x[1], y[1], 120);
  plant(x[0], y[0], 80);
  plant(x[2], y[2], 150);
  plant(x[3], y[3], 250);
  struct View {
    double bearing, fov, tilt, alt;
  };
  const View views[] = {{320, 30, -2, 2}, {319, 8, 0, 2}, {320, 40, -10, 150}};
  for (const View& v : views) {
    look(v.bearing, v.fov, v.tilt, v.alt);
    land->setSize(500, 240);
    std::string picture[2], depths[2], ids[2];
    int trees[2] = {0, 0};
    for (int reference = 0; reference < 2; ++reference) {
      land->tpd->directRules = reference == 0;
      land->redraw();
      trees[reference] = land->treesDrawn;
      captureRender(*land, *map, picture[reference], depths[reference], ids[reference]);
    }
    land->tpd->directRules = true;
    EXPECT_GT(trees[1], 1000);
    EXPECT_EQ(trees[0], trees[1]);
    EXPECT_TRUE(picture[0] == picture[1]) << "the pictures differ, view " << v.bearing << "/" << v.fov << "/" << v.tilt;
    EXPECT_TRUE(depths[0] == depths[1]) << "the depths differ, view " << v.bearing << "/" << v.fov << "/" << v.tilt;
    EXPECT_TRUE(ids[0] == ids[1]) << "the identities differ, view " << v.bearing << "/" << v.fov << "/" << v.tilt;
  }
}

// The renderer keeps its wedge, its tree mask, its buffers and what it works out from the disk
// from render to render. A render after other views (wider, turned, tilted, with the eye
// higher, from another place) equals, in picture, depths, identities and trees drawn, that of
// a renderer made afresh for its view alone.
TEST_F(PanoramaRender, ARenderAfterOtherViewsEqualsAFreshRenderersRender) {
  double x[3], y[3];
  at(260, 318, x[0], y[0]);
  at(600, 314, x[1], y[1]);
  at(330, 300, x[2], y[2]);
  plant(x[0], y[0], 70);
  plant(x[1], y[1], 150);
  plant(x[2], y[2], 90);
  struct View {
    double bearing, fov, tilt, alt, dx = 0, dy = 0;
  };
  const View views[] = {{320, 60, 0, 2},         {300, 120, 5, 60}, {314, 25, -4, 2},
                        {320, 360, 0, 2},        {320, 60, 0, 2},   {320, 60, 0, 2, 400, -300},
                        {320, 60, 0, 2, 400, -300}};
  int withTrees = 0;
  for (const View& v : views) {
    SCOPED_TRACE(v.bearing);
    look(v.bearing, v.fov, v.tilt, v.alt, obx + v.dx, oby + v.dy);
    land->setSize(600, 260);
    land->redraw();
    std::string picture[2], depths[2], ids[2];
    captureRender(*land, *map, picture[0], depths[0], ids[0]);
    const int trees = land->treesDrawn;
    Tlandscape fresh;
    bind(fresh);
    fresh.setSize(600, 260);
    fresh.redraw();
    captureRender(fresh, *map, picture[1], depths[1], ids[1]);
    EXPECT_EQ(trees, fresh.treesDrawn);
    EXPECT_TRUE(picture[0] == picture[1]) << "the pictures differ";
    EXPECT_TRUE(depths[0] == depths[1]) << "the depths differ";
    EXPECT_TRUE(ids[0] == ids[1]) << "the identities differ";
    withTrees += trees > 100;
  }
  EXPECT_GE(withTrees, 3);
}

// A compartment's tree mask is blackened again only where the compartment before painted it.
// A wide compartment, then long thin ones across it: the picture, the tree count and the last
// mask equal those of renders that blacken the whole mask for every compartment.
TEST_F(PanoramaRender, TreeMaskClearedWhereItWasPaintedEqualsAWhollyClearedOne) {
  double cx, cy;
  at(300, 320, cx, cy);
  plant(cx, cy, 160);
  Twoodland& w = woods();
  for (double dy : {-40.0, 10.0, 50.0}) {
    const Txyvalues ring = {{cx - 120, cy + dy}, {cx + 120, cy + dy}, {cx + 120, cy + dy + 12}, {cx - 120, cy + dy + 12},
                            {cx - 120, cy + dy}};
    const int i = w.add("strip" + std::to_string(w.getCount()), TpolyXyValues{ring});
    w.getComp(i)->setEventDef("2000=SS,16,100");
    w.getComp(i)->updateGob();
  }
  w.setYear(2030);
  look(320, 40, -3, 2);
  land->setSize(500, 240);
  // the masks painted, as the reference for the renders paints them
  land->maskFromRuns = false;
  std::string picture[2];
  int trees[2] = {0, 0};
  std::vector<uint8_t> mask[2];
  // the wholly cleared reference second, so that the kept mask first holds a render's white
  land->redraw();
  for (int reference = 0; reference < 2; ++reference) {
    land->clearPaintedMask = reference == 0;
    land->redraw();
    trees[reference] = land->treesDrawn;
    picture[reference] = bytesOf(*land->bm);
    const TbitmapMono* m = land->lastTreeMask();
    ASSERT_NE(m, nullptr);
    for (int r = 0; r < m->height(); ++r)
      for (int c = 0; c < m->width(); ++c) mask[reference].push_back(m->isWhite(c, r));
  }
  land->clearPaintedMask = true;
  land->maskFromRuns = true;
  EXPECT_GT(trees[1], 500);
  EXPECT_EQ(trees[0], trees[1]);
  EXPECT_TRUE(picture[0] == picture[1]) << "the pictures differ";
  const long white = std::count(mask[1].begin(), mask[1].end(), 1);
  EXPECT_GT(white, 1000);
  EXPECT_LT(white, static_cast<long>(mask[1].size()) / 2) << "the last mask should be a thin strip";
  EXPECT_TRUE(mask[0] == mask[1]) << "the kept mask holds white the last compartment did not paint";
}
