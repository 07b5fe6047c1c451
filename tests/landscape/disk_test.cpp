// The terrain disk around the observer: its two sizes, its accuracy against the terrain
// model, an aborted build, and the screen buffers after an export drawn at another size.
#include "landscape_fixture.h"
#include "project/s3_project_layers.h"
#include "terrain3d/r_Geom3D.h"
#include "terrain3d/r_TerLite_edit.h"
#include "terrain3d/r_windBase.h"

#include <algorithm>
#include <random>

TEST_F(LandscapeTest, DiskSizeFollowsTheBitmapWidth) {
  look(320, 60);
  struct Case {
    int width;
    bool draft;
    int cols, rows;
    double reach;
  };
  for (Case k : {Case{499, true, 181, 100, 10000}, Case{500, false, 721, 500, 80000}}) {
    land->setSize(k.width, 200);
    EXPECT_EQ(land->draft, k.draft) << k.width;
    EXPECT_EQ(land->cols, k.cols);
    EXPECT_EQ(land->rows, k.rows);
    EXPECT_EQ(land->maxRange, k.reach);
    EXPECT_EQ(land->zBuf.size(), static_cast<size_t>(k.cols * k.rows));
    EXPECT_DOUBLE_EQ(land->distance.back(), 1 + k.reach);
    EXPECT_EQ(land->ox, obx);
    // beyond the last ring there is no height
    EXPECT_EQ(land->diskZ(obx + k.reach + 2, oby), 0);
  }
  // under 100 pixels nothing changes
  land->setSize(99, 400);
  EXPECT_EQ(land->width, 500);
  // a point by radius and bearing (radians) from the observer, on the disk's ground
  double x = 0, y = 0, z = 0;
  land->getXYZ(3000, M_PI / 2, x, y, z);
  EXPECT_NEAR(x, obx + 3000, 1e-6);
  EXPECT_NEAR(y, oby, 1e-6);
  EXPECT_DOUBLE_EQ(z, land->diskZ(x, y));
  EXPECT_NEAR(z, GBter->getZ(x, y), 40);
}

TEST_F(LandscapeTest, DiskHeightsFollowTheTerrainWithin20km) {
  look(0, 60);
  land->setSize(1000, 300);
  ASSERT_TRUE(land->diskBuilt());
  std::mt19937 gen(31);
  std::uniform_real_distribution<double> unit(0, 1);
  double worst = 0, sum2 = 0;
  const int n = 10000;
  for (int i = 0; i < n; ++i) {
    // uniform over the disc of 20 km
    const double r = 20000 * std::sqrt(unit(gen)), b = 2 * M_PI * unit(gen);
    const double x = obx + r * std::sin(b), y = oby + r * std::cos(b);
    double d = 0;
    const double e = land->diskZ(x, y, d) - GBter->getZ(x, y);
    EXPECT_NEAR(d, r, 1e-6);
    worst = std::max(worst, std::fabs(e));
    sum2 += e * e;
  }
  const double rms = std::sqrt(sum2 / n);
  std::printf("diskZ against the terrain at %d points within 20 km: max %.2f m, RMS %.3f m\n", n, worst, rms);
  RecordProperty("diskZ_max_m", std::to_string(worst));
  RecordProperty("diskZ_rms_m", std::to_string(rms));
  EXPECT_LT(rms, 3.0);
  EXPECT_LT(worst, 40.0);

  // north of the observer (bearing 0) and just west of north fall in the first and last
  // column cells, both interpolated between real disk points
  const double north = land->diskZ(obx, oby + 5000), west = land->diskZ(obx - 1, oby + 5000);
  EXPECT_NEAR(north, GBter->getZ(obx, oby + 5000), 5);
  EXPECT_NEAR(west, GBter->getZ(obx - 1, oby + 5000), 5);
  // at the observer's feet: its own ground
  EXPECT_DOUBLE_EQ(land->diskZ(obx + 0.5, oby), land->oz);
}

