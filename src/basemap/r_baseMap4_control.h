// The base-map side panel (`TbaseMapPanel`): one item per layer of the project's base map, top
// layer first, with a menu that adds or clears layers; and the control an opened item shows
// (`TlayerControl`), which edits that layer's settings in place and reports every change.
#pragma once
#include "controls/r_base_control.h"
#include "controls/r_edit_subsidebar.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

class TbaseMap4;
class TbaseMapRec;
class TbaseMapSet;
class TsideItem;
class Tsidemenu;
class TcomboBox;
class TcheckBox;
class TsliderLite;
class Tbutton;
class TcolourButton;
class TautoPopOutArrow;
class TvisPopOut;
class TurlEdit;
class TattributeEdit;
class TstylePanel;

class TlayerControl : public TQVcontrol {
public:
  explicit TlayerControl(TWinControl* owner);
  ~TlayerControl() override;
  const char* className() const override { return "TlayerControl"; }
  const char* unitName() const override { return "r_baseMap4"; }

  TsubSideItem* ssi = nullptr;
  TbaseMapRec* bmr = nullptr;          // not owned
  std::unique_ptr<Tsidemenu> menu;
  bool withDatatable = false;
  std::unique_ptr<TvisPopOut> visPopOut;
  std::unique_ptr<TautoPopOutArrow> visArrow;
  std::unique_ptr<TcomboBox> serviceBox, spaceBox;
  std::unique_ptr<TstylePanel> polyPanel, linePanel, pointPanel, textPanel;
  std::unique_ptr<TcolourButton> colourBut, waterColourBut, foreColourBut, greyBut, extGreyBut;
  std::unique_ptr<Tbutton> dirBut, urlBut;
  std::unique_ptr<TcheckBox> greyBox, extGreyBox;
  std::unique_ptr<TsliderLite> intensityBox, extOpacityBox, opacityBox, altBox;
  TNotifyEvent onChanged;

  // Answer the URL and attribute editors in place of running them, for tests: given the
  // editor, they return its modal result.
  static std::function<int(TurlEdit& editor)> onUrlEdit;
  static std::function<int(TattributeEdit& editor)> onAttributeEdit;

  void setBmr(TbaseMapRec* layer);
  void UpdateButtons();
  int32_t naturalHeight() const;
  void doClick(TObject* sender);
  void doChanged();
  void doResize();
  // the caption beside the visibility arrow
  std::string visibilityText() const;
  void paint(TCanvas& canvas) override;

private:
  int gp(int v) const;
  void makeTerrainControls();
  void makeMaskControls();
  void makeStylePanels();
  void fillServices(bool fromResize);
  void editUrl();
  void editAttributes();
  bool isVector() const;
  int32_t type() const;
  TsliderLite* makeSlider(double min, double max, double step);
  bool laidOut_ = false;
  bool stylesMade_ = false;
  std::string servicesAskedFor_;   // the address fillServices last asked for capabilities
};

// The codes of the base-map panel's menu besides the layer types that the "Add layer" entries
// carry (a layer type, or a family code with the file type added).
enum TbaseMenuCode : int32_t {
  menuAddLayer = 1,           // the "Add layer" button
  menuClearLayers = 2,        // the "Clear all layers" button
  menuRecentFile = 4000,      // a recent file: the entry's caption is the file
  menuRecentFolder = 4001,    // a recent folder: the folder, then the extension in square brackets
};

class TbaseMapPanel : public TsubSideBar {
public:
  TbaseMapPanel(TWinControl* owner, TsideItem* sideItem);
  ~TbaseMapPanel() override;
  const char* className() const override { return "TbaseMapPanel"; }
  const char* unitName() const override { return "r_baseMap4"; }

  TbaseMap4* fbase = nullptr;          // not owned
  double fscale = 0;
  TNotifyEvent onChangeHeight, onNeedRedraw, onChange, onChange2;

  // the colours of an item whose layer is visible at the scale, and of one that is not
  static TColor visibleColour();
  static constexpr TColor hiddenColour = 11842780, hiddenFontColour = 160;

  TbaseMap4* baseMap() const { return fbase; }
  void setBase(TbaseMap4* base);
  double scale() const { return fscale; }
  void setscale(double scale);
  // the layer control of the item at that index, when it was made
  TlayerControl* control(int index) const;

  void doPopulate(TObject* sender);
  void doClick(TObject* sender);
  // adds the layer of that menu code (with the chosen entry's caption for recent files and
  // folders); false when nothing was added
  bool addLayer(int code, const std::string& caption);
  void doReorder(TObject* sender);
  void doChange(TObject* sender);
  void doNeedPanel(TObject* sender);
  void doOpen(TObject* sender);
  void doPostPaint(TObject* sender);

private:
  // what the panel makes for an item: its layer control and the swatch of a plain colour
  struct ItemParts {
    std::unique_ptr<TlayerControl> control;
    std::unique_ptr<TQVcontrol> swatch;
  };
  std::map<TsubSideItem*, ItemParts> parts_;
  void clearItems();
  void addItemAtTop(TbaseMapSet& set);
  void enableClear();
  TbaseMapSet* setOf(TsubSideItem* item) const;
};
