// Tutil: typed operations on the coordinate arrays. Every operation works on the lists the
// caller passes; the one switch `allowduplicates` decides whether a point list may hold two
// equal consecutive points.
#pragma once
#include "geometry/r_base_coords.h"
#include "platform/p_types.h"
#include "services/r_base.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class Tutil : public TObject {
public:
  Tutil() = default;

  // When false (always, outside one call of addSorted), adding a point equal to a list's
  // last point adds nothing.
  bool allowduplicates = false;

  // ---- clear: empties the list (inner lists go with it)
  template <class T>
  void clear(std::vector<T>& list) { list.clear(); }

  // ---- copy: target becomes an independent copy of source, nested lists included
  template <class T>
  void copy(const std::vector<T>& source, std::vector<T>& target) {
    if (&source != &target) target = source;
  }

  // ---- delete: removes the element at index; an index outside the list changes nothing
  template <class T>
  void deleteAt(std::vector<T>& list, int index) {
    if (index < 0 || index >= static_cast<int>(list.size())) return;
    list.erase(list.begin() + index);
  }

  // ---- insert: the new element goes to position prior + 1 (prior = -1 inserts at the
  // front). For point lists and rings, prior >= count - 1 hands over to add, so the
  // duplicate rule applies there and nowhere else.
  void insert(Tpoints& list, int prior, int32_t x, int32_t y);
  void insert(Txyvalues& list, int prior, double x, double y);
  void insert(Txyzvalues& list, int prior, double x, double y, double z);
  void insert(TpolyXyValues& list, int prior, const Txyvalues& xy);
  // prior must lie in -1 .. count - 1; count - 1 appends
  void insert(TiList& list, int prior, int32_t value);
  void insert(Tdlist& list, int prior, double value);

  // ---- add: appends and returns the new index; a refused duplicate returns the last index
  int add(TiList& list, int32_t value);
  int add(TcList& list, uint32_t value);
  int add(Tdlist& list, double value);
  int add(Txyvalues& list, double x, double y);
  int add(Txyvalues& list, const xyrec& xy) { return add(list, xy.x, xy.y); }
  // refused when both differences from the last point are strictly below tolerance
  int add(Txyvalues& list, double x, double y, double tolerance);
  int add(Txyzvalues& list, double x, double y, double z);
  int add(Tpoints& list, int32_t x, int32_t y);
  int add(TpolyXyValues& list, const Txyvalues& xy);
  void add(TpolyXyValues& list, const Txyvalues& xy, bool reverse);
  void add(TpolyXyValues& list, const TpolyXyValues& xy);
  // lengthens the list with empty rings until ring index exists, then adds the point to it
  void add(TpolyXyValues& list, int index, double x, double y);
  void add(TpolyPolyXYvalues& list, const TpolyXyValues& xy);
  void add(TpolyXyzValues& list, const Txyzvalues& xyz);
  int add(TpolyIlist& list, const TiList& value);
  void add(TpolyPoints& list, const Tpoints& xy);
  void add(TpolyPoints& list, const Tpoints& xy, bool reverse);

  // ---- addSorted: linear scan from index 0; ties go after the equal elements
  int addSorted(Tdlist& list, double value, bool lowestFirst);
  int addSorted(Tdlist& list, double value, bool lowestFirst, bool allowDuplicates);
  int addSorted(TiList& list, int32_t value, bool lowestFirst);
  // refusing a value already present answers its index
  int addSorted(TiList& list, int32_t value, bool lowestFirst, bool allowDuplicates);
  // sorted by z ascending
  int addSorted(Txyzvalues& xyu, double x, double y, double u);
  // sorted by y: the key travels in the second coordinate
  int addSorted(Txyvalues& xu, double x, double u);
  int addSorted(Txyvalues& xu, double x, double u, bool allowDuplicates);
  int addSorted(Txyvalues& xu, double x, double u, bool lowestFirst, bool allowDuplicates);
  // sorted by x ascending
  int addSorted(Tpoints& pt, int32_t x, int32_t y);

  // ---- inList / indexOf: first match from index 0, -1 when none
  bool inList(const TiList& list, int32_t value) const { return indexOf(list, value) >= 0; }
  bool inList(const Tdlist& list, double value) const { return indexOf(list, value) >= 0; }
  bool inList(const Tdlist& list, double value, double tolerance) const;
  bool inList(const Txyvalues& list, double x, double y) const { return indexOf(list, x, y) >= 0; }
  bool inList(const Txyvalues& list, double x, double y, double snap) const { return indexOf(list, x, y, snap) >= 0; }
  int indexOf(const TiList& list, int32_t value) const;
  int indexOf(const TcList& list, uint32_t value) const;
  int indexOf(const Tdlist& list, double value) const;
  int indexOf(const Txyvalues& list, double x, double y) const;
  int indexOf(const Txyvalues& list, const xyrec& value) const { return indexOf(list, value.x, value.y); }
  // a square around the point, not a circle
  int indexOf(const Txyvalues& list, double x, double y, double snap) const;
  int indexOf(const Txyzvalues& list, double x, double y, double z) const;
  int indexOf(const Txyzvalues& list, double x, double y, double z, double xysnap) const;
  int indexOf(const Tpoints& list, int32_t x, int32_t y) const;
  // the point list used as an id-to-value table: matches X only
  int indexOf(const Tpoints& list, int32_t x) const;
  int indexOf(const TpolyIlist& list, const TiList& value) const;

  // ---- count
  int count(const TiList& list) const { return static_cast<int>(list.size()); }
  int count(const Txyvalues& list) const { return static_cast<int>(list.size()); }
  int count(const TpolyXyValues& list) const { return static_cast<int>(list.size()); }
  int count(int index, const TpolyXyValues& list) const { return static_cast<int>(list.at(index).size()); }

  // ---- reverse in place
  template <class T>
  void reverse(std::vector<T>& list) { std::reverse(list.begin(), list.end()); }

  // ---- append: joins source to the end of list; a joining element equal to the list's
  // last element is not repeated. Answers the joined list.
  Txyvalues& append(Txyvalues& list, const Txyvalues& source) { return append(list, source, false); }
  Txyvalues& append(Txyvalues& list, const Txyvalues& source, bool reverse);
  Tpoints& append(Tpoints& list, const Tpoints& source, bool reverse);
  Tdlist& append(Tdlist& list, const Tdlist& source, bool reverse);
  TiList& append(TiList& list, const TiList& source, bool reverse);
  // adds an item to a comma-separated text; an item holding a comma is quoted
  void append(std::string& commaStr, const std::string& item);

  // ---- duplicate: the same points in the same or in reverse order
  bool duplicate(const Txyvalues& a, const Txyvalues& b) const {
    bool reverse = false;
    return duplicate(a, b, reverse);
  }
  bool duplicate(const Txyvalues& a, const Txyvalues& b, bool& reverse) const;

  // ---- swap
  void swap(int32_t& a, int32_t& b) { std::swap(a, b); }
  void swap(double& a, double& b) { std::swap(a, b); }
  template <class T>
  void swap(std::vector<T>& list, int a, int b) { std::swap(list.at(a), list.at(b)); }

  // ---- named colours (codes 2001 .. 2023), as the colour texts of the services
  int colourCodeFromName(const std::string& name) const;
  TColor colourFromCode(int code) const;
  std::string colourNameFromCode(int code) const;
  std::string colourNameFromRGB(TColor rgb) const;
  // the highest code whose colour is rgb; 2004 when none is
  int colourCodeFromRGB(TColor rgb) const;
  // "none", a colour value, red,green,blue or a name, with ":" and a tint in percent; the
  // colour comes unfaded with its tint; always true
  bool colourFromName(const std::string& name, TColor& colour, int& tint) const;
  // the same faded from white by a tint below 100
  TColor colourFromName(const std::string& name) const;
  // ---- colours by CMYK percentages: red + green * 256 + blue * 65536
  int32_t colourFromCMYK(double c, double m, double y, double k, int& r, int& g, int& b) const;
  int32_t colourFromCMYK(double c, double m, double y, double k) const;
};
