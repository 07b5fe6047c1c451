// The "supplementary altitude data" item of the System set-up tab: the user's own terrain
// database with one nested item per tile set, whose view shades the set's tiles on a small
// web map; tiles added, databases merged in, the database saved as another file and each set
// exported as a terrain database or zipped tiles.
#pragma once
#include "controls/r_base_control.h"
#include "controls/r_edit_subsidebar.h"

#include <memory>
#include <string>

class TlatLong2;
class TterDbEdit;
class TterGroup;
class TterItem;
class TosmPanel;
class TliteDB;
class TsideItem;
class Tview;

class TterPanel : public TsubSideBar {
public:
  TterPanel(TWinControl* owner, TsideItem* sideItem, TlatLong2* converter, const std::string& databaseFile);
  ~TterPanel() override;
  const char* className() const override { return "TterPanel"; }
  const char* unitName() const override { return "r_terPanel"; }

  std::unique_ptr<TterDbEdit> te;
  std::unique_ptr<TterItem> ti;
  int pendingIndex = -1;
  std::string pendingName;
  TNotifyEvent onchangeheight;

  void refreshItems();
  void refreshMenu();
  void doPanel(TObject* sender);
  void doClick(TObject* sender);
  void paint(TCanvas& canvas) override;
  void redraw();

  // the menu's actions, by their ids; each answers whether it did what it was asked
  bool addTiles(const std::string& name, const TStringList& files);
  bool importDatabase(const std::string& file);
  // the open database copied to file through the library's backup, beside it first and then
  // renamed; false, with the reason, when it could not be written whole
  bool saveDatabaseAs(const std::string& file, std::string& why);
  bool deleteSet(int index);
  bool exportSet(int index, int format, const std::string& file);
  // the name proposed for tiles chosen in a folder: the folder's last part
  static std::string proposedName(const std::string& folder);

private:
  void addItem(int index);
  void clearAfterMenu(TObject* sender);
};

class TterItem : public TQVcontrol {
public:
  TterItem(TWinControl* owner, TlatLong2* converter);
  ~TterItem() override;
  const char* className() const override { return "TterItem"; }
  const char* unitName() const override { return "r_terPanel"; }

  std::unique_ptr<TosmPanel> osm;
  TterGroup* tg = nullptr;   // not owned
  TliteDB* db = nullptr;     // not owned
  bool active = false;

  void reenter();
  void doTileDraw(Tview& view);
  void doMouseEvent(TObject* sender);
  void doResize();
  Tview* getView();
  // the wheel step: a parameter below 1 zooms out
  void wheel(int parameter);
};
