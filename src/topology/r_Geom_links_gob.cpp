// The line network with drawing objects: built from line and polygon objects, its faces
// given out as polygon objects, and the network saved as and loaded from objects.
#include "geometry/r_Geom.h"
#include "geometry/r_Geom_boxpairs.h"
#include "geometry/r_base_trig.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "services/r_base.h"
#include "services/r_base_ini.h"
#include "topology/r_Geom_links.h"
#include "vector/r_Dra.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

// ---------------------------------------------------------------- tidying a list

double tidyCoordinates(TgobArray& g) {
  TlineMan& lm = theLineMan();
  g.updateBounds();
  // One grid, fixed from the box before any point moves, serves the whole list, so a coordinate
  // shared by two objects lands on the same step in both.
  const TtidyGrid grid(g.x1, g.y1, g.x2, g.y2);
  for (int i = 0; i < g.getcount(); ++i) {
    Tgob* o = g.getItem(i);
    if (!o) continue;
    const int32_t type = o->obType();
    if (type != obLine && type != obPolygon) continue;
    // A closed ring repeats its first point, so the smallest polygon part, a triangle, has 4
    // points.
    const size_t least = type == obLine ? 2 : 4;
    // Parts are walked from last to first, so that erasing one does not shift those still to be
    // visited.
    for (size_t k = o->xy.size(); k-- > 0;) {
      Txyvalues& part = o->xy[k];
      for (auto& p : part) {
        p.x = grid.snapx(p.x);
        p.y = grid.snapy(p.y);
      }
      // Snapping can bring neighbouring points together, so duplicates go before the part is
      // counted: a line of 2 points within one step shrinks to 1 and is dropped.
      lm.eliminateDuplicates(part);
      if (part.size() < least) o->xy.erase(o->xy.begin() + k);
    }
    if (o->xy.empty()) {
      // the object after the removed one moves into its place and is visited next
      g.Delete(i);
      --i;
      continue;
    }
    // The box is snapped like the points and not measured again, so it still covers any part
    // dropped above.
    o->x1 = grid.snapx(o->x1);
    o->y1 = grid.snapy(o->y1);
    o->x2 = grid.snapx(o->x2);
    o->y2 = grid.snapy(o->y2);
  }
  g.x1 = grid.snapx(g.x1);
  g.y1 = grid.snapy(g.y1);
  g.x2 = grid.snapx(g.x2);
  g.y2 = grid.snapy(g.y2);
  return grid.step();
}

// ---------------------------------------------------------------- building from objects

void TlinksLite::MakeFromLines(TgobArray& g) {
  clear();
  const double saved = trig->equality;
  // One grid step becomes the node tolerance, so ends that snapped to the same place meet in one
  // node. The caller's tolerance is put back on the normal way out and when an exception passes.
  trig->equality = tidyCoordinates(g);
  forgetNodeIndex();
  try {
    // The callback runs before any link exists, so nodes it loads come first in the list and the
    // line ends can attach to them. The node index is dropped again afterwards because the
    // callback may have changed the nodes.
    if (onNeedNodes) onNeedNodes(this);
    forgetNodeIndex();
    for (int i = 0; i < g.getcount(); ++i) {
      Tgob* o = g.getItem(i);
      if (!o || o->obType() != obLine || o->xy.empty() || o->xy[0].size() < 2) continue;
      // Only the first part of a line object becomes a link. It is copied because addLink takes
      // the points over, while the object keeps its own.
      Txyvalues xy = o->xy[0];
      addLink(std::move(xy), -1, -1, 0, true);
      const std::string caption = o->getcaption();
      // A caption "12|7" gives face 12 on the right and 7 on the left of the link just appended;
      // without a bar both stay -1.
      const size_t bar = caption.find('|');
      if (bar != std::string::npos) {
        links.back()->rightIndex = Tos::StrToInt(caption.substr(0, bar));
        links.back()->leftIndex = Tos::StrToInt(caption.substr(bar + 1));
      }
    }
  } catch (...) {
    trig->equality = saved;
    throw;
  }
  trig->equality = saved;
  forgetNodeIndex();
}

