/*
 * Builds a network of links and nodes from polylines and simplifies it. Coordinates are first
 * rounded to a grid, then the line ends are matched to nodes through a hash of square cells, and
 * each node lists its links as spokes in order of bearing. TlinksLite owns the links and nodes,
 * while spokes and link ends are plain pointers, so spokes must be detached before a link is
 * destroyed. Node positions in the list are stored in the cell index, so code that removes or
 * replaces nodes marks that index invalid.
 */
#include "topology/r_Geom_links.h"

#include "geometry/r_Geom.h"
#include "geometry/r_Geom_boxpairs.h"
#include "geometry/r_base_trig.h"
#include "platform/p_strings.h"
#include "services/r_wait.h"
#include "vector/r_Dra.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <sstream>

// ---------------------------------------------------------------- links, nodes and spokes

double TlinkLite::area() {
  // Zero also means not yet calculated, so a link whose area really is zero is summed again on
  // each call.
  if (farea != 0) return farea;
  double a = 0;
  // Adds the signed strips between the line and the x axis. The closed square (0,0), (0,2), (2,2),
  // (2,0), (0,0) gives +4, and the reverse order gives -4.
  for (size_t i = 1; i < xy.size(); ++i) a += (xy[i].x - xy[i - 1].x) * (xy[i].y + xy[i - 1].y) / 2;
  farea = a;
  return farea;
}

void TlinkLite::assign(const TlinkLite& source) {
  rowid = source.rowid;
  leftid = source.leftid;
  rightid = source.rightid;
  rightIndex = source.rightIndex;
  leftIndex = source.leftIndex;
  enabled = source.enabled;
  level = source.level;
  xy = source.xy;
  // The points were replaced, so the cached area no longer applies. The start and finish nodes are
  // not copied; they stay as they were.
  farea = 0;
  updateBounds();
}

void TlinkLite::updateBounds() {
  if (xy.empty()) return;
  minx = maxx = xy[0].x;
  miny = maxy = xy[0].y;
  for (const auto& p : xy) {
    minx = std::min(minx, p.x), maxx = std::max(maxx, p.x);
    miny = std::min(miny, p.y), maxy = std::max(maxy, p.y);
  }
}

double spokeBearing(const TlinkLite& link, bool goingForward) {
  const Txyvalues& xy = link.xy;
  const size_t n = xy.size();
  // The bearing points away from the node: from the first point to the second, or from the last to
  // the one before it. The link needs at least two points, otherwise these indexes run outside the
  // list.
  const xyrec& a = goingForward ? xy[0] : xy[n - 1];
  const xyrec& b = goingForward ? xy[1] : xy[n - 2];
  return Ttrig::in2pi(Ttrig::arcTan(b.x - a.x, b.y - a.y));
}

void TnodeLite::add(TlinkLite* link, bool goingForward) {
  TspokeLite s;
  s.link = link;
  s.goingForward = goingForward;
  s.bearing = spokeBearing(*link, goingForward);
  // most nodes take two to four spokes: one allocation instead of one per doubling
  if (spokes.capacity() == 0) spokes.reserve(4);
  // Inserting before the first bearing that is not smaller keeps the spokes ascending; a new spoke
  // goes ahead of one with an equal bearing.
  auto it = std::find_if(spokes.begin(), spokes.end(), [&](const TspokeLite& o) { return o.bearing >= s.bearing; });
  spokes.insert(it, s);
}

void TnodeLite::deleteSpoke(TlinkLite* link, bool goingForward) {
  for (size_t k = spokes.size(); k-- > 0;)
    if (spokes[k].link == link && spokes[k].goingForward == goingForward) {
      spokes.erase(spokes.begin() + k);
      return;
    }
}

void TnodeLite::deleteLink(TlinkLite* link, bool goingForward) {
  bool found = std::any_of(spokes.begin(), spokes.end(), [&](const TspokeLite& s) {
    return s.link == link && s.goingForward == goingForward;
  });
  if (!found) {
    yo("TnodeList delete spoke - no");
    return;
  }
  deleteSpoke(link, goingForward);
  // Detaches the link from both ends but does not destroy it. Where both ends are this node, the
  // call on the other node removes the second spoke from this same list.
  if (link->start == this) {
    link->start = nullptr;
    if (link->finish) {
      TnodeLite* other = link->finish;
      link->finish = nullptr;
      other->deleteSpoke(link, false);
    }
  } else if (link->finish == this) {
    link->finish = nullptr;
    if (link->start) {
      TnodeLite* other = link->start;
      link->start = nullptr;
      other->deleteSpoke(link, true);
    }
  }
}

