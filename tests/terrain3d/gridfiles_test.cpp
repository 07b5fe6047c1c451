#include "services/r_base_stream.h"
#include "terrain3d/r_3d.h"
#include "terrain_fixture.h"

#include <cstring>
#include <iterator>
#include <limits>

using GridFiles = TerrainTest;

TEST_F(GridFiles, GridStoresRangesNullsAndClampsReads) {
  Tgrid g;
  EXPECT_EQ(g.minz(), 2147483647.0);
  EXPECT_EQ(g.maxz(), -2147483647.0);
  g.resize(3, 2, 100, 200, 50);
  EXPECT_EQ(g.maxx(), 200);
  EXPECT_EQ(g.maxy(), 250);
  g.setItem(0, 0, 5);
  g.setItem(2, 1, 9);
  g.setItem(1, 1, -999);
  g.setItem(7, 7, 1000);   // outside: nothing
  EXPECT_TRUE(g.hasnulls);
  EXPECT_EQ(g.minz(), 5);
  EXPECT_EQ(g.maxz(), 9);
  EXPECT_EQ(g.getItem(9, 9), 9);   // beyond the last column and row: the last node
  double z;
  ASSERT_TRUE(g.GetZ(100, 200, z));
  EXPECT_DOUBLE_EQ(z, 5);
  EXPECT_FALSE(g.GetZ(500, 200, z));
  // a grid of no nodes reads the null height
  Tgrid none;
  EXPECT_EQ(none.getItem(0, 0), -999);
  EXPECT_EQ(none.getItem(5, 5), -999);
  // resized, the grid's surface answers from the new nodes, not the ones of its last cell
  Tgrid r;
  for (double h : {5.0, 7.0}) {
    r.resize(3, 3, 0, 0, 10);
    for (uint32_t row = 0; row < 3; ++row)
      for (uint32_t col = 0; col < 3; ++col) r.setItem(col, row, h);
    ASSERT_TRUE(r.GetZ(12, 13, z));
    EXPECT_DOUBLE_EQ(z, h);
  }

  // planes of a tilted grid: through the surface at a point, and through a node inclined by
  // its neighbours; both are the tilted plane itself (z = 0.2 east and 0.3 north a metre)
  Tgrid t;
  t.resize(6, 6, 1000, 2000, 10);
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 6; ++c) t.setItem(c, r, 50 + 2 * c + 3 * r);
  auto tilted = [](double x, double y) { return 50 + 0.2 * (x - 1000) + 0.3 * (y - 2000); };
  TplaneMin* p = t.getPlane(1023, 2027, 2);
  ASSERT_NE(p, nullptr);
  EXPECT_NEAR(p->z(1040, 2011), tilted(1040, 2011), 1e-9);
  // the plane through the surface falls the way the node's plane (upward normal) falls
  const double surfaceFall = p->bearing();
  EXPECT_NEAR(surfaceFall, t.gridPlane(2, 3)->bearing(), 1e-9);
  EXPECT_EQ(t.getPlane(1023, 2027, 0), nullptr);
  EXPECT_EQ(t.getPlane(900, 2027, 2), nullptr);   // outside the grid
  p = t.gridPlane(2, 3);
  ASSERT_NE(p, nullptr);
  EXPECT_NEAR(p->z(1020, 2030), tilted(1020, 2030), 1e-9);
  EXPECT_NEAR(p->z(1007, 2051), tilted(1007, 2051), 1e-9);
  // a node beyond the east edge: the edge's slope carried on, so the same tilted plane
  p = t.gridPlane(6, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_NEAR(p->z(1060, 2000), tilted(1060, 2000), 1e-9);
  EXPECT_NEAR(p->z(1075, 2012), tilted(1075, 2012), 1e-9);
}

