// Pictures on the system clipboard.
#pragma once

class TDIBSection;

// Puts a copy of the raster on the clipboard as a picture; false when there is no clipboard
// (no application) or the raster is empty.
bool setClipboardImage(const TDIBSection& raster);
// The clipboard's picture copied into the raster; false when the clipboard holds none.
bool clipboardImage(TDIBSection& raster);
