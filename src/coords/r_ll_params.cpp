#include "coords/r_ll_params.h"

void TProjParams::assign(const TProjParams& o) {
  reflatitude = o.reflatitude;
  reflongitude = o.reflongitude;
  refeasting = o.refeasting;
  refnorthing = o.refnorthing;
  parallelNorth = o.parallelNorth;
  parallelSouth = o.parallelSouth;
  scaling = o.scaling;
  datumName = o.datumName;
  projection = o.projection;
  epsgcode = o.epsgcode;
}