namespace {
// An edge is numbered by its first point: edge e of a ring runs from point e to point e + 1.
struct EdgeRef {
  int32_t poly, ring, edge;
};
// Filing and looking up must use the same cell size, or equal points get unrelated keys.
uint64_t pointCell(double x, double y, double cell) { return cellKey(cellOf(x, cell), cellOf(y, cell)); }
}  // namespace

// Works in two passes. The first notes for each edge the polygon on its other side; the second
// cuts each ring into runs of edges with the same neighbour and makes a link of each run, shared
// runs being left to the polygon with the lower number. The faces of level 0 are then traced,
// unless the user aborts.
void TlinksLite::MakeFromPolys2(TgobArray& g) {
  os->setabort(false);
  clear();
  indices.clear();
  g.updateBounds();
  // A box 50,000 wide gives 0.005; from 100,000 upwards the limit of 0.01 holds.
  double tolerance = std::max(g.x2 - g.x1, g.y2 - g.y1) / 10000000.0;
  tolerance = std::min(tolerance, 0.01);
  // the tolerance stays in force afterwards
  trig->equality = tolerance;
  forgetNodeIndex();
  auto aborted = [] { return os->getabort(); };
  auto percent = [](double v) { os->setpercent(static_cast<int32_t>(std::nearbyint(v))); };
  const int32_t count = g.getcount();
  // Indexed by polygon, ring and edge; holds the number of the polygon across the edge, or -1
  // while none is known.
  std::vector<std::vector<std::vector<int32_t>>> neighbour(count);
  for (int32_t k = 0; k < count; ++k) {
    Tgob* o = g.getItem(k);
    if (!o || o->obType() != obPolygon) continue;
    neighbour[k].resize(o->xy.size());
    // an empty ring has no edge and, below, makes no link
    for (size_t r = 0; r < o->xy.size(); ++r) neighbour[k][r].assign(o->xy[r].size() > 0 ? o->xy[r].size() - 1 : 0, -1);
    indices.push_back(k);
    if (!o->getcaption().empty()) {
      g.getseed(*o);
      seeds.push_back(std::make_unique<TSeedLite>(TSeedLite{o->seedx, o->seedy, o->getcaption()}));
    }
  }
  // A cell is wider than the tolerance, so a point equal to another lies in the same cell or one
  // next to it, and the 3 by 3 search below is enough. The lower limit keeps the cell above zero
  // when the box has no extent.
  const double cell = std::max(tolerance * 4, 1e-9);
  // Each pair of polygons is looked at once, from its earlier member, so the last polygon needs no
  // turn of its own.
  for (int32_t k = 0; k + 1 < count && !aborted(); ++k) {
    percent(k * 50.0 / count);
    Tgob* ok = g.getItem(k);
    if (!ok || ok->obType() != obPolygon) continue;
    // the edges of every later polygon whose box meets K's, by the cell of their first point
    std::unordered_multimap<uint64_t, EdgeRef> byStart;
    for (int32_t o = k + 1; o < count; ++o) {
      Tgob* oo = g.getItem(o);
      if (!oo || oo->obType() != obPolygon) continue;
      if (!Ttrig::BoxesIntersect(ok->x1, ok->y1, ok->x2, ok->y2, oo->x1, oo->y1, oo->x2, oo->y2)) continue;
      for (size_t r = 0; r < oo->xy.size(); ++r)
        for (size_t e = 0; e + 1 < oo->xy[r].size(); ++e)
          if (neighbour[o][r][e] < 0)
            byStart.emplace(pointCell(oo->xy[r][e].x, oo->xy[r][e].y, cell), EdgeRef{o, int32_t(r), int32_t(e)});
    }
    if (byStart.empty()) continue;
    for (size_t rk = 0; rk < ok->xy.size(); ++rk) {
      const Txyvalues& ring = ok->xy[rk];
      for (size_t p = 0; p + 1 < ring.size(); ++p) {
        if (neighbour[k][rk][p] >= 0) continue;
        const xyrec& p1 = ring[p];
        const xyrec& p2 = ring[p + 1];
        // the first reversed copy of P in candidate, ring and edge order
        EdgeRef found{-1, 0, 0};
        // The map returns its entries in no fixed order, so the least by polygon, ring and edge is
        // picked to keep the result repeatable.
        auto before = [](const EdgeRef& a, const EdgeRef& b) {
          return a.poly != b.poly ? a.poly < b.poly : a.ring != b.ring ? a.ring < b.ring : a.edge < b.edge;
        };
        for (int dx = -1; dx <= 1; ++dx)
          for (int dy = -1; dy <= 1; ++dy) {
            auto range = byStart.equal_range(pointCell(p2.x + dx * cell, p2.y + dy * cell, cell));
            for (auto it = range.first; it != range.second; ++it) {
              const EdgeRef e = it->second;
              if (found.poly >= 0 && !before(e, found)) continue;
              // Edges were filed while unmarked, but an earlier match of this same polygon may
              // have marked them since.
              if (neighbour[e.poly][e.ring][e.edge] >= 0) continue;
              const Txyvalues& other = g.getItem(e.poly)->xy[e.ring];
              // Two rings of the same orientation follow a common boundary in opposite directions,
              // so the other edge must start where this one ends.
              if (trig->equal(other[e.edge], p2) && trig->equal(other[e.edge + 1], p1)) found = e;
            }
          }
        if (found.poly < 0) continue;
        // the match followed along both rings while the edges stay reversed copies; an edge
        // on the way takes this pair even where an earlier polygon had marked it
        const int32_t o = found.poly;
        const Txyvalues& other = g.getItem(o)->xy[found.ring];
        int64_t pk = static_cast<int64_t>(p), eo = found.edge;
        // One index climbs while the other falls: if edge 2 here matches edge 9 there, 3 is tried
        // against 8, then 4 against 7. The walk stops at the end of either ring without wrapping
        // round; what lies beyond is found from a later edge.
        while (pk + 1 < static_cast<int64_t>(ring.size()) && eo >= 0 && trig->equal(other[eo], ring[pk + 1]) &&
               trig->equal(other[eo + 1], ring[pk])) {
          neighbour[k][rk][pk] = o;
          neighbour[o][found.ring][eo] = k;
          ++pk;
          --eo;
        }
      }
    }
  }
  for (int32_t k = 0; k < count && !aborted(); ++k) {
    percent(k * 40.0 / count + 50);
    Tgob* o = g.getItem(k);
    if (!o || o->obType() != obPolygon) continue;
    for (size_t r = 0; r < o->xy.size(); ++r) {
      const Txyvalues& ring = o->xy[r];
      if (ring.size() < 2) continue;
      Txyvalues list;
      // -2 means that no run is open, which must differ from -1, a run of edges without a
      // neighbour.
      int32_t current = -2;
      // Ends the open run at v and makes it a link with this polygon as right id and the neighbour
      // as left id. The level is 1 with a polygon across and 0 without. With no run open it only
      // resets the state.
      auto finish = [&](const xyrec& v) {
        if (!list.empty()) {
          list.push_back(v);
          Txyvalues copy = list;
          addLink(std::move(copy), k, current, current >= 0 ? 1 : 0, false);
          list.clear();
        }
        current = -2;
      };
      for (size_t e = 0; e + 1 < ring.size(); ++e) {
        const xyrec v = ring[e];
        const int32_t id = neighbour[k][r][e];
        // The polygon with the lower number makes the link for this stretch, so here the open run
        // just ends. Making it again would lay two links over each other.
        if (id >= 0 && id < k) {
          finish(v);
          continue;
        }
        // For polygon 2 with neighbours -1, -1, 5, 5 the change at edge 2 closes points 0, 1, 2 as
        // a level 0 link; points 2, 3, 4 follow as a level 1 link with left id 5.
        if (id != current) finish(v);
        current = id;
        list.push_back(v);
      }
      finish(ring.back());
    }
  }
  percent(90);
  neighbour.clear();
  percent(95);
  // After an abort the links made so far remain, but no faces are traced from them.
  if (!aborted()) {
    DeleteRedundantNodes();
    fmaxLevel = 1;
    while (polys.size() < 2) polys.push_back(std::make_unique<TgobArray>());
    for (auto& p : polys) p->clear();
    // Level 1 is a copy of the given polygons themselves; only level 0 is traced from the links.
    polys[1]->copy(g);
    percent(98);
    makepolys(0);
    syncFaceList(0);
  }
  forgetNodeIndex();
}

