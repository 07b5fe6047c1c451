// The Photo-montage tab: the photograph store and the tree renderer, one photograph view, the
// field-of-view slider over it, and a side bar whose four panels take turns at the view.
#pragma once
#include "controls/r_base_control.h"

#include <memory>

class TliteDB;
class Tgaz2;
class Twoodland;
class TfeatureLayers;
class Tmontage;
class TtreeMontage;
class TsideBar;
class TviewPanel2;
class TfovControl;
class TphotoPanel;
class TbarrelPanel;
class TwoodPanel;
class TsavePanel;
class Tbm24;
class Tview;

class TphotoPage : public TQVcontrol {
public:
  TphotoPage(TWinControl* owner, TliteDB* db, Tgaz2* viewPoints, Twoodland* woodland, TfeatureLayers* layers,
             int xdivide = 0);
  ~TphotoPage() override;
  const char* className() const override { return "TphotoPage"; }

  // the side bar's items by code
  enum Item : int32_t {
    itemPhotograph = 1,       // "photograph"
    itemView = 2,             // "parameters of view"
    itemMask = 3,             // "image mask"
    itemExport = 4,           // "export image"
  };

  int xdivide = 300;
  int lastUid = 0;
  uint32_t cnt = 0;
  TliteDB* db = nullptr;                 // not owned
  std::unique_ptr<Tmontage> mon;
  std::unique_ptr<TtreeMontage> tm;
  std::unique_ptr<TsideBar> sideBar;
  std::unique_ptr<TviewPanel2> vp;
  std::unique_ptr<TfovControl> fovControl;
  std::unique_ptr<TphotoPanel> photoPanel;
  std::unique_ptr<TbarrelPanel> barrelPanel;
  std::unique_ptr<TwoodPanel> woodPanel;
  std::unique_ptr<TsavePanel> savepanel;
  std::unique_ptr<Tbm24> coordBm;
  std::string readout;                   // the depth read-out's text, empty for none
  // the read-out box shows from the pointer's first move over the photograph (grey and empty
  // over the sky) until another photograph or project is taken
  bool readoutShown = false;

  // the project's identity, drawn and stored when missing
  int projectUid();
  void reenter();
  void doResize();
  // from the page itself (after creation) or from the photograph panel (a change of photograph)
  void doClick(TObject* sender);
  void doOpen(TObject* sender);
  void doNeedPanel(TObject* sender);
  void doCoord(Tview* view);
  void paint(TCanvas& canvas) override;

private:
  std::shared_ptr<bool> alive;
};
