/*
 * Fills, copies and filters the hits of a pick. A list entry pairs a plain pointer with an
 * optional owning one, so made, adopted and borrowed records are searched alike through rec, while
 * removing an entry frees just what the list owns.
 */
#include "geometry/r_base_hits.h"

void Thitrec::clear() {
  xy.clear();
  allhits.clear();
  closest = 0;
  hittype = 0;
  uid = -1;
  obType = 0;
}

void Thitrec::assign(const Thitrec& source) {
  x = source.x;
  y = source.y;
  u = source.u;
  hittype = source.hittype;
  vertex = source.vertex;
  loop = source.loop;
  index = source.index;
  uid = source.uid;
  obType = source.obType;
  closest = source.closest;
  xy = source.xy;
  allhits = source.allhits;
}

bool ThitList::owns() const {
  for (const auto& e : a)
    if (e.owned) return true;
  return false;
}

int ThitList::add() {
  Entry e;
  e.owned = std::make_unique<Thitrec>();
  // The record lives on the heap, so rec stays valid when the vector moves its entries.
  e.rec = e.owned.get();
  a.push_back(std::move(e));
  return count() - 1;
}

int ThitList::add(Thitrec* h) {
  Entry e;
  e.rec = h;
  a.push_back(std::move(e));
  return count() - 1;
}

void ThitList::clear() {
  a.clear();
  isAnEnd = false;
}

void ThitList::deleteAt(int index) {
  a.erase(a.begin() + index);
}

void ThitList::assign(ThitList& source, bool clearSource) {
  clear();
  append(source, clearSource);
}

void ThitList::append(ThitList& source, bool clearSource) {
  if (source.a.empty()) return;
  // the source's count is taken once: a list appended to itself gains a copy of each hit
  const size_t n = source.a.size();
  a.reserve(a.size() + n);
  for (size_t i = 0; i < n; ++i) {
    Entry& s = source.a[i];
    Entry e;
    if (clearSource) {
      // the record itself moves over, with its ownership
      e.rec = s.rec;
      // A borrowed record has a null owner here and stays borrowed in the new list.
      e.owned = std::move(s.owned);
    } else {
      e.owned = std::make_unique<Thitrec>();
      e.owned->assign(*s.rec);
      e.rec = e.owned.get();
    }
    a.push_back(std::move(e));
  }
  // Read before source.clear() resets it; an empty source returned earlier and leaves the flag
  // alone.
  isAnEnd = source.isAnEnd;
  if (clearSource) source.clear();
}

int ThitList::IndexOf(int32_t uid) const {
  for (int i = 0; i < count(); ++i)
    if (a[i].rec->uid == uid) return i;
  return -1;
}

bool ThitList::inList(int32_t index) const {
  for (const auto& e : a)
    if (e.rec->index == index) return true;
  return false;
}

bool ThitList::IncludesObType(int32_t obType) const {
  for (const auto& e : a)
    if (e.rec->obType == obType) return true;
  return false;
}

void ThitList::PurgeAllBut(int32_t obType) {
  // Going backwards, an erase shifts only entries already checked.
  for (int i = count() - 1; i >= 0; --i)
    if (a[i].rec->obType != obType) deleteAt(i);
}

void ThitList::PurgeAllButCommonest() {
  auto countOf = [this](int32_t t) {
    int n = 0;
    for (const auto& e : a) n += e.rec->obType == t ? 1 : 0;
    return n;
  };
  int32_t best = 20;
  int bestCount = countOf(20);
  for (int32_t t : {2, 1, 6}) {
    int n = countOf(t);
    // With three hits each of types 20 and 2 and one of type 1, type 2 wins. If none of the four
    // types occurs, the zero counts tie through to 6 and the list ends empty.
    if (n >= bestCount) {
      best = t;
      bestCount = n;
    }
  }
  PurgeAllBut(best);
}
