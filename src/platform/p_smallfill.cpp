#include "platform/p_smallfill.h"

#include "platform/p_clipmask.h"
#include "platform/p_qt.h"
#include "platform/p_thinpoly.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {
// About a 1920 × 1080 picture's worth. A solid fill is bound by memory, so the pool's threads
// gain little even on a big one, and each fill waits for the slowest of them to be woken:
// bench/platform.cpp found fills of up to 1.26 million pixels 5 to 40 times faster here than
// through the pool (wall time, eight shared cores). Beyond the limit the painter has them.
std::atomic<int64_t> smallLimit{int64_t{1} << 21};

// the painter draws opaque, aliased and untransformed into the canvas's own 24-bit picture
bool plainPicture(TCanvas::Impl& impl) {
  const QPainter& p = impl.painterToRead();
  return p.isActive() && p.device() == &impl.image && impl.image.format() == QImage::Format_BGR888 &&
         p.transform().type() == QTransform::TxNone && p.opacity() == 1.0 &&
         p.compositionMode() == QPainter::CompositionMode_SourceOver && !p.testRenderHint(QPainter::Antialiasing);
}

std::atomic<bool> thinHere{true};

// whether the painter draws a stroke with the pen as its one-pixel aliased line: width 0 or 1
// (both untransformed to a pixel, at full strength), an opaque colour, solid or dashed
bool thinPen(const QPen& pen) {
  return thinHere.load(std::memory_order_relaxed) && pen.style() != Qt::NoPen &&
         (pen.widthF() == 0 || pen.widthF() == 1) && pen.brush().style() == Qt::SolidPattern && pen.color().alpha() == 255;
}

// the pen's dashes as the stepper takes them, kept in dashes; nullptr for a solid line
const thinpoly::Dashes* thinDashes(const QPen& pen, thinpoly::Dashes& dashes) {
  if (pen.style() == Qt::SolidLine) return nullptr;
  return dashes.set(pen.dashPattern(), pen.dashOffset()) ? &dashes : nullptr;
}

// The box of a picture of width × height a one-pixel stroke along the points can light (a
// capped end reaches a pixel beyond its point; two pixels are allowed for), or an empty box;
// false when the stroke is not one to step here.
bool thinStrokeBox(const TPoint* pts, int count, int width, int height, TRect& box) {
  if (count < 2 || smallLimit.load(std::memory_order_relaxed) == 0) return false;
  const TRect bounds = pointsBox(pts, static_cast<size_t>(count));
  const int x0 = bounds.left, y0 = bounds.top, x1 = bounds.right, y1 = bounds.bottom;
  // points far out, as a map zoomed in a long way gives, stay with the painter
  constexpr int far = 1 << 24;
  if (x0 < -far || y0 < -far || x1 > far || y1 > far) return false;
  box = TRect{std::max(0, x0 - 2), std::max(0, y0 - 2), std::min(width, x1 + 3), std::min(height, y1 + 3)};
  return true;
}

uint8_t* pictureBits(QImage& image) {
  // the picture's memory is the raster's own: reached through constBits so that the image
  // is never copied away from it
  return const_cast<uint8_t*>(image.constBits());
}
}  // namespace

int64_t smallFillPixels() { return smallLimit.load(std::memory_order_relaxed); }
void setSmallFillPixels(int64_t pixels) { smallLimit.store(std::max<int64_t>(0, pixels), std::memory_order_relaxed); }

bool fillPolygonHere(TCanvas& canvas, const TPoint* pts, int count, bool winding) {
  return fillPolygonsHere(canvas, pts, &count, 1, winding);
}

