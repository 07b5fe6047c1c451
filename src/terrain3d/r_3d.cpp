#include "terrain3d/r_3d.h"

#include "services/r_base_stream.h"
#include "geometry/r_Geom.h"
#include "terrain3d/r_Geom3D.h"
#include "services/r_fileBase.h"
#include "platform/p_files.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Tgrid

Tgrid::Tgrid() = default;

Tgrid::Tgrid(uint32_t cols, uint32_t rows, double minx, double miny, double cellsize) {
  resize(cols, rows, minx, miny, cellsize);
}

Tgrid::~Tgrid() {
  if (f >= 0) Tos::FileClose(f);
}

void Tgrid::resize(uint32_t cols, uint32_t rows, double minx, double miny, double cellsize) {
  fcols = cols;
  frows = rows;
  fminx = minx;
  fminy = miny;
  fstep = cellsize;
  fmaxx = minx + (static_cast<double>(cols) - 1) * cellsize;
  fmaxy = miny + (static_cast<double>(rows) - 1) * cellsize;
  fminz = 2147483647.0;
  fmaxz = -2147483647.0;
  gmem.assign(static_cast<size_t>(cols) * rows, 0.0);
  nullvalue = -999;
  // the surface holds the nodes of its last cell and the cell size it was made with: a resized
  // grid makes it afresh rather than answer from the old nodes
  g2.reset();
}

double Tgrid::getItem(uint32_t col, uint32_t row) {
  // a grid of no nodes has no last column or row to read: the null height
  if (fcols == 0 || frows == 0) return nullvalue;
  if (col >= fcols) col = fcols - 1;
  if (row >= frows) row = frows - 1;
  if (fromdisk && f >= 0) {
    float v = static_cast<float>(nullvalue);
    Tos::FileSeek(f, offset + 4 * (static_cast<int64_t>(fcols) * row + col));
    // a file that ends short of the node holds no height for it
    if (::FileRead(f, &v, 4) != 4) return nullvalue;
    return v;
  }
  return gmem[static_cast<size_t>(row) * fcols + col];
}

void Tgrid::setItem(uint32_t col, uint32_t row, double value) {
  if (col >= fcols || row >= frows) return;
  if (f < 0) gmem[static_cast<size_t>(row) * fcols + col] = value;
  if (value != nullvalue) {
    if (value < fminz) fminz = value;
    if (value > fmaxz) fmaxz = value;
  } else {
    hasnulls = true;
  }
}

void Tgrid::updateMinMax() {
  fminz = 2147483647.0;
  fmaxz = -2147483647.0;
  for (double v : gmem) {
    if (v < fminz) fminz = v;
    if (v > fmaxz) fmaxz = v;
  }
}

double Tgrid::gridZ(int col, int row) {
  int nc = static_cast<int>(fcols), nr = static_cast<int>(frows);
  // a grid of no nodes has no edge to read or carry on
  if (nc == 0 || nr == 0) return 0;
  // grids that repeat their neighbour's edge (a column count of 100 n + 1) leave their last
  // column and their last row to it; a single column or row is the grid's own
  const bool sharedEdge = nc % 100 == 1 && nc > 1;
  int ec = sharedEdge ? nc - 1 : nc;
  int er = sharedEdge && nr > 1 ? nr - 1 : nr;
  if (col >= 0 && row >= 0 && col < ec && row < er) return getItem(static_cast<uint32_t>(col), static_cast<uint32_t>(row));
  bool hooked = wGrid || nGrid || eGrid || sGrid || onNeedNgrid || onNeedEgrid || onNeedSgrid || onNeedWgrid ||
                onOffWorld;
  if (hooked) {
    int dir = col < 0 ? 3 : col >= ec ? 1 : row < 0 ? 2 : 0;
    Tgrid** slot = dir == 0 ? &nGrid : dir == 1 ? &eGrid : dir == 2 ? &sGrid : &wGrid;
    const TNotifyEvent& need = dir == 0 ? onNeedNgrid : dir == 1 ? onNeedEgrid : dir == 2 ? onNeedSgrid : onNeedWgrid;
    if (!*slot && need) {
      pendingGrid = dir;
      need(this);
    }
    double x = fminx + col * fstep, y = fminy + row * fstep;
    double z = nullvalue;
    bool found = false;
    Tgrid* g = *slot;
    if (g && g != this && g->fstep > 0) {
      double c = std::nearbyint((x - g->fminx) / g->fstep), r = std::nearbyint((y - g->fminy) / g->fstep);
      if (c >= 0 && r >= 0 && c < g->fcols && r < g->frows) {
        z = g->getItem(static_cast<uint32_t>(c), static_cast<uint32_t>(r));
        found = z != g->nullvalue;
      }
    }
    if (!found && onOffWorld) {
      pendingx = x;
      pendingy = y;
      pendingz = nullvalue;
      onOffWorld(this);
      z = pendingz;
      found = true;
    }
    if (found) return z;
  }
  // beyond an edge the surface continues the slope of the two nearest nodes
  auto along = [&](int c, int r) -> double {
    int cc = std::clamp(c, 0, nc - 1);
    double z = getItem(static_cast<uint32_t>(cc), static_cast<uint32_t>(r));
    if (c == cc || nc < 2) return z;
    int inner = c < 0 ? 1 : nc - 2;
    double z1 = getItem(static_cast<uint32_t>(inner), static_cast<uint32_t>(r));
    return z + (z - z1) * std::abs(c - cc);
  };
  int rr = std::clamp(row, 0, nr - 1);
  double z = along(col, rr);
  if (row == rr || nr < 2) return z;
  int inner = row < 0 ? 1 : nr - 2;
  double z1 = along(col, inner);
  return z + (z - z1) * std::abs(row - rr);
}

