// The places a user starts looking for folders from: the home folder, the documents folder,
// each mounted volume and the root of the file system.
#pragma once
#include <string>
#include <vector>

struct TuserPlace {
  std::string name;   // as shown: "Home", "Documents", a volume's label, "File system"
  std::string path;   // with a trailing '/'
};

// Home, Documents (when it exists and differs from home), the mounted volumes of real devices
// other than the root's, and the root, in that order; no place twice.
std::vector<TuserPlace> userPlaces();
