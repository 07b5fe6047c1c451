// The vertex tidy with drawing-object lists.
#include "geometry/r_Geom.h"
#include "geometry/r_base_trig.h"
#include "topology/r_Geom_links.h"
#include "topology/r_Geom_tidy.h"
#include "vector/r_Dra.h"

#include <algorithm>
#include <cmath>

namespace {
// Gathers pointers to the xy of the list's non-null objects, so tidying changes their coordinates
// in place. The pointers hold only while those objects live.
std::vector<TpolyXyValues*> objectParts(TgobArray* list) {
  std::vector<TpolyXyValues*> parts;
  if (list)
    for (int i = 0; i < list->getcount(); ++i)
      if (Tgob* o = list->getItem(i)) parts.push_back(&o->xy);
  return parts;
}
}  // namespace

void TvertexTidy::setg(TgobArray* list) {
  tidyParts(objectParts(list));
  // tidyParts forgets the list as well as the graph, so fg is set after it.
  fg = list;
}

void TvertexTidy::takePartsOfG() {
  // Read again because objects may have joined or left the list since setg.
  if (fg) fparts = objectParts(fg);
}

void TvertexTidy::saveIntersections(TgobArray& source) {
  source.clearObjects();
  Txyvalues points;
  saveIntersections(points);
  for (const auto& p : points) source.addPoint(p.x, p.y);
}

void TvertexTidy::SaveAsPolygons(TgobArray& source, bool deleteIfNotInOriginal) {
  source.clearObjects();
  TpolyXyValues lines;
  SaveAsLines(lines);
  if (os) os->fstatusStr = "Assembling polygons";
  TlinksLite net;
  net.onPercent = onPercent;
  net.MakeFromLines(lines);
  // copies of the face objects: their parts, id and side texts
  TgobArray* faces = net.allPolys(true);
  for (int f = 0; f < faces->getcount(); ++f) source.getItem(source.add())->assign(*faces->getItem(f));
  if (deleteIfNotInOriginal) {
    // Downwards, so that a deletion does not move the faces still to be tested.
    for (int i = source.getcount(); i-- > 0;) {
      Tgob* o = source.getItem(i);
      source.getseed(*o);
      if (fg->hitPoly(o->seedx, o->seedy) < 0) source.Delete(i);
    }
  }
}

void TvertexTidy::parentPolys(TgobArray& source) {
  TlineMan& lm = theLineMan();
  struct Entry {
    Tgob* g;
    double area;
  };
  std::vector<Entry> entries;
  for (int i = 0; i < source.getcount(); ++i) {
    Tgob* o = source.getItem(i);
    if (!o || o->obType() != obPolygon || o->xy.empty()) continue;
    // Only the outer ring stays, so holes made by an earlier call are not added twice.
    o->xy.resize(1);
    if (lm.area(o->xy[0]) < 0) std::reverse(o->xy[0].begin(), o->xy[0].end());
    o->updateBounds();
    o->farea = std::fabs(lm.area(o->xy[0]));
    o->seedx = unsetSeed;
    source.getseed(*o);
    entries.push_back(Entry{o, o->farea});
  }
  for (auto& p : entries) {
    std::vector<const Entry*> inside;
    const Txyvalues outline = p.g->xy[0];
    for (const auto& c : entries) {
      // The area must be strictly smaller, so two equal polygons do not become holes of each
      // other.
      if (&c == &p || !(c.area < p.area)) continue;
      const double x = c.g->seedx, y = c.g->seedy;
      if (!Ttrig::inBox(x, y, p.g->x1, p.g->y1, p.g->x2, p.g->y2)) continue;
      if (lm.inLoop(x, y, outline)) inside.push_back(&c);
    }
    std::sort(inside.begin(), inside.end(), [](const Entry* a, const Entry* b) { return a->area < b->area; });
    // from the largest down: a polygon inside a hole already made lies outside P
    for (size_t k = inside.size(); k-- > 0;) {
      // With nested areas 100, 25 and 4, the 25 is cut from the 100 first; the 4 then lies in that
      // hole and is skipped, and becomes a hole of the 25 instead.
      const Entry* c = inside[k];
      if (!lm.inPolygon(c->g->seedx, c->g->seedy, p.g->xy)) continue;
      Txyvalues hole = c->g->xy[0];
      std::reverse(hole.begin(), hole.end());
      p.g->xy.push_back(std::move(hole));
    }
    // The old seed may lie in a hole just added.
    p.g->seedx = unsetSeed;
    source.getseed(*p.g);
  }
}
