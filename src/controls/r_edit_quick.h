// Quick menus: menu trees shown as windows of the program beside their opener once the
// pointer rests on it, with chains of sub-menus; a choice reaches its handler 50 ms after the
// click, when the menu has closed. Their openers: the quick button and the menu arrow. Beside
// them the quick list, the drop-down of strings of the table's pick lists.
#pragma once
#include "controls/r_base_control.h"
#include "controls/r_edit_button.h"

#include <bitset>
#include <memory>
#include <vector>

class TTimer;
class TQVscrollBar;
class TStringList;

// the background of menu entries, shared by quick menus, side menus and quick lists
extern TColor menucolour;

class TmenuItem3;
class TquickMenu;
class Tsidemenuitem;

class Tquickmenuitem : public TQVcontrol {
public:
  Tquickmenuitem(TWinControl* aowner, TmenuItem3* item);
  const char* className() const override { return "Tquickmenuitem"; }

  TquickMenu* qm = nullptr;       // the sub-menu this entry opened
  TquickMenu* ownerqm = nullptr;
  bool isOver = false;
  TNotifyEvent onMouseleave2, onMenuOver;
  TquickMenu* parentqm = nullptr;
  int32_t minwidth = 0;
  TColor menuColour = 16578037;
  bool endOfGroup = false;
  TmenuItem3* mi;                 // its menu item
  TNotifyEvent onEntryClick;

  void paint(TCanvas& canvas) override;

private:
  void doEvent(TObject* sender);
  void doEnter();
  void doLeave();
};

class TquickMenu : public TQVcontrol {
public:
  TquickMenu(TWinControl* aowner, TmenuItem3* root);
  ~TquickMenu() override;
  const char* className() const override { return "TquickMenu"; }

  Tsidemenuitem* smi = nullptr;
  int32_t highlitID = -99;
  TquickMenu* sub = nullptr;          // not used
  Tquickmenuitem* qmi = nullptr;      // not used
  Tquickmenuitem* ownerqmi = nullptr;
  std::vector<Tquickmenuitem*> a;   // the entry controls, in the order of the root's entries
  TmenuItem3* root;
  int32_t forceX = -1, forceY = -1;
  bool forceQmi = false;
  TWinControl* ownerControl = nullptr;
  TWinControl* noCloseControl = nullptr;
  TquickMenu* parentQm = nullptr;
  TquickMenu* subqm = nullptr;
  TColor menucolour = 16578037;
  TNotifyEvent onMenuClick, onMouseleave2, onMenuOver;

  void show();
  void show(int screenx, int screeny);
  // beside the owner with the first entry offset rows higher
  void show(int offset) { doShow(false, offset); }
  // beside the owner with the last entry level with it
  void showAbove() { doShow(true, 0); }
  bool MouseInMenu() const;
  int32_t naturalHeight() const;
  void highlight(int32_t id) { highlitID = id; }
  void domouseleave(TObject* sender);
  void domenuclick(TObject* sender);
  void paint(TCanvas& canvas) override;

private:
  void doShow(bool above, int offset);
  TWinControl* opener_;
};

// The register of open quick menus. While it exists it holds the services' mouse-activity
// hook, and gives the one it found back when it goes.
class TquickmenuMonitor : public TqvObject {
public:
  TquickmenuMonitor();
  ~TquickmenuMonitor() override;
  const char* className() const override { return "TquickmenuMonitor"; }
  void add(TquickMenu* m) { a.push_back(m); }
  void remove(TquickMenu* m);
  int count() const { return static_cast<int>(a.size()); }
  void clear();
  // a pointer move or button press on a window of the program; it changes nothing
  void doMouseActivity(TWinControl* window);
  std::vector<TquickMenu*> a;   // the live quick menus, in the order they were made

private:
  std::function<void(TWinControl* window)> previous_;
};

extern std::unique_ptr<TquickmenuMonitor> QuickMenuMonitor;

bool isTrue(const bool* b);

// A button whose choices open in a quick menu once the pointer rests on it; with file types
// in its filter the menu starts with "browse", which opens the file picker.
class TquickButton : public Tbutton {
public:
  explicit TquickButton(TWinControl* owner);
  ~TquickButton() override;
  const char* className() const override { return "TquickButton"; }

  TquickMenu* qm = nullptr;
  std::unique_ptr<TTimer> timer;
  std::unique_ptr<TmenuItem3> root;
  TWinControl* ownerControl = nullptr;
  std::bitset<256> filter;
  int32_t resultId = -1;
  std::string resultCaption, resultHint;
  TNotifyEvent onresult, onPopulate;

  void doMouseEvent(TObject* sender);
  void doMouseMove();
  void doTimer();
  void doMouseLeave(TObject* sender);
  void doClick(TObject* sender);

private:
  void closeMenu();
};

// A small arrow that opens a quick menu of its entries once the pointer rests on it.
class TquickMenuArrow : public TQVcontrol {
public:
  explicit TquickMenuArrow(TWinControl* owner);
  ~TquickMenuArrow() override;
  const char* className() const override { return "TquickMenuArrow"; }

  TquickMenu* qm = nullptr;
  std::unique_ptr<TTimer> timer;
  bool isOver = false;
  std::unique_ptr<TmenuItem3> froot;
  intptr_t fid = 0;
  TColor fcolour = 0;
  TColor fhighColour = 128;
  std::string fvalue, fhint;
  TNotifyEvent onmenu, onPopulate;
  TColor fontcolour = clBlack;
  int32_t Yoffset = 0;

  TmenuItem3& root() { return *froot; }
  intptr_t id() const { return fid; }
  const std::string& value() const { return fvalue; }
  void setColour(TColor value);
  void hidemenu();
  void autoLocate();
  void autoLocate(int bottomy);
  void setenable(intptr_t id, bool value);
  void doMouseEnter();
  void doMouseleave();
  void doTimer();
  void doLeavemenu(TObject* sender);
  void domenu(TObject* sender);
  void paint(TCanvas& canvas) override;

private:
  bool pointerOnMenu() const;
  void closeUnlessOn(bool arrowKeeps);
};

// The drop-down list of strings of the table's pick lists, optionally with a tick per string.
class Tquicklist : public TQVcontrol {
public:
  Tquicklist(TWinControl* owner, TStringList* list, TWinControl* parentControl);
  ~Tquicklist() override;
  const char* className() const override { return "Tquicklist"; }

  TWinControl* parentControl = nullptr;
  bool fasCheck = false;
  int32_t itemheight = 0;
  int32_t fmax = 20;
  int32_t visCnt = 0;
  int32_t topIndex = 0;
  TStringList* list = nullptr;   // the caller's
  std::unique_ptr<TQVscrollBar> scroll;
  std::unique_ptr<TTimer> timer;
  TNotifyEvent onMouseLeave2, onSelect, onCheckSelect;
  std::string result;
  void* resultOb = nullptr;
  int32_t hit = -1;
  bool hideOnLeave = true;
  int32_t naturalwidth = 0, naturalHeight = 0;
  int32_t minwidth = 0;
  int32_t timeout = 0;

  bool asCheckList() const { return fasCheck; }
  void setCheck(bool value);
  int32_t maximumItems() const { return fmax; }
  void setmax(int32_t value);
  TStringList* checkList() const { return list; }
  void doMove(int x, int y);
  void doScroll();
  void doLeave();
  void doClick();
  void doResize();
  void paint(TCanvas& canvas) override;

private:
  void startTimer();
  void pauseTimer(bool pause);
};
