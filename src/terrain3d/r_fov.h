// The ground wedge of a view: the ground from an observer out to a range inside a field of
// view, laid onto an identity bitmap whose columns are bearings and whose rows are distances
// (compressed by a 0.4 power so that near ground gets more rows). Every ground object is
// painted once into it by identity, a no-tree mask covers the first 5 km, and the renderer
// plays every pixel back as a world position with the identity there.
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Tbm24;
class TbitmapMono;
class Tview;
class Tgob;
class TgobArray;

class Tfov : public TqvObject {
public:
  using TpixelEvent = std::function<void(Tfov* sender)>;

  Tfov();
  ~Tfov() override;
  Tfov(const Tfov&) = delete;
  Tfov& operator=(const Tfov&) = delete;
  const char* className() const override { return "Tfov"; }
  const char* unitName() const override { return "r_fov"; }

  // The identity bitmap, W columns by 2W rows: white is no object, any other pixel read as
  // a colour number (red the low byte) is an identity. 2000 by 4000 until init() sizes it.
  std::unique_ptr<Tbm24> idbm;
  // scratch for objects that reach round both sides of the wedge
  std::unique_ptr<TbitmapMono> polyMono;
  // the no-tree mask over the first 5000 m ahead, and its view
  std::unique_ptr<TbitmapMono> whiteSpace;
  std::unique_ptr<Tview> whiteView;

  // ---- playback state
  double pendingx = 0, pendingy = 0;
  int32_t pendingid = 0;
  int32_t currentCol = 0, currentRow = 0;
  // the distance of the current row, as whiteHiddenTo is compared with
  double currentDistance = 0;
  bool isWhite() const { return fisWhite; }
  bool isInWhitespace() const { return fisInWhitespace; }

  double obX() const { return x0; }
  double obY() const { return y0; }
  const boxrec& extent() const { return fextent; }
  int32_t W() const { return fW; }
  int32_t H() const { return fH; }
  // metres per pixel of the no-tree mask
  double whiteMp() const { return wmp; }
  // the range in metres: no pixel is played back farther out
  double range() const { return r; }

  // Angles in degrees. A field of view is kept within 0.01..360 degrees, a range of at
  // least 1 m, a width of at least 0.
  void init(double xo, double yo, double bearing, double fov, double range, int32_t width);
  void clear();
  // every object not hidden and in view, with the identity start + its index
  void add(TgobArray& objects, int32_t start);
  // one object with an identity
  void paint(Tgob& ob, int32_t identity);
  void addWhitespace(Tgob& ob, double radius);
  // every identity pixel, nearest row first; an abort ends the calls at the next row. The
  // white pixels of a column nearer than its distance in whiteHiddenTo are passed over
  // without a call: the caller moves a column's distance out as it learns that no white
  // ground before it can show. A call may change only its own column's distance.
  void playBack(const TpixelEvent& onPixel, const std::vector<double>* whiteHiddenTo = nullptr);

  bool inView(double x, double y) const;
  bool inView(Tgob& ob) const;
  bool inView(Tgob& ob, double maxRange) const;
  int32_t getIndex(double x, double y) const;
  boxrec RangeExtent(double range) const;
  boxrec RangeExtentPlus(double range) const;
  bool isWhitespace(double x, double y) const;

  // ---- the mapping between the ground and the bitmap
  // the bearing of a point from the observer less the view bearing, in -pi..pi
  double angleOf(double x, double y) const;
  // fractional bitmap position of a world point
  void bitmapPosition(double x, double y, double& col, double& row) const;
  // the world point of a fractional or whole bitmap position
  void worldPoint(double col, double row, double& x, double& y) const;

private:
  boxrec extentFor(double range, double fov, double grow) const;
  void fillRings(const std::vector<std::vector<TPoint>>& rings, uint32_t identity);
  void invertFill(const TpolyXyValues& rings, int32_t maxRow, uint32_t identity);
  // every pixel whose played-back ground point lies inside the rings (even-odd), found along
  // each column's ray from the observer: exact however the object wraps round the observer
  void rayFill(const TpolyXyValues& rings, uint32_t identity);
  void maskPixel(double x, double y, double& col, double& row) const;
  // the identity bitmap's row took identities from column left up to right (exclusive)
  void noteWritten(int32_t row, int32_t left, int32_t right) {
    if (row < writtenTop) writtenTop = row;
    if (row > writtenBottom) writtenBottom = row;
    int32_t& lo = writtenLeft[static_cast<size_t>(row)];
    int32_t& hi = writtenRight[static_cast<size_t>(row)];
    if (left < lo) lo = left;
    if (right > hi) hi = right;
  }

  double x0 = 0, y0 = 0;
  double b = 0, f = 1.5707963267948966;   // radians
  double r = 20000, r2 = 4e8;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  double sinb = 0, cosb = 1;
  boxrec fextent;
  int32_t fW = 0, fH = 0;
  int32_t ww = 0, wh = 0;         // the no-tree mask's size
  double wmp = 1;
  bool whitePainted = false;
  // What was painted on the identity bitmap since it was last white: the rows from
  // writtenTop to writtenBottom, and in each the columns from writtenLeft up to writtenRight.
  // Clearing whitens that alone, not the megabytes of the whole bitmap, which most views
  // leave white.
  int32_t writtenTop = 0, writtenBottom = -1;
  std::vector<int32_t> writtenLeft, writtenRight;
  bool wholeBitmapDirty = true;
  bool fisWhite = false, fisInWhitespace = false;
};
