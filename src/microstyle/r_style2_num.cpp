/*
 * Counts how many styles hold each number, separately for polygons, lines, points and texts, and
 * uses the counts to find free numbers, split shared ones and renumber. A type's list is sorted by
 * x, the style number modulo 10,000, with y the count of styles holding it. setLib fills the lists
 * and remembers the library; code that changes style numbers afterwards keeps the lists in step
 * through add, or counts afresh with setLib. Apart from setLib, the methods that take a library
 * work on it directly and leave the lists alone.
 */
#include "microstyle/r_style2_library.h"

#include "microstyle/r_style2_engine.h"

#include "vector/r_Dra.h"

#include <algorithm>

namespace {

// The position of a type here is also its index in the counter arrays of renumber and renumberAll,
// so those arrays must keep the same length.
constexpr int32_t countedTypes[4] = {obPolygon, obLine, obPoint, obText};

int32_t mod10k(int32_t v) { return v % 10000; }

}  // namespace

// With fm null, eliminateDuplicates and renumberAll return at once, and renumber counts a library
// again before it uses the lists.
void TmicroNum::clear() {
  polys.clear();
  lines.clear();
  points.clear();
  textobs.clear();
  fm = nullptr;
}

Tpoints* TmicroNum::listOf(int32_t obtype) {
  switch (obtype) {
    case obPolygon: return &polys;
    case obLine: return &lines;
    case obPoint: return &points;
    case obText: return &textobs;
    default: return nullptr;
  }
}

// The binary search depends on the list staying sorted by x, so a new number goes in at the place
// found rather than at the end. Returns the entry's index.
int TmicroNum::add(Tpoints& list, int32_t value) {
  const int32_t v = mod10k(value);
  auto it = std::lower_bound(list.begin(), list.end(), v, [](const TPoint& p, int32_t x) { return p.x < x; });
  if (it != list.end() && it->x == v) {
    ++it->y;
    return static_cast<int>(it - list.begin());
  }
  it = list.insert(it, TPoint{v, 1});
  return static_cast<int>(it - list.begin());
}

// A type without a list gives 0, which is also the index of a first entry.
int TmicroNum::add(int32_t obtype, int32_t value) {
  Tpoints* list = listOf(obtype);
  return list ? add(*list, value) : 0;
}

// The number is reduced as in add, so 10005 is counted together with 5.
int32_t TmicroNum::styleCount(int32_t obtype, int32_t value) {
  Tpoints* list = listOf(obtype);
  if (!list) return 0;
  const int32_t v = mod10k(value);
  auto it = std::lower_bound(list->begin(), list->end(), v, [](const TPoint& p, int32_t x) { return p.x < x; });
  return it != list->end() && it->x == v ? it->y : 0;
}

bool TmicroNum::numExists(int32_t obtype, int32_t value) { return styleCount(obtype, value) > 0; }

void TmicroNum::setLib(TmicroLibrary* lib) {
  polys.clear();
  lines.clear();
  points.clear();
  textobs.clear();
  fm = lib;
  if (!lib) return;
  lib->fDuplicates = false;
  // The counts must be complete before the marks are set: during the first pass an early style
  // would still look unique although a later one shares its number.
  for (auto& it : lib->a) add(it->obtype, it->UserStyleNum);
  for (auto& it : lib->a) {
    it->unique = listOf(it->obtype) != nullptr && isUnique(it->obtype, it->UserStyleNum);
    if (!it->unique) lib->fDuplicates = true;
  }
}

// Items before firstUserIndex are left out here, whereas setLib counts the whole library.
int32_t TmicroNum::typeCount(const TmicroLibrary& lib, int32_t obtype) {
  int32_t n = 0;
  for (int i = lib.firstUserIndex(); i < lib.getcount(); ++i)
    if (lib.getItem(i)->obtype == obtype) ++n;
  return n;
}

