// Height grids in memory and the two grid file kinds that carry them in and out: ESRI ASCII
// grids and the program's own binary ".ter" files (little-endian, 36-byte header, float or
// 16-bit coded heights, an optional footer with the no-data height).
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TgridGeom2;
class TplaneMin;

// A regular grid of heights in metres; node (col, row) at row × cols + col, row 0 southernmost.
class Tgrid : public TqvObject {
public:
  Tgrid();
  Tgrid(uint32_t cols, uint32_t rows, double minx, double miny, double cellsize);
  ~Tgrid() override;
  const char* className() const override { return "Tgrid"; }
  const char* unitName() const override { return "r_3d"; }
  Tgrid(const Tgrid&) = delete;
  Tgrid& operator=(const Tgrid&) = delete;

  void resize(uint32_t cols, uint32_t rows, double minx, double miny, double cellsize);

  uint32_t cols() const { return fcols; }
  uint32_t rows() const { return frows; }
  double minx() const { return fminx; }
  double miny() const { return fminy; }
  double maxx() const { return fmaxx; }
  double maxy() const { return fmaxy; }
  void setmaxx(double v) { fmaxx = v; }
  void setmaxy(double v) { fmaxy = v; }
  double cellsize() const { return fstep; }
  double minz() const { return fminz; }
  double maxz() const { return fmaxz; }

  // beyond the last column or row reads the last one
  double getItem(uint32_t col, uint32_t row);
  // nothing outside the grid; the null height marks hasnulls, others widen the range
  void setItem(uint32_t col, uint32_t row, double value);
  double directZ(uint32_t col, uint32_t row) const { return gmem[static_cast<size_t>(row) * fcols + col]; }
  // the range over every node, nulls included
  void updateMinMax();

  // A node at any integer position. In a grid of 100 n + 1 columns (or rows) the last one
  // belongs to the neighbour. Beyond an edge: from the neighbouring grid (fetched through its
  // event when missing), else from the owner through onOffWorld, else extrapolated from the
  // two nearest nodes of that edge.
  double gridZ(int col, int row);
  // the curved surface at fractional grid coordinates
  double CurvedZ(double col, double row);
  // the surface at a map position: within the extent widened by 1 m
  bool GetZ(double x, double y, double& z);
  // with slope and bearing (radians), inside the extent only
  bool GetZ(double x, double y, double& z, double& slope, double& bearing);
  // a plane through the surface at (x, y), (x, y + d), (x + d, y), d = cellsize / resolution;
  // nil outside the grid
  TplaneMin* getPlane(double x, double y, double resolution);
  // a plane through a node inclined by the mean differences to its neighbours
  TplaneMin* gridPlane(int col, int row);
  // The lines of level z over a block of cells, each cell cut into two triangles (subdivided
  // resolution times with surface heights); false when z lies outside the grid's range or no
  // line was found.
  bool GetContour(double z, TpolyXyValues& lines, int resolution = 1);
  bool GetContour(double z, TpolyXyValues& lines, int col1, int row1, int col2, int row2, int resolution = 1);
  bool GetContour(double z, TpolyXyValues& lines, double x1, double y1, double x2, double y2, int resolution);
  // the segment of level z across one triangle of a cell, added to lines; false when the
  // triangle gives none
  bool doTri(double z, const xyzrec& a, const xyzrec& b, const xyzrec& c, TpolyXyValues& lines) const;
  // at := where the straight line from one point to the other crosses the surface, to within
  // 0.1 m; false when both ends lie on the same side
  bool GetIntersection(const xyzrec& from, const xyzrec& to, xyzrec& at);
  // a copy at another cell size: every k-th node for a whole multiple k, else surface heights
  void resample(Tgrid& newGrid, double newcellsize);

  // neighbours for nodes beyond the edges, and the owner's answer for nodes still missing
  Tgrid *wGrid = nullptr, *nGrid = nullptr, *eGrid = nullptr, *sGrid = nullptr;   // not owned
  TNotifyEvent onNeedNgrid, onNeedEgrid, onNeedSgrid, onNeedWgrid, onOffWorld;
  int pendingGrid = 0;   // 0 north, 1 east, 2 south, 3 west
  double pendingx = 0, pendingy = 0, pendingz = 0;

