/*
 * Turns polygons, rectangles, canvas paths, polylines and bit masks into the pixels they cover,
 * and hands those pixels one by one to a handler. Filled shapes become a TscanRegion, a list of
 * rectangles built row by row with exact integer edges, while thin lines become TpixelChain
 * samples. Trgn and TlineRgn take one shape at a time through a setup call and then walk it in
 * execute, where the handler reads the current pixel from pendingx, pendingy and pendingU. The
 * clip must be set before a filled shape or thick line is given, since these are cut while being
 * built; chains and masks are cut during the walk.
 */
#include "terrain3d/r_rgnBase.h"

#include "platform/p_canvas.h"
#include "raster/r_BitBase.h"
#include "raster/r_base_bitmap.h"
#include "terrain3d/r_Geom3D.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

// ---------------------------------------------------------------- TscanRegion

TRect TscanRegion::bounds() const {
  // Without a first rectangle there is nothing to grow the bounds from.
  if (rects.empty()) return TRect{};
  TRect b = rects.front();
  for (const TRect& r : rects) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

// A linear search, so its cost grows with the number of rectangles.
bool TscanRegion::contains(int32_t x, int32_t y) const {
  for (const TRect& r : rects)
    if (r.contains(x, y)) return true;
  return false;
}

int64_t TscanRegion::area() const {
  int64_t a = 0;
  // The rectangles built here do not overlap, so their areas simply add up. The product is taken
  // in 64 bits: 100000 by 100000 pixels would not fit in 32.
  for (const TRect& r : rects) a += static_cast<int64_t>(r.right - r.left) * (r.bottom - r.top);
  return a;
}

// A null clip leaves the box uncut. When box and clip do not meet, the result holds no rectangle
// at all rather than an empty one.
TscanRegion TscanRegion::fromRect(const TRect& box, const TRect* clip) {
  TscanRegion out;
  TRect r = box;
  // a rectangle given with its corners swapped is the same rectangle
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  if (clip) {
    r.left = std::max(r.left, clip->left);
    r.top = std::max(r.top, clip->top);
    r.right = std::min(r.right, clip->right);
    r.bottom = std::min(r.bottom, clip->bottom);
  }
  if (!r.isEmpty()) out.rects.push_back(r);
  return out;
}

namespace {

using i128 = __int128;

// Division rounding down, with a remainder in 0 .. d - 1; d must be positive. C++ rounds toward
// zero, so negative numerators need the correction: -7 / 4 first gives q = -1, r = -3, then q =
// -2, r = 1.
int64_t floorDiv(i128 n, int64_t d, int64_t& rem) {
  i128 q = n / d;
  i128 r = n - q * d;
  if (r < 0) {
    q -= 1;
    r += d;
  }
  rem = static_cast<int64_t>(r);
  return static_cast<int64_t>(q);
}

// One non-horizontal edge between integer vertices, walked down the scan lines. At row r the
// edge crosses the line of pixel centres y = r + 0.5 at xc; the first pixel whose centre is
// at or right of xc is ceil(xc - 0.5) = ceil(N / D) with D = 2·dy and N growing by 2·dx a
// row. N is kept exactly as q·D + rem, so no rounding ever decides a pixel.
struct ScanEdge {
  int64_t ytop, ybot;   // rows ytop .. ybot - 1
  // (xa, ya) is the upper vertex. dy is above 0 because horizontal edges are left out, while dx
  // may have either sign.
  int64_t xa, ya, dx, dy;
  // 1 where the ring runs down the rows along this edge, -1 where it runs up; the winding rule
  // adds these.
  int dir;
  // q and rem hold the current row's N, qs and rs the split of 2·dx that is added for each further
  // row.
  int64_t D = 0, q = 0, rem = 0, qs = 0, rs = 0;

  // Sets the edge up at any row it covers, so rows above a clip need no stepping. For (0, 0) to
  // (3, 2) at row 0, D = 4 and N = 1, giving q = 0, rem = 1 and pixel 1; one step adds 6, giving q
  // = 1, rem = 3 and pixel 2. The products can pass 64 bits with far-off vertices, hence i128.
  void start(int64_t row) {
    D = 2 * dy;
    i128 n = i128(2) * xa * dy + (i128(2) * (row - ya) + 1) * dx - dy;
    q = floorDiv(n, D, rem);
    qs = floorDiv(i128(2) * dx, D, rs);
  }
  // The ceiling of N / D. A crossing exactly on a pixel centre has rem = 0 and yields that pixel
  // itself.
  int64_t px() const { return q + (rem > 0 ? 1 : 0); }
  void step() {
    q += qs;
    rem += rs;
    // rem and rs are both below D, so one carry is enough.
    if (rem >= D) {
      rem -= D;
      q += 1;
    }
  }
};

// x is the first pixel right of an edge, so it serves as the inclusive start of one span and the
// exclusive end of another. Shapes sharing an edge therefore share no pixel along it.
struct Crossing {
  int64_t x;
  int dir;
  bool operator<(const Crossing& o) const { return x < o.x; }
};

}  // namespace

TscanRegion TscanRegion::fromPolygons(const TPoint* points, const int32_t* counts, int32_t ringCount, bool winding,
                                      const TRect* clip) {
  TscanRegion out;
  out.makePolygons(points, counts, ringCount, winding, clip);
  return out;
}

// Replaces the region by the filled rings. The points lie ring after ring in one array, counts
// giving each ring's length. With winding a pixel is inside where the directions do not cancel,
// otherwise by the even-odd rule.
void TscanRegion::makePolygons(const TPoint* points, const int32_t* counts, int32_t ringCount, bool winding,
                               const TRect* clip) {
  TscanRegion& out = *this;
  out.rects.clear();
  if (!points || !counts || ringCount <= 0) return;
  // the working lists live on between shapes: a view converts thousands of small ones
  thread_local std::vector<ScanEdge> edges;
  thread_local std::vector<ScanEdge*> active;
  thread_local std::vector<Crossing> cross;
  thread_local std::vector<TRect> spans;   // one row's spans (top and bottom unused)
  // The lists still hold the previous shape's entries.
  edges.clear();
  active.clear();
  int64_t at = 0;
  for (int32_t ring = 0; ring < ringCount; ++ring) {
    int64_t n = counts[ring];
    if (n <= 0) continue;
    const TPoint* p = points + at;
    at += n;
    for (int64_t i = 0; i < n; ++i) {
      const TPoint& a = p[i];
      // The modulo joins the last point to the first, so rings need not repeat their start. A ring
      // of one point gives a horizontal edge and drops out.
      const TPoint& b = p[(i + 1) % n];
      if (a.y == b.y) continue;   // horizontal edges never meet a line of pixel centres
      ScanEdge e;
      // Edges are stored top to bottom for the row walk; dir keeps the direction that this swap
      // would lose.
      bool down = a.y < b.y;
      const TPoint& top = down ? a : b;
      const TPoint& bottom = down ? b : a;
      e.ytop = top.y;
      e.ybot = bottom.y;
      e.xa = top.x;
      e.ya = top.y;
      e.dx = static_cast<int64_t>(bottom.x) - top.x;
      e.dy = static_cast<int64_t>(bottom.y) - top.y;
      e.dir = down ? 1 : -1;
      edges.push_back(e);
    }
  }
  if (edges.empty()) return;

  int64_t rowFirst = LLONG_MAX, rowLast = LLONG_MIN;
  for (const ScanEdge& e : edges) {
    rowFirst = std::min(rowFirst, e.ytop);
    rowLast = std::max(rowLast, e.ybot - 1);
  }
  // Without a clip the limits are those of the 32-bit coordinates.
  int64_t left = INT32_MIN, right = INT32_MAX;
  if (clip) {
    if (clip->isEmpty()) return;
    rowFirst = std::max<int64_t>(rowFirst, clip->top);
    rowLast = std::min<int64_t>(rowLast, static_cast<int64_t>(clip->bottom) - 1);
    left = clip->left;
    right = clip->right;
  }
  if (rowFirst > rowLast) return;

  // Sorting by first row lets one index feed the edges in. It must be done before any pointer goes
  // into active, as these point into this vector.
  std::sort(edges.begin(), edges.end(), [](const ScanEdge& a, const ScanEdge& b) { return a.ytop < b.ytop; });
  size_t next = 0;
  size_t bandStart = 0;       // the first rectangle of the last band in out.rects
  bool haveBand = false;
  int64_t row = rowFirst;
  while (row <= rowLast) {
    // drop finished edges, take in the ones that start here (or above the clip)
    active.erase(std::remove_if(active.begin(), active.end(), [row](ScanEdge* e) { return e->ybot <= row; }),
                 active.end());
    while (next < edges.size() && edges[next].ytop <= row) {
      ScanEdge& e = edges[next++];
      // An edge that ended above the clip is passed over without being started.
      if (e.ybot <= row) continue;
      e.start(row);
      active.push_back(&e);
    }
    if (active.empty()) {
      if (next >= edges.size()) break;
      // Jumps the gap between rings that lie apart vertically. This happens with no active edge,
      // so no edge misses a step.
      row = std::max(row + 1, edges[next].ytop);
      continue;
    }
    cross.clear();
    for (ScanEdge* e : active) cross.push_back(Crossing{e->px(), e->dir});
    std::sort(cross.begin(), cross.end());
    spans.clear();
    // Cuts a span to the clip, drops it if nothing is left, and joins it to the previous one when
    // they touch or overlap: 2..5 and 5..9 become 2..9. The joining keeps rectangles disjoint and
    // makes equal rows comparable.
    auto addSpan = [&](int64_t a, int64_t b) {
      a = std::max(a, left);
      b = std::min(b, right);
      if (a >= b) return;
      if (!spans.empty() && a <= spans.back().right) {
        spans.back().right = std::max<int32_t>(spans.back().right, static_cast<int32_t>(b));
        return;
      }
      spans.push_back(TRect{static_cast<int32_t>(a), 0, static_cast<int32_t>(b), 0});
    };
    if (winding) {
      int w = 0;
      for (size_t i = 0; i + 1 < cross.size(); ++i) {
        // The sum after crossing i holds up to crossing i + 1, so that stretch is filled while the
        // sum is not zero.
        w += cross[i].dir;
        if (w != 0) addSpan(cross[i].x, cross[i + 1].x);
      }
    } else {
      // Closed rings cross a row an even number of times, so the sorted crossings pair up as entry
      // and exit.
      for (size_t i = 0; i + 1 < cross.size(); i += 2) addSpan(cross[i].x, cross[i + 1].x);
    }
    // rows of equal spans straight below each other make one band
    bool same = haveBand && out.rects.back().bottom == row && out.rects.size() - bandStart == spans.size();
    for (size_t i = 0; same && i < spans.size(); ++i)
      same = out.rects[bandStart + i].left == spans[i].left && out.rects[bandStart + i].right == spans[i].right;
    if (same) {
      // The row is added by lowering the bottom of the whole band; an upright rectangle thus stays
      // one rectangle however tall it is.
      for (size_t i = bandStart; i < out.rects.size(); ++i) out.rects[i].bottom += 1;
    } else if (!spans.empty()) {
      bandStart = out.rects.size();
      for (const TRect& s : spans)
        out.rects.push_back(TRect{s.left, static_cast<int32_t>(row), s.right, static_cast<int32_t>(row + 1)});
      haveBand = true;
    } else {
      // An empty row ends the band, so equal spans further down start a new one.
      haveBand = false;
    }
    // Each active edge moves on with the row, even when the row gave no span, or its crossing
    // would lag behind.
    for (ScanEdge* e : active) e->step();
    ++row;
  }
}

// ---------------------------------------------------------------- TpixelChain

void TpixelChain::setPolyline(const TPoint* points, size_t n) {
  clear();
  if (!points || n < 2) return;
  for (size_t i = 0; i + 1 < n; ++i) {
    Seg s;
    s.x0 = points[i].x;
    s.y0 = points[i].y;
    s.dx = static_cast<double>(points[i + 1].x) - points[i].x;
    s.dy = static_cast<double>(points[i + 1].y) - points[i].y;
    // One sample for each pixel along the longer axis, both ends included, so the line has no
    // gaps: (0, 0) to (5, 2) gives 6 samples.
    s.w = static_cast<int64_t>(std::max(std::fabs(s.dx), std::fabs(s.dy))) + 1;
    // later segments leave out their first sample, the previous segment's last
    s.kStart = i == 0 ? 0 : 1;
    // A repeated point gives w = 1, and after the first segment that one sample is already left
    // out, so nothing remains.
    if (s.w - s.kStart <= 0) continue;
    // Sample numbers run on across segments, giving each sample its place in the whole chain.
    s.first = fcount;
    fcount += s.w - s.kStart;
    segs_.push_back(s);
  }
}

void TpixelChain::setLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  clear();
  Seg s;
  s.x0 = x1;
  s.y0 = y1;
  s.dx = static_cast<double>(x2) - x1;
  s.dy = static_cast<double>(y2) - y1;
  int64_t n = static_cast<int64_t>(std::max(std::fabs(s.dx), std::fabs(s.dy)));
  // Equal ends leave the chain empty, unlike a polyline, whose first segment keeps its single
  // sample.
  if (n == 0) return;
  s.w = n + 1;
  s.kStart = 0;
  s.first = 0;
  fcount = s.w;
  segs_.push_back(s);
}

