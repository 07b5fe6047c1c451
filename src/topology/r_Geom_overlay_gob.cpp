// The overlay with drawing objects and lists of them.
#include "geometry/r_Geom.h"
#include "geometry/r_base_trig.h"
#include "topology/r_Geom_links.h"
#include "topology/r_Geom_overlay.h"
#include "topology/r_Geom_tidy.h"
#include "vector/r_Dra.h"


void TTwoPolys::load(Tgob& a, Tgob& b) { load(a.xy, b.xy); }

// The search box is a's stored box, not one measured from a.xy, so a's bounds must be up to date
// before this call.
void TTwoPolys::loadForA(Tgob& a, Tgob& b) { loadForA(a.xy, b.xy, a.x1, a.y1, a.x2, a.y2); }

// Each hit test returns a list index, of which 0 is the first polygon, so a hit is any value from
// 0 up.
void TTwoPolys::loadForA(TpolyXyValues& a, TgobArray& b, double x1, double y1, double x2, double y2) {
  TshapeTest test;
  test.isList = true;
  test.inside = [&b](double x, double y) { return b.hitPoly(x, y) >= 0; };
  test.inOutline = [&b](double x, double y) { return b.hitPolyOuterLoop(x, y) >= 0; };
  double bx1 = x1, by1 = y1, bx2 = x2, by2 = y2;
  Ttrig::order(bx1, bx2);
  Ttrig::order(by1, by2);
  TpolyXyValues pieces;
  for (int i = 0; i < b.getcount(); ++i) {
    Tgob* o = b.getItem(i);
    if (!o || o->obType() != obPolygon) continue;
    if (!Ttrig::BoxesIntersect(bx1, by1, bx2, by2, o->x1, o->y1, o->x2, o->y2)) continue;
    relevantPieces(o->xy, x1, y1, x2, y2, pieces);
  }
  test.partCount = static_cast<int32_t>(a.size());
  const TloadWindow window{x1, y1, x2, y2};
  doLoad(a, pieces, test, &window);
}

// The network returned belongs to this overlay, and the next load rebuilds it in place.
TlinksLite* TTwoPolys::loadForBox(TgobArray& b, double x1, double y1, double x2, double y2, bool withBox) {
  Ttrig::order(x1, x2);
  Ttrig::order(y1, y2);
  TpolyXyValues pieces;
  for (int i = 0; i < b.getcount(); ++i) {
    Tgob* o = b.getItem(i);
    if (!o || o->xy.empty()) continue;
    if (!Ttrig::BoxesIntersect(x1, y1, x2, y2, o->x1, o->y1, o->x2, o->y2)) continue;
    relevantPieces(o->xy, x1, y1, x2, y2, pieces);
  }
  // With the corners ordered above, this is a closed ring on the exact box, while the pieces keep
  // whole segments and can run past it.
  if (withBox) pieces.push_back(Txyvalues{{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}});
  source->clearObjects();
  for (const auto& p : pieces) source->add(obLine, p);
  vt->setg(source.get());
  vt->SaveAsLines(lines);
  lil->MakeFromLines(lines);
  return lil.get();
}

// The parameter hides the member of the same name: the gaps are tested against the caller's list,
// not the overlay's working copies.
bool TTwoPolys::AorGaps(TpolyXyValues& xy, TgobArray& source) {
  return AorGaps(xy, [&source](double x, double y) { return source.hitPoly(x, y) >= 0; });
}

// Without a list the test handed on is an empty function, which skips the gap check, so every gap
// stays available to the snapped piece.
bool TTwoPolys::SnapAtoLine(TpolyXyValues& xy, double seedx, double seedy, TgobArray* source) {
  if (!source) return SnapAtoLine(xy, seedx, seedy, std::function<bool(double, double)>());
  return SnapAtoLine(xy, seedx, seedy, [source](double x, double y) { return source->hitPoly(x, y) >= 0; });
}

void TTwoPolys::PostCheckVertices(Tgob& b) { PostCheckVertices(b.xy); }

bool TTwoPolys::BoxesOverlap(const Tgob& a, const Tgob& b) {
  return Ttrig::BoxesIntersect(a.x1, a.y1, a.x2, a.y2, b.x1, b.y1, b.x2, b.y2);
}