// Neighbours are found by position, so the rings need not share vertices. The polygons passed in
// are changed: ring points where links end move onto their nodes. No faces are traced here.
void TlinksLite::MakeFromPolys(TgobArray& g) {
  clear();
  indices.clear();
  TlineMan& lm = theLineMan();
  g.updateBounds();
  // A box 40 wide gives 0.004; from 100 upwards the limit of 0.01 holds.
  const double tolerance = std::min(std::max(g.x2 - g.x1, g.y2 - g.y1) / 10000.0, 0.01);
  // the tolerance stays in force afterwards
  trig->equality = tolerance;
  forgetNodeIndex();
  const int32_t count = g.getcount();
  // the neighbour of each edge: the first other polygon, in list order, one of whose rings
  // passes its midpoint; all found on the polygons as given, before any vertex is moved
  std::vector<std::vector<std::vector<int32_t>>> neighbour(count);
  for (int32_t h = 0; h < count; ++h) {
    Tgob* o = g.getItem(h);
    if (!o || o->obType() != obPolygon) continue;
    indices.push_back(h);
    if (!o->getcaption().empty()) {
      g.getseed(*o);
      seeds.push_back(std::make_unique<TSeedLite>(TSeedLite{o->seedx, o->seedy, o->getcaption()}));
    }
    neighbour[h].resize(o->xy.size());
    for (size_t r = 0; r < o->xy.size(); ++r) {
      const Txyvalues& ring = o->xy[r];
      // a ring of fewer than two points has no edge, and makes no link below
      if (ring.size() < 2) continue;
      std::vector<int32_t>& nb = neighbour[h][r];
      nb.assign(ring.size() - 1, -1);
      for (size_t e = 0; e + 1 < ring.size(); ++e) {
        // The midpoint is tested because an end of the edge may also touch polygons that meet this
        // one only at a corner.
        const double mx = (ring[e].x + ring[e + 1].x) / 2, my = (ring[e].y + ring[e + 1].y) / 2;
        for (int32_t q = 0; q < count && nb[e] < 0; ++q) {
          if (q == h) continue;
          Tgob* other = g.getItem(q);
          if (!other || other->obType() != obPolygon) continue;
          if (!Ttrig::BoxesIntersect(o->x1, o->y1, o->x2, o->y2, other->x1, other->y1, other->x2, other->y2)) continue;
          for (const auto& r2 : other->xy)
            if (lm.PointOnLine(mx, my, tolerance, r2)) {
              nb[e] = q;
              break;
            }
        }
      }
    }
  }
  for (int32_t h = 0; h < count; ++h) {
    Tgob* o = g.getItem(h);
    if (!o || o->obType() != obPolygon) continue;
    for (size_t r = 0; r < o->xy.size(); ++r) {
      Txyvalues& ring = o->xy[r];
      if (ring.size() < 2) continue;
      const std::vector<int32_t>& nb = neighbour[h][r];
      Txyvalues run{ring[0]};
      // Closes the run at a ring point. A link is made when there is no neighbour or a later one;
      // a stretch shared with an earlier polygon was that polygon's to add.
      auto finish = [&](size_t at, int32_t id) {
        if (id < 0 || id > h) {
          run.push_back(ring[at]);
          if (run.size() > 1) {
            addLink(Txyvalues(run), h, id, 0, true);
            // The link's end may have moved onto a node. Writing it back makes the next run start
            // at exactly that position.
            ring[at] = links.back()->xy.back();
          }
        }
        run.assign(1, ring[at]);
      };
      // Point i lies between edges i - 1 and i. In polygon 1, neighbours 3, 3, -1 close a run at
      // point 2 with left id 3, and the last run ends at point 3 with -1.
      for (size_t i = 1; i + 1 < ring.size(); ++i) {
        if (nb[i - 1] != nb[i]) finish(i, nb[i - 1]);
        else run.push_back(ring[i]);
      }
      finish(ring.size() - 1, nb.back());
    }
  }
  forgetNodeIndex();
}