int32_t TmicroNum::nextFreeNumber(int32_t obtype, int32_t minNewNumber) {
  const int32_t min = mod10k(minNewNumber);
  Tpoints* list = listOf(obtype);
  if (!list || list->empty()) return min;
  const int32_t n = static_cast<int32_t>(list->size());
  // The entries are distinct and ascending, so for numbers from 0 up a last one equal to the size
  // less one means there is no gap. With 0, 1 and 2 held, a minimum of 1 gives 3 and a minimum of
  // 10 gives 10.
  if (list->back().x == n - 1) return std::max(n, min);
  int32_t previous = -1;
  for (const TPoint& p : *list) {
    if (previous < min && min < p.x) return previous + 1;
    previous = p.x;
  }
  if (min > list->back().x) return min;
  // the minimum itself is held: the first number above it that no style holds
  int32_t v = min;
  // One pass is enough because the list ascends: with 0, 3, 4 and 7 held and a minimum of 3, v
  // moves to 4, then 5, and stays there.
  for (const TPoint& p : *list)
    if (p.x == v) ++v;
  return v;
}

// Needs no counts, at the price of scanning the library for each candidate. If all 10,000
// candidates are held, the first is returned although it is taken.
int32_t TmicroNum::nextFreeNumber(const TmicroLibrary& lib, int32_t obtype, int32_t minNewNumber) {
  const int32_t first = mod10k(minNewNumber);
  for (int32_t v = first; v < first + 10000; ++v) {
    bool held = false;
    for (auto& it : lib.a)
      if (it->obtype == obtype && it->UserStyleNum == v) {
        held = true;
        break;
      }
    if (!held) return v;
  }
  return first;
}

void TmicroNum::eliminateDuplicates(int32_t minNewNumber) {
  if (!fm) return;
  for (int32_t type : countedTypes) {
    Tpoints& list = *listOf(type);
    // Collected beforehand because add inserts into the list and would invalidate a loop running
    // over it.
    std::vector<int32_t> shared;
    for (const TPoint& p : list)
      if (p.y > 1) shared.push_back(p.x);
    for (int32_t number : shared) {
      for (auto& it : fm->a) {
        if (it->obtype != type || it->UserStyleNum != number) continue;
        // The count drops with each style moved, so the last holder keeps the number: of three
        // styles numbered 5, with a minimum of 100, the first becomes 100, the second 101 and the
        // third stays 5.
        if (styleCount(type, number) <= 1) break;
        // the lowest number from the minimum that no style holds, so the new one is never
        // shared; numbers count modulo 10,000, so a type holding all of them keeps its duplicate
        int32_t v = minNewNumber;
        const int32_t limit = minNewNumber + 10000;
        while (v < limit && numExists(type, v)) ++v;
        if (v >= limit) break;
        it->UserStyleNum = v;
        it->unique = true;
        add(list, v);
        for (TPoint& p : list)
          if (p.x == mod10k(number)) --p.y;
      }
    }
  }
  fm->fDuplicates = false;
}

// Priority 0 numbers the styles in sequence from the minimum whatever else holds those numbers, 1
// gives them free numbers, and 2 gives them the sequence and moves other holders away. Another
// value changes no number.
void TmicroNum::renumber(const TmicroArray& items, int32_t minNewNumber, int32_t priority) {
  if (items.getcount() == 0) return;
  const int32_t min = mod10k(minNewNumber);
  int32_t counters[4] = {min, min, min, min};
  auto counterOf = [&](int32_t type) -> int32_t* {
    for (int k = 0; k < 4; ++k)
      if (countedTypes[k] == type) return &counters[k];
    return nullptr;
  };
  // the library of the first style's engine (the counted one for a style without an engine),
  // counted when nothing was counted yet
  TmicroLibrary* lib = items.getItem(0)->ms ? items.getItem(0)->ms->microLibrary.get() : fm;
  if (!lib) return;
  if (!fm) setLib(lib);
  for (TmicroLibraryItem* it : items.items) {
    int32_t* counter = counterOf(it->obtype);
    if (!counter) continue;
    switch (priority) {
      case 0: it->UserStyleNum = (*counter)++; break;
      case 1:
        it->UserStyleNum = nextFreeNumber(it->obtype, min);
        // held from now on, so the next style of the call gets a number of its own
        add(it->obtype, it->UserStyleNum);
        break;
      case 2: {
        bool taken = false;
        int32_t moveTo = 0;
        for (auto& other : lib->a) {
          if (other.get() == it || other->obtype != it->obtype || other->UserStyleNum != *counter) continue;
          if (!taken) {
            // Other holders of the number move together to one free number. With 3 and 10 held,
            // giving 10 to the style numbered 3 sends the old 10 to 0.
            moveTo = nextFreeNumber(it->obtype, 0);
            taken = true;
          }
          other->UserStyleNum = moveTo;
          add(it->obtype, moveTo);
        }
        it->UserStyleNum = (*counter)++;
        break;
      }
      default: break;
    }
  }
  // The numbers left behind were not taken out of the lists, so the library is counted afresh.
  setLib(lib);
}

