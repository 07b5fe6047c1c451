// The level a node of the terrain drawing's hill shading paints.
#pragma once
#include <cstdint>

// The red of white faded towards black by min(60, shade / 35 × intensity) percent, where shade
// is TterLiteDraw::shadeOf(gx, gy) of ground rising gx and gy metres per metre east and north:
// 255 for ground left unshaded. It is worked out with quick arc tangents and, only where their
// error could tip the rounding to a whole level, with the exact ones, so it is always the level
// the exact rule gives.
uint8_t shadeLevel(double gx, double gy, double intensity);
// the same level worked out from shadeOf itself
uint8_t shadeLevelInFull(double gx, double gy, double intensity);
// shadeLevel of the n nodes (gx[i], gy[i]) into out[i], several at a time where the processor
// can (wide); without wide, one at a time as on a processor that cannot
void shadeLevels(int n, const double* gx, const double* gy, double intensity, uint8_t* out, bool wide = true);
