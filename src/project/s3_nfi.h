// The national forest inventory: polygons of a national shapefile read box by box through a
// side index, turned into trees (species, height, spacing, natural or planted) by their
// interpreted forest type or by the user's override of one polygon; and the forest roads.
#pragma once
#include "raster/r_ColourBase.h"
#include "services/r_base.h"

#include <memory>
#include <string>
#include <vector>

class TlargeShp;
class TgobArray;
class Tgob;
class Tview;
class TbitmapMono;
class Tfov;

class Tnfi : public TqvObject {
public:
  Tnfi();
  ~Tnfi() override;
  const char* className() const override { return "Tnfi"; }
  const char* unitName() const override { return "s3_nfi"; }
  Tnfi(const Tnfi&) = delete;
  Tnfi& operator=(const Tnfi&) = delete;

  // ---- files
  const std::string& filename() const { return ffilename; }
  // opens an inventory shapefile; a missing file closes the inventory
  void setname(const std::string& value);
  // opens the roads shapefile; a missing file drops the roads
  void setroads(const std::string& value);
  bool valid() const { return fvalid; }
  bool hasRoads() const { return froads != nullptr; }
  bool visible = true;

  // ---- the polygons
  // the records whose boxes meet the box into g (and the roads into roadG); the reader's answer
  bool read(double x1, double y1, double x2, double y2);
  bool read(const Tview& view);
  TgobArray* g() const;
  TgobArray* roadG() const;
  // numbered copies of what was read, for the map
  void keepG();
  TgobArray& keptG() const { return *fkeptG; }
  TgobArray* keptRoadG() const { return fkeptRoadG.get(); }
  // the polygons of a landscape view's wedge out to range, numbered; whether there are any
  bool keep(Tfov& fov, double range);
  TgobArray& fovG() const { return *fFovg; }

  // ---- trees of one polygon
  // false when the polygon has no trees to stand (or its override hides it)
  bool getTree(Tgob& gob, int32_t& species, double& height, double& spacing, int32_t& propogation);
  double getHeight(const Tgob& gob) const;
  Tbgr getColour(const Tgob& gob) const;
  // false exactly when the polygon's override says "no" in its visible column
  bool isVisible(Tgob& gob);
  int32_t indexOfAlternate(const std::string& id) const;
  int32_t hit(double x, double y);
  double distanceTo(int32_t index, double x, double y) const;
  void clearG() {}

  TgobArray* alternate = nullptr;   // the user's overrides, owned by the inventory layer
  std::string category, feature;    // texts of the polygon last examined
  bool isWoodland = false;
  Tgob* AlternateGob = nullptr;     // the override found by the last examination; not owned
  int32_t lastIndex = -1;
  int32_t lastAlternate = -1;

private:
  std::string ffilename;
  bool fvalid = false;
  std::unique_ptr<TlargeShp> fshp, froads;
  std::unique_ptr<TgobArray> fkeptG, fkeptRoadG, fFovg;
  int32_t categoryCol = -1, featureCol = -1;
  int32_t lastHit = -1;
  int32_t lastSpecies = 0, lastProp = 0;
  double lastHeight = 0, lastSpacing = 0;
  void copyInto(TgobArray& source, TgobArray& target, bool (*want)(Tgob&, void*), void* context);
};

// the program's inventory; created by the main window when an inventory or roads file exists
extern std::unique_ptr<Tnfi> nfi;
// creates the inventory when either file exists and (re)opens both in it
void openForestInventory(const std::string& inventoryFile, const std::string& roadsFile);

// Tests map points against one polygon painted into a 2000 x 2000 mask.
class TpolyTest : public TqvObject {
public:
  TpolyTest();
  ~TpolyTest() override;
  const char* className() const override { return "TpolyTest"; }
  TpolyTest(const TpolyTest&) = delete;
  TpolyTest& operator=(const TpolyTest&) = delete;

  static constexpr int32_t size = 2000;
  // the polygon whose rings the mask holds from now on
  void startPoly(Tgob& polygon);
  bool inPoly(double x, double y) const;
  // metres per mask pixel of the last polygon
  double metresPerPixel() const;

private:
  std::unique_ptr<TbitmapMono> bm;   // the polygon's pixels white
  std::unique_ptr<Tview> view;       // over the bitmap's box
};