// Calls onPixel with each sample's pixel and its number in the whole chain. Clipped samples still
// count, so positions along the line do not shift with the clip.
void TpixelChain::walk(const TRect* clip, const std::function<void(int32_t, int32_t, int64_t)>& onPixel) const {
  for (const Seg& s : segs_) {
    int64_t kLo = s.kStart, kHi = s.w - 1;
    double span = static_cast<double>(s.w - 1);
    if (clip && s.w > 1) {
      // the samples whose pixels can fall in the clip, with a sample to spare at each end;
      // each is still tested exactly below
      double uLo = 0, uHi = 1;
      // Narrows uLo..uHi to the part of the segment between lo and hi on one axis. A segment that
      // does not move on that axis is wholly in or out; uLo = 2 exceeds any uHi and so rejects it.
      auto limit = [&](double p0, double d, double lo, double hi) {
        if (d == 0) {
          if (p0 < lo || p0 > hi) uLo = 2;
          return;
        }
        double a = (lo - p0) / d, b = (hi - p0) / d;
        if (a > b) std::swap(a, b);
        uLo = std::max(uLo, a);
        uHi = std::min(uHi, b);
      };
      limit(s.x0, s.dx, clip->left - 1.0, static_cast<double>(clip->right));
      limit(s.y0, s.dy, clip->top - 1.0, static_cast<double>(clip->bottom));
      if (uLo > uHi) continue;
      kLo = std::max<int64_t>(kLo, static_cast<int64_t>(std::floor(uLo * span)) - 1);
      kHi = std::min<int64_t>(kHi, static_cast<int64_t>(std::ceil(uHi * span)) + 1);
    }
    for (int64_t k = kLo; k <= kHi; ++k) {
      double u = s.w > 1 ? static_cast<double>(k) / span : 0.0;
      int32_t x = static_cast<int32_t>(std::lrint(s.x0 + s.dx * u));
      int32_t y = static_cast<int32_t>(std::lrint(s.y0 + s.dy * u));
      if (clip && !clip->contains(x, y)) continue;
      onPixel(x, y, s.first + (k - s.kStart));
    }
  }
}

