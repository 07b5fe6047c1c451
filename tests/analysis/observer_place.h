// Puts an observer at a place and a GMT time of day, as the ephemeris reference rows give them.
#pragma once
#include "analysis/r_Sun.h"

inline void place(Tobserver& ob, int y, int m, int d, double gmt, double lat, double lon) {
  observerRec r;
  r.lat = lat;
  r.long_ = lon;
  r.gmt = gmt;
  r.year = y;
  r.month = m;
  r.day = d;
  ob.setRec(r);
}