bool Tgrid::GetContour(double z, TpolyXyValues& lines, int resolution) {
  if (fcols < 2 || frows < 2) return false;
  return GetContour(z, lines, 0, 0, static_cast<int>(fcols) - 2, static_cast<int>(frows) - 2, resolution);
}

bool Tgrid::GetContour(double z, TpolyXyValues& lines, double x1, double y1, double x2, double y2, int resolution) {
  if (fstep <= 0 || fcols < 2 || frows < 2) return false;
  int c1 = std::max(0, static_cast<int>(std::floor((x1 - fminx) / fstep)));
  int r1 = std::max(0, static_cast<int>(std::floor((y1 - fminy) / fstep)));
  int c2 = std::min(static_cast<int>(fcols) - 2, static_cast<int>(std::floor((x2 - fminx) / fstep)));
  int r2 = std::min(static_cast<int>(frows) - 2, static_cast<int>(std::floor((y2 - fminy) / fstep)));
  return GetContour(z, lines, c1, r1, c2, r2, resolution);
}

bool Tgrid::doTri(double z, const xyzrec& a, const xyzrec& b, const xyzrec& c, TpolyXyValues& lines) const {
  double lo = std::min({a.z, b.z, c.z}), hi = std::max({a.z, b.z, c.z});
  if (hi == fmaxz) hi += 1;
  if (z < lo || z > hi) return false;
  Txyvalues pts;
  auto edge = [&](const xyzrec& p, const xyzrec& q) {
    if ((p.z <= z && z < q.z) || (q.z <= z && z < p.z)) {
      double u = (z - p.z) / (q.z - p.z);
      xyrec pt{p.x + u * (q.x - p.x), p.y + u * (q.y - p.y)};
      for (const xyrec& o : pts)
        if (std::fabs(o.x - pt.x) < 1e-8 && std::fabs(o.y - pt.y) < 1e-8) return;
      pts.push_back(pt);
    }
  };
  edge(a, b);
  edge(b, c);
  edge(c, a);
  if (pts.size() != 2) return false;
  lines.push_back(pts);
  return true;
}

bool Tgrid::GetContour(double z, TpolyXyValues& lines, int col1, int row1, int col2, int row2, int resolution) {
  lines.clear();
  if (z < fminz || z > fmaxz || fstep <= 0) return false;
  if (resolution < 1) resolution = 1;
  double sub = 1.0 / resolution;
  auto node = [&](double c, double r) -> xyzrec {
    double h = resolution == 1 ? getItem(static_cast<uint32_t>(c), static_cast<uint32_t>(r)) : CurvedZ(c, r);
    return xyzrec{fminx + c * fstep, fminy + r * fstep, h};
  };
  for (int r = row1; r <= row2; ++r)
    for (int c = col1; c <= col2; ++c)
      for (int j = 0; j < resolution; ++j)
        for (int i = 0; i < resolution; ++i) {
          double cc = c + i * sub, rr = r + j * sub;
          xyzrec p00 = node(cc, rr), p01 = node(cc, rr + sub), p11 = node(cc + sub, rr + sub), p10 = node(cc + sub, rr);
          doTri(z, p00, p01, p11, lines);
          doTri(z, p00, p11, p10, lines);
        }
  if (lines.empty()) return false;
  if (!lineman) lineman = std::make_unique<TlineMan>();
  lineman->StitchLines(lines);
  return !lines.empty();
}