TEST_F(GridFiles, AsciiGridsHeaderFormsRowsAndDamagedData) {
  struct Case {
    const char* text;
    double x0, y0;
    std::vector<double> row0, row1;
  };
  const std::vector<Case> cases = {
      // the corner form: the first node lies half a cell in from the corner
      {"ncols 3\nnrows 2\nxllcorner 10\nyllcorner 20\ncellsize 5\n1 2 3\n4 5 6\n", 12.5, 22.5, {4, 5, 6}, {1, 2, 3}},
      // centre keys, tabs, CR LF, no line break at the end
      {"NCOLS\t3\r\nNROWS 2\r\nXLLCENTER 1000\r\nYLLCENTER 7.5\r\nCELLSIZE 5\r\n1 2 3\r\n4 5 6.25", 1000, 7.5,
       {4, 5, 6.25}, {1, 2, 3}},
      // the file's no-data height and a cell that is not a number are no height
      {"ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value -32767\n-32767 2 x\n4 5 6\n", 0.5, 0.5,
       {4, 5, 6}, {-999, 2, -999}},
      // a missing row leaves no height where nothing was given
      {"ncols 3\nnrows 2\nxllcenter 0\nyllcenter 0\ncellsize 1\n1 2 3\n", 0, 0, {-999, -999, -999}, {1, 2, 3}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    std::string path = file("g" + std::to_string(i) + ".asc");
    Tos::WriteTextFile(path, cases[i].text);
    TArcGrid g;
    g.setfilename(path);
    ASSERT_TRUE(g.valid()) << i;
    EXPECT_EQ(g.cols(), 3u);
    EXPECT_EQ(g.rows(), 2u);
    EXPECT_EQ(g.minx(), cases[i].x0) << i;
    EXPECT_EQ(g.miny(), cases[i].y0) << i;
    for (uint32_t c = 0; c < 3; ++c) {
      EXPECT_EQ(g.getItem(c, 0), cases[i].row0[c]) << i << " col " << c;
      EXPECT_EQ(g.getItem(c, 1), cases[i].row1[c]) << i << " col " << c;
    }
  }
  Tos::WriteTextFile(file("bad.asc"), "ncols 0\nnrows 2\ncellsize 1\n1 2\n");
  TArcGrid bad;
  bad.setfilename(file("bad.asc"));
  EXPECT_FALSE(bad.valid());
  TArcGrid missing;
  missing.setfilename(file("none.asc"));
  EXPECT_FALSE(missing.valid());
}

TEST_F(GridFiles, AsciiGridHeadersThatPlaceNothingAreRefused) {
  const std::string rows = "1 2 3\n4 5 6\n";
  const char* heads[] = {
      "ncols 0.5\nnrows 2\nxllcenter 0\nyllcenter 0\ncellsize 1\n",
      "ncols 3.5\nnrows 2\nxllcenter 0\nyllcenter 0\ncellsize 1\n",
      "ncols -3\nnrows 2\nxllcenter 0\nyllcenter 0\ncellsize 1\n",
      "ncols 3\nnrows 2\nxllcorner nan\nyllcorner 0\ncellsize 1\n",
      "ncols 3\nnrows 2\nxllcenter 0\nyllcenter inf\ncellsize 1\n",
      "ncols 3\nnrows 2\nxllcenter 0\nyllcenter 0\ncellsize 0\n",
      "ncols 3\nnrows 2\nxllcenter 0\nyllcenter 0\ncellsize -5\n",
      "ncols 3\nnrows 2\nxllcenter 0\nyllcenter 0\ncellsize nan\n",
      "ncols 3\nnrows 2\nxllcorner 0\nxllcenter 0\nyllcenter 0\ncellsize 1\n",   // both forms
      "ncols 3\nnrows 2\nyllcenter 0\ncellsize 1\n",                                  // no x origin
      "ncols 40000\nnrows 40000\nxllcenter 0\nyllcenter 0\ncellsize 1\n",          // more than the file holds
  };
  for (size_t i = 0; i < std::size(heads); ++i) {
    std::string path = file("h" + std::to_string(i) + ".asc");
    Tos::WriteTextFile(path, heads[i] + rows);
    TArcGrid g;
    g.setfilename(path);
    EXPECT_FALSE(g.valid()) << heads[i];
    EXPECT_LT(static_cast<double>(g.cols()) * g.rows(), 1e6) << heads[i];
    double x1, y1, x2, y2, cell;
    if (i < 10) {
      EXPECT_FALSE(g.getBounds(path, x1, y1, x2, y2, cell)) << heads[i];
    }
  }
}

// Numbers that are finite one by one but not once multiplied out: an extent running past what
// a number holds, and a cell too small to tell from 0. Each is refused, saying which.
TEST_F(GridFiles, AsciiGridsWhoseExtentOverflowsAreRefusedWithWhy) {
  const std::string rows = "1 2 3\n4 5 6\n";
  struct Case {
    const char* head;
    const char* why;
  } cases[] = {
      {"ncols 3\nnrows 2\nxllcorner 1e308\nyllcorner 0\ncellsize 1e308\n", "its extent runs past any position a number can hold"},
      {"ncols 3\nnrows 2\nxllcorner -1.7e308\nyllcorner 0\ncellsize 1e308\n", "its extent runs past any position a number can hold"},
      {"ncols 3\nnrows 2\nxllcorner 1e308\nyllcorner 0\ncellsize 1\n", "its extent lies beyond any map (more than 1e12 metres out)"},
      {"ncols 3\nnrows 2\nxllcenter 0\nyllcenter 0\ncellsize 4e-320\n", "its cell size is too small to place its cells apart"},
  };
  for (const Case& c : cases) {
    std::string path = file("over.asc");
    Tos::WriteTextFile(path, c.head + rows);
    TArcGrid g;
    Tgrid grid;
    EXPECT_FALSE(g.read(grid, path)) << c.head;
    EXPECT_EQ(g.why, c.why) << c.head;
    double x1, y1, x2, y2, cell;
    EXPECT_FALSE(g.getBounds(path, x1, y1, x2, y2, cell)) << c.head;
  }
}

TEST_F(GridFiles, AsciiGridOriginFormsPlaceTheSameNodes) {
  // one grid written with either origin form: every node answers at the same map point, also
  // where the nodes lie off whole multiples of the cell size
  const std::string body = "ncols 3\nnrows 2\ncellsize 2.5\n10 20 30\n40 50 60\n";
  Tos::WriteTextFile(file("corner.asc"), "xllcorner 1000.3\nyllcorner 20.1\n" + body);
  Tos::WriteTextFile(file("centre.asc"), "xllcenter 1001.55\nyllcenter 21.35\n" + body);
  for (const char* name : {"corner.asc", "centre.asc"}) {
    TArcGrid g;
    g.setfilename(file(name));
    ASSERT_TRUE(g.valid()) << name;
    EXPECT_NEAR(g.minx(), 1001.55, 1e-9) << name;
    EXPECT_NEAR(g.miny(), 21.35, 1e-9) << name;
    double z;
    ASSERT_TRUE(g.GetZ(1001.55 + 2.5, 21.35 + 2.5, z));
    EXPECT_NEAR(z, 20, 1e-9) << name;
    ASSERT_TRUE(g.GetZ(1001.55, 21.35, z));
    EXPECT_NEAR(z, 40, 1e-9) << name;
    double x1, y1, x2, y2, cell;
    ASSERT_TRUE(g.getBounds(file(name), x1, y1, x2, y2, cell));
    EXPECT_NEAR(x1, 1001.55, 1e-9);
    EXPECT_NEAR(y2, 21.35 + 2.5, 1e-9);
  }
}

namespace {
std::string terBytes(int cols, int rows, uint8_t flags, const void* data, size_t dataSize, const std::string& tail) {
  TERhead h;
  h.flags = flags;
  h.leftX = 300000;
  h.bottomY = 700000;
  h.stepX = h.stepY = 50;
  h.cols = cols;
  h.rows = rows;
  uint8_t hb[terHeadSize];
  packTerHead(h, hb);
  std::string s(reinterpret_cast<char*>(hb), terHeadSize);
  s.append(static_cast<const char*>(data), dataSize);
  return s + tail;
}
void save(const std::string& path, const std::string& bytes) {
  TMemoryStream m;
  m.write(bytes.data(), static_cast<int64_t>(bytes.size()));
  m.saveToFile(path);
}
}  // namespace

TEST_F(GridFiles, TerFilesCodesFootersAndShortFiles) {
  const uint16_t codes[] = {10000, 10001, 40000, 9000, 65535, 0};
  save(file("codes.ter"), terBytes(3, 2, 0, codes, sizeof codes, ""));
  TTer t;
  t.setfilename(file("codes.ter"));
  ASSERT_EQ(t.cols(), 3u);
  EXPECT_EQ(t.minx(), 300000);
  EXPECT_EQ(t.maxy(), 700050);
  const double metres[] = {0, 0.1, 3000, -100, 9214, -7100};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(t.getItem(i % 3, i / 3), metres[i], 1e-3) << i;

  const float heights[] = {1.5f, -32767.0f, 3.0f, 4.0f};
  uint32_t foot = 8;
  float nv = -32767;
  std::string tail(reinterpret_cast<char*>(&foot), 4);
  tail.append(reinterpret_cast<char*>(&nv), 4);
  save(file("foot.ter"), terBytes(2, 2, 2, heights, sizeof heights, tail));
  TTer f;
  f.setfilename(file("foot.ter"));
  EXPECT_EQ(f.getItem(0, 0), 1.5);
  EXPECT_EQ(f.getItem(1, 0), -999);
  EXPECT_TRUE(f.hasnulls);
  // floats that are no number are no heights, and leave the range to the heights
  const float odd[] = {2.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 6.0f};
  save(file("odd.ter"), terBytes(2, 2, 2, odd, sizeof odd, tail));
  TTer o;
  o.setfilename(file("odd.ter"));
  EXPECT_EQ(o.getItem(1, 0), -999);
  EXPECT_EQ(o.getItem(0, 1), -999);
  EXPECT_EQ(o.minz(), 2.5);
  EXPECT_EQ(o.maxz(), 6);

  save(file("short.ter"), terBytes(20, 20, 2, heights, sizeof heights, ""));
  TTer s;
  Tgrid g;
  EXPECT_FALSE(s.read(g, file("short.ter")));
  EXPECT_EQ(g.cols(), 0u);

  // a 100-byte file claiming 2^31 - 1 columns and rows: the node count times the node size
  // overflows 64 bits, and the file is refused before anything is read or sized
  std::string junk(64, '\x41');
  for (uint8_t flags : {uint8_t(0), uint8_t(2)}) {
    save(file("huge.ter"), terBytes(2147483647, 2147483647, flags, junk.data(), junk.size(), ""));
    EXPECT_FALSE(s.read(g, file("huge.ter")));
    EXPECT_EQ(g.cols(), 0u);
  }
  // a header whose origin or step is not a number places nothing
  TERhead h;
  h.cols = h.rows = 2;
  h.stepX = h.stepY = 1;
  h.leftX = std::numeric_limits<float>::quiet_NaN();
  uint8_t hb[terHeadSize];
  packTerHead(h, hb);
  save(file("nan.ter"), std::string(reinterpret_cast<char*>(hb), terHeadSize) + std::string(16, '\0'));
  EXPECT_FALSE(s.read(g, file("nan.ter")));
  double x1, y1, x2, y2, cell;
  EXPECT_FALSE(s.getBounds(file("nan.ter"), x1, y1, x2, y2, cell));
}

TEST_F(GridFiles, StreamingWriterFillsNoDataAndRoundTrips) {
  {
    TTerWrite w(file("two.ter"), 2, 2, 10, 20, 5);
    w.setZ(1, 1, 12.5);
  }
  EXPECT_EQ(Tos::getfilesize(file("two.ter")), 60u);
  TTer t;
  t.setfilename(file("two.ter"));
  EXPECT_EQ(t.getItem(0, 0), -999);
  EXPECT_EQ(t.getItem(1, 1), 12.5);
  EXPECT_EQ(t.cellsize(), 5);

  Tgrid g(4, 3, 1000, 2000, 2);
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t c = 0; c < 4; ++c) g.setItem(c, r, r * 10 + c + 0.25);
  { TTerWrite w(file("grid.ter"), g); }
  TTer back;
  back.setfilename(file("grid.ter"));
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(back.getItem(c, r), r * 10 + c + 0.25);
  EXPECT_TRUE(back.saveAs(file("again.ter")));
  EXPECT_EQ(Tos::getfilesize(file("again.ter")), 36u + 48 + 8);
}

