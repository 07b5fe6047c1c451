// Line snapping of whole rings: vertices near the lines of the live objects or of other
// lines are moved onto them and the rings cleaned.
#include "geometry/r_Geom.h"
#include "geometry/r_base_trig.h"
#include "mapview/s3_events.h"
#include "topology/r_Geom_region.h"
#include "vector/r_Dra.h"

#include <cmath>

TliveSnap::TliveSnap()
    : tidyLine(std::make_unique<TTidyLine>()), liveLines(std::make_unique<TgobArray>()),
      allLines(std::make_unique<TgobArray>()) {}

TliveSnap::~TliveSnap() = default;

namespace {
// What happened to a vertex: not moved, moved onto a corner of a line, or moved onto a point
// between corners. clean treats the three differently.
constexpr int unmarked = 0, onVertex = 1, onSegment = 2;
}

// Thins, merges and straightens one ring after snapping. marks runs parallel to ring, one entry
// per vertex, and each step must change both alike.
void TliveSnap::clean(Txyvalues& ring, std::vector<int>& marks, double snap) {
  if (withTidy) {
    // runs of vertices that did not move are thinned; the moved ones stay as they are
    Txyvalues out;
    std::vector<int> outMarks;
    size_t i = 0;
    while (i < ring.size()) {
      if (marks[i] != unmarked) {
        out.push_back(ring[i]);
        outMarks.push_back(marks[i]);
        ++i;
        continue;
      }
      Txyvalues run;
      while (i < ring.size() && marks[i] == unmarked) run.push_back(ring[i++]);
      // Each run is tidied as a line of its own, without the snapped vertices around it, and may
      // come back shorter; its marks are therefore rebuilt from the result.
      tidyLine->tidy(snap, run);
      for (const xyrec& p : run) {
        out.push_back(p);
        outMarks.push_back(unmarked);
      }
    }
    ring = std::move(out);
    marks = std::move(outMarks);
  }
  const double tol = trig ? trig->equality : 1e-6;
  Txyvalues merged;
  std::vector<int> mergedMarks;
  for (size_t i = 0; i < ring.size(); ++i) {
    if (!merged.empty() && std::fabs(merged.back().x - ring[i].x) <= tol && std::fabs(merged.back().y - ring[i].y) <= tol) {
      // The earlier of two coinciding points stays, but takes over the corner mark, so the
      // straightening below cannot remove it.
      if (marks[i] == onVertex) mergedMarks.back() = onVertex;
      continue;
    }
    merged.push_back(ring[i]);
    mergedMarks.push_back(marks[i]);
  }
  // straight-through vertices go, from the end of the ring to its start
  for (size_t i = merged.size() >= 3 ? merged.size() - 2 : 0; i >= 1 && i + 1 < merged.size(); --i) {
    // A vertex on a corner of another line stays even when straight, so that both lines keep a
    // vertex at that place.
    if (mergedMarks[i] == onVertex) continue;
    const double dx1 = merged[i].x - merged[i - 1].x, dy1 = merged[i].y - merged[i - 1].y;
    const double dx2 = merged[i + 1].x - merged[i].x, dy2 = merged[i + 1].y - merged[i].y;
    const bool level = dy1 == 0 && dy2 == 0;
    // Compares run over rise, which is why both rises must be nonzero; level pairs are handled
    // above. For (0,0), (1,1), (3,3) both ratios are 1, so the middle point goes.
    const bool same = dy1 != 0 && dy2 != 0 && std::fabs(dx1 / dy1 - dx2 / dy2) < 0.001;
    if (level || same) {
      merged.erase(merged.begin() + static_cast<std::ptrdiff_t>(i));
      mergedMarks.erase(mergedMarks.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  ring = std::move(merged);
  marks = std::move(mergedMarks);
}

// Changes rings in place. liveLines is rebuilt on each call, while allLines is used as the caller
// left it; liveG may be null.
void TliveSnap::snapToLines(TgobArray* liveG, double snap, TpolyXyValues& rings) {
  TlineMan& lm = theLineMan();
  liveLines->clear();
  double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
  lm.bounds(bx1, by1, bx2, by2, rings);
  // Widened by the snap distance, so that lines just outside the rings but still within reach are
  // found.
  bx1 -= snap;
  by1 -= snap;
  bx2 += snap;
  by2 += snap;
  auto inBox = [&](const xyrec& p) { return Ttrig::inBox(p.x, p.y, bx1, by1, bx2, by2); };
  // the live objects near the rings, cut to the segments that have an end in the box
  for (int i = 0; liveG && i < liveG->getcount(); ++i) {
    Tgob* g = liveG->getItem(i);
    if (!g || (g->fobtype != obLine && g->fobtype != obPolygon)) continue;
    if (!Ttrig::BoxesIntersect(g->x1, g->y1, g->x2, g->y2, bx1, by1, bx2, by2)) continue;
    for (const Txyvalues& part : g->xy) {
      Txyvalues piece;
      for (size_t k = 0; k + 1 < part.size(); ++k) {
        if (inBox(part[k]) || inBox(part[k + 1])) {
          // The first segment of a piece adds both its ends, later ones only their far end. If
          // only the second of four points is in the box, the piece is points one to three and the
          // last segment closes it.
          if (piece.empty()) piece.push_back(part[k]);
          piece.push_back(part[k + 1]);
        } else if (!piece.empty()) {
          liveLines->add(obLine, piece);
          piece.clear();
        }
      }
      if (piece.size() >= 2) liveLines->add(obLine, piece);
    }
  }
  // Holds pointers into the two lists, so neither may change until the rings have been snapped.
  std::vector<const Txyvalues*> candidates;
  for (int i = 0; i < allLines->getcount(); ++i) {
    Tgob* g = allLines->getItem(i);
    if (!g || !Ttrig::BoxesIntersect(g->x1, g->y1, g->x2, g->y2, bx1, by1, bx2, by2)) continue;
    for (const Txyvalues& part : g->xy)
      if (part.size() >= 2) candidates.push_back(&part);
  }
  for (int i = 0; i < liveLines->getcount(); ++i)
    for (const Txyvalues& part : liveLines->getItem(i)->xy) candidates.push_back(&part);

  for (Txyvalues& ring : rings) {
    std::vector<int> marks(ring.size(), unmarked);
    for (size_t v = 0; v < ring.size() && !candidates.empty(); ++v) {
      double best = snap, bu = 0, bxc = 0, byc = 0;
      const Txyvalues* nearest = nullptr;
      for (const Txyvalues* c : candidates) {
        double u = 0, xc = 0, yc = 0;
        const double d = lm.DistanceTo(ring[v].x, ring[v].y, *c, u, xc, yc);
        // A distance equal to snap still counts, and on a tie the later candidate wins, which puts
        // live objects ahead of the other lines.
        if (d <= best) {
          best = d;
          bu = u;
          bxc = xc;
          byc = yc;
          nearest = c;
        }
      }
      if (!nearest) continue;
      // The position along the line is rounded to a vertex index, so 2.7 picks vertex 3, and
      // clamped to the line's ends. That corner is preferred to the nearer point on the segment
      // whenever it is itself within snap.
      const size_t k = static_cast<size_t>(std::clamp<long>(std::lround(bu), 0, static_cast<long>(nearest->size()) - 1));
      const xyrec& corner = (*nearest)[k];
      if (Ttrig::getdistance(ring[v].x, ring[v].y, corner.x, corner.y) <= snap) {
        ring[v] = corner;
        marks[v] = onVertex;
      } else {
        ring[v] = xyrec{bxc, byc};
        marks[v] = onSegment;
      }
    }
    // With no line in reach no vertex can have moved, so the whole ring is tidied in one piece and
    // clean is skipped.
    if (candidates.empty() && withTidy) {
      tidyLine->tidy(snap, ring);
      continue;
    }
    clean(ring, marks, snap);
  }
  // Removes inner rings with fewer than four points, the least a closed triangle needs. Ring 0
  // always stays, and going backwards keeps the remaining indexes valid.
  for (size_t r = rings.size(); r-- > 1;)
    if (rings[r].size() < 4) rings.erase(rings.begin() + static_cast<std::ptrdiff_t>(r));
}
