// The light base of the widget unit's controls (check boxes, labels, menus, splitters,
// sliders): it only parents itself to its owner and carries the cursor flags.
#pragma once
#include "platform/p_window.h"
#include "services/r_base.h"

class TCustomControl : public TWinControl, public TObject {
public:
  // parented to its owner
  explicit TCustomControl(TWinControl* aowner);
  // not parented: the caller places it
  static std::unique_ptr<TCustomControl> createUnparented(TWinControl* aowner);
  const char* className() const override { return "TCustomControl"; }
  const char* unitName() const override { return "r_edit"; }

  bool fwait = false;   // a wait cursor is wanted
  bool fhand = false;   // the hand cursor is on
  void setwait(bool value);
  void sethand(bool value);

protected:
  struct Unparented {};
  TCustomControl(TWinControl* aowner, Unparented);
};
