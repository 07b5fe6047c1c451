// Named map markers with a flag label and an optional range ring, drawn into a map view and
// exchanged as CSV files (RFC 4180 quoting, so captions may hold commas and quotes).
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <memory>
#include <string>
#include <vector>

class TgobArray;
class Tgob;
class Tview;
class ThitList;

class Tmarkers : public TObject {
public:
  Tmarkers();
  ~Tmarkers() override;
  const char* className() const override { return "Tmarkers"; }

  std::unique_ptr<TgobArray> g;   // point objects with the columns radius, colour, units
  bool visible = true;
  Tview* fview = nullptr;         // the view of the last drawing of the whole list
  // the start of the view's 24-bit bitmap and the bytes of one row. The platform's rows lie
  // top-down in memory, so this is the top row where a bottom-up bitmap starts at its bottom
  // one: row y begins at pt0 + y × rowL. Null and 0 when the view has no bitmap, and then no
  // rings are tinted
  uint8_t* pt0 = nullptr;
  int32_t rowL = 0;
  std::unique_ptr<ThitList> hitsA, hitsB;
  TgobArray* live = nullptr;      // not owned
  TgobArray* others = nullptr;    // not owned
  std::string pendingName;

  void clear();
  void Delete(int index);
  int add(double x, double y) { return add(x, y, pendingName); }
  int add(double x, double y, const std::string& caption);
  Tgob* getitem(int index) const;
  int count() const;
  // the marker within the last view's snap distance of the point, or -1
  int hit(double x, double y);
  void Draw(Tview& view);
  void Draw(Tview& view, int index);
  // ".dra": a drawing file; ".csv" and ".loc": the header "id,x,y,radius,colour,units"
  // and a line a marker; other file types are not written or read; false when nothing was
  // written or read
  bool saveAs(const std::string& filename);
  bool load(const std::string& filename);

  // the markers joined in order into a line, or a ring with asPoly, following the edges of
  // live and others where two markers lie on the same ring; straight between them
  // elsewhere, and everywhere when neither list is given
  bool toLine(Txyvalues& xy, bool asPoly);

  // the ring's radius in metres
  double radiusMetres(int index) const;
};

// one CSV record split into its fields, quotes undone; pos moves past the record's line end
bool csvRecord(const std::string& text, size_t& pos, std::vector<std::string>& fields);
// a field quoted for CSV: in double quotes, quotes inside doubled
std::string csvQuote(const std::string& field);
