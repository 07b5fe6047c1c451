#include "mapview/r_PolyClip2.h"

#include "geometry/r_Geom.h"
#include "geometry/r_Geom_intersect.h"
#include "geometry/r_base_hits.h"
#include "geometry/r_base_trig.h"
#include "geometry/r_base_view.h"
#include "mapview/r_snap.h"
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "raster/r_BitBase.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_bitmapRaw.h"
#include "services/r_base_ini.h"
#include "storage/r_settings.h"
#include "topology/r_Geom_links.h"
#include "topology/r_Geom_overlay.h"
#include "topology/r_Geom_polynet.h"
#include "topology/r_Geom_tidy.h"
#include "vector/r_Dra.h"
#include "vector/r_Dra_file.h"

#include <algorithm>
#include <cmath>

namespace {
bool boxesMeet(double ax1, double ay1, double ax2, double ay2, double bx1, double by1, double bx2, double by2) {
  return ax1 <= bx2 && bx1 <= ax2 && ay1 <= by2 && by1 <= ay2;
}

bool meets(const Tgob& o, double x1, double y1, double x2, double y2) {
  return boxesMeet(o.x1, o.y1, o.x2, o.y2, x1, y1, x2, y2);
}

bool isPoly(const Tgob* o) { return o && o->fobtype == obPolygon && !o->xy.empty(); }

// an interior point of the rings; false for rings without area
bool partSeed(const TpolyXyValues& rings, double& x, double& y) {
  return !rings.empty() && theLineMan().seedPoint(x, y, rings);
}
// The overlay works on a fine grid of its own, so its vertices stray from the input's by a
// few nanometres, which adds up to square millimetres over a compartment's outline. Each
// vertex of a result within this distance of the inputs is put back: onto an input vertex,
// onto the crossing of the two input edges it lies on, or onto the one edge it lies on.
constexpr double restoreTolerance = 1e-6;

struct Seg {
  double x1, y1, x2, y2;
};

class ExactVertices {
public:
  ExactVertices(const TpolyXyValues& a, const TpolyXyValues& b) {
    collect(a);
    collect(b);
  }
  void apply(TpolyXyValues& rings) const {
    for (Txyvalues& r : rings) {
      for (xyrec& v : r) fix(v);
      if (r.size() > 1) r.back() = r.front();
    }
  }
  void apply(TpolyPolyXYvalues& parts) const {
    for (TpolyXyValues& p : parts) apply(p);
  }

private:
  std::vector<Seg> segs;
  void collect(const TpolyXyValues& rings) {
    for (const Txyvalues& r : rings)
      for (size_t i = 0; i + 1 < r.size(); ++i) segs.push_back(Seg{r[i].x, r[i].y, r[i + 1].x, r[i + 1].y});
  }
  void fix(xyrec& v) const {
    const double t = restoreTolerance;
    const Seg* near[2] = {nullptr, nullptr};
    for (const Seg& s : segs) {
      if (v.x < std::min(s.x1, s.x2) - t || v.x > std::max(s.x1, s.x2) + t || v.y < std::min(s.y1, s.y2) - t ||
          v.y > std::max(s.y1, s.y2) + t)
        continue;
      if (std::fabs(v.x - s.x1) <= t && std::fabs(v.y - s.y1) <= t) {
        v = xyrec{s.x1, s.y1};
        return;
      }
      if (std::fabs(v.x - s.x2) <= t && std::fabs(v.y - s.y2) <= t) {
        v = xyrec{s.x2, s.y2};
        return;
      }
      const double dx = s.x2 - s.x1, dy = s.y2 - s.y1, len = std::hypot(dx, dy);
      if (len == 0 || std::fabs((v.x - s.x1) * dy - (v.y - s.y1) * dx) / len > t) continue;
      if (!near[0]) {
        near[0] = &s;
      } else if (!near[1]) {
        const Seg& o = *near[0];
        // only an edge running another way pins the point down
        if (std::fabs(dx * (o.y2 - o.y1) - dy * (o.x2 - o.x1)) > 1e-9 * len * std::hypot(o.x2 - o.x1, o.y2 - o.y1))
          near[1] = &s;
      }
    }
    if (near[1]) {
      double tt = 0, ss = 0;
      const Seg& p = *near[0];
      const Seg& q = *near[1];
      if (segmentCrossing({p.x1, p.y1}, {p.x2, p.y2}, {q.x1, q.y1}, {q.x2, q.y2}, tt, ss)) {
        const double x = p.x1 + tt * (p.x2 - p.x1), y = p.y1 + tt * (p.y2 - p.y1);
        if (std::fabs(x - v.x) <= 2 * t && std::fabs(y - v.y) <= 2 * t) v = xyrec{x, y};
        return;
      }
    }
    if (near[0]) {
      const Seg& s = *near[0];
      const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
      const double f = ((v.x - s.x1) * dx + (v.y - s.y1) * dy) / (dx * dx + dy * dy);
      // an axis-parallel edge keeps its one coordinate exactly
      if (dx == 0) v.x = s.x1;
      else if (dy == 0) v.y = s.y1;
      else v = xyrec{s.x1 + f * dx, s.y1 + f * dy};
    }
  }
};
}  // namespace

TpolyAdd2::TpolyAdd2()
    : tp(std::make_unique<TTwoPolys>()),
      snapPoly(std::make_unique<TsnapPoly>()),
      pi(std::make_unique<TpolyIntersect>()),
      fmg(std::make_unique<TgobArray>()),
      lil(std::make_unique<TlinksLite>()) {}

TpolyAdd2::~TpolyAdd2() = default;

void TpolyAdd2::start(TgobArray& g) {
  newPolys.clear();
  deletedPolys.clear();
  modifiedPolys.clear();
  fmg->clear();
  // the copies carry the list's columns, so that the journal reads their attributes
  fmg->inheritColumns(g);
}

Tgob* TpolyAdd2::beforeCopy(uint32_t uid) {
  for (int i = 0; i < fmg->getcount(); ++i)
    if (Tgob* c = fmg->getItem(i); c && c->uid == uid) return c;
  return nullptr;
}

void TpolyAdd2::snapshot(Tgob& source) {
  const int k = fmg->add(obPolygon, source.xy);
  Tgob* c = fmg->getItem(k);
  c->inherit(source);
  c->state = source.state;
  c->labelx = source.labelx;
  c->labely = source.labely;
  c->tipx = source.tipx;
  c->tipy = source.tipy;
  c->updateBounds(false);
}

void TpolyAdd2::snapshotOnce(Tgob& source) {
  if (!beforeCopy(source.uid)) snapshot(source);
}

void TpolyAdd2::listDeleted(int index) {
  auto at = std::lower_bound(deletedPolys.begin(), deletedPolys.end(), index, std::greater<int32_t>());
  if (at == deletedPolys.end() || *at != index) deletedPolys.insert(at, index);
}

void TpolyAdd2::listModified(int index) {
  if (std::find(modifiedPolys.begin(), modifiedPolys.end(), index) == modifiedPolys.end())
    modifiedPolys.push_back(index);
}

int TpolyAdd2::addPart(TgobArray& g, const TpolyXyValues& rings, int parent, bool inheritFromParent) {
  const int k = g.add(obPolygon, rings);
  Tgob* n = g.getItem(k);
  if (inheritFromParent && parent >= 0)
    if (Tgob* p = g.getItem(parent)) n->inherit(*p);
  n->updateBounds();
  newPolys.push_back(TPoint{k, parent});
  return k;
}

void TpolyAdd2::recordNewPolys(TgobArray& g, TgobChangeList& changes) const {
  for (const TPoint& p : newPolys) {
    Tgob* o = g.getItem(p.x);
    if (!o) continue;
    TgobChange& c = changes.getItem(changes.add());
    c.changeType = gcNew;
    c.uid = static_cast<int32_t>(o->uid);
    c.implemented = true;
    c.index = p.x;
    c.oldIndex = p.y;
    c.newXY = o->xy;
  }
}

void TpolyAdd2::reshape(Tgob& target, int index, const TpolyXyValues& rings) {
  target.xy = rings;
  target.farea = 0;
  target.seedx = unsetSeed;
  target.updateBounds();
  listModified(index);
}

void TpolyAdd2::appendHole(Tgob& target, const Txyvalues& ring) {
  target.xy.emplace_back(ring.rbegin(), ring.rend());
  target.seedx = unsetSeed;
  target.farea = 0;
}

void TpolyAdd2::removeListed(TgobArray& g) {
  if (!implementDelete) return;
  // deletedPolys is descending: each removal leaves the indices still to remove valid
  for (int32_t d : deletedPolys) {
    for (int32_t& m : modifiedPolys)
      if (m > d) --m;
    for (TPoint& p : newPolys) {
      if (p.x > d) --p.x;
    }
    g.Delete(d);
  }
}

// ---------------------------------------------------------------- erasing and adding

namespace {
std::vector<TpolyXyValues> partsOf(TlineMan& lm, const TpolyXyValues& rings);
}  // namespace

