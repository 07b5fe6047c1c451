// The coordinate converter an analysis engine is bound to in the benchmarks.
#pragma once

#include "coords/r_ll.h"

// The page binds the project's converter before the engine builds a grid: the grid asks it for
// the view's longitude and latitude. No pass timed here reads them (the sun is set by bearing
// and elevation), so the converter takes coordinates as plain degrees, which needs no grid
// files; the grid's heights and every sum stay as they are.
struct PlainDegrees : TlatLong2 {
  PlainDegrees() { setProj(101); }
};