// The height a disk cell gives a point: the plane through the cell's triangle that holds the
// point (the terrain's own plane, laid through the corners as seen from the observer), the
// cell found from the point's exact bearing and distance.
double heightByExactBearing(const Tlandscape& l, double x, double y) {
  const double d = std::hypot(x - l.ox, y - l.oy);
  const int i = static_cast<int>(std::lower_bound(l.distance.begin(), l.distance.end(), d) - l.distance.begin());
  double a = std::atan2(x - l.ox, y - l.oy);
  if (a < 0) a += 2 * M_PI;
  const double f = a / (2 * M_PI) * (l.cols - 1);
  const int col = std::min(static_cast<int>(f), l.cols - 2);
  const double u = f - col, v = (d - l.distance[i - 1]) / (l.distance[i] - l.distance[i - 1]);
  const size_t m = static_cast<size_t>(i - 1) * l.cols + col, c = static_cast<size_t>(l.cols);
  const xyzrec q[3] = {l.zBuf[m], u > v ? l.zBuf[m + c + 1] : l.zBuf[m + c], u > v ? l.zBuf[m + 1] : l.zBuf[m + c + 1]};
  TplaneLite plane;
  plane.init(q[0].x - l.ox, q[0].y - l.oy, q[0].z, q[1].x - l.ox, q[1].y - l.oy, q[1].z, q[2].x - l.ox, q[2].y - l.oy,
             q[2].z);
  return plane.z(x - l.ox, y - l.oy);
}

TEST_F(LandscapeTest, DiskHeightsComeFromTheTriangleTheExactBearingFinds) {
  // points a hair's breadth either side of the cells' column edges (north among them) and of
  // their diagonals, where a bearing a little off would pick the neighbouring triangle
  look(0, 60);
  land->setSize(1000, 300);
  ASSERT_TRUE(land->diskBuilt());
  const double step = 2 * M_PI / (land->cols - 1);

  for (int ring : {3, 40, 200, 420})
    for (int col : {0, 1, 180, 359, 360, 533, 719})
      for (double v : {0.0, 0.25, 0.5, 0.8})
        for (double offset : {-1e-7, -3e-9, -1e-10, 0.0, 1e-10, 3e-9, 1e-7})
          for (bool diagonal : {false, true}) {
            const double r0 = land->distance[ring - 1], r1 = land->distance[ring];
            const double d = r0 + (v + 0.1) / 1.2 * (r1 - r0);
            const double along = diagonal ? (d - r0) / (r1 - r0) : 0;
            const double b = (col + along) * step + offset;
            const double x = obx + d * std::sin(b), y = oby + d * std::cos(b);
            EXPECT_DOUBLE_EQ(land->diskZ(x, y), heightByExactBearing(*land, x, y))
                << ring << " " << col << " " << v << " " << offset << " " << diagonal;
          }
}

// The ring of the last point is tried first: points stepping out, back and across the rings
// (on a ring's radius, a hair inside and outside it, rings apart and next door) get the
// heights of the ring the radii's search finds.
TEST_F(LandscapeTest, DiskHeightsFollowTheRingWhereverTheLastPointLay) {
  look(0, 60);
  land->setSize(1000, 300);
  ASSERT_TRUE(land->diskBuilt());
  const double step = 2 * M_PI / (land->cols - 1);
  const double b = 33.37 * step;
  int checked = 0;
  for (int ring : {200, 201, 199, 3, 420, 421, 2, 1, 200, 498, 499, 200})
    for (double hair : {0.0, -1e-6, 1e-6, -0.3, 0.3}) {
      const double d = land->distance[static_cast<size_t>(ring)] + hair;
      const double x = obx + d * std::sin(b), y = oby + d * std::cos(b);
      const double dd = std::hypot(x - obx, y - oby);
      if (!(dd > land->distance[0]) || dd > land->distance.back()) continue;
      EXPECT_DOUBLE_EQ(land->diskZ(x, y), heightByExactBearing(*land, x, y)) << ring << " " << hair;
      ++checked;
    }
  EXPECT_GT(checked, 50);
  // beyond the last ring and within the first the answers stay as they were
  EXPECT_EQ(land->diskZ(obx, oby + land->distance.back() + 10), 0);
  EXPECT_DOUBLE_EQ(land->diskZ(obx + 0.5, oby), land->oz);
}

