// The places a user starts looking for folders from: the home folder, the documents folder,
// each mounted volume and the root of the file system.
#pragma once
#include <string>
#include <vector>

class TDIBSection;

struct TuserPlace {
  std::string name;   // as shown: "Home", "Documents", a volume's label, "File system"
  std::string path;   // with a trailing '/'
};

// Home, Documents (when it exists and differs from home), the mounted volumes of real devices
// other than the root's, and the root, in that order; no place twice.
std::vector<TuserPlace> userPlaces();

// Draws the desktop's picture of a folder (the home folder, a volume, the file system or a plain
// folder, as the desktop's icon theme shows them; the toolkit's own folder picture where the
// desktop has no theme) size pixels square at (x, y), over what the raster holds. False when no
// picture can be had (no graphical application).
bool drawFolderPicture(TDIBSection& raster, const std::string& folder, int x, int y, int size);
// The same with the desktop's picture of the computer itself.
bool drawComputerPicture(TDIBSection& raster, int x, int y, int size);