TEST_F(GridFiles, NodesBeyondTheEdgesFromNeighboursOwnerOrExtrapolation) {
  Tgrid g(3, 3, 0, 0, 10);
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t c = 0; c < 3; ++c) g.setItem(c, r, 100 + 2.0 * c + 5.0 * r);
  EXPECT_EQ(g.gridZ(-1, 0), 98);
  EXPECT_EQ(g.gridZ(4, 1), 100 + 8 + 5);
  EXPECT_EQ(g.gridZ(-1, -1), 100 - 2 - 5);
  // a neighbour to the east, fetched when first needed; the owner answers what no grid has
  Tgrid east(3, 3, 30, 0, 10);
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t c = 0; c < 3; ++c) east.setItem(c, r, 500 + c);
  int asked = 0;
  g.onNeedEgrid = [&](TObject*) {
    ++asked;
    g.eGrid = &east;
  };
  g.onOffWorld = [&](TObject*) { g.pendingz = g.pendingx + g.pendingy; };
  EXPECT_EQ(g.gridZ(4, 1), 501);
  EXPECT_EQ(g.gridZ(5, 2), 502);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(g.pendingGrid, 1);
  EXPECT_EQ(g.gridZ(1, 7), 10 + 70);   // north: no grid, so the owner
  // a column count of 100 n + 1 leaves the last column and the last row to the neighbours;
  // a row count of that kind alone does not
  Tgrid wide(101, 3, 0, 0, 10), tall(3, 101, 0, 0, 10);
  for (Tgrid* t : {&wide, &tall}) {
    for (uint32_t r = 0; r < t->rows(); ++r)
      for (uint32_t c = 0; c < t->cols(); ++c) t->setItem(c, r, 1);
    t->onOffWorld = [t](TObject*) { t->pendingz = 7; };
  }
  EXPECT_EQ(wide.gridZ(5, 2), 7);
  EXPECT_EQ(wide.gridZ(100, 1), 7);
  EXPECT_EQ(wide.gridZ(5, 1), 1);
  EXPECT_EQ(tall.gridZ(1, 100), 1);
}