bool TpolyAdd2::Erase(TgobArray& g, int clipIndex, const TpolyXyValues& xy) {
  start(g);
  if (g.getcount() == 0) return false;
  TlineMan& lm = theLineMan();
  double sx1 = 0, sy1 = 0, sx2 = 0, sy2 = 0;
  lm.bounds(sx1, sy1, sx2, sy2, xy);
  bool any = false;
  const int top = clipIndex < 0 ? g.getcount() - 1 : clipIndex;
  const int bottom = clipIndex < 0 ? 0 : clipIndex;
  for (int i = top; i >= bottom; --i) {
    Tgob* o = g.getItem(i);
    if (!isPoly(o) || !meets(*o, sx1, sy1, sx2, sy2)) continue;
    // a compartment of parts apart, which the overlay would read as one outer ring and holes,
    // is erased from part by part
    const std::vector<TpolyXyValues> parts = partsOf(lm, o->xy);
    if (parts.size() > 1) {
      any |= cutParts(g, i, parts, [&](const TpolyXyValues& part, TpolyPolyXYvalues& pieces) {
        TpolyXyValues work = part;
        tp->load(work, xy);
        if (!tp->intersects()) return false;
        if (tp->AinB()) return true;
        if (tp->BinA()) {
          pieces.push_back(part);
          pieces.back().emplace_back(xy[0].rbegin(), xy[0].rend());
          return true;
        }
        tp->Aonly(pieces);
        ExactVertices(part, xy).apply(pieces);
        return true;
      });
      continue;
    }
    TpolyXyValues work = o->xy;   // the polygon changes only through the results below
    tp->load(work, xy);
    if (!tp->intersects()) continue;
    snapshot(*o);
    any = true;
    if (tp->AinB()) {
      listDeleted(i);
    } else if (tp->BinA()) {
      appendHole(*o, xy[0]);
      listModified(i);
    } else {
      TpolyPolyXYvalues parts;
      tp->Aonly(parts);
      ExactVertices(o->xy, xy).apply(parts);
      if (parts.empty()) {
        // an overlap without a remainder: the shape covers the polygon
        listDeleted(i);
        continue;
      }
      reshape(*o, i, parts[0]);
      for (size_t p = 1; p < parts.size(); ++p) addPart(g, parts[p], i, true);
    }
  }
  removeListed(g);
  return any;
}

void TpolyAdd2::AddOverwrite(TgobArray& g, const TpolyXyValues& xy) {
  start(g);
  TlineMan& lm = theLineMan();
  double sx1 = 0, sy1 = 0, sx2 = 0, sy2 = 0;
  lm.bounds(sx1, sy1, sx2, sy2, xy);
  TpolyXyValues shape = xy;
  bool enclosed = false;
  for (int s = g.getcount() - 1; s >= 0; --s) {
    Tgob* o = g.getItem(s);
    if (!isPoly(o) || !meets(*o, sx1, sy1, sx2, sy2)) continue;
    // a compartment of parts apart loses the shape part by part
    const std::vector<TpolyXyValues> apart = partsOf(lm, o->xy);
    if (apart.size() > 1) {
      bool inPart = false;
      const bool met = cutParts(g, s, apart, [&](const TpolyXyValues& part, TpolyPolyXYvalues& pieces) {
        TpolyXyValues work = part;
        tp->insertVerticesToA = true;
        tp->load(shape, work);
        if (!tp->intersects()) return false;
        inPart = tp->AinB();
        tp->Bonly(pieces);
        const ExactVertices exact(xy, part);
        exact.apply(pieces);
        exact.apply(shape);
        return true;
      });
      if (met) enclosed = inPart;
      continue;
    }
    tp->insertVerticesToA = true;
    tp->load(shape, o->xy);
    if (!tp->intersects()) continue;
    snapshot(*o);
    enclosed = tp->AinB();
    TpolyPolyXYvalues parts;
    tp->Bonly(parts);
    const ExactVertices exact(xy, o->xy);
    exact.apply(parts);
    exact.apply(shape);
    if (parts.empty()) {
      listDeleted(s);
      continue;
    }
    reshape(*o, s, parts[0]);
    for (size_t p = 1; p < parts.size(); ++p) addPart(g, parts[p], s, true);
  }
  const bool inOne = newPolys.empty() && modifiedPolys.size() == 1 && enclosed;
  addPart(g, shape, inOne ? modifiedPolys[0] : -1, inOne);
}

void TpolyAdd2::AddOverwrite(TgobArray*, TgobArray& g, int clipIndex, const TpolyXyValues& xy) {
  start(g);
  if (g.getcount() == 0) {
    addPart(g, xy, -1, false);
    return;
  }
  TlineMan& lm = theLineMan();
  double sx1 = 0, sy1 = 0, sx2 = 0, sy2 = 0;
  lm.bounds(sx1, sy1, sx2, sy2, xy);
  // the shape outside every object it meets, their rings gaining the crossing vertices
  auto outsideclip = [&] {
    TpolyPolyXYvalues pieces{xy};
    const int count = g.getcount();
    for (int i = 0; i < count && !pieces.empty(); ++i) {
      Tgob* o = g.getItem(i);
      if (!o || o->xy.empty() || !meets(*o, sx1, sy1, sx2, sy2)) continue;
      TpolyPolyXYvalues next;
      for (TpolyXyValues& piece : pieces) {
        tp->load(piece, o->xy);
        if (!tp->intersects()) {
          next.push_back(piece);
          continue;
        }
        // a piece in the object leaves nothing outside it; one over the same ground lies in it
        // as much as the object lies in the piece, so that is asked first
        if (tp->BinA() && !tp->AinB()) {
          next.push_back(piece);
          next.back().emplace_back(o->xy[0].rbegin(), o->xy[0].rend());
        } else if (!tp->AinB()) {
          TpolyPolyXYvalues parts;
          tp->Aonly(parts);
          ExactVertices(piece, o->xy).apply(parts);
          for (auto& p : parts) next.push_back(std::move(p));
        }
        tp->vertexTidy().insertIntersections(o->xy);
      }
      pieces = std::move(next);
    }
    for (const auto& p : pieces) addPart(g, p, -1, false);
  };
  if (clipIndex < 0) {
    outsideclip();
    return;
  }
  Tgob* c = g.getItem(clipIndex);
  if (!isPoly(c)) return;
  bool cInShape = false, shapeInC = false;
  TpolyPolyXYvalues only, inter;
  Txyvalues nodes;
  const std::vector<TpolyXyValues> apart = partsOf(lm, c->xy);
  if (apart.size() > 1) {
    // a compartment of parts apart, which the overlay would read as one outer ring and holes,
    // is painted in part by part: the parts the stroke misses or lies over whole stay as they
    // are, each part it reaches keeps what lies outside the stroke (its first piece with the
    // compartment, further pieces as compartments of its kind), and what lies inside becomes
    // compartments of its kind
    TpolyXyValues kept;
    bool reached = false;
    for (const TpolyXyValues& part : apart) {
      TpolyXyValues work = part;
      tp->load(work, xy);
      const bool meetsPart = tp->intersects();
      if (meetsPart) {
        Txyvalues n;
        tp->vertexTidy().saveIntersections(n);
        nodes.insert(nodes.end(), n.begin(), n.end());
      }
      if (!meetsPart || tp->AinB()) {
        kept.insert(kept.end(), part.begin(), part.end());
        continue;
      }
      reached = true;
      if (tp->BinA()) {
        kept.insert(kept.end(), part.begin(), part.end());
        kept.emplace_back(xy[0].rbegin(), xy[0].rend());
        inter.push_back(xy);
        continue;
      }
      TpolyPolyXYvalues out, in;
      tp->Aonly(out);
      tp->intersection(in);
      const ExactVertices exact(part, xy);
      exact.apply(out);
      exact.apply(in);
      for (size_t k = 0; k < out.size(); ++k) {
        if (k == 0) kept.insert(kept.end(), out[k].begin(), out[k].end());
        else only.push_back(std::move(out[k]));
      }
      for (auto& piece : in) inter.push_back(std::move(piece));
    }
    if (nodes.empty() && !reached) return;
    snapshot(*c);
    if (!reached) cInShape = true;   // nothing of the compartment changes but its neighbours' vertices
    else if (!kept.empty()) only.insert(only.begin(), std::move(kept));
  } else {
    TpolyXyValues work = c->xy;
    tp->load(work, xy);
    if (!tp->intersects()) return;
    snapshot(*c);
    cInShape = tp->AinB();
    shapeInC = tp->BinA();
    if (!cInShape && !shapeInC) {
      tp->Aonly(only);
      tp->intersection(inter);
      const ExactVertices exact(c->xy, xy);
      exact.apply(only);
      exact.apply(inter);
    }
    tp->vertexTidy().saveIntersections(nodes);
  }
  // the neighbours gain a vertex wherever a node of the new boundary lies on their edges; each
  // one so changed is listed with its before-copy, so that it is kept in the same step
  const double e = 0.001;
  for (int i = 0; i < g.getcount(); ++i) {
    if (i == clipIndex) continue;
    Tgob* o = g.getItem(i);
    if (!o || (o->fobtype != obLine && o->fobtype != obPolygon)) continue;
    if (!meets(*o, sx1 - e, sy1 - e, sx2 + e, sy2 + e)) continue;
    for (const xyrec& n : nodes) {
      if (n.x < o->x1 || n.x > o->x2 || n.y < o->y1 || n.y > o->y2) continue;
      // tried on a copy: the before-copy must hold the rings as they were
      TpolyXyValues rings = o->xy;
      if (!lm.insertVertex(n.x, n.y, e, rings)) continue;
      snapshotOnce(*o);
      o->xy = std::move(rings);
      listModified(i);
    }
  }
  if (cInShape) return;
  if (shapeInC) {
    appendHole(*c, xy[0]);
    addPart(g, xy, clipIndex, false);
  } else {
    if (!only.empty()) {
      c->xy = only[0];
      c->farea = 0;
      c->seedx = unsetSeed;
    }
    for (size_t p = 1; p < only.size(); ++p) addPart(g, only[p], clipIndex, false);
    for (const auto& p : inter) addPart(g, p, clipIndex, false);
  }
  if (!newPolys.empty()) {
    listModified(clipIndex);
    for (const TPoint& p : newPolys)
      if (Tgob* n = g.getItem(p.x)) n->inherit(*c);
  }
}

