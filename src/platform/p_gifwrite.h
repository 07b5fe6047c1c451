// Animated GIF files written from 24-bit rasters (the platform's image codecs read GIF but
// do not write it).
#pragma once
#include <string>
#include <vector>

class TDIBSection;

// Writes the frames as an animated GIF: each frame with a palette of its own of at most 256
// colours (its exact colours where it has no more, else the closest 256 found by median
// cut), the first frame with the extension that loops the animation without end, every
// frame shown for delay hundredths of a second. Each frame after the first holds only the
// box of pixels that changed since the frame before, and a frame that changes nothing adds
// its delay to the one before instead of being written. The file is written beside the target and
// moved over it only when complete, so an existing file stays as it was on failure; false
// then, with the reason in error.
bool writeAnimatedGif(const std::string& fileName, const std::vector<const TDIBSection*>& frames, int delay,
                      std::string& error);
