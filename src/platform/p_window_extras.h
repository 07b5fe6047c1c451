// Window facilities that few controls need, kept apart so that p_window.h stays small.
#pragma once

class TWinControl;

// whether a control still exists (has not been destroyed)
bool controlExists(const TWinControl* control);

// The alpha blending of a top-level window: 0 transparent .. 255 opaque (the default).
// A child control has no blending of its own and keeps 255.
void setWindowAlpha(TWinControl* window, int alpha);
int windowAlpha(const TWinControl* window);

// Makes a top-level control a hint: undecorated, shown without taking the activation or the
// keyboard focus. Does nothing to a child control.
void makeHintWindow(TWinControl* window);

// Takes the window system's frame and title bar from a top-level window (true) or gives them
// back; a window made borderless has none from the start. A child control has no frame.
void setFrameless(TWinControl* window, bool on);
bool frameless(const TWinControl* window);

class TForm;

// Hides a form in its modal run without ending the run (a panel inside builds itself out of
// sight), or shows it again in front. close() and a modal result still end the run.
void setHiddenWhileModal(TForm& form, bool hidden);
