// Quick menus: menu trees shown as windows of the program beside their opener once the
// pointer rests on it, with chains of sub-menus; a choice reaches its handler 50 ms after the
// click, when the menu has closed.
#pragma once
#include "controls/r_base_control.h"

#include <vector>

class TmenuItem3;
class TquickMenu;
class Tsidemenuitem;

class Tquickmenuitem : public TQVcontrol {
public:
  Tquickmenuitem(TWinControl* aowner, TmenuItem3* item);
  const char* className() const override { return "Tquickmenuitem"; }

  TmenuItem3* item;
  TColor menuColour = 16578037;
  TNotifyEvent onMenuOver, onMouseleave2, onEntryClick;
  TquickMenu* parentqm = nullptr;
  TquickMenu* ownerqm = nullptr;
  TquickMenu* subqm = nullptr;    // the sub-menu this entry opened
  bool endOfGroup = false;
  bool isOver = false;
  int32_t minwidth = 0;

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

  TColor menucolour = 16578037;
  TmenuItem3* root;
  int32_t highlitID = -99;
  int32_t forceX = -1, forceY = -1;
  TWinControl* ownerControl = nullptr;
  TWinControl* noCloseControl = nullptr;
  Tquickmenuitem* ownerqmi = nullptr;
  TquickMenu* parentQm = nullptr;
  TquickMenu* subqm = nullptr;
  Tsidemenuitem* smi = nullptr;
  bool forceQmi = false;
  TNotifyEvent onMenuClick, onMenuOver, onMouseleave2;
  std::vector<Tquickmenuitem*> entries;

  void showMenu();
  void showMenu(int screenx, int screeny);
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

// The register of open quick menus.
class TquickmenuMonitor {
public:
  TquickmenuMonitor() = default;
  ~TquickmenuMonitor() { clear(); }
  void add(TquickMenu* m) { menus.push_back(m); }
  void remove(TquickMenu* m);
  int count() const { return static_cast<int>(menus.size()); }
  void clear();
  std::vector<TquickMenu*> menus;
};

extern std::unique_ptr<TquickmenuMonitor> QuickMenuMonitor;

bool isTrue(const bool* b);
