// The side menu: the column of full-width buttons at the top of a side panel. A button is
// clicked, opens a quick menu of its entries when the pointer rests on it, is a check box, or
// shows a value that its value pop-out edits.
#pragma once
#include "controls/r_base_control.h"

#include <memory>
#include <vector>

class TmenuItem3;
class TquickMenu;
class TTimer;
class Tgradient;
class TvaluePopOut;
class TsideAutoPopOut;
class Tsidemenu;

class Tsidemenuitem : public TQVcontrol {
public:
  explicit Tsidemenuitem(TWinControl* aowner);
  ~Tsidemenuitem() override;
  const char* className() const override { return "Tsidemenuitem"; }

  Tsidemenu* sidemenu = nullptr;
  std::unique_ptr<TTimer> timer;
  std::unique_ptr<Tgradient> grad;   // the grey ramp of the percentage bar; made on first use
  int32_t ticks = 0;
  TRect percentBox;
  bool populating = false;
  int32_t fType = 0;
  int32_t lastx = 0, lasty = 0, x = 0, y = 0;
  int32_t hit = 0;
  int32_t hitPercent = 0;
  int32_t fpercent = -1;
  bool isOver = false;
  bool fselected = false;
  bool fenabled = true;
  bool fhighlit = false;
  TquickMenu* qm = nullptr;
  int32_t fValueI = 0;
  double fvalueD = 0;
  std::string fvalueS;
  std::string fcaption = "unset";
  int32_t fheight = 0;
  TWinControl* fpanel = nullptr;
  TNotifyEvent onPreClick, onPopulate, onMenuClick, onMenuOver, onPostPaint, onCheckBox;
  bool endOfGroup = false, startOfGroup = false;
  bool wantTopClick = false;
  std::unique_ptr<TmenuItem3> menu;
  intptr_t id = 0;
  TColor specialcolour = 0, specialDisabledColour = 0;
  TColor menucolour = 16578037;
  TColor fontColour = 0;
  int32_t fileType = 0;
  std::string fileGroup;
  std::string helpString;
  std::string leftText;
  std::string units = "%";
  bool asSave = false;
  double min = 0, max = 100;
  int32_t decplaces = 0;
  bool asCheckBox = false, checked = false;
  bool bold = false;
  bool asGrey = false;
  // the pop-out that opens beside the button when the pointer rests on it: the button's own
  // value pop-out (made by the value setters below), or a panel's pop-out, which the panel owns
  // and which one panel's buttons may share
  TsideAutoPopOut* popOut = nullptr;
  std::unique_ptr<TvaluePopOut> valuePopOut;

  int32_t percent() const { return fpercent; }
  bool selected() const { return fselected; }
  bool isEnabled() const { return fenabled; }
  const std::string& caption() const { return fcaption; }
  void setCaption(const std::string& text);
  void setEnabled(bool value);
  void setSel(bool value);
  void setPercent(int32_t value);
  void setValueD(double value);
  void setValueI(int32_t value);
  const std::string& valueS() const { return fvalueS; }
  int32_t valueI() const { return fValueI; }
  double valueD() const { return fvalueD; }
  bool highlit() const { return fhighlit; }
  void setHighlit(bool value) { fhighlit = value; }
  TWinControl* panel() const { return fpanel; }
  void setValueS(const std::string& value);
  void setPanel(TWinControl* control);
  void setheight(int32_t value);
  bool hasSubMenu() const;
  void ForceOpen();
  // sender none: entered from code, so the quick menu opens at once
  void doMouseEnter(TObject* sender);
  void doMouseleave(TObject* sender);
  void doClick(TObject* sender);
  // places the panel under the caption and sets a percentage again
  void doResize();
  void paint(TCanvas& canvas) override;

private:
  bool captionCut_ = false;   // the caption was cut to fit when last painted
  TWinControl* panelOwner_ = nullptr;   // where the panel goes back to
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);   // seen by delayed work
  void makePopOut(int32_t kind, bool withRange = true);
  void doMouseMove(int mx, int my);
  void doTimer();
  void openQuickMenu();
  void freeQuickMenu();
  void fillFileMenu();
};

// A control that paints itself green; nothing creates one.
class TsidemenuFlag : public TQVcontrol {
public:
  using TQVcontrol::TQVcontrol;
  const char* className() const override { return "TsidemenuFlag"; }
  void paint(TCanvas& canvas) override;
};

class TsideBar;

class Tsidemenu : public TQVcontrol {
public:
  explicit Tsidemenu(TWinControl* aowner);
  ~Tsidemenu() override;
  const char* className() const override { return "Tsidemenu"; }

  int32_t fx = 0, fy = 0;
  intptr_t fid = 0;
  intptr_t ftopid = 0;
  TmenuItem3* fsel = nullptr;
  TmenuItem3* fmi = nullptr;            // nothing in the menu writes it
  TsidemenuFlag* flag = nullptr;        // nothing creates one
  std::string fvalue;
  Tsidemenuitem* fselected = nullptr;
  std::vector<Tsidemenuitem*> a;
  TsideBar* sidebar = nullptr;          // for help texts; nothing sets it
  Tsidemenuitem* fover = nullptr;
  TNotifyEvent onClose, onClick, onMenuOver;
  TRect menurect;
  double fontsize = 0;                  // nothing reads it

  int32_t screenx() const { return fx; }
  int32_t screeny() const { return fy; }
  intptr_t id() const { return fid; }
  void setId(intptr_t value) { fid = value; }
  intptr_t topId() const { return ftopid; }
  TmenuItem3* selectedMenuItem() const { return fsel; }
  const std::string& value() const { return fvalue; }

  Tsidemenuitem* add(const std::string& caption, intptr_t id);
  Tsidemenuitem* addAtTop(const std::string& caption, intptr_t id);
  Tsidemenuitem* find(intptr_t id) const;
  void setsel(Tsidemenuitem* button);
  Tsidemenuitem* getsel();
  void highlight(intptr_t id);
  void clearSel();
  void setHigh(Tsidemenuitem* button);
  int32_t naturalHeight() const;
  void clear();
  bool forceclick(intptr_t id);
  void enable(intptr_t id, bool value);
  void getScreenXY(Tsidemenuitem* button);
  int getcount() const { return static_cast<int>(a.size()); }
  int count() const { return getcount(); }
  Tsidemenuitem* getitem(int i) const { return a[static_cast<size_t>(i)]; }
  Tsidemenuitem* item(int i) const { return getitem(i); }
  // the click handler of every button and of the quick menus opened from them
  void doClick(TObject* sender);
  void paint(TCanvas& canvas) override;

private:
  Tsidemenuitem* make(const std::string& caption, intptr_t id);
  void doResize();
  void domenuOver(TObject* sender);
};
