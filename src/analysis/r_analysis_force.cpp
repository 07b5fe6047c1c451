// Lines of force (where lines of steepest ascent and descent crowd together: ridges and
// valleys) and catchments (the lines of descent that drain to a clicked point).
#include "analysis/r_analysis.h"
#include "analysis/r_analysis_force.h"
#include "analysis/r_analysis_rows.h"

#include "geometry/r_Geom.h"
#include "geometry/r_base_trig.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "platform/p_cpu.h"
#include "raster/r_BitBase.h"
#include "raster/r_base_bitmap.h"
#include "services/r_wait.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_depthBase.h"
#include "terrain3d/r_rgnBase.h"
#include "topology/r_Geom_step.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <sched.h>
#include <thread>
#include <type_traits>
#include <vector>


using namespace forcelines;

namespace {


void dofade(Tbgr& c, Tbgr t, double percent) {
  if (!(percent > 0)) return;
  // an opacity over 100 percent would carry the colour past its target
  if (percent > 100) percent = 100;
  auto ch = [&](uint8_t a, uint8_t b) {
    return static_cast<uint8_t>(std::clamp(roundEven(a + (b - a) * percent / 100), 0, 255));
  };
  c = Tbgr{ch(c.blue, t.blue), ch(c.green, t.green), ch(c.red, t.red)};
}

double rowPercent(int32_t r, int32_t h, double scale) { return h > 0 ? scale * r / h : 0; }
}  // namespace

namespace forcelines {

// ---------------------------------------------------------------- passes

// Lines traced side by side, a step of each in turn: a step waits mostly on its own
// arithmetic, one after another, which the steps of the other lines fill. next(line,
// ascending, x, y) gives the next line to trace (false when there is none) and done(line)
// takes each traced line; limit, searches and base as slopeLine has them.
template <class Next, class Done>
void LineSurface::slopeLines(int32_t limit, int32_t searches, double base, Next&& next, Done&& done,
                             const std::atomic<bool>* halt) const {
  constexpr int kSide = 2;
  Tracing t[kSide];
  bool live[kSide] = {};
  int running = 0;
  auto take = [&](int i) {
    Txyvalues* line;
    bool ascending;
    double x, y;
    live[i] = next(line, ascending, x, y);
    if (live[i]) startLine(t[i], *line, ascending, x, y), ++running;
  };
  for (int i = 0; i < kSide; ++i) take(i);
  while (running > 0) {
    if (halt && halt->load(std::memory_order_relaxed)) break;
    for (int i = 0; i < kSide; ++i)
      if (live[i] && !stepLine(t[i], limit, searches, base)) {
        --running;
        done(*t[i].line);
        take(i);
      }
  }
}

}  // namespace forcelines