Tpoints TpixelChain::points() const {
  Tpoints out;
  out.reserve(static_cast<size_t>(fcount));
  walk(nullptr, [&](int32_t x, int32_t y, int64_t) { out.push_back(TPoint{x, y}); });
  return out;
}

// ---------------------------------------------------------------- Trgn

Trgn::Trgn() = default;

Trgn::~Trgn() {
  clear();
  clipRgn.reset();
}

// The box is copied; null removes the clip.
void Trgn::setClip(const TRect* box) {
  if (box) clipRgn = *box;
  else clipRgn.reset();
}

TRect Trgn::boundingBox() const { return hasRegion_ ? rg.bounds() : TRect{}; }

// Drops the region and the plane but keeps the clip. The filled shapes begin with this call, so
// usePlane has to come after them.
void Trgn::clear() {
  hasRegion_ = false;
  rg.rects.clear();
  pb.reset();
}

void Trgn::makePolygons(const TPoint* points, const int32_t* counts, int32_t ringCount, bool winding) {
  try {
    rg.makePolygons(points, counts, ringCount, winding, clip());
  } catch (const std::bad_alloc&) {
    // Running out of memory leaves an empty region instead of a half-built one.
    rg.rects.clear();
  }
  hasRegion_ = !rg.empty();
}

