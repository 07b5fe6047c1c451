/*
 * Installs one data set by downloading it to a ".part" file beside the target and moving it into
 * place only after it has been checked. The target's file type picks the route: a zip is unpacked
 * into a staging folder that is then renamed over the data folder, and another file is checked by
 * the request's own test and renamed over the target. Each failure exit fills in the reason,
 * deletes the part file and returns an empty string.
 */
#include "app/s3_dataDownload.h"

#include "basemap/r_Http.h"
#include "platform/p_filereplace.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "platform/p_zipread.h"
#include "services/r_base.h"
#include "services/r_base_filekinds.h"

#include <memory>

namespace {
// removes a folder and everything in it; true when it is gone
bool wipeFolder(const std::string& folder) {
  // A folder that does not exist counts as wiped, so a first install passes.
  if (!directoryExists(folder)) return true;
  return os->clearDirectory(folder, true) && !directoryExists(folder);
}

std::string firstShapefile(const std::string& folder) {
  TStringList shp;
  if (!os->FileList(folder, "shp", shp) || shp.count() == 0) return "";
  return shp[0];
}
}  // namespace

std::string installDataSet(const TdataSetDownload& request, std::string& why) {
  why.clear();
  const std::string& target = request.target;
  const std::string part = target + ".part";
  // A part file left by an interrupted run must not be mistaken for this download.
  deleteFile(part);
  {
    auto downloader = std::make_unique<Tdownloader>();
    if (!downloader->execute(request.url, part) || !Tos::FileExists(part)) {
      why = "the download of " + request.url + " did not complete";
      deleteFile(part);
      return "";
    }
  }
  auto around = [&](bool after) {
    if (request.around) request.around(after);
  };
  if (os->getFileType(target) == fileZip) {
    // Dropping the four characters of ".zip" turns "data/roads.zip" into "data/roads/" and
    // "data/roads.unpacking/". Both share a parent, so the swap is a plain rename.
    const std::string stem = target.substr(0, target.size() - 4);
    const std::string folder = stem + "/", staging = stem + ".unpacking/";
    std::string error;
    bool ok = wipeFolder(staging) && os->MakeDirectory(staging);
    // the guarded extractor refuses entries that would land outside the folder
    if (ok) ok = unzipArchive(part, staging, error);
    // This is tested in staging, while the old folder is still in place and in use.
    if (ok && firstShapefile(staging).empty()) {
      ok = false;
      error = "it holds no shapefile at its top level";
    }
    if (!ok) {
      why = "the downloaded zip was not used: " + (error.empty() ? std::string("it could not be unpacked") : error);
      wipeFolder(staging);
      deleteFile(part);
      return "";
    }
    around(false);
    ok = wipeFolder(folder) && renameFile(excludeTrailingSlash(staging), excludeTrailingSlash(folder));
    std::string result = ok ? firstShapefile(folder) : std::string();
    // Runs after a failed swap too, so a holder that let go is always told to take hold again.
    around(true);
    if (result.empty()) {
      why = "the unpacked data could not be put in place of " + folder;
      wipeFolder(staging);
      deleteFile(part);
      return "";
    }
    // The unpacked folder is already in use, so failing to keep the zip does not fail the install.
    if (!moveFileReplacing(part, target)) deleteFile(part);
    return result;
  }
  if (request.valid && !request.valid(part)) {
    why = "the download of " + request.url + " is not a valid " + extractFileName(target);
    deleteFile(part);
    return "";
  }
  around(false);
  // one rename replaces the old file: there is never a moment without a whole file in place
  const bool ok = moveFileReplacing(part, target);
  around(true);
  if (!ok) {
    why = "the download could not be put in place of " + target;
    deleteFile(part);
    return "";
  }
  return target;
}