bool rowsOnThreads(int32_t rows, int32_t perRow, int32_t ahead,
                   const std::function<void(int32_t, int32_t, const std::atomic<bool>&)>& work,
                   const std::function<void(int32_t)>& done, const std::function<bool()>& stop) {
  if (rows <= 0 || perRow <= 0) return true;
  const int64_t total = static_cast<int64_t>(rows) * perRow;
  // as many threads as the cores the process may run on (under taskset or a container's
  // limit, fewer than the machine has: more would only take turns on them)
  unsigned cores = std::thread::hardware_concurrency();
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
    cores = static_cast<unsigned>(CPU_COUNT(&allowed));
  int32_t threads = static_cast<int32_t>(std::min(8u, std::max(1u, cores)));
  threads = static_cast<int32_t>(std::min<int64_t>(threads, std::max<int64_t>(1, total / 4)));
  std::atomic<int64_t> next{0};
  std::atomic<bool> halt{false};
  std::unique_ptr<std::atomic<int32_t>[]> left(new std::atomic<int32_t>[static_cast<size_t>(rows)]);
  for (int32_t r = 0; r < rows; ++r) left[static_cast<size_t>(r)].store(perRow);
  std::mutex m;
  std::condition_variable rowEnded, windowMoved;
  int32_t running = threads;
  // rows handed to done; raised under the lock, read without it while a row is let anyway
  std::atomic<int32_t> given{0};
  std::exception_ptr failure;   // what ended the work on a thread, under the lock
  auto run = [&] {
    for (int64_t i; !halt.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < total;) {
      const int32_t row = static_cast<int32_t>(i / perRow);
      if (row >= given.load(std::memory_order_acquire) + ahead) {
        std::unique_lock<std::mutex> lock(m);
        windowMoved.wait(lock, [&] { return halt.load() || row < given.load() + ahead; });
      }
      if (halt.load(std::memory_order_relaxed)) break;
      try {
        work(row, static_cast<int32_t>(i % perRow), halt);
      } catch (...) {
        // the first failure ends the work; it is thrown again on the calling thread
        std::lock_guard<std::mutex> lock(m);
        if (!failure) failure = std::current_exception();
        halt = true;
        windowMoved.notify_all();
        break;
      }
      if (left[static_cast<size_t>(row)].fetch_sub(1) == 1) {
        std::lock_guard<std::mutex> lock(m);
        rowEnded.notify_one();
      }
    }
    std::lock_guard<std::mutex> lock(m);
    --running;
    rowEnded.notify_one();
  };
  std::vector<std::thread> pool;
  auto asked = std::chrono::steady_clock::now();
  try {
    for (int32_t t = 0; t < threads; ++t) pool.emplace_back(run);
    for (int32_t r = 0; r < rows && !halt.load();) {
      bool whole;
      {
        std::unique_lock<std::mutex> lock(m);
        whole = rowEnded.wait_for(lock, std::chrono::milliseconds(20), [&] {
          return left[static_cast<size_t>(r)].load() == 0 || running == 0;
        }) && left[static_cast<size_t>(r)].load() == 0;
      }
      if (whole) {
        done(r);
        ++r;
        std::lock_guard<std::mutex> lock(m);
        given.fetch_add(1, std::memory_order_release);
        windowMoved.notify_all();
      }
      const auto now = std::chrono::steady_clock::now();
      if (now - asked >= std::chrono::milliseconds(20) || !whole) {
        asked = now;
        if (stop()) {
          std::lock_guard<std::mutex> lock(m);
          halt = true;
          windowMoved.notify_all();
        }
      }
    }
  } catch (...) {
    // a thread could not start, or done or stop failed: the threads end before the failure
    // goes on to the caller
    {
      std::lock_guard<std::mutex> lock(m);
      if (!failure) failure = std::current_exception();
      halt = true;
      windowMoved.notify_all();
    }
  }
  for (auto& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
  return !halt.load();
}

void Tanalysis::ringSearches(std::vector<TringQuery>& queries) {
  std::mutex m;
  // as the passes search: with the bounds of the nodes and of the slope, and the triangles'
  // shifts, the first ring first judged on them where it can be
  LineSurface surface(*this, &m);
  EscPoll esc;
  surface.withBounds(esc);
  surface.withShifts(esc);
  auto planes = std::make_unique<LineSurface::Planes>();
  for (TringQuery& q : queries) {
    for (LineSurface::Planes::entry& e : planes->e) e.c = e.r = -1;
    double z = q.z, zErr = 0;
    LineSurface::Found out{q.bx, q.by, q.bz, 0};
    const int first = surface.shiftedFirst(q.x, q.y, z, zErr, q.ascending, out, *planes);
    q.found = first == 1 ||
              surface.ringSearch(q.x, q.y, z, zErr, q.ascending, out, *planes, first == 0 ? 2 : 1);
    q.bx = out.x, q.by = out.y, q.bz = out.z;
    // (a height left as the quick one is worked out: the caller has the exact one)
    if (q.found && out.err > 0) q.bz = surface.z(q.bx, q.by, *planes);
  }
}

// One line, searched ring by ring and point by point: the passes trace the same lines with the
// searches of LineSurface, and are checked against this one.
void Tanalysis::getSlopeLine(Txyvalues& line, int32_t limit, bool ascending, double base, double x, double y) {
  const double mp = view->mp(), left = view->leftx(), top = view->topy();
  const int32_t w = cols(), h = rows();
  line.clear();
  line.push_back(xyrec{x, y});
  if (!(mp > 0)) return;
  // the height a search sees: interpolated inside the grid's extent, 2147483647 beyond it
  auto getZ = [&](double px, double py) {
    if (w <= 0 || h <= 0) return kOutside;
    const double qx = (px - left) / mp, qy = (top - py) / mp;
    // a point on the last row or column may land a rounding error beyond it
    const double eps = 1e-9;
    if (!(qx >= -eps && qy >= -eps && qx <= w - 1 + eps && qy <= h - 1 + eps)) return kOutside;
    // the last row and column have no triangle beyond them: their nearest cell answers
    if (qx < w - 1 && qy < h - 1) return getZinter(px, py);
    return this->getZ(px, py);
  };
  double z = getZ(x, y), bx = 0, by = 0, bz = 0;
  bool found = false;
  // whether a point of height pz beats the line's height and the best point so far
  auto isOk = [&](double pz) { return ascending ? pz > z && (!found || pz > bz) : pz < z && (!found || pz < bz); };
  int32_t searches = 0;
  do {
    found = false;
    for (int ring = 1; ring <= kRings && !found; ++ring) {
      const double d = ring * mp;
      for (int k = 0; k < 36; ++k) {
        const double px = x + d * kDir.s[k], py = y + d * kDir.c[k];
        const double pz = getZ(px, py);
        if (isOk(pz)) {
          found = true;
          bx = px;
          by = py;
          bz = pz;
        }
      }
    }
    if (!found) return;
    ++searches;
    x = bx;
    y = by;
    z = bz;
    line.push_back(xyrec{x, y});
  } while (z >= base && searches < 1000 && static_cast<int64_t>(line.size()) < static_cast<int64_t>(limit) - 1);
}

namespace {
// One coordinate of the samples of a chain segment: p0 + d × k / span rounded to the nearest
// whole pixel, for k = 0, 1, ... A pixel chain works each sample out as lrint(p0 + d × (k /
// span)) in doubles; the exact value p0 + d·k/span lies either exactly halfway between two
// pixels or at least 1/(2 span) from halfway, far beyond the doubles' error here (values within
// a few million), so that away from halfway the double and the exact rounding agree. The
// exact rounding is carried from sample to sample in whole numbers (the remainder of
// 2·d·k + span over 2·span), and a sample exactly halfway is worked out as the chain has it.
struct ChainAxis {
  double p0, d, span;
  int64_t q = 0, r = 0, twoD = 0, twoSpan = 0;
  // from sample 0 (segments are short: no division is made for one)
  ChainAxis(double p0_, double d_, int64_t span_) : p0(p0_), d(d_), span(static_cast<double>(span_)) {
    twoD = 2 * static_cast<int64_t>(d);
    twoSpan = 2 * span_;
    r = span_;   // 2·d·0 + span
  }
  int32_t at(int64_t k) const {
    if (r == 0) return static_cast<int32_t>(std::lrint(p0 + d * (static_cast<double>(k) / span)));
    return static_cast<int32_t>(static_cast<int64_t>(p0) + q);
  }
  void next() {
    r += twoD;
    if (r >= twoSpan) r -= twoSpan, ++q;
    else if (r < 0) r += twoSpan, --q;
  }
};
}  // namespace

namespace {
// A line's point as a pixel of the grid view. A point outside the grid counts as infinitely
// high and may lie far off: it is kept a million pixels off at most (rounded half to even, as
// roundEven has it, without a call into the library).
inline TPoint gridPixel(const xyrec& p, double left, double top, double mp) {
  return TPoint{static_cast<int32_t>(std::lrint(std::clamp((p.x - left) / mp, -1e6, 1e6))),
                static_cast<int32_t>(std::lrint(std::clamp((top - p.y) / mp, -1e6, 1e6)))};
}
}  // namespace

void Tanalysis::countLine(std::span<const xyrec> line, Tdepth1& counts, std::pair<int32_t, int32_t>* rows) {
  if (line.size() < 2) return;
  // The pixels a pixel chain of the line walks (Trgn::polyLine), each counted once a visit:
  // every segment between the line's points rounded to pixels in max(|dx|, |dy|) + 1 evenly
  // spaced samples, later segments without their first, which the segment before gave. Walked
  // here sample by sample in whole numbers (ChainAxis), so that the same pixels are counted
  // without a division and a call through a handler for each; lines are counted by the ten
  // thousand on the thread every pass waits for.
  const double left = view->leftx(), top = view->topy(), mp = view->mp();
  // The line's points as pixels first, the cells under them asked for from memory meanwhile:
  // a grid of 1,000 × 1,000 is larger than the caches, and a line's cells are read one after
  // another otherwise, each waiting for the last.
  static thread_local std::vector<TPoint> px;
  px.resize(line.size());
  uint8_t* const cells = counts.data();
  for (size_t i = 0; i < line.size(); ++i) {
    px[i] = gridPixel(line[i], left, top, mp);
    if (counts.inView(px[i].x, px[i].y))
      __builtin_prefetch(cells + static_cast<size_t>(px[i].y) * counts.cols() + px[i].x, 1);
  }
  int32_t peak = maxB;
  auto count = [&](int32_t c, int32_t r) {
    if (!counts.inView(c, r)) return;
    const int32_t n = std::min(counts.getitem(c, r) + 1, 254);
    counts.setitem(c, r, n);
    peak = std::max(peak, n);
  };
  int32_t rowLo = px[0].y, rowHi = px[0].y;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const double x0 = px[i].x, y0 = px[i].y;
    rowLo = std::min(rowLo, px[i + 1].y);
    rowHi = std::max(rowHi, px[i + 1].y);
    const double dx = static_cast<double>(px[i + 1].x) - x0, dy = static_cast<double>(px[i + 1].y) - y0;
    const int64_t span = static_cast<int64_t>(std::max(std::fabs(dx), std::fabs(dy)));
    const int64_t kStart = i == 0 ? 0 : 1;
    if (span == 0) {
      // one sample, the first segment's only
      if (kStart == 0) count(px[i].x, px[i].y);
    } else {
      ChainAxis ax(x0, dx, span), ay(y0, dy, span);
      if (kStart == 1) ax.next(), ay.next();
      for (int64_t k = kStart; k <= span; ++k, ax.next(), ay.next()) count(ax.at(k), ay.at(k));
    }
  }
  maxB = static_cast<uint8_t>(peak);
  if (rows) {
    rows->first = std::min(rows->first, rowLo);
    rows->second = std::max(rows->second, rowHi);
  }
}