void Trgn::polygonRgn(const Tpoints& points) {
  clear();
  int32_t n = static_cast<int32_t>(points.size());
  makePolygons(points.data(), &n, 1, false);
}

void Trgn::polygonRgn(const Tpoints& points, const TiList& counts) {
  // With no count or a single one, the points are taken as one ring, whatever the count says.
  if (counts.size() <= 1) {
    polygonRgn(points);
    return;
  }
  clear();
  makePolygons(points.data(), counts.data(), static_cast<int32_t>(counts.size()), false);
}

void Trgn::rectRgn(const TRect& box) {
  clear();
  rg = TscanRegion::fromRect(box, clip());
  hasRegion_ = !rg.empty();
}

void Trgn::pathRgn(TCanvas& dc) {
  clear();
  // The polygons are fetched first because abortPath discards the path.
  std::vector<std::vector<TPoint>> polys = dc.pathPolygons();
  dc.abortPath();
  Tpoints pts;
  TiList counts;
  for (const auto& poly : polys) {
    pts.insert(pts.end(), poly.begin(), poly.end());
    counts.push_back(static_cast<int32_t>(poly.size()));
  }
  makePolygons(pts.data(), counts.data(), static_cast<int32_t>(counts.size()), dc.polyFillMode() == WINDING);
}

