// What the project plans, drawn into the selected photograph through its camera: the trees of
// every compartment and the wind turbines, hidden where the terrain mesh in front hides them.
// Three buffers of the photograph's size come out: the montage picture, a marker per pixel
// (1 tree, 2 turbine) and the depth of what was drawn there.
#pragma once
#include "controls/r_base_control.h"
#include "services/r_base.h"

#include <memory>

class Tmontage;
class Twoodland;
class TfeatureLayers;
class TperspLite;
class TtreeProfileDraw;
class Tbm24;
class Tdepth1;
class Tdepth8;
class TwindRender;
class TsliderLite2;
class Tcompartment;
class TtransparentBm24;

class TtreeMontage : public TqvObject {
public:
  TtreeMontage(Twoodland* woodland, TfeatureLayers* layers, Tmontage* mon);
  ~TtreeMontage() override;
  const char* className() const override { return "TtreeMontage"; }
  const char* unitName() const override { return "s3_photo_trees"; }

  Tmontage* mon = nullptr;           // not owned
  Twoodland* wd = nullptr;           // not owned
  TfeatureLayers* layers = nullptr;  // not owned, may be absent
  std::unique_ptr<TperspLite> pel;
  std::unique_ptr<TtreeProfileDraw> tpd;
  std::unique_ptr<Tbm24> bm;
  std::unique_ptr<Tdepth1> used;
  std::unique_ptr<Tdepth8> depth;
  std::unique_ptr<TwindRender> windRender;
  int treesDrawn = 0;                // trees placed by the last drawTrees

  // the share of a compartment's stems drawn at a distance: 100 % at the observer, 5 % from
  // 5 km on
  static int densityAt(double distance);
  // the wind-turbine colour: dark grey faded towards white by the percentage
  static TColor turbineColour(int windGrey);

  void updateView();
  void drawTerrain();
  void drawTrees();
  void drawLayers();
  // the tree drawer's pixel: the pixel it reports (its pending column and row) is a tree's
  void doPixel(TtransparentBm24* sender);

private:
  void drawCompartment(Tcompartment& c, int stems, double spacing);
  void drawTriangle(int b, int c, int d);
  void doWantXY(TObject* sender);
};

// The field-of-view fine-tuning slider shown over the photograph: a range of ±5° about the
// value, kept within 10° to 150°.
class TfovControl : public TQVcontrol {
public:
  explicit TfovControl(TWinControl* owner);
  ~TfovControl() override;
  const char* className() const override { return "TfovControl"; }

  double ffov = 40;
  TsliderLite2* scroll = nullptr;    // a child of the control
  TNotifyEvent onChanged;

  double fov() const { return ffov; }
  void setFov(double value);
  void doClick(TObject* sender);
  void doResize();
  void paint(TCanvas& canvas) override;
};