// ---------------------------------------------------------------- lines of force

Tpoints Tanalysis::gridPixels(std::span<const xyrec> line) const {
  const double left = view->leftx(), top = view->topy(), mp = view->mp();
  Tpoints px(line.size());
  for (size_t i = 0; i < line.size(); ++i) px[i] = gridPixel(line[i], left, top, mp);
  return px;
}

void Tanalysis::doForceLine(int32_t col, int32_t row, bool ascending) {
  double x, y;
  cellXY(col, row, x, y);
  Txyvalues line;
  getSlopeLine(line, 50, ascending, 0, x, y);
  goingUp = ascending;
  if (line.size() < 2) return;
  rgn->polyLine(gridPixels(line));
  rgn->execute([this](Trgn* g) { doForcePixel(g->pendingx, g->pendingy); });
}

void Tanalysis::doForcePixel(int32_t col, int32_t row) {
  Tdepth1* counts = goingUp ? forceDepth1.get() : forceDepth1a.get();
  if (!counts || !counts->inView(col, row)) return;
  const int32_t n = std::min(counts->getitem(col, row) + 1, 254);
  counts->setitem(col, row, n);
  if (n > maxB) maxB = static_cast<uint8_t>(n);
}

namespace {

// forceDepth from the two count grids, where only rows lo..hi may hold a count (the rows any
// counted line reached): the rest are known to be 0 and are not read. The grids are read and
// written a row of bytes at a time (a byte of 255 is an empty cell, which counts as -1).
// Bands of rows are worked out on several threads, each band's rows whole and in the same
// order as one after another.
void spreadCounts(Tanalysis& a, int32_t lo, int32_t hi) {
  Tdepth1& out = *a.forceDepth;
  const Tdepth1& up = *a.forceDepth1;
  const Tdepth1& down = *a.forceDepth1a;
  const int32_t w = out.cols(), h = out.rows();
  out.clearZero();
  lo = std::max(lo, 0);
  hi = std::min(hi, h - 1);
  if (hi < lo || w <= 0) return;
  uint8_t* const outCells = out.data();
  auto row = [w](const Tdepth1& d, int32_t r) { return d.data() + static_cast<size_t>(r) * w; };
  // the count of a cell, an empty one as -1
  auto countOf = [](uint8_t b) { return b == 255 ? -1 : static_cast<int32_t>(b); };
  // the greatest count of each row: rows no line crossed are passed over
  auto rowMaxima = [&](const Tdepth1& counts) {
    std::vector<int32_t> m(static_cast<size_t>(h), 0);
    for (int32_t r = lo; r <= hi; ++r) {
      const uint8_t* cells = row(counts, r);
      int32_t most = 0;
      for (int32_t c = 0; c < w; ++c) most = std::max(most, countOf(cells[c]));
      m[static_cast<size_t>(r)] = most;
    }
    return m;
  };
  const std::vector<int32_t> maxDown = rowMaxima(down), maxUp = rowMaxima(up);
  // Each pass covers with a disc every cell over its threshold, the disc of the radius centred
  // on the cell (2 × radius + 1 cells across): an ellipse filled on the box from cell − radius
  // to cell + radius by a platform that leaves out the box's right and bottom edges would set
  // the halo half a cell up and to the left of its cell. On a row dy away a cell's disc
  // covers the cells at most dx(dy) along the row from it. So a cell of row y is covered when,
  // for some dy, the nearest cell over the threshold along row y − dy lies at most dx(dy) from
  // it: each counted row's distances along it are worked out once (for a band, those its rows
  // read), and each covered row is the rows' distances compared 16 cells at a time where the
  // processor allows.
  const size_t bytes = static_cast<size_t>(w);
  // the rows y0..y1 of the output, every pass in turn
  auto band = [&](int32_t y0, int32_t y1) {
    // (each thread's own, kept from band to band: every entry a pass reads it writes first)
    static thread_local std::vector<uint8_t> nearest, counted, covered;
    nearest.resize(static_cast<size_t>(hi - lo + 1) * bytes);
    counted.resize(static_cast<size_t>(hi - lo + 1));
    covered.resize(bytes + 16);
    auto dopass = [&](int radius, int threshold, int value, const Tdepth1& counts, const std::vector<int32_t>& rowMax) {
      // the rows of the band the discs reach
      int32_t from = h, to = -1;
      for (int32_t r = lo; r <= hi; ++r)
        if (rowMax[static_cast<size_t>(r)] > threshold) {
          from = std::min(from, std::max(0, r - radius));
          to = std::max(to, std::min(h - 1, r + radius));
        }
      from = std::max(from, y0);
      to = std::min(to, y1);
      if (to < from) return;
      int dxOf[2 * 9 + 1];
      for (int dy = -radius; dy <= radius; ++dy)
        dxOf[dy + radius] = static_cast<int>(std::sqrt(static_cast<double>(radius * radius - dy * dy)));
      // the distance along each counted row those rows read to its nearest cell over the
      // threshold, held at 255
      for (int32_t r = std::max(lo, from - radius); r <= std::min(hi, to + radius); ++r) {
        const size_t k = static_cast<size_t>(r - lo);
        counted[k] = rowMax[static_cast<size_t>(r)] > threshold;
        if (!counted[k]) continue;
        const uint8_t* cells = row(counts, r);
        uint8_t* d = nearest.data() + k * bytes;
        int32_t run = 255;
        for (int32_t c = 0; c < w; ++c) {
          run = countOf(cells[c]) > threshold ? 0 : std::min(run + 1, 255);
          d[c] = static_cast<uint8_t>(run);
        }
        run = 255;
        for (int32_t c = w - 1; c >= 0; --c) {
          run = d[c] == 0 ? 0 : std::min(run + 1, 255);
          d[c] = static_cast<uint8_t>(std::min<int32_t>(d[c], run));
        }
      }
#if defined(__SSE2__)
      const __m128i v = _mm_set1_epi8(static_cast<char>(value));
#endif
      for (int32_t y = from; y <= to; ++y) {
        std::fill(covered.begin(), covered.end(), 0);
        for (int dy = -radius; dy <= radius; ++dy) {
          const int32_t r = y - dy;
          if (r < lo || r > hi || !counted[static_cast<size_t>(r - lo)]) continue;
          const uint8_t* d = nearest.data() + static_cast<size_t>(r - lo) * bytes;
          int32_t c = 0;
#if defined(__SSE2__)
          const __m128i reach = _mm_set1_epi8(static_cast<char>(dxOf[dy + radius]));
          for (; c + 16 <= w; c += 16) {
            const __m128i dd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + c));
            // d ≤ reach, unsigned: min(d, reach) = d
            const __m128i in = _mm_cmpeq_epi8(_mm_min_epu8(dd, reach), dd);
            __m128i* cv = reinterpret_cast<__m128i*>(covered.data() + c);
            _mm_storeu_si128(cv, _mm_or_si128(_mm_loadu_si128(cv), in));
          }
#endif
          for (; c < w; ++c)
            if (d[c] <= dxOf[dy + radius]) covered[static_cast<size_t>(c)] = 0xff;
        }
        uint8_t* o = outCells + static_cast<size_t>(y) * w;
        int32_t c = 0;
#if defined(__SSE2__)
        for (; c + 16 <= w; c += 16) {
          const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(covered.data() + c));
          __m128i* oc = reinterpret_cast<__m128i*>(o + c);
          _mm_storeu_si128(oc, _mm_or_si128(_mm_and_si128(m, v), _mm_andnot_si128(m, _mm_loadu_si128(oc))));
        }
#endif
        for (; c < w; ++c)
          if (covered[static_cast<size_t>(c)]) o[c] = static_cast<uint8_t>(value);
      }
    };
    dopass(9, 1, 2, down, maxDown);
    dopass(7, 2, 3, down, maxDown);
    dopass(5, 3, 4, down, maxDown);
    dopass(3, 4, 5, down, maxDown);
    dopass(9, 2, 11, up, maxUp);
    dopass(7, 3, 12, up, maxUp);
    dopass(5, 4, 13, up, maxUp);
    dopass(3, 5, 14, up, maxUp);
    // a ridge core keeps below 200 so that no crowded ridge reads as a valley
    for (int32_t r = std::max(lo, y0); r <= std::min(hi, y1); ++r) {
      if (maxUp[static_cast<size_t>(r)] <= 2) continue;
      const uint8_t* cells = row(up, r);
      for (int32_t c = 0; c < w; ++c) {
        int32_t n = countOf(cells[c]);
        if (n > 2) out.setitem(c, r, 100 + std::min(n, 99));
      }
    }
    for (int32_t r = std::max(lo, y0); r <= std::min(hi, y1); ++r) {
      if (maxDown[static_cast<size_t>(r)] <= 2) continue;
      const uint8_t* cells = row(down, r);
      for (int32_t c = 0; c < w; ++c) {
        int32_t n = countOf(cells[c]);
        if (n > 2) out.setitem(c, r, 200 + n);
      }
    }
  };
  // (bands of 128 rows: each reads 18 rows past its own, which the band beside works out too)
  constexpr int32_t kBand = 128;
  const int32_t bands = (h + kBand - 1) / kBand;
  rowsOnThreads(
      bands, 1, bands, [&](int32_t b, int32_t, const std::atomic<bool>&) { band(b * kBand, std::min(h - 1, (b + 1) * kBand - 1)); },
      [](int32_t) {}, [] { return false; });
}

}  // namespace

