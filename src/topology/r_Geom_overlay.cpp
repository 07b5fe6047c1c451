#include "topology/r_Geom_overlay.h"

#include "geometry/r_Geom.h"
#include "geometry/r_base_trig.h"
#include "topology/r_Geom_links.h"
#include "topology/r_Geom_tidy.h"
#include "vector/r_Dra.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

TTwoPolys::TTwoPolys()
    : source(std::make_unique<TgobArray>()), vt(std::make_unique<TvertexTidy>()), lil(std::make_unique<TlinksLite>()) {}

TTwoPolys::~TTwoPolys() = default;

namespace {
bool allFinite(const TpolyXyValues& xy) {
  for (const auto& part : xy)
    for (const auto& p : part)
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  return true;
}

bool isPolygon(const TpolyXyValues& xy) {
  if (xy.size() > 1) return true;
  return xy.size() == 1 && theLineMan().closed(xy[0]);
}
}  // namespace

void TTwoPolys::relevantPieces(const TpolyXyValues& parts, double x1, double y1, double x2, double y2,
                               TpolyXyValues& pieces) {
  Ttrig::order(x1, x2);
  Ttrig::order(y1, y2);
  x1 -= 1, y1 -= 1, x2 += 1, y2 += 1;
  for (const auto& part : parts) {
    Txyvalues piece;
    for (size_t i = 0; i + 1 < part.size(); ++i) {
      const xyrec& p = part[i];
      const xyrec& q = part[i + 1];
      bool relevant = Ttrig::BoxesIntersect(x1, y1, x2, y2, std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x),
                                            std::max(p.y, q.y));
      if (relevant) {
        if (piece.empty()) piece.push_back(p);
        piece.push_back(q);
      } else if (!piece.empty()) {
        pieces.push_back(std::move(piece));
        piece.clear();
      }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
  }
}

// ---------------------------------------------------------------- loading

void TTwoPolys::load(TpolyXyValues& a, const TpolyXyValues& b) {
  const bool bIsLine = !isPolygon(b);
  TshapeTest test;
  test.inside = [&b](double x, double y) { return theLineMan().inPolygon(x, y, b); };
  // a B without parts has no outline to be inside
  test.inOutline = [&b](double x, double y) { return !b.empty() && theLineMan().inLoop(x, y, b[0]); };
  test.isLine = bIsLine;
  test.area = bIsLine ? 0 : theLineMan().area(b);
  test.partCount = static_cast<int32_t>(b.size());
  doLoad(a, b, test, nullptr);
}

void TTwoPolys::loadForA(TpolyXyValues& a, const TpolyXyValues& b) {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  theLineMan().bounds(x1, y1, x2, y2, a);
  loadForA(a, b, x1, y1, x2, y2);
}

void TTwoPolys::loadForA(TpolyXyValues& a, const TpolyXyValues& b, double x1, double y1, double x2, double y2) {
  const bool bIsLine = !isPolygon(b);
  TshapeTest test;
  test.inside = [&b](double x, double y) { return theLineMan().inPolygon(x, y, b); };
  // a B without parts has no outline to be inside
  test.inOutline = [&b](double x, double y) { return !b.empty() && theLineMan().inLoop(x, y, b[0]); };
  test.isLine = bIsLine;
  test.area = bIsLine ? 0 : theLineMan().area(b);
  test.partCount = static_cast<int32_t>(b.size());
  TpolyXyValues pieces;
  relevantPieces(b, x1, y1, x2, y2, pieces);
  const TloadWindow window{x1, y1, x2, y2};
  doLoad(a, pieces, test, &window);
}

void TTwoPolys::loadForA(TpolyXyValues& a, const Txyvalues& b, double x1, double y1, double x2, double y2) {
  const TpolyXyValues shape{b};
  loadForA(a, shape, x1, y1, x2, y2);
}