namespace {
// The parts of a polygon whose rings may hold several outer rings (a compartment of parts
// apart): each outer ring, the largest first, with the holes it holds. A ring is a hole when
// larger rings hold its first vertex an odd number of times; it goes with the smallest outer
// ring that holds it.
std::vector<TpolyXyValues> partsOf(TlineMan& lm, const TpolyXyValues& rings) {
  const size_t n = rings.size();
  std::vector<double> areas(n);
  for (size_t i = 0; i < n; ++i) areas[i] = std::fabs(lm.area(rings[i]));
  auto holds = [&](size_t k, size_t i) {
    return k != i && areas[i] < areas[k] && !rings[i].empty() && lm.inLoop(rings[i][0].x, rings[i][0].y, rings[k]);
  };
  std::vector<size_t> outer;
  std::vector<bool> hole(n, false);
  for (size_t i = 0; i < n; ++i) {
    for (size_t k = 0; k < n; ++k)
      if (holds(k, i)) hole[i] = !hole[i];
    if (!hole[i]) outer.push_back(i);
  }
  std::stable_sort(outer.begin(), outer.end(), [&](size_t a, size_t b) { return areas[a] > areas[b]; });
  std::vector<TpolyXyValues> parts;
  for (size_t o : outer) parts.push_back(TpolyXyValues{rings[o]});
  for (size_t i = 0; i < n; ++i) {
    if (!hole[i]) continue;
    int owner = -1;
    for (size_t p = 0; p < outer.size(); ++p)
      if (holds(outer[p], i) && (owner < 0 || areas[outer[p]] < areas[outer[static_cast<size_t>(owner)]]))
        owner = static_cast<int>(p);
    if (owner >= 0) parts[static_cast<size_t>(owner)].push_back(rings[i]);
  }
  return parts;
}

// the area of one outer ring less its holes
double partArea(TlineMan& lm, const TpolyXyValues& part) {
  double a = 0;
  for (size_t r = 0; r < part.size(); ++r) a += (r == 0 ? 1 : -1) * std::fabs(lm.area(part[r]));
  return a;
}

// whether an overlay left a part as one piece of its own ground and rings
bool unchangedBy(TlineMan& lm, const TpolyXyValues& part, const TpolyPolyXYvalues& pieces) {
  if (pieces.size() != 1 || pieces[0].size() != part.size()) return false;
  const double a = partArea(lm, part);
  return std::fabs(partArea(lm, pieces[0]) - a) <= 1e-9 * std::fabs(a);
}
}  // namespace

void TpolyAdd2::AddModify(TgobArray* outline, TgobArray& g, int index, const TpolyXyValues& xy, bool allowNewIslands) {
  start(g);
  if (g.getcount() == 0) return;
  TlineMan& lm = theLineMan();
  TpolyPolyXYvalues pieces;
  if (outline) clipToOutline(*outline, xy, pieces);
  else pieces.push_back(xy);
  // from the last ring down to ring 1, a ring whose interior point the polygon does not hold
  // is a hole and goes; further outer rings stay
  auto removeIslands = [&lm](TpolyXyValues& rings) {
    for (size_t r = rings.size(); r-- > 1;) {
      double ix = 0, iy = 0;
      if (lm.seedPoint(ix, iy, rings[r]) && !lm.inPolygon(ix, iy, rings))
        rings.erase(rings.begin() + static_cast<std::ptrdiff_t>(r));
    }
  };
  Tgob* target = index >= 0 ? g.getItem(index) : nullptr;
  if (target && isPoly(target)) {
    // A compartment may hold parts apart (several outer rings), which the overlay, reading
    // every ring after the first as a hole, cannot take as one shape, and the merged outline
    // of the whole would drop every part but one: the piece is united with each part it
    // overlaps in turn (joining them), and the parts it does not reach are kept as they are.
    for (const TpolyXyValues& piece : pieces) {
      TpolyXyValues u = piece;
      std::vector<TpolyXyValues> kept;
      bool grown = false;
      for (const TpolyXyValues& part : partsOf(lm, target->xy)) {
        TpolyXyValues work = part, merged;
        tp->load(work, u);
        if (!tp->intersects() || !tp->Union(merged) || merged.empty()) {
          kept.push_back(part);
          continue;
        }
        ExactVertices(part, u).apply(merged);
        u = std::move(merged);
        grown = true;
      }
      if (!grown) continue;
      snapshotOnce(*target);

      if (!allowNewIslands) removeIslands(u);
      for (TpolyXyValues& part : kept)
        for (Txyvalues& ring : part) u.push_back(std::move(ring));
      target->xy = std::move(u);
      target->farea = 0;
      target->seedx = unsetSeed;
      target->updateBounds();
      modifiedPolys.push_back(index);
    }
  }
  const int count = g.getcount();
  for (TpolyXyValues& piece : pieces) {
    double sx1 = 0, sy1 = 0, sx2 = 0, sy2 = 0;
    lm.bounds(sx1, sy1, sx2, sy2, piece);
    for (int p = count - 1; p >= 0; --p) {
      if (p == index) continue;
      Tgob* o = g.getItem(p);
      if (!isPoly(o) || !meets(*o, sx1, sy1, sx2, sy2)) continue;
      TpolyXyValues work = o->xy;
      tp->load(work, piece);
      if (!tp->intersects()) continue;
      snapshotOnce(*o);
      if (index < 0) tp->vertexTidy().insertIntersections(piece);
      if (tp->AinB()) {
        listDeleted(p);
      } else if (!tp->BinA()) {
        TpolyPolyXYvalues parts;
        tp->Aonly(parts);
        ExactVertices(o->xy, piece).apply(parts);
        if (parts.empty()) {
          listDeleted(p);
          continue;
        }
        reshape(*o, p, parts[0]);
        for (size_t k = 1; k < parts.size(); ++k) {
          double ix = 0, iy = 0;
          if (!allowNewIslands && target && partSeed(parts[k], ix, iy) && lm.inPolygon(ix, iy, target->xy))
            continue;
          addPart(g, parts[k], p, true);
        }
      }
    }
  }
  removeListed(g);
  if (index < 0 && !onlyModify)
    for (const auto& piece : pieces) addPart(g, piece, -1, false);
}

int TpolyAdd2::clipToOutline(TgobArray& outline, const TpolyXyValues& xy, TpolyPolyXYvalues& pieces) {
  pieces.clear();
  TlineMan& lm = theLineMan();
  double sx1 = 0, sy1 = 0, sx2 = 0, sy2 = 0;
  lm.bounds(sx1, sy1, sx2, sy2, xy);
  int mainresult = 0;
  bool finished = false;
  TpolyXyValues shape = xy;
  // what one outline object adds to the pieces, and whether it settles the result
  auto doclip = [&](const TpolyXyValues& oxy) {
    TpolyXyValues o = oxy;
    tp->loadForA(shape, o, sx1 - 1, sy1 - 1, sx2 + 1, sy2 + 1);
    if (!tp->intersects()) return;
    if (tp->BinA()) {
      pieces.push_back(oxy);
      if (mainresult < 2) {
        mainresult = 2;
        finished = true;
      }
    } else if (tp->AinB()) {
      pieces.push_back(xy);
      if (mainresult == 0) {
        mainresult = 1;
        finished = true;
      }
    } else {
      TpolyPolyXYvalues parts;
      tp->intersection(parts);
      ExactVertices(shape, oxy).apply(parts);
      for (auto& p : parts) {
        double ix = 0, iy = 0;
        bool inSome = false;
        if (partSeed(p, ix, iy))
          for (int k = 0; k < outline.getcount() && !inSome; ++k)
            if (Tgob* q = outline.getItem(k); isPoly(q)) inSome = lm.inPolygon(ix, iy, q->xy);
        if (inSome) pieces.push_back(std::move(p));
      }
      mainresult = 3;
    }
  };
  // a compartment of parts apart is clipped to part by part: the overlay would read its
  // further outer rings as holes
  for (int i = 0; i < outline.getcount() && !finished; ++i)
    if (Tgob* o = outline.getItem(i); isPoly(o))
      for (const TpolyXyValues& part : partsOf(lm, o->xy)) doclip(part);
  return mainresult;
}

bool TpolyAdd2::OutsideOutline(TgobArray& outline, const TpolyXyValues& xy, TpolyPolyXYvalues& pieces) {
  pieces.clear();
  pieces.push_back(xy);
  TlineMan& lm = theLineMan();
  // a compartment of parts apart is taken part by part: the overlay would read its further
  // outer rings as holes, and the stroke would stay over them
  std::vector<TpolyXyValues> outlines;
  for (int i = 0; i < outline.getcount(); ++i)
    if (Tgob* o = outline.getItem(i); isPoly(o))
      for (TpolyXyValues& part : partsOf(lm, o->xy)) outlines.push_back(std::move(part));
  for (TpolyXyValues& oxy : outlines) {
    for (size_t k = pieces.size(); k-- > 0;) {
      tp->loadForA(pieces[k], oxy);
      if (!tp->intersects()) continue;
      // a piece over the same ground as the polygon lies in it: it goes, with no hole made
      if (tp->AinB()) {
        pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(k));
      } else if (tp->BinA()) {
        pieces[k].emplace_back(oxy[0].rbegin(), oxy[0].rend());
      } else {
        TpolyPolyXYvalues parts;
        tp->Aonly(parts);
        ExactVertices(pieces[k], oxy).apply(parts);
        if (parts.empty()) {
          pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(k));
          continue;
        }
        pieces[k] = parts[0];
        for (size_t p = 1; p < parts.size(); ++p) pieces.push_back(parts[p]);
      }
    }
  }
  return !pieces.empty();
}