void Tanalysis::UpdateForceBm() { spreadCounts(*this, 0, forceDepth->rows() - 1); }

void Tanalysis::DrawForceLines(Tview& v) {
  (void)v;
  int32_t w = bm->width(), h = bm->height();
  if (w <= 0 || h <= 0) return;
  // a grid of another size (one stored with the project for another image) would be read
  // past its end: it is made afresh for this image
  if (forceDepth && (forceDepth->cols() != w || forceDepth->rows() != h)) forceDepth.reset();
  // the heights between cells need two cells each way: a narrower area traces no line
  if (!forceDepth && (cols() < 2 || rows() < 2)) {
    yo("Lines of force need an analysis area at least two cells wide and high.");
    return;
  }
  if (!forceDepth) {
    os->setabort(false);
    waitWithAbort("Generating lines of force", 0);
    maxB = 0;
    forcestep = 4;
    forceDepth = std::make_unique<Tdepth1>();
    forceDepth->setSize(w, h);
    forceDepth->clearZero();
    // The two count grids are kept from one generation to the next, so that a new one writes
    // into memory the process already has. An Esc during the set-up leaves the grid empty, as
    // no line was traced.
    static thread_local std::unique_ptr<Tdepth1> spare[2];
    std::unique_ptr<Tdepth1>* counts[2] = {&forceDepth1, &forceDepth1a};
    for (int k = 0; k < 2; ++k) {
      if (os->getabort()) break;
      *counts[k] = spare[k] ? std::move(spare[k]) : std::make_unique<Tdepth1>();
      (*counts[k])->setSize(w, h);
      (*counts[k])->clearZero();
    }
    auto keepSpares = [&] {
      for (int k = 0; k < 2; ++k) spare[k] = std::move(*counts[k]);
    };
    if (!forceDepth1a) {
      keepSpares();
      return;
    }
    const int32_t step = static_cast<int32_t>(forcestep);
    std::mutex fallback;
    LineSurface surface(*this, &fallback);
    // (the bounds take a while on a large grid: not after an Esc, which ends the pass below)
    EscPoll esc;
    if (!os->getabort()) surface.withBounds(esc);
    if (!os->getabort()) surface.withShifts(esc);
    // the rows the counted lines reach
    std::pair<int32_t, int32_t> reach{h, -1};
    // each row of seeds is traced on several threads and counted in seed order, rows ahead
    // of the one counted being traced meanwhile; after an Esc the seeds traced whole by then
    // are counted too, in the same order
    const int32_t seeds = (w + step - 1) / step, seedRows = (h + step - 1) / step;
    constexpr int32_t kAhead = 16;
    // (each line on a cache line of its own: the seeds beside one another are traced on
    // different threads, and a line's end moves with every point)
    struct alignas(64) OwnLine {
      Txyvalues line;
      int32_t row = -1;   // the seed row whose two lines were last traced whole here
    };
    int32_t counted = 0;   // the seed rows counted
    std::vector<std::vector<OwnLine>> down(kAhead, std::vector<OwnLine>(static_cast<size_t>(seeds)));
    std::vector<std::vector<OwnLine>> up = down;
    // the two lines of each seed of a row, in seed order (only those traced whole: tracedOnly)
    auto countSeeds = [&](int32_t row, bool tracedOnly) {
      const size_t slot = static_cast<size_t>(row % kAhead);
      for (int32_t i = 0; i < seeds; ++i) {
        if (tracedOnly && down[slot][static_cast<size_t>(i)].row != row) continue;
        goingUp = false;
        countLine(down[slot][static_cast<size_t>(i)].line, *forceDepth1a, &reach);
        goingUp = true;
        countLine(up[slot][static_cast<size_t>(i)].line, *forceDepth1, &reach);
      }
    };
    if (!os->getabort())
      rowsOnThreads(
        seedRows, seeds, kAhead,
        [&](int32_t row, int32_t i, const std::atomic<bool>& halt) {
          double x, y;
          cellXY(i * step, row * step, x, y);
          const size_t slot = static_cast<size_t>(row % kAhead);
          // the seed's two lines side by side
          int taken = 0;
          surface.slopeLines(
              50, 1000, 0,
              [&](Txyvalues*& line, bool& ascending, double& lx, double& ly) {
                if (taken == 2) return false;
                ascending = taken++ == 1;
                line = &(ascending ? up : down)[slot][static_cast<size_t>(i)].line;
                lx = x;
                ly = y;
                return true;
              },
              [](Txyvalues&) {}, &halt);
          if (!halt.load()) down[slot][static_cast<size_t>(i)].row = row;
        },
        [&](int32_t row) {
          wait(rowPercent(row * step, h, 40));
          countSeeds(row, false);
          counted = row + 1;
        },
        [] { return os->getabort(); });
    // the seeds of the rows not counted that were traced whole before the Esc
    if (os->getabort())
      for (int32_t row = counted; row < std::min(seedRows, counted + kAhead); ++row) countSeeds(row, true);
    spreadCounts(*this, reach.first, reach.second);
    keepSpares();
  }
  double p = forceOpacity / 100.0;
  if (!(p > 0)) return;
  static const double halo[4] = {3, 8, 15, 25};
  const Tbgr green{0, 255, 0}, red{0, 0, 255}, darkGreen{0, 128, 0};
  for (int32_t r = 0; r < h; ++r) {
    if (os->getabort()) break;
    uint8_t* px = bm->rowPt(r);
    for (int32_t c = 0; c < w; ++c, px += 3) {
      int32_t val = forceDepth->getitem(c, r);
      if (val <= 0) continue;
      Tbgr col{px[0], px[1], px[2]};
      if (val >= 2 && val <= 5) dofade(col, green, p * halo[val - 2]);
      else if (val >= 11 && val <= 14) dofade(col, red, p * halo[val - 11]);
      else if (val >= 100 && val < 200) dofade(col, red, std::min((val - 99) * 5, 100) * p);
      else if (val >= 200) dofade(col, darkGreen, std::min((val - 199) * 5, 100) * p);
      else continue;
      px[0] = col.blue;
      px[1] = col.green;
      px[2] = col.red;
    }
  }
}

