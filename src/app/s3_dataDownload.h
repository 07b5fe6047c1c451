// Fetching one of the national data sets into the common-data folder: the transfer lands
// beside its target under a name of its own and takes the target's place only once it has
// proved whole and valid; a zip is unpacked through the guarded extractor into a folder of
// its own name, which it replaces only when it holds a shapefile at its top level.
#pragma once
#include <functional>
#include <string>

struct TdataSetDownload {
  std::string url;
  std::string target;   // the data set's file in the common-data folder
  // whether the fetched file (not yet in place) is what the target must be; none accepts any
  std::function<bool(const std::string& file)> valid;
  // called just before the target (or a zip's folder) is replaced and just after, with
  // false and then true, so that whoever holds the old file lets go of it and takes the new one
  std::function<void(bool after)> around;
};

// The file to use: the target, or a zip's first shapefile; "" when the transfer failed, was
// cut short or did not prove valid, the old target (or folder) then left as it was.
std::string installDataSet(const TdataSetDownload& request, std::string& why);
