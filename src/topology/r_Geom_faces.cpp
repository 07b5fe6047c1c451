// Faces traced from the line network: every side of every link is walked, turning at each
// node onto the next spoke anticlockwise from the one arrived by (the sharpest right turn),
// so that the face being traced lies on the walk's right.
#include "geometry/r_Geom.h"
#include "geometry/r_base_trig.h"
#include "topology/r_Geom_links.h"

#include "platform/p_strings.h"

#include <algorithm>
#include <cmath>
#include <exception>

bool pointInRing(double x, double y, const Txyvalues& ring) {
  if (ring.size() < 2) return false;
  const double eq = trig->equality;
  bool inside = false;
  for (size_t n = 0; n + 1 < ring.size(); ++n) {
    const double x1 = ring[n].x, y1 = ring[n].y, x2 = ring[n + 1].x, y2 = ring[n + 1].y;
    if (x1 == x2) {
      if (std::fabs(x1 - x) <= eq && std::min(y1, y2) - eq <= y && y <= std::max(y1, y2) + eq) return false;
      continue;
    }
    const double lo = std::min(x1, x2), hi = std::max(x1, x2);
    if (x < lo - eq || x > hi + eq) continue;
    const double yc = y1 + (y2 - y1) * (x - x1) / (x2 - x1);
    if (std::fabs(yc - y) <= eq) return false;   // on the edge
    if (!(lo <= x && x < hi)) continue;
    if (yc > y) inside = !inside;
  }
  return inside;
}

bool pointInPolygon(double x, double y, const TpolyXyValues& parts) {
  if (parts.empty() || !pointInRing(x, y, parts[0])) return false;
  for (size_t k = 1; k < parts.size(); ++k)
    if (pointInRing(x, y, parts[k])) return false;
  return true;
}

namespace {
// Sorts numbers ascending (work is scratch space); numbers that are not all finite, or that
// lie too far apart to subtract, are left to a general sort. Each number goes to one of about
// twice as many buckets as there are numbers by its place between the least and the greatest;
// the bucket number never falls as the number rises, so after the buckets are laid out in
// order only neighbours within a bucket can be out of order, and a pass of insertion sort
// finishes. Vertex heights spread over a ring's height, so the buckets hold few each and the
// sort takes no comparison that the processor would mispredict half the time.
void sortHeights(Tdlist& v, Tdlist& work) {
  const size_t n = v.size();
  if (n < 2) return;
  double lo = v[0], hi = v[0];
  bool finite = true;
  for (double d : v) {
    lo = std::min(lo, d), hi = std::max(hi, d);
    finite &= std::isfinite(d);
  }
  const double range = hi - lo;
  if (!finite || !(range > 0) || !std::isfinite(range)) {
    std::sort(v.begin(), v.end());
    return;
  }
  const size_t buckets = 2 * n;
  const double scale = static_cast<double>(buckets) / range;
  thread_local std::vector<uint32_t> start, slot;
  start.assign(buckets + 1, 0);
  slot.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const double f = (v[i] - lo) * scale;
    const size_t b = std::min(static_cast<size_t>(f), buckets - 1);
    slot[i] = static_cast<uint32_t>(b);
    ++start[b + 1];
  }
  for (size_t b = 0; b < buckets; ++b) start[b + 1] += start[b];
  work.resize(n);
  for (size_t i = 0; i < n; ++i) work[start[slot[i]]++] = v[i];
  // numbers crowded into few buckets would make the insertion quadratic: past a bound on
  // the moves the rest is left to a general sort
  size_t moves = 0;
  for (size_t i = 1; i < n; ++i) {
    const double d = work[i];
    size_t j = i;
    while (j > 0 && d < work[j - 1]) {
      work[j] = work[j - 1];
      --j;
    }
    work[j] = d;
    moves += i - j;
    if (moves > 8 * n) {
      std::sort(work.begin(), work.end());
      break;
    }
  }
  v.swap(work);
}
}  // namespace

