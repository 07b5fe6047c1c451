#include "platform/p_zipwrite.h"

#include "platform/p_files.h"

#include <zip.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {
std::string zipErrorText(zip_t* z) {
  zip_error_t* e = zip_get_error(z);
  const char* s = e ? zip_error_strerror(e) : nullptr;
  return s ? s : "unknown zip error";
}

// The name of a file beside the target that no other writer picks.
std::string besideName(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  return target + ".part" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// An archive without entries: only the end-of-central-directory record (libzip writes
// no file at all for an empty archive).
bool writeEmptyArchive(const std::string& path) {
  static const char eocd[22] = {'P', 'K', 5, 6};
  return writeFileAtomic(path, std::string_view(eocd, sizeof eocd));
}
}  // namespace

bool zipFileList(const std::vector<TzipEntry>& entries, const std::string& zipName, std::string* error,
                 const std::function<void()>& onEntry) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  std::string target = nativePath(zipName);
  if (target.empty()) return fail("no archive name");
  if (entries.empty()) return writeEmptyArchive(target) ? true : fail("cannot write " + target);

  std::string part = besideName(target);
  int err = 0;
  zip_t* z = zip_open(part.c_str(), ZIP_CREATE | ZIP_EXCL, &err);
  if (!z) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    std::string why = "cannot make " + target + ": " + zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return fail(why);
  }
  for (const TzipEntry& e : entries) {
    std::string file = nativePath(e.file);
    // a file that cannot be read fails here rather than when the archive is closed
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !fileExists(file)) {
      if (fd >= 0) ::close(fd);
      zip_discard(z);
      ::unlink(part.c_str());
      return fail("cannot read " + file);
    }
    ::close(fd);
    zip_source_t* src = zip_source_file(z, file.c_str(), 0, -1);
    std::string name = e.name.empty() ? extractFileName(file) : e.name;
    zip_int64_t idx = src ? zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
    if (idx < 0) {
      std::string why = "cannot add " + file + ": " + zipErrorText(z);
      if (src) zip_source_free(src);
      zip_discard(z);
      ::unlink(part.c_str());
      return fail(why);
    }
    zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 0);
    if (onEntry) onEntry();
  }
  if (zip_close(z) != 0) {
    std::string why = "cannot write " + target + ": " + zipErrorText(z);
    zip_discard(z);
    ::unlink(part.c_str());
    return fail(why);
  }
  if (::rename(part.c_str(), target.c_str()) != 0) {
    ::unlink(part.c_str());
    return fail("cannot replace " + target + ": " + std::strerror(errno));
  }
  return true;
}

bool zipFileList(const std::vector<std::string>& files, const std::string& zipName) {
  std::vector<TzipEntry> entries;
  entries.reserve(files.size());
  for (const std::string& f : files) entries.push_back({f, std::string()});
  return zipFileList(entries, zipName);
}