// The mask is kept by pointer and not copied, so it must outlive the next execute.
void Trgn::bitRgn(int32_t leftx, int32_t topy, TbitmapMono* mono) {
  this->mono = mono;
  bleft = leftx;
  btop = topy;
  mode = modeMask;
}

// Gives values u1, u2, u3 at three points; the next execute then sets pendingU from their plane at
// each pixel and drops the plane afterwards.
void Trgn::usePlane(double x1, double y1, double u1, double x2, double y2, double u2, double x3, double y3,
                    double u3) {
  pb = std::make_unique<TplaneBasic>();
  pb->init(x1, y1, u1, x2, y2, u2, x3, y3, u3);
}

void Trgn::polyLine(const Tpoints& points) {
  p.setPolyline(points.data(), points.size());
  mode = modeChain;
}

void Trgn::polyLine(const Tpoints& points, const TiList& counts) {
  if (counts.size() <= 1) {
    polyLine(points);
    return;
  }
  pp.clear();
  p.clear();
  size_t at = 0;
  for (int32_t c : counts) {
    TpixelChain chain;
    // Parts lie one after another in points, so the counts must not be negative or add up to more
    // than its size.
    chain.setPolyline(points.data() + at, static_cast<size_t>(c));
    pp.push_back(std::move(chain));
    at += static_cast<size_t>(c);
  }
  mode = modeChains;
}

void Trgn::line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  p.setLine(x1, y1, x2, y2);
  mode = modeChain;
}

