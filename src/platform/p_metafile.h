// Enhanced metafiles on Linux: the bytes of an EMF picture are converted to SVG and painted
// through the canvas, so metafile elements of symbols made on Windows still show.
#pragma once
#include "platform/p_types.h"

#include <cstddef>
#include <cstdint>

class TCanvas;

// the picture frame of EMF bytes in millimetres; false when the bytes are no EMF header
bool metafileSizeMM(const uint8_t* bytes, size_t count, double& widthMM, double& heightMM);
// plays EMF bytes into a rectangle of the canvas (under its world transform); false, and
// nothing drawn, when the bytes do not convert
bool playMetafile(TCanvas& canvas, const TRect& dest, const uint8_t* bytes, size_t count);