void TTwoPolys::doLoad(TpolyXyValues& a, const TpolyXyValues& bParts, const TshapeTest& testB,
                       const TloadWindow* window) {
  const bool bIsLine = testB.isLine, forA = window != nullptr;
  double areaB = testB.area;
  fintersects = fcuts = ftouch = false;
  g1 = nullptr;
  // a shape with a point that is no number has no place to overlay: nothing is found
  if (!allFinite(a) || !allFinite(bParts)) {
    fAinB = fBinA = false;
    originalXY = a;
    return;
  }
  fAinB = fBinA = true;
  const bool aIsPolygon = isPolygon(a);
  const bool bIsPolygon = testB.isList || !bIsLine;
  const double areaA = aIsPolygon ? theLineMan().area(a) : 0;
  if (testB.isList) areaB = areaA;
  source->clearObjects();
  source->add(aIsPolygon ? obPolygon : obLine, a);
  if (forA) {
    if (bParts.empty()) {
      fBinA = false;
      double cx = (window->x1 + window->x2) / 2, cy = (window->y1 + window->y2) / 2;
      // an open line B encloses nothing, so A is never within it (callers delete an A that
      // lies in B)
      fAinB = bIsPolygon && testB.inside(cx, cy);
      fintersects = fAinB;
      originalXY = a;
      return;
    }
    // the pieces of B take part as lines
    for (const auto& piece : bParts) source->add(obLine, piece);
  } else {
    source->add(bIsPolygon ? obPolygon : obLine, bParts);
  }
  vt->setg(source.get());
  vt->SaveAsLines(lines);
  if (insertVerticesToA) vt->insertIntersections(a);
  lil->clear();
  lil->MakeFromLines(lines);
  const int32_t partsB = testB.isList ? static_cast<int32_t>(a.size()) : testB.partCount;
  fcuts = static_cast<int32_t>(lil->links.size()) != static_cast<int32_t>(a.size()) + partsB;
  lil->DeleteDangles();
  g1 = lil->allPolys();
  // the faces are the network's; each one's seed point is computed afresh
  TlineMan& lm = theLineMan();
  bool anyAonly = false, anyBonly = false, anyBoth = false;
  for (int f = 0; f < g1->getcount(); ++f) {
    Tgob& face = *g1->getItem(f);
    face.seedx = unsetSeed;
    g1->getseed(face);
    const double sx = face.seedx, sy = face.seedy;
    int32_t c = faceNeither;
    if (aIsPolygon && lm.inPolygon(sx, sy, a)) c += faceAonly;
    if (bIsPolygon && testB.inside(sx, sy)) c += faceBonly;
    // an A without parts (a load of nothing) has no outline to lie outside of
    if (c == faceNeither && !a.empty() && !lm.inLoop(sx, sy, a[0])) {
      if (bIsLine || !testB.inOutline(sx, sy)) c = faceGap;
    }
    face.styleNumber = c;
    anyAonly = anyAonly || c == faceAonly;
    anyBonly = anyBonly || c == faceBonly;
    anyBoth = anyBoth || c == faceBoth;
    switch (c) {
      case faceAonly:
        fAinB = false;
        if (bIsLine) fintersects = true;
        break;
      case faceBonly: fBinA = false; break;
      case faceBoth:
        fintersects = true;
        if (!(areaB > areaA)) fAinB = false;
        if (testB.isList || areaB > areaA) fBinA = false;
        break;
      default: break;
    }
  }
  // Two polygons over the same ground (a stroke erased by the stroke that drew it, whose
  // outline may since have gained vertices where neighbours cross it) leave only shared faces.
  // Their areas are equal or differ by rounding alone, so the comparison above calls just one of
  // them inside the other, by chance; each lies in the other, and a caller that took "B in A"
  // for a hole to cut would leave the polygon with a hole over all of it.
  if (!testB.isList && aIsPolygon && bIsPolygon && anyBoth && !anyAonly && !anyBonly) fAinB = fBinA = true;
  // Read for A, B's lines outside A's box were never traced, so no face of B alone can show
  // that B reaches outside A: B lies in A only when no vertex or segment middle of it lies
  // outside A.
  if (forA && fBinA && aIsPolygon) {
    TlineMan& lm = theLineMan();
    auto outside = [&](double x, double y) { return !pointInPolygon(x, y, a) && !lm.PointOnLine(x, y, 1e-7, a); };
    for (const auto& piece : bParts) {
      for (size_t k = 0; k < piece.size() && fBinA; ++k) {
        if (outside(piece[k].x, piece[k].y)) fBinA = false;
        if (k + 1 < piece.size() && outside((piece[k].x + piece[k + 1].x) / 2, (piece[k].y + piece[k + 1].y) / 2))
          fBinA = false;
      }
      if (!fBinA) break;
    }
  }
  // Touching: a face of A only and a face of B only on the two sides of one link. (A link
  // between A and a hole of its own has faces on both sides too, but touches nothing of B.)
  if (!fintersects && aIsPolygon && bIsPolygon) {
    ftouch = std::any_of(lil->links.begin(), lil->links.end(), [this](const auto& l) {
      int32_t r = classOfSide(l->rightIndex), left = classOfSide(l->leftIndex);
      return (r == faceAonly && left == faceBonly) || (r == faceBonly && left == faceAonly);
    });
  }
}

// ---------------------------------------------------------------- results

void TTwoPolys::collect(TpolyPolyXYvalues& polys, std::initializer_list<int32_t> wanted, bool logRejects) {
  polys.clear();
  if (!g1) return;
  for (int f = 0; f < g1->getcount(); ++f) {
    const Tgob& face = *g1->getItem(f);
    if (std::find(wanted.begin(), wanted.end(), face.styleNumber) != wanted.end()) polys.push_back(face.xy);
    else if (logRejects) log("reject " + std::to_string(face.styleNumber));
  }
}

