// The water database "GBwater.db": land, inland water bodies, foreshore and rivers as
// GeoPackage geometry blobs with their bounds. `TwaterGB` reads the objects that meet a view,
// keeps them while later views stay inside that box, and paints sea, lakes, foreshore and
// rivers into the view. One instance, `GBwater`, is shared by the whole program.
#pragma once
#include "geometry/r_base_coords.h"
#include "platform/p_types.h"
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <string>

class TliteDB;
class TgobArray;
class TbitmapMono;
class Tbm24;
class Tview;
class TMemoryStream;

// true when the file exists and holds a table "foreshore"
bool validWaterFile(const std::string& filename);
// The parts of one object of the type from its geometry blob. Counts are bounded by the
// bytes left; a damaged blob answers false with the parts unchanged. Polygon rings of 3
// points or fewer are dropped; false when no ring is left. Any other type reads nothing: true.
// in a namespace of their own: the GeoPackage reader has a decodeGeom of the same form
namespace r_water {
bool decodeGeom(int32_t objectType, TpolyXyValues& parts, const TMemoryStream& stream);
bool decodeGeom(int32_t objectType, TpolyXyValues& parts, const uint8_t* bytes, int64_t size);
}  // namespace r_water

class TwaterGB : public TqvObject {
public:
  explicit TwaterGB(const std::string& filename);
  ~TwaterGB() override;
  const char* className() const override { return "TwaterGB"; }
  const char* unitName() const override { return "r_water"; }
  TwaterGB(const TwaterGB&) = delete;
  TwaterGB& operator=(const TwaterGB&) = delete;

  std::string fname;
  std::unique_ptr<TliteDB> db;
  std::unique_ptr<TgobArray> g;
  double lastx1 = 0, lasty1 = 0, lastx2 = 0, lasty2 = 0;
  std::unique_ptr<TbitmapMono> mono;
  TColor riverColour = 16737340, seaColour = 16765640, sandColour = 15136255;

  const std::string& filename() const { return fname; }
  void changeFile(const std::string& filename);
  void StartView(double x1, double y1, double x2, double y2);
  void closeView() {}
  void Draw2(Tview& view);
  // the land table of the water database made from a GeoPackage file's "land" layer
  void makeIt(const std::string& source);

private:
  void open();
  // the pixels of the target from left, top to short of right, bottom that the mask leaves
  // black take the sea's colour
  void paintSea(Tbm24& target, int left, int top, int right, int bottom);
};

extern std::unique_ptr<TwaterGB> GBwater;
