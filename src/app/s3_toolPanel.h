// The panel of the Map tab's "Tools" item: the map tools as a nested item bar of which one
// item is open, the current tool, with "undo" and "redo" of the woodland's edits below.
#pragma once
#include "controls/r_edit_subsidebar.h"

class Tsilvanta;
class TbackUpDb;
class TmapPage;

class TtoolPanel : public TsubSideBar {
public:
  TtoolPanel(TWinControl* owner, Tsilvanta* project, TsideItem* sideItem);
  ~TtoolPanel() override;
  const char* className() const override { return "TtoolPanel"; }

  Tsilvanta* project;
  TbackUpDb* backUp = nullptr;
  TmapPage* mapPage = nullptr;
  TNotifyEvent onChangeHeight2, onChangeTool;

  // opens the item of the tool, when there is one
  void setTool(int code);
  void doBackupChanged(TObject* sender);
  void doClick(TObject* sender);
  void doNeedPanel(TObject* sender);
  // a dotted line under each item, and a blue frame round the open one
  void doPostPaint(TObject* sender);
  // the item of a tool code, nullptr when none
  TsubSideItem* itemOf(int code) const;

private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  void later(TsubSideItem* item);
};
