/*
 * Keeps the procedure stack in `os` in step with nested calls of map tools. A scope notes the
 * stack's height and its owner's name and mark, then restores them on a normal exit; a step mark
 * first cuts the stack back to its own object's entry. Both leave the stack alone when `os` or its
 * list is missing.
 */
#include "mapview/s3_events_proc.h"

#include "platform/p_strings.h"

#include <exception>

TprocScope::TprocScope(TqvObject& owner, const std::string& name)
    : ob(owner), outerName(owner.fprocname), outerMark(owner.ferr), failures(std::uncaught_exceptions()),
      depth(os && os->procnames ? os->procnames->count() : 0) {
  ob.setproc(name);
}

TprocScope::~TprocScope() {
  // Compared with the count at entry, so a scope opened while another exception is already
  // unwinding still closes normally.
  if (std::uncaught_exceptions() > failures) return;
  if (os && os->procnames) {
    TStringList& st = *os->procnames;
    while (st.count() > depth) st.deleteAt(st.count() - 1);
    os->procOb = st.count() > 0 ? static_cast<TObject*>(st.objects(st.count() - 1)) : nullptr;
  }
  // an operation of the same object that called this one keeps its name and its last mark
  ob.fprocname = outerName;
  ob.ferr = outerMark;
  if (os) os->err = os->procOb == &ob ? outerMark : std::string();
}

void stepMark(TqvObject& ob, const std::string& mark) {
  if (os && os->procnames) {
    TStringList& st = *os->procnames;
    int own = st.count() - 1;
    while (own >= 0 && st.objects(own) != &ob) --own;
    if (own >= 0) {
      while (st.count() > own + 1) st.deleteAt(st.count() - 1);
      os->procOb = &ob;
    }
  }
  ob.seterr(mark);
}
