// The settings control of one feature layer in the map page's feature layers panel
// (`TfeatureControl`): the controls that suit the layer's kind, filled from the kind and
// written back to it on every change, with the layer's visibility range beside an arrow that
// opens a pop-out of the two scales. And the small editor of a context woodland polygon that
// the compartment panel shows (`TwoodsEdit`).
#pragma once
#include "controls/r_base_control.h"
#include "controls/r_edit_popout.h"

#include <cstdint>
#include <memory>
#include <string>

class TfeatureLayer;
class TsliderLite;
class TcomboBox;
class Tedit;
class TcheckBox;
class TcolourButton;
class TautoPopOutArrow;
class Twoods;

// The base-map panel has a pop-out of the same name in its own module.
namespace s3_Objects {

class TvisPopOut : public TsideAutoPopOut {
public:
  explicit TvisPopOut(TWinControl* owner);
  ~TvisPopOut() override;
  const char* className() const override { return "TvisPopOut"; }
  const char* unitName() const override { return "s3_Objects"; }

  static constexpr uint32_t noUpperLimit = 10000000;
  uint32_t finscale = 0;
  uint32_t foutscale = noUpperLimit;
  std::unique_ptr<Tedit> inEdit, OutEdit;
  TNotifyEvent onChange;

  void setIn(uint32_t scale);
  void setOut(uint32_t scale);
  // a scale edit's text that reads as an unsigned number; other text changes nothing
  void doClick(TObject* sender);
  void paint(TCanvas& canvas) override;
};

}  // namespace s3_Objects

class TfeatureControl : public TQVcontrol {
public:
  explicit TfeatureControl(TWinControl* owner);
  ~TfeatureControl() override;
  const char* className() const override { return "TfeatureControl"; }
  const char* unitName() const override { return "s3_Objects"; }

  int32_t fType = 0;
  int32_t fhei = 0;
  TfeatureLayer* flayer = nullptr;   // not owned
  std::unique_ptr<TsliderLite> opacitySlider, heightSlider;
  std::unique_ptr<TsliderLite> sizeSlider;   // never created
  std::unique_ptr<TcomboBox> typeBox, lineTypeBox, field1Box, field2box, field3box;
  std::unique_ptr<Tedit> widEdit, lenEdit, minEdit, spaceEdit, linewidEdit;
  std::unique_ptr<TcheckBox> dropBox, rabbitBox, showallBox;
  std::unique_ptr<TcolourButton> colourBut;
  std::unique_ptr<s3_Objects::TvisPopOut> visPopOut;
  std::unique_ptr<TautoPopOutArrow> visArrow;
  TNotifyEvent onChange, onChanged;

  // builds the controls of the layer's kind and fills them; once, right after creation
  void setLayer(TfeatureLayer* layer);
  int32_t naturalHeight() const { return fhei; }
  // every setting of the kind from the controls, whichever changed
  void doClick(TObject* sender);
  void doResize();
  // the caption beside the visibility arrow
  std::string visibilityText() const;
  void paint(TCanvas& canvas) override;

private:
  int gp(int v) const;
  TsliderLite* slider(double min, double max, const std::string& units);
  Tedit* edit(double value);
  TcomboBox* fieldBox(const std::string& name, bool forBearing);
  TcheckBox* check(const std::string& caption, bool checked);
  void lineControls(int lineType);
  void writeLine();
};

class TwoodsEdit : public TQVcontrol {
public:
  explicit TwoodsEdit(TWinControl* owner);
  ~TwoodsEdit() override;
  const char* className() const override { return "TwoodsEdit"; }
  const char* unitName() const override { return "s3_Objects"; }

  int32_t hit = -1;                  // 1 while the pointer is over the close box
  Twoods* fwoods = nullptr;          // not owned; none hides the editor
  bool lastwasrecent = false;
  TRect closeBox{};
  std::unique_ptr<TcomboBox> speciesBox;
  std::unique_ptr<Tedit> htEdit, spEdit;
  bool changed = false;
  TNotifyEvent onClose;
  // after each edit has reached the working copy: work the project's file lacks
  TNotifyEvent onEdited;

  // shows the polygon the kind selected last, or hides the editor
  void setWoods(Twoods* woods);
  void doClick(TObject* sender);
  void doMouseMove(int32_t x, int32_t y);
  void doResize();
  void paint(TCanvas& canvas) override;
  // one item of the species list (index -1: the closed box's own text)
  void dodrawItem(TCanvas& canvas, int index, const TRect& rect, bool selected, bool inList);

private:
  int gp(int v) const;
  bool settingUp_ = false;
};