// ---------------------------------------------------------------- faces as objects

void TlinksLite::syncFaceList(int32_t level) {
  // The list is emptied and refilled, so object n is face n of the tracing, and objects handed out
  // earlier are no longer valid.
  auto fill = [](const std::vector<TtracedFace>& faces, TgobArray& list) {
    list.clearObjects();
    for (const auto& f : faces) {
      Tgob* o = list.getItem(list.add(obPolygon, f.parts));
      // A face without an id, -1, is stored as 4294967295 in the unsigned field.
      o->dataid = static_cast<uint32_t>(f.dataid);
      TgobValues& values = o->getDataList();
      values.clear();
      for (const auto& s : f.sides) values.add(s);
      o->index = static_cast<uint32_t>(f.index);
      if (!f.caption.empty()) o->fcaption = f.caption;
    }
    list.updateBounds();
  };
  // A negative level has no list of its own; then only the outer boundaries are refreshed.
  if (level >= 0) {
    while (polys.size() < static_cast<size_t>(level) + 1) polys.push_back(std::make_unique<TgobArray>());
    fill(tracedFaces(level), *polys[level]);
  }
  fill(outerFaces, *outer);
}

TgobArray* TlinksLite::allPolys(bool withDangles) {
  traceAllFaces(withDangles);
  syncFaceList(0);
  return polys[0].get();
}

