#include "topology/r_Geom_overlay.h"

#include "geometry/r_Geom.h"
#include "geometry/r_base_trig.h"
#include "topology/r_Geom_links.h"
#include "topology/r_Geom_tidy.h"

#include <algorithm>
#include <cmath>

TTwoPolys::TTwoPolys() : lil(std::make_unique<TlinksLite>()), vt(std::make_unique<TvertexTidy>()) {}

TTwoPolys::~TTwoPolys() = default;

namespace {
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
  test.inside = [&b](double x, double y) { return pointInPolygon(x, y, b); };
  test.inOutline = [&b](double x, double y) { return !b.empty() && pointInRing(x, y, b[0]); };
  doLoad(a, b, bIsLine, bIsLine ? 0 : theLineMan().area(b), static_cast<int32_t>(b.size()), test, false, 0, 0, 0, 0);
}

void TTwoPolys::loadForA(TpolyXyValues& a, const TpolyXyValues& b) {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  theLineMan().bounds(x1, y1, x2, y2, a);
  loadForA(a, b, x1, y1, x2, y2);
}

void TTwoPolys::loadForA(TpolyXyValues& a, const TpolyXyValues& b, double x1, double y1, double x2, double y2) {
  const bool bIsLine = !isPolygon(b);
  TshapeTest test;
  test.inside = [&b](double x, double y) { return pointInPolygon(x, y, b); };
  test.inOutline = [&b](double x, double y) { return !b.empty() && pointInRing(x, y, b[0]); };
  TpolyXyValues pieces;
  relevantPieces(b, x1, y1, x2, y2, pieces);
  doLoad(a, pieces, bIsLine, bIsLine ? 0 : theLineMan().area(b), static_cast<int32_t>(b.size()), test, true, x1, y1,
         x2, y2);
}

void TTwoPolys::loadForA(TpolyXyValues& a, const Txyvalues& b, double x1, double y1, double x2, double y2) {
  const TpolyXyValues shape{b};
  loadForA(a, shape, x1, y1, x2, y2);
}