// ---------------------------------------------------------------- catchment

namespace {
// a catchment line's seed after its jitter; the cell's height decides whether it is traced
struct CatchSeed {
  int32_t c = 0, r = 0;
  bool traced = false;
};
}  // namespace

void Tanalysis::doCatchLine2(int32_t col, int32_t row) {
  const double J = catchPx;
  int32_t c = roundEven(programRandom() * J + col - J / 2);
  int32_t r = roundEven(programRandom() * J + row - J / 2);
  if (c < 0 || r < 0 || c >= cols() || r >= rows()) return;
  if (!(depth->getitemi(c, r) / 1000.0 > 0)) return;
  double x, y;
  cellXY(c, r, x, y);
  std::mutex fallback;
  Txyvalues line;
  LineSurface(*this, &fallback).slopeLine(line, std::numeric_limits<int32_t>::max(), 1001, false,
                                          -std::numeric_limits<double>::infinity(), x, y);
  keepCatchLine(line);
}

// ---------------------------------------------------------------- catchment paths

namespace {
// a path's byte for a step of rings 1..7 is (ring − 1) × 36 + direction; then a step of any
// ring (ring and direction in the two bytes after) and a point as its two doubles
constexpr uint8_t kWideStep = 252, kLiteral = 253;

// the point a step of ring `ring` in direction k from (x, y) reaches, worked out as the ring
// searches work it out (in this file, as in theirs, no multiply and add is fused)
inline xyrec stepFrom(const xyrec& from, int ring, int k, double mp) {
  const double d = ring * mp;
  return xyrec{from.x + d * kDir.s[k], from.y + d * kDir.c[k]};
}

inline bool sameBits(const xyrec& a, const xyrec& b) {
  return std::bit_cast<uint64_t>(a.x) == std::bit_cast<uint64_t>(b.x) &&
         std::bit_cast<uint64_t>(a.y) == std::bit_cast<uint64_t>(b.y);
}

void putPoint(std::vector<uint8_t>& out, const xyrec& p) {
  uint8_t b[16];
  std::memcpy(b, &p.x, 8);
  std::memcpy(b + 8, &p.y, 8);
  out.insert(out.end(), b, b + 16);
}

xyrec getPoint(const uint8_t* b) {
  xyrec p;
  std::memcpy(&p.x, b, 8);
  std::memcpy(&p.y, b + 8, 8);
  return p;
}

std::atomic<uint64_t> nextPathId{1};
}  // namespace