// Sums the signed area between each edge and the x axis. With y growing downward, (0, 0), (10, 0),
// (10, 10), (0, 10) gives -100 and counts as clockwise; a shape without area gives 0 and does not.
bool Trgn::clockwise(const Tpoints& points) {
  double sum = 0;
  size_t n = points.size();
  for (size_t i = 0; i < n; ++i) {
    const TPoint& a = points[i];
    const TPoint& b = points[(i + 1) % n];
    sum += (static_cast<double>(a.y) + b.y) / 2 * (static_cast<double>(b.x) - a.x);
  }
  return sum < 0;
}

bool Trgn::walkRegion(const TpixelEvent& onPixel) {
  if (!hasRegion_ || rg.empty()) return false;
  // Inflating adds a column and a row to each rectangle by itself, so pixels where rectangles
  // adjoin can reach the handler twice.
  const int32_t extra = inflate ? 1 : 0;
  const TplaneBasic* pl = pb.get();
  for (const TRect& r : rg.rects) {
    const int32_t bottom = r.bottom + extra, right = r.right + extra;
    for (int32_t y = r.top; y < bottom; ++y) {
      pendingy = y;
      for (int32_t x = r.left; x < right; ++x) {
        pendingx = x;
        // Without a plane pendingU keeps its earlier value.
        if (pl) pendingU = pl->z(x, y);
        onPixel(this);
      }
    }
  }
  return true;
}

void Trgn::walkChain(const TpixelChain& c, const TpixelEvent& onPixel) {
  int64_t n = c.count();
  const TplaneBasic* pl = pb.get();
  c.walk(clip(), [&](int32_t x, int32_t y, int64_t i) {
    pendingx = x;
    pendingy = y;
    // Without a plane pendingU is the position along the chain, 0 at the first sample and 1 at the
    // last: sample 2 of 6 gives 2 / 5 = 0.4. A single sample gets 0, avoiding a division by zero.
    pendingU = pl ? pl->z(x, y) : n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.0;
    pendingCnt = i;
    onPixel(this);
  });
}

void Trgn::walkMono(const TpixelEvent& onPixel) {
  const TplaneBasic* pl = pb.get();
  for (int32_t r = 0; r < mono->height(); ++r) {
    for (int32_t c = 0; c < mono->width(); ++c) {
      int32_t x = bleft + c, y = btop + r;
      if (clipRgn && !clipRgn->contains(x, y)) continue;
      if (!mono->isWhite(c, r)) continue;
      pendingx = x;
      pendingy = y;
      // The plane is read in the mask's own columns and rows, not in target coordinates as for
      // regions and chains.
      if (pl) pendingU = pl->z(c, r);
      onPixel(this);
    }
  }
}

// Walks the shape set up last. The result is true only for a region walked to its end; lines and
// masks give false even when pixels were visited.
bool Trgn::execute(const TpixelEvent& onPixel) {
  fdoingAline = mode == modeChain || mode == modeChains;
  bool found = false;
  try {
    switch (mode) {
      case modeRegion:
        found = walkRegion(onPixel);
        break;
      case modeChain:
        if (p.count() >= 2) walkChain(p, onPixel);
        break;
      case modeMask:
        walkMono(onPixel);
        break;
      case modeChains:
        for (const TpixelChain& c : pp)
          if (!c.empty()) walkChain(c, onPixel);
        break;
      default:
        break;
    }
  } catch (...) {
    // a failing handler ends the walk; the view goes on with its next shape
  }
  // Done after a failed walk too: lines, masks and planes serve one execute, after which the
  // region is current again. The region itself stays and can be walked once more.
  mode = modeRegion;
  pb.reset();
  fdoingAline = false;
  return found;
}

// ---------------------------------------------------------------- TlineRgn

TlineRgn::TlineRgn() = default;
TlineRgn::~TlineRgn() = default;

void TlineRgn::setClip(const TRect* box) {
  if (box) clipRgn = *box;
  else clipRgn.reset();
}