TgobArray* TlinksLite::makePolys() {
  traceLevelZero();
  syncFaceList(0);
  return polys[0].get();
}

// Gives the list as last filled and traces nothing. A level outside 0 .. maxLevel answers null;
// one not filled yet answers an empty list.
TgobArray* TlinksLite::levelPolys(int32_t level) {
  if (level < 0 || level > fmaxLevel) return nullptr;
  while (polys.size() < static_cast<size_t>(level) + 1) polys.push_back(std::make_unique<TgobArray>());
  return polys[level].get();
}

// Overwrites the hierarchy: whatever levels the links had, they end at 0, and so does maxLevel.
// Levels needed later have to be remade.
void TlinksLite::SaveExternalPolys(TgobArray& g) {
  fmaxLevel = 0;
  for (auto& l : links) l->level = -1;
  makepolys(-1);
  for (auto& l : links) l->level = 0;
  syncFaceList(-1);
  g.copy(*outer);
}

// ---------------------------------------------------------------- saving and loading

void TlinksLite::Save(TgobArray& g) {
  g.clear();
  // Without links nothing is written, not even nodes that stand alone.
  if (links.empty()) return;
  // Load reads these columns by position and knows a saved network by the fourth being named
  // "links", so their order and that name must stay.
  Tcolumns& cols = g.getColumns();
  cols.Add(1, "feature");
  cols.Add(3, "start node");
  cols.Add(3, "end node");
  cols.Add(1, "links");
  // Links and nodes are saved by their place in the lists. A link's own index field is not used,
  // as only tracing sets it.
  std::unordered_map<const TlinkLite*, int32_t> linkIndex;
  for (size_t k = 0; k < links.size(); ++k) linkIndex[links[k].get()] = static_cast<int32_t>(k);
  std::unordered_map<const TnodeLite*, int32_t> nodeIndex;
  for (size_t k = 0; k < nodes.size(); ++k) nodeIndex[nodes[k].get()] = static_cast<int32_t>(k);
  // Nodes are written in list order, and Load numbers them in the order it meets them, so the
  // numbers agree again.
  for (const auto& n : nodes) {
    Tgob* o = g.getItem(g.addPoint(n->x, n->y));
    std::string spokes;
    for (size_t s = 0; s < n->spokes.size(); ++s) {
      const TspokeLite& sp = n->spokes[s];
      if (s > 0) spokes += "|";
      // Each spoke takes two fields: sign and link number, then the bearing in degrees. Link 3
      // starting here with bearing pi / 2 gives "+3" and then 90.
      spokes += (sp.goingForward ? "+" : "-") + std::to_string(linkIndex[sp.link]) + "|" +
                Tos::DoubleToStrUK(3, sp.bearing * 180 / std::numbers::pi);
    }
    o->setcol(0, "node");
    o->setcol(1, "0");
    o->setcol(2, "0");
    o->setcol(3, spokes);
  }
  for (const auto& l : links) {
    Tgob* o = g.getItem(g.add(obLine, l->xy));
    o->setcol(0, "link");
    // A missing end is written as -1, which Load turns back into a null node.
    o->setcol(1, std::to_string(l->start ? nodeIndex[l->start] : -1));
    o->setcol(2, std::to_string(l->finish ? nodeIndex[l->finish] : -1));
    // The level travels as the style number. Area ids and face indices are not saved, so a loaded
    // link has -1 for them.
    o->styleNumber = l->level;
  }
  g.updateBounds();
}

