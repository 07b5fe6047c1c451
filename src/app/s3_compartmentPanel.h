// The compartment information panel: what lies under the pointer on the map or in a
// landscape view, named by its object identity (below 1,000,000 a woodland compartment's
// index, 1,000,000 to 1,999,999 a forest-inventory polygon, from 2,000,000 a polygon of a
// context-woods layer), and the editor of the compartment the user selects.
#pragma once
#include "controls/r_base_control.h"

#include <memory>
#include <string>
#include <vector>

class Twoodland;
class Tcompartment;
class TcompartmentEdit;
class TnfiEdit;
class TwoodsEdit;
class TfeatureLayers;
class TgobArray;
class Tgob;
class ThitList;
class Tview;
class Tbm24;
class TselectTool;
class TeditTool;
class TarcTool;
class TmapPage;

class TcompartmentPanel : public TQVcontrol {
public:
  TcompartmentPanel(TWinControl* owner, Twoodland* woodland);
  ~TcompartmentPanel() override;
  const char* className() const override { return "TcompartmentPanel"; }
  const char* unitName() const override { return "Silvanta3main"; }

  // identity bands
  static constexpr int nfiBase = 1000000, woodsBase = 2000000, woodsLayerStep = 1000000;

  Twoodland* woodland = nullptr;            // not owned
  TfeatureLayers* features = nullptr;       // identity bitmap and context woods; not owned
  TmapPage* mapPage = nullptr;              // redraws after edits; nil on the Panorama tab
  Tcompartment* c = nullptr;                // shown
  Tcompartment* fc = nullptr;               // selected
  std::unique_ptr<TcompartmentEdit> ce;
  std::unique_ptr<TnfiEdit> ne;             // the override of an inventory polygon
  std::unique_ptr<TwoodsEdit> we;           // the context woods of one layer
  int fspecies = 0;
  int fstate = 1;
  int fid = -1, findex = -1, fselected = -1;
  int fNfi = -1, fnfiSelected = -1;
  int fWoods = -1, fwoodsLayer = -1;
  Tgob* fgob = nullptr;
  // the inventory's texts of the polygon shown, taken when it was looked up
  std::string fcategory, ffeature;
  ThitList* fhits = nullptr;
  TgobArray* nfiG = nullptr;
  TselectTool* selectTool = nullptr;
  TeditTool* editTool = nullptr;
  TarcTool* arcTool = nullptr;
  bool hidden = false;
  std::string distanceStr;
  std::unique_ptr<Tbm24> bm1;

  void setWoodland(Twoodland* value);
  void setId(int id);
  void setState(int state);
  void setIndex(int index);
  void setNfiIndex(int index);
  void setWoodsIndex(int index, Tgob* object);
  void setSel(int index);
  // the woodland's compartments were made anew (an undo or redo): the editor shows the one
  // now at the selected place, and lets go of the one it showed without touching it
  void compartmentsRebuilt();
  void setNfiSel(int index);
  void setCoordinate(double x, double y, double d);
  // the map's pointer event: the view's world point and its tag (1 move, 6 leave, 7 enter)
  void doCoord(Tview* view);
  void doSelect(TObject* sender);
  void doPolyChanging(TObject* sender);
  void doClose(TObject* sender);
  // the inventory layer's overrides into the working copy, after each edit of one
  void commitOverrides();
  void doDelete(Tcompartment* compartment);
  // draws the distance box and answers the y at which the content starts
  int doDistanceStr(TCanvas* canvas);

  // One line of the panel's content: where it stands and how it is written. Painting writes
  // exactly these lines.
  struct Tline {
    int x = 0, y = 0;
    int size = 11;            // points, through the program's font scaling
    TColor colour = 0;
    bool bold = false;
    bool right = false;       // right-aligned at x
    std::string text;
  };
  // the content under the distance box, from the y that the box leaves
  std::vector<Tline> contentLines(int y) const;
  // the background of the content
  TColor contentColour() const;
  void paint(TCanvas& canvas) override;

private:
  bool woodsEditorShows() const;
  // polygon index of the inventory list the identities count in (nfiG, or the map's kept
  // polygons); none when the inventory is not open or the index is out of range
  Tgob* nfiPolygon(int index) const;
  void nfiLines(std::vector<Tline>& lines, int x, int y) const;
  void fillPanel(TWinControl* editor);
  void doResize();
  // the object of a context-woods layer by identity; none when the layer or item is missing
  Tgob* woodsObject(int layer, int item) const;
  void compartmentLines(std::vector<Tline>& lines, int x, int y) const;
};
