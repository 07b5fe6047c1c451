/*
 * Cuts sets of lines at their mutual crossings, and turns polygon lists into a link network whose
 * faces and borders can be listed, merged or cleaned of slivers. TlineNet holds plain polylines:
 * one of the loads fills them, extendLines may lengthen them, and findIntersections splits them in
 * place. TpolyNet must be loaded first; that traces the network and records, for each face, the
 * source polygon it lies in and, for each link, the faces on its two sides. The border and join
 * results are read from those records. The source list is kept by pointer, so it must outlive the
 * calls that use it, and returned lists stay owned by the object and are overwritten by later
 * calls.
 */
#include "topology/r_Geom_polynet.h"

#include "geometry/r_Geom.h"
#include "geometry/r_Geom_intersect.h"
#include "geometry/r_base_trig.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "services/r_wait.h"
#include "topology/r_Geom_links.h"
#include "topology/r_Geom_tidy.h"
#include "vector/r_Dra.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

namespace {

TlineNet::Box boxOf(const Txyvalues& xy) {
  TlineNet::Box b{};
  if (xy.empty()) return b;
  b.minx = b.maxx = xy[0].x;
  b.miny = b.maxy = xy[0].y;
  for (const auto& p : xy) {
    b.minx = std::min(b.minx, p.x), b.maxx = std::max(b.maxx, p.x);
    b.miny = std::min(b.miny, p.y), b.maxy = std::max(b.maxy, p.y);
  }
  return b;
}

// Boxes that only touch count as meeting, so lines that meet exactly on the edge of their boxes
// are still compared.
bool boxesMeet(const TlineNet::Box& a, const TlineNet::Box& b) {
  return a.minx <= b.maxx && b.minx <= a.maxx && a.miny <= b.maxy && b.miny <= a.maxy;
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// bytes above 127 give where char is signed.
std::string lowerCase(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// ============================================================================ TlineNet

TlineNet::TlineNet() : pi(std::make_unique<TpolyIntersect>()) {}
TlineNet::~TlineNet() = default;

// Every part of an object, holes included, becomes a line of its own; which object it came from is
// not kept.
void TlineNet::load(TgobArray& source) {
  xy.clear();
  for (int i = 0; i < source.count(); ++i) {
    Tgob* g = source.getItem(i);
    if (!g || (g->fobtype != obLine && g->fobtype != obPolygon)) continue;
    for (const auto& part : g->xy) xy.push_back(part);
  }
}

void TlineNet::load(const TpolyXyValues& lines) { xy = lines; }

// Keeps runs of consecutive segments whose boxes meet the given box grown by 1 on each side.
// Segments are kept whole, not clipped. If segments 0, 1 and 3 of a five-point line qualify and 2
// does not, the result is one piece of three points and one of two.
void TlineNet::loadRelevantLines(const TpolyXyValues& lines, double x1, double y1, double x2, double y2) {
  xy.clear();
  const TlineNet::Box box{std::min(x1, x2) - 1, std::min(y1, y2) - 1, std::max(x1, x2) + 1, std::max(y1, y2) + 1};
  for (const auto& line : lines) {
    Txyvalues piece;
    for (size_t k = 0; k + 1 < line.size(); ++k) {
      const TlineNet::Box s = boxOf({line[k], line[k + 1]});
      if (boxesMeet(s, box)) {
        if (piece.empty()) piece.push_back(line[k]);
        piece.push_back(line[k + 1]);
      } else if (!piece.empty()) {
        xy.push_back(std::move(piece));
        piece.clear();
      }
    }
    if (!piece.empty()) xy.push_back(std::move(piece));
  }
}

// Moves both ends outward by v along their end segments. An end segment 4 long with v = 1 gives f
// = 1.25, so the end lands 5 from its neighbour. An end segment of no length has no direction and
// is left alone.
void TlineNet::extendLines(double v) {
  for (auto& line : xy) {
    const size_t n = line.size();
    if (n < 2) continue;
    const xyrec secondLast = line[n - 2], second = line[1];
    const double d = std::hypot(line[n - 1].x - secondLast.x, line[n - 1].y - secondLast.y);
    if (d > 0) {
      const double f = (v + d) / d;
      line[n - 1] = {secondLast.x + (line[n - 1].x - secondLast.x) * f, secondLast.y + (line[n - 1].y - secondLast.y) * f};
    }
    const double d0 = std::hypot(line[0].x - second.x, line[0].y - second.y);
    if (d0 > 0) {
      const double f = (v + d0) / d0;
      line[0] = {second.x + (line[0].x - second.x) * f, second.y + (line[0].y - second.y) * f};
    }
  }
}

// Maps a fraction from 0 to 1 onto the range startPc to finishPc; equal limits switch reporting
// off.
void TlineNet::progress(double fraction) {
  if (finishPc == startPc) return;
  wait(startPc + (finishPc - startPc) * fraction);
}

// Works in two passes: first all crossings between pairs of lines are gathered, then each line is
// split at its own. Splitting during the first pass would invalidate the indexes and positions
// already recorded. A line is compared only with later ones, so its crossings with itself are not
// cut.
void TlineNet::findIntersections() {
  intersect.clear();
  const size_t count = xy.size();
  if (count > 1) {
    br.resize(count);
    for (size_t i = 0; i < count; ++i) br[i] = boxOf(xy[i]);
  }
  for (size_t i = 0; i + 1 < count; ++i) {
    progress(static_cast<double>(i) / count * 0.8);
    pi = std::make_unique<TpolyIntersect>();
    pi->excludeends = true;
    for (size_t j = i + 1; j < count; ++j) {
      if (!boxesMeet(br[i], br[j])) continue;
      if (!pi->intersects(xy[i], xy[j])) continue;
      // The point of each crossing is taken at its position on line i: the finder's point list
      // keeps the meetings at the line's ends that its crossing list leaves out, so the two lists
      // need not run side by side.
      TlineMan& lm = theLineMan();
      // Here r.x is the position on line i and r.y the one on line j, each a vertex number plus
      // the fraction along the segment after it: 2.25 is a quarter of the way from vertex 2 to
      // vertex 3. Both records carry the same point, so the two lines end up sharing identical
      // coordinates.
      for (const auto& r : pi->results) {
        double px = 0, py = 0;
        lm.getCut(xy[i], r.x, px, py);
        intersect.push_back({static_cast<int32_t>(i), px, py, r.x});
        intersect.push_back({static_cast<int32_t>(j), px, py, r.y});
      }
    }
  }
  if (!intersect.empty()) {
    TlineMan& lm = theLineMan();
    // Only the original count lines are visited. Tails are appended behind them and the head stays
    // at index i, so the recorded indexes remain right.
    for (size_t i = count; i-- > 0;) {
      progress(((count - i) * 0.2 / count + 0.8));
      // Cuts at position 0 or at the last vertex are passed over below, since the line already
      // ends there.
      const double last = static_cast<double>(xy[i].size()) - 1;
      std::vector<intersectRec> cuts;
      for (const auto& c : intersect)
        if (c.index == static_cast<int32_t>(i) && c.u > 0 && c.u < last) cuts.push_back(c);
      // Sorting brings equal positions together, so a point where several lines cross this one at
      // the same position splits it once.
      std::stable_sort(cuts.begin(), cuts.end(), [](const auto& a, const auto& b) { return a.u < b.u; });
      std::vector<intersectRec> kept;
      for (const auto& c : cuts)
        if (kept.empty() || c.u != kept.back().u) kept.push_back(c);
      // Splitting from the far end back keeps the vertex numbers of the remaining cuts valid,
      // because only the part beyond them is taken off.
      for (size_t k = kept.size(); k-- > 0;) {
        const int32_t vertex = static_cast<int32_t>(std::floor(kept[k].u));
        const double f = kept[k].u - vertex;
        Txyvalues tail;
        lm.splitChain(xy[i], tail, vertex, f);
        // The stored point replaces the one splitChain worked out. With cuts at 1.25 and 1.75, the
        // first split shortens segment 1, so the fraction 0.25 no longer marks the right place on
        // it.
        xy[i].back() = {kept[k].x, kept[k].y};
        tail.front() = {kept[k].x, kept[k].y};
        xy.push_back(std::move(tail));
      }
    }
  }
  tidyCoordinates(xy);
}

// ============================================================================ TpolyNet

TpolyNet::TpolyNet()
    : lil(std::make_unique<TlinksLite>()), lineNet(std::make_unique<TlineNet>()),
      allPolys(std::make_unique<TgobArray>()), temp(std::make_unique<TgobArray>()) {}

TpolyNet::~TpolyNet() = default;

// The first polygon of the source list holding the point strictly inside. The list's hit
// test also counts a point on a polygon's edge, and a face's interior point can lie on the
// border it shares with another source polygon (an L-shaped face beside a square): the face
// would then carry the neighbour's attributes.
int32_t TpolyNet::sourceOf(double x, double y) {
  if (!source) return -1;
  TlineMan& lm = theLineMan();
  for (int i = 0; i < source->count(); ++i) {
    Tgob* g = source->getItem(i);
    if (!g || g->fobtype != obPolygon || g->xy.empty() || g->state == gsHidden) continue;
    if (lm.inPolygon(x, y, g->xy)) return i;
  }
  return -1;
}

// allPolys := the network's level-0 faces as traced last, with the link sides and ids
void TpolyNet::takeFaces() {
  // Afterwards idList runs parallel to allPolys, and faceOfTrace leads from a traced face number
  // to its place in allPolys. The two numberings start out equal and part only when
  // EliminateSlivers deletes faces.
  TgobArray* faces = lil->allPolys(true);
  allPolys->clear();
  idList.clear();
  faceOfTrace.clear();
  for (int f = 0; f < faces->count(); ++f) {
    Tgob* face = faces->getItem(f);
    Tgob* copy = allPolys->getItem(allPolys->add(obPolygon, face->xy));
    copy->updateBounds();
    allPolys->getseed(*copy);
    idList.push_back(copy->seedx == unsetSeed ? -1 : sourceOf(copy->seedx, copy->seedy));
    faceOfTrace.push_back(f);
  }
  allPolys->updateBounds();
  // The sides are copied out because a later trace, such as the one made for an attribute join,
  // can renumber them in the links while idList still follows this trace.
  linkRight.assign(lil->links.size(), -1);
  linkLeft.assign(lil->links.size(), -1);
  for (size_t k = 0; k < lil->links.size(); ++k) {
    linkRight[k] = lil->links[k]->rightIndex;
    linkLeft[k] = lil->links[k]->leftIndex;
  }
}

// With wellFormed the polygons go into the network as they are, so the caller must know that
// shared borders already match; otherwise the boundaries are tidied into lines first.
void TpolyNet::load(TgobArray& src, bool wellFormed) {
  source = &src;
  if (wellFormed) {
    lil->MakeFromPolys2(src);
  } else {
    TpolyXyValues lines;
    {
      TvertexTidy tidy;
      tidy.setg(&src);
      tidy.SaveAsLines(lines);
    }
    lil->MakeFromLines(lines);
  }
  takeFaces();
}

TgobArray* TpolyNet::allPolygons() { return allPolys.get(); }

// Leaves out the faces that lie in no source polygon, such as enclosed holes, and gives the others
// their source's attributes. The list is temp, which the next border call clears.
TgobArray* TpolyNet::allValidPolygons() {
  temp->clear();
  for (int f = 0; f < allPolys->count() && f < static_cast<int>(idList.size()); ++f) {
    if (idList[f] < 0) continue;
    Tgob* face = allPolys->getItem(f);
    Tgob* o = temp->getItem(temp->add(obPolygon, face->xy));
    if (Tgob* s = source ? source->getItem(idList[f]) : nullptr) o->inherit(*s);
    o->updateBounds();
  }
  temp->updateBounds();
  return temp.get();
}

// A merged polygon's interior point may fall on a border it dissolved, inside none of the
// pieces; the first valid face whose own interior point the polygon holds names it then.
int32_t TpolyNet::idWithin(const TpolyXyValues& poly) {
  for (int f = 0; f < allPolys->count() && f < static_cast<int>(idList.size()); ++f) {
    if (idList[f] < 0) continue;
    Tgob* face = allPolys->getItem(f);
    if (face->seedx == unsetSeed) continue;
    if (pointInPolygon(face->seedx, face->seedy, poly)) return idList[f];
  }
  return -1;
}

// Translates a link side to a source index through faceOfTrace and then idList. The result is -1
// for the outside, for a deleted face and for a face in no source polygon.
int32_t TpolyNet::sideId(int32_t traced) const {
  if (traced < 0 || traced >= static_cast<int32_t>(faceOfTrace.size())) return -1;
  const int32_t f = faceOfTrace[traced];
  if (f < 0 || f >= static_cast<int32_t>(idList.size())) return -1;
  return idList[f];
}

TgobArray* TpolyNet::OutsideEdge() { return borders(Mode::outline); }
TgobArray* TpolyNet::InternalBorders() { return borders(Mode::internal); }
TgobArray* TpolyNet::AllBorders() { return borders(Mode::all); }

TgobArray* TpolyNet::JoinOnAttribute(int32_t col) {
  cols = {col};
  return borders(Mode::joinAttributes);
}

TgobArray* TpolyNet::JoinOnAttributes(const TiList& columns) {
  cols = columns;
  return borders(Mode::joinAttributes);
}

// With keepTheRest, every link is used except those between two selected polygons, so the
// unselected ones keep their own borders. Without it, only the edge of the selection remains.
TgobArray* TpolyNet::JoinSelected(bool keepTheRest) {
  keepOthers = keepTheRest;
  return borders(Mode::joinSelected);
}

// One pass over the links either gathers lines or sets their enabled flags, depending on the mode;
// the second switch then turns that into the result.
TgobArray* TpolyNet::borders(Mode mode) {
  temp->clear();
  // Flags left by an earlier join must not carry over into this one.
  for (auto& l : lil->links) l->enabled = true;
  TpolyXyValues collected;
  auto selected = [&](int32_t id) {
    if (id < 0 || !source) return false;
    Tgob* s = source->getItem(id);
    return s && s->state == gsSelected;
  };
  for (size_t k = 0; k < lil->links.size(); ++k) {
    TlinkLite& link = *lil->links[k];
    const int32_t leftid = sideId(k < linkLeft.size() ? linkLeft[k] : -1);
    const int32_t rightid = sideId(k < linkRight.size() ? linkRight[k] : -1);
    switch (mode) {
      case Mode::outline:
        // Exactly one side may lie in a source polygon: sides 3 and -1 are collected, 3 and 4 are
        // not, nor are -1 and -1.
        if ((leftid == -1) != (rightid == -1)) collected.push_back(link.xy);
        break;
      case Mode::internal:
      case Mode::all: {
        if (mode == Mode::internal && (leftid < 0 || rightid < 0)) break;
        Tgob* o = temp->getItem(temp->add(obLine, link.xy));
        // The callback reads the two ids from the pending fields and answers in pendingStyle. That
        // field is not reset between links, so the callback has to set it each time.
        if (onNeedLevel) {
          pendingLeftid = leftid;
          pendingRightid = rightid;
          onNeedLevel(this);
          o->styleNumber = pendingStyle;
        } else {
          o->fcaption = std::to_string(leftid) + "|" + std::to_string(rightid);
        }
        o->updateBounds();
        break;
      }
      case Mode::joinAttributes:
        // A link with a source polygon on one side only matches neither branch and stays enabled,
        // which keeps the outer border. Between two polygons the link goes only if all the columns
        // agree; an empty column list therefore merges every pair of neighbours.
        if (leftid == -1 && rightid == -1) {
          link.enabled = false;
        } else if (leftid >= 0 && rightid >= 0 && source) {
          Tgob* a = source->getItem(leftid);
          Tgob* b = source->getItem(rightid);
          bool same = a && b;
          for (size_t c = 0; same && c < cols.size(); ++c) same = a->getcol(cols[c]) == b->getcol(cols[c]);
          link.enabled = !same;
        }
        break;
      case Mode::joinSelected: {
        const bool ls = selected(leftid), rs = selected(rightid);
        if (keepOthers ? !(ls && rs) : ls != rs) collected.push_back(link.xy);
        break;
      }
    }
  }
  TlineMan& lm = theLineMan();
  switch (mode) {
    case Mode::internal:
    case Mode::all:
      temp->updateBounds();
      return temp.get();
    case Mode::joinAttributes: {
      // Traced again with the disabled links left out, so neighbours with equal values come back
      // as one face. The list returned here is the network's own, not temp.
      TgobArray* faces = lil->allPolys(true);
      for (int f = 0; f < faces->count(); ++f) {
        Tgob* face = faces->getItem(f);
        // Clearing the seed makes getseed work out an interior point afresh for the merged face.
        face->seedx = unsetSeed;
        faces->getseed(*face);
        int32_t s = face->seedx == unsetSeed ? -1 : sourceOf(face->seedx, face->seedy);
        if (s < 0) s = idWithin(face->xy);
        if (s < 0) continue;
        face->inherit(*source->getItem(s));
        if (cols.size() == 1) face->fcaption = source->getItem(s)->getcol(cols[0]);
      }
      return faces;
    }
    case Mode::outline:
    case Mode::joinSelected: {
      lm.StitchLines(collected);
      TpolyPolyXYvalues polys;
      lm.ParentPolys(collected, polys);
      for (auto& poly : polys) {
        double x = 0, y = 0;
        if (!lm.seedPoint(x, y, poly)) continue;
        int32_t id = -1;
        for (int f = 0; f < allPolys->count() && id < 0; ++f) {
          if (f >= static_cast<int>(idList.size()) || idList[f] < 0) continue;
          Tgob* face = allPolys->getItem(f);
          // The cheap box test comes first so that the full point test runs for few faces.
          if (Ttrig::inBox(x, y, face->x1, face->y1, face->x2, face->y2) && pointInPolygon(x, y, face->xy))
            id = idList[f];
        }
        if (id < 0) id = idWithin(poly);
        if (id < 0) continue;
        // the merged polygons of a selection carry the attributes of the polygon they cover
        Tgob* o = temp->getItem(temp->add(obPolygon, poly));
        // Outlines carry geometry only; just the selection join passes attributes on.
        if (mode == Mode::joinSelected && source) o->inherit(*source->getItem(id));
        o->updateBounds();
      }
      temp->updateBounds();
      for (int i = 0; i < temp->count(); ++i) {
        Tgob* o = temp->getItem(i);
        lm.CheckPolygon(o->xy);
        o->updateBounds();
      }
      return temp.get();
    }
  }
  return temp.get();
}

// Groups the polygons of src by their values in the given columns and adds each group's merged
// outlines to target. It loads every group into this object in turn, so an earlier load is lost,
// and it overwrites transitoryIndex in the source objects.
void TpolyNet::JoinOnAttributes(TgobArray& src, TgobArray& target, const TiList& columns) {
  wait(1.0);
  target.clear();
  TiList mapped;
  for (int32_t code : columns) {
    if (code < 0) {
      mapped.push_back(code);
      continue;
    }
    Tcolumns& sc = src.getColumns();
    // a code past the source's columns names no column: used unchanged, not read past the list
    if (code >= sc.count()) {
      mapped.push_back(code);
      continue;
    }
    const Tcolumn* c = sc.getitem(code);
    int32_t at = -1;
    // Columns are matched by name without regard to case; one that target lacks is added with the
    // source's name, default and type.
    if (target.hasColumns()) {
      Tcolumns& tc = target.getColumns();
      for (int i = 0; i < tc.count() && at < 0; ++i)
        if (lowerCase(tc.getName(i)) == lowerCase(c->name)) at = i;
    }
    if (at < 0) at = target.addColumn(c->name, c->Default, c->fttype);
    mapped.push_back(at);
  }
  std::vector<std::string> keys;
  std::vector<std::vector<std::string>> parts;
  std::map<std::string, int32_t> keyIndex;
  for (int i = 0; i < src.count(); ++i) {
    Tgob* g = src.getItem(i);
    if (!g) continue;
    std::vector<std::string> values;
    std::string key;
    for (size_t c = 0; c < columns.size(); ++c) {
      values.push_back(g->getcol(columns[c]));
      key += (c ? "|" : "") + values.back();
    }
    // Groups are numbered in the order their values first appear, and parts keeps the values of
    // each under the same number.
    auto it = keyIndex.find(key);
    if (it == keyIndex.end()) {
      it = keyIndex.emplace(key, static_cast<int32_t>(keys.size())).first;
      keys.push_back(key);
      parts.push_back(values);
    }
    g->transitoryIndex = it->second;
  }
  for (size_t k = 0; k < keys.size(); ++k) {
    // Dividing by one more than the number of groups keeps this below 100: four groups report 20,
    // 40, 60 and 80.
    wait((k + 1) * 100.0 / (keys.size() + 1));
    TgobArray group;
    for (int i = 0; i < src.count(); ++i) {
      Tgob* g = src.getItem(i);
      if (g && g->transitoryIndex == static_cast<int32_t>(k)) group.add(g);
    }
    group.updateBounds();
    load(group, true);
    TgobArray* outline = OutsideEdge();
    for (int i = 0; i < outline->count(); ++i) {
      Tgob* o = target.getItem(target.add(obPolygon, outline->getItem(i)->xy));
      // Both mapped and parts[k] follow the order of columns, so index c names the same column in
      // each.
      for (size_t c = 0; c < mapped.size(); ++c) o->setcol(mapped[c], parts[k][c]);
      o->updateBounds();
    }
  }
  // the last group loaded is a list that ends here; no later result may read it
  source = nullptr;
  target.updateBounds();
  waitHide();
}

// Merges each sliver into a neighbour by disabling its longest link and tracing again. Below
// minArea a face is a sliver whatever its shape; below maxArea it must also be narrow. The measure
// is perimeter over the root of the area: 4 for any square, 202 / 10 = 20.2 for a strip of 100 by
// 1.
void TpolyNet::EliminateSlivers(double minArea, double maxArea, double narrowness) {
  TlineMan& lm = theLineMan();
  std::vector<int32_t> klass(allPolys->count(), 0);
  for (int f = 0; f < allPolys->count(); ++f) {
    Tgob* face = allPolys->getItem(f);
    // The tens mark a face without a source polygon and the units a sliver, so 1 and 11 are the
    // classes to merge.
    klass[f] = (f < static_cast<int>(idList.size()) && idList[f] >= 0) ? 0 : 10;
    const double a = std::fabs(lm.area(face->xy));
    const double perimeter = lm.linelength(face->xy);
    // a face of no area but a length is as narrow as a face can be: its ratio is infinite
    if (a < minArea || (a < maxArea && perimeter / std::sqrt(a) >= narrowness)) ++klass[f];
  }
  for (size_t traced = 0; traced < faceOfTrace.size(); ++traced) {
    const int32_t f = faceOfTrace[traced];
    if (f < 0 || (klass[f] != 1 && klass[f] != 11)) continue;
    TlinkLite* longest = nullptr;
    double best = 0;
    // The recorded sides hold traced numbers, hence the comparison with traced rather than f. On
    // equal lengths the first link wins, and a link of no length is never chosen.
    for (size_t k = 0; k < lil->links.size(); ++k) {
      if (linkRight[k] != static_cast<int32_t>(traced) && linkLeft[k] != static_cast<int32_t>(traced)) continue;
      const double len = lm.linelength(lil->links[k]->xy);
      if (len > best) {
        best = len;
        longest = lil->links[k].get();
      }
    }
    if (longest) longest->enabled = false;
  }
  // The merged faces get new ids here, each from the source polygon that holds its new interior
  // point.
  takeFaces();
  const bool withColumns = source && source->hasColumns();
  if (withColumns) allPolys->inheritColumns(*source);
  // faces go together with their entries so that every face keeps its own source polygon
  for (int f = allPolys->count(); f-- > 0;) {
    if (idList[f] < 0) {
      allPolys->Delete(f);
      idList.erase(idList.begin() + f);
      // Link sides still use the traced numbers, so the map has to follow each deletion: when face
      // 2 goes, its entry becomes -1 and entries 3 and 4 become 2 and 3.
      for (auto& t : faceOfTrace) {
        if (t == f) t = -1;
        else if (t > f) --t;
      }
    } else if (withColumns) {
      allPolys->getItem(f)->inherit(*source->getItem(idList[f]));
    }
  }
  allPolys->updateBounds();
}

// Rates how early two ids differ: 0 when both are empty, 1 when one is, otherwise 2 plus the
// number of leading tokens they share. "12AB3" and "12AC" split into 12, AB, 3 and 12, AC; they
// share one token, which gives 3.
int32_t TpolyNet::borderLevel(const std::string& idA, const std::string& idB) {
  auto tokens = [](const std::string& s) {
    std::vector<std::string> out;
    if (s.empty()) return out;
    auto kind = [](char c) {
      if (c >= '0' && c <= '9') return 0;
      if (c >= 'A' && c <= 'Z') return 1;
      if (c >= 'a' && c <= 'z') return 2;
      return 3;
    };
    size_t i = 0;
    std::string run;
    while (i < s.size()) {
      const int k = kind(s[i]);
      size_t j = i;
      while (j < s.size() && kind(s[j]) == k) ++j;
      run = s.substr(i, j - i);
      // A run of other characters after the start loses its first one as the separator: "12-3"
      // gives 12 and 3, while "12--3" gives 12, - and 3.
      if (k == 3 && i > 0) run.erase(0, 1);
      const bool last = j >= s.size();
      // An empty run is kept only at the end, so "12-" has a second, empty token and differs in
      // count from "12".
      if (!run.empty() || last) out.push_back(run);
      i = j;
    }
    return out;
  };
  if (!Alist) Alist = std::make_unique<TStringList>();
  if (!Blist) Blist = std::make_unique<TStringList>();
  Alist->clear();
  Blist->clear();
  for (const auto& t : tokens(idA)) Alist->add(t);
  for (const auto& t : tokens(idB)) Blist->add(t);
  if (Alist->count() == 0 && Blist->count() == 0) return 0;
  if (Alist->count() == 0 || Blist->count() == 0) return 1;
  const int n = std::min(Alist->count(), Blist->count());
  for (int i = 0; i < n; ++i)
    if ((*Alist)[i] != (*Blist)[i]) return 2 + i;
  // No difference within the shorter id: "12" against "12A" gives 3, the same as "12" against
  // itself.
  return 2 + n;
}
