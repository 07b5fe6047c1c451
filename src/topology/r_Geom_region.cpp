#include "topology/r_Geom_region.h"

#include "geometry/r_Geom.h"
#include "geometry/r_base_trig.h"
#include "geometry/r_base_view.h"
#include "raster/r_BitBase.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// a pixel mask of a box, one byte per pixel, for clipping and edge tests
struct TpixelGrid {
  int32_t left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> cells;
  void size(int32_t l, int32_t t, int32_t w, int32_t h) {
    left = l, top = t, width = std::max(0, w), height = std::max(0, h);
    cells.assign(static_cast<size_t>(width) * height, 0);
  }
  bool at(int32_t x, int32_t y) const {
    x -= left, y -= top;
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    return cells[static_cast<size_t>(y) * width + x] != 0;
  }
  void set(int32_t x, int32_t y) {
    x -= left, y -= top;
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    cells[static_cast<size_t>(y) * width + x] = 1;
  }
  void fill(const Tregion& region) {
    for (const auto& rc : region.rects)
      for (int32_t y = rc.top; y < rc.bottom; ++y)
        for (int32_t x = rc.left; x < rc.right; ++x) set(x, y);
  }
};

// the rings of a point list: polys gives the points of each ring, empty for one ring of all
std::vector<std::pair<size_t, size_t>> ringRanges(const Tpoints& a, const TiList& polys) {
  std::vector<std::pair<size_t, size_t>> ranges;
  if (polys.empty()) {
    ranges.emplace_back(0, a.size());
    return ranges;
  }
  size_t at = 0;
  for (int32_t count : polys) {
    if (count <= 0) continue;
    size_t end = std::min(a.size(), at + static_cast<size_t>(count));
    if (end > at) ranges.emplace_back(at, end);
    at = end;
  }
  return ranges;
}

}  // namespace

bool Tregion::contains(int32_t x, int32_t y) const {
  if (!box.contains(x, y)) return false;
  auto it = std::lower_bound(rects.begin(), rects.end(), y, [](const TRect& r, int32_t row) { return r.bottom <= row; });
  for (; it != rects.end() && it->top <= y; ++it)
    if (it->bottom > y && it->left <= x && x < it->right) return true;
  return false;
}

// ---------------------------------------------------------------- the region maker

TrgnMake::TrgnMake() : bm(std::make_unique<TbitmapMono>()), mBm(std::make_unique<TbitmapMono>()) {
  yxx.reserve(limit);
}

TrgnMake::~TrgnMake() = default;

void TrgnMake::refreshBm(int32_t width, int32_t height) {
  if (bm->width() == width && bm->height() == height) return;
  bm = std::make_unique<TbitmapMono>();
  bm->setSize(width, height);
}

HRGN TrgnMake::PolyRgn(int32_t width, int32_t height, const Tpoints& a, const TiList& polys) {
  return PolyRgn(0, 0, width - 1, height - 1, a, polys);
}

HRGN TrgnMake::PolyRgn(int32_t minx, int32_t miny, int32_t maxx, int32_t maxy, const Tpoints& a, const TiList& polys) {
  return PolyRgn(minx, miny, maxx, maxy, a, polys, nullptr, 0, 0);
}