bool Tgrid::GetIntersection(const xyzrec& from, const xyzrec& to, xyzrec& at) {
  const double x1 = from.x, y1 = from.y, z1 = from.z, x2 = to.x, y2 = to.y, z2 = to.z;
  double length = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1) + (z2 - z1) * (z2 - z1));
  if (length == 0) return false;
  auto above = [&](double u, double& gap) {
    double px = x1 + u * (x2 - x1), py = y1 + u * (y2 - y1), pz = z1 + u * (z2 - z1);
    double g;
    if (!GetZ(px, py, g)) g = pz;
    gap = pz - g;
    return gap > 0;
  };
  double gap;
  bool startAbove = above(0, gap);
  bool endAbove = above(1, gap);
  if (startAbove == endAbove) return false;
  // walk along the line; at each crossing turn back with a quarter of the step
  double u = 0, step = std::max(fstep, 0.1) / length;
  bool side = startAbove;
  // the walk is bounded: where the line cannot come within 0.1 m of the surface (a step in
  // the heights) it stops at the last point reached instead of running on for ever
  for (int i = 0; i < 100000; ++i) {
    u = std::clamp(u + step, 0.0, 1.0);
    bool now = above(u, gap);
    if (std::fabs(gap) <= 0.1) break;
    if (now != side) {
      side = now;
      step = -step / 4;
    }
  }
  at = {x1 + u * (x2 - x1), y1 + u * (y2 - y1), z1 + u * (z2 - z1)};
  return true;
}

void Tgrid::resample(Tgrid& g, double newcellsize) {
  // a cell size of 0 or less gives no count of columns: the new grid is left as it was
  if (newcellsize <= 0 || fstep <= 0) return;
  double k = newcellsize / fstep;
  long whole = std::lround(k);
  if (whole >= 1 && std::fabs(k - whole) < 1e-9) {
    uint32_t nc = (fcols - 1) / whole + 1, nr = (frows - 1) / whole + 1;
    g.resize(nc, nr, fminx, fminy, newcellsize);
    for (uint32_t r = 0; r < nr; ++r)
      for (uint32_t c = 0; c < nc; ++c) g.setItem(c, r, getItem(c * whole, r * whole));
    return;
  }
  uint32_t nc = static_cast<uint32_t>(std::trunc((fmaxx - fminx) / newcellsize)) + 1;
  uint32_t nr = static_cast<uint32_t>(std::trunc((fmaxy - fminy) / newcellsize)) + 1;
  g.resize(nc, nr, fminx, fminy, newcellsize);
  for (uint32_t r = 0; r < nr; ++r)
    for (uint32_t c = 0; c < nc; ++c) g.setItem(c, r, CurvedZ(c * newcellsize / fstep, r * newcellsize / fstep));
}

void Tgrid::doGetZ(TObject* sender) {
  auto* g = static_cast<TgridGeom2*>(sender);
  g->requestedZ = gridZ(g->col, g->row);
}

double Tgrid::CurvedZ(double col, double row) {
  if (!g2) g2 = std::make_unique<TgridGeom2>(fstep, [this](TObject* s) { doGetZ(s); });
  g2->smoothen = smoothen;
  return g2->getCurvedZ(col, row);
}

namespace {
// A grid position the node lattice can be indexed with: a file may give a cell size so small,
// or an extent so unlike its cells, that a position inside the extent lies beyond any node.
bool latticePosition(double col, double row) {
  return std::fabs(col) < 2.0e9 && std::fabs(row) < 2.0e9;
}
}  // namespace

bool Tgrid::GetZ(double x, double y, double& z) {
  if (fstep <= 0 || x < fminx - 1 || x > fmaxx + 1 || y < fminy - 1 || y > fmaxy + 1) return false;
  const double col = (x - fminx) / fstep, row = (y - fminy) / fstep;
  if (!latticePosition(col, row)) return false;
  z = CurvedZ(col, row);
  return true;
}

bool Tgrid::GetZ(double x, double y, double& z, double& slope, double& bearing) {
  if (fstep <= 0 || x < fminx || x > fmaxx || y < fminy || y > fmaxy) return false;
  const double col = (x - fminx) / fstep, row = (y - fminy) / fstep;
  if (!latticePosition(col, row)) return false;
  if (!g2) g2 = std::make_unique<TgridGeom2>(fstep, [this](TObject* s) { doGetZ(s); });
  g2->smoothen = smoothen;
  z = g2->getCurvedZ(col, row, slope, bearing);
  return true;
}

