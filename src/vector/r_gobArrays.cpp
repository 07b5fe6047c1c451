/*
 * Treats several object lists as ordered layers: it collects or copies them, hit-tests across them
 * and merges them into one list. The hit tests walk the layers in order and stop at the first
 * match, so an earlier layer wins over a later one, and on a miss the caller's object pointer is
 * left unchanged. Point and edge picking go through each layer's own hit list, while the tests
 * against another object scan the layers' objects directly. The box around the set is stored, not
 * computed on demand, so updateBounds has to run after layers are added or changed.
 */
#include "vector/r_gobArrays.h"

#include "geometry/r_Geom.h"
#include "geometry/r_Geom_intersect.h"
#include "geometry/r_base_hits.h"
#include "geometry/r_base_trig.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "vector/r_Dra.h"
#include "vector/r_Dra_file.h"

#include <algorithm>
#include <memory>

TgobArrays::TgobArrays() = default;
TgobArrays::~TgobArrays() { clear(); }

int TgobArrays::add(TgobArray* g) {
  if (!g) return -1;
  a.push_back(g);
  return getcount() - 1;
}

int TgobArrays::add() {
  owned = true;
  a.push_back(new TgobArray());
  return getcount() - 1;
}

int TgobArrays::add(const std::string& filename) {
  int i = add();
  TreadDra2 reader;
  reader.Read(*a.back(), filename);
  return i;
}

void TgobArrays::clear() {
  // Ownership is one flag for the whole set, so once it is true every list held here is deleted,
  // however it was added.
  if (owned)
    for (TgobArray* g : a) delete g;
  a.clear();
}

void TgobArrays::copy(TgobArrays& g, bool selectionOnly) {
  clear();
  for (TgobArray* layer : g.a) {
    int i = add();
    a[static_cast<size_t>(i)]->copy(*layer, selectionOnly);
  }
  // The box is taken over as it stands in the source, so after a selection-only copy it still
  // spans the source's whole extent.
  x1 = g.x1;
  y1 = g.y1;
  x2 = g.x2;
  y2 = g.y2;
}

void TgobArrays::updateBounds() {
  // The first layer seeds the box, since starting from zeros would pull the origin into it; a set
  // without layers keeps its old box.
  bool first = true;
  for (TgobArray* g : a) {
    if (first) {
      x1 = g->x1;
      y1 = g->y1;
      x2 = g->x2;
      y2 = g->y2;
      first = false;
    } else {
      x1 = std::min(x1, g->x1);
      y1 = std::min(y1, g->y1);
      x2 = std::max(x2, g->x2);
      y2 = std::max(y2, g->y2);
    }
  }
}

bool TgobArrays::hitPoly(double x, double y, Tgob*& g) {
  for (TgobArray* layer : a) {
    ThitList& hits = layer->hits();
    if (!layer->doHit(hits, true, x, y, 0, false, makeSet({obPolygon})) || hits.getcount() == 0) continue;
    // Only the layer's first hit is examined; if it lacks the inside bit, the search moves on to
    // the next layer.
    if ((hits[0].hittype & hittest_inside) == 0) continue;
    g = layer->getItem(hits[0].index);
    return true;
  }
  return false;
}

bool TgobArrays::hitEdge(double x, double y, double snap, Tgob*& g) {
  for (TgobArray* layer : a) {
    ThitList& hits = layer->hits();
    if (!layer->doHit(hits, false, x, y, snap, false, makeSet({obLine, obPolygon})) || hits.getcount() == 0)
      continue;
    Thitrec& h = hits[0];
    // A polygon counts here only when its boundary was hit, so a point merely inside it is passed
    // over.
    if (h.obType == obPolygon && (h.hittype & hittest_line) == 0) continue;
    g = layer->getItem(h.index);
    // Points into the layer's own hit list, so it is good only until that list is next refilled,
    // which hitPoly may also do.
    hit = &h;
    return true;
  }
  return false;
}

namespace {
bool visible(const Tgob* g, int32_t type) { return g && g->obType() == type && g->state != gsHidden; }
}  // namespace