// ---------------------------------------------------------------- cutting

bool TpolyAdd2::Cutter(TgobArray& g, const Txyvalues& xy) {
  start(g);
  if (!g.LineHit(xy, 0, makeSet({obLine, obPolygon}))) return false;
  std::vector<std::pair<int32_t, int32_t>> hits;   // index, type
  for (int h = 0; h < g.hits().count(); ++h) {
    const Thitrec& r = g.hits().getitem(h);
    Tgob* o = g.getItem(r.index);
    if (o && o->state != 128) hits.emplace_back(r.index, o->fobtype);
  }
  std::sort(hits.begin(), hits.end());
  hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
  TlineMan& lm = theLineMan();
  const TpolyXyValues line{xy};
  const bool closedLine = lm.closed(xy);
  bool any = false;
  for (const auto& [i, type] : hits) {
    Tgob* o = g.getItem(i);
    if (type == obLine) {
      if (!pi->intersects(o->xy[0], xy)) continue;
      TpolyXyValues pieces;
      pi->breakLine(o->xy[0], pieces);
      if (pieces.size() < 2) continue;
      o->xy[0] = pieces[0];
      o->updateBounds();
      for (size_t p = 1; p < pieces.size(); ++p) {
        const int k = g.add(obLine, TpolyXyValues{pieces[p]});
        if (Tgob* n = g.getItem(k)) {
          // every part of the broken line keeps the line's identity and attributes: a bare
          // new line would lose them on all but the first part
          n->inherit(*o);
          n->updateBounds();
        }
      }
      continue;
    }
    if (type != obPolygon) continue;
    // the pieces the line leaves of one shape of an outer ring and its holes
    auto cut = [&](const TpolyXyValues& shape, TpolyPolyXYvalues& parts) {
      TpolyXyValues work = shape;
      tp->loadForA(work, line);
      if (closedLine && (retainCutterIsland || !tp->BinA() || tp->cuts())) tp->AorAandBonly(parts);
      else tp->Aonly(parts);
      ExactVertices(shape, line).apply(parts);
    };
    const std::vector<TpolyXyValues> whole = partsOf(lm, o->xy);
    if (whole.size() < 2) {
      snapshot(*o);
      TpolyPolyXYvalues parts;
      cut(o->xy, parts);
      if (parts.empty()) continue;
      any = true;
      reshape(*o, i, parts[0]);
      for (size_t p = 1; p < parts.size(); ++p) addPart(g, parts[p], i, true);
      continue;
    }
    // A compartment of parts apart (several outer rings) is cut part by part: the overlay
    // reads every ring after the first as a hole and would lose the other parts. The parts the
    // line leaves whole stay in the compartment with the first piece of those it cuts; every
    // further piece becomes a compartment of its own, as a cut through one part makes.
    double lx1 = 0, ly1 = 0, lx2 = 0, ly2 = 0;
    lm.bounds(lx1, ly1, lx2, ly2, xy);
    TpolyXyValues kept;
    TpolyPolyXYvalues pieces;
    bool reached = false;   // as for one part, a line that gives pieces lists the polygon modified
    for (const TpolyXyValues& part : whole) {
      TpolyPolyXYvalues parts;
      double px1 = 0, py1 = 0, px2 = 0, py2 = 0;
      lm.bounds(px1, py1, px2, py2, part);
      if (boxesMeet(px1, py1, px2, py2, lx1, ly1, lx2, ly2)) cut(part, parts);
      reached = reached || !parts.empty();
      if (parts.empty() || unchangedBy(lm, part, parts)) {
        kept.insert(kept.end(), part.begin(), part.end());
        continue;
      }
      for (TpolyXyValues& p : parts) pieces.push_back(std::move(p));
    }
    if (!reached) continue;
    snapshot(*o);
    any = true;
    TpolyXyValues rings = pieces.empty() ? TpolyXyValues{} : pieces[0];
    rings.insert(rings.end(), kept.begin(), kept.end());
    reshape(*o, i, rings);
    for (size_t p = 1; p < pieces.size(); ++p) addPart(g, pieces[p], i, true);
  }
  return any;
}

void TpolyAdd2::BufferCutter(TgobArray& g, const TpolyXyValues& xy, int insideMode) {
  start(g);
  TlineMan& lm = theLineMan();
  double sx1 = 0, sy1 = 0, sx2 = 0, sy2 = 0;
  lm.bounds(sx1, sy1, sx2, sy2, xy);
  TgobArray removed;
  const int count = g.getcount();
  for (int c = 0; c < count; ++c) {
    Tgob* o = g.getItem(c);
    if (!isPoly(o) || o->state == 128 || !meets(*o, sx1, sy1, sx2, sy2)) continue;
    const std::vector<TpolyXyValues> whole = partsOf(lm, o->xy);
    if (whole.size() > 1) {
      bufferCutParts(g, c, whole, xy, insideMode, removed);
      continue;
    }
    TpolyXyValues work = o->xy;
    tp->loadForA(work, xy);
    if (tp->intersects()) {
      snapshot(*o);
      TpolyPolyXYvalues parts;
      tp->AorAandBonly(parts);
      ExactVertices(o->xy, xy).apply(parts);
      if (insideMode == 1 || insideMode == 2) {
        for (size_t p = parts.size(); p-- > 0;) {
          double ix = 0, iy = 0;
          if (partSeed(parts[p], ix, iy) && lm.inPolygon(ix, iy, xy)) {
            if (insideMode == 2) removed.add(obPolygon, parts[p]);
            parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(p));
          }
        }
      }
      if (!parts.empty()) {
        reshape(*o, c, parts[0]);
        if (parts.size() > 1) {
          o->labelx = o->labely = o->tipx = o->tipy = 0;
          for (size_t p = 1; p < parts.size(); ++p) addPart(g, parts[p], c, true);
        }
      } else if (insideMode == 1 || insideMode == 2) {
        if (insideMode == 2) removed.add(obPolygon, o->xy);
        listDeleted(c);
      }
    } else if (insideMode == 1 || insideMode == 2) {
      g.getseed(*o);
      if (o->seedx != unsetSeed && lm.inPolygon(o->seedx, o->seedy, xy)) {
        if (insideMode == 2) removed.add(obPolygon, o->xy);
        listDeleted(c);
      }
    }
  }
  removeListed(g);
  if (insideMode == 2) {
    TvertexTidy tidy;
    tidy.setg(&removed);
    TpolyXyValues lines;
    tidy.SaveAsLines(lines);
    lil = std::make_unique<TlinksLite>();
    lil->MakeFromLines(lines);
    TgobArray outer;
    lil->SaveExternalPolys(outer);
    for (int i = 0; i < outer.getcount(); ++i)
      if (Tgob* p = outer.getItem(i); isPoly(p)) addPart(g, p->xy, -1, false);
  }
}

// A compartment of parts apart (several outer rings) is cut by the band part by part: the
// overlay reads every ring after the first as a hole and would lose the other parts. The parts
// the band leaves alone stay in the compartment with the first piece of those it cuts; every
// further piece becomes a compartment of its own, as a cut through one part makes. In modes 1
// and 2 a part within the band goes as a polygon within it goes, and the compartment is listed
// as deleted only when no part is left.
void TpolyAdd2::bufferCutParts(TgobArray& g, int index, const std::vector<TpolyXyValues>& whole,
                               const TpolyXyValues& xy, int insideMode, TgobArray& removed) {
  TlineMan& lm = theLineMan();
  Tgob* o = g.getItem(index);
  const bool takeInside = insideMode == 1 || insideMode == 2;
  double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
  lm.bounds(bx1, by1, bx2, by2, xy);
  TpolyXyValues kept;
  TpolyPolyXYvalues pieces;
  bool changed = false;
  for (const TpolyXyValues& part : whole) {
    double px1 = 0, py1 = 0, px2 = 0, py2 = 0;
    lm.bounds(px1, py1, px2, py2, part);
    if (!boxesMeet(px1, py1, px2, py2, bx1, by1, bx2, by2)) {
      kept.insert(kept.end(), part.begin(), part.end());
      continue;
    }
    TpolyXyValues work = part;
    tp->loadForA(work, xy);
    double ix = 0, iy = 0;
    TpolyPolyXYvalues parts;
    if (tp->intersects()) tp->AorAandBonly(parts);
    // a part the band covers whole gives no pieces
    if (tp->intersects() && parts.empty() && takeInside) {
      changed = true;
      if (insideMode == 2) removed.add(obPolygon, part);
    } else if (!parts.empty()) {
      changed = true;
      ExactVertices(part, xy).apply(parts);
      for (TpolyXyValues& p : parts) {
        if (takeInside && partSeed(p, ix, iy) && lm.inPolygon(ix, iy, xy)) {
          if (insideMode == 2) removed.add(obPolygon, p);
          continue;
        }
        pieces.push_back(std::move(p));
      }
    } else if (takeInside && partSeed(part, ix, iy) && lm.inPolygon(ix, iy, xy)) {
      changed = true;
      if (insideMode == 2) removed.add(obPolygon, part);
    } else {
      kept.insert(kept.end(), part.begin(), part.end());
    }
  }
  if (!changed) return;
  if (pieces.empty() && kept.empty()) {
    listDeleted(index);
    return;
  }
  snapshot(*o);
  TpolyXyValues rings = pieces.empty() ? TpolyXyValues{} : pieces[0];
  rings.insert(rings.end(), kept.begin(), kept.end());
  reshape(*o, index, rings);
  if (pieces.size() > 1) {
    o->labelx = o->labely = o->tipx = o->tipy = 0;
    for (size_t p = 1; p < pieces.size(); ++p) addPart(g, pieces[p], index, true);
  }
}