TplaneMin* Tgrid::getPlane(double x, double y, double resolution) {
  // a resolution of 0 puts the other two points at no finite place: no plane
  double d = fstep / resolution;
  double z1, z2, z3;
  if (!GetZ(x, y, z1) || !GetZ(x, y + d, z2) || !GetZ(x + d, y, z3)) return nullptr;
  if (!fPlane) fPlane = std::make_unique<TplaneMin>();
  // anticlockwise seen from above, so the bearing is the direction of fall
  fPlane->init(x, y, z1, x + d, y, z3, x, y + d, z2);
  return fPlane.get();
}

TplaneMin* Tgrid::gridPlane(int col, int row) {
  // a node beyond the edges is taken as gridZ gives it (a neighbour's, the owner's or one
  // carrying on the slope of the edge)
  double z = gridZ(col, row);
  double dzx = (gridZ(col + 1, row) - gridZ(col - 1, row)) / 2;
  double dzy = (gridZ(col, row + 1) - gridZ(col, row - 1)) / 2;
  if (!fPlane) fPlane = std::make_unique<TplaneMin>();
  double x = fminx + col * fstep, y = fminy + row * fstep;
  fPlane->init(x, y, z, -dzx / fstep, -dzy / fstep, 1);
  return fPlane.get();
}

// ---------------------------------------------------------------------------------------------
// TArcGrid

namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// one header line: its text with tabs as blanks and carriage returns dropped
std::string headerLine(const char* data, size_t size, size_t& pos) {
  std::string line;
  while (pos < size && data[pos] != '\n') {
    char c = data[pos++];
    if (c == '\t') c = ' ';
    if (c != '\r') line += c;
  }
  if (pos < size) ++pos;
  return line;
}

double numberUK(const std::string& s, bool& ok) {
  std::string t = Tos::Trim(s);
  double v = 0;
  const char* b = t.data();
  const char* e = b + t.size();
  if (b != e && *b == '+') ++b;
  auto r = std::from_chars(b, e, v);
  ok = r.ec == std::errc() && r.ptr == e && b != e;
  return ok ? v : 0;
}

struct ArcHeader {
  // no-data only when the file names one: without a nodata_value line every value is a height
  double cols = 0, rows = 0, cell = 0, x = 0, y = 0, nodata = NAN, dx = 0, dy = 0;
  int cellForms = 0, dxGiven = 0, dyGiven = 0;
  // how often each origin form was given; a sound header names one form per axis
  int xCorner = 0, xCentre = 0, yCorner = 0, yCentre = 0;
  bool numbersOk = true;
  size_t dataStart = 0;
};

ArcHeader readArcHeader(const char* data, size_t size) {
  ArcHeader h;
  size_t pos = 0;
  while (pos < size) {
    size_t lineStart = pos;
    std::string line = headerLine(data, size, pos);
    if (line.empty() || !isLetter(line[0])) {
      pos = lineStart;
      break;
    }
    size_t blank = line.find(' ');
    std::string key = line.substr(0, blank);
    std::string value = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool ok = false;
    double v = numberUK(value, ok);
    bool known = true;
    if (key == "ncols") h.cols = v;
    else if (key == "nrows") h.rows = v;
    else if (key == "cellsize") h.cell = v, ++h.cellForms;
    // GDAL's form for cells of two sizes: one from each, the same grid otherwise
    else if (key == "dx") h.dx = v, ++h.dxGiven;
    else if (key == "dy") h.dy = v, ++h.dyGiven;
    else if (key == "xllcorner") h.x = v, ++h.xCorner;
    else if (key == "xllcenter") h.x = v, ++h.xCentre;
    else if (key == "yllcorner") h.y = v, ++h.yCorner;
    else if (key == "yllcenter") h.y = v, ++h.yCentre;
    else if (key == "nodata_value") {
      if (ok) h.nodata = v;
      known = false;
    } else known = false;
    if (known && (!ok || !std::isfinite(v))) h.numbersOk = false;
  }
  h.dataStart = pos;
  return h;
}