TEST_F(GridFiles, ContoursIntersectionsAndResampling) {
  Tgrid g(11, 6, 1000, 2000, 10);
  for (uint32_t r = 0; r < 6; ++r)
    for (uint32_t c = 0; c < 11; ++c) g.setItem(c, r, 1.0 * c);
  TpolyXyValues lines;
  ASSERT_TRUE(g.GetContour(4.5, lines));
  ASSERT_EQ(lines.size(), 1u);   // the pieces stitched into one line
  double lo = 1e9, hi = -1e9;
  for (const xyrec& p : lines[0]) {
    EXPECT_NEAR(p.x, 1045, 1e-9);
    lo = std::min(lo, p.y);
    hi = std::max(hi, p.y);
  }
  EXPECT_EQ(lo, 2000);
  EXPECT_EQ(hi, 2050);
  EXPECT_FALSE(g.GetContour(20, lines));
  EXPECT_TRUE(g.GetContour(4.5, lines, 1000.0, 2000.0, 1100.0, 2050.0, 2));

  Tgrid flat(21, 21, 0, 0, 10);
  for (uint32_t r = 0; r < 21; ++r)
    for (uint32_t c = 0; c < 21; ++c) flat.setItem(c, r, 100);
  xyzrec at;
  ASSERT_TRUE(flat.GetIntersection({10, 50, 200}, {110, 50, 0}, at));
  EXPECT_NEAR(at.z, 100, 0.1);
  EXPECT_NEAR(at.x, 60, 0.1);
  EXPECT_FALSE(flat.GetIntersection({10, 50, 200}, {110, 50, 150}, at));

  Tgrid half;
  g.resample(half, 20);
  EXPECT_EQ(half.cols(), 6u);
  EXPECT_EQ(half.rows(), 3u);
  EXPECT_EQ(half.getItem(2, 1), 4);
  Tgrid odd;
  g.resample(odd, 15);
  EXPECT_EQ(odd.cols(), 7u);   // trunc(100 / 15) + 1
  EXPECT_NEAR(odd.getItem(1, 0), 1.5, 1e-9);
}