TEST_F(LandscapeTest, FeatureLayersAskTheDiskForHeightsAndScreenPositions) {
  look(320, 60);
  land->setSize(600, 300);
  TfeatureLayer& layer = *project->features->getitem(project->features->add());
  layer.setType(featureLinear);
  double x, y;
  at(3000, 320, x, y);
  layer.pendingX = x;
  layer.pendingY = y;
  land->doNeedDiskZ(&layer);
  EXPECT_NEAR(layer.pendingZ, GBter->getZ(x, y), 5);
  EXPECT_NEAR(layer.pendingDistance, 3000, 1e-6);
  land->doNeedScreenXY(&layer);
  EXPECT_TRUE(layer.pendingInView);
  EXPECT_EQ(layer.pendingXi, 300);   // straight ahead: the middle column
  // a wind farm's turbine asks with itself as the sender: height, distance and its pixel
  Tturbine turbine;
  turbine.pendingX = x;
  turbine.pendingY = y;
  land->doNeedDiskZ(&turbine);
  EXPECT_DOUBLE_EQ(turbine.pendingZ, layer.pendingZ);
  EXPECT_NEAR(turbine.pendingDistance, 3000, 1e-6);
  EXPECT_EQ(turbine.pendingXi, 300);
  EXPECT_EQ(turbine.pendingYi, layer.pendingYi);
  EXPECT_TRUE(turbine.pendingOK);
  at(3000, 140, x, y);                // behind the viewer
  layer.pendingX = x;
  layer.pendingY = y;
  land->doNeedScreenXY(&layer);
  EXPECT_FALSE(layer.pendingInView);
  land->doNeedBearing(&layer);
  double slope = 0, bearing = 0;
  GBter->getZ(x, y, slope, bearing);
  EXPECT_DOUBLE_EQ(layer.pendingBearing, bearing);
}

TEST_F(LandscapeTest, AnAbortedDiskIsBuiltAgainByTheNextRender) {
  look(320, 60);
  land->setSize(600, 300);
  ASSERT_TRUE(land->diskBuilt());
  // Esc while the disk is built: its rings stay empty
  os->setabort(true);
  land->initDisk(obx + 500, oby);
  os->setabort(false);
  EXPECT_FALSE(land->diskBuilt()) << "an aborted disk must not count as built";
  // a render without a new size (a drag, the wheel) builds it again for the viewpoint
  land->redraw();
  ASSERT_TRUE(land->diskBuilt());
  EXPECT_EQ(land->ox, obx);
  double x, y;
  at(8000, 320, x, y);
  EXPECT_NEAR(land->diskZ(x, y), GBter->getZ(x, y), 10);
  EXPECT_GT(land->diskZ(x, y), 20);
}