// A header this program can place: whole positive counts, finite numbers, a positive cell size
// and one origin form for each axis. The corner form gives the outer corner of the lower-left
// cell, so its node lies half a cell in; x and y come back as the first node. Cells given as
// dx and dy are taken when the two are one size; why says what else keeps the grid out.
bool placeArcHeader(ArcHeader& h, std::string& why) {
  why = "its header does not give whole numbers of columns and rows, a cell size above 0 and one origin for each "
        "axis";
  if (h.dxGiven || h.dyGiven) {
    if (h.cellForms || h.dxGiven != 1 || h.dyGiven != 1) {
      why = "its header gives the cell size more than once (cellsize, dx, dy)";
      return false;
    }
    if (h.dx > 0 && h.dy > 0 && std::isfinite(h.dx) && std::isfinite(h.dy) &&
        std::fabs(h.dx - h.dy) > 1e-9 * std::max(h.dx, h.dy)) {
      why = "its cells are " + st(h.dx) + " by " + st(h.dy) +
            " (dx, dy), and the program's height grids have square cells";
      return false;
    }
    h.cell = h.dx;
  } else if (h.cellForms > 1) {
    why = "its header gives the cell size more than once (cellsize, dx, dy)";
    return false;
  }
  if (!h.numbersOk || h.xCorner + h.xCentre != 1 || h.yCorner + h.yCentre != 1) return false;
  if (!(h.cols >= 1 && h.rows >= 1 && h.cols == std::floor(h.cols) && h.rows == std::floor(h.rows))) return false;
  if (h.cols > 4294967295.0 || h.rows > 4294967295.0) return false;
  if (!(h.cell > 0) || !std::isfinite(h.cell) || !std::isfinite(h.x) || !std::isfinite(h.y)) return false;
  // a cell too small to be told from 0 once multiplied (a denormal number) places no two
  // nodes apart
  if (!std::isnormal(h.cell)) {
    why = "its cell size is too small to place its cells apart";
    return false;
  }
  if (h.xCorner) h.x += h.cell / 2;
  if (h.yCorner) h.y += h.cell / 2;
  // the last node, and the width and height, must be numbers as well as the first
  const double x2 = h.x + h.cell * (h.cols - 1), y2 = h.y + h.cell * (h.rows - 1);
  if (!std::isfinite(h.x) || !std::isfinite(h.y) || !std::isfinite(x2) || !std::isfinite(y2) ||
      !std::isfinite(x2 - h.x) || !std::isfinite(y2 - h.y)) {
    why = "its extent runs past any position a number can hold";
    return false;
  }
  // as far as a shapefile's points may lie: past that no map reaches, and distances and areas
  // worked out from such positions overflow
  constexpr double beyondAnyMap = 1e12;
  if (std::fabs(h.x) > beyondAnyMap || std::fabs(h.y) > beyondAnyMap || std::fabs(x2) > beyondAnyMap ||
      std::fabs(y2) > beyondAnyMap) {
    why = "its extent lies beyond any map (more than 1e12 metres out)";
    return false;
  }
  return true;
}

}  // namespace

bool TArcGrid::read(Tgrid& g, const std::string& filename) {
  fvalid = false;
  why.clear();
  TMemoryStream mem;
  if (!mem.loadFromFile(filename)) {
    why = notARegularFile(filename) ? notARegularFileWhy : "it cannot be read";
    ::log("terrain grid " + filename + " refused: " + why);
    return false;
  }
  const char* data = reinterpret_cast<const char*>(mem.memory());
  size_t size = static_cast<size_t>(mem.size());
  ArcHeader h = readArcHeader(data, size);
  // The header is taken into the grid only once it places a grid: a refused header leaves the
  // grid as it was, since columns and rows without a store sized to them would send every read
  // past the store.
  if (!placeArcHeader(h, why)) {
    if (size == 0) why = "it holds 0 bytes";
    ::log("terrain grid " + filename + " refused: " + why);
    return false;
  }
  // Sizes beyond what a 32-bit node count can hold are not grids of this program, and every
  // node takes at least a byte of the file: a header may not claim more than the file holds.
  fvalid = h.cols * h.rows < 2147483647.0 && h.cols * h.rows <= static_cast<double>(size - h.dataStart);
  if (!fvalid) {
    why = "its header claims " + Tos::DoubleToStrUK(0, h.cols) + " x " + Tos::DoubleToStrUK(0, h.rows) +
          " heights, more than its " + std::to_string(size) + " bytes hold";
    ::log("terrain grid " + filename + " refused: " + why);
    return false;
  }
  uint32_t cols = static_cast<uint32_t>(h.cols), rows = static_cast<uint32_t>(h.rows);
  g.resize(cols, rows, h.x, h.y, h.cell);
  size_t pos = h.dataStart;
  // the next value: a token ended by a blank or a line feed, carriage returns ignored; tabs
  // separate as well. A missing or unreadable token is no height.
  auto next = [&]() -> double {
    while (pos < size && (data[pos] == ' ' || data[pos] == '\n' || data[pos] == '\r' || data[pos] == '\t')) ++pos;
    if (pos >= size) return g.nullvalue;
    size_t start = pos;
    while (pos < size && data[pos] != ' ' && data[pos] != '\n' && data[pos] != '\r' && data[pos] != '\t') ++pos;
    const char* b = data + start;
    const char* e = data + pos;
    if (*b == '+') ++b;
    double v = 0;
    auto r = std::from_chars(b, e, v);
    if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v)) return g.nullvalue;
    if (v == h.nodata) return g.nullvalue;
    // a real height at the grid's own mark for no height is kept 1 mm below it (the
    // terrain's tiles hold whole millimetres), so that it stays a height
    if (v == g.nullvalue) return g.nullvalue - 0.001;
    return v;
  };
  // a set abort stays until the caller clears it: no row is read while it is set
  for (int64_t row = static_cast<int64_t>(rows) - 1; row >= 0 && !aborted; --row) {
    percent = static_cast<int>(std::nearbyint(100.0 * (rows - row) / rows));
    if (onPercent) onPercent(this);
    for (uint32_t col = 0; col < cols; ++col) g.setItem(col, static_cast<uint32_t>(row), next());
  }
  return true;
}