TEST_F(GridFiles, CellsTooSmallForTheirExtentGiveNoHeight) {
  // a binary grid whose column step is far smaller than its row step: positions inside its
  // extent lie beyond any node that could be indexed
  Tgrid g(4, 3, 400000, 200000, 50);
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t c = 0; c < 4; ++c) g.setItem(c, r, 100 + c);
  TTer writer;
  ASSERT_TRUE(writer.saveAs(g, file("tiny.ter")));
  TMemoryStream mem;
  ASSERT_TRUE(mem.loadFromFile(file("tiny.ter")));
  std::string bytes(reinterpret_cast<const char*>(mem.memory()), static_cast<size_t>(mem.size()));
  const float tiny = 1e-30f;
  std::memcpy(bytes.data() + 20, &tiny, 4);   // the column step
  save(file("tiny.ter"), bytes);
  TTer t;
  t.setfilename(file("tiny.ter"));
  ASSERT_EQ(t.rows(), 3u);
  double z = 0, slope = 0, bearing = 0;
  EXPECT_FALSE(t.GetZ(t.minx(), 200050, z));
  EXPECT_FALSE(t.GetZ(t.minx(), 200050, z, slope, bearing));
  // the node itself is still read
  ASSERT_TRUE(t.GetZ(t.minx(), t.miny(), z));
  EXPECT_NEAR(z, 100, 1e-6);
}

