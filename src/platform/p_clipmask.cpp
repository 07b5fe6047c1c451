#include "platform/p_clipmask.h"

#include "platform/p_qt.h"

#include <algorithm>
#include <atomic>
#include <cmath>

// the clip drawn by a painter of its own onto a picture of the box, read back
static bool paintedClipMask(TCanvas& canvas, const TRect& box, std::vector<uint8_t>& inside) {
  QPainter& p = canvas.impl()->painter();
  if (!p.isActive() || !p.hasClipping()) return false;
  inside.assign(static_cast<size_t>(std::max(0, box.width())) * std::max(0, box.height()), 0);
  if (box.isEmpty()) return true;
  // the clip rasterised the way the painter applies it: aliased, in device pixels
  QPainterPath clip = p.transform().map(p.clipPath());
  QImage m(box.width(), box.height(), QImage::Format_RGB32);
  m.fill(Qt::black);
  {
    QPainter mp(&m);
    mp.translate(-box.left, -box.top);
    mp.setClipPath(clip);
    mp.fillRect(QRect(box.left, box.top, box.width(), box.height()), Qt::white);
  }
  for (int y = 0; y < box.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(m.constScanLine(y));
    uint8_t* out = inside.data() + static_cast<size_t>(y) * box.width();
    for (int x = 0; x < box.width(); ++x) out[x] = qRed(row[x]) > 127 ? 1 : 0;
  }
  return true;
}

bool drawsPlainDevicePixels(TCanvas& canvas) {
  const QPainter& p = canvas.impl()->painterToRead();
  return p.isActive() && p.transform().isIdentity() && p.compositionMode() == QPainter::CompositionMode_SourceOver;
}

bool clipMask(TCanvas& canvas, const TRect& box, std::vector<uint8_t>& inside) {
  if (!canvas.impl()->active() || !canvas.impl()->clipping()) return false;
  // a clip the canvas followed as it was set is read from its runs, without a picture
  TclipRuns runs;
  if (!canvas.impl()->clip.known || box.isEmpty() || !clipRuns(canvas, box, runs))
    return paintedClipMask(canvas, box, inside);
  inside.assign(static_cast<size_t>(box.width()) * box.height(), 0);
  for (int y = box.top; y < box.bottom; ++y) {
    uint8_t* row = inside.data() + static_cast<size_t>(y - box.top) * box.width();
    for (int k = runs.begin(y); k < runs.end(y); k += 2)
      std::fill(row + (runs.xs[k] - box.left), row + (runs.xs[k + 1] - box.left), uint8_t{1});
  }
  return true;
}

namespace {

struct Crossing {
  int row;
  int x;    // the first pixel at or right of the crossing
  int dir;
};

// the runs of an outline in device pixels
void scanPath(TCanvas& canvas, const QPainterPath& clip, const TRect& box, TclipRuns& runs) {
  const int rows = std::max(0, box.height());
  const bool winding = clip.fillRule() == Qt::WindingFill;
  for (int i = 0; i < clip.elementCount(); ++i)
    if (clip.elementAt(i).isCurveTo()) {
      // curves are flattened by the painter's own steps: take its pixels and read the runs
      std::vector<uint8_t> inside;
      paintedClipMask(canvas, box, inside);
      for (int y = box.top; y < box.bottom; ++y) {
        runs.first[static_cast<size_t>(y - box.top)] = static_cast<int>(runs.xs.size());
        const uint8_t* row = inside.data() + static_cast<size_t>(y - box.top) * box.width();
        for (int x = 0; x < box.width();) {
          if (!row[x]) {
            ++x;
            continue;
          }
          const int from = x;
          while (x < box.width() && row[x]) ++x;
          runs.xs.insert(runs.xs.end(), {box.left + from, box.left + x});
        }
      }
      runs.first[static_cast<size_t>(rows)] = static_cast<int>(runs.xs.size());
      return;
    }
  scanRings(clip.toSubpathPolygons(), winding, box, runs);
}

}  // namespace

