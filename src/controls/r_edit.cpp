/*
 * Creates controls with or without a parent and keeps the wait and hand flags from being on
 * together, since setting either one clears the other.
 */
#include "controls/r_edit.h"

TCustomControl::TCustomControl(TWinControl* aowner) : TWinControl(aowner) {}

TCustomControl::TCustomControl(TWinControl*, Unparented) : TWinControl(nullptr) {}

std::unique_ptr<TCustomControl> TCustomControl::createUnparented(TWinControl* aowner) {
  return std::unique_ptr<TCustomControl>(new TCustomControl(aowner, Unparented{}));
}

void TCustomControl::setwait(bool value) {
  fwait = value;
  fhand = false;
}

void TCustomControl::sethand(bool value) {
  fhand = value;
  setCursor(value ? crHandPoint : crDefault);
  fwait = false;
}