bool TlinksLite::Load(TgobArray& g) {
  clear();
  // The number of columns is tested before the fourth is asked for its name. On false the network
  // has already been emptied.
  if (g.getcount() == 0 || !g.hasColumns() || g.getColumns().getcount() < 4 || g.getColumns().getName(3) != "links")
    return false;
  // Objects are gathered first and connected afterwards, because a line may stand before the nodes
  // it names, and a node before its links.
  std::vector<Tgob*> nodeObjects;
  std::vector<std::pair<Tgob*, TlinkLite*>> linkObjects;
  for (int i = 0; i < g.getcount(); ++i) {
    Tgob* o = g.getItem(i);
    if (!o || o->xy.empty() || o->xy[0].empty()) continue;
    if (o->obType() == obPoint) {
      const std::string kind = o->getcol(0);
      if (kind == "node") {
        auto n = std::make_unique<TnodeLite>();
        n->x = o->xy[0][0].x;
        n->y = o->xy[0][0].y;
        nodes.push_back(std::move(n));
        nodeObjects.push_back(o);
      } else if (kind == "seed") {
        seeds.push_back(std::make_unique<TSeedLite>(TSeedLite{o->xy[0][0].x, o->xy[0][0].y, o->getcaption()}));
      }
    } else if (o->obType() == obLine) {
      auto l = std::make_unique<TlinkLite>();
      l->xy = o->xy[0];
      l->level = o->styleNumber;
      l->updateBounds();
      linkObjects.emplace_back(o, l.get());
      links.push_back(std::move(l));
    }
  }
  // The objects come from a file: a node or link number that names nothing leaves that end or
  // spoke out, and an object without points makes nothing, rather than reading past the lists.
  auto nodeAt = [&](const std::string& text) -> TnodeLite* {
    int32_t k = Tos::StrToInt(text);
    return k >= 0 && k < static_cast<int32_t>(nodes.size()) ? nodes[k].get() : nullptr;
  };
  for (auto& [o, l] : linkObjects) {
    l->start = nodeAt(o->getcol(1));
    l->finish = nodeAt(o->getcol(2));
  }
  for (size_t k = 0; k < nodeObjects.size(); ++k) {
    std::string rest = nodeObjects[k]->getcol(3);
    while (!rest.empty()) {
      // Both fields are taken off before either check can skip the spoke, so the rest of the text
      // still starts at a link field.
      std::string which = Tos::GetnextEx(rest, '|');
      std::string bearing = Tos::GetnextEx(rest, '|');
      if (which.empty()) continue;
      TspokeLite s;
      s.goingForward = which[0] == '+';
      int32_t li = Tos::StrToInt(which.substr(1));
      if (li < 0 || li >= static_cast<int32_t>(links.size())) continue;
      s.link = links[li].get();
      s.bearing = Tos::StrToDoubleUK(bearing) * std::numbers::pi / 180;
      // The spoke is appended as read, not placed by bearing, so the ascending order is the one in
      // the saved text.
      nodes[k]->spokes.push_back(s);
    }
  }
  // The nodes were put straight into the list, so an index built earlier would not know them.
  forgetNodeIndex();
  return true;
}