bool interiorPoint(const TpolyXyValues& parts, double& x, double& y) {
  // Rows through vertices would give points on the boundary: the row is taken half way
  // between two vertex heights, through the middle and through the widest gaps, and the
  // point is the middle of the widest stretch inside on any of them.
  // the lists are kept from call to call: a face's seed is looked for once per face
  thread_local Tdlist ys, xs;
  thread_local std::vector<std::pair<double, size_t>> gaps;
  thread_local std::vector<size_t> rows;
  thread_local std::vector<const xyrec*> crossing;
  gaps.clear();
  rows.clear();
  size_t points = 0;
  for (const auto& ring : parts) points += ring.size();
  ys.resize(points);
  {
    double* out = ys.data();
    for (const auto& ring : parts)
      for (const auto& p : ring) *out++ = p.y;
  }
  if (ys.empty()) return false;
  // room for every segment, of which each row keeps those it crosses
  crossing.resize(points);
  sortHeights(ys, xs);
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  if (ys.size() < 2) {
    x = parts[0][0].x;
    y = parts[0][0].y;
    return false;
  }
  const double middle = (ys.front() + ys.back()) / 2;
  for (size_t k = 0; k + 1 < ys.size(); ++k) gaps.emplace_back(ys[k + 1] - ys[k], k);
  auto mid = std::upper_bound(ys.begin(), ys.end(), middle);
  rows.push_back(static_cast<size_t>(std::clamp<std::ptrdiff_t>(mid - ys.begin() - 1, 0, ys.size() - 2)));
  const size_t tries = std::min<size_t>(4, gaps.size());
  std::partial_sort(gaps.begin(), gaps.begin() + tries, gaps.end(),
                    [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t k = 0; k < tries; ++k) rows.push_back(gaps[k].second);
  double bestWidth = -1;
  for (size_t r = 0; r < rows.size(); ++r) {
    const size_t row = rows[r];
    // a row tried before finds no wider stretch the second time
    if (std::find(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(r), row) != rows.begin() + static_cast<std::ptrdiff_t>(r))
      continue;
    const double ry = (ys[row] + ys[row + 1]) / 2;
    xs.clear();
    // each segment's start is written and kept when the row crosses it, without a branch on
    // the outcome; the crossings are then computed in order
    size_t found = 0;
    const xyrec** out = crossing.data();
    for (const auto& ring : parts) {
      const xyrec* q = ring.data();
      for (size_t i = 0; i + 1 < ring.size(); ++i) {
        out[found] = q + i;
        found += static_cast<size_t>((q[i].y > ry) != (q[i + 1].y > ry));
      }
    }
    for (size_t k = 0; k < found; ++k) {
      const xyrec& a = out[k][0];
      const xyrec& b = out[k][1];
      xs.push_back(a.x + (b.x - a.x) * (ry - a.y) / (b.y - a.y));
    }
    std::sort(xs.begin(), xs.end());
    for (size_t k = 0; k + 1 < xs.size(); k += 2) {
      double w = xs[k + 1] - xs[k];
      if (w > bestWidth) {
        bestWidth = w;
        x = (xs[k] + xs[k + 1]) / 2;
        y = ry;
      }
    }
  }
  return bestWidth >= 0;
}

void TtracedFace::seed(double& x, double& y) {
  if (!hasSeed) {
    if (!interiorPoint(parts, seedx, seedy) && !parts.empty() && !parts[0].empty()) {
      seedx = parts[0][0].x;
      seedy = parts[0][0].y;
    }
    hasSeed = true;
  }
  x = seedx;
  y = seedy;
}

void TtracedFace::updateBounds() {
  bool first = true;
  for (const auto& part : parts)
    for (const auto& p : part) {
      if (first) {
        minx = maxx = p.x;
        miny = maxy = p.y;
        first = false;
        continue;
      }
      minx = std::min(minx, p.x), maxx = std::max(maxx, p.x);
      miny = std::min(miny, p.y), maxy = std::max(maxy, p.y);
    }
}

namespace {
// the next spoke after arriving at the node along the link (moving forward or not): the
// spoke before the arriving one in bearing order, passing over disabled links and links of
// a higher level
const TspokeLite* nextSpoke(const TnodeLite* node, const TlinkLite* link, bool forward, int32_t level) {
  const auto& spokes = node->spokes;
  const int32_t n = static_cast<int32_t>(spokes.size());
  if (n == 0) return nullptr;
  int32_t k = n - 1;
  for (int32_t i = 0; i < n; ++i)
    if (spokes[i].link == link && spokes[i].goingForward == !forward) {
      k = i;
      break;
    }
  for (int32_t step = 0; step < n; ++step) {
    k = (k - 1 + n) % n;
    const TspokeLite& s = spokes[k];
    if (!s.link->enabled || s.link->level > level) continue;
    return &s;
  }
  return nullptr;
}
}  // namespace

void TlinksLite::traceLoop(size_t start, bool forward, int32_t level, TwalkLoop& loop) {
  loop.ring.clear();
  loop.sides.clear();
  TlinkLite* s = links[start].get();
  if (forward) s->rightUsed = true;
  else s->leftUsed = true;
  loop.id = forward ? s->rightid : s->leftid;
  TlinkLite* cur = s;
  bool fwd = forward;
  TnodeLite* node = forward ? s->finish : s->start;
  // every step marks a side, so a walk never takes more steps than there are sides
  const size_t maxSteps = 2 * links.size() + 2;
  for (size_t steps = 0; steps < maxSteps && node; ++steps) {
    const Txyvalues& xy = cur->xy;
    const size_t n = xy.size();
    for (size_t i = 0; i < n; ++i) {
      const xyrec& p = fwd ? xy[i] : xy[n - 1 - i];
      if (i == 0 && !loop.ring.empty() && loop.ring.back() == p) continue;
      loop.ring.push_back(p);
    }
    loop.sides.emplace_back(cur->index, fwd);
    const TspokeLite* spoke = nextSpoke(node, cur, fwd, level);
    if (!spoke) break;
    TlinkLite* next = spoke->link;
    const bool nextForward = spoke->goingForward;
    if (next == s && nextForward == forward) break;
    bool& used = nextForward ? next->rightUsed : next->leftUsed;
    if (used) break;
    used = true;
    node = nextForward ? next->finish : next->start;
    cur = next;
    fwd = nextForward;
  }
}

void TlinksLite::makepolys(int32_t level) {
  TlineMan& lm = theLineMan();
  const int32_t traced = level == -2 ? 0 : level;
  // level -2 traces level 0 but keeps the labels of the levels above
  if (level == 0) captions.clear();
  if (level >= 0) {
    for (auto& l : links) {
      l->rightUsed = level < l->level;
      l->leftUsed = l->leftid < 0 || level < l->level;
    }
  } else if (level != -2) {
    for (auto& l : links) l->rightUsed = l->leftUsed = false;
  }
  for (size_t k = 0; k < links.size(); ++k) {
    links[k]->rightIndex = links[k]->leftIndex = -1;
    links[k]->index = static_cast<int32_t>(k);
  }
  const bool toOuter = traced < 0;
  if (!toOuter && faceLists.size() < static_cast<size_t>(traced) + 1) faceLists.resize(traced + 1);
  std::vector<TtracedFace>& target = toOuter ? outerFaces : faceLists[traced];
  target.clear();
  std::vector<TtracedFace> outers;
  // the walk's buffers are the network's, kept from one tracing to the next
  TwalkLoop& loop = walk;
  int32_t lastPercent = -1;
  auto keep = [&](TwalkLoop& w) {
    double a = lm.area(w.ring);
    if (a == 0) return;
    std::vector<TtracedFace>& list = a > 0 ? target : outers;
    TtracedFace f;
    if (a < 0) std::reverse(w.ring.begin(), w.ring.end());
    f.area = std::fabs(a);
    f.dataid = w.id;
    // a copy of its own size: the walk's buffer is kept for the next loop, so that tracing
    // does not grow a fresh ring point by point for every face
    f.parts.emplace_back(w.ring.begin(), w.ring.end());
    f.sides.reserve(w.sides.size());
    const int32_t at = static_cast<int32_t>(list.size());
    for (const auto& [index, fwd] : w.sides) {
      TlinkLite& l = *links[index];
      if (fwd) l.rightIndex = at;
      else l.leftIndex = at;
      f.sides.push_back((fwd ? "+" : "-") + std::to_string(index));
    }
    f.updateBounds();
    list.push_back(std::move(f));
  };
  for (size_t k = 0; k < links.size(); ++k) {
    TlinkLite& l = *links[k];
    if (!l.enabled) continue;
    int32_t percent = links.empty() ? 0 : static_cast<int32_t>(std::nearbyint(k * 100.0 / links.size()));
    if (percent != lastPercent) {
      setpercent(percent);
      lastPercent = percent;
    }
    if (!l.rightUsed) {
      traceLoop(k, true, traced, loop);
      keep(loop);
    }
    if (!l.leftUsed) {
      traceLoop(k, false, traced, loop);
      keep(loop);
    }
  }
  // outer boundaries: the outer loops that lie in no other outer loop
  outerFaces.clear();
  // Each outer loop's seed point, as a polygon object's own, is found when first needed, once:
  // a single outer loop lies in no other, so it needs none.
  auto outerSeed = [&](size_t i) {
    TtracedFace& loopFace = outers[i];
    if (!loopFace.hasSeed) {
      double x = 0, y = 0;
      lm.seedPoint(x, y, loopFace.parts);
      loopFace.seedx = x;
      loopFace.seedy = y;
      loopFace.hasSeed = true;
    }
    return xyrec{loopFace.seedx, loopFace.seedy};
  };
  for (size_t i = 0; i < outers.size(); ++i) {
    bool insideOther = false;
    if (outers.size() > 1) {
      const auto [sx, sy] = outerSeed(i);
      for (size_t j = 0; j < outers.size() && !insideOther; ++j) {
        if (j == i) continue;
        const TtracedFace& o = outers[j];
        if (!Ttrig::inBox(sx, sy, o.minx, o.miny, o.maxx, o.maxy)) continue;
        insideOther = lm.inPolygon(sx, sy, o.parts);
      }
    }
    if (!insideOther) {
      TtracedFace copy;
      copy.parts = outers[i].parts;
      copy.area = outers[i].area;
      copy.dataid = outers[i].dataid;
      // the bounds of the same points
      copy.minx = outers[i].minx, copy.miny = outers[i].miny;
      copy.maxx = outers[i].maxx, copy.maxy = outers[i].maxy;
      outerFaces.push_back(std::move(copy));
    }
  }
  if (traced >= 0) {
    // each outer loop becomes a hole of the smallest face around it
    std::vector<int32_t> parent(outers.size(), -1);
    for (size_t i = 0; i < outers.size(); ++i) {
      try {
        TtracedFace& o = outers[i];
        if (!(o.area > 0)) continue;
        const double least = o.area * 1.000001;
        if (std::none_of(target.begin(), target.end(), [&](const TtracedFace& face) { return face.area > least; }))
          continue;
        // the seed point for irregular shapes; a loop without one keeps no parent
        double sx = 0, sy = 0;
        if (!lm.seedPoint(sx, sy, o.parts, true)) continue;
        double best = 0;
        for (size_t f = 0; f < target.size(); ++f) {
          const TtracedFace& face = target[f];
          if (!(face.area > least)) continue;
          if (parent[i] >= 0 && !(face.area < best)) continue;
          if (!Ttrig::inBox(sx, sy, face.minx, face.miny, face.maxx, face.maxy)) continue;
          if (!lm.inPolygon(sx, sy, face.parts)) continue;
          parent[i] = static_cast<int32_t>(f);
          best = face.area;
        }
      } catch (const std::exception&) {
        // a loop whose interior cannot be found keeps no parent
      }
    }
    for (size_t i = 0; i < outers.size(); ++i) {
      const int32_t p = parent[i];
      if (p >= 0) {
        Txyvalues hole = outers[i].parts[0];
        std::reverse(hole.begin(), hole.end());
        target[p].parts.push_back(std::move(hole));
        target[p].hasSeed = false;
      }
      for (const std::string& side : outers[i].sides) {
        const int32_t index = std::stoi(side.substr(1));
        if (side[0] == '+') links[index]->rightIndex = p;
        else links[index]->leftIndex = p;
      }
    }
  }
  if (traced > 0 && !target.empty()) {
    for (size_t f = 0; f < target.size(); ++f) {
      TtracedFace& face = target[f];
      face.index = static_cast<int32_t>(f);
      // the label stands at the polygon's seed point, as a polygon object's own seed is found
      double sx = 0, sy = 0;
      lm.seedPoint(sx, sy, face.parts);
      face.state = traced;
      pendingFace = &face;
      if (onNeedCaption) onNeedCaption(&face);
      pendingFace = nullptr;
      face.state = 0;
      if (face.caption.empty()) continue;
      bool known = std::any_of(captions.begin(), captions.end(),
                               [&](const auto& c) { return c->x == sx && c->y == sy; });
      if (known) continue;
      auto c = std::make_unique<TcaptionLite>();
      c->x = sx, c->y = sy, c->area = face.area, c->level = traced, c->caption = face.caption;
      captions.push_back(std::move(c));
    }
  }
}

const std::vector<TtracedFace>& TlinksLite::traceAllFaces(bool withDangles) {
  if (faceLists.empty()) faceLists.resize(1);
  fmaxLevel = 0;
  for (auto& l : links) {
    l->level = 0;
    l->rightUsed = l->leftUsed = false;
  }
  if (!withDangles) {
    bool marked = true;
    while (marked && !nodes.empty()) {
      marked = false;
      for (size_t k = nodes.size(); k-- > 0;) {
        const TnodeLite& n = *nodes[k];
        int32_t count = 0;
        TlinkLite* only = nullptr;
        for (const auto& s : n.spokes)
          if (s.link->level == 0) {
            ++count;
            only = s.link;
          }
        if (count == 1) {
          only->level = 1;
          only->rightUsed = only->leftUsed = true;
          marked = true;
        }
      }
    }
  }
  makepolys(-2);
  if (!withDangles)
    for (auto& l : links)
      if (l->rightIndex == -1 && l->leftIndex == -1) l->level = -1;
  return faceLists[0];
}

const std::vector<TtracedFace>& TlinksLite::tracedFaces(int32_t level) const {
  static const std::vector<TtracedFace> none;
  if (level < 0 || static_cast<size_t>(level) >= faceLists.size()) return none;
  return faceLists[level];
}

std::vector<TtracedFace>& TlinksLite::tracedFaces(int32_t level) {
  if (level < 0) level = 0;
  if (faceLists.size() < static_cast<size_t>(level) + 1) faceLists.resize(level + 1);
  return faceLists[level];
}

const std::vector<TtracedFace>& TlinksLite::traceLevelZero() {
  for (auto& l : links) l->level = 0;
  makepolys(0);
  return tracedFaces(0);
}

void TlinksLite::RemakeLinkLevels() {
  fmaxLevel = -1;
  if (links.empty() || !onNeedLevel) return;
  for (auto& l : links) {
    onNeedLevel(l.get());
    fmaxLevel = std::max(fmaxLevel, l->level);
  }
}

void TlinksLite::Remake() {
  RemakeLinkLevels();
  if (fmaxLevel < 0) return;
  if (faceLists.size() < static_cast<size_t>(fmaxLevel) + 1) faceLists.resize(fmaxLevel + 1);
  for (auto& list : faceLists) list.clear();
  const int32_t levels = fmaxLevel + 1;
  for (int32_t level = 0; level <= fmaxLevel; ++level) {
    startPc = static_cast<int32_t>(std::nearbyint(level * 100.0 / levels));
    finishPC = static_cast<int32_t>(std::nearbyint((level + 1) * 100.0 / levels));
    makepolys(level);
  }
  for (int32_t level = 0; level <= fmaxLevel; ++level) syncFaceList(level);
  startPc = 0;
  finishPC = 100;
  os->minPercent = 0;
  os->maxPercent = 100;
}

void TlinksLite::SaveAsLines(TpolyXyValues& lines, bool justEnabled) {
  lines.clear();
  for (const auto& l : links) lines.push_back(justEnabled && !l->enabled ? Txyvalues{} : l->xy);
}

void TlinksLite::SaveExternalLines(TpolyXyValues& lines) {
  lines.clear();
  for (const auto& l : links)
    if ((l->rightIndex == -1) != (l->leftIndex == -1)) lines.push_back(l->xy);
}

std::string TlinksLite::levelName(int32_t index, int32_t level) const {
  // an index past the list (a polygon the names were not given for) has no name either
  if (index < 0 || !levelNames || index >= levelNames->count()) return "";
  std::string rest = (*levelNames)[index];
  std::string joined;
  // always `level` fields: a name with fewer has empty ones ("A" at level 2 is "A|")
  for (int32_t k = 0; k < level; ++k) {
    std::string field = Tos::GetnextEx(rest, '|');
    if (k > 0) joined += "|";
    joined += field;
  }
  return joined;
}