void TcatchPoints::makePath(const Txyvalues& traced, double step, double gap, std::vector<uint8_t>& path,
                            Txyvalues& points) {
  path.clear();
  points.clear();
  if (traced.empty()) return;
  path.reserve(16 + traced.size());
  putPoint(path, traced[0]);
  int ring = 1, k = 0;   // the step before's: most steps go as the one before, or nearly
  for (size_t i = 1; i < traced.size(); ++i) {
    const xyrec& from = traced[i - 1];
    const xyrec& to = traced[i];
    auto gives = [&](int r, int kk) {
      kk = (kk + 36) % 36;
      if (r < 1 || r > 255 || !sameBits(stepFrom(from, r, kk, step), to)) return false;
      ring = r, k = kk;
      return true;
    };
    bool found = gives(ring, k) || gives(ring, k + 1) || gives(ring, k - 1);
    if (!found && step > 0) {
      // the ring nearest the step's length and the direction nearest its own (the greatest
      // cosine), and those beside them
      const double dx = to.x - from.x, dy = to.y - from.y;
      const double rr = std::sqrt(dx * dx + dy * dy) / step;
      if (rr >= 0.5 && rr < 255.5) {
        const int r0 = static_cast<int>(std::lrint(rr));
        int k0 = 0;
        double most = -HUGE_VAL;
        for (int kk = 0; kk < 36; ++kk) {
          const double along = dx * kDir.s[kk] + dy * kDir.c[kk];
          if (along > most) most = along, k0 = kk;
        }
        for (int r = r0; r <= r0 + 1 && !found; ++r)
          found = gives(r, k0) || gives(r, k0 + 1) || gives(r, k0 - 1);
        if (!found) found = gives(r0 - 1, k0) || gives(r0 - 1, k0 + 1) || gives(r0 - 1, k0 - 1);
      }
    }
    if (!found) {
      path.push_back(kLiteral);
      putPoint(path, to);
    } else if (ring <= 7) {
      path.push_back(static_cast<uint8_t>((ring - 1) * 36 + k));
    } else {
      path.push_back(kWideStep);
      path.push_back(static_cast<uint8_t>(ring));
      path.push_back(static_cast<uint8_t>(k));
    }
  }
  if (!lineman->resample(traced, gap, 0, points)) points = traced;
}

void TcatchPoints::walk(const uint8_t* p, size_t n, double step, Txyvalues& out) {
  out.clear();
  if (n < 16) return;
  const uint8_t* const end = p + n;
  xyrec at = getPoint(p);
  p += 16;
  out.reserve(n - 15);
  out.push_back(at);
  while (p < end) {
    const uint8_t b = *p++;
    if (b < kWideStep) {
      at = stepFrom(at, b / 36 + 1, b % 36, step);
    } else if (b == kWideStep) {
      at = stepFrom(at, p[0], p[1], step);
      p += 2;
    } else {
      at = getPoint(p);
      p += 16;
    }
    out.push_back(at);
  }
}

void TcatchPoints::read(Txyvalues& out) const {
  if (!path_) {
    out.assign(own_.begin(), own_.end());
    return;
  }
  // the traced points into the thread's own buffer, which keeps its memory from line to line
  static thread_local Txyvalues traced;
  walk(path_, pathBytes_, step_, traced);
  if (!lineman->resample(traced, gap_, 0, out)) out = traced;
}

xyrec TcatchPoints::operator[](size_t k) const {
  if (!path_) return own_[k];
  struct Kept {
    uint64_t id = 0;
    Txyvalues points;
  };
  static thread_local Kept kept;
  if (kept.id != id_) {
    read(kept.points);
    kept.id = id_;
  }
  return kept.points[k];
}

void TcatchPoints::assign(Txyvalues points) {
  path_ = nullptr;
  pathBytes_ = 0;
  own_ = std::move(points);
  count_ = static_cast<uint32_t>(own_.size());
  id_ = nextPathId.fetch_add(1, std::memory_order_relaxed);
}

void TcatchPoints::setPath(const uint8_t* bytes, size_t n, double step, double gap, size_t count) {
  own_ = Txyvalues();
  path_ = bytes;
  pathBytes_ = static_cast<uint32_t>(n);
  step_ = step;
  gap_ = gap;
  count_ = static_cast<uint32_t>(count);
  id_ = nextPathId.fetch_add(1, std::memory_order_relaxed);
}

namespace {
// a traced line (two points or more) as a catchment line with its extent: its path put in the
// store (on the thread that traced it, which so touches its memory first), and its points, as
// reading the line gives them, into points
std::unique_ptr<Tcatchline> keptCatchLine(const Txyvalues& line, double step, double gap, TcatchStore& store,
                                          Txyvalues& points) {
  // the path made in the thread's own buffer, which keeps its memory from line to line
  static thread_local std::vector<uint8_t> path;
  TcatchPoints::makePath(line, step, gap, path, points);
  uint8_t* at = store.take(path.size(), points.size());
  std::memcpy(at, path.data(), path.size());
  auto cl = std::make_unique<Tcatchline>();
  cl->xy.setPath(at, path.size(), step, gap, points.size());
  cl->left = cl->right = points[0].x;
  cl->bottom = cl->top = points[0].y;
  for (const xyrec& p : points) {
    cl->left = std::min(cl->left, p.x);
    cl->right = std::max(cl->right, p.x);
    cl->bottom = std::min(cl->bottom, p.y);
    cl->top = std::max(cl->top, p.y);
  }
  return cl;
}
}  // namespace

void Tanalysis::keepCatchLine(Txyvalues& line) {
  if (line.size() < 2) return;
  static thread_local Txyvalues points;
  catchLines.push_back(keptCatchLine(line, view->mp(), catchPx * view->mp() / 3, catchStore, points));
}