bool fillPolygonsHere(TCanvas& canvas, const TPoint* pts, const int* counts, int ringCount, bool winding) {
  const TBrush& brush = canvas.brush;
  int count = 0;
  for (int i = 0; i < ringCount; ++i) count += std::max(0, counts[i]);
  if (count < 3 || brush.style != TBrushStyle::bsSolid || brush.color == clNone) return false;
  TCanvas::Impl& impl = *canvas.impl();
  QImage& image = impl.image;
  if (!plainPicture(impl)) return false;
  const TRect bounds = pointsBox(pts, static_cast<size_t>(count));
  const int x0 = bounds.left, y0 = bounds.top, x1 = bounds.right, y1 = bounds.bottom;
  // a pixel is filled when its centre lies inside, so none reaches the last row or column
  const TRect box{std::max(0, x0), std::max(0, y0), std::min(image.width(), x1), std::min(image.height(), y1)};
  if (box.isEmpty()) return true;
  // below the pool's batch of 96 rows the painter stays on this thread, but the scan here is
  // still the quicker (bench/platform.cpp), so every small fill is done here
  if (static_cast<int64_t>(box.width()) * box.height() > smallFillPixels()) return false;
  thread_local TclipRuns clip, fill;
  const bool clipped = impl.clipping();
  if (clipped && (!clipRuns(canvas, box, clip) || !clip.exact)) return false;
  fillRuns(pts, counts, ringCount, winding, box, fill);
  const QColor q = toQColor(brush.color);
  const uint8_t bgr[3] = {static_cast<uint8_t>(q.blue()), static_cast<uint8_t>(q.green()), static_cast<uint8_t>(q.red())};
  uint8_t* const bits = pictureBits(image);
  const qsizetype stride = image.bytesPerLine();
  // one row of the colour as wide as the box, copied into each run
  thread_local std::vector<uint8_t> colourRow;
  colourRow.resize(static_cast<size_t>(box.width()) * 3);
  for (size_t i = 0; i < colourRow.size(); i += 3) std::memcpy(colourRow.data() + i, bgr, 3);
  auto put = [&](uint8_t* row, int from, int to) {
    std::memcpy(row + from * 3, colourRow.data(), static_cast<size_t>(to - from) * 3);
  };
  for (int y = box.top; y < box.bottom; ++y) {
    uint8_t* row = bits + y * stride;
    if (!clipped) {
      for (int k = fill.begin(y); k < fill.end(y); k += 2) put(row, fill.xs[k], fill.xs[k + 1]);
      continue;
    }
    // both lists ascending: walk them together
    int a = fill.begin(y), b = clip.begin(y);
    const int ae = fill.end(y), be = clip.end(y);
    while (a < ae && b < be) {
      const int from = std::max(fill.xs[a], clip.xs[b]), to = std::min(fill.xs[a + 1], clip.xs[b + 1]);
      if (from < to) put(row, from, to);
      if (fill.xs[a + 1] < clip.xs[b + 1]) a += 2;
      else b += 2;
    }
  }
  return true;
}

void fillRuns(const TPoint* pts, const int* counts, int ringCount, bool winding, const TRect& box, TclipRuns& runs) {
  // rings of fewer than two points are left out, as the painter's path leaves them
  QList<QPolygonF> rings;
  for (int i = 0, k = 0; i < ringCount; k += std::max(0, counts[i]), ++i) {
    if (counts[i] < 2) continue;
    QPolygonF& ring = rings.emplace_back();
    ring.reserve(counts[i]);
    for (int j = 0; j < counts[i]; ++j) ring << QPointF(pts[k + j].x, pts[k + j].y);
  }
  scanRings(rings, winding, box, runs);
}

bool clipIsWithinRings(TCanvas& canvas, const TPoint* pts, const int* counts, int ringCount, bool winding) {
  const TCanvas::Impl& impl = *canvas.impl();
  const TclipState& kept = impl.clip;
  if (!impl.painterAsIs().isActive() || !impl.clipping() || !kept.on || !kept.known || !kept.hasOutline)
    return false;
  const QPainterPath& outline = kept.outline;
  if ((outline.fillRule() == Qt::WindingFill) != winding) return false;
  // each ring as the canvas adds a polygon to a clip: a move, a line to each further point and
  // a closing line back to the first
  int at = 0, k = 0;
  for (int i = 0; i < ringCount; ++i) {
    if (counts[i] < 3) return false;
    for (int j = 0; j < counts[i]; ++j, ++at) {
      if (at >= outline.elementCount()) return false;
      const QPainterPath::Element& e = outline.elementAt(at);
      if (e.type != (j == 0 ? QPainterPath::MoveToElement : QPainterPath::LineToElement) ||
          e.x != pts[k + j].x || e.y != pts[k + j].y)
        return false;
    }
    if (!(pts[k] == pts[k + counts[i] - 1])) {
      if (at >= outline.elementCount()) return false;
      const QPainterPath::Element& e = outline.elementAt(at++);
      if (!e.isLineTo() || e.x != pts[k].x || e.y != pts[k].y) return false;
    }
    k += counts[i];
  }
  return at == outline.elementCount();
}