// ---------------------------------------------------------------- joining and snapping

bool TpolyAdd2::Join(TgobArray& g, int a, int b, double x, double y, double preSnap) {
  if (a < 0) return false;
  start(g);
  Tgob* ga = g.getItem(a);
  snapshot(*ga);
  TlineMan& lm = theLineMan();
  if (b < 0) {
    if (ga->xy.size() < 2 || !lm.inLoop(x, y, ga->xy[0])) return false;
    bool removedHole = false;
    for (size_t r = ga->xy.size() - 1; r >= 1; --r)
      if (lm.inLoop(x, y, ga->xy[r])) {
        ga->xy.erase(ga->xy.begin() + static_cast<std::ptrdiff_t>(r));
        removedHole = true;
      }
    if (!removedHole) return false;
    ga->farea = 0;
    ga->seedx = unsetSeed;
    ga->updateBounds();
    modifiedPolys = {a};
    return true;
  }
  Tgob* gb = g.getItem(b);
  // a polygon joined with itself would be listed as deleted and, with implementDelete, removed
  if (a == b) return false;
  const TpolyXyValues keptB = gb->xy;
  if (preSnap > 0) SnapAtoB(*gb, *ga, x, y, preSnap);
  TpolyXyValues u;
  if (!unite(ga->xy, gb->xy, u)) return false;
  ga->xy = std::move(u);
  ga->farea = 0;
  ga->seedx = unsetSeed;
  ga->updateBounds();
  modifiedPolys = {a};
  deletedPolys = {b};
  if (implementDelete) {
    g.Delete(b);
    // with b gone from before it, the joined polygon stands one place lower: the list names
    // where it is now, not the polygon that moved into its old place
    if (a > b) modifiedPolys[0] = a - 1;
  } else {
    gb->xy = keptB;
    gb->updateBounds();
  }
  return true;
}

// The union of two polygons, either of which may hold parts apart (several outer rings),
// which the overlay, reading every ring after the first as a hole, cannot take whole: the
// parts are united pairwise wherever they overlap or touch, until no two left do, and every
// part is kept. False when no part of a meets a part of b.
bool TpolyAdd2::unite(const TpolyXyValues& a, const TpolyXyValues& b, TpolyXyValues& u) {
  TlineMan& lm = theLineMan();
  std::vector<TpolyXyValues> partsA = partsOf(lm, a), partsB = partsOf(lm, b);
  if (partsA.size() < 2 && partsB.size() < 2) {
    TpolyXyValues work = a;
    tp->load(work, b);
    if (!tp->intersects() && !tp->touches()) return false;
    if (!tp->Union(u) || u.empty()) return false;
    ExactVertices(a, b).apply(u);
    return true;
  }
  // a part holding ground of b grows by every part it meets, and the grown part may meet more
  struct Piece {
    TpolyXyValues rings;
    bool ofA, ofB;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  };
  std::vector<Piece> pool;
  auto enter = [&](TpolyXyValues&& rings, bool ofA, bool ofB) {
    Piece p{std::move(rings), ofA, ofB};
    lm.bounds(p.x1, p.y1, p.x2, p.y2, p.rings);
    return p;
  };
  for (TpolyXyValues& p : partsA) pool.push_back(enter(std::move(p), true, false));
  for (TpolyXyValues& p : partsB) pool.push_back(enter(std::move(p), false, true));
  bool joined = false;
  for (bool more = true; more;) {
    more = false;
    for (size_t i = 0; i < pool.size() && !more; ++i) {
      if (!pool[i].ofB) continue;
      for (size_t k = 0; k < pool.size() && !more; ++k) {
        if (k == i || !boxesMeet(pool[i].x1, pool[i].y1, pool[i].x2, pool[i].y2, pool[k].x1, pool[k].y1, pool[k].x2,
                                 pool[k].y2))
          continue;
        TpolyXyValues work = pool[k].rings, merged;
        tp->load(work, pool[i].rings);
        if (!tp->intersects() && !tp->touches()) continue;
        if (!tp->Union(merged) || merged.empty()) continue;
        ExactVertices(pool[k].rings, pool[i].rings).apply(merged);
        // the united part takes the earlier place: a's parts stay in their order, ahead of b's
        const size_t to = std::min(i, k), gone = std::max(i, k);
        pool[to] = enter(std::move(merged), pool[i].ofA || pool[k].ofA, true);
        joined = joined || pool[to].ofA;
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(gone));
        more = true;
      }
    }
  }
  if (!joined) return false;
  u.clear();
  for (Piece& p : pool)
    for (Txyvalues& ring : p.rings) u.push_back(std::move(ring));
  return true;
}

bool TpolyAdd2::SnapAtoB(TgobArray& g, int a, int b) {
  Tgob* ga = a >= 0 && a < g.getcount() ? g.getItem(a) : nullptr;
  Tgob* gb = b >= 0 && b < g.getcount() ? g.getItem(b) : nullptr;
  if (!isPoly(ga) || !isPoly(gb)) return false;
  tp->load(ga->xy, gb->xy);
  if (!tp->intersects() && !tp->touches()) return false;
  TpolyXyValues result;
  tp->AorGaps(result);
  // an overlay that gives no outline leaves a as it was rather than without rings
  if (result.empty()) return false;
  ga->xy = std::move(result);
  ga->farea = 0;
  ga->seedx = unsetSeed;
  ga->updateBounds();
  return true;
}

bool TpolyAdd2::SnapAtoB(TgobArray& g, int a, int b, double snap) {
  return snapPoly->doSnap(g, a, b, snap);
}

void TpolyAdd2::doPreSnap(TpolyXyValues& rings, const Tgob& b, double preSnap) {
  // the vertex takes the nearest vertex of b within preSnap; of equal ones, the first
  auto snapVertex = [&b, preSnap](xyrec& v) {
    if (!Ttrig::inBox(v.x, v.y, b.x1 - preSnap, b.y1 - preSnap, b.x2 + preSnap, b.y2 + preSnap)) return;
    double best = preSnap;
    xyrec target = v;
    for (const Txyvalues& br : b.xy)
      for (const xyrec& w : br) {
        if (!Ttrig::inBox(w.x, w.y, v.x - best, v.y - best, v.x + best, v.y + best)) continue;
        const double d = Ttrig::getdistance(v.x, v.y, w.x, w.y);
        if (d < best) {
          best = d;
          target = w;
        }
      }
    v = target;
  };
  for (Txyvalues& ring : rings)
    for (xyrec& v : ring) snapVertex(v);
}

bool TpolyAdd2::SnapAtoB(Tgob& a, Tgob& b, double x, double y, double preSnap) {
  if (b.fobtype == obPolygon) {
    TlineMan& lm = theLineMan();
    const std::vector<TpolyXyValues> partsA = partsOf(lm, a.xy), partsB = partsOf(lm, b.xy);
    if (partsA.size() > 1 || partsB.size() > 1) return snapParts(a, b, partsA, partsB, preSnap);
  }
  TpolyXyValues work;
  if (preSnap > 0) {
    work = a.xy;
    b.updateBounds(false);
    doPreSnap(work, b, preSnap);
    tp->load(work, b.xy);
  } else {
    tp->load(a.xy, b.xy);
  }
  if (!tp->intersects() && !tp->touches()) return false;
  TpolyXyValues result;
  if (b.fobtype == obPolygon) {
    if (a.g) tp->AorGaps(result, *a.g);
    else tp->AorGaps(result);
  } else {
    tp->SnapAtoLine(result, x, y, a.g);
  }
  // an overlay that gives no outline leaves a as it was rather than without rings
  if (result.empty()) return false;
  ExactVertices(preSnap > 0 ? work : a.xy, b.xy).apply(result);
  a.xy = std::move(result);
  a.farea = 0;
  a.seedx = unsetSeed;
  a.updateBounds();
  tp->PostCheckVertices(b);
  return true;
}

// a or b of parts apart (several outer rings), which the overlay, reading every ring after the
// first as a hole, cannot take whole: each part of a grows by the gaps between it and each part
// of b it reaches, and the parts of a that reach none are kept as they are
bool TpolyAdd2::snapParts(Tgob& a, Tgob& b, const std::vector<TpolyXyValues>& partsA,
                          const std::vector<TpolyXyValues>& partsB, double preSnap) {
  TlineMan& lm = theLineMan();
  b.updateBounds(false);
  TpolyXyValues out;
  bool any = false;
  for (const TpolyXyValues& part : partsA) {
    TpolyXyValues grown = part;
    for (const TpolyXyValues& pb : partsB) {
      double ax1 = 0, ay1 = 0, ax2 = 0, ay2 = 0, bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
      lm.bounds(ax1, ay1, ax2, ay2, grown);
      lm.bounds(bx1, by1, bx2, by2, pb);
      if (!boxesMeet(ax1 - preSnap, ay1 - preSnap, ax2 + preSnap, ay2 + preSnap, bx1, by1, bx2, by2)) continue;
      TpolyXyValues work = grown;
      if (preSnap > 0) doPreSnap(work, b, preSnap);
      TpolyXyValues target = pb;
      tp->load(work, target);
      if (!tp->intersects() && !tp->touches()) continue;
      TpolyXyValues result;
      if (a.g) tp->AorGaps(result, *a.g);
      else tp->AorGaps(result);
      if (result.empty()) continue;
      ExactVertices(work, pb).apply(result);
      tp->PostCheckVertices(b);
      grown = std::move(result);
      any = true;
    }
    out.insert(out.end(), grown.begin(), grown.end());
  }
  if (!any) return false;
  a.xy = std::move(out);
  a.farea = 0;
  a.seedx = unsetSeed;
  a.updateBounds();
  return true;
}

