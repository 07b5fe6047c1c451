// The panel of the Map tab's "Tools" item: the map tools as a nested item bar of which one
// item is open, the current tool, with "undo" and "redo" of the woodland's edits below.
#pragma once
#include "controls/r_edit_subsidebar.h"

#include <map>
#include <memory>

class Tsilvanta;
class TbackUpDb;
class TmapPage;
class Ts3Events;
class TtoolItem;

class TtoolPanel : public TsubSideBar {
public:
  // the dispatcher's tools are what the options of each tool's pop-out act on
  TtoolPanel(TWinControl* owner, Tsilvanta* project, TsideItem* sideItem, Ts3Events* s3e = nullptr);
  ~TtoolPanel() override;
  const char* className() const override { return "TtoolPanel"; }

  Tsilvanta* project;
  Ts3Events* s3e = nullptr;
  TbackUpDb* backUp = nullptr;
  TmapPage* mapPage = nullptr;
  TNotifyEvent onChangeHeight2, onChangeTool;

  // opens the item of the tool, when there is one
  void setTool(int code);
  void doBackupChanged(TObject* sender);
  void doClick(TObject* sender);
  // makes the item's pop-out with its tool's help text and options
  void doNeedPanel(TObject* sender);
  TtoolItem* toolItemOf(int code) const;
  // a dotted line under each item, and a blue frame round the open one
  void doPostPaint(TObject* sender);
  // the item of a tool code, nullptr when none
  TsubSideItem* itemOf(int code) const;

private:
  std::map<TsubSideItem*, std::unique_ptr<TtoolItem>> toolItems_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  void later(TsubSideItem* item);
  // each tool's panel 16 design pixels narrower than the bar
  void fitPanels();
};
