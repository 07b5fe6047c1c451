// Side panels of the surface analysis: each edits the engine's settings and asks the analysis
// map to show the result.
#pragma once
#include "controls/r_base_control.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class Tanalysis;
class TcheckBox;
class TsliderLite;
class Tedit;
class Tbutton;
class TsaveFileButton;
class Tsidemenu;
class TtransectView;
class Tbm24;
class Tview;
class TanalysisMap2;

// the side panels' background: dark green faded 85 percent toward white
TColor analysisPanelColour();

class TanalysisPanel : public TQVcontrol {
public:
  TanalysisPanel(TWinControl* owner, TanalysisMap2* map, int designHeight);
  const char* className() const override { return "TanalysisPanel"; }
  TanalysisMap2* map = nullptr;   // the analysis map, not owned; the engine is its anl
  Tanalysis& anl() const;
  virtual void doClick(TObject* sender) = 0;
  virtual void reenter() = 0;
  // enables the controls that the settings make useful, and repaints
  virtual void updateButtons() { invalidate(); }
  // the engine marked changed: the map recomputes when the pointer next enters it, and says
  // so meanwhile
  void markChanged();
  // the controls in rows from the top, in the order they were made
  virtual void doResize();
  void paint(TCanvas& canvas) override;

  // a caption written left of a control and a unit right of it
  struct Caption {
    TWinControl* control;
    std::string left, right;
  };
  std::vector<Caption> captions;

protected:
  // where the rows go, in design pixels: sliders end this far before the right edge, edit
  // boxes stand at this left edge with this width
  int sliderEnd = 50;
  int editLeft = 160, editWidth = 60;
  // controls with a dotted grey line 2 pixels above them, separating groups of rows
  std::vector<TWinControl*> separatorsAbove;
  void caption(TWinControl* control, const std::string& left, const std::string& right = "");
  void update();
  void live();
  TcheckBox* makeBox(const std::string& caption);
  TsliderLite* makeSlider(double min, double max, int decimals);
};

// "Ridges and valleys"
class TforcePanel : public TanalysisPanel {
public:
  TforcePanel(TWinControl* owner, TanalysisMap2* map);
  const char* className() const override { return "TforcePanel"; }
  std::unique_ptr<TcheckBox> showBox;
  std::unique_ptr<TsliderLite> opacitySlider;
  void doClick(TObject* sender) override;
  void reenter() override;
};

// "Catchment"
class TcatchPanel : public TanalysisPanel {
public:
  TcatchPanel(TWinControl* owner, TanalysisMap2* map);
  const char* className() const override { return "TcatchPanel"; }
  std::unique_ptr<Tsidemenu> sm;
  std::unique_ptr<TcheckBox> showBox, fineBox;
  std::unique_ptr<TsliderLite> opacitySlider;
  void doClick(TObject* sender) override;
  void reenter() override;
  void updateButtons() override;
  // the export entries' lists: "Browse", then the recent files of "catchment" of their types
  void doPopulate(TObject* sender);
  // entry 1 polygons, 4 flow lines, 2 mask, 3 clear, to the chosen name (unused by 3)
  void menuAction(int entry, const std::string& filename);
  // the exports of the side menu; "failed" and no file when there is nothing to write
  bool saveAsPolygons(const std::string& filename);
  bool saveAsFlowLines(const std::string& filename);
  bool saveAsMono(const std::string& filename);
};

// "Sun"
class TsunPanel : public TanalysisPanel {
public:
  TsunPanel(TWinControl* owner, TanalysisMap2* map);
  const char* className() const override { return "TsunPanel"; }
  std::unique_ptr<TcheckBox> withBox, hardBox;
  std::unique_ptr<TsliderLite> bearSlider, eleSlider, percentSlider, hardSlider;
  std::unique_ptr<Tbutton> timeBut;
  void doClick(TObject* sender) override;
  void reenter() override;
  void updateButtons() override;
  // the sun's bearing and elevation at the centre of the analysis view for a GMT date-time,
  // set on the sliders (which hold them to their ranges) and taken by the engine
  void setAnglesByDate(double dateTime);
};