void Tanalysis::doCatchMent() {
  if (!catchLines.empty()) return;
  // the heights between cells need two cells each way: a narrower area traces no line
  if (cols() < 2 || rows() < 2) {
    yo("A catchment needs an analysis area at least two cells wide and high.");
    return;
  }
  maxB = 0;
  os->setabort(false);
  waitWithAbort("determining catchment", 0);
  catchLines.clear();
  catchStore.clear();
  catchXY.clear();
  int32_t w = bm->width(), h = bm->height();
  // a spacing below one pixel (as a stored project may hold) would never advance
  int32_t step = std::max<int32_t>(1, catchPx);
  const double J = catchPx;
  std::mutex fallback;
  LineSurface surface(*this, &fallback);
  EscPoll esc;
  if (!os->getabort()) surface.withBounds(esc);
  if (!os->getabort()) surface.withShifts(esc);
  // the count grid the lines go into
  if (!os->getabort()) {
    if (!catchDepth) catchDepth = std::make_unique<Tdepth1>();
    catchDepth->setSize(w, h);
    catchDepth->clearZero();
  }
  // The jitters are drawn in seed order by the calling thread, a row at a time as rows are
  // let to the threads; the lines are traced (and resampled) on several threads and kept and
  // counted into the tint in seed order as each row is whole, while the threads trace the
  // rows after. A row cut short by Esc is not kept.
  const int32_t perRow = (w + step - 1) / step, seedRows = (h + step - 1) / step;
  constexpr int32_t kAhead = 16;
  // (the seeds of a row are traced eight at a time, side by side)
  constexpr int32_t kChunk = 8;
  const int32_t chunks = (perRow + kChunk - 1) / kChunk;
  std::vector<std::vector<CatchSeed>> seeds(kAhead, std::vector<CatchSeed>(static_cast<size_t>(perRow)));
  std::vector<std::vector<std::unique_ptr<Tcatchline>>> made(kAhead);
  for (auto& slot : made) slot.resize(static_cast<size_t>(perRow));
  // and each made line's points, as reading it gives them, until the line is counted
  std::vector<std::vector<Txyvalues>> madePoints(kAhead);
  for (auto& slot : madePoints) slot.resize(static_cast<size_t>(perRow));
  auto jitter = [&](int32_t row) {
    std::vector<CatchSeed>& slot = seeds[static_cast<size_t>(row % kAhead)];
    for (int32_t i = 0; i < perRow; ++i) {
      CatchSeed& sd = slot[static_cast<size_t>(i)];
      sd.c = roundEven(programRandom() * J + i * step - J / 2);
      sd.r = roundEven(programRandom() * J + row * step - J / 2);
      sd.traced = sd.c >= 0 && sd.r >= 0 && sd.c < cols() && sd.r < rows() && depth->getitemi(sd.c, sd.r) / 1000.0 > 0;
    }
  };
  for (int32_t row = 0; row < std::min(kAhead, seedRows); ++row) jitter(row);
  const double gap = catchPx * view->mp() / 3;
  if (!os->getabort())
    rowsOnThreads(
        seedRows, chunks, kAhead,
        [&](int32_t row, int32_t chunk, const std::atomic<bool>& halt) {
          const size_t slot = static_cast<size_t>(row % kAhead);
          const int32_t end = std::min(perRow, (chunk + 1) * kChunk);
          // traced into the thread's own buffers, which keep their memory from line to line
          static thread_local Txyvalues lines[kChunk];
          int32_t i = chunk * kChunk;
          surface.slopeLines(
              std::numeric_limits<int32_t>::max(), 1001, -std::numeric_limits<double>::infinity(),
              [&](Txyvalues*& line, bool& ascending, double& x, double& y) {
                for (; i < end; ++i) {
                  const CatchSeed& sd = seeds[slot][static_cast<size_t>(i)];
                  made[slot][static_cast<size_t>(i)].reset();
                  if (!sd.traced) continue;
                  line = &lines[i - chunk * kChunk];
                  ascending = false;
                  cellXY(sd.c, sd.r, x, y);
                  ++i;
                  return true;
                }
                return false;
              },
              [&](Txyvalues& line) {
                if (line.size() >= 2 && !halt.load(std::memory_order_relaxed)) {
                  const size_t at = static_cast<size_t>(chunk * kChunk + (&line - lines));
                  made[slot][at] = keptCatchLine(line, surface.mp, gap, catchStore, madePoints[slot][at]);
                }
              },
              &halt);
        },
        [&](int32_t row) {
          // (after an Esc the pass ends at the next ask: the row is not kept)
          if (os->getabort()) return;
          wait(rowPercent(row * step, h, 100));
          const size_t slot = static_cast<size_t>(row % kAhead);
          for (size_t i = 0; i < made[slot].size(); ++i)
            if (made[slot][i]) {
              catchLines.push_back(std::move(made[slot][i]));
              countLine(madePoints[slot][i], *catchDepth);
              // (the line keeps its path: its points are given back)
              Txyvalues().swap(madePoints[slot][i]);
            }
          if (row + kAhead < seedRows) jitter(row + kAhead);
        },
        [] { return os->getabort(); });
  if (os->getabort()) {
    // the rows traced before the Esc would show as a whole catchment: none is kept, and the
    // catchment is switched off until it is asked for again
    clearCatchLines();
    if (catchDepth) catchDepth->clearZero();
    maxB = 0;
    catchActive = false;
    catchMode = 0;
    catchCancelled = true;
  }
  // what an earlier, larger pass held beyond this one's points is given back
  catchStore.trim();
  waitHide();
  waitFree();
}

void Tanalysis::applyCatchment() {
  if (catchLines.empty()) return;
  if (!catchDepth) catchDepth = std::make_unique<Tdepth1>();
  catchDepth->setSize(bm->width(), bm->height());
  catchDepth->clearZero();
  maxB = 0;
  Txyvalues points;
  for (const auto& line : catchLines) {
    line->xy.read(points);
    if (points.size() < 2) continue;
    rgn->polyLine(gridPixels(points));
    rgn->execute([this](Trgn* g) { doCatchPixel(g->pendingx, g->pendingy); });
  }
}

void Tanalysis::doCatchPixel(int32_t col, int32_t row) {
  if (!catchDepth || !catchDepth->inView(col, row)) return;
  const int32_t n = std::min(catchDepth->getitem(col, row) + 1, 254);
  catchDepth->setitem(col, row, n);
  if (n > maxB) maxB = static_cast<uint8_t>(n);
}

