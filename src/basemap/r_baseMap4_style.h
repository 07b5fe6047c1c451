// The style panel of one kind of object of a vector-file layer (`TstylePanel`: the kind's
// styles drawn as swatches, its colours, sizes and fonts) and the pop-out that chooses what
// the objects' labels say, how they look and between which scales they show
// (`TlabelPopOut`). Both write into the layer's style options at once.
#pragma once
#include "controls/r_base_control.h"
#include "controls/r_edit_popout.h"

#include <memory>
#include <string>

class TbaseMapRec;
class TcolourButton;
class TsliderLite;
class TcheckBox;
class TfontPick;
class TlistBox;
class Tbutton;
class Tedit;
class TcomboBox;
class TDIBSection;
class TautoPopOutArrow;
class TgobArray;
namespace r_VecDraw4 {
class TstyleOpt;
}

class TlabelPopOut : public TsideAutoPopOut {
public:
  explicit TlabelPopOut(TWinControl* owner);
  ~TlabelPopOut() override;
  const char* className() const override { return "TlabelPopOut"; }
  const char* unitName() const override { return "r_baseMap4"; }

  TbaseMapRec* fbmr = nullptr;                 // not owned
  r_VecDraw4::TstyleOpt* fstyleOpt = nullptr;  // not owned
  std::unique_ptr<TlistBox> listBox1, listBox2;
  std::unique_ptr<Tbutton> delBut, upBut, downBut;
  std::unique_ptr<TcomboBox> backBox;
  std::unique_ptr<TfontPick> fp;
  std::unique_ptr<TcheckBox> boldbox, italicbox;
  std::unique_ptr<TcolourButton> colourBut, backColourBut;
  std::unique_ptr<TsliderLite> sizeBox, opacityBox, marginBox;
  std::unique_ptr<Tedit> outEdit, inEdit;
  TNotifyEvent onChange, onChangeContent;

  r_VecDraw4::TstyleOpt* styleOpt() const { return fstyleOpt; }
  void setStyleOpt(r_VecDraw4::TstyleOpt* option);
  void UpdateButtons();
  void doClick(TObject* sender);
  // the label content chosen in the available list at that index
  void chooseAvailable(int index);
  void dodrawItem(TlistBox* list, TCanvas& canvas, int index, const TRect& rect);
  std::string getDesc() const;
  std::string description() const { return getDesc(); }
  void doResize();
  void paint(TCanvas& canvas) override;

private:
  TgobArray* objects() const;
  void contentChanged();
  bool fontEnabled_ = false;
};

class TstylePanel : public TQVcontrol {
public:
  explicit TstylePanel(TWinControl* owner);
  ~TstylePanel() override;
  const char* className() const override { return "TstylePanel"; }
  const char* unitName() const override { return "r_baseMap4"; }

  TbaseMapRec* fbmr = nullptr;                 // not owned
  r_VecDraw4::TstyleOpt* styleOpt = nullptr;   // not owned
  int32_t fobType = 0;
  std::unique_ptr<TlabelPopOut> labelPopout;
  std::unique_ptr<TautoPopOutArrow> labelArrow;
  std::unique_ptr<TfontPick> fp;
  std::unique_ptr<TcomboBox> combo;   // draws its entries as swatches
  std::unique_ptr<TcolourButton> colourBut, colour2but, borderBut;
  std::unique_ptr<TsliderLite> spaceSlider, opacitySlider, lineslider, borderSlider;
  std::unique_ptr<TcheckBox> boldBox, italicBox;
  std::unique_ptr<TDIBSection> bm;
  TNotifyEvent onChange;
  bool withStyle = false, withLabels = false;

  // the panel colours of the kinds
  static TColor kindColour(int32_t kind);

  int32_t obType() const { return fobType; }
  void setType(int32_t kind);
  int32_t NaturalHeight() const;
  void doClick(TObject* sender);
  void doDrawItem(TCanvas& canvas, int index, const TRect& rect);
  void doResize();
  void doLabel(TObject* sender);
  void paint(TCanvas& canvas) override;

private:
  int gp(int v) const;
  void enableFill();
};
