// Closing a procedure on the procedure stack of `os`, and the log lines, for the objects and
// the controls that open procedures on it.
#pragma once
#include <string>

class TObject;

// Closes the topmost procedure of ob together with whatever the objects it called left open
// above it, and hands the stack back to the owner of the entry now on top, so that the
// caller's next step mark keeps the caller's own entry. An object with no entry open closes
// nothing.
void closeProcOf(TObject* ob);

// The state an object keeps of the procedure it has open: its full name (empty when none),
// its last error or step mark, and whether its extra log lines are written.
struct TprocState {
  std::string& procname;
  std::string& err;
  bool& extraLogging;
};

// Opens the procedure of ob under its full name, or ends ob's procedure when the name is
// empty (the stack goes back to the caller, ob's error and extra logging cleared). True when
// a procedure was opened: the caller then clears its step mark through its own seterr.
bool openOrCloseProc(TObject* ob, const std::string& fullName, TprocState state);
// Before ob marks a step: the entries other objects left above ob's own are taken off the
// stack, all of them when ob has none.
void unwindProcsAbove(TObject* ob);

// A line into the run log from ob, prefixed with its unit and class, when enabled: the objects'
// and the controls' log (enabled = their logging) and logEx (logging and extra logging).
void logFrom(const TObject* ob, bool enabled, const std::string& s);