bool frameHere(TCanvas& canvas, const TRect& r) {
  const TPen& pen = canvas.pen;
  if (smallFillPixels() == 0) return false;
  if (pen.style != TPenStyle::psSolid || pen.width > 1 || !pen.dashes.empty() || pen.color == clNone) return false;
  // a frame one pixel wide or high is a line to the painter
  if (r.width() < 2 || r.height() < 2) return false;
  TCanvas::Impl& impl = *canvas.impl();
  if (!plainPicture(impl)) return false;
  QImage& image = impl.image;
  // a frame reaching out of the picture is cut by the painter's line clipping, which can
  // drop a corner: the painter keeps those
  if (r.left < 0 || r.top < 0 || r.right > image.width() || r.bottom > image.height()) return false;
  const TRect box = r;
  thread_local TclipRuns clip;
  const bool clipped = impl.clipping();
  if (clipped && (!clipRuns(canvas, box, clip) || !clip.exact)) return false;
  const QColor q = toQColor(pen.color);
  const uint8_t bgr[3] = {static_cast<uint8_t>(q.blue()), static_cast<uint8_t>(q.green()), static_cast<uint8_t>(q.red())};
  uint8_t* const bits = pictureBits(image);
  const qsizetype stride = image.bytesPerLine();
  // [from, to) of row y, cut to the clip
  auto put = [&](int y, int from, int to) {
    uint8_t* row = bits + y * stride;
    auto write = [&](int a, int b) {
      for (int x = a; x < b; ++x) std::memcpy(row + x * 3, bgr, 3);
    };
    if (!clipped) return write(from, to);
    for (int k = clip.begin(y); k < clip.end(y); k += 2) {
      const int a = std::max(from, clip.xs[k]), b = std::min(to, clip.xs[k + 1]);
      if (a < b) write(a, b);
    }
  };
  for (int y = box.top; y < box.bottom; ++y) {
    if (y == r.top || y == r.bottom - 1) {
      put(y, box.left, box.right);
      continue;
    }
    put(y, r.left, r.left + 1);
    put(y, r.right - 1, r.right);
  }
  return true;
}