namespace {
void addLine(TgobArray& g, const TlinkLite& l, int32_t style) {
  Tgob* o = g.getItem(g.add(obLine, l.xy));
  o->styleNumber = style;
}
}  // namespace

// Writes the links up to the given level. The caption has the "right|left" form that MakeFromLines
// reads: face 4 on the right and none on the left gives "4|-1".
void TlinksLite::SaveAsLines(TgobArray& g, int32_t level) {
  g.clearObjects();
  for (const auto& l : links) {
    if (l->level > level) continue;
    Tgob* o = g.getItem(g.add(obLine, l->xy));
    o->styleNumber = level + 10001;
    o->fcaption = std::to_string(l->rightIndex) + "|" + std::to_string(l->leftIndex);
  }
  g.updateBounds();
}

// Goes by the links' levels, not their faces: level 0 is left out, and level 1 gets style 10001.
void TlinksLite::SaveInternalBoundaries(TgobArray& g) {
  g.clearObjects();
  for (const auto& l : links)
    if (l->level > 0) addLine(g, *l, l->level + 10000);
  g.updateBounds();
}

// Goes by the face indices, not the levels, so these must have been set beforehand.
void TlinksLite::SaveInternalBoundaries2(TgobArray& g) {
  g.clearObjects();
  for (const auto& l : links)
    if (l->rightIndex >= 0 && l->leftIndex >= 0) addLine(g, *l, 0);
  g.updateBounds();
}

void TlinksLite::SaveExternalBoundaries2(TgobArray& g) {
  g.clearObjects();
  for (const auto& l : links)
    if ((l->rightIndex == -1) != (l->leftIndex == -1)) addLine(g, *l, 0);
  g.updateBounds();
}

// Builds polygons from the links alone: the links bounding an area are stitched into rings, which
// are then grouped into polygons. Above level 0 this is done once per distinct level name; without
// level names the list stays empty.
void TlinksLite::SavePolys(TgobArray& g, int32_t level) {
  TlineMan& lm = theLineMan();
  g.clear();
  // The chains come by value because stitching changes them in place, and the network's own points
  // must stay.
  auto addJoined = [&](TpolyXyValues chains, const std::string& caption, const std::string& name) {
    lm.StitchLines(chains);
    TpolyPolyXYvalues made;
    lm.ParentPolys(chains, made);
    for (auto& poly : made) {
      Tgob* o = g.getItem(g.add(obPolygon, poly));
      if (caption.empty()) continue;
      o->fcaption = caption;
      if (level > 1) {
        // At level 2 the name "A|B" puts "A" in the first column and "B" in the second; a shorter
        // name leaves the remaining columns unset.
        std::string rest = name;
        for (int32_t k = 0; k < level && !rest.empty(); ++k) o->setcol(k, Tos::GetnextEx(rest, '|'));
      }
    }
  };
  if (level == 0) {
    TpolyXyValues chains;
    for (const auto& l : links)
      if (l->level == 0) chains.push_back(l->xy);
    addJoined(std::move(chains), "", "");
  } else if (level > 0 && levelNames && !levelNames->empty()) {
    if (level > 1)
      for (int32_t k = 1; k <= level; ++k) g.getColumns().Add(1, "level " + std::to_string(k));
    std::vector<std::string> names;
    // Many source polygons can share a name at this level; each name is kept once, in order of
    // first appearance, so its area is built once.
    for (int32_t i = 0; i < levelNames->count(); ++i) {
      std::string n = levelName(i, level);
      if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
    }
    for (const auto& n : names) {
      TpolyXyValues chains;
      // A link counts when the name is on either of its sides. Links of a finer level are left
      // out, as they divide the area inside.
      for (const auto& l : links)
        if (l->level <= level && (levelName(l->rightid, level) == n || levelName(l->leftid, level) == n))
          chains.push_back(l->xy);
      std::string caption = n;
      // The bars go only from the caption. Links are matched by the full name, so "A|BC" and
      // "AB|C" stay separate areas although both read "ABC".
      caption.erase(std::remove(caption.begin(), caption.end(), '|'), caption.end());
      addJoined(std::move(chains), caption, n);
    }
  }
  g.updateBounds();
}