bool TpolyAdd2::cutParts(TgobArray& g, int index, const std::vector<TpolyXyValues>& parts, const PartCut& cut) {
  TpolyXyValues kept;
  TpolyPolyXYvalues further;
  bool met = false;
  for (const TpolyXyValues& part : parts) {
    TpolyPolyXYvalues pieces;
    if (!cut(part, pieces)) {
      kept.insert(kept.end(), part.begin(), part.end());
      continue;
    }
    met = true;
    for (size_t p = 0; p < pieces.size(); ++p) {
      if (p == 0) kept.insert(kept.end(), pieces[p].begin(), pieces[p].end());
      else further.push_back(std::move(pieces[p]));
    }
  }
  if (!met) return false;
  Tgob* o = g.getItem(index);
  snapshotOnce(*o);
  if (kept.empty() && further.empty()) {
    listDeleted(index);
    return true;
  }
  if (kept.empty()) {
    kept = std::move(further.front());
    further.erase(further.begin());
  }
  reshape(*o, index, kept);
  for (const TpolyXyValues& piece : further) addPart(g, piece, index, true);
  return true;
}

// ---------------------------------------------------------------- forms the tools do not use

void TpolyAdd2::AddMerge(TgobArray& g, const TpolyXyValues& xy) {
  start(g);
  TlineMan& lm = theLineMan();
  double sx1 = 0, sy1 = 0, sx2 = 0, sy2 = 0;
  lm.bounds(sx1, sy1, sx2, sy2, xy);
  TpolyXyValues shape = xy;
  for (int i = g.getcount() - 1; i >= 0; --i) {
    Tgob* o = g.getItem(i);
    if (!isPoly(o) || !meets(*o, sx1, sy1, sx2, sy2)) continue;
    TpolyXyValues work = o->xy;
    tp->load(work, shape);
    if (!tp->intersects()) continue;
    if (tp->BinA()) {
      // a polygon holding the shape: nothing to merge into it
      deletedPolys.clear();
      return;
    }
    snapshot(*o);
    if (!tp->AinB()) {
      TpolyXyValues u;
      if (!tp->Union(u) || u.empty()) continue;
      ExactVertices(o->xy, shape).apply(u);
      shape = std::move(u);
    }
    listDeleted(i);
  }
  removeListed(g);
  addPart(g, shape, -1, false);
}

void TpolyAdd2::AddSimple(TgobArray* outline, TgobArray& g, const TpolyXyValues& xy) {
  start(g);
  TpolyPolyXYvalues pieces;
  if (outline) clipToOutline(*outline, xy, pieces);
  else pieces.push_back(xy);
  for (const auto& p : pieces) addPart(g, p, -1, false);
}

void TpolyAdd2::AddOverwrite(TgobArray* outline, TgobArray& g, const TpolyXyValues& xy) {
  TpolyXyValues shape = xy;
  if (Erase(g, shape)) {
    // the shape gains a vertex wherever the erase cut a polygon's boundary
    for (int i = 0; i < g.getcount(); ++i) {
      Tgob* o = g.getItem(i);
      if (!isPoly(o)) continue;
      TpolyXyValues work = shape;
      // the switch is lent for this load only: whatever the overwrite without an outline left
      // on stays on for the later operations
      const bool wasInserting = tp->insertVerticesToA;
      tp->insertVerticesToA = true;
      tp->load(work, o->xy);
      tp->insertVerticesToA = wasInserting;
      if (tp->intersects() || tp->touches()) shape = work;
    }
  }
  TpolyPolyXYvalues pieces;
  if (outline) clipToOutline(*outline, shape, pieces);
  else pieces.push_back(shape);
  for (const auto& p : pieces) addPart(g, p, -1, false);
}

void TpolyAdd2::AddModifyClipped(TgobArray& g, int index, const TpolyXyValues& xy) {
  start(g);
  Tgob* target = index >= 0 && index < g.getcount() ? g.getItem(index) : nullptr;
  if (!isPoly(target)) return;
  TlineMan& lm = theLineMan();
  double sx1 = 0, sy1 = 0, sx2 = 0, sy2 = 0;
  lm.bounds(sx1, sy1, sx2, sy2, xy);
  TpolyXyValues shape = xy;
  for (int p = g.getcount() - 1; p >= 0 && !shape.empty(); --p) {
    if (p == index) continue;
    Tgob* o = g.getItem(p);
    if (!isPoly(o) || !meets(*o, sx1, sy1, sx2, sy2)) continue;
    clipToB(shape, o->xy);
  }
  if (shape.empty()) return;
  TpolyXyValues work = target->xy;
  tp->load(work, shape);
  TpolyXyValues u;
  if (!tp->Union(u) || u.empty()) return;
  snapshotOnce(*target);
  ExactVertices(target->xy, shape).apply(u);
  reshape(*target, index, u);
}

int TpolyAdd2::clipToOutline(Tgob& outline, const TpolyXyValues& xy, TpolyPolyXYvalues& pieces) {
  double sx1 = 0, sy1 = 0, sx2 = 0, sy2 = 0;
  theLineMan().bounds(sx1, sy1, sx2, sy2, xy);
  return clipToOutline(outline, xy, pieces, sx1 - 1, sy1 - 1, sx2 + 1, sy2 + 1);
}

int TpolyAdd2::clipToOutline(Tgob& outline, const TpolyXyValues& xy, TpolyPolyXYvalues& pieces, double x1, double y1,
                             double x2, double y2) {
  pieces.clear();
  if (!isPoly(&outline)) return 0;
  TpolyXyValues shape = xy;
  tp->loadForA(shape, outline.xy, x1, y1, x2, y2);
  if (!tp->intersects()) return 0;
  if (tp->BinA()) {
    pieces.push_back(outline.xy);
    return 2;
  }
  if (tp->AinB()) {
    pieces.push_back(xy);
    return 1;
  }
  TpolyPolyXYvalues parts;
  tp->intersection(parts);
  ExactVertices(xy, outline.xy).apply(parts);
  TlineMan& lm = theLineMan();
  for (auto& part : parts) {
    double ix = 0, iy = 0;
    if (partSeed(part, ix, iy) && lm.inPolygon(ix, iy, outline.xy)) pieces.push_back(std::move(part));
  }
  return 3;
}

void TpolyAdd2::clipToOutline(Tgob& outline, TgobArray& g) {
  start(g);
  if (!isPoly(&outline)) return;
  TlineMan& lm = theLineMan();
  for (int i = g.getcount() - 1; i >= 0; --i) {
    Tgob* o = g.getItem(i);
    if (!o || o->xy.empty()) continue;
    if (o->fobtype == obPolygon) {
      TpolyPolyXYvalues pieces;
      int r = clipToOutline(outline, o->xy, pieces);
      if (r == 1) continue;
      snapshot(*o);
      if (pieces.empty()) {
        listDeleted(i);
        continue;
      }
      reshape(*o, i, pieces[0]);
      for (size_t k = 1; k < pieces.size(); ++k) addPart(g, pieces[k], i, true);
    } else if (o->fobtype == obLine) {
      TpolyXyValues kept;
      for (const Txyvalues& part : o->xy) {
        TpolyXyValues lines;
        clipLineToOutline(outline, part, lines);
        for (auto& l : lines) kept.push_back(std::move(l));
      }
      if (kept == o->xy) continue;
      snapshot(*o);
      if (kept.empty()) {
        listDeleted(i);
        continue;
      }
      o->xy = std::move(kept);
      o->flength = 0;
      o->updateBounds();
      listModified(i);
    } else {
      const xyrec& p = o->xy[0].empty() ? xyrec{} : o->xy[0][0];
      if (o->xy[0].empty() || !lm.inPolygon(p.x, p.y, outline.xy)) listDeleted(i);
    }
  }
  removeListed(g);
}

namespace {
// whether the midpoint of a line's first segment lies inside the polygon
bool firstSegmentInside(const Txyvalues& line, const TpolyXyValues& rings) {
  if (line.size() < 2) return false;
  const double mx = (line[0].x + line[1].x) / 2, my = (line[0].y + line[1].y) / 2;
  return theLineMan().inPolygon(mx, my, rings);
}
}  // namespace

void TpolyAdd2::clipLineToOutline(Tgob& outline, const Txyvalues& line, TpolyXyValues& lines) {
  lines.clear();
  if (line.size() < 2 || !isPoly(&outline)) return;
  if (!pi->intersects(line, outline.xy)) {
    if (firstSegmentInside(line, outline.xy)) lines.push_back(line);
    return;
  }
  TpolyXyValues pieces;
  pi->breakLine(line, pieces);
  for (auto& p : pieces)
    if (firstSegmentInside(p, outline.xy)) lines.push_back(std::move(p));
}

void TpolyAdd2::clipLineToOutline(TgobArray& outline, const Txyvalues& line, TpolyXyValues& lines) {
  lines.clear();
  for (int i = 0; i < outline.getcount(); ++i) {
    Tgob* o = outline.getItem(i);
    if (!isPoly(o)) continue;
    TpolyXyValues part;
    clipLineToOutline(*o, line, part);
    for (auto& p : part) lines.push_back(std::move(p));
  }
}