// Serials count styles of the type from 0: firstSerial 2, count 3 and firstNum 50 give the third
// to fifth styles 50, 51 and 52.
void TmicroNum::renumber(TmicroLibrary& lib, int32_t obtype, int32_t firstSerial, int32_t firstNum, int32_t count) {
  int32_t serial = 0, num = mod10k(firstNum);
  for (int i = lib.firstUserIndex(); i < lib.getcount(); ++i) {
    TmicroLibraryItem& it = *lib.getItem(i);
    if (it.obtype != obtype) continue;
    if (serial >= firstSerial && serial < firstSerial + count) it.UserStyleNum = num++;
    ++serial;
  }
}

void TmicroNum::renumberAll() {
  if (!fm) return;
  int32_t next[4] = {0, 0, 0, 0};
  for (auto& it : fm->a)
    for (int k = 0; k < 4; ++k)
      if (countedTypes[k] == it->obtype) it->UserStyleNum = next[k]++;
  setLib(fm);
}

// Sorted styles go back into the places their type already held, so other types do not move.
// Places 4, 6 and 9 with numbers 7, 2 and 5 end up holding 2, 5 and 7; equal numbers keep their
// order.
void TmicroNum::reorder(TmicroLibrary& lib, int32_t obtype) {
  std::vector<int> places;
  std::vector<std::unique_ptr<TmicroLibraryItem>> taken;
  for (int i = lib.firstUserIndex(); i < lib.getcount(); ++i)
    if (lib.a[static_cast<size_t>(i)]->obtype == obtype) {
      places.push_back(i);
      taken.push_back(std::move(lib.a[static_cast<size_t>(i)]));
    }
  std::stable_sort(taken.begin(), taken.end(),
                   [](const auto& x, const auto& y) { return x->UserStyleNum < y->UserStyleNum; });
  for (size_t k = 0; k < places.size(); ++k) lib.a[static_cast<size_t>(places[k])] = std::move(taken[k]);
}

// Raises the library's flag on the first repeat but does not lower it; the overload for all four
// types sets it either way.
bool TmicroNum::duplicatesExist(TmicroLibrary& lib, int32_t obtype) {
  if (lib.getcount() < 2) return false;
  std::vector<int32_t> seen;
  for (int i = lib.firstUserIndex(); i < lib.getcount(); ++i) {
    const TmicroLibraryItem& it = *lib.getItem(i);
    if (it.obtype != obtype) continue;
    if (std::find(seen.begin(), seen.end(), it.UserStyleNum) != seen.end()) {
      lib.fDuplicates = true;
      return true;
    }
    seen.push_back(it.UserStyleNum);
  }
  return false;
}

bool TmicroNum::duplicatesExist(TmicroLibrary& lib) {
  if (lib.getcount() < 2) return false;
  bool result = false;
  for (int32_t type : countedTypes)
    if (duplicatesExist(lib, type)) {
      result = true;
      break;
    }
  lib.fDuplicates = result;
  return result;
}