std::vector<int32_t> TTwoPolys::classes() const {
  std::vector<int32_t> c;
  if (g1)
    for (int f = 0; f < g1->getcount(); ++f) c.push_back(g1->getItem(f)->styleNumber);
  return c;
}

bool TTwoPolys::Aonly(TpolyPolyXYvalues& polys) {
  if (!g1) {
    polys.assign(1, originalXY);
    return false;
  }
  collect(polys, {faceAonly}, false);
  return !polys.empty();
}

bool TTwoPolys::Bonly(TpolyPolyXYvalues& polys) {
  collect(polys, {faceBonly}, false);
  return !polys.empty();
}

bool TTwoPolys::BorAandBonly(TpolyPolyXYvalues& polys) {
  collect(polys, {faceBonly, faceBoth}, false);
  return !polys.empty();
}

bool TTwoPolys::AorAandBonly(TpolyPolyXYvalues& polys) {
  collect(polys, {faceAonly, faceBoth}, false);
  return !polys.empty();
}

bool TTwoPolys::intersection(TpolyPolyXYvalues& polys) {
  collect(polys, {faceBoth}, true);
  return !polys.empty();
}

void TTwoPolys::all(TpolyPolyXYvalues& Apolys, TpolyPolyXYvalues& Bpolys, TpolyPolyXYvalues& ABpolys) {
  collect(Apolys, {faceAonly}, false);
  collect(Bpolys, {faceBonly}, false);
  collect(ABpolys, {faceBoth}, false);
}

int32_t TTwoPolys::classOfSide(int32_t faceIndex) const {
  if (!g1 || faceIndex < 0 || faceIndex >= g1->getcount()) return -100;
  return g1->getItem(faceIndex)->styleNumber;
}

namespace {
// anticlockwise positive, measured from the first point so that grid coordinates lose no digits
double signedArea(const Txyvalues& ring) {
  if (ring.empty()) return 0;
  const double x0 = ring[0].x, y0 = ring[0].y;
  double a = 0;
  for (size_t k = 0; k + 1 < ring.size(); ++k)
    a += (ring[k].x - x0) * (ring[k + 1].y - y0) - (ring[k + 1].x - x0) * (ring[k].y - y0);
  return a / 2;
}
}  // namespace

// The boundary of the wanted faces is walked link by link with the wanted side on the left: at
// each node the walk leaves by the first boundary link anticlockwise from the one it came by,
// so every ring closes on itself, pieces meeting at a single node go round as one outline, and
// no chord is ever drawn. Rings running anticlockwise are outlines, the others holes.
void walkFaceBoundaries(const TlinksLite& net, const std::function<bool(int32_t faceIndex)>& wanted,
                        std::vector<Txyvalues>& outlines, std::vector<Txyvalues>& holes) {
  outlines.clear();
  holes.clear();
  const auto& links = net.links;
  const size_t n = links.size();
  std::unordered_map<const TlinkLite*, size_t> indexOf;
  indexOf.reserve(n);
  for (size_t k = 0; k < n; ++k) indexOf.emplace(links[k].get(), k);
  // +1 along the link's points, -1 against them, 0 not on the boundary
  std::vector<int8_t> dir(n, 0);
  for (size_t k = 0; k < n; ++k) {
    const TlinkLite& l = *links[k];
    if (!l.start || !l.finish || l.xy.size() < 2) continue;
    bool left = wanted(l.leftIndex), right = wanted(l.rightIndex);
    if (left != right) dir[k] = left ? 1 : -1;
  }
  std::vector<char> used(n, 0);
  for (size_t first = 0; first < n; ++first) {
    if (!dir[first] || used[first]) continue;
    Txyvalues ring;
    size_t cur = first;
    bool closed = false;
    for (size_t steps = 0; steps < n; ++steps) {
      used[cur] = 1;
      const TlinkLite& l = *links[cur];
      const bool forward = dir[cur] > 0;
      const size_t m = l.xy.size();
      for (size_t k = ring.empty() ? 0 : 1; k < m; ++k) ring.push_back(forward ? l.xy[k] : l.xy[m - 1 - k]);
      const TnodeLite* node = forward ? l.finish : l.start;
      const auto& spokes = node->spokes;
      size_t back = spokes.size();
      for (size_t k = 0; k < spokes.size(); ++k)
        if (spokes[k].link == &l && spokes[k].goingForward != forward) {
          back = k;
          break;
        }
      if (back == spokes.size()) break;
      int64_t next = -1;
      for (size_t j = 1; j <= spokes.size() && next < 0; ++j) {
        const TspokeLite& sp = spokes[(back + spokes.size() - j) % spokes.size()];
        auto it = indexOf.find(sp.link);
        if (it == indexOf.end() || !dir[it->second] || (dir[it->second] > 0) != sp.goingForward) continue;
        next = static_cast<int64_t>(it->second);
      }
      if (next < 0) break;
      if (static_cast<size_t>(next) == first) {
        closed = true;
        break;
      }
      if (used[static_cast<size_t>(next)]) break;
      cur = static_cast<size_t>(next);
    }
    if (!closed || ring.size() < 4) continue;
    ring.back() = ring.front();
    double a = signedArea(ring);
    if (a == 0) continue;
    // given out as the faces are: the outline clockwise, holes anticlockwise
    std::reverse(ring.begin(), ring.end());
    (a > 0 ? outlines : holes).push_back(std::move(ring));
  }
}