void TnodeLite::assign(const TnodeLite& source) {
  x = source.x;
  y = source.y;
  // The copied spokes point to the same links as the source's spokes.
  spokes = source.spokes;
}

// ---------------------------------------------------------------- tidying coordinates

namespace {
// The largest 32-bit unsigned value, so a clamped step number fits the uint32_t cast in snapOnto.
constexpr double gridSteps = 4294967295.0;

double snapOnto(double v, double f, double origin) {
  // f is the number of grid steps per unit, and zero marks an axis without extent, whose values
  // stay unchanged. With f = 4 and origin 10, 10.6 is 2.4 steps, rounds to 2 and returns as 10.5.
  if (!(f > 0)) return v;
  // Below 2^52, adding and taking away 2^52 rounds to the nearest whole number with halves
  // to even, as nearbyint does in the default rounding mode, without a call into the maths
  // library for every coordinate.
  const double t = f * (v - origin);
  const double whole = t >= 0 && t < 0x1p52 ? (t + 0x1p52) - 0x1p52 : std::nearbyint(t);
  double n = std::clamp(whole, 0.0, gridSteps);
  return static_cast<double>(static_cast<uint32_t>(n)) / f + origin;
}
}  // namespace

TtidyGrid::TtidyGrid(double minx, double miny, double maxx, double maxy)
    : minx(minx),
      miny(miny),
      fx(maxx != minx ? gridSteps / (maxx - minx) : 0),
      fy(maxy != miny ? gridSteps / (maxy - miny) : 0) {}

double TtidyGrid::snapx(double v) const { return snapOnto(v, fx, minx); }

double TtidyGrid::snapy(double v) const { return snapOnto(v, fy, miny); }

double TtidyGrid::step() const {
  // an axis without extent has no grid step; the other axis, or the shared tolerance, counts
  double sx = fx > 0 ? 1 / fx : 0, sy = fy > 0 ? 1 / fy : 0;
  double step = std::max(sx, sy);
  return step > 0 ? step : trig->equality;
}

double tidyCoordinates(TpolyXyValues& xy) {
  TlineMan& lm = theLineMan();
  double minx = 0, miny = 0, maxx = 0, maxy = 0;
  lm.bounds(minx, miny, maxx, maxy, xy);
  const TtidyGrid grid(minx, miny, maxx, maxy);
  // Runs backwards so that erasing a line does not shift those still to be visited.
  for (size_t k = xy.size(); k-- > 0;) {
    Txyvalues& line = xy[k];
    for (auto& p : line) {
      p.x = grid.snapx(p.x);
      p.y = grid.snapy(p.y);
    }
    // Rounding can bring neighbouring points together, so duplicates are removed afterwards, and a
    // line left with fewer than two points is dropped from the caller's list.
    lm.eliminateDuplicates(line);
    if (line.size() < 2) xy.erase(xy.begin() + k);
  }
  return grid.step();
}

// ---------------------------------------------------------------- the network

TlinksLite::TlinksLite() : levelNames(std::make_unique<TStringList>()), outer(std::make_unique<TgobArray>()) {}

TlinksLite::~TlinksLite() { clear(); }

void TlinksLite::clear() {
  links.clear();
  nodes.clear();
  captions.clear();
  seeds.clear();
  if (levelNames) levelNames->clear();
  nodeIndex.clear();
  nodeIndexValid = false;
}

void TlinksLite::buildNodeIndex() {
  nodeIndex.clear();
  const double tol = trig->equality;
  double largest = 1;
  // The cell grows with the coordinates: a largest value of 5,000,000 gives at least 0.000005,
  // even under a smaller tolerance.
  for (const auto& n : nodes) largest = std::max({largest, std::fabs(n->x), std::fabs(n->y)});
  // cells no smaller than the tolerance, and few enough to count in 64 bits
  nodeCell = std::max({tol, largest * 1e-12, 1e-12});
  for (size_t i = 0; i < nodes.size(); ++i)
    nodeIndex[cellKey(cellOf(nodes[i]->x, nodeCell), cellOf(nodes[i]->y, nodeCell))].push_back(static_cast<int32_t>(i));
  nodeIndexValid = true;
}

