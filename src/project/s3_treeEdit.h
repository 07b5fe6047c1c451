// The set-up page's editors of how trees look: the preview of trees by character with its
// season tabs, the editor of tree characters and the editor of species aliases.
#pragma once
#include "controls/r_base_control.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class Tbm24;
class TcheckBox;
class TcomboBox;
class Tedit;
class Tsidemenu;
class TsliderLite2;
class Ttabs;
class TtreeBm;
class TtreeProfile;
class TtreeProfiles;

// the core species whose pictures stand for all others
extern const std::array<int, 7> coreSpecies;
// picture species whose pictures change with the season
bool isDeciduousPicture(int alternateCode);

// The preview both editors draw into; season tabs show for deciduous picture species.
class TtreeView : public TQVcontrol {
public:
  explicit TtreeView(TWinControl* aowner);
  ~TtreeView() override;
  const char* className() const override { return "TtreeView"; }

  std::unique_ptr<Tbm24> bm;
  int season = 1;
  bool deciduous = false;
  Ttabs* tabs = nullptr;
  TNotifyEvent onSeason, onNeedRedraw;

  TtreeProfile* profile() const { return fprofile; }
  // shows a character (or none) without asking for a redraw
  void setProfile(TtreeProfile* p);
  // the top of the bitmap: below the tabs when they show
  int bitmapTop() const;
  void paint(TCanvas& canvas) override;

private:
  void layout(bool notify);
  TtreeProfile* fprofile = nullptr;
  std::vector<std::unique_ptr<TWinControl>> kids_;
};

// The editor of tree characters.
class TtreePanel : public TQVcontrol {
public:
  TtreePanel(TWinControl* aowner, TtreeProfiles* profiles);
  ~TtreePanel() override;
  const char* className() const override { return "TtreePanel"; }

  TtreeProfiles* fprofiles;
  Tsidemenu* menu = nullptr;
  Tedit* nameEdit = nullptr;
  TcomboBox* speciesBox = nullptr;
  TcheckBox* defaultBox = nullptr;
  TcheckBox* bushBox = nullptr;
  TsliderLite2* multiSlider = nullptr;
  Ttabs* tabs = nullptr;
  TcheckBox* densityBox = nullptr;
  TsliderLite2* canopySlider = nullptr;
  TsliderLite2* widthSlider = nullptr;
  TsliderLite2* upliftSlider = nullptr;
  TcomboBox* ageBox = nullptr;
  TsliderLite2* canopyYSlider = nullptr;
  TsliderLite2* widthYSlider = nullptr;
  TsliderLite2* upliftYSlider = nullptr;
  std::unique_ptr<TtreeBm> treeBm;

  TtreeView* treeView() const { return fview; }
  void setTreeView(TtreeView* view);
  TtreeProfile* treeProfile() const { return fprofile; }
  void setTreeProfile(TtreeProfile* p);
  void reenter(TObject* sender);
  // enabling and showing of the controls by the character and the tab
  void refreshControls();
  void redraw();
  // the menu's choices: 1 new, 2 edit the character at index, 3 delete, 4 export, 5 import
  void doMenu(int id, int index);
  // the ages of the five preview columns for an age of maturity
  static std::array<int, 5> previewAges(int saplingAge);
  // rows of trees the last redraw drew: 0 without a character, 2 with multi-stem trees
  int rowsDrawn = 0;

  // the controls' handlers
  void nameTyped(const std::string& text);
  void speciesChosen(int code);
  void defaultTicked(bool on);
  void bushTicked(bool on);
  void densityTicked(bool on);
  void sliderMoved(TsliderLite2* slider);
  void ageChosen(int years);
  void paint(TCanvas& canvas) override;

private:
  void fillSpecies();
  void captionDefault();
  void doResize();
  TtreeView* fview = nullptr;
  TtreeProfile* fprofile = nullptr;
  bool filled_ = false;
  std::vector<std::unique_ptr<TWinControl>> kids_;
};

// The editor of species aliases.
class TaliasPanel : public TQVcontrol {
public:
  TaliasPanel(TWinControl* aowner, TtreeProfiles* profiles);
  ~TaliasPanel() override;
  const char* className() const override { return "TaliasPanel"; }

  TtreeProfiles* fprofiles;
  TcomboBox* speciesBox = nullptr;
  TcomboBox* baseBox = nullptr;
  TcomboBox* base2Box = nullptr;
  TsliderLite2* heightSlider = nullptr;
  TsliderLite2* redSlider = nullptr;
  TsliderLite2* greenSlider = nullptr;
  TsliderLite2* blueSlider = nullptr;
  std::unique_ptr<TtreeBm> treeBm;
  int species = 0;

  TtreeView* treeView() const { return fview; }
  void setTreeView(TtreeView* view);
  void reenter(TObject* sender);
  void redraw();

  void speciesChosen(int code);
  void baseChosen(int code);
  void base2Chosen(int code);
  void heightChosen(double metres);
  void tintChosen(TsliderLite2* slider);
  // the height at 25 years of the alias's picture species at its default yield class
  double height25() const;
  void paint(TCanvas& canvas) override;

private:
  void fillOnce();
  void setHeightRange();
  void doResize();
  TtreeView* fview = nullptr;
  bool filled_ = false;
  std::vector<std::unique_ptr<TWinControl>> kids_;
};