bool TArcGrid::getBounds(const std::string& filename, double& x1, double& y1, double& x2, double& y2,
                         double& cellsize) {
  TMemoryStream mem;
  if (!mem.loadFromFile(filename)) return false;
  ArcHeader h = readArcHeader(reinterpret_cast<const char*>(mem.memory()), static_cast<size_t>(mem.size()));
  lastcols = lastrows = 0;
  if (!placeArcHeader(h, why)) return false;
  lastcols = static_cast<uint32_t>(h.cols);
  lastrows = static_cast<uint32_t>(h.rows);
  x1 = h.x;
  y1 = h.y;
  cellsize = h.cell;
  x2 = x1 + cellsize * (h.cols - 1);
  y2 = y1 + cellsize * (h.rows - 1);
  return true;
}

// ---------------------------------------------------------------------------------------------
// ".ter" files

void packTerHead(const TERhead& h, uint8_t* out) {
  out[0] = h.version;
  out[1] = h.flags;
  out[2] = h.units;
  out[3] = h.spare;
  std::memcpy(out + 4, &h.leftX, 4);
  std::memcpy(out + 8, &h.bottomY, 4);
  std::memcpy(out + 12, &h.minZ, 4);
  std::memcpy(out + 16, &h.maxZ, 4);
  std::memcpy(out + 20, &h.stepX, 4);
  std::memcpy(out + 24, &h.stepY, 4);
  std::memcpy(out + 28, &h.rows, 4);
  std::memcpy(out + 32, &h.cols, 4);
}

TERhead unpackTerHead(const uint8_t* in) {
  TERhead h;
  h.version = in[0];
  h.flags = in[1];
  h.units = in[2];
  h.spare = in[3];
  std::memcpy(&h.leftX, in + 4, 4);
  std::memcpy(&h.bottomY, in + 8, 4);
  std::memcpy(&h.minZ, in + 12, 4);
  std::memcpy(&h.maxZ, in + 16, 4);
  std::memcpy(&h.stepX, in + 20, 4);
  std::memcpy(&h.stepY, in + 24, 4);
  std::memcpy(&h.rows, in + 28, 4);
  std::memcpy(&h.cols, in + 32, 4);
  return h;
}

double terCodeToMetres(uint16_t c) {
  if (c < 5000) return -2100.0 - (5000 - c);
  if (c < 9000) return -100.0 - ((10000.0 - c) - 1000) / 2;
  if (c <= 10000) return -(10000.0 - c) / 10;
  if (c <= 40000) return (c - 10000.0) / 10;
  if (c <= 60000) return 3000.0 + (c - 40000.0) / 5;
  return 7000.0 + (c - 60000.0) / 2.5;
}

namespace {
// A header whose counts or cell size are not above 0, or whose origin or steps are no number,
// places no grid: its counts would size the grid's store as huge unsigned numbers.
bool terHeadPlaced(const TERhead& h) {
  return h.cols > 0 && h.rows > 0 && h.stepX > 0 && std::isfinite(h.stepX) && std::isfinite(h.leftX) &&
         std::isfinite(h.bottomY) && std::isfinite(h.stepY);
}
}  // namespace