// The painter scan-converts its clip in fixed point: corners in 1/64 pixel, the edges'
// positions on the rows' centres in 1/65536 pixel, stepped from row to row. The same
// arithmetic here gives the same pixels where a centre lies on an edge.
void scanRings(const QList<QPolygonF>& rings, bool winding, const TRect& box, TclipRuns& runs) {
  runs.box = box;
  runs.first.assign(static_cast<size_t>(std::max(0, box.height())) + 1, 0);
  runs.xs.clear();
  const int rows = std::max(0, box.height());
  thread_local std::vector<Crossing> crossings;
  crossings.clear();
  for (const QPolygonF& ring : rings) {
    const int n = static_cast<int>(ring.size());
    for (int i = 0; i < n; ++i) {
      int64_t ax = std::llround(ring[i].x() * 64), ay = std::llround(ring[i].y() * 64);
      int64_t bx = std::llround(ring[(i + 1) % n].x() * 64), by = std::llround(ring[(i + 1) % n].y() * 64);
      if (ay == by) continue;
      int dir = 1;
      if (ay > by) {
        std::swap(ax, bx);
        std::swap(ay, by);
        dir = -1;
      }
      const int top = static_cast<int>(std::max<int64_t>(box.top, (ay + 32) >> 6));
      const int bottom = static_cast<int>(std::min<int64_t>(box.bottom - 1, (by - 32) >> 6));
      if (top > bottom) continue;
      const int64_t aFP = 32768 + ax * 1024;
      int64_t slopeFP = 0, xFP = aFP;
      if (bx != ax) {
        slopeFP = static_cast<int64_t>(static_cast<double>(bx - ax) / static_cast<double>(by - ay) * 65536.0);
        xFP = aFP + ((slopeFP * ((static_cast<int64_t>(top) << 16) + 32768 - ay * 1024)) >> 16);
      }
      for (int y = top; y <= bottom; ++y, xFP += slopeFP)
        crossings.push_back(Crossing{y, static_cast<int>(xFP >> 16), dir});
    }
  }
  // in order of row, then of x: dealt to their rows, then each row's few put in order. The
  // order of crossings at one x leaves the same runs (touching runs join).
  thread_local std::vector<Crossing> sorted;
  thread_local std::vector<size_t> rowEnd;
  rowEnd.assign(static_cast<size_t>(rows) + 1, 0);
  for (const Crossing& c : crossings) ++rowEnd[static_cast<size_t>(c.row - box.top) + 1];
  for (size_t r = 1; r < rowEnd.size(); ++r) rowEnd[r] += rowEnd[r - 1];
  sorted.resize(crossings.size());
  for (const Crossing& c : crossings) sorted[rowEnd[static_cast<size_t>(c.row - box.top)]++] = c;
  // rowEnd[r] now ends row r, and so starts row r + 1
  auto byX = [](const Crossing& l, const Crossing& r) { return l.x < r.x; };
  for (size_t r = 0, from = 0; r < static_cast<size_t>(rows); from = rowEnd[r], ++r) {
    if (rowEnd[r] - from > 16) {
      std::sort(sorted.begin() + static_cast<ptrdiff_t>(from), sorted.begin() + static_cast<ptrdiff_t>(rowEnd[r]), byX);
      continue;
    }
    for (size_t i = from + 1; i < rowEnd[r]; ++i)
      for (size_t j = i; j > from && byX(sorted[j], sorted[j - 1]); --j) std::swap(sorted[j], sorted[j - 1]);
  }
  crossings.swap(sorted);
  size_t k = 0;
  for (int y = box.top; y < box.bottom; ++y) {
    const size_t row = static_cast<size_t>(y - box.top);
    runs.first[row] = static_cast<int>(runs.xs.size());
    int count = 0, enter = 0;
    for (; k < crossings.size() && crossings[k].row == y; ++k) {
      const bool inBefore = winding ? count != 0 : (count & 1);
      count += crossings[k].dir;
      const bool inAfter = winding ? count != 0 : (count & 1);
      if (!inBefore && inAfter) enter = crossings[k].x;
      if (inBefore && !inAfter) {
        const int x0 = std::max(box.left, enter), x1 = std::min(box.right, crossings[k].x);
        if (x1 <= x0) continue;
        // runs that touch join
        if (static_cast<int>(runs.xs.size()) > runs.first[row] && runs.xs.back() >= x0)
          runs.xs.back() = std::max(runs.xs.back(), x1);
        else {
          runs.xs.push_back(x0);
          runs.xs.push_back(x1);
        }
      }
    }
  }
  runs.first[static_cast<size_t>(rows)] = static_cast<int>(runs.xs.size());
}

namespace {

// the runs cut to a region's rectangles
void narrowRuns(TclipRuns& runs, const QRegion& region) {
  const TRect& box = runs.box;
  std::vector<int> xs;
  std::vector<int> first(runs.first.size(), 0);
  std::vector<std::pair<int, int>> spans;
  for (int y = box.top; y < box.bottom; ++y) {
    first[static_cast<size_t>(y - box.top)] = static_cast<int>(xs.size());
    spans.clear();
    for (const QRect& r : region)
      if (r.top() <= y && y <= r.bottom()) spans.emplace_back(r.left(), r.right() + 1);
    std::sort(spans.begin(), spans.end());
    for (int k = runs.begin(y); k < runs.end(y); k += 2)
      for (const auto& [l, r] : spans) {
        const int x0 = std::max(runs.xs[k], l), x1 = std::min(runs.xs[k + 1], r);
        if (x1 <= x0) continue;
        if (static_cast<int>(xs.size()) > first[static_cast<size_t>(y - box.top)] && xs.back() >= x0)
          xs.back() = std::max(xs.back(), x1);
        else
          xs.insert(xs.end(), {x0, x1});
      }
  }
  first.back() = static_cast<int>(xs.size());
  runs.xs.swap(xs);
  runs.first.swap(first);
}

}  // namespace