// The disk is kept for its viewpoint only while the terrain it came from is unchanged: once
// the model has read its datasets again (a user's dataset raising a block of ground ahead of
// the observer), the next render at the same viewpoint builds it again and draws what a
// renderer made afresh draws.
TEST_F(LandscapeTest, ARenderAfterTheTerrainChangedDrawsTheNewGround) {
  look(0, 60);
  land->setSize(600, 300);
  land->redraw();
  ASSERT_TRUE(land->diskBuilt());
  const std::string before(reinterpret_cast<const char*>(land->bm->imageData()), land->bm->imageSize());
  double x, y;
  at(3000, 0, x, y);
  const double old = GBter->getZ(x, y), raised = std::round(old) + 300;
  // 300 m above the sample ground over a square of 600 m centred 3 km ahead, finer than the
  // sample's data so that it answers there
  std::string grid = "ncols 121\nnrows 121\nxllcenter " + Tos::DoubleToStrUK(3, x - 300) + "\nyllcenter " +
                     Tos::DoubleToStrUK(3, y - 300) + "\ncellsize 5\nNODATA_value -9999\n";
  for (int r = 120; r >= 0; --r) {
    for (int c = 0; c <= 120; ++c) grid += (c ? " " : "") + Tos::DoubleToStrUK(1, raised);
    grid += "\n";
  }
  const std::string asc = data->path() + "raised.asc", user = data->path() + "user.terDb";
  Tos::WriteTextFile(asc, grid);
  {
    TterDbEdit edit(user);
    edit.showProgress = false;
    TStringList files;
    files.add(asc);
    ASSERT_GE(edit.add("raised", files), 0);
  }
  GBter->addSecondFile(user);
  GBter->reLoad();
  GBter->StartView(x - 1000, y - 1000, x + 1000, y + 1000);
  ASSERT_NEAR(GBter->getZ(x, y), raised, 1e-6);
  land->redraw();
  ASSERT_TRUE(land->diskBuilt());
  EXPECT_NEAR(land->diskZ(x, y), raised, 1);
  const std::string after(reinterpret_cast<const char*>(land->bm->imageData()), land->bm->imageSize());
  EXPECT_FALSE(after == before);
  Tlandscape fresh;
  bind(fresh);
  fresh.setSize(600, 300);
  fresh.redraw();
  EXPECT_TRUE(after == std::string(reinterpret_cast<const char*>(fresh.bm->imageData()), fresh.bm->imageSize()));
}

TEST_F(LandscapeTest, AnExportLeavesTheScreenBuffersAsTheScreenDrewThem) {
  double fx, fy;
  at(700, 320, fx, fy);
  const int front = plant(fx, fy, 120);
  look(320, 60);
  land->setSize(600, 300);
  land->redraw();
  const Tdepth8 depthBefore = *map->depth;
  const Tdepth4 idsBefore = *map->idDepth;
  std::string screen(reinterpret_cast<const char*>(land->bm->imageData()), land->bm->imageSize());

  Tbm24 big;
  big.setsize(1200, 600);
  land->DrawTo(big);
  // the export itself holds the scene at its own size
  int exported = 0;
  for (int r = 0; r < 600; ++r)
    for (int c = 0; c < 1200; ++c) {
      Tbgr p;
      big.getPixel(c, r, p);
      if (!isWhite(p)) ++exported;
    }
  EXPECT_GT(exported, 600 * 1200 / 2);

  ASSERT_EQ(map->depth->cols(), 600);
  ASSERT_EQ(map->depth->rows(), 300);
  ASSERT_EQ(map->idDepth->cols(), 600);
  int differ = 0, ids = 0;
  for (int r = 0; r < 300; ++r)
    for (int c = 0; c < 600; ++c) {
      if (map->depth->getitem(c, r) != depthBefore.getitem(c, r)) ++differ;
      if (map->idDepth->getitem(c, r) != idsBefore.getitem(c, r)) ++differ;
      if (static_cast<int>(map->idDepth->getitem(c, r)) == front) ++ids;
    }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(ids, 0);
  EXPECT_EQ(land->panoramic->screenwidth(), 600);
  EXPECT_EQ(land->panoramic->screenheight, 300);
  EXPECT_FALSE(land->saving);
  EXPECT_TRUE(screen == std::string(reinterpret_cast<const char*>(land->bm->imageData()), land->bm->imageSize()));

  // an export smaller than the screen's least size is drawn too: sky on top, ground below
  Tbm24 small;
  small.setsize(80, 50);
  small.fillWhite();
  land->DrawTo(small);
  Tbgr sky, ground;
  small.getPixel(40, 0, sky);
  small.getPixel(40, 49, ground);
  EXPECT_FALSE(isWhite(sky));
  EXPECT_FALSE(isWhite(ground));
  EXPECT_TRUE(screen == std::string(reinterpret_cast<const char*>(land->bm->imageData()), land->bm->imageSize()));
}