void TTwoPolys::doLoad(TpolyXyValues& a, const TpolyXyValues& bParts, bool bIsLine, double areaB,
                       int32_t bPartCount, const TshapeTest& testB, bool forA, double x1, double y1, double x2,
                       double y2) {
  fintersects = fcuts = ftouch = false;
  g1 = nullptr;
  faceClass.clear();
  fAinB = fBinA = true;
  const bool aIsPolygon = isPolygon(a);
  const bool bIsPolygon = testB.isList || !bIsLine;
  const double areaA = aIsPolygon ? theLineMan().area(a) : 0;
  if (testB.isList) areaB = areaA;
  source.clear();
  source.push_back(a);
  if (forA) {
    if (bParts.empty()) {
      fBinA = false;
      double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
      fAinB = bIsPolygon && testB.inside(cx, cy);
      fintersects = fAinB;
      originalXY = a;
      return;
    }
    // the pieces of B take part as lines
    for (const auto& piece : bParts) source.push_back(TpolyXyValues{piece});
  } else {
    source.push_back(bParts);
  }
  sourceParts.clear();
  for (auto& s : source) sourceParts.push_back(&s);
  vt->tidyParts(sourceParts);
  TpolyXyValues lines;
  vt->SaveAsLines(lines);
  if (insertVerticesToA) vt->insertIntersections(a);
  lil->clear();
  lil->MakeFromLines(lines);
  const int32_t partsB = testB.isList ? static_cast<int32_t>(a.size()) : bPartCount;
  fcuts = static_cast<int32_t>(lil->links.size()) != static_cast<int32_t>(a.size()) + partsB;
  lil->DeleteDangles();
  lil->traceAllFaces(true);
  g1 = &lil->tracedFaces(0);
  faceClass.assign(g1->size(), faceNeither);
  // the faces are the network's; their interior points are computed here afresh
  auto& faces = *g1;
  for (size_t f = 0; f < faces.size(); ++f) {
    TtracedFace& face = faces[f];
    face.hasSeed = false;
    double sx, sy;
    face.seed(sx, sy);
    int32_t c = faceNeither;
    if (aIsPolygon && pointInPolygon(sx, sy, a)) c += faceAonly;
    if (bIsPolygon && testB.inside(sx, sy)) c += faceBonly;
    if (c == faceNeither && !a.empty() && !pointInRing(sx, sy, a[0])) {
      if (bIsLine || !testB.inOutline(sx, sy)) c = faceGap;
    }
    faceClass[f] = c;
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
  for (size_t f = 0; f < g1->size(); ++f) {
    if (std::find(wanted.begin(), wanted.end(), faceClass[f]) != wanted.end()) polys.push_back((*g1)[f].parts);
    else if (logRejects) log("reject " + std::to_string(faceClass[f]));
  }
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
  if (!g1 || faceIndex < 0 || faceIndex >= static_cast<int32_t>(faceClass.size())) return -100;
  return faceClass[faceIndex];
}

bool TTwoPolys::outlineOf(TpolyXyValues& xy, const std::function<bool(const TlinkLite&)>& take,
                          std::initializer_list<int32_t> seedIn, bool anyPolygon) {
  TlineMan& lm = theLineMan();
  xy.clear();
  TpolyXyValues chains;
  for (const auto& l : lil->links)
    if (take(*l)) chains.push_back(l->xy);
  lm.StitchLines(chains);
  TpolyPolyXYvalues polys;
  lm.ParentPolys(chains, polys);
  // A polygon made of wanted faces holds their interior points; its own interior point could
  // fall on a border between two of its faces.
  for (auto& poly : polys) {
    if (anyPolygon) {
      xy = std::move(poly);
      break;
    }
    double minx = 0, miny = 0, maxx = 0, maxy = 0;
    lm.bounds(minx, miny, maxx, maxy, poly);
    bool holdsWanted = false;
    for (size_t f = 0; f < g1->size() && !holdsWanted; ++f) {
      if (std::find(seedIn.begin(), seedIn.end(), faceClass[f]) == seedIn.end()) continue;
      double sx, sy;
      (*g1)[f].seed(sx, sy);
      if (!Ttrig::inBox(sx, sy, minx, miny, maxx, maxy)) continue;
      holdsWanted = pointInPolygon(sx, sy, poly);
    }
    if (holdsWanted) {
      xy = std::move(poly);
      break;
    }
  }
  return !xy.empty();
}

bool TTwoPolys::Union(TpolyXyValues& xy) {
  if (!g1) return false;
  auto take = [this](const TlinkLite& l) {
    if (l.rightIndex < 0 || l.leftIndex < 0) return true;
    int32_t r = classOfSide(l.rightIndex), left = classOfSide(l.leftIndex);
    return r == faceNeither || r == faceGap || left == faceNeither || left == faceGap;
  };
  return outlineOf(xy, take, {faceAonly, faceBonly, faceBoth}, false);
}

namespace {
bool aOrGap(int32_t c) { return c == faceAonly || c == faceGap; }
}  // namespace

bool TTwoPolys::AorGaps(TpolyXyValues& xy) {
  if (!g1) return false;
  auto take = [this](const TlinkLite& l) { return aOrGap(classOfSide(l.rightIndex)) != aOrGap(classOfSide(l.leftIndex)); };
  return outlineOf(xy, take, {faceAonly, faceGap}, false);
}

bool TTwoPolys::AorGaps(TpolyXyValues& xy, const std::function<bool(double x, double y)>& inTaken) {
  if (!g1) return false;
  auto& faces = *g1;
  for (size_t f = 0; f < faces.size(); ++f) {
    if (faceClass[f] != faceGap) continue;
    double sx, sy;
    faces[f].seed(sx, sy);
    if (inTaken && inTaken(sx, sy)) faceClass[f] = faceNeither;
  }
  return AorGaps(xy);
}

bool TTwoPolys::SnapAtoLine(TpolyXyValues& xy, double seedx, double seedy,
                            const std::function<bool(double x, double y)>& inTaken) {
  if (!g1) return false;
  xy.clear();
  auto& faces = *g1;
  for (size_t f = 0; f < faces.size(); ++f) {
    if (faceClass[f] == faceAonly && !pointInPolygon(seedx, seedy, faces[f].parts)) faceClass[f] = faceDropped;
    if (faceClass[f] == faceGap && inTaken) {
      double sx, sy;
      faces[f].seed(sx, sy);
      if (inTaken(sx, sy)) faceClass[f] = faceNeither;
    }
  }
  auto take = [this](const TlinkLite& l) { return aOrGap(classOfSide(l.rightIndex)) != aOrGap(classOfSide(l.leftIndex)); };
  return outlineOf(xy, take, {}, true);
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
      // a node on a vertex of the part adds nothing
      const xyrec p{node->x, node->y};
      if (lm.equal(part[vertex], p) || (vertex + 1 < static_cast<int32_t>(part.size()) && lm.equal(part[vertex + 1], p)))
        continue;
      part.insert(part.begin() + vertex + 1, p);
    }
  }
}