HRGN TrgnMake::PolyRgn(int32_t minx, int32_t miny, int32_t maxx, int32_t maxy, const Tpoints& a,
                       const TiList& polys, const Tregion* other, int32_t mode, int32_t linewidth) {
  // the surface only grows
  if (bm->width() < maxx + 1 || bm->height() < maxy + 1)
    bm->setSize(std::max(bm->width(), maxx + 1), std::max(bm->height(), maxy + 1));
  fbox = TRect{minx, miny, maxx, maxy};
  // The scan below reads column maxx and row maxy as well; they are cleared with the box so
  // that nothing drawn for an earlier region shows through.
  for (int32_t y = miny; y <= maxy; ++y)
    for (int32_t x = minx; x <= maxx; ++x) bm->setPixel(x, y, false);

  const int32_t w = maxx - minx + 1, h = maxy - miny + 1;
  TpixelGrid clip;
  bool clipped = false;
  bool inside = true;   // what the clip grid's set cells mean
  if (other && mode >= 1 && mode <= 5) {
    clipped = true;
    clip.size(minx, miny, w, h);
    clip.fill(*other);
    // with no clip region before, the surface as a whole is combined with the region
    if (mode == 2) clipped = false;
    else if (mode == 3 || mode == 4) inside = false;
  }
  auto allowed = [&](int32_t x, int32_t y) { return !clipped || clip.at(x, y) == inside; };
  auto paint = [&](int32_t x, int32_t y) {
    if (x < minx || x > maxx || y < miny || y > maxy) return;
    if (allowed(x, y)) bm->setPixel(x, y, true);
  };

  const auto ranges = ringRanges(a, polys);
  if (linewidth < 1) {
    // rings filled with alternate filling: a pixel is in when its centre is inside an odd
    // number of rings
    std::vector<double> xs;
    for (int32_t y = miny; y <= maxy; ++y) {
      const double sy = y + 0.5;
      xs.clear();
      for (const auto& [from, to] : ranges) {
        for (size_t i = from; i < to; ++i) {
          const TPoint& p = a[i];
          const TPoint& q = a[i + 1 < to ? i + 1 : from];
          if ((p.y > sy) == (q.y > sy)) continue;
          xs.push_back(p.x + (sy - p.y) * (q.x - p.x) / static_cast<double>(q.y - p.y));
        }
      }
      std::sort(xs.begin(), xs.end());
      for (size_t k = 0; k + 1 < xs.size(); k += 2) {
        int32_t x1 = static_cast<int32_t>(std::ceil(xs[k] - 0.5));
        int32_t x2 = static_cast<int32_t>(std::ceil(xs[k + 1] - 0.5)) - 1;
        x1 = std::max(x1, minx);
        x2 = std::min(x2, maxx);
        for (int32_t x = x1; x <= x2; ++x) paint(x, y);
      }
    }
  } else {
    // open polylines with a round pen of the line width; a one-pixel pen steps pixel by pixel
    const double radius = linewidth / 2.0;
    for (const auto& [from, to] : ranges) {
      // a ring of one point is a polyline of one point, which draws nothing
      for (size_t i = from; i + 1 < to; ++i) {
        const TPoint& p = a[i];
        const TPoint& q = a[i + 1];
        if (linewidth == 1) {
          int32_t dx = std::abs(q.x - p.x), dy = -std::abs(q.y - p.y);
          int32_t sx = p.x < q.x ? 1 : -1, sy = p.y < q.y ? 1 : -1;
          int32_t err = dx + dy, x = p.x, y = p.y;
          for (;;) {
            paint(x, y);
            if (x == q.x && y == q.y) break;
            int32_t e2 = 2 * err;
            if (e2 >= dy) err += dy, x += sx;
            if (e2 <= dx) err += dx, y += sy;
          }
          continue;
        }
        int32_t bx1 = static_cast<int32_t>(std::floor(std::min(p.x, q.x) - radius));
        int32_t bx2 = static_cast<int32_t>(std::ceil(std::max(p.x, q.x) + radius));
        int32_t by1 = static_cast<int32_t>(std::floor(std::min(p.y, q.y) - radius));
        int32_t by2 = static_cast<int32_t>(std::ceil(std::max(p.y, q.y) + radius));
        for (int32_t y = std::max(by1, miny); y <= std::min(by2, maxy); ++y)
          for (int32_t x = std::max(bx1, minx); x <= std::min(bx2, maxx); ++x) {
            double f, xc, yc;
            if (TlineMan::DistanceTo(x + 0.5, y + 0.5, p.x + 0.5, p.y + 0.5, q.x + 0.5, q.y + 0.5, f, xc, yc) <=
                radius)
              paint(x, y);
          }
      }
    }
  }
  return scan(minx, miny, maxx, maxy, *bm);
}

bool TrgnMake::ptInRgn(int32_t x, int32_t y) const {
  if (!Tos::PtInRect(fbox, x, y)) return false;
  return bm->isWhite(x, y);
}

HRGN TrgnMake::MonoToRgn(TbitmapMono& mono) { return scan(0, 0, mono.width() - 1, mono.height() - 1, mono); }

HRGN TrgnMake::MonoToRgn(int32_t minx, int32_t miny, int32_t maxx, int32_t maxy, TbitmapMono& mono) {
  return scan(minx, miny, maxx, maxy, mono);
}

void TrgnMake::addRun(int32_t x1, int32_t x2, int32_t y) {
  if (cnt >= limit) limit += 500;
  if (static_cast<size_t>(cnt) < yxx.size()) yxx[cnt] = yxxRec{x1, x2, y};
  else yxx.push_back(yxxRec{x1, x2, y});
  ++cnt;
}