bool TTer::read(Tgrid& g, const std::string& filename) {
  why.clear();
  auto refuse = [&](const std::string& reason) {
    why = reason;
    ::log("terrain file " + filename + " refused: " + why);
    return false;
  };
  if (notARegularFile(filename)) return refuse(notARegularFileWhy);
  TMemoryStream mem;
  if (!mem.loadFromFile(filename) || mem.size() < terHeadSize)
    return refuse("it holds " + std::to_string(std::max<int64_t>(mem.size(), 0)) +
                  " bytes, less than a terrain file's header of " + std::to_string(terHeadSize));
  const uint8_t* data = mem.memory();
  TERhead h = unpackTerHead(data);
  if (!terHeadPlaced(h)) return refuse("its header gives no columns, rows or cell size above 0");
  bool floats = (h.flags & 2) != 0;
  int64_t size = floats ? 4 : 2;
  int64_t nodes = 0, bytes = 0;
  // a file shorter than its header says adds no nodes; the counts come from the file, so their
  // product is checked before it sizes anything
  if (__builtin_mul_overflow(static_cast<int64_t>(h.cols), static_cast<int64_t>(h.rows), &nodes) ||
      __builtin_mul_overflow(nodes, size, &bytes) || mem.size() - terHeadSize < bytes)
    return refuse("its header claims " + std::to_string(h.cols) + " x " + std::to_string(h.rows) +
                  " heights, more than its " + std::to_string(mem.size()) + " bytes hold");
  double fileNull = -999;
  if (mem.size() > terHeadSize + 4 * nodes) {
    int64_t at = terHeadSize + 4 * nodes;
    // a footer cut short gives no no-data height: its height would lie past the file's end
    if (mem.size() >= at + 8) {
      Terfoot foot;
      std::memcpy(&foot.nullvalue, data + at + 4, 4);
      fileNull = foot.nullvalue;
    }
  }
  g.resize(static_cast<uint32_t>(h.cols), static_cast<uint32_t>(h.rows), h.leftX, h.bottomY, h.stepX);
  g.setmaxx((h.cols - 1) * static_cast<double>(h.stepX) + h.leftX);
  g.setmaxy((h.rows - 1) * static_cast<double>(h.stepY) + h.bottomY);
  const uint8_t* p = data + terHeadSize;
  for (int32_t row = 0; row < h.rows && !aborted; ++row) {
    percent = static_cast<int>(std::nearbyint(row * 100.0 / h.rows));
    if (onPercent) onPercent(this);
    for (int32_t col = 0; col < h.cols; ++col) {
      float v;
      size_t i = static_cast<size_t>(row) * h.cols + col;
      if (floats) {
        std::memcpy(&v, p + 4 * i, 4);
      } else {
        uint16_t code;
        std::memcpy(&code, p + 2 * i, 2);
        v = static_cast<float>(terCodeToMetres(code));
      }
      double z = v;
      // a float that is no number (NaN or infinite) is no height either: it would spoil the
      // grid's range and every surface height drawn through it
      if (z == static_cast<double>(static_cast<float>(fileNull)) || !std::isfinite(z)) z = g.nullvalue;
      g.setItem(static_cast<uint32_t>(col), static_cast<uint32_t>(row), z);
    }
  }
  return true;
}

bool TTer::saveAs(Tgrid& grid, const std::string& filename) {
  TERhead h;
  h.leftX = static_cast<float>(grid.minx());
  h.bottomY = static_cast<float>(grid.miny());
  h.stepX = h.stepY = static_cast<float>(grid.cellsize());
  h.cols = static_cast<int32_t>(grid.cols());
  h.rows = static_cast<int32_t>(grid.rows());
  double lo = 0, hi = 0;
  if (!grid.gmem.empty()) {
    auto [mn, mx] = std::minmax_element(grid.gmem.begin(), grid.gmem.end());
    lo = *mn;
    hi = *mx;
  }
  h.minZ = static_cast<float>(lo);
  h.maxZ = static_cast<float>(hi);
  if (Tos::FileExists(filename)) os->deletefile(filename);
  int fh;
  if (!Tos::fileCreate(fh, filename)) return false;
  uint8_t hb[terHeadSize];
  packTerHead(h, hb);
  bool ok = ::FileWrite(fh, hb, terHeadSize);
  std::vector<float> row(grid.cols());
  for (uint32_t r = 0; ok && r < grid.rows(); ++r) {
    for (uint32_t c = 0; c < grid.cols(); ++c) row[c] = static_cast<float>(grid.directZ(c, r));
    ok = ::FileWrite(fh, row.data(), static_cast<int64_t>(4 * row.size()));
  }
  Terfoot foot;
  foot.nullvalue = static_cast<float>(grid.nullvalue);
  if (ok) ok = ::FileWrite(fh, &foot.footsize, 4) && ::FileWrite(fh, &foot.nullvalue, 4);
  Tos::FileClose(fh);
  return ok;
}

