// The Orthographic view tab: the block view of the Map tab's area around the orthographic
// view control, with a coordinate caption, an information box on the object under the
// pointer and a side menu of view settings; two settings kept per project ("ortho").
#pragma once
#include "controls/r_base_control.h"

#include <memory>
#include <string>
#include <vector>

class TorthoView2;
class Tsilvanta;
class Tsidemenu;
class Tbm24;
class Tview;
class Tgob;

class TorthoCoord : public TQVcontrol {
public:
  explicit TorthoCoord(TWinControl* owner);
  ~TorthoCoord() override;
  const char* className() const override { return "TorthoCoord"; }
  std::unique_ptr<Tbm24> bm;
  std::string fcaption;
  TColor colour = 16774640;
  void setCaption(const std::string& text);
  void doResize();
  void paint(TCanvas& canvas) override;
};

class TorthoInfo : public TQVcontrol {
public:
  explicit TorthoInfo(TWinControl* owner);
  ~TorthoInfo() override;
  const char* className() const override { return "TorthoInfo"; }
  std::unique_ptr<Tbm24> bm;
  int fid = 0;
  Tgob* gob = nullptr;                 // not owned
  TorthoView2* ov = nullptr;           // not owned
  Tsilvanta* project = nullptr;        // not owned
  int fwoodsLayer = 0;
  std::vector<std::string> lines;      // the text of the box as last written

  void setId(int id);
  void doOver(TObject* sender);
  void setIndex(int i);
  void setNfiIndex(int i);
  void setWoodsIndex(int id, int object);
  void paint(TCanvas& canvas) override;

private:
  void writeLines(int w, int h, TColor pen, TColor fill);
};

class TorthoControl : public TQVcontrol {
public:
  TorthoControl(TWinControl* owner, TorthoView2* view);
  ~TorthoControl() override;
  const char* className() const override { return "TorthoControl"; }

  // the menu's entries by id
  enum Item : int32_t {
    itemSave = 1,             // "save image as...": the clipboard, image file types and a GIF
    itemGrey = 2,             // "use grey background"
    itemZoom = 3,             // "zoom"
    itemBearing = 4,          // "bearing"
    itemTilt = 5,             // "tilt"
    itemNatural = 6,          // "use natural colours"
    itemClipboard = 99,       // "copy to clipboard", under "save image as..."
  };
  TorthoView2* ov = nullptr;
  std::unique_ptr<Tsidemenu> menu;
  Tsilvanta* fproject = nullptr;

  void setProj(Tsilvanta* project);
  void doPopulate(TObject* sender);
  void doResize();
  void doUpdate(TObject* sender);
  // a changed check box (2 or 6), or the menu with its chosen item
  void doClick(TObject* sender);
  void command(int top, int sub);
  // a turn of the wheel over the view: forward zooms in
  void wheel(bool forward);
  void paint(TCanvas& canvas) override;
};

class TorthoPage : public TQVcontrol {
public:
  explicit TorthoPage(TWinControl* owner);
  ~TorthoPage() override;
  const char* className() const override { return "TorthoPage"; }

  std::unique_ptr<TorthoView2> ov;
  std::unique_ptr<TorthoCoord> oc;
  std::unique_ptr<TorthoControl> ocon;
  std::unique_ptr<TorthoInfo> info;
  Tsilvanta* fproject = nullptr;

  // the height (metres) and colour of an identity, as the view asks while it draws
  static bool identityKind(int id, int& kind, int& layer, int& item);
  void setProject(Tsilvanta* project);
  void reenter(Tview* mapView);
  void doResize();
  void doId(TObject* sender);
  void doCoord(TObject* sender);
  void doPostDraw(Tbm24* scene);
  // the redraw a delayed event asks for after re-entering; any other sender does nothing
  void doClick(TObject* sender);
  void paint(TCanvas& canvas) override;

private:
  std::shared_ptr<bool> alive;
};