HRGN TrgnMake::scan(int32_t minx, int32_t miny, int32_t maxx, int32_t maxy, TbitmapMono& mono) {
  setproc("doMonotoRgn");
  seterr("a");
  r.reset();
  cnt = 0;
  minx = std::max(minx, 0);
  miny = std::max(miny, 0);
  maxx = std::min(maxx, mono.width() - 1);
  maxy = std::min(maxy, mono.height() - 1);
  seterr("b");
  const uint8_t flip = whiteAsBlack ? 0xFF : 0x00;
  for (int32_t y = miny; y <= maxy; ++y) {
    const uint8_t* row = mono.getRow(y);
    if (!row) continue;
    int32_t start = -1;
    for (int32_t x = minx; x <= maxx; ++x) {
      uint8_t byte = row[x >> 3] ^ flip;
      // whole bytes without a change are stepped over
      if ((x & 7) == 0 && x + 7 <= maxx) {
        if (byte == 0 && start < 0) {
          x += 7;
          continue;
        }
        if (byte == 0xFF && start >= 0) {
          x += 7;
          continue;
        }
      }
      bool set = (byte & (0x80 >> (x & 7))) != 0;
      if (set && start < 0) start = x;
      else if (!set && start >= 0) {
        addRun(start, x - 1, y);
        start = -1;
      }
    }
    if (start >= 0) addRun(start, maxx, y);
  }
  seterr("c");
  if (cnt > 0) {
    r = std::make_unique<Tregion>();
    r->rects.reserve(cnt);
    int32_t lx = mono.width(), ly = mono.height(), hx = 0, hy = 0;
    for (int32_t k = 0; k < cnt; ++k) {
      const yxxRec& run = yxx[k];
      r->rects.push_back(TRect{run.x1, run.y, run.x2 + 1, run.y + 1});
      lx = std::min(lx, run.x1);
      ly = std::min(ly, run.y);
      hx = std::max(hx, run.x2);
      hy = std::max(hy, run.y);
    }
    r->box = TRect{lx, ly, hx + 1, hy + 1};
  }
  setproc("");
  return r.get();
}

std::unique_ptr<Tregion> TrgnMake::CopyRgn(const Tregion* source) const {
  if (!source) return nullptr;
  return std::make_unique<Tregion>(*source);
}

void TrgnMake::ProcessRgn(const TNotifyEvent& onPixel) {
  for (int32_t k = 0; k < cnt; ++k) {
    const yxxRec& run = yxx[k];
    for (int32_t x = run.x1; x <= run.x2; ++x) {
      pendingX = x;
      pendingY = run.y;
      onPixel(this);
    }
  }
}

// ---------------------------------------------------------------- tracing outlines

bool TrgnMake::RgnToXY(const Tregion* region, TpolyPoints& xy) {
  xy.clear();
  if (!region || region->rects.empty()) return true;
  const TRect t = region->box;
  const int32_t w = t.right - t.left, h = t.bottom - t.top;
  if (w <= 0 || h <= 0) return true;
  TpixelGrid inRegion;
  inRegion.size(t.left, t.top, w, h);
  inRegion.fill(*region);
  // The outline runs along the cracks between pixels in and out of the region, each crack
  // directed so that the region lies on its right on the screen (x right, y down): every
  // crack belongs to exactly one closed loop, whatever the shape, and a loop never ends
  // early where the outline touches itself. Cracks are kept at their starting corner, one
  // bit for each way out of it (0 right, 1 down, 2 left, 3 up) and four more for the
  // cracks already traced.
  const int32_t vw = w + 1, vh = h + 1;
  std::vector<uint8_t> out(static_cast<size_t>(vw) * vh, 0);
  auto corner = [&](int32_t x, int32_t y) -> uint8_t& {
    return out[static_cast<size_t>(y - t.top) * vw + (x - t.left)];
  };
  for (const auto& rc : region->rects)
    for (int32_t y = rc.top; y < rc.bottom; ++y)
      for (int32_t x = rc.left; x < rc.right; ++x) {
        if (!inRegion.at(x, y - 1)) corner(x, y) |= 1;              // top edge, to the right
        if (!inRegion.at(x + 1, y)) corner(x + 1, y) |= 2;          // right edge, down
        if (!inRegion.at(x, y + 1)) corner(x + 1, y + 1) |= 4;      // bottom edge, to the left
        if (!inRegion.at(x - 1, y)) corner(x, y + 1) |= 8;          // left edge, up
      }
  static const int32_t dxs[4] = {1, 0, -1, 0}, dys[4] = {0, 1, 0, -1};
  // the region's pixel on the right of a crack leaving corner (x, y) in direction d
  auto inside = [](int32_t x, int32_t y, int32_t d) {
    switch (d) {
      case 0: return TPoint{x, y};
      case 1: return TPoint{x - 1, y};
      case 2: return TPoint{x - 1, y - 1};
      default: return TPoint{x, y - 1};
    }
  };
  Tpoints ring;
  auto append = [&](const TPoint& p) {
    if (!ring.empty() && ring.back().x != p.x && ring.back().y != p.y) {
      // round an inner corner through the corner's pixel, so that the ring steps from pixel
      // to pixel across edges and keeps every pixel on the region's edge
      const TPoint a{p.x, ring.back().y};
      ring.push_back(inRegion.at(a.x, a.y) ? a : TPoint{ring.back().x, p.y});
    }
    if (ring.empty() || ring.back().x != p.x || ring.back().y != p.y) ring.push_back(p);
  };
  // Each loop starts at the top edge of its first pixel in row order, so a ring starts at a
  // region's top-left pixel and runs clockwise on the screen; the rings of holes run the
  // other way round.
  for (const auto& rc : region->rects)
    for (int32_t y = rc.top; y < rc.bottom; ++y)
      for (int32_t x = rc.left; x < rc.right; ++x) {
        if ((corner(x, y) & 0x11) != 1) continue;
        ring.clear();
        int32_t cx = x, cy = y, d = 0;
        for (;;) {
          corner(cx, cy) |= static_cast<uint8_t>(16u << d);   // used
          append(inside(cx, cy, d));
          cx += dxs[d];
          cy += dys[d];
          // Where two pixels of the region meet only at a corner, the loop turns right and
          // stays with its own pixel: such pixels have outlines of their own, as pixels that
          // touch only diagonally are not joined.
          const uint8_t ways = corner(cx, cy);
          int32_t next = -1;
          for (int32_t turn : {1, 0, 3}) {
            const int32_t dd = (d + turn) & 3;
            if (ways & (1u << dd)) {
              next = dd;
              break;
            }
          }
          // back at the start: the crack that follows is the loop's first
          if (next < 0 || (ways & (16u << next))) break;
          d = next;
        }
        append(ring.front());
        ring.pop_back();
        // a lone pixel, or two, encloses nothing
        if (ring.size() < 3) continue;
        ring.push_back(ring.front());
        xy.push_back(ring);
      }
  return true;
}

