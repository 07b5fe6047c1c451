// Unpacking zip archives, the one extractor of the program. Every name is checked before
// anything is written: an archive that would write outside its target folder, holds links,
// is encrypted or too large is refused as a whole.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

struct TunzipLimits {
  int64_t maxEntries = 100000;                            // entries, folders included
  int64_t maxBytes = 16LL * 1024 * 1024 * 1024;          // inflated bytes of all entries together;
                                                           // never more than the target's free space
  // ... and never more than maxRatio times the archive's own size, though always smallBytes:
  // an archive that packs far more than its kind ever does is refused before it is unpacked
  int64_t maxRatio = 200;
  int64_t smallBytes = 256LL * 1024 * 1024;
};

// Unpacks zipFile into the existing folder targetDir: folders are made, files are written
// beside their final names and renamed over them (older files of the same names replaced)
// once every entry has inflated whole. No link inside the target is followed. filter, when
// not empty, is a wildcard mask that the first part of an entry's name must match. False
// with the reason in error; a failure leaves no partial file. onEntry is called after each
// entry and may answer false to stop.
bool unzipArchive(const std::string& zipFile, const std::string& targetDir, std::string& error,
                  const TunzipLimits& limits = {}, const std::string& filter = std::string(),
                  const std::function<bool()>& onEntry = {});

// Inflates a gzip file into outFile (replaced); false with the reason in error. At most
// maxBytes are written, and at most 200 times the gzip file's size (though always 256 MB).
bool gunzipFile(const std::string& gzFile, const std::string& outFile, std::string& error,
                int64_t maxBytes = 16LL * 1024 * 1024 * 1024);

// Free bytes for an unprivileged user on the file system holding path; -1 when unknown.
int64_t freeDiskSpace(const std::string& path);