// Thin lines: the chains are kept whole here and cut to the clip in execute.
void TlineRgn::polyLine(const Tpoints& points, const TiList& counts) {
  chains_.clear();
  thick_.reset();
  if (counts.size() <= 1) {
    TpixelChain c;
    c.setPolyline(points.data(), points.size());
    chains_.push_back(std::move(c));
    mode = modeChain;
    return;
  }
  size_t at = 0;
  for (int32_t n : counts) {
    TpixelChain c;
    c.setPolyline(points.data() + at, static_cast<size_t>(n));
    chains_.push_back(std::move(c));
    at += static_cast<size_t>(n);
  }
  mode = modeChains;
}

void TlineRgn::polyLine(const Tpoints& points, const TiList& counts, int32_t width) {
  TPen pen;
  pen.color = clWhite;
  pen.width = width;
  polyLine(points, counts, pen);
}

// Draws the line into a mask whose white pixels execute then visits. With modeThick set first, an
// early return leaves no mask and execute visits nothing.
void TlineRgn::polyLine(const Tpoints& points, const TiList& counts, const TPen& pen) {
  chains_.clear();
  thick_.reset();
  mode = modeThick;
  if (points.empty()) return;
  // A pen here has no plain or extended kind to tell apart: every pen is taken as a plain
  // one, its own width, 0 counting as 1.
  int32_t width = std::max(1, pen.width);
  // Half the width rounded up, so 5 gives 3 pixels on each side; the further 1 at right and bottom
  // is there because those sides are exclusive.
  int32_t grow = (width + 1) / 2;
  TRect box = pointsBox(points.data(), points.size());
  box = TRect{box.left - grow, box.top - grow, box.right + grow + 1, box.bottom + grow + 1};
  if (clipRgn) box = clippedTo(box, *clipRgn);
  if (box.isEmpty()) return;
  // the mask covers the work box only: a line far larger than the clip costs the clip
  thick_ = std::make_unique<TbitmapMono>();
  thick_->setSize(box.width(), box.height());
  // A size that did not take means there is no usable mask to draw on.
  if (thick_->width() != box.width() || thick_->height() != box.height()) {
    thick_.reset();
    return;
  }
  // Keeps the mask's origin, which execute adds back to each pixel.
  work_ = box;
  TCanvas& cv = thick_->getBMdc();
  thick_->fillBlack();
  TPen white = pen;
  white.color = clWhite;
  white.width = width;
  cv.pen = white;
  Tpoints shifted(points);
  // The mask starts at (0, 0), so the points move by the work box's corner.
  for (TPoint& p : shifted) {
    p.x -= box.left;
    p.y -= box.top;
  }
  TiList parts = counts;
  polylineParts(cv, shifted, parts);
}

// Reports the line's pixels through pendingx, pendingy and pendingU; the result is false in every
// case and says nothing about pixels found.
bool TlineRgn::execute(const TpixelEvent& onPixel) {
  try {
    if (mode == modeThick) {
      if (thick_) {
        for (int32_t r = 0; r < thick_->height(); ++r)
          for (int32_t c = 0; c < thick_->width(); ++c) {
            if (!thick_->isWhite(c, r)) continue;
            pendingx = work_.left + c;
            pendingy = work_.top + r;
            pendingU = 0;
            onPixel(this);
          }
      }
    } else {
      const TRect* clip = clipRgn ? &*clipRgn : nullptr;
      for (const TpixelChain& ch : chains_) {
        int64_t m = ch.count();
        ch.walk(clip, [&](int32_t x, int32_t y, int64_t i) {
          pendingx = x;
          pendingy = y;
          // Divided by the count itself, so the value stays below 1: the last of 6 samples gets 5
          // / 6. Thick lines have no such position and report 0.
          pendingU = static_cast<double>(i) / static_cast<double>(m);
          pendingCnt = i;
          onPixel(this);
        });
      }
    }
  } catch (...) {
    // as with Trgn: a failing handler ends the walk quietly
  }
  // the chains walked are gone; a thick line's mask stays for another walk until the next line
  chains_.clear();
  return false;
}
