// The editor of one selected woodland compartment in the side panel: its name and area,
// the rows of its species components (static woodland) or events (temporal woodland), the
// static felling and age codes, and the editor of the compartment's character.
#pragma once
#include "controls/r_base_control.h"
#include "controls/r_edit_popout.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Tcompartment;
class TcomponentRec;
class TeventRec;
class Tcharacter;
class Twoodland;
class TcomboBox;
class Tedit;
class TpercentBox;
class TsliderLite2;
class TVscrollControl2;
class TStringList;
class TcompartmentEdit;
class TquickMenuArrow;
class Tsidemenu;

// The character of a compartment: propagation, undergrowth, open ground, its grain and the
// height of regrowth on it. It pops out beside the editor's "woodland character" button.
class TcharacterEdit : public TsideAutoPopOut {
public:
  explicit TcharacterEdit(TWinControl* aowner);
  ~TcharacterEdit() override;
  const char* className() const override { return "TcharacterEdit"; }

  TcompartmentEdit* ce = nullptr;
  TpercentBox* openEdit = nullptr;
  TpercentBox* regrowthBox = nullptr;
  TpercentBox* underBox = nullptr;
  TcomboBox* propBox = nullptr;
  TsliderLite2* grainBox = nullptr;
  Tcharacter* fc = nullptr;

  void setC(Tcharacter* c);
  // the handlers of the controls, also for callers that set values themselves
  void propagationChosen(int value);
  void undergrowthChosen(int percent);
  void openChosen(int percent);
  void grainChosen(int value);
  void regrowthChosen(int percent);
  void paint(TCanvas& canvas) override;

private:
  void markChanged();
  void enableOpenControls();
  // the child controls, freed with this one
  std::vector<std::unique_ptr<TWinControl>> kids_;
};

// One species component of a static compartment.
class TstaticItem : public TQVcontrol {
public:
  TstaticItem(TWinControl* aowner, Tcompartment* compartment);
  ~TstaticItem() override;
  const char* className() const override { return "TstaticItem"; }

  TcompartmentEdit* ce = nullptr;
  Tcompartment* c = nullptr;
  TcomponentRec* fcr = nullptr;
  TRect closeBox;   // the close cross, at the top right
  int hit = 0;
  bool wantBroadleaf = false, wantConifer = true;
  bool lastWasRecent = false;
  TcomboBox* speciesBox = nullptr;
  double spacing = 0;
  Tedit* heightEdit = nullptr;
  Tedit* spaceEdit = nullptr;
  TquickMenuArrow* profileArrow = nullptr;
  TNotifyEvent onDelete, onNeedRedrawLive;

  void setCr(TcomponentRec* component);
  void doPopulate(TStringList& list);
  void speciesChosen(int code);
  void heightTyped(const std::string& text);
  void spacingTyped(const std::string& text);
  void profileChosen(int uid);
  void closeHit();
  bool isOpenRow() const;
  void paint(TCanvas& canvas) override;

private:
  void doMouseMove(int x, int y);
  // the child controls, freed with this one
  std::vector<std::unique_ptr<TWinControl>> kids_;
  // delayed events of a row freed before they fire do nothing
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// One event of a temporal compartment.
class TeventItem : public TQVcontrol {
public:
  TeventItem(TWinControl* aowner, Tcompartment* compartment);
  ~TeventItem() override;
  const char* className() const override { return "TeventItem"; }

  TcompartmentEdit* ce = nullptr;
  Tcompartment* c = nullptr;
  TeventRec* ev = nullptr;
  TRect closeBox;   // the close cross, at the top right
  int hit = 0;
  bool lastWasRecent = false;
  Tedit* percentEdit = nullptr;
  TcomboBox* speciesBox = nullptr;
  TcomboBox* yearBox = nullptr;
  TcomboBox* yieldBox = nullptr;
  TcomboBox* manageBox = nullptr;
  TquickMenuArrow* profileArrow = nullptr;
  std::function<void(TeventItem* sender, TeventRec* event)> onYearChange;
  TNotifyEvent onDelete;

  void setEv(TeventRec* event);
  void speciesChosen(int code);
  void yieldChosen(int yield);
  void yearChosen(int year);
  void managementChosen(int code);
  void percentTyped(const std::string& text);
  void profileChosen(int uid);
  void closeHit();
  // the background by the event's place in time
  TColor backColour() const;
  void paint(TCanvas& canvas) override;

private:
  void doMouseMove(int x, int y);
  void fillYears();
  void fillYields();
  // the child controls, freed with this one
  std::vector<std::unique_ptr<TWinControl>> kids_;
  // delayed events of a row freed before they fire do nothing
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class TcompartmentEdit : public TQVcontrol {
public:
  explicit TcompartmentEdit(TWinControl* aowner);
  ~TcompartmentEdit() override;
  const char* className() const override { return "TcompartmentEdit"; }

  Twoodland* woodland = nullptr;
  Tcompartment* fc = nullptr;
  bool changed = false;
  std::vector<TeventItem*> event;
  std::vector<TstaticItem*> stat;
  TVscrollControl2* scroll = nullptr;
  TWinControl* panel = nullptr;   // the inner panel of scroll that holds the rows
  TcharacterEdit* characterEdit = nullptr;
  TRect closeBox;   // the close cross, at the top right
  int hit = 0;
  Tedit* edit = nullptr;
  TcomboBox* fellBox = nullptr;
  TcomboBox* ageBox = nullptr;
  Tsidemenu* menu = nullptr;
  TNotifyEvent onClose;
  std::function<void(TcompartmentEdit* sender, Tcompartment* compartment)> onDelete;
  TNotifyEvent onNeedRedrawLive;

  void setC(Tcompartment* compartment);
  void clear();
  // the entries of the "add" item for the shown woodland: caption and id
  std::vector<std::pair<std::string, int>> addEntries() const;
  // fills the "add" item's menu as it opens
  void doPopulate(TObject* sender);
  // a side-menu choice: the character, an "add" entry or deleting the compartment
  void doMenuClick(TObject* sender);
  // an "add" entry chosen
  void doClick(int id);
  // opens the character editor beside its button
  void showCharacter();
  void fellingChosen(int phase);
  void ageChosen(int age);
  void nameTyped(const std::string& text);
  // a row's event moved to another year
  void doChange(TeventRec* ev);
  void doDelete(TWinControl* row);
  // the menu's "delete this subcompartment" after its question; false when not confirmed
  bool deleteCompartment();
  // the close cross: deselect
  void closeHit();
  // where the compartment's area is written at the top: right-aligned before the close cross
  // and right of the name box, in the largest size from 11 down to 7 that fits there; the
  // canvas is left with that size
  TRect areaTextBox(TCanvas& canvas, const std::string& text);
  void doResize();
  void doMouseMove(int x, int y);
  void paint(TCanvas& canvas) override;
  void markChanged();
  // a value typed into one of the editor's boxes, taken but not yet committed; committed
  // when the typing ends
  void markTyped();
  void typingEnded();
  bool typing = false;
  // the compartments were made anew: the one shown is gone, and nothing of it is written
  void takeRebuilt(Tcompartment* compartment);

private:
  void fillCodeBoxes();
  // a change not stored (commitCompartment false): the compartment read again from its
  // polygon, and shown so, once control is back in the loop
  void takeBackLater(Tcompartment* c, uint32_t uid);
  // the child controls, freed with this one
  std::vector<std::unique_ptr<TWinControl>> kids_;
  // delayed events of an editor freed before they fire do nothing
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