uint64_t newClipStateId() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

namespace {
std::atomic<bool> keptBack{true};
}  // namespace

bool polygonClipsKeptBack() { return keptBack.load(std::memory_order_relaxed); }
void setPolygonClipsKeptBack(bool on) { keptBack.store(on, std::memory_order_relaxed); }

namespace {
std::atomic<bool> savesKeptBack{true};
}  // namespace

bool painterSavesKeptBack() { return savesKeptBack.load(std::memory_order_relaxed); }
void setPainterSavesKeptBack(bool on) { savesKeptBack.store(on, std::memory_order_relaxed); }

namespace {
std::atomic<bool> keepMoved{true};
}  // namespace

bool keepMovedOutlines() { return keepMoved.load(std::memory_order_relaxed); }
void setKeepMovedOutlines(bool on) { keepMoved.store(on, std::memory_order_relaxed); }

namespace {

// The runs of the last few outlines scanned, kept moved to the origin by whole pixels: the
// painter's fixed-point steps give the same pixels for an outline moved by whole pixels, moved
// as much, so a fill that clips a second picture to the same rings elsewhere (a band drawn in a
// picture of its own) reads them without scanning the outline again. Only outlines of whole
// pixels and of a modest size are kept, their runs over their whole extent.
struct TmovedOutline {
  bool winding = false;
  std::vector<int> key;    // each element's type and place less the first element's
  TRect extent;            // of the runs, moved to the origin
  TclipRuns runs;          // moved to the origin
};

bool movedKey(const QPainterPath& outline, std::vector<int>& key, TPoint& offset) {
  const int n = outline.elementCount();
  if (n == 0) return false;
  key.clear();
  key.reserve(static_cast<size_t>(n) * 3);
  const QPainterPath::Element& first = outline.elementAt(0);
  if (!(std::abs(first.x) < 1e8 && std::abs(first.y) < 1e8)) return false;
  offset = TPoint{static_cast<int>(first.x), static_cast<int>(first.y)};
  for (int i = 0; i < n; ++i) {
    const QPainterPath::Element& e = outline.elementAt(i);
    const double x = e.x - offset.x, y = e.y - offset.y;
    if (!(std::abs(x) < 1024 && std::abs(y) < 1024) || x != std::floor(x) || y != std::floor(y) ||
        e.x != x + offset.x || e.y != y + offset.y)
      return false;
    key.insert(key.end(), {static_cast<int>(e.type), static_cast<int>(x), static_cast<int>(y)});
  }
  return true;
}

// the outline's runs over its whole extent, moved back by offset, from the kept moved runs,
// worked out and kept when none are
void movedOutlineRuns(const QPainterPath& outline, const std::vector<int>& key, TPoint offset, const TRect& whole,
                      TclipRuns& runs) {
  thread_local TmovedOutline kept[2];
  thread_local int older = 0;
  const bool winding = outline.fillRule() == Qt::WindingFill;
  TmovedOutline* hit = nullptr;
  for (TmovedOutline& k : kept)
    if (k.winding == winding && k.key == key) hit = &k;
  if (!hit) {
    hit = &kept[older];
    older = 1 - older;
    hit->winding = winding;
    hit->key = key;
    hit->extent = TRect{whole.left - offset.x, whole.top - offset.y, whole.right - offset.x, whole.bottom - offset.y};
    QList<QPolygonF> rings = outline.toSubpathPolygons();
    for (QPolygonF& ring : rings) ring.translate(-offset.x, -offset.y);
    scanRings(rings, winding, hit->extent, hit->runs);
  }
  runs = hit->runs;
}

// The runs of a box cut from the outline's runs over its extent in the raster, worked out
// once for each state of the clip: a row's crossings are found from the edges alone (the
// stepping from row to row is exact), so the runs of any box are those of a larger box cut
// to its columns. false, leaving runs as they are, when the box reaches past what is kept
// or the outline has curves (their runs depend on the box).
bool cutFromOutlineRuns(TCanvas& canvas, const TclipState& kept, const TRect& box, TclipRuns& runs) {
  TclipOutlineRuns& whole = canvas.impl()->outlineRuns;
  const TDIBSection& raster = canvas.target();
  if (whole.id != kept.id || kept.id == 0) {
    whole.id = kept.id;
    whole.ok = false;
    for (int i = 0; i < kept.outline.elementCount(); ++i)
      if (kept.outline.elementAt(i).isCurveTo()) return false;
    const QRectF r = kept.outline.boundingRect();
    if (!(r.width() < 1e7 && r.height() < 1e7)) return false;
    TRect extent{static_cast<int>(std::floor(std::max(r.left(), -1e7))) - 1,
                 static_cast<int>(std::floor(std::max(r.top(), -1e7))) - 1,
                 static_cast<int>(std::ceil(std::min(r.right(), 1e7))) + 1,
                 static_cast<int>(std::ceil(std::min(r.bottom(), 1e7))) + 1};
    const TRect unclamped = extent;
    whole.offset = TPoint{0, 0};
    extent = TRect{std::max(extent.left, 0), std::max(extent.top, 0), std::min(extent.right, raster.width()),
                   std::min(extent.bottom, raster.height())};
    if (extent.right < extent.left || extent.bottom < extent.top) extent = TRect{0, 0, 0, 0};
    thread_local std::vector<int> key;
    TPoint offset;
    if (!extent.isEmpty() && keepMovedOutlines() && movedKey(kept.outline, key, offset)) {
      // over the whole extent: the cut below keeps to the raster
      movedOutlineRuns(kept.outline, key, offset, unclamped, whole.runs);
      whole.offset = offset;
    } else {
      whole.runs.box = extent;
      whole.runs.first.assign(static_cast<size_t>(std::max(0, extent.height())) + 1, 0);
      whole.runs.xs.clear();
      if (!extent.isEmpty()) scanRings(kept.outline.toSubpathPolygons(), kept.outline.fillRule() == Qt::WindingFill,
                                       extent, whole.runs);
    }
    whole.ok = true;
  }
  if (!whole.ok) return false;
  // the box must not reach outside the raster where the outline may have pixels
  const TPoint o = whole.offset;
  const TRect e{whole.runs.box.left + o.x, whole.runs.box.top + o.y, whole.runs.box.right + o.x,
                whole.runs.box.bottom + o.y};
  if (box.left < 0 || box.top < 0 || box.right > raster.width() || box.bottom > raster.height()) return false;
  // the rows the kept runs have, each run cut to the box's columns, written in place: as many
  // as the kept rows hold at most
  const int y0 = std::clamp(e.top, box.top, box.bottom), y1 = std::clamp(e.bottom, y0, box.bottom);
  int* const first = runs.first.data();
  const int* const keptFirst = whole.runs.first.data();
  const int* const keptXs = whole.runs.xs.data();
  runs.xs.resize(y1 > y0 ? static_cast<size_t>(keptFirst[y1 - e.top] - keptFirst[y0 - e.top]) : 0);
  int* const out = runs.xs.data();
  int n = 0;
  std::fill(first, first + (y0 - box.top), 0);
  for (int y = y0; y < y1; ++y) {
    first[y - box.top] = n;
    for (int k = keptFirst[y - e.top]; k < keptFirst[y - e.top + 1]; k += 2) {
      const int x0 = std::max(keptXs[k] + o.x, box.left), x1 = std::min(keptXs[k + 1] + o.x, box.right);
      if (x0 >= x1) continue;
      out[n++] = x0;
      out[n++] = x1;
    }
  }
  std::fill(first + (y1 - box.top), first + box.height() + 1, n);
  runs.xs.resize(static_cast<size_t>(n));
  return true;
}

}  // namespace

bool clipRuns(TCanvas& canvas, const TRect& box, TclipRuns& runs) {
  if (!canvas.impl()->active() || !canvas.impl()->clipping()) return false;
  const TclipState& kept = canvas.impl()->clip;
  runs.box = box;
  runs.first.assign(static_cast<size_t>(std::max(0, box.height())) + 1, 0);
  runs.xs.clear();
  runs.exact = kept.on && kept.known;
  if (box.isEmpty()) return true;
  if (!runs.exact) {
    QPainter& p = canvas.impl()->painter();
    scanPath(canvas, p.transform().map(p.clipPath()), box, runs);
    return true;
  }
  if (kept.hasOutline) {
    if (!cutFromOutlineRuns(canvas, kept, box, runs)) scanPath(canvas, kept.outline, box, runs);
  } else {
    for (int y = box.top; y < box.bottom; ++y) {
      runs.first[static_cast<size_t>(y - box.top)] = static_cast<int>(runs.xs.size());
      runs.xs.insert(runs.xs.end(), {box.left, box.right});
    }
    runs.first.back() = static_cast<int>(runs.xs.size());
  }
  for (const QRegion& r : kept.narrowed) narrowRuns(runs, r);
  return true;
}
