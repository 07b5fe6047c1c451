// A procedure of a map tool on the procedure stack of `os` for the length of a scope.
#pragma once
#include "services/r_base.h"

#include <string>

// Opens the procedure on entry. A normal exit closes it together with whatever the objects it
// called left open above it, and hands the stack back to the owner of the entry below, so
// that the caller's next step mark does not unwind the caller's own entry. A failure leaves
// the entry and its last step mark in place: the exception report names the place and then
// clears the stack.
class TprocScope {
public:
  TprocScope(TqvObject& owner, const std::string& name);
  ~TprocScope();
  TprocScope(const TprocScope&) = delete;
  TprocScope& operator=(const TprocScope&) = delete;

private:
  TqvObject& ob;
  std::string outerName, outerMark;
  int failures;
  int depth;
};

// A step mark of an object whose procedure is open: entries that objects it called left above
// its own are closed first, as `seterr` does, but an entry of its own is never taken for one
// of theirs, also when a callee that closed its procedure properly is still named the owner.
void stepMark(TqvObject& ob, const std::string& mark);