bool TpolyAdd2::CutPolyWithBackground(TgobArray& g, int index, TgobArray& background) {
  start(g);
  Tgob* o = g.getItem(index);
  TpolyXyValues work = o->xy;
  tp->loadForA(work, background, o->x1, o->y1, o->x2, o->y2);
  if (!tp->intersects()) return false;
  TpolyPolyXYvalues parts;
  tp->Aonly(parts);
  if (parts.size() < 2) return false;
  snapshot(*o);
  for (const auto& p : parts) addPart(g, p, index, true);
  listDeleted(index);
  removeListed(g);
  return true;
}

bool TpolyAdd2::clipToB(TpolyXyValues& a, const TpolyXyValues& b) {
  if (a.empty()) return false;
  if (b.empty()) return true;
  const TpolyXyValues before = a;
  tp->load(a, b);
  if (!tp->intersects()) {
    a = before;
    return true;
  }
  TpolyPolyXYvalues parts;
  tp->Aonly(parts);
  if (parts.empty()) {
    a.clear();
    return false;
  }
  ExactVertices(before, b).apply(parts);
  a = std::move(parts[0]);
  return true;
}

bool TpolyAdd2::Join(TpolyXyValues& a, const TpolyXyValues& b) {
  if (a.empty() || b.empty()) return false;
  const TpolyXyValues before = a;
  tp->load(a, b);
  TpolyXyValues u;
  if (!tp->Union(u) || u.empty()) {
    a = before;
    return false;
  }
  ExactVertices(before, b).apply(u);
  a = std::move(u);
  return true;
}

bool TpolyAdd2::clipToLines(TpolyXyValues& xy, const std::vector<TgobArray*>& lines, double x, double y) {
  if (xy.empty()) return false;
  TlineMan& lm = theLineMan();
  double sx1 = 0, sy1 = 0, sx2 = 0, sy2 = 0;
  lm.bounds(sx1, sy1, sx2, sy2, xy);
  // the shape's rings and every line and polygon boundary meeting it, as one set of lines
  TpolyXyValues all = xy;
  for (TgobArray* list : lines) {
    if (!list) continue;
    for (int i = 0; i < list->getcount(); ++i) {
      Tgob* o = list->getItem(i);
      if (!o || (o->fobtype != obLine && o->fobtype != obPolygon) || !meets(*o, sx1, sy1, sx2, sy2)) continue;
      for (const auto& part : o->xy) all.push_back(part);
    }
  }
  // cut where they cross, so that they meet only at their ends
  pi->spaghetti(all, true);
  TlinksLite net;
  net.MakeFromLines(all);
  const std::vector<TtracedFace>& faces = net.traceAllFaces(false);
  for (const TtracedFace& f : faces) {
    if (f.parts.empty() || !lm.inPolygon(x, y, f.parts)) continue;
    double ix = 0, iy = 0;
    if (!partSeed(f.parts, ix, iy) || !lm.inPolygon(ix, iy, xy)) continue;
    xy = f.parts;
    return true;
  }
  return false;
}

bool TpolyAdd2::clipToLines(TpolyXyValues& xy, const std::vector<TgobArray*>& lines, double x, double y,
                            int excludeIndex) {
  if (!clipToLines(xy, lines, x, y)) return false;
  if (lines.empty() || !lines[0]) return true;
  TgobArray& first = *lines[0];
  TlineMan& lm = theLineMan();
  const TpolyXyValues before = xy;
  for (int i = 0; i < first.getcount() && !xy.empty(); ++i) {
    if (i == excludeIndex) continue;
    Tgob* o = first.getItem(i);
    if (!isPoly(o)) continue;
    TpolyXyValues work = xy;
    tp->load(work, o->xy);
    if (!tp->intersects()) continue;
    TpolyPolyXYvalues parts;
    tp->Aonly(parts);
    if (parts.empty()) {
      xy.clear();
      break;
    }
    ExactVertices(xy, o->xy).apply(parts);
    // the largest part by area stays
    size_t best = 0;
    for (size_t k = 1; k < parts.size(); ++k)
      if (std::fabs(lm.area(parts[k])) > std::fabs(lm.area(parts[best]))) best = k;
    // the overlay's nodes go into the line objects they lie on, to within 1e-7
    auto insertVertices = [&] {
      TvertexTidy& vt = tp->vertexTidy();
      const double keep = vt.snap;
      vt.snap = 1e-7;
      for (int j = 0; j < first.getcount(); ++j)
        if (Tgob* l = first.getItem(j); l && l->fobtype == obLine) vt.insertIntersections(l->xy);
      vt.snap = keep;
    };
    if (wantInsertVertices) insertVertices();
    xy = std::move(parts[best]);
  }
  return !xy.empty();
}

bool TpolyAdd2::SnapA(TgobArray& g, int index, double x, double y, double distance) {
  start(g);
  Tgob* target = g.getItem(index);
  TlinksLite* net = tp->loadForBox(g, target->x1 - distance, target->y1 - distance, target->x2 + distance,
                                   target->y2 + distance, false);
  if (!net) return false;
  net->DeleteDangles();
  TlineMan& lm = theLineMan();
  // a face is covered when its interior point lies in a polygon of the list; the face under
  // (x, y) is marked. The region is every face not covered, and the marked one.
  std::vector<TtracedFace> faces = net->traceAllFaces(false);
  std::vector<std::vector<int>> sidesOf(net->links.size());
  for (TtracedFace& f : faces) {
    double sx = 0, sy = 0;
    f.seed(sx, sy);
    bool covered = false;
    for (int i = 0; i < g.getcount() && !covered; ++i)
      if (Tgob* o = g.getItem(i); isPoly(o) && lm.inPolygon(sx, sy, o->xy)) covered = true;
    const bool marked = !f.parts.empty() && lm.inPolygon(x, y, f.parts);
    const int inRegion = !covered || marked ? 1 : 0;
    for (const std::string& side : f.sides) {
      if (side.size() < 2) continue;
      int32_t li = 0;
      if (!Tos::StrToInt(side.substr(1), li) || li < 0 || li >= static_cast<int32_t>(sidesOf.size())) continue;
      sidesOf[static_cast<size_t>(li)].push_back(inRegion);
    }
  }
  // the links between the region and the rest, stitched into rings
  TpolyXyValues lines;
  for (size_t li = 0; li < sidesOf.size(); ++li) {
    const auto& sides = sidesOf[li];
    const bool in = std::find(sides.begin(), sides.end(), 1) != sides.end();
    const bool out = sides.size() < 2 || std::find(sides.begin(), sides.end(), 0) != sides.end();
    if (in && out && net->links[li]) lines.push_back(net->links[li]->xy);
  }
  if (lines.empty()) return false;
  lm.StitchLines(lines);
  TpolyPolyXYvalues sets;
  lm.ParentPolys(lines, sets);
  for (const TpolyXyValues& rings : sets) {
    if (rings.empty() || !lm.inPolygon(x, y, rings)) continue;
    snapshot(*target);
    reshape(*target, index, rings);
    return true;
  }
  return false;
}

void TpolyAdd2::CutWithPoly(TgobArray& g, int index) {
  start(g);
  Tgob* cutter = g.getItem(index);
  const int count = g.getcount();
  TiList polys, broken;
  TgobArray collected;
  for (int i = 0; i < count; ++i) {
    Tgob* o = g.getItem(i);
    if (!o || !meets(*o, cutter->x1, cutter->y1, cutter->x2, cutter->y2)) continue;
    if (isPoly(o)) {
      polys.push_back(i);
      // a copy: adding the object itself would renumber it
      Tgob* c = collected.getItem(collected.add(obPolygon, o->xy));
      c->inherit(*o);
      c->updateBounds();
    } else if (o->fobtype == obLine && !o->xy.empty()) {
      // lines crossing the cutter are cut where they cross it, the pieces keeping the line's attributes
      TpolyXyValues pieces;
      bool crossed = false;
      for (const Txyvalues& part : o->xy) {
        if (part.size() < 2) continue;
        if (pi->intersects(part, cutter->xy)) {
          TpolyXyValues cut;
          pi->breakLine(part, cut);
          crossed = crossed || cut.size() > 1;
          for (auto& c : cut) pieces.push_back(std::move(c));
        } else {
          pieces.push_back(part);
        }
      }
      if (!crossed) continue;
      snapshot(*o);
      for (auto& piece : pieces) {
        const int k = g.add(obLine, TpolyXyValues{piece});
        Tgob* n = g.getItem(k);
        n->inherit(*g.getItem(i));
        n->updateBounds();
        newPolys.push_back(TPoint{k, i});
      }
      broken.push_back(i);
    }
  }
  if (polys.size() > 0) {
    TpolyNet net;
    net.load(collected, false);
    TgobArray* faces = net.allValidPolygons();
    for (int f = 0; faces && f < faces->count(); ++f) {
      Tgob* face = faces->getItem(f);
      if (!face || face->xy.empty()) continue;
      double sx = 0, sy = 0;
      int parent = -1;
      if (partSeed(face->xy, sx, sy))
        for (int p : polys)
          if (theLineMan().inPolygon(sx, sy, g.getItem(p)->xy)) {
            parent = p;
            break;
          }
      const int k = g.add(obPolygon, face->xy);
      Tgob* n = g.getItem(k);
      // the face takes the attributes of the polygon under its seed point
      n->inherit(parent >= 0 ? *g.getItem(parent) : *face);
      n->updateBounds();
      newPolys.push_back(TPoint{k, parent});
    }
    for (int p : polys) {
      snapshot(*g.getItem(p));
      listDeleted(p);
    }
  }
  for (int b : broken) listDeleted(b);
  removeListed(g);
}