bool TTwoPolys::outlineOf(TpolyXyValues& xy, const std::function<bool(int32_t)>& wanted) {
  xy.clear();
  if (!g1) return false;
  std::vector<Txyvalues> outlines, holes;
  walkFaceBoundaries(*lil, [&](int32_t face) { return wanted(classOfSide(face)); }, outlines, holes);
  if (outlines.empty()) return false;
  // When the wanted faces form more than one piece, the first outline met is given out: the
  // rings are walked from the links in their order, as chains joined from those links would
  // be made into polygons.
  const size_t best = 0;
  std::vector<double> areas(outlines.size());
  for (size_t k = 0; k < outlines.size(); ++k) areas[k] = std::fabs(signedArea(outlines[k]));
  xy.push_back(outlines[best]);
  // each hole belongs to the smallest outline around it that is larger than the hole (an
  // island inside the hole may hold the hole's interior point, but is no parent of it)
  for (auto& h : holes) {
    double hx, hy;
    if (!interiorPoint(TpolyXyValues{h}, hx, hy)) continue;
    const double holeArea = std::fabs(signedArea(h));
    int64_t owner = -1;
    for (size_t k = 0; k < outlines.size(); ++k)
      if (areas[k] > holeArea && pointInRing(hx, hy, outlines[k]) &&
          (owner < 0 || areas[k] < areas[static_cast<size_t>(owner)]))
        owner = static_cast<int64_t>(k);
    if (owner == static_cast<int64_t>(best)) xy.push_back(std::move(h));
  }
  return true;
}

bool TTwoPolys::Union(TpolyXyValues& xy) {
  if (!g1) return false;
  return outlineOf(xy, [](int32_t c) { return c == faceAonly || c == faceBonly || c == faceBoth; });
}

namespace {
bool aOrGap(int32_t c) { return c == faceAonly || c == faceGap; }
}  // namespace

bool TTwoPolys::AorGaps(TpolyXyValues& xy) {
  if (!g1) return false;
  return outlineOf(xy, aOrGap);
}

bool TTwoPolys::AorGaps(TpolyXyValues& xy, const std::function<bool(double x, double y)>& inTaken) {
  if (!g1) return false;
  for (int f = 0; f < g1->getcount(); ++f) {
    Tgob& face = *g1->getItem(f);
    if (face.styleNumber != faceGap) continue;
    g1->getseed(face);
    if (inTaken && inTaken(face.seedx, face.seedy)) face.styleNumber = faceNeither;
  }
  return AorGaps(xy);
}

bool TTwoPolys::SnapAtoLine(TpolyXyValues& xy, double seedx, double seedy,
                            const std::function<bool(double x, double y)>& inTaken) {
  if (!g1) return false;
  xy.clear();
  for (int f = 0; f < g1->getcount(); ++f) {
    Tgob& face = *g1->getItem(f);
    if (face.styleNumber == faceAonly && !pointInPolygon(seedx, seedy, face.xy)) face.styleNumber = faceDropped;
    if (face.styleNumber == faceGap && inTaken) {
      g1->getseed(face);
      if (inTaken(face.seedx, face.seedy)) face.styleNumber = faceNeither;
    }
  }
  return outlineOf(xy, aOrGap);
}

void TTwoPolys::PostCheckVertices(TpolyXyValues& xy) {
  TlineMan& lm = theLineMan();
  const double eq = trig->equality;
  for (const auto& node : lil->nodes) {
    for (auto& part : xy) {
      int32_t vertex;
      double u;
      if (!lm.PointOnLine(node->x, node->y, eq, part, vertex, u)) continue;
      if (!(u > 0)) continue;
      // a node on a vertex of the part, or within the equality tolerance of one, adds
      // nothing: a second copy would leave a segment of no length in the shape
      const xyrec p{node->x, node->y};
      if (lm.equal(part[vertex], p) || (vertex + 1 < static_cast<int32_t>(part.size()) && lm.equal(part[vertex + 1], p)))
        continue;
      part.insert(part.begin() + vertex + 1, p);
    }
  }
}
