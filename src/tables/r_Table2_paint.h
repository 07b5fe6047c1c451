// Fills and grid lines that the table's header and its cells paint alike.
#pragma once
#include "platform/p_types.h"

class TCanvas;

namespace table2 {
void fillBox(TCanvas& c, const TRect& r, TColor colour);
// upright and level lines as one-pixel fills; any other as a stroked line
void line(TCanvas& c, int x1, int y1, int x2, int y2, TColor colour);
}  // namespace table2