bool TrgnMake::RgnToXY(const Tview& view, const Tregion* region, TpolyPolyXYvalues& polys) {
  polys.clear();
  TpolyPoints rings;
  if (!RgnToXY(region, rings)) return false;
  TlineMan& lm = theLineMan();
  TpolyXyValues world;
  world.reserve(rings.size());
  for (const auto& ring : rings) {
    Txyvalues w;
    w.reserve(ring.size());
    for (const auto& p : ring) {
      double x, y;
      view.worldXY(x, y, p.x, p.y);
      w.push_back(xyrec{x, y});
    }
    lm.eliminateDuplicates(w);
    lm.eliminateSpikes(w);
    world.push_back(std::move(w));
  }
  lm.ParentPolys(world, polys, false);
  return true;
}

// ---------------------------------------------------------------- thinning traced lines

void TTidyLine::tidy(double min, int32_t start, int32_t finish, Txyvalues& xy) {
  const int32_t n = static_cast<int32_t>(xy.size());
  // a line of fewer than two points has no first segment to read
  if (n < 2) return;
  TlineMan& lm = theLineMan();
  Txyvalues stretch;
  if (start <= 0 && finish >= n - 1) stretch = xy;
  else if (!lm.extract(stretch, xy, start, 0, finish, 0)) return;   // nothing to extract
  for (int pass = 0; pass < 6; ++pass) {
    Txyvalues res;
    res.reserve(stretch.size() + 1);
    res.push_back(stretch.front());
    int64_t previous = -1;
    xyrec ref = stretch.front();
    for (size_t i = 0; i + 1 < stretch.size(); ++i) {
      xyrec m{(stretch[i].x + stretch[i + 1].x) / 2, (stretch[i].y + stretch[i + 1].y) / 2};
      double degrees = Ttrig::in2pi(Ttrig::arcTan(m.x - ref.x, m.y - ref.y)) * 180 / std::numbers::pi;
      int64_t direction = static_cast<int64_t>(std::nearbyint(degrees / angularPrecision));
      if (direction != previous) res.push_back(stretch[i + 1]);
      else res.back() = m;
      previous = direction;
      ref = m;
    }
    res.push_back(stretch.back());
    stretch = std::move(res);
  }
  lm.removeShortSegments(stretch, std::max(min, minResolution));
  Txyvalues out(xy.begin(), xy.begin() + start + 1);
  if (stretch.size() >= 3) out.insert(out.end(), stretch.begin() + 1, stretch.end() - 1);
  out.insert(out.end(), xy.begin() + finish, xy.end());
  xy = std::move(out);
}

void TTidyLine::tidy(double min, Txyvalues& xy) { tidy(min, 0, static_cast<int32_t>(xy.size()) - 1, xy); }

void TTidyLine::tidy(const Tview& view, Txyvalues& xy) { tidy(4 * view.mp(), xy); }

void TTidyLine::tidy(const Tview& view, Txyvalues& xy, const Tpoints& points) {
  xy.clear();
  xy.reserve(points.size());
  for (const auto& p : points) {
    double x, y;
    view.worldXY(x, y, p.x, p.y);
    xy.push_back(xyrec{x, y});
  }
  tidy(view, xy);
}
