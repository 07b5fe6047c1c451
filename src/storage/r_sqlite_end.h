// The end of the SQLite binding at program end, apart from the storage layer's main header so
// that the program's end alone includes it.
#pragma once

// Frees the binding at program end, after everything holding statements or connections was
// freed: connections still open are closed, then the binding goes (the library itself stays
// loaded). Connections and statements freed after it (stores of the static destruction) leave
// the library alone, and no new binding is made.
void finalizeSqlite();
// false once the binding was freed at program end: a statement or connection freed after it
// must not call into the library through it
bool sqliteBindingLive();