TnodeLite* TlinksLite::FindNode(double& x, double& y) {
  const double tol = trig->equality;
  // A cell smaller than the current tolerance would let a match lie beyond the neighbouring cells
  // searched below, so the index is rebuilt when the tolerance has grown or the point is too large
  // for the cell size.
  if (!nodeIndexValid || nodeCell < tol || nodeCell < std::max(std::fabs(x), std::fabs(y)) * 1e-12) buildNodeIndex();
  const int64_t cx = cellOf(x, nodeCell), cy = cellOf(y, nodeCell);
  int32_t best = -1;
  for (int64_t ix = cx - 1; ix <= cx + 1; ++ix)
    for (int64_t iy = cy - 1; iy <= cy + 1; ++iy) {
      auto it = nodeIndex.find(cellKey(ix, iy));
      if (it == nodeIndex.end()) continue;
      for (int32_t k : it->second) {
        // The lowest node number wins, so the answer does not depend on the order in which cells
        // are visited.
        if (best >= 0 && k >= best) continue;
        const TnodeLite& n = *nodes[k];
        if (Ttrig::equal(n.x, x, tol) && Ttrig::equal(n.y, y, tol)) best = k;
      }
    }
  if (best >= 0) {
    // The caller's coordinates are replaced by the node's, which is how addLink can move line ends
    // exactly onto their nodes.
    x = nodes[best]->x;
    y = nodes[best]->y;
    return nodes[best].get();
  }
  auto node = std::make_unique<TnodeLite>();
  node->x = x;
  node->y = y;
  nodes.push_back(std::move(node));
  // Registering the new node here keeps the index valid without a rebuild.
  nodeIndex[cellKey(cx, cy)].push_back(static_cast<int32_t>(nodes.size() - 1));
  return nodes.back().get();
}

void TlinksLite::addLink(Txyvalues&& xy, int32_t rightid, int32_t leftid, int32_t level, bool moveEnds) {
  auto link = std::make_unique<TlinkLite>();
  link->xy = std::move(xy);
  link->rightid = rightid;
  link->leftid = leftid;
  link->level = level;
  TlinkLite* l = link.get();
  // Copies, because FindNode changes its arguments; the link's own points move only when moveEnds
  // is set.
  xyrec a = l->xy.front(), b = l->xy.back();
  l->start = FindNode(a.x, a.y);
  l->finish = FindNode(b.x, b.y);
  if (moveEnds) {
    l->xy.front() = a;
    l->xy.back() = b;
  }
  l->updateBounds();
  links.push_back(std::move(link));
  // Spokes are added last because their bearings are taken from the points, which may just have
  // moved.
  l->start->add(l, true);
  l->finish->add(l, false);
}

void TlinksLite::MakeFromLines(TpolyXyValues& lines) {
  clear();
  TlineMan& lm = theLineMan();
  const double saved = trig->equality;
  // The shared tolerance becomes the grid step while nodes are matched, so ends within one step of
  // each other meet in one node. It is put back on both the normal and the exception path.
  trig->equality = tidyCoordinates(lines);
  nodeIndexValid = false;
  try {
    const size_t count = lines.size();
    for (size_t i = 0; i < count; ++i) {
      if (finishPercent != startPercent && count > 0)
        wait(startPercent + (finishPercent - startPercent) * static_cast<double>(i) / count);
      // Works on a copy, since addLink takes the points over and the caller keeps the tidied
      // lines.
      Txyvalues xy = lines[i];
      lm.eliminateDuplicates(xy);
      if (xy.size() < 2) continue;
      addLink(std::move(xy), -1, -1, 0, true);
    }
  } catch (...) {
    trig->equality = saved;
    throw;
  }
  trig->equality = saved;
  // The cells were sized for the temporary tolerance, so the next search builds them afresh.
  nodeIndexValid = false;
}

void TlinksLite::loadNodes(const Txyvalues& xy) {
  nodes.clear();
  // Nodes are not merged here: node k comes from point k, even where points coincide.
  for (const auto& p : xy) {
    auto n = std::make_unique<TnodeLite>();
    n->x = p.x;
    n->y = p.y;
    nodes.push_back(std::move(n));
  }
  nodeIndexValid = false;
}

