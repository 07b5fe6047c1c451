// Closing a procedure on the procedure stack of `os`, for the objects and the controls that
// open procedures on it.
#pragma once

class TObject;

// Closes the topmost procedure of ob together with whatever the objects it called left open
// above it, and hands the stack back to the owner of the entry now on top, so that the
// caller's next step mark keeps the caller's own entry. An object with no entry open closes
// nothing.
void closeProcOf(TObject* ob);
