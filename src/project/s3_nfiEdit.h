// The side-panel editor of the user's override of one forest inventory polygon: species,
// maximum height, spacing and whether its trees are shown.
#pragma once
#include "controls/r_base_control.h"

#include <memory>

class Tgob;
class TcomboBox;
class Tedit;
class TcheckBox;
class Tbutton;

class TnfiEdit : public TQVcontrol {
public:
  explicit TnfiEdit(TWinControl* owner);
  ~TnfiEdit() override;
  const char* className() const override { return "TnfiEdit"; }
  TnfiEdit(const TnfiEdit&) = delete;
  TnfiEdit& operator=(const TnfiEdit&) = delete;

  // the polygon of the inventory's kept list being edited, -1 for none
  int32_t index() const { return findex; }
  // writes the edits into the record of the polygon being edited, then loads polygon value,
  // making its override record at once when it has none
  void setIndex(int32_t value);
  TNotifyEvent onClose;
  // an edit applied to the override record, or the record removed (revert)
  TNotifyEvent onEdited;
  bool changed = false;

  int32_t species = 1;
  double height = 8, spacing = 4;
  bool natural = false, isVisible = true;
  Tgob* record() const { return rec; }
  bool createdOnSelection() const { return created; }

  std::unique_ptr<TcomboBox> speciesBox;
  std::unique_ptr<Tedit> heightEdit, spacingEdit;
  std::unique_ptr<TcheckBox> visibleBox;
  std::unique_ptr<Tbutton> revertButton;

  void doPopulate();
  // every control reports here (the check box as none); the editor itself for a click on
  // the close box
  void doClick(TObject* sender);
  void doResize();
  void doMouseMove(int x, int y);
  void paint(TCanvas& canvas) override;
  TRect closeBox() const;

private:
  int32_t findex = -1;
  Tgob* rec = nullptr;
  bool created = false;
  bool overClose = false;
  bool loading = false;
  void store();
  void load();
};
