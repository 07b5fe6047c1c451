// The controls' share of the services object: rescaling the program's own controls inside a
// window after the font magnification changed.
#include "controls/r_edit_button.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_list.h"
#include "platform/p_window.h"
#include "services/r_base.h"

#include <cmath>
#include <cstring>

void Tos::RescaleControl(TWinControl* win) {
  // with no earlier magnification (or no pixel size for an edit box) to scale from, sizes
  // stay as they are rather than dividing by zero
  const double factor = oldmagnification != 0 ? fffontMagnification / oldmagnification : 1;
  // a copy: a control may reorder its children while it rescales
  const std::vector<TWinControl*> children = win->controls();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    TWinControl* c = *it;
    if (auto* combo = dynamic_cast<TcomboBox*>(c)) {
      combo->itemHeight = static_cast<int>(std::lrint(combo->itemHeight * factor));
    } else if (dynamic_cast<TeditPlus*>(c)) {
      const int g = gp(10);
      if (g > 0) c->setBounds(c->left(), c->top(), c->width(), static_cast<int>(std::lrint(c->height() * 10.0 / g)));
    } else if (std::strcmp(c->className(), "TQVbutton") == 0) {
      auto* b = static_cast<TQVbutton*>(c);
      // a button has no font name of its own: it always draws in the program's font
      b->fsize = static_cast<int32_t>(std::lrint(b->fsize * factor));
      Application.postMessage(c, WM_RESCALE, 0, 0);
    }
    // the standard labels, list boxes, string grids, check boxes and radio buttons that a
    // rescale would also touch have no counterpart here: the program's windows hold only
    // controls of its own, which the branches above cover
    RescaleControl(c);
  }
}