namespace {
// The 32-bit pictures strokes are laid on, kept per thread, each the size of a picture
// stroked (the painter clips at the picture's edges, so the two must be the same size). Each
// stroke is laid in a colour of its own, a count that goes up by one a stroke, so that no
// picture needs clearing: the pixels of that colour are the stroke's.
struct StrokeScratch {
  QImage image;
  QPainter painter;   // kept open on the image: opening a painter costs more than a short stroke
  uint32_t last = 0;
  ~StrokeScratch() {
    if (painter.isActive()) painter.end();
  }
};

StrokeScratch* strokeScratch(int width, int height) {
  // a picture larger than a 3840 × 2160 screen (a print, an export) is left to the painter
  // rather than kept twice over at 4 bytes a pixel
  if (static_cast<int64_t>(width) * height > int64_t{3840} * 2160) return nullptr;
  thread_local std::vector<std::unique_ptr<StrokeScratch>> kept;
  for (size_t i = 0; i < kept.size(); ++i)
    if (kept[i]->image.width() == width && kept[i]->image.height() == height) {
      std::rotate(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(i), kept.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return kept.front().get();
    }
  auto made = std::make_unique<StrokeScratch>();
  made->image = QImage(width, height, QImage::Format_RGB32);
  if (made->image.isNull()) return nullptr;
  made->image.fill(0u);
  if (!made->painter.begin(&made->image)) return nullptr;
  if (kept.size() >= 3) kept.pop_back();
  kept.insert(kept.begin(), std::move(made));
  return kept.front().get();
}

// The box of the picture a stroke of the pen along the points can reach, or an empty box when
// the stroke is not one to lay here.
TRect strokeBox(const QPen& pen, const TPoint* pts, int count, int width, int height) {
  if (count < 2 || smallFillPixels() == 0) return TRect{};
  if (pen.style() == Qt::NoPen || pen.brush().style() != Qt::SolidPattern || pen.color().alpha() != 255) return TRect{};
  if (pen.joinStyle() == Qt::MiterJoin && pen.miterLimit() > 2) return TRect{};
  const TRect bounds = pointsBox(pts, static_cast<size_t>(count));
  const int x0 = bounds.left, y0 = bounds.top, x1 = bounds.right, y1 = bounds.bottom;
  // points far out, as a map zoomed in a long way gives, stay with the painter
  constexpr int far = 1 << 24;
  if (x0 < -far || y0 < -far || x1 > far || y1 > far) return TRect{};
  // the reach of a stroke beyond its points: half the width at a round join or cap, under
  // 0.71 widths at a square cap, up to two widths at a mitred join (the toolkit's mitre limit
  // counts in widths and is 2)
  const double w = std::max(1.0, pen.widthF());
  const double k = pen.joinStyle() == Qt::MiterJoin ? 2 : pen.capStyle() == Qt::SquareCap ? 0.75 : 0.5;
  const int reach = static_cast<int>(std::ceil(k * w)) + 2;
  const TRect box{std::max(0, x0 - reach), std::max(0, y0 - reach), std::min(width, x1 + reach + 1),
                  std::min(height, y1 + reach + 1)};
  const int64_t area = static_cast<int64_t>(box.width()) * box.height();
  if (box.isEmpty() || area > smallFillPixels()) return TRect{};
  // the box is read back whole, so a long slanted stroke, which covers little of its box,
  // goes to the painter: the pool's wake costs less than reading a screenful
  int64_t length = 0;
  for (int i = 1; i < count; ++i)
    length += std::abs(static_cast<int64_t>(pts[i].x) - pts[i - 1].x) + std::abs(static_cast<int64_t>(pts[i].y) - pts[i - 1].y);
  if (area > (int64_t{1} << 16) && area > 64 * length * (static_cast<int64_t>(std::ceil(w)) + 2)) return TRect{};
  return box;
}

// Makes room for strokes' marks: the count starts again, on a cleared picture, when it would
// run out among them.
void markRoom(StrokeScratch& scratch, int strokes) {
  if (scratch.last + static_cast<uint32_t>(strokes) <= 0xFFFFFFu) return;
  scratch.painter.end();
  scratch.image.fill(0u);
  scratch.painter.begin(&scratch.image);
  scratch.last = 0;
}

// whether any of n marks (n at most 16) lies in [first, first + count): most of a stroke's
// box is not the stroke's, so blocks of it are passed over at once
inline bool anyMarked(const uint32_t* m, int n, uint32_t first, uint32_t count) {
  if (n == 16) {
    unsigned any = 0;
    for (int i = 0; i < 16; ++i) any |= (m[i] - first) < count;
    return any != 0;
  }
  for (int i = 0; i < n; ++i)
    if (m[i] - first < count) return true;
  return false;
}

// Lays the stroke on the picture's scratch; the colour its pixels there take.
uint32_t layStroke(StrokeScratch& scratch, QPen pen, const TPoint* pts, int count) {
  const uint32_t mark = 0xFF000000u | ++scratch.last;
  if (thinPen(pen)) {
    // the painter's pixels, written as it would write them
    uint8_t* const bits = pictureBits(scratch.image);
    const qsizetype stride = scratch.image.bytesPerLine();
    thread_local thinpoly::Dashes kept;
    thinPolylinePixels(
        pts, count, pen.capStyle() != Qt::FlatCap, scratch.image.width(), scratch.image.height(),
        [&](int x, int y) { reinterpret_cast<uint32_t*>(bits + y * stride)[x] = mark; }, thinDashes(pen, kept));
    return mark;
  }
  pen.setColor(QColor::fromRgb(mark));
  thread_local QPolygon poly;
  poly.resize(count);
  for (int i = 0; i < count; ++i) poly.setPoint(i, pts[i].x, pts[i].y);
  scratch.painter.setPen(pen);
  scratch.painter.drawPolyline(poly);
  return mark;
}
}  // namespace

bool thinPolylinesHere() { return thinHere.load(std::memory_order_relaxed); }
void setThinPolylinesHere(bool on) { thinHere.store(on, std::memory_order_relaxed); }

bool thinStrokeSteppedHere(const TPoint* pts, int count, int width, int height, bool clipped) {
  // the tests thinStrokeHere makes before it steps
  TRect box;
  if (!thinHere.load(std::memory_order_relaxed) || !thinStrokeBox(pts, count, width, height, box)) return false;
  return box.isEmpty() || !clipped || static_cast<int64_t>(box.width()) * box.height() <= smallFillPixels();
}

namespace {
// the one-pixel stroke stepped straight into the canvas's picture, through its clip
bool thinStrokeHere(TCanvas& canvas, const QPen& pen, const TPoint* pts, int count) {
  TCanvas::Impl& impl = *canvas.impl();
  QImage& image = impl.image;
  TRect box;
  if (!thinStrokeBox(pts, count, image.width(), image.height(), box)) return false;
  if (box.isEmpty()) return true;
  thread_local TclipRuns clip;
  const bool clipped = impl.clipping();
  if (clipped) {
    // the clip is read over the stroke's box, so a long slanted stroke through a clip, which
    // covers little of its box, stays with the painter
    if (static_cast<int64_t>(box.width()) * box.height() > smallFillPixels()) return false;
    if (!clipRuns(canvas, box, clip) || !clip.exact) return false;
  }
  const QColor colour = pen.color();
  const uint8_t blue = static_cast<uint8_t>(colour.blue()), green = static_cast<uint8_t>(colour.green()),
                red = static_cast<uint8_t>(colour.red());
  uint8_t* const bits = pictureBits(image);
  const ptrdiff_t stride = image.bytesPerLine();
  const bool capped = pen.capStyle() != Qt::FlatCap;
  thread_local thinpoly::Dashes kept;
  const thinpoly::Dashes* dashes = thinDashes(pen, kept);
  // the pixel writers are kept small, with what they read copied in, so that the stepping
  // takes them in whole and no write into the picture makes it read them again
  if (!clipped) {
    thinPolylinePixels(
        pts, count, capped, image.width(), image.height(),
        [bits, stride, blue, green, red](int x, int y) __attribute__((always_inline)) {
          uint8_t* q = bits + y * stride + x * 3;
          q[0] = blue, q[1] = green, q[2] = red;
        },
        dashes);
    return true;
  }
  // the runs of row y are xs[k], k from rowFirst[y - top] up to rowFirst[y - top + 1]
  const int* const rowFirst = clip.first.data();
  const int* const xs = clip.xs.data();
  const int top = box.top;
  const unsigned rows = static_cast<unsigned>(box.height());
  thinPolylinePixels(
      pts, count, capped, image.width(), image.height(),
      [bits, stride, blue, green, red, rowFirst, xs, top, rows](int x, int y) __attribute__((always_inline)) {
        const unsigned row = static_cast<unsigned>(y - top);
        if (row >= rows) return;
        for (int k = rowFirst[row], e = rowFirst[row + 1]; k < e && xs[k] <= x; k += 2)
          if (x < xs[k + 1]) {
            uint8_t* q = bits + y * stride + x * 3;
            q[0] = blue, q[1] = green, q[2] = red;
            return;
          }
      },
      dashes);
  return true;
}
}  // namespace

bool strokePolylineHere(TCanvas& canvas, const TPoint* pts, int count) {
  TCanvas::Impl& impl = *canvas.impl();
  if (!plainPicture(impl)) return false;
  QPainter& p = impl.painterAsIs();
  const QPen& pen = p.pen();
  if (thinPen(pen)) return thinStrokeHere(canvas, pen, pts, count);
  QImage& image = impl.image;
  const TRect box = strokeBox(pen, pts, count, image.width(), image.height());
  if (box.isEmpty()) return false;
  thread_local TclipRuns clip;
  const bool clipped = impl.clipping();
  if (clipped && (!clipRuns(canvas, box, clip) || !clip.exact)) return false;
  StrokeScratch* scratch = strokeScratch(image.width(), image.height());
  if (!scratch) return false;
  markRoom(*scratch, 1);
  const uint32_t mark = layStroke(*scratch, pen, pts, count);
  const QColor colour = pen.color();
  const uint8_t bgr[3] = {static_cast<uint8_t>(colour.blue()), static_cast<uint8_t>(colour.green()),
                          static_cast<uint8_t>(colour.red())};
  const uint8_t* const markBits = scratch->image.constBits();
  const qsizetype markStride = scratch->image.bytesPerLine();
  uint8_t* const bits = pictureBits(image);
  const qsizetype stride = image.bytesPerLine();
  auto copy = [&](int y, int from, int to) {
    const uint32_t* m = reinterpret_cast<const uint32_t*>(markBits + y * markStride);
    uint8_t* row = bits + y * stride;
    for (int x = from; x < to; x += 16) {
      const int n = std::min(16, to - x);
      if (!anyMarked(m + x, n, mark, 1)) continue;
      for (int i = x; i < x + n; ++i)
        if (m[i] == mark) std::memcpy(row + i * 3, bgr, 3);
    }
  };
  for (int y = box.top; y < box.bottom; ++y) {
    if (!clipped) {
      copy(y, box.left, box.right);
      continue;
    }
    for (int k = clip.begin(y); k < clip.end(y); k += 2) {
      const int a = std::max(box.left, clip.xs[k]), b = std::min(box.right, clip.xs[k + 1]);
      if (a < b) copy(y, a, b);
    }
  }
  return true;
}

bool strokeGreyPolylines(const TgreyRaster& grey, const TgreyStroke* strokes, int count) {
  uint8_t* const bits = grey.bits;
  const int stride = grey.stride, width = grey.width, height = grey.height;
  const TRect& clip = grey.clip;
  if (count <= 0) return true;
  // every stroke is laid here or none is: the painter would have to take them in order
  thread_local std::vector<QPen> pens;
  pens.clear();
  bool allThin = true;
  for (int i = 0; i < count && allThin; ++i) {
    pens.push_back(toQPen(*strokes[i].pen));
    TRect reach;
    allThin = thinPen(pens.back()) && thinStrokeBox(strokes[i].points, strokes[i].count, width, height, reach);
  }
  if (allThin) {
    // each stepped straight into the grey bytes, a later one over those before it
    const TRect in{std::max(0, clip.left), std::max(0, clip.top), std::min(width, clip.right), std::min(height, clip.bottom)};
    if (in.isEmpty()) return true;
    for (int i = 0; i < count; ++i) {
      const TgreyStroke& s = strokes[i];
      const QPen& pen = pens[static_cast<size_t>(i)];
      const uint8_t level = s.level;
      thread_local thinpoly::Dashes kept;
      thinPolylinePixels(
          s.points, s.count, pen.capStyle() != Qt::FlatCap, width, height,
          [bits, stride, in, level](int x, int y) __attribute__((always_inline)) {
            if (in.contains(x, y)) bits[static_cast<ptrdiff_t>(y) * stride + x] = level;
          },
          thinDashes(pen, kept));
    }
    return true;
  }
  pens.clear();
  TRect box;
  for (int i = 0; i < count; ++i) {
    const TgreyStroke& s = strokes[i];
    pens.push_back(toQPen(*s.pen));
    const TRect b = strokeBox(pens.back(), s.points, s.count, width, height);
    if (b.isEmpty()) return false;
    box = box.isEmpty() ? b
                        : TRect{std::min(box.left, b.left), std::min(box.top, b.top), std::max(box.right, b.right),
                                std::max(box.bottom, b.bottom)};
  }
  box = TRect{std::max(box.left, clip.left), std::max(box.top, clip.top), std::min(box.right, clip.right),
              std::min(box.bottom, clip.bottom)};
  if (box.isEmpty()) return true;
  StrokeScratch* scratch = strokeScratch(width, height);
  if (!scratch) return false;
  markRoom(*scratch, count);
  const uint32_t first = layStroke(*scratch, pens[0], strokes[0].points, strokes[0].count);
  for (int i = 1; i < count; ++i) layStroke(*scratch, pens[static_cast<size_t>(i)], strokes[i].points, strokes[i].count);
  // a later stroke lays its mark over an earlier one's, as its grey lies over the other's
  const uint8_t* const markBits = scratch->image.constBits();
  const qsizetype markStride = scratch->image.bytesPerLine();
  for (int y = box.top; y < box.bottom; ++y) {
    const uint32_t* m = reinterpret_cast<const uint32_t*>(markBits + y * markStride);
    uint8_t* row = bits + static_cast<ptrdiff_t>(y) * stride;
    for (int x = box.left; x < box.right; x += 16) {
      const int n = std::min(16, box.right - x);
      if (!anyMarked(m + x, n, first, static_cast<uint32_t>(count))) continue;
      for (int i = x; i < x + n; ++i) {
        const uint32_t k = m[i] - first;
        if (k < static_cast<uint32_t>(count)) row[i] = strokes[k].level;
      }
    }
  }
  return true;
}

bool strokeGreyPolyline(const TgreyRaster& grey, const TPen& pen, const TPoint* pts, int count, uint8_t level) {
  const TgreyStroke s{&pen, pts, count, level};
  return strokeGreyPolylines(grey, &s, 1);
}