  std::vector<double> gmem;
  double nullvalue = -999;
  bool hasnulls = false;
  bool fromdisk = false;
  int f = -1;
  int64_t offset = 36;
  TObject* tagOb = nullptr;
  bool smoothen = false;

protected:
  uint32_t fcols = 0, frows = 0;
  double fminx = 0, fminy = 0, fmaxx = 0, fmaxy = 0, fstep = 0;
  double fminz = 2147483647.0, fmaxz = -2147483647.0;

private:
  void doGetZ(TObject* sender);
  std::unique_ptr<TgridGeom2> g2;
  std::unique_ptr<TplaneMin> fPlane;
};

// An ESRI ASCII grid read into the grid itself.
class TArcGrid : public Tgrid {
public:
  const char* className() const override { return "TArcGrid"; }
  const std::string& filename() const { return fname; }
  void setfilename(const std::string& name) {
    fname = name;
    read(*this, name);
  }
  bool valid() const { return fvalid; }
  // Reads the file into g. Values that are missing (a short file) or not numbers are stored
  // as the null height, so a damaged file gives no heights where it has none.
  bool read(Tgrid& g, const std::string& filename);
  // the extent and cell size from the header alone
  bool getBounds(const std::string& filename, double& x1, double& y1, double& x2, double& y2, double& cellsize);
  uint32_t lastcols = 0, lastrows = 0;
  bool aborted = false;
  int percent = 0;
  // why the last file was refused ("" when it was read)
  std::string why;

private:
  std::string fname;
  bool fvalid = false;
};

// The 36-byte header of a ".ter" file.
struct TERhead {
  uint8_t version = 3, flags = 2, units = 0, spare = 0;
  float leftX = 0, bottomY = 0, minZ = 0, maxZ = 0, stepX = 0, stepY = 0;
  int32_t rows = 0, cols = 0;
};
constexpr int terHeadSize = 36;
// The footer after the data of a float ".ter" file: its own size and the no-data height.
struct Terfoot {
  uint32_t footsize = 8;
  float nullvalue = -999.0f;
};
void packTerHead(const TERhead& h, uint8_t* out);
TERhead unpackTerHead(const uint8_t* in);
// the 16-bit altitude code of a ".ter" file in metres
double terCodeToMetres(uint16_t code);

class TTer : public Tgrid {
public:
  const char* className() const override { return "TTer"; }
  const std::string& filename() const { return fname; }
  void setfilename(const std::string& name) {
    fname = name;
    read(*this, name);
  }
  // false (g untouched) when the file cannot be opened or is shorter than its header says
  bool read(Tgrid& g, const std::string& filename);
  bool saveAs(Tgrid& grid, const std::string& filename);
  bool saveAs(const std::string& filename) { return saveAs(*this, filename); }
  bool getBounds(const std::string& filename, double& x1, double& y1, double& x2, double& y2, double& cellsize);
  bool aborted = false;
  int percent = 0;
  // why the last file was refused ("" when it was read)
  std::string why;

private:
  std::string fname;
};

// Writes a float ".ter" file node by node through a buffer of whole rows; nodes never given
// stay at the no-data height.
class TTerWrite : public TObject {
public:
  TTerWrite(const std::string& filename, uint32_t cols, uint32_t rows, double minx, double miny, double cellsize);
  TTerWrite(const std::string& filename, Tgrid& grid);
  ~TTerWrite() override;
  const char* className() const override { return "TTerWrite"; }
  TTerWrite(const TTerWrite&) = delete;
  TTerWrite& operator=(const TTerWrite&) = delete;

  void setZ(uint32_t col, uint32_t row, double z);
  void commit();
  // the file was made and every write so far went through
  bool ok() const { return f >= 0 && !failed; }
  // commits and closes the file; false when it was never made or any write failed
  bool close();

  TERhead head;
  double minz = 1000000, maxz = -1000000;

private:
  void start(const std::string& filename, uint32_t cols, uint32_t rows, double minx, double miny, double cellsize);
  int f = -1;
  std::vector<float> buf;
  size_t bufsize = 0;   // nodes the buffer holds: bufrows whole rows
  uint32_t bufrows = 0, bufrow = 0;
  bool dirty = false;
  bool failed = false;
};