// "Altitude"
class TaltitudePanel : public TanalysisPanel {
public:
  TaltitudePanel(TWinControl* owner, TanalysisMap2* map);
  const char* className() const override { return "TaltitudePanel"; }
  std::unique_ptr<TcheckBox> colourBox, rangebox, aboveBox, contourBox;
  std::unique_ptr<TsliderLite> altSlider, aboveSlider, contourSlider;
  std::unique_ptr<Tedit> aboveEdit, contourEdit;
  void doClick(TObject* sender) override;
  void reenter() override;
  void updateButtons() override;
};

// "Slope"
class TslopePanel : public TanalysisPanel {
public:
  TslopePanel(TWinControl* owner, TanalysisMap2* map);
  const char* className() const override { return "TslopePanel"; }
  std::unique_ptr<TcheckBox> slopeBox, overBox, flowBox;
  std::unique_ptr<TsliderLite> slopeSlider, overSlider, flowSlider, flowOpSlider, sampleSlider;
  void doClick(TObject* sender) override;
  void reenter() override;
  void updateButtons() override;
};

// "Lines of sight"
class TviewshedPanel : public TanalysisPanel {
public:
  TviewshedPanel(TWinControl* owner, TanalysisMap2* map);
  ~TviewshedPanel() override;
  const char* className() const override { return "TviewshedPanel"; }
  std::unique_ptr<TcheckBox> showBox, windBox;
  std::unique_ptr<Tedit> xedit, yedit, hEdit, h2Edit;
  std::unique_ptr<TsliderLite> opacitySlider;
  std::unique_ptr<TsaveFileButton> saveBut;
  std::unique_ptr<Tbutton> updateBut;
  // why the typed source point was not taken, shown at the panel's foot; empty when it was
  std::string pointMessage;
  void doClick(TObject* sender) override;
  void reenter() override;
  void updateButtons() override;
  void doResize() override;
  void paint(TCanvas& canvas) override;
  // the lines-of-sight mask as a 1-bit image with its world file; "failed" when there is none
  bool saveMask(const std::string& filename);
};

// "Transect": the chart's vertical exaggeration and base altitude
class TtransectPanel : public TanalysisPanel {
public:
  // takes the map's profile pane (the map shows it before the panel is made)
  TtransectPanel(TWinControl* owner, TanalysisMap2* map);
  const char* className() const override { return "TtransectPanel"; }
  TtransectView* transectView = nullptr;
  std::unique_ptr<Tsidemenu> sidemenu;
  std::unique_ptr<TsliderLite> multSlider;
  std::unique_ptr<Tedit> baseEdit;
  void doClick(TObject* sender) override;
  void reenter() override;
  void updateButtons() override;
  // the menu across the top; the slider and the base box below it, right of their captions
  void doResize() override;
  void paint(TCanvas& canvas) override;
  // the side menu's entry (5 clear, 1 load, 2 save route, 3 save transect, 4 chart image)
  // and sub-entry, with the chosen file name
  void menuAction(int entry, int sub, const std::string& filename);
};

// The fixed panel above the side bar: woodland outlines, base map, double resolution, saving
// the picture, a scale bar and the grid's height and slope under the pointer.
class TgeneralPanel : public TQVcontrol {
public:
  TgeneralPanel(TWinControl* owner);
  ~TgeneralPanel() override;
  const char* className() const override { return "TgeneralPanel"; }
  TanalysisMap2* fmap = nullptr;   // the analysis map, not owned; the engine is its anl
  std::unique_ptr<Tsidemenu> sidemenu;
  int32_t col = -1, row = -1;
  double x = 0, y = 0, z = 0, slope = 0;
  std::unique_ptr<Tbm24> bm;
  std::string positionText;   // the text shown under the scale bar, empty when none
  double mapScale = 0;        // the analysis map's scale the bar was last drawn for

  void setMap(TanalysisMap2* map);
  // the pop-up list of "Save image as": "browse", then the recent files of "analysis"
  void doPopulate(TObject* sender);
  // the check boxes report themselves; the menu reports "Save image as" and its list
  void doClick(TObject* sender);
  // the picture as the tab shows it, added to the recent files of "analysis"
  bool saveImageAs(const std::string& filename);
  // the pointer over the map's view, or no view when it left
  void doCoord(Tview* view);
  void doResize();
  void paint(TCanvas& canvas) override;
};