TEST_F(LandscapeTest, BadViewsAndMissingTerrainRenderWithoutHarm) {
  // looking up, the top row is sky; looking down, or through a narrow lens at the hill, the
  // ground fills the view (its top row is left to the samples that happen to fall there)
  struct Case {
    double fov, tilt;
    bool skyOnTop, ground;
  };
  for (Case k : {Case{5, 0, false, true}, Case{150, 0, true, true}, Case{60, 20, true, true},
                 Case{60, -20, false, true}, Case{5, 20, true, false}}) {
    look(320, k.fov, k.tilt);
    land->setSize(400, 300);
    land->redraw();
    Tbgr top;
    land->bm->getPixel(200, 0, top);
    if (k.skyOnTop) { EXPECT_EQ(colouri(top), colouri(Tbgr{255, 210, 200})) << k.fov << " " << k.tilt; }
    int ground = 0;
    for (int r = 0; r < 300; ++r)
      for (int c = 0; c < 400; ++c)
        if (map->depth->getitem(c, r) < Tdepth8::unset) ++ground;
    EXPECT_EQ(ground > 0, k.ground) << k.fov << " " << k.tilt;
  }
  // a base map without range fades nothing by a division by zero
  project->baseMap.get()->range = 0;
  land->redraw();
  Tbgr c = map->getPixel(obx + 100, oby, 500);
  EXPECT_FALSE(isWhite(c));

  // an observer outside every dataset stands on ground of height 0
  look(0, 60, 0, 2, 100000, 100000);
  land->setSize(400, 200);
  land->redraw();
  EXPECT_EQ(land->oz, 0);
  EXPECT_EQ(land->diskZ(100000, 105000), 0);

  // a viewpoints table of another make, too narrow to hold a tilt: its row is not read
  look(90, 60, 0, 2, obx, oby);
  land->setSize(400, 300);
  ASSERT_EQ(land->bearing, 90);
  TliteDB& db = *project->db;
  ASSERT_TRUE(db.ExecSQL("ALTER TABLE viewpoints RENAME TO wide"));
  ASSERT_TRUE(db.ExecSQL("CREATE TABLE viewpoints AS SELECT name, x, y, scale, obx, oby, alt, fov, bearing FROM wide"));
  ASSERT_TRUE(db.ExecSQL("UPDATE viewpoints SET bearing = 200"));
  land->setSize(400, 301);
  EXPECT_EQ(land->bearing, 90);
  ASSERT_TRUE(db.ExecSQL("DROP TABLE viewpoints"));
  ASSERT_TRUE(db.ExecSQL("ALTER TABLE wide RENAME TO viewpoints"));

  // without terrain nothing is drawn, and nothing fails
  GBter.reset();
  land->setSize(450, 200);
  land->redraw();
  Tbgr p;
  land->bm->getPixel(10, 0, p);
  EXPECT_TRUE(isWhite(p));
}

// The trees' heights keep the planes of the triangles they stood on: they equal diskZ to the
// bit, many trees to a triangle and in keys that share a slot, and again once the disk has been
// built for another observer, whose triangles are others.
TEST_F(LandscapeTest, TreeHeightsKeepingTrianglesEqualTheDisksHeights) {
  std::mt19937 g(29);
  int checked = 0;
  for (double eastOffset : {0.0, 700.0, 0.0}) {
    look(0, 60, 0, 2, obx + eastOffset, oby);
    land->setSize(1000, 300);
    ASSERT_TRUE(land->diskBuilt());
    for (int i = 0; i < 20000; ++i) {
      // bunched near points and scattered far ones
      const double r = i % 2 ? 1.5 + (g() % 100000) / 100.0 : 2 + (g() % 15000);
      const double a = (g() % 100000) * 2 * M_PI / 100000;
      const double x = land->ox + r * std::sin(a), y = land->oy + r * std::cos(a);
      double d1 = 0, d2 = 0;
      const double z1 = land->plantZ(x, y, d1), z2 = land->diskZ(x, y, d2);
      ASSERT_EQ(z1, z2) << eastOffset << " " << r << " " << a;
      ASSERT_EQ(d1, d2);
      ++checked;
    }
  }
  EXPECT_EQ(checked, 60000);
}