bool TTer::getBounds(const std::string& filename, double& x1, double& y1, double& x2, double& y2, double& cellsize) {
  int fh;
  if (!Tos::fileOpen(fh, filename)) return false;
  uint8_t hb[terHeadSize];
  bool ok = ::FileRead(fh, hb, terHeadSize) == terHeadSize;
  Tos::FileClose(fh);
  if (!ok) return false;
  TERhead h = unpackTerHead(hb);
  if (!terHeadPlaced(h)) return false;
  x1 = h.leftX;
  y1 = h.bottomY;
  cellsize = h.stepX;
  x2 = x1 + (h.cols - 1) * static_cast<double>(h.stepX);
  y2 = y1 + (h.rows - 1) * static_cast<double>(h.stepY);
  return true;
}

// ---------------------------------------------------------------------------------------------
// TTerWrite

TTerWrite::TTerWrite(const std::string& filename, uint32_t cols, uint32_t rows, double minx, double miny,
                     double cellsize) {
  start(filename, cols, rows, minx, miny, cellsize);
}

TTerWrite::TTerWrite(const std::string& filename, Tgrid& grid) {
  start(filename, grid.cols(), grid.rows(), grid.minx(), grid.miny(), grid.cellsize());
  for (uint32_t r = 0; r < grid.rows(); ++r)
    for (uint32_t c = 0; c < grid.cols(); ++c) setZ(c, r, grid.directZ(c, r));
}

void TTerWrite::start(const std::string& filename, uint32_t cols, uint32_t rows, double minx, double miny,
                      double cellsize) {
  head = TERhead{};
  f = -1;
  failed = false;
  // counts beyond the header's signed fields, or none at all, make no file
  if (cols == 0 || rows == 0 || cols > 2147483647u || rows > 2147483647u || !(cellsize > 0)) return;
  head.leftX = static_cast<float>(minx);
  head.bottomY = static_cast<float>(miny);
  head.stepX = head.stepY = static_cast<float>(cellsize);
  head.cols = static_cast<int32_t>(cols);
  head.rows = static_cast<int32_t>(rows);
  if (!Tos::fileCreate(f, filename)) {
    f = -1;
    return;
  }
  uint8_t hb[terHeadSize];
  packTerHead(head, hb);
  if (!::FileWrite(f, hb, terHeadSize)) failed = true;
  // as many whole rows as fit in 20,000,000 bytes; a row wider than that is held alone, never
  // as 0 rows (which would divide by 0 in setZ)
  uint64_t rowBytes = 4ull * cols;
  bufrows = static_cast<uint32_t>(std::max<uint64_t>(1, 20000000ull / rowBytes));
  bufsize = static_cast<size_t>(bufrows) * cols;
  buf.assign(bufsize, -999.0f);
  for (uint32_t r = 0; r < rows; r += bufrows) {
    uint32_t n = std::min(bufrows, rows - r);
    if (!::FileWrite(f, buf.data(), static_cast<int64_t>(4ull * n * cols))) failed = true;
  }
  const Terfoot foot;
  if (!::FileWrite(f, &foot.footsize, 4) || !::FileWrite(f, &foot.nullvalue, 4)) failed = true;
  bufrow = 0;
  dirty = false;
}

void TTerWrite::setZ(uint32_t col, uint32_t row, double z) {
  if (f < 0) return;
  uint32_t cols = static_cast<uint32_t>(head.cols);
  if (row < bufrow || row >= bufrow + bufrows) {
    commit();
    bufrow = (row / bufrows) * bufrows;
    uint32_t n = std::min(bufrows, static_cast<uint32_t>(head.rows) - bufrow);
    Tos::FileSeek(f, terHeadSize + 4ll * cols * bufrow);
    ::FileRead(f, buf.data(), static_cast<int64_t>(4ull * n * cols));
  }
  buf[col + static_cast<size_t>(row - bufrow) * cols] = static_cast<float>(z);
  dirty = true;
  if (z < minz) minz = z;
  if (z > maxz) maxz = z;
}

void TTerWrite::commit() {
  if (f < 0 || !dirty) return;
  uint32_t cols = static_cast<uint32_t>(head.cols);
  uint32_t n = std::min(bufrows, static_cast<uint32_t>(head.rows) - bufrow);
  if (!Tos::FileSeek(f, terHeadSize + 4ll * cols * bufrow) ||
      !::FileWrite(f, buf.data(), static_cast<int64_t>(4ull * n * cols)))
    failed = true;
  dirty = false;
}

bool TTerWrite::close() {
  commit();
  if (f >= 0 && !Tos::FileClose(f)) failed = true;
  f = -1;
  return !failed;
}

TTerWrite::~TTerWrite() { close(); }