bool TgobArrays::hitPoint(Tgob& gob, double snap, Tgob*& g) {
  int32_t t = gob.obType();
  if (t != obPoint && t != obLine && t != obPolygon) return false;
  TlineMan& lm = theLineMan();
  const xyrec gp = gob.xy[0][0];
  for (TgobArray* layer : a) {
    for (int i = 0; i < layer->getcount(); ++i) {
      Tgob* c = layer->getItem(i);
      if (!visible(c, obPoint)) continue;
      const xyrec p = c->xy[0][0];
      bool ok = false;
      if (t == obPoint) {
        // The box test is a cheap filter before the true distance: with snap 5, an offset of (4,
        // 4) passes the box but fails at about 5.66.
        ok = Ttrig::BoxesIntersect(c->x1, c->y1, c->x2, c->y2, gp.x - snap, gp.y - snap, gp.x + snap, gp.y + snap) &&
             Ttrig::getdistance(p.x, p.y, gp.x, gp.y) <= snap;
      } else if (t == obLine) {
        ok = Ttrig::inBox(p.x, p.y, gob.x1 - snap, gob.y1 - snap, gob.x2 + snap, gob.y2 + snap) &&
             lm.PointOnLine(p.x, p.y, snap, gob.xy);
      } else {
        // Snap plays no part for a polygon: the point must lie within it.
        ok = Ttrig::inBox(p.x, p.y, gob.x1, gob.y1, gob.x2, gob.y2) && lm.inPolygon(p.x, p.y, gob.xy);
      }
      if (ok) {
        g = c;
        return true;
      }
    }
  }
  return false;
}

bool TgobArrays::hitLine(Tgob& gob, double snap, Tgob*& g) {
  int32_t t = gob.obType();
  if (t != obPoint && t != obLine && t != obPolygon) return false;
  TlineMan& lm = theLineMan();
  std::unique_ptr<TpolyIntersect> pi;
  if (t != obPoint) pi = std::make_unique<TpolyIntersect>();
  for (TgobArray* layer : a) {
    for (int i = 0; i < layer->getcount(); ++i) {
      Tgob* c = layer->getItem(i);
      if (!visible(c, obLine)) continue;
      if (!Ttrig::BoxesIntersect(c->x1 - snap, c->y1 - snap, c->x2 + snap, c->y2 + snap, gob.x1, gob.y1, gob.x2, gob.y2))
        continue;
      bool ok = false;
      if (t == obPoint) {
        ok = lm.PointOnLine(gob.xy[0][0].x, gob.xy[0][0].y, snap, c->xy);
      } else if (t == obLine) {
        ok = pi->intersects(c->xy[0], gob.xy[0]);
      } else {
        const xyrec p = c->xy[0][0];
        // A line wholly inside the polygon crosses no ring, so its first vertex is tested as well;
        // a line that starts outside is caught by the crossing test.
        ok = lm.inPolygon(p.x, p.y, gob.xy) || pi->intersects(c->xy[0], gob.xy);
      }
      if (ok) {
        g = c;
        return true;
      }
    }
  }
  return false;
}

void TgobArrays::saveTo(TgobArray& g, bool selectionOnly) {
  // The target is emptied before any layer is read, so it must not be one of the layers.
  g.clear();
  Tcolumns& cols = g.getColumns();
  for (size_t k = 0; k < a.size(); ++k) {
    TgobArray* layer = a[k];
    if (!layer->hasColumns()) continue;
    Tcolumns& lc = layer->getColumns();
    if (k == 0) {
      cols.assign(lc);
    } else if (!lc.sameNames(cols)) {
      for (int c = 0; c < lc.getcount(); ++c)
        if (cols.indexOf(lc.getName(c)) < 0) cols.Add(lc.columnDef(c));
    }
  }
  for (TgobArray* layer : a) {
    // where each of the layer's columns goes in g
    std::vector<int> target;
    if (layer->hasColumns()) {
      Tcolumns& lc = layer->getColumns();
      // Maps column positions by name: with layers (ID, NAME) and (NAME, TYPE) the joint set is
      // ID, NAME, TYPE, and the second layer's map is 1, 2.
      for (int c = 0; c < lc.getcount(); ++c) target.push_back(cols.indexOf(lc.getName(c)));
    }
    for (int i = 0; i < layer->getcount(); ++i) {
      Tgob* s = layer->getItem(i);
      if (!s || s->state == gsLeftOut || (selectionOnly && s->state != gsSelected)) continue;
      // Sized to the joint set, so columns the object's layer does not have stay as empty strings.
      std::vector<std::string> row(static_cast<size_t>(cols.getcount()));
      for (int c = 0; c < s->fdataList.count() && c < static_cast<int>(target.size()); ++c)
        if (target[static_cast<size_t>(c)] >= 0) row[static_cast<size_t>(target[static_cast<size_t>(c)])] = s->fdataList[c];
      const int slot = g.add();
      Tgob* n = g.getItem(slot);
      n->assign(*s);
      // value by value, so that a value holding a line break stays one value
      TgobValues& values = n->getDataList();
      values.clear();
      for (const std::string& v : row) values.add(v);
      // Ids are renumbered from 1 in the merged list, the source's ids being unique at most within
      // their own layer.
      n->dataid = static_cast<uint32_t>(slot + 1);
    }
  }
  g.updateBounds();
}