// ---------------------------------------------------------------- the clip overlay

TmetaClip2::TmetaClip2()
    : fclipG(std::make_unique<TgobArray>()), fg(std::make_unique<TgobArray>()), fbm(std::make_unique<TbitmapMono>()) {
  // the program-wide defaults; the overlay's own settings come from a document (loadFromIni)
  auto& s = r_settings::settings();
  defshowclip = s.readString("edit mask", "show mask", "no") == "yes";
  defintensity = s.readInt("edit mask", "mask intensity", 25);
  defasMetres = s.readString("edit mask", "boundary as metres", "no") == "yes";
  defshowBoundary = s.readString("edit mask", "show boundary", "no") == "yes";
  defbandMM = s.readDouble("edit mask", "band width", 5);
  defbandPercent = s.readInt("edit mask", "band percent", 35);
  defbandColour = s.readInt("edit mask", "band colour", 255);
  defboundaryMM = s.readDouble("edit mask", "boundary width", 0.4);
  defboundaryColour = s.readInt("edit mask", "boundary colour", 100);
}

TmetaClip2::~TmetaClip2() { clear(); }

void TmetaClip2::loadFromIni(const std::string& group, TQVini& ini) {
  loadFromFile(ini.readFilename(group, "mask", ""));
  auto yes = [&](const char* key, bool deflt) { return ini.readString(group, key, deflt ? "yes" : "no") == "yes"; };
  active = yes("mask active", true);
  showclip = yes("show mask", defshowclip);
  intensity = ini.readInteger(group, "mask intensity", defintensity);
  asMetres = yes("boundary as metres", defasMetres);
  showBoundary = yes("show boundary", defshowBoundary);
  bandMM = ini.readFloatUK(group, "band width", defbandMM);
  bandPercent = ini.readInteger(group, "band percent", defbandPercent);
  bandColour = ini.readInteger(group, "band colour", defbandColour);
  boundaryMM = ini.readFloatUK(group, "boundary width", defboundaryMM);
  boundaryColour = ini.readInteger(group, "boundary colour", defboundaryColour);
}

void TmetaClip2::SaveToIni(const std::string& group, TQVini& ini) {
  if (fclipfile.empty()) return;
  ini.writestring(group, "mask", fclipfile);
  if (!active) ini.writestring(group, "mask active", "no");
  if (showclip) {
    ini.writestring(group, "show mask", "yes");
    if (intensity != defintensity) ini.writeInteger(group, "mask intensity", intensity);
  }
  if (showBoundary) {
    ini.writestring(group, "show boundary", "yes");
    ini.writestring(group, "boundary as metres", asMetres ? "yes" : "no");
    ini.writeFloatUK(group, "band width", bandMM);
    ini.writeInteger(group, "band percent", bandPercent);
    ini.writeInteger(group, "band colour", bandColour);
    ini.writeFloatUK(group, "boundary width", boundaryMM);
    ini.writeInteger(group, "boundary colour", boundaryColour);
  }
}

void TmetaClip2::clear() {
  fbm = std::make_unique<TbitmapMono>();
  wid = hei = 0;
  savedMp = 0;
}

TbitmapMono* TmetaClip2::getBm() { return wid > 0 && hei > 0 && fg->getcount() > 0 ? fbm.get() : nullptr; }

void TmetaClip2::loadFromFile(const std::string& filename) {
  fclipG = std::make_unique<TgobArray>();
  fclipfile.clear();
  clear();
  if (filename.empty() || !fileExists(filename)) return;
  TreadDra2 reader;
  if (!reader.Read(*fclipG, filename)) return;
  fclipfile = filename;
  fclipG->updateBounds();
  if (fview) {
    savedCount = -1;
    refreshClip(*fview);
  } else {
    fclipArea = 0;
    for (int i = 0; i < fclipG->getcount(); ++i)
      if (Tgob* o = fclipG->getItem(i); o && o->fobtype == obPolygon) fclipArea += std::fabs(o->getarea());
  }
}

void TmetaClip2::setClip(Tview& view, TgobArray& g) {
  if (g.getcount() == 0) return;
  if (g.getcount() == savedCount && view.centrex == savedX && view.centrey == savedY && view.mp() == savedMp) return;
  const int32_t w = view.box.width(), h = view.box.height();
  fbm = std::make_unique<TbitmapMono>();
  fbm->setSize(w, h);
  wid = w;
  hei = h;
  if (finvert) {
    fbm->fillWhite();
    fbm->blackPen();
    fbm->blackBrush();
  } else {
    fbm->fillBlack();
    fbm->whitePen();
    fbm->whiteBrush();
  }
  savedCount = g.getcount();
  savedX = view.centrex;
  savedY = view.centrey;
  savedMp = view.mp();
  fg = std::make_unique<TgobArray>();
  fclipArea = 0;
  TCanvas& cv = fbm->dc();
  for (int i = 0; i < g.getcount(); ++i) {
    Tgob* o = g.getItem(i);
    if (!o || o->fobtype != obPolygon) continue;
    fclipArea += std::fabs(o->getarea());
    if (!g.inView(i, view)) continue;
    Tpoints pts;
    TiList counts;
    if (!view.screenXY(o->xy, pts, counts)) continue;
    std::vector<int> c(counts.begin(), counts.end());
    // one path, so that holes stay clear
    for (TPoint& p : pts) {
      p.x -= view.box.left;
      p.y -= view.box.top;
    }
    cv.polyPolygon(pts.data(), c.data(), static_cast<int>(c.size()));
    fg->add(o);
  }
  // the objects stay those the overlay owns (fclipG): taking the caller's list into that field
  // would have the overlay free a list that is not its own
  fview = &view;
}

void TmetaClip2::refreshClip(Tview& view) {
  fview = &view;
  setClip(view, *fclipG);
}

void TmetaClip2::refreshClip() {
  if (!fview) return;
  savedCount = -1;
  setClip(*fview, *fclipG);
}

bool TmetaClip2::isActive() const { return fclipG->getcount() > 0 && fg->getcount() > 0 && active; }

void TmetaClip2::Draw(Tbm24& bm) {
  if (!showclip) return;
  // every pixel outside the area is darkened, so the area stands out as a whole
  const int32_t w = std::min(wid, bm.width()), h = std::min(hei, bm.height());
  for (int32_t row = 0; row < h; ++row)
    for (int32_t col = 0; col < w; ++col)
      if (!fbm->isWhite(col, row)) bm.darken(col, row, intensity);
}

int32_t TmetaClip2::pixels(const Tview& view, double size) const {
  if (size <= 0) return 0;
  const int32_t r = static_cast<int32_t>(std::nearbyint(asMetres ? size / view.mp() : size * view.ppmm()));
  return r == 0 ? 1 : r;
}

void TmetaClip2::DrawBoundary(Tview& view) {
  if (fg->getcount() == 0 || !showBoundary || bandMM <= 0) return;
  Tbm24& bm = *view.fbm24;
  const int32_t w = pixels(view, bandMM);
  // grey levels of the band on a scratch raster of the bitmap's size, then blended where
  // the mask is white; the platform's painter draws on 24-bit rasters only, so one whose
  // three channels hold the grey level stands in for an 8-bit grey bitmap
  Tbm24 grey;
  grey.setsize(bm.width(), bm.height());
  grey.fillBlack();
  TCanvas& gc = grey.dc();
  std::vector<Tpoints> rings;
  for (int i = 0; i < fg->getcount(); ++i) {
    Tgob* o = fg->getItem(i);
    if (!o) continue;
    for (const Txyvalues& r : o->xy) {
      Tpoints pts;
      if (view.screenXY(r, pts) && pts.size() > 1) rings.push_back(std::move(pts));
    }
  }
  for (int32_t i = w; i >= 1; --i) {
    const double f = static_cast<double>(i) / (w + 1);
    const int v = static_cast<int>(std::nearbyint((1 - f) * (1 - f) * 255));
    gc.pen = TPen{};
    gc.pen.color = RGB(v, v, v);
    gc.pen.width = 2 * i;
    for (const Tpoints& p : rings) gc.polyline(p.data(), static_cast<int>(p.size()));
  }
  const Tbgr band{static_cast<uint8_t>(GetBValue(bandColour)), static_cast<uint8_t>(GetGValue(bandColour)),
                  static_cast<uint8_t>(GetRValue(bandColour))};
  const int32_t H = std::min(bm.height(), hei), W = std::min(bm.width(), wid);
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* row = bm.rowPt(y);
    const uint8_t* g = grey.rowPt(y);
    for (int32_t x = 0; x < W; ++x) {
      const int v = g[x * 3 + 1];
      if (v <= 0 || !fbm->isWhite(x, y)) continue;
      const double pct = v * bandPercent / 255.0 / 100.0;
      uint8_t* p = row + x * 3;
      p[0] = static_cast<uint8_t>(std::nearbyint(p[0] + (band.blue - p[0]) * pct));
      p[1] = static_cast<uint8_t>(std::nearbyint(p[1] + (band.green - p[1]) * pct));
      p[2] = static_cast<uint8_t>(std::nearbyint(p[2] + (band.red - p[2]) * pct));
    }
  }
  const int32_t lw = boundaryMM > 0 ? pixels(view, boundaryMM) : 0;
  if (lw > 0) {
    TCanvas& cv = bm.dc();
    cv.pen = TPen{};
    cv.pen.color = boundaryColour;
    cv.pen.width = lw;
    for (const Tpoints& p : rings) cv.polyline(p.data(), static_cast<int>(p.size()));
    cv.pen = TPen{};
  }
}