void Tanalysis::DrawCatchment(Tview& v) {
  (void)v;
  if (catchMode != 1 || bm->width() <= 0 || bm->height() <= 0) return;
  // a spacing below one pixel (as a stored project may hold) would seed without end and
  // draw lines of no width: one pixel is the least
  if (catchPx < 1) catchPx = 1;
  if (catchLines.empty()) {
    // (the lines are counted into the tint as they are kept)
    doCatchMent();
    if (maxB > 5) maxB = 5;
  }
  if (!catchDepth || catchDepth->cols() != bm->width() || catchDepth->rows() != bm->height() || maxB == 0) return;
  for (int32_t r = 0; r < bm->height(); ++r) {
    uint8_t* px = bm->rowPt(r);
    for (int32_t c = 0; c < bm->width(); ++c, px += 3) {
      int32_t a = catchDepth->getitem(c, r);
      if (a <= 0) continue;
      double d = static_cast<double>(std::min<int32_t>(a, maxB)) / maxB * catchOpacity / 100;
      px[0] = static_cast<uint8_t>(std::clamp(roundEven(px[0] + (255 - px[0]) * d), 0, 255));
      px[1] = static_cast<uint8_t>(std::clamp(roundEven(px[1] * (1 - d)), 0, 255));
      px[2] = static_cast<uint8_t>(std::clamp(roundEven(px[2] * (1 - d)), 0, 255));
    }
  }
}

bool Tanalysis::hitCatchment(double x, double y, double snap) {
  catchXY.clear();
  // A point off the analysis area, or where the terrain has no height, gets a message and
  // selects nothing.
  {
    int32_t c = 0, r = 0;
    getColRow(x, y, c, r);
    double tz = 0;
    std::string refusal;
    if (!(c >= 0 && r >= 0 && c < cols() && r < rows())) refusal = "The point lies outside the analysis area.";
    else if (GBter && !GBter->ts.empty() && !GBter->ViewZ(x, y, tz)) refusal = "The point lies outside the terrain.";
    if (!refusal.empty()) {
      for (const auto& line : catchLines) line->selected = false;
      catchActive = false;
      yo(refusal);
      return false;
    }
  }
  bool any = false;
  Txyvalues points;
  for (const auto& line : catchLines) {
    line->selected = x >= line->left - snap && x <= line->right + snap && y >= line->bottom - snap &&
                     y <= line->top + snap && (line->xy.read(points), lineman->DistanceLessThan(x, y, points, snap));
    if (!line->selected) continue;
    if (!any) catchExtent = boxrec{line->left, line->top, line->right, line->bottom};
    else {
      catchExtent.left = std::min(catchExtent.left, line->left);
      catchExtent.bottom = std::min(catchExtent.bottom, line->bottom);
      catchExtent.right = std::max(catchExtent.right, line->right);
      catchExtent.top = std::max(catchExtent.top, line->top);
    }
    any = true;
  }
  catchActive = any;
  catchx = x;
  catchy = y;
  double h = getZ(x, y);
  if (!catchActive) return false;
  int32_t x1, y1, x2, y2;
  view->screenXY(catchExtent.left, catchExtent.top, x1, y1);
  view->screenXY(catchExtent.right, catchExtent.bottom, x2, y2);
  int32_t grow = 2 * catchPx;
  catchBox = TRect{std::min(x1, x2) - grow, std::min(y1, y2) - grow, std::max(x1, x2) + grow, std::max(y1, y2) + grow};
  if (!catchBm) catchBm = std::make_unique<TbitmapMono>();
  catchBm->setSize(bm->width(), bm->height());
  catchBm->fillBlack();
  catchBm->whiteBrush();
  TCanvas& dc = catchBm->dc();
  for (const auto& line : catchLines) {
    if (!line->selected) continue;
    line->xy.read(points);
    Txyvalues part;
    for (const xyrec& p : points) {
      if (getZ(p.x, p.y) < h) break;
      part.push_back(p);
    }
    if (part.size() < 2) continue;
    catchXY.push_back(part);
    Tpoints pts;
    for (const xyrec& p : part) {
      int32_t xi, yi;
      view->screenXY(p.x, p.y, xi, yi);
      pts.push_back(TPoint{xi, yi});
    }
    int32_t n = std::min<int32_t>(10, static_cast<int32_t>(pts.size()) - 3);
    if (n <= 1) continue;
    catchBm->solidPen(2 * catchPx, clWhite);
    dc.polyline(pts.data() + n, static_cast<int>(pts.size()) - n);
    catchBm->whitePen();
    // the line's start widens from half to double its width
    Tpoints head(pts.begin(), pts.begin() + n + 1);
    std::vector<TPoint> walked;
    rgn->polyLine(head);
    rgn->execute([&](Trgn* g) { walked.push_back(TPoint{g->pendingx, g->pendingy}); });
    for (size_t k = 0; k < walked.size(); ++k)
      doCatchPixel2(walked[k].x, walked[k].y, walked.size() > 1 ? static_cast<double>(k) / (walked.size() - 1) : 0);
  }
  return catchActive;
}

void Tanalysis::doCatchPixel2(int32_t x, int32_t y, double u) {
  const int rad = std::max(1, roundEven((u * 3 + 1) * catchPx / 2));
  catchBm->dc().ellipse(x - rad, y - rad, x + rad + 1, y + rad + 1);
}

void Tanalysis::DrawCatchmentHit(Tview& v) {
  if (!catchActive || !catchBm || !v.canvas) return;
  if (catchBm->width() != bm->width() || catchBm->height() != bm->height()) return;
  if (!livebm) livebm = std::make_unique<Tbm24>();
  copyImageInto(*livebm);
  const Tbgr red{0, 0, 255};
  int32_t r0 = std::max(0, catchBox.top), r1 = std::min(bm->height() - 1, catchBox.bottom);
  int32_t c0 = std::max(0, catchBox.left), c1 = std::min(bm->width() - 1, catchBox.right);
  for (int32_t r = r0; r <= r1; ++r)
    for (int32_t c = c0; c <= c1; ++c)
      if (catchBm->isWhite(c, r)) livebm->setPixel(c, r, red, 40);
  v.canvas->stretchDraw(extentRect(v), livebm->dib(), TRect{0, 0, livebm->width(), livebm->height()}, true);
}