TEST_F(GridFiles, BothReadersReportProgressOncePerRow) {
  // 300 rows of one node: percents repeat from row to row, and each row is still reported
  std::string text = "ncols 1\nnrows 300\nxllcenter 0\nyllcenter 0\ncellsize 1\n";
  for (int r = 0; r < 300; ++r) text += std::to_string(r) + "\n";
  Tos::WriteTextFile(file("tall.asc"), text);
  TArcGrid a;
  std::vector<int> seen;
  a.onPercent = [&](TObject*) { seen.push_back(a.percent); };
  Tgrid g;
  ASSERT_TRUE(a.read(g, file("tall.asc")));
  ASSERT_EQ(seen.size(), 300u);
  EXPECT_EQ(seen.front(), 0);   // round(100 / 300)
  EXPECT_EQ(seen[1], 1);        // round(200 / 300)
  EXPECT_EQ(seen.back(), 100);

  std::vector<float> heights(300, 1.0f);
  save(file("tall.ter"), terBytes(1, 300, 2, heights.data(), 4 * heights.size(), ""));
  TTer t;
  seen.clear();
  t.onPercent = [&](TObject*) { seen.push_back(t.percent); };
  ASSERT_TRUE(t.read(g, file("tall.ter")));
  ASSERT_EQ(seen.size(), 300u);
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen.back(), 100);   // round(299 × 100 / 300)
}

TEST_F(GridFiles, AnAbortStopsFurtherRowsAndStaysUntilCleared) {
  Tos::WriteTextFile(file("three.asc"), "ncols 2\nnrows 3\nxllcenter 0\nyllcenter 0\ncellsize 1\n5 6\n3 4\n1 2\n");
  TArcGrid a;
  int reports = 0;
  a.onPercent = [&](TObject*) {
    ++reports;
    a.aborted = true;
  };
  Tgrid g;
  ASSERT_TRUE(a.read(g, file("three.asc")));
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(g.getItem(0, 2), 5);   // the northern row, read before the abort
  EXPECT_EQ(g.getItem(0, 0), 0);   // rows after it are not read
  // the abort is the caller's to clear: a later read reads no rows while it stays set
  Tgrid again;
  ASSERT_TRUE(a.read(again, file("three.asc")));
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(again.getItem(0, 2), 0);
  a.aborted = false;
  a.onPercent = nullptr;
  ASSERT_TRUE(a.read(again, file("three.asc")));
  EXPECT_EQ(again.getItem(1, 0), 2);

  const float heights[] = {1, 2, 3, 4, 5, 6};
  save(file("three.ter"), terBytes(2, 3, 2, heights, sizeof heights, ""));
  TTer t;
  t.aborted = true;
  ASSERT_TRUE(t.read(g, file("three.ter")));
  EXPECT_EQ(g.getItem(0, 0), 0);
  t.aborted = false;
  ASSERT_TRUE(t.read(g, file("three.ter")));
  EXPECT_EQ(g.getItem(1, 2), 6);
}

TEST_F(GridFiles, FooterAndNodesOutsideTheWriter) {
  // a file of 16-bit codes longer than its nodes would be as floats: the footer is read where a
  // float file's would lie (36 + 4 x nodes), and its no-data height applies to the decoded codes
  const uint16_t code[] = {10010, 0};   // 1.0 m, then two bytes of padding
  uint32_t foot = 8;
  float nv = 1.0f;
  std::string tail(reinterpret_cast<char*>(&foot), 4);
  tail.append(reinterpret_cast<char*>(&nv), 4);
  save(file("code.ter"), terBytes(1, 1, 0, code, sizeof code, tail));
  TTer t;
  t.setfilename(file("code.ter"));
  EXPECT_EQ(t.getItem(0, 0), -999);
}
