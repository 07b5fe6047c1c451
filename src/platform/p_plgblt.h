// A rectangle of a raster drawn onto a canvas as a parallelogram: its upper-left corner at
// corners[0], upper-right at corners[1], lower-left at corners[2] (device pixels). The
// canvas's clip holds; smooth samples the source bilinearly.
#pragma once
#include "platform/p_types.h"

class TCanvas;
class TDIBSection;

bool plgBlt(TCanvas& target, const TPoint corners[3], const TDIBSection& source, const TRect& sourceRect, bool smooth);