void TlinksLite::deleteLink(TlinkLite* link) {
  std::string step = "a";
  size_t at = 0;
  try {
    // The pointer is looked up before it is used, so one that is not in the list is reported and
    // left alone.
    auto it = std::find_if(links.begin(), links.end(), [&](const auto& l) { return l.get() == link; });
    if (it == links.end()) {
      appcap("x");
      return;
    }
    at = static_cast<size_t>(it - links.begin());
    // Both nodes must let go of the link before the erase below destroys it. The nodes themselves
    // stay, even without spokes.
    link->start->deleteLink(link, true);
    step = "b";
    step = "c";
    links.erase(it);
  } catch (const std::exception&) {
    std::ostringstream msg;
    msg << "deleteLink " << step << " " << links.size() << " " << at << " " << (link ? link->xy.size() : 0);
    errmsg(msg.str());
  }
}

void TlinksLite::DeleteRedundantNodes() {
  nodeIndexValid = false;
  for (size_t k = nodes.size(); k-- > 0;) {
    TnodeLite* node = nodes[k].get();
    if (node->spokes.size() != 2) continue;
    const TspokeLite* arriving = nullptr;
    const TspokeLite* leaving = nullptr;
    for (const auto& s : node->spokes) {
      if (s.goingForward) leaving = &s;
      else arriving = &s;
    }
    // Only one arriving and one leaving link can be joined without reversing points. A ring made
    // of a single link keeps its node.
    if (!arriving || !leaving || arriving->link == leaving->link) continue;
    TlinkLite* a = arriving->link;
    TlinkLite* b = leaving->link;
    try {
      TnodeLite* far = b->finish;
      // the leaving link's points follow the arriving link's, the joint point once
      for (size_t i = 1; i < b->xy.size(); ++i) a->xy.push_back(b->xy[i]);
      a->updateBounds();
      int32_t found = -1;
      for (size_t s = 0; s < far->spokes.size(); ++s)
        if (far->spokes[s].link == b && !far->spokes[s].goingForward) {
          found = static_cast<int32_t>(s);
          // Only the link changes in this spoke: its bearing describes the last stretch, which
          // came from b, so the order at the far node still holds.
          far->spokes[s].link = a;
          break;
        }
      if (found < 0) {
        std::ostringstream msg;
        msg << "delete redundant nodes\n" << k << "\n0\n" << found << "\n" << far->spokes.size();
        yo(msg.str());
        continue;
      }
      a->finish = far;
      auto it = std::find_if(links.begin(), links.end(), [&](const auto& l) { return l.get() == b; });
      // Destroys b once its points are in a and the far node no longer refers to it. The joined
      // link keeps the ids and level of a.
      if (it != links.end()) links.erase(it);
      nodes.erase(nodes.begin() + k);
    } catch (const std::exception&) {
      yo("delete redundant nodes\n" + std::to_string(k) + "\n0\n-1\n0");
    }
  }
}

void TlinksLite::DeleteDangles() {
  nodeIndexValid = false;
  bool deleted = true;
  // Removing a link can leave its other node with a single spoke, so passes repeat until one
  // deletes no link. Nodes without spokes are removed along the way.
  while (deleted && !nodes.empty()) {
    deleted = false;
    for (size_t k = nodes.size(); k-- > 0;) {
      TnodeLite* node = nodes[k].get();
      if (node->spokes.size() == 1) {
        deleteLink(node->spokes[0].link);
        deleted = true;
      }
      if (node->spokes.empty()) nodes.erase(nodes.begin() + k);
    }
  }
}

void TlinksLite::DeleteDisabledLinks() {
  for (size_t k = links.size(); k-- > 0;)
    if (!links[k]->enabled) deleteLink(links[k].get());
  for (auto& node : nodes) {
    // Spokes are sorted, so equal bearings are neighbours. Of two links leaving in exactly the
    // same direction, the later spoke's link is deleted.
    for (size_t s = node->spokes.size(); s-- > 1;)
      if (node->spokes.at(s).bearing == node->spokes.at(s - 1).bearing) deleteLink(node->spokes.at(s).link);
  }
  // Runs last because the deletions above can leave nodes with just two spokes.
  DeleteRedundantNodes();
}

int32_t TlinksLite::hitLink(double x, double y, double snap) {
  TlineMan& lm = theLineMan();
  for (size_t k = 0; k < links.size(); ++k) {
    const TlinkLite& l = *links[k];
    // The stored box, widened by snap, rules out distant links before their points are examined.
    // The first link that matches is returned, and its index holds only until the list changes.
    if (x < l.minx - snap || x > l.maxx + snap || y < l.miny - snap || y > l.maxy + snap) continue;
    if (lm.PointOnLine(x, y, snap, l.xy)) return static_cast<int32_t>(k);
  }
  return -1;
}
