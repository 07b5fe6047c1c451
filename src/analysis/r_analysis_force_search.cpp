// The plain ring search of the lines of force and catchments, the reference every wider path
// answers alike with (r_analysis_force_avx2.cpp, r_analysis_force_avx512.cpp), and the tracing
// of lines with it.
//
// The searches read the grid through a snapshot of its geometry, with the triangle planes of
// getZinter worked out in place (the same arithmetic, so the same heights) and no slope or
// bearing, which the search never uses. Being free of the engine's shared plane, lines are
// traced on several threads; what they find is then counted and kept in seed order.

#include "analysis/r_analysis_force.h"

#include "geometry/r_base_view.h"
#include "platform/p_cpu.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_depthBase.h"

#include <algorithm>
#include <bit>

namespace forcelines {

LineSurface::LineSurface(const Tanalysis& an, std::mutex* m)
                 : a(&an), mm(reinterpret_cast<const int32_t*>(an.depth->data())), w(an.cols()), h(an.rows()),
                   left(an.view->leftx()), top(an.view->topy()), mp(an.view->mp()), fallback(m) {
  if (!(mp > 1e-3) || w < 3 || h < 3 || static_cast<double>(w) * h > 4e9) return;
  int32_t lo = 0, hi = 0;
  const size_t n = static_cast<size_t>(w) * h;
  for (size_t i = 0; i < n; ++i) {
    lo = std::min(lo, mm[i]);
    hi = std::max(hi, mm[i]);
  }
  const double zm = std::max(std::fabs(lo / 1000.0), std::fabs(hi / 1000.0)) + 1;
  const double xm = std::max(std::fabs(left), std::fabs(left + w * mp)) + 2 * mp;
  const double ym = std::max(std::fabs(top), std::fabs(top - h * mp)) + 2 * mp;
  xMax = xm, yMax = ym, zMax = zm;
  // getZinter's rounding, from the sizes of the terms it adds: the products y·z inside D,
  // each multiplied by x, are the largest (about 20 roundings of x·y·z in all); A·x and B·y
  // add as many again; C (about mp²) and the division add a relative error of a few
  // roundings of x / mp. Doubled, plus what the cell-unit plane and the rounded corner
  // positions may stray.
  const double u = std::numeric_limits<double>::epsilon() / 2;
  const double plane = 60 * u * xm * ym * zm / (0.99 * mp * mp) + zm * (40 * u * (xm + ym) / mp + 4 * u);
  margin = 2 * plane + 1e-8 * zm / mp + 1e-6;
  xyTerm = u * xm * ym / (0.99 * mp * mp);
  zTerm = 40 * u * (xm + ym) / mp + 4 * u;
  inv = 1 / mp;
  quickRings = margin < 1;
  if (!quickRings) return;
  wide = cpuWideAvx2() && static_cast<double>(w) * h + w < 2e9;
  floatRing = wide && static_cast<int64_t>(hi) - lo < kFloatSpread;
  if (floatRing) floatLanes = cpuWideAvx512() ? 16 : 8;
  wide512 = wide && cpuWideAvx512();
  offsets.resize(kRings + 1);
  for (int ring = 1; ring <= kRings; ++ring) {
    RingOffsets& o = offsets[ring];
    const double dc = (ring * mp) * inv;
    for (int k = 0; k < 36; ++k) {
      o.s[k] = dc * kDir.s[k];
      o.c[k] = dc * kDir.c[k];
    }
    for (int a = 0; a < 36 / kArc; ++a) {
      o.sLo[a] = o.cLo[a] = std::numeric_limits<double>::infinity();
      o.sHi[a] = o.cHi[a] = -std::numeric_limits<double>::infinity();
      for (int k = a * kArc; k < (a + 1) * kArc; ++k) {
        o.sLo[a] = std::min(o.sLo[a], o.s[k]);
        o.sHi[a] = std::max(o.sHi[a], o.s[k]);
        o.cLo[a] = std::min(o.cLo[a], o.c[k]);
        o.cHi[a] = std::max(o.cHi[a], o.c[k]);
      }
    }
  }
  for (int k = 0; k < 48; ++k) {
    ring1s[k] = static_cast<float>(offsets[1].s[k % 36]);
    ring1c[k] = static_cast<float>(offsets[1].c[k % 36]);
  }
  // (the points lie a rounding of the centre's position off these offsets: far under 1e-9)
  for (int step = 1; step <= 2; ++step)
    for (int k = 0; k < 36; ++k) {
      const int j = (k + step) % 36;
      const double d = std::hypot(offsets[1].s[j] - offsets[1].s[k], offsets[1].c[j] - offsets[1].c[k]);
      chord[step] = std::max(chord[step], d * (1 + 1e-9) + 1e-9);
    }
}

// getZinter's plane of a triangle of cell (c, r), keyed to it
void LineSurface::planeOf(int32_t c, int32_t r, bool upper, Planes::entry& p) const {
  if (upper) planeThrough(c, r, true, node(c, r), node(c, r + 1), node(c + 1, r), p);
  else planeThrough(c, r, false, node(c, r + 1), node(c + 1, r + 1), node(c + 1, r), p);
}

// the plane of a triangle of cell (c, r) through the heights of its nodes, as planeOf has
// them: the upper through the nodes (c, r), (c, r + 1) and (c + 1, r), the lower through (c,
// r + 1), (c + 1, r + 1) and (c + 1, r)
void LineSurface::planeThrough(int32_t c, int32_t r, bool upper, double z1, double z2, double z3, Planes::entry& p) const {
  double x0 = left + c * mp, y0 = top - r * mp;
  double x1, y1, x2, y2, x3, y3;
  if (upper) {
    x1 = x0, y1 = y0;
    x2 = x0, y2 = y0 - mp;
    x3 = x0 + mp, y3 = y0;
  } else {
    x1 = x0, y1 = y0 - mp;
    x2 = x0 + mp, y2 = y0 - mp;
    x3 = x0 + mp, y3 = y0;
  }
  p.c = c;
  p.r = r;
  p.flat = z2 == z1 && z3 == z1;
  if (p.flat) {
    p.D = z1;
  } else {
    p.A = y1 * (z2 - z3) + y2 * (z3 - z1) + y3 * (z1 - z2);
    p.B = z1 * (x2 - x3) + z2 * (x3 - x1) + z3 * (x1 - x2);
    p.C = x1 * (y2 - y3) + x2 * (y3 - y1) + x3 * (y1 - y2);
    p.D = -(x1 * (y2 * z3 - y3 * z2) + x2 * (y3 * z1 - y1 * z3) + x3 * (y1 * z2 - y2 * z1));
  }
}
double LineSurface::onPlane(const Planes::entry& p, double x, double y) {
  if (p.flat) return p.D;
  return p.C != 0 ? -(p.A * x + p.B * y + p.D) / p.C : 0;
}

// getZinter's height: the plane of the grid triangle under the point (x, y), which lies at
// grid column qx = (x − left) / mp and row qy = (top − y) / mp
double LineSurface::inter(double x, double y, double qx, double qy, Planes& planes) const {
  if (mp > 0 && w > 1 && h > 1) {
    // floor(qx) lies in 0..w − 2 exactly when qx lies in [0, w − 1), where it is the
    // truncation (a library call for floor costs more than the rest of a cached plane)
    if (qx >= 0 && qx < w - 1 && qy >= 0 && qy < h - 1) {
      int32_t c = static_cast<int32_t>(qx), r = static_cast<int32_t>(qy);
      const double fc = c, fr = r;
      double fx = qx - fc, fy = qy - fr;
      const bool upper = fx + fy <= 1;
      Planes::entry& p = planes.e[Planes::slot(c, r, upper)];
      if (p.c != c || p.r != r) {
        p.shifted = false;
        planeOf(c, r, upper, p);
      }
      return onPlane(p, x, y);
    }
  }
  if (!GBter) return 0;
  std::lock_guard<std::mutex> lock(*fallback);
  double s, b;
  return GBter->getZ(x, y, s, b);
}

// A height known only to within zzErr (a quick one) worked out exactly at (x, y), as z gives
// it; answers whether it had to be.
bool LineSurface::settle(double x, double y, double& zz, double& zzErr, Planes& planes) const {
  if (!(zzErr > 0)) return false;
  zz = z(x, y, planes);
  zzErr = 0;
  return true;
}

// the height a line search sees: interpolated within the grid, kOutside beyond it
double LineSurface::z(double x, double y, Planes& planes) const {
  if (!(mp > 0) || w <= 0 || h <= 0) return kOutside;
  double qx = (x - left) / mp, qy = (top - y) / mp;
  // a point on the last row or column may land a rounding error beyond it
  const double eps = 1e-9;
  if (!(qx >= -eps && qy >= -eps && qx <= w - 1 + eps && qy <= h - 1 + eps)) return kOutside;
  // the last row and column have no triangle beyond them: their nearest cell answers
  if (qx < w - 1 && qy < h - 1) return inter(x, y, qx, qy, planes);
  return a->getZ(x, y);
}

// Of the ring's points in maybe (bit k for point k, at distance d from (x, y)), the one whose
// height, as height(k, px, py) gives it, is best and beyond zz, in point order: false when none.
template <class Height>
bool LineSurface::bestOfMaybe(uint64_t maybe, double x, double y, double d, double zz, bool ascending, double& bx,
                                     double& by, double& bz, Height&& height) {
  bool found = false;
  for (; maybe; maybe &= maybe - 1) {
    const int k = std::countr_zero(maybe);
    const double px = x + d * kDir.s[k], py = y + d * kDir.c[k];
    const double pz = height(k, px, py);
    const bool better = ascending ? (pz > zz && (!found || pz > bz)) : (pz < zz && (!found || pz < bz));
    if (better) {
      found = true;
      bx = px;
      by = py;
      bz = pz;
    }
  }
  return found;
}

// The search about (x, y) for a point beating zz. A height may be known only to within err
// of getZinter's (zzErr, and the answer's bzErr: 0 when it is that height itself): a step
// whose first ring has one point clearly best, and clearly beyond zz, on the quick heights
// alone needs no height worked out exactly, and most steps of a line are such. The height is
// worked out (as getZinter does, for the same point, so the same height) where a comparison
// with it is too close to call, and before any ring past the first.
// (firstRing 2: the first ring is known to hold no point beating zz)
bool LineSurface::ringSearch(double x, double y, double& zz, double& zzErr, bool ascending, Found& out,
                             Planes& planes, int firstRing) const {
  double &bx = out.x, &by = out.y, &bz = out.z, &bzErr = out.err;
  bzErr = 0;
  if (!quickRings) settle(x, y, zz, zzErr, planes);
  bool found = false;
  RingMask may = 0;
  bool masked = false;
  // The rings that may beat zz are first judged up to kNear only, from the nodes about them:
  // most searches that go past the first ring end within a few rings, and the rings beyond
  // are judged (from the nodes within reach of the middle rings, then of all of them) only
  // when none of those beats zz.
  constexpr int kNear = kNearRings;
  int judged = kRings;   // the rings of may are judged up to this one
  double qx = 0, qy = 0;
  // the first ring of may, less one (the loop's step takes it there)
  auto beforeFirst = [&] {
    const uint64_t low = static_cast<uint64_t>(may);
    return (low ? std::countr_zero(low) : 64 + std::countr_zero(static_cast<uint64_t>(may >> 64))) - 1;
  };
  // rings 1..k as bits
  auto upTo = [](int k) { return (RingMask{1} << (k + 1)) - 1; };
  for (int ring = firstRing; ring <= kRings && !found; ++ring) {
    if (ring > judged) {
      // none of the rings judged beats zz: the next ones (the middle ones, else the rest),
      // judged for the centre's whole cell and kept for the searches after
      const int next = judged < kMidRings ? kMidRings : kRings;
      const int32_t c = static_cast<int32_t>(std::floor(qx)), r = static_cast<int32_t>(std::floor(qy));
      // (the cell's box of nodes is the centre's, which the bounds speak for)
      CellMasks::entry& kept = CellMasks::mine().at(c, r, ascending, next == kRings ? CellMasks::kAllTier : CellMasks::kMidTier);
      if (!CellMasks::holds(kept, pass, c, r, ascending, zz)) {
        kept = CellMasks::entry{pass, c, r, ascending, next, zz, 0};
        ringsThatMayBeatInCell(c, r, zz, ascending, kept.mask, next);
      }
      may = kept.mask;
      if (!ascending && (qx - next - 2 < 0 || qy - next - 2 < 0)) may |= hairRings(qx, qy, next, may | upTo(judged));
      may &= ~upTo(judged);
      judged = next;
      ring = may ? beforeFirst() : judged;
      continue;
    }
    if (masked && !((may >> ring) & 1)) continue;
    if (ring > 1) settle(x, y, zz, zzErr, planes);
    if (ring == 2 && bounds && !masked) {
      // the first ring found nothing: go on only with the rings that can
      qx = (x - left) / mp, qy = (top - y) / mp;
      const bool onGrid = std::fabs(qx) < 1e9 && std::fabs(qy) < 1e9;
      int32_t bc0, br0, bc1, br1;
      if (onGrid && ascending && quickRings && zz - zzErr >= kOutside) {
        // Going up from off the grid: no height on the grid or off it beats the height there,
        // and only a point within a hair of the first column or row, which the terrain model
        // answers, may.
        may = hairRings(qx, qy, kRings) & ~RingMask{3};
        if (!may) return false;
        masked = true;
        ring = beforeFirst();
        continue;
      }
      // (going up, a cell near the edge is judged too: ringsThatMayBeatInCell)
      if (onGrid && (nodesWithin(qx, qy, kRings, ascending, bc0, br0, bc1, br1, quickRings) ||
                     (ascending && quickRings &&
                      cellOnGrid(static_cast<int32_t>(std::floor(qx)), static_cast<int32_t>(std::floor(qy)))))) {
        // The rings judged for the centre's whole cell by an earlier search, where they hold
        // for zz (all of them, or the near ones); else the near ones, judged now and kept.
        // (The box of the near rings lies within the box of all of them.)
        const int32_t c = static_cast<int32_t>(std::floor(qx)), r = static_cast<int32_t>(std::floor(qy));
        CellMasks& masks = CellMasks::mine();
        CellMasks::entry* kept = &masks.at(c, r, ascending, CellMasks::kAllTier);
        if (!CellMasks::holds(*kept, pass, c, r, ascending, zz)) kept = &masks.at(c, r, ascending, CellMasks::kMidTier);
        if (!CellMasks::holds(*kept, pass, c, r, ascending, zz)) {
          kept = &masks.at(c, r, ascending, CellMasks::kNearTier);
          if (!CellMasks::holds(*kept, pass, c, r, ascending, zz)) {
            *kept = CellMasks::entry{pass, c, r, ascending, kNear, zz, 0};
            ringsThatMayBeatInCell(c, r, zz, ascending, kept->mask, kNear);
          }
        }
        may = kept->mask;
        if (!ascending && (qx - kept->upTo - 2 < 0 || qy - kept->upTo - 2 < 0)) may |= hairRings(qx, qy, kept->upTo, may);
        may &= ~RingMask{3};
        masked = true;
        judged = kept->upTo;
        ring = may ? beforeFirst() : judged;
        continue;
      } else if (onGrid && cannotBeat(qx, qy, kRings, zz, ascending)) {
        return false;
      } else if (onGrid) {
        int none = 1, some = kRings;   // rings 1..none cannot beat zz; 1..some may
        while (some - none > 1) {
          const int mid = (none + some) / 2;
          if (cannotBeat(qx, qy, mid, zz, ascending)) none = mid;
          else some = mid;
        }
        ring = std::max(ring, none + 1);
      }
    }
    const double d = ring * mp;
    if (quickRings) {
      found = quickRing(x, y, ring, zz, zzErr, ascending, out, planes);
      continue;
    }
    for (int k = 0; k < 36; ++k) {
      double px = x + d * kDir.s[k], py = y + d * kDir.c[k];
      double pz = z(px, py, planes);
      bool better = ascending ? (pz > zz && (!found || pz > bz)) : (pz < zz && (!found || pz < bz));
      if (better) {
        found = true;
        bx = px;
        by = py;
        bz = pz;
      }
    }
  }
  return found;
}

// One ring of radius d, with the answer of the plain ring (the lowest, or highest, point of
// the 36 that beats zz, the first of equals). Each point gets a quick height q, with its
// exact height within margin of q, or its exact height where it lies at or next to the
// grid's edge. A point whose q lies more than twice the margin beyond the best q cannot be
// the best or equal it, and is not worked out.
// (zz, zzErr and bzErr as ringSearch has them)
bool LineSurface::quickRing(double x, double y, int ring, double& zz, double& zzErr, bool ascending, Found& out,
                            Planes& planes) const {
  double &bx = out.x, &by = out.y, &bz = out.z, &bzErr = out.err;
  constexpr double kEdge = 1e-6;   // cells: far beyond the rounding of the quick positions
  const double hiC = w - 1 - kEdge, hiR = h - 1 - kEdge;
  const double d = ring * mp;
  const double qx0 = (x - left) * inv, qy0 = (top - y) * inv, dc = d * inv;
  const double reach = dc * (1 + 1e-12) + 1e-9;
  if (qx0 - reach >= kEdge && qy0 - reach >= kEdge && qx0 + reach <= hiC && qy0 + reach <= hiR)
    return innerRing(x, y, ring, qx0, qy0, zz, zzErr, ascending, out, planes);
  settle(x, y, zz, zzErr, planes);
  // (the first ring's quick points lie in the blocks beside the centre's, as inside the grid)
  const bool local = ring == 1 && slopes && qx0 >= 0 && qy0 >= 0 && qx0 < w && qy0 < h;
  const double margin =
      local ? std::min<double>(this->margin, margins[(static_cast<size_t>(qy0) / 2) * static_cast<size_t>(slopesW) +
                                                     static_cast<size_t>(qx0) / 2])
            : this->margin;
  // (heights as sgn × height, least best, as innerRing has them)
  const double sgn = ascending ? -1 : 1, szz = sgn * zz;
  double q[36];
  uint64_t exact = 0;
  double best = std::numeric_limits<double>::infinity();
  int kb = 0;
#ifdef SILVANTA_FORCE_AVX2
  if (wide) {
    // the points on the grid and those off it four at a time; those within a hair of its
    // edge one by one, in their place in the order
    EdgeRing e{qx0, qy0, dc, kEdge, hiC, hiR, sgn, q};
    if (wide512) edgeRingAvx512(e);
    else edgeRingAvx2(e);
    const uint64_t inside = e.inside, off = e.off;
    best = e.best;
    kb = e.kb;
    exact = off;
    for (uint64_t hair = ((uint64_t{1} << 36) - 1) & ~(inside | off); hair; hair &= hair - 1) {
      const int k = std::countr_zero(hair);
      q[k] = sgn * z(x + d * kDir.s[k], y + d * kDir.c[k], planes);
      exact |= uint64_t{1} << k;
      if (q[k] < best || (q[k] == best && k < kb)) best = q[k], kb = k;
    }
  } else
#endif
  for (int k = 0; k < 36; ++k) {
    const double qx = qx0 + dc * kDir.s[k], qy = qy0 - dc * kDir.c[k];
    double v;
    if (qx >= kEdge && qy >= kEdge && qx <= hiC && qy <= hiR) {
      const int32_t c = static_cast<int32_t>(qx), r = static_cast<int32_t>(qy);
      v = quickIn(mm + static_cast<size_t>(r) * w + c, qx - c, qy - r);
    } else if (qx < -kEdge || qy < -kEdge || qx > w - 1 + kEdge || qy > h - 1 + kEdge) {
      v = kOutside;
      exact |= uint64_t{1} << k;
    } else {
      v = z(x + d * kDir.s[k], y + d * kDir.c[k], planes);
      exact |= uint64_t{1} << k;
    }
    q[k] = sgn * v;
    if (q[k] < best) best = q[k], kb = k;
  }
  // nothing can beat zz
  if (best - margin >= szz) return false;
  // the points that may be best, in order
  uint64_t maybe = 0;
  for (int k = 0; k < 36; ++k) maybe |= static_cast<uint64_t>(q[k] - best <= 2 * margin) << k;
  // one point clearly best, clearly beating zz; else told apart triangle by triangle
  const double err = (exact >> kb) & 1 ? 0 : margin;
  if (maybe == uint64_t{1} << kb && best + err < szz) {
    bx = x + d * kDir.s[kb];
    by = y + d * kDir.c[kb];
    bz = sgn * best;
    bzErr = err;
    return true;
  }
  RingCandidates rc{x, y, d, qx0, qy0, &offsets[static_cast<size_t>(ring)], q, maybe, exact, sgn, szz, 0};
  const int verdict = byTriangles(rc, out, planes);
  if (verdict >= 0) return verdict == 1;
  return bestOfMaybe(rc.left, x, y, d, zz, ascending, bx, by, bz,
                     [&](int k, double px, double py) { return (exact >> k) & 1 ? sgn * q[k] : z(px, py, planes); });
}

// quickRing for a ring wholly inside the grid, off its edge, with the same answer. Heights
// are compared as sgn × height, least first. Points are passed over where they cannot be the
// best: on the first ring those between two points too high for the slope to reach down to
// the best (`slopes`), on a wider one the arcs whose box of nodes lies wholly beyond zz. Then
// the quick best is worked out exactly, and only points whose quick height lies within the
// margin of that are worked out too: any other is beyond it.
// The margin is that of the nodes the ring reads: on the first ring its block's, past it the
// ring's own box of nodes (ringMargin), once some point may beat zz on the grid's margin.
bool LineSurface::innerRing(double x, double y, int ring, double qx0, double qy0, double& zz, double& zzErr, bool ascending,
                            Found& out, Planes& planes) const {
  double &bx = out.x, &by = out.y, &bz = out.z, &bzErr = out.err;
  const RingOffsets& o = offsets[static_cast<size_t>(ring)];
  const double sgn = ascending ? -1 : 1;
  double szz = sgn * zz;   // (exact on the rings past the first, whose arcs it passes over)
  const size_t blockAt = (static_cast<size_t>(qy0) / 2) * static_cast<size_t>(slopesW) + static_cast<size_t>(qx0) / 2;
  double margin = ring == 1 && slopes ? std::min<double>(this->margin, margins[blockAt]) : this->margin;
  double q[36];
  double best = std::numeric_limits<double>::infinity();
  int kb = -1;
  uint64_t have = 0;
  auto take = [&](int k) {
    const double v = sgn * quickAt(qx0, qy0, o, k);
    q[k] = v;
    have |= uint64_t{1} << k;
    if (v < best) best = v, kb = k;
  };
  uint64_t near = 0;   // the points within twice the margin of the best, once known
  bool nearKnown = false;
  uint64_t known = 0;   // the points whose q is their sgn × height itself
  uint64_t flat = 0;    // about a known best on a flat, the points on flats (none lower than it)
#ifdef SILVANTA_FORCE_AVX2
  if (ring == 1 && wide) {
    firstRingAvx2(qx0, qy0, o, sgn, 2 * margin, q, best, kb, near);
    have = (uint64_t{1} << 36) - 1;
    nearKnown = true;
  } else
#endif
  if (ring == 1 && slopes) {
    for (int k = 0; k < 36; k += 3) take(k);
    const double L = slopes[blockAt] * 0.001;
    const double e1 = L * chord[1] + 1e-6, e2 = L * chord[2] + 1e-6;
    const double reach = best + 2 * margin;
    for (int k = 0; k < 36; k += 3) {
      const double a = q[k], b = q[k == 33 ? 0 : k + 3];
      if (std::max(a - e1, b - e2) <= reach) take(k + 1);
      if (std::max(a - e2, b - e1) <= reach) take(k + 2);
    }
  } else if (ring > 1 && bounds && wide) {
#ifdef SILVANTA_FORCE_AVX2
    // most rings past the first have no point that can beat zz: all their quick heights at
    // once say so sooner than the arcs one by one. Where one may, every point's height is at
    // hand: a point of an arc the arcs below would pass over lies beyond zz by more than the
    // margin, so that it is neither best nor near the best, and not taken as beating zz.
    // (then the margin of the ring's own nodes, mostly far under the grid's, leaves fewer
    // points near the best)
    // The points well inside flat triangles are judged on their heights themselves: on a
    // valley floor a ring often lies wholly on flats as high as zz, or finds a lower flat
    // with many of its points tied, and neither needs telling apart triangle by triangle.
    RingLeast least;
    if (wide512) ringLeastAvx512(qx0, qy0, o, sgn, q, least);
    else ringLeastAvx2(qx0, qy0, o, sgn, q, least);
    const bool flatsCannot = least.flatLeast >= szz + zzErr;
    if (flatsCannot && least.least - margin >= szz + zzErr) return false;
    margin = ringMargin(qx0, qy0, ring);
    if (flatsCannot && least.least - margin >= szz + zzErr) return false;
    for (int k = 0; k < 36; ++k)
      if (q[k] < best) best = q[k], kb = k;
    have = (uint64_t{1} << 36) - 1;
    if (least.flat && least.flatLeast <= least.least) {
      // the best taken on a flat, at its height: of the flat points, the first of the least
      flat = least.flat;
      kb = least.flatFirst;
      best = q[kb] = least.flatLeast;
      known = uint64_t{1} << kb;
    }
#endif
  } else if (ring > 1 && bounds) {
    margin = ringMargin(qx0, qy0, ring);
    for (int a = 0; a < 36 / kArc; ++a) {
      int32_t lo, hi;
      bounds->range(mm, w, static_cast<int32_t>(qx0 + o.sLo[a]), static_cast<int32_t>(qy0 - o.cHi[a]),
                    static_cast<int32_t>(qx0 + o.sHi[a]) + 1, static_cast<int32_t>(qy0 - o.cLo[a]) + 1, lo, hi);
      // every quick height of the arc lies between its nodes
      if ((ascending ? -hi : lo) / 1000.0 - margin - 1e-6 >= szz) continue;
      for (int k = a * kArc; k < (a + 1) * kArc; ++k) take(k);
    }
  } else {
    for (int k = 0; k < 36; ++k) take(k);
  }
  // nothing can beat zz
  if (best - margin >= szz + zzErr) return false;
  // (the best's own error: none where its height is known)
  const bool bestKnown = (known >> kb) & 1;
  const double bestErr = bestKnown ? 0 : margin;
  if (!nearKnown)
    for (uint64_t m = have; m; m &= m - 1) {
      const int k = std::countr_zero(m);
      // (about a known best on a flat, no other flat point is lower, and one exactly as high
      // comes after it: not better, as the plain search has it)
      const bool within = bestKnown ? k == kb || (!((flat >> k) & 1) && q[k] - margin <= best) : q[k] <= best + 2 * margin;
      near |= static_cast<uint64_t>(within) << k;
    }
  // One point clearly best, whose height clearly beats zz: every other point's height lies
  // beyond its own, and so beyond this one's. Its height is left as the quick one (or, known,
  // as it is).
  if (best + bestErr < szz - zzErr && near == uint64_t{1} << kb) {
    const double d = ring * mp;
    bx = x + d * kDir.s[kb];
    by = y + d * kDir.c[kb];
    bz = sgn * best;
    bzErr = bestErr;
    return true;
  }
  // else the points within reach of the best may still be told apart triangle by triangle,
  // and told from zz (every point beyond those lies beyond the best)
  RingCandidates rc{x, y, ring * mp, qx0, qy0, &o, q, near, known & near, sgn, szz, zzErr};
  const int verdict = byTriangles(rc, out, planes);
  if (verdict >= 0) return verdict == 1;
  if (rc.left != near) {
    // only the points the triangles leave may be best: those worked out
    settle(x, y, zz, zzErr, planes);
    return bestOfMaybe(rc.left, x, y, ring * mp, zz, ascending, bx, by, bz,
                       [&](int, double px, double py) { return z(px, py, planes); });
  }
  if (settle(x, y, zz, zzErr, planes)) {
    szz = sgn * zz;
    if (best - margin >= szz) return false;
  }
  const double eb = sgn * z(x + (ring * mp) * kDir.s[kb], y + (ring * mp) * kDir.c[kb], planes);
  const double reach = eb + margin;
  uint64_t maybe = 0;
  for (uint64_t m = have; m; m &= m - 1) {
    const int k = std::countr_zero(m);
    if (q[k] <= reach) maybe |= uint64_t{1} << k;
  }
  return bestOfMaybe(maybe, x, y, ring * mp, zz, ascending, bx, by, bz,
                     [&](int k, double px, double py) { return k == kb ? sgn * eb : z(px, py, planes); });
}

// How far a getZinter height in the triangle of cell (c, r) may stray from its quick height
// plus the triangle's shift: the roundings of A·x and B·y at both points, and the plane's
// tilt and scale, which A, B and C hold to within some ten roundings of |x| (or |y|) times
// the triangle's spread of heights over mp², over the width of a cell; and the quick
// heights' own roundings. Far over the sum, as a bound that must hold.
double LineSurface::tolerance(const Planes::entry& p, int32_t c, int32_t r) const {
  const int32_t* n = mm + static_cast<size_t>(r) * w + c;
  const int32_t lo = std::min({n[0], n[1], n[w], n[w + 1]}), hi = std::max({n[0], n[1], n[w], n[w + 1]});
  return tolerance(p, (static_cast<double>(hi) - lo) / 1000);
}
// (the cell's spread of heights, metres, given)
double LineSurface::tolerance(const Planes::entry& p, double spread) const {
  const double u = std::numeric_limits<double>::epsilon() / 2;
  if (p.flat) return 64 * u * zMax + 1e-12;
  if (!(std::fabs(p.C) > 0)) return std::numeric_limits<double>::infinity();
  return 64 * u * ((std::fabs(p.A) * xMax + std::fabs(p.B) * yMax) / std::fabs(p.C) + zMax + (xMax + yMax) * spread / mp) +
         1e-12;
}

// Of the ring's points in rc.cand, the best as getZinter has it, from each triangle's shift
// (worked out where a triangle has none yet): 1 when one point is clearly best and clearly
// beats zz (bx, by, bz and bzErr set), 0 when none of them clearly does, −1 when it is too
// close to call; then rc.left holds the points that may still be best (the others lie clearly
// beyond one of them), which the plain search tells apart.
// A point on flat ground has its height itself: getZinter answers a flat triangle's node, so
// that on the floor of a hollow or a flat, where every point is as high as zz, none beats it
// without a height worked out, and of flat points as low as one another the first is best. A
// point too near its triangle's sides for the quick heights to be sure which triangle
// getZinter takes is known to within the margin of its quick height, unless every triangle it
// may fall in is flat.
int LineSurface::byTriangles(RingCandidates& rc, Found& out, Planes& planes) const {
  double &bx = out.x, &by = out.y, &bz = out.z, &bzErr = out.err;
  const double x = rc.x, y = rc.y, d = rc.d, sgn = rc.sgn, szz = rc.szz, zzErr = rc.zzErr;
  const double* const q = rc.q;
  const RingOffsets& o = *rc.o;
  const uint64_t cand = rc.cand, known = rc.known;
  rc.left = cand;
  constexpr double kSide = 1e-6;   // cells: far beyond the rounding of the quick positions
  double v[36], e[36];
  int kb = -1;
  // The shifts of the candidates' cells asked for from memory all at once: past the first ring
  // the points lie in cells far apart, and on a large grid each shift read alone would wait
  // for the one before.
  if (shifts)
    for (uint64_t m = cand & ~known; m; m &= m - 1) {
      const int k = std::countr_zero(m);
      const int32_t c = static_cast<int32_t>(rc.qx0 + o.s[k]), r = static_cast<int32_t>(rc.qy0 - o.c[k]);
      __builtin_prefetch(shifts.get() + (static_cast<size_t>(r) * (w - 1) + c) * 2);
    }
  for (uint64_t m = cand; m; m &= m - 1) {
    const int k = std::countr_zero(m);
    if ((known >> k) & 1) {
      v[k] = q[k];
      e[k] = 0;
      if (kb < 0 || v[k] < v[kb]) kb = k;
      continue;
    }
    const double qx = rc.qx0 + o.s[k], qy = rc.qy0 - o.c[k];
    const int32_t c = static_cast<int32_t>(qx), r = static_cast<int32_t>(qy);
    const double fx = qx - c, fy = qy - r, t = fx + fy - 1;
    const int32_t* n = mm + static_cast<size_t>(r) * w + c;
    int32_t flat;
    if (!(fx > kSide && fy > kSide && fx < 1 - kSide && fy < 1 - kSide && std::fabs(t) > kSide)) {
      // which triangle getZinter takes is not sure: its node where all it may take are flat
      if (flatAround(c, r, flat)) {
        v[k] = sgn * (flat / 1000.0);
        e[k] = 0;
      } else {
        v[k] = q[k];
        e[k] = margin;
      }
    } else if (t < 0 ? n[w] == n[0] && n[1] == n[0] : n[w + 1] == n[w] && n[1] == n[w]) {
      // (the upper triangle's nodes (c, r), (c, r + 1), (c + 1, r); the lower's (c, r + 1),
      // (c + 1, r + 1), (c + 1, r): its height is that of its first, as planeThrough has it)
      v[k] = sgn * ((t < 0 ? n[0] : n[w]) / 1000.0);
      e[k] = 0;
    } else if (shifts) {
      v[k] = q[k] + sgn * static_cast<double>(shifts[(static_cast<size_t>(r) * (w - 1) + c) * 2 + (t < 0 ? 0 : 1)]);
      e[k] = shiftTol;
    } else if (const int at = Planes::slot(c, r, t < 0);
               planes.e[at].c != c || planes.e[at].r != r || !planes.e[at].shifted) {
      const double exact = z(x + d * kDir.s[k], y + d * kDir.c[k], planes);
      Planes::entry& p = planes.e[at];
      if (p.c != c || p.r != r) return -1;
      p.shift = exact - sgn * q[k];
      p.tol = tolerance(p, c, r);
      p.shifted = true;
      v[k] = sgn * exact;
      e[k] = 0;
    } else {
      v[k] = q[k] + sgn * planes.e[at].shift;
      e[k] = planes.e[at].tol;
    }
    if (kb < 0 || v[k] < v[kb]) kb = k;
  }
  if (kb < 0) return -1;
  // none may beat zz
  double least = v[kb] - e[kb], most = v[kb] + e[kb];
  for (uint64_t m = cand; m; m &= m - 1) {
    const int k = std::countr_zero(m);
    least = std::min(least, v[k] - e[k]);
    most = std::min(most, v[k] + e[k]);
  }
  if (least >= szz + zzErr) return 0;
  // (kb is the first of the least: a point after it as high, both exact, is not better, as
  // the plain search has it)
  const double top = v[kb] + e[kb];
  bool apart = true;
  for (uint64_t m = cand & ~(uint64_t{1} << kb); m && apart; m &= m - 1) {
    const int k = std::countr_zero(m);
    apart = v[k] - e[k] > top || (e[kb] == 0 && e[k] == 0 && v[k] == v[kb] && k > kb);
  }
  if (apart && top < szz - zzErr) {
    bx = x + d * kDir.s[kb];
    by = y + d * kDir.c[kb];
    bz = sgn * v[kb];
    bzErr = e[kb];
    return 1;
  }
  // the points that may be as low as the lowest any may be
  uint64_t left = 0;
  for (uint64_t m = cand; m; m &= m - 1) {
    const int k = std::countr_zero(m);
    if (v[k] - e[k] <= most) left |= uint64_t{1} << k;
  }
  rc.left = left;
  return -1;
}

// Whether the nodes of columns c − 1 .. c + 2 and rows r − 1 .. r + 2 lie on the grid and are
// all as high (flat, mm): then every triangle of the cells beside the cell (c, r) and of the
// cell itself is flat at that height, whichever of them getZinter takes for a point within a
// hair of the cell.
bool LineSurface::flatAround(int32_t c, int32_t r, int32_t& flat) const {
  if (c < 1 || r < 1 || c + 2 > w - 1 || r + 2 > h - 1) return false;
  const int32_t* n = mm + static_cast<size_t>(r - 1) * w + (c - 1);
  flat = n[0];
  for (int32_t j = 0; j < 4; ++j, n += w)
    if (n[0] != flat || n[1] != flat || n[2] != flat || n[3] != flat) return false;
  return true;
}

// The first ring of a search about (x, y) by firstRingShifted where it can judge it: 1 when a
// point beats zz (bx, by, bz and bzErr set), 0 when none does, −1 when the ring is to be
// searched as before.
int LineSurface::shiftedFirst(double x, double y, double& zz, double& zzErr, bool ascending, Found& out,
                              Planes& planes) const {
#ifdef SILVANTA_FORCE_AVX2
  if (!floatRing || !shifts) return -1;
  const double qx0 = (x - left) * inv, qy0 = (top - y) * inv;
  // inside the grid and off its last row and column, as quickRing's inner rings lie: the
  // centre is then a cell or more from the first and last rows and columns
  constexpr double kEdge = 1e-6;
  const double reach = (mp * inv) * (1 + 1e-12) + 1e-9;
  if (!(qx0 - reach >= kEdge && qy0 - reach >= kEdge && qx0 + reach <= w - 1 - kEdge && qy0 + reach <= h - 1 - kEdge))
    return -1;
  out.err = 0;
  return firstRingShifted(x, y, qx0, qy0, zz, zzErr, ascending, out, planes) ? 1 : 0;
#else
  (void)x, (void)y, (void)zz, (void)zzErr, (void)ascending, (void)out, (void)planes;
  return -1;
#endif
}

#ifdef SILVANTA_FORCE_AVX2
// The first ring about (x, y), at grid position (qx0, qy0), judged on getZinter's heights as
// the triangles' shifts give them: each point's quick height in floats, relative to a node
// of the 4 × 4 the ring reads (so that the floats carry the spread of those nodes, not
// their height), plus its triangle's shift; a point too near a side of its triangle for the
// floats to be sure which triangle getZinter takes keeps its quick height, within the margin.
// Where one point is clearly best and clearly beats zz, that is the answer; else the points
// that may be best are worked out as getZinter does (and zz with them). True when a point
// beats zz (bx, by, bz and bzErr set).
// The ring lies inside the grid, off its last row and column. Its points are worked out
// eight at a time (firstRingAvx2Lanes) or sixteen (firstRingAvx512Lanes).
bool LineSurface::firstRingShifted(double x, double y, double qx0, double qy0, double& zz, double& zzErr, bool ascending,
                                   Found& out, Planes& planes) const {
  double &bx = out.x, &by = out.y, &bz = out.z, &bzErr = out.err;
  const double sgn = ascending ? -1 : 1;
  FirstRing f;
  f.C = static_cast<int32_t>(qx0);
  f.R = static_cast<int32_t>(qy0);
  f.base = mm[static_cast<size_t>(f.R) * w + f.C];
  const size_t blockAt = (static_cast<size_t>(qy0) / 2) * static_cast<size_t>(slopesW) + static_cast<size_t>(qx0) / 2;
  const double margin = slopes ? std::min<double>(this->margin, margins[blockAt]) : this->margin;
  if (floatLanes == 16) firstRingAvx512Lanes(qx0, qy0, sgn, margin, f);
  else firstRingAvx2Lanes(qx0, qy0, sgn, margin, f);
  // no point can beat zz (sgn ×, metres): those on flat triangles told exactly
  const double szz = sgn * zz;
  if ((sgn * f.base + static_cast<double>(f.floor)) * 0.001 - 1e-9 >= szz + zzErr &&
      (!f.flat || sgn * flatHeight(f, sgn, f.flatFloor) >= szz + zzErr)) return false;
  if (f.near == uint64_t{1} << f.kb) {
    if ((f.flat >> f.kb) & 1) {
      // the best on a flat triangle: its height is getZinter's own
      const double height = flatHeight(f, sgn, f.best);
      if (sgn * height < szz - zzErr) {
        bx = x + mp * kDir.s[f.kb];
        by = y + mp * kDir.c[f.kb];
        bz = height;
        bzErr = 0;
        return true;
      }
    } else if (const double bestM = (sgn * f.base + static_cast<double>(f.best)) * 0.001, errM = f.err * 0.001 + 1e-9;
               bestM + errM < szz - zzErr) {
      bx = x + mp * kDir.s[f.kb];
      by = y + mp * kDir.c[f.kb];
      bz = sgn * bestM;
      bzErr = errM;
      return true;
    }
  }
  // too close to call on floats: the points that may be best, told apart triangle by
  // triangle in doubles (and flat ground exactly), else worked out
  double q[36];
  for (uint64_t m = f.near; m; m &= m - 1) {
    const int k = std::countr_zero(m);
    q[k] = sgn * quickAt(qx0, qy0, offsets[1], k);
  }
  RingCandidates rc{x, y, mp, qx0, qy0, &offsets[1], q, f.near, 0, sgn, szz, zzErr};
  const int verdict = byTriangles(rc, out, planes);
  if (verdict >= 0) return verdict == 1;
  settle(x, y, zz, zzErr, planes);
  return bestOfMaybe(rc.left, x, y, mp, zz, ascending, bx, by, bz,
                     [&](int, double px, double py) { return z(px, py, planes); });
}

// How far a point's value may stray from getZinter's height, millimetres: the floats'
// roundings (some 28 of the nodes' spread, with the shift's size) and the position's (2^-23
// of a cell along each axis, over slopes of at most the spread a cell), doubled, with the
// rounding of the comparisons; and the shifts' tolerance or, for a point near a side of its
// triangle (which keeps its quick height), the margin.
void LineSurface::firstRingErrors(float spread, double margin, float& onPlane, float& nearSide) const {
  const double roundings = 2 * (32 * static_cast<double>(spread) + 2000 * shiftMost) * 0x1p-24 + 1e-5;
  onPlane = static_cast<float>((roundings + 1000 * shiftTol) * (1 + 0x1p-20));
  nearSide = static_cast<float>((roundings + 1000 * margin) * (1 + 0x1p-20));
}
#endif

// from a world point
void LineSurface::startLine(Tracing& t, Txyvalues& line, bool ascending, double x, double y) const {
  t.line = &line;
  t.ascending = ascending;
  t.x = x;
  t.y = y;
  t.searches = 0;
  line.clear();
  line.push_back(xyrec{x, y});
  if (!(mp > 0)) return;
  for (Planes::entry& e : t.planes.e) e.c = e.r = -1;
  t.zz = z(x, y, t.planes);
  t.zzErr = 0;
}

// One step of a line: the first search is always made; later ones while the line has fewer
// than limit − 1 points, fewer than searches steps and a height of at least base. False when
// the line ends.
bool LineSurface::stepLine(Tracing& t, int32_t limit, int32_t searches, double base) const {
  if (!(mp > 0)) return false;
  if (t.searches > 0) {
    if (t.searches >= searches || static_cast<int32_t>(t.line->size()) >= limit - 1) return false;
    // whether the height is at least base, worked out exactly only where too close to call
    if (!(t.zz - t.zzErr >= base) &&
        (t.zz + t.zzErr < base || !(settle(t.x, t.y, t.zz, t.zzErr, t.planes) && t.zz >= base)))
      return false;
  }
  Found out;
  double &bx = out.x, &by = out.y, &bz = out.z, &bzErr = out.err;
  const int first = shiftedFirst(t.x, t.y, t.zz, t.zzErr, t.ascending, out, t.planes);
  if (first != 1 &&
      !ringSearch(t.x, t.y, t.zz, t.zzErr, t.ascending, out, t.planes, first == 0 ? 2 : 1))
    return false;
  ++t.searches;
  // (each read on its own: the searches store them one by one, and a read of two at once
  // would wait for both stores to reach the cache rather than take them as they stand)
  asm("" : "+x"(bx), "+x"(by), "+x"(bz), "+x"(bzErr));
  t.x = bx;
  t.y = by;
  t.zz = bz;
  t.zzErr = bzErr;
  t.line->push_back(xyrec{bx, by});
  return true;
}

// a line of steepest ascent or descent from a world point, at most limit − 1 points, going on
// while its height is at least base and at most searches steps
// (or until halt, when given, is set: the line is then cut short)
void LineSurface::slopeLine(Txyvalues& line, int32_t limit, int32_t searches, bool ascending, double base, double x,
                            double y, const std::atomic<bool>* halt) const {
  auto t = std::make_unique<Tracing>();
  startLine(*t, line, ascending, x, y);
  while (!(halt && halt->load(std::memory_order_relaxed)) && stepLine(*t, limit, searches, base)) {
  }
}

}  // namespace forcelines
