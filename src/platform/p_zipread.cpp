/*
 * Unpacks zip archives and single gzip files so that a target name only ever receives a finished
 * file. unzipArchive first checks the entries without writing, then inflates each file under a
 * temporary name in its final folder, and renames the temporaries once the last one is complete.
 * The writing, the renaming and the clean-up reach folders through one FolderWalker, which works
 * from a descriptor of the target folder. gunzipFile takes the same path for one file: inflate
 * beside the target, then rename. Both report failure by returning false with the reason in error.
 */
#include "platform/p_zipread.h"

#include "platform/p_files.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Reads errno as it is at the call, so callers build their message before they close or remove
// anything, since those calls may change it.
std::string errnoText() { return std::strerror(errno); }

// The parts of a stored name, '\' read as '/'; false with the reason when the name could
// point outside the target: absolute, with a drive letter or with a ".." part.
bool nameParts(const std::string& stored, std::vector<std::string>& parts, bool& isDir, std::string& why) {
  std::string name = stored;
  // Done before the checks, so that "..\x" splits into ".." and "x" and is refused like "../x".
  std::replace(name.begin(), name.end(), '\\', '/');
  parts.clear();
  isDir = !name.empty() && name.back() == '/';
  if (name.empty()) {
    why = "an entry without a name";
    return false;
  }
  if (name[0] == '/') {
    why = "the absolute name \"" + stored + "\"";
    return false;
  }
  if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') {
    why = "the drive name \"" + stored + "\"";
    return false;
  }
  // Empty and "." parts are dropped: "a//./b" gives a and b. The bound includes name.size(), so a
  // trailing slash ends in one empty part.
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (part == "..") {
      why = "the name \"" + stored + "\", which leaves its folder";
      return false;
    }
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  // A file entry thus has at least one part, which the callers' parts.back() and parts.size() - 1
  // rely on. A folder entry such as "./" may have none and then means the target itself.
  if (parts.empty() && !isDir) {
    why = "the name \"" + stored + "\"";
    return false;
  }
  return true;
}

// Joins the first n parts, n being at most parts.size(); with n = 0 the result is empty, which
// stands for the target folder.
std::string joinParts(const std::vector<std::string>& parts, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += (i ? "/" : "") + parts[i];
  return s;
}

// Opens folders below the target one part at a time without following links; remembers
// the last folder opened, since entries of one folder usually follow each other.
class FolderWalker {
public:
  // root is borrowed: the walker works on duplicates and the caller closes it. A descriptor
  // returned by open() belongs to the walker and holds only until forget() or an open() of another
  // folder.
  explicit FolderWalker(int root) : root_(root) {}
  ~FolderWalker() { forget(); }
  std::vector<std::string> created;     // folders made, in the order made

  // the folder of the first n parts; -1 with the reason in why
  int open(const std::vector<std::string>& parts, size_t n, bool create, std::string& why) {
    std::string key = joinParts(parts, n);
    if (fd_ >= 0 && key == key_) return fd_;
    forget();
    // A duplicate, because the loop closes each folder once it has stepped into the next, and root
    // must outlive that.
    int fd = ::dup(root_);
    for (size_t i = 0; i < n && fd >= 0; ++i) {
      if (create) {
        // Only folders made here are recorded, parents before children, so clean-up leaves alone
        // those that were there already.
        if (::mkdirat(fd, parts[i].c_str(), 0777) == 0) created.push_back(joinParts(parts, i + 1));
        else if (errno != EEXIST) {
          why = "cannot make the folder " + joinParts(parts, i + 1) + ": " + errnoText();
          ::close(fd);
          return -1;
        }
      }
      // O_NOFOLLOW guards only the last component of a path. Opening a single part per call makes
      // it hold at every level, so a link anywhere on the way fails.
      int next = ::openat(fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0) why = "the folder " + joinParts(parts, i + 1) + " cannot be used: " + errnoText();
      ::close(fd);
      fd = next;
    }
    if (fd < 0) return -1;
    fd_ = fd;
    key_ = key;
    return fd_;
  }
  void forget() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    key_.clear();
  }

private:
  int root_;
  int fd_ = -1;
  std::string key_;
};

// parts has at least one element. The temporary lies in the same folder as the final name, so
// taking that name is a plain rename.
struct Pending {
  std::vector<std::string> parts;      // the folder parts and, last, the file's name
  std::string temp;                    // the file written beside it
};

// Archives made on Unix keep the file mode in the upper 16 bits of the attributes: 0xA1FF0000
// gives 0xA1FF, whose type bits 0xA000 are S_IFLNK. Entries from other systems, or with unreadable
// attributes, count as no link.
bool isLinkEntry(zip_t* z, zip_uint64_t i) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attr = 0;
  if (zip_file_get_external_attributes(z, i, 0, &opsys, &attr) != 0) return false;
  if (opsys != ZIP_OPSYS_UNIX) return false;
  return ((attr >> 16) & S_IFMT) == S_IFLNK;
}

// After a failed zip_open there is no archive to ask, only the code. The text is copied before
// zip_error_fini releases the error.
std::string libzipOpenError(int code) {
  zip_error_t ze;
  zip_error_init_with_code(&ze, code);
  std::string s = zip_error_strerror(&ze);
  zip_error_fini(&ze);
  return s;
}

}  // namespace

// Counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096 give 4096000
// bytes. -1 means unknown, which unzipArchive treats as no limit.
int64_t freeDiskSpace(const std::string& path) {
  struct statvfs v;
  if (::statvfs(nativePath(path).c_str(), &v) != 0) return -1;
  return static_cast<int64_t>(v.f_bavail) * static_cast<int64_t>(v.f_frsize);
}

// targetDir must exist already. A filter is matched against the first part of each name only.
// onEntry runs after each unpacked file, not after folders, and its false undoes the run.
bool unzipArchive(const std::string& zipFile, const std::string& targetDir, std::string& error,
                  const TunzipLimits& limits, const std::string& filter, const std::function<bool()>& onEntry) {
  error.clear();
  std::string source = nativePath(zipFile);
  int code = 0;
  if (struct stat st; ::stat(source.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    // a named pipe or a device is never opened: its open would wait
    error = "cannot open the archive " + source + ": " + notARegularFileWhy;
    return false;
  }
  zip_t* z = zip_open(source.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!z) {
    error = "cannot open the archive " + source + ": " + libzipOpenError(code);
    return false;
  }
  // Closes the archive on every return; zip_discard drops it without writing anything back.
  struct Closer {
    zip_t* z;
    ~Closer() { zip_discard(z); }
  } closer{z};

  zip_int64_t count = zip_get_num_entries(z, 0);
  if (count < 0) {
    error = "cannot read the archive " + source;
    return false;
  }
  if (count > limits.maxEntries) {
    error = "the archive " + source + " holds " + std::to_string(count) + " entries, more than " +
            std::to_string(limits.maxEntries);
    return false;
  }
  int64_t byteLimit = limits.maxBytes;
  if (struct stat st; ::stat(source.c_str(), &st) == 0 && limits.maxRatio > 0) {
    const int64_t packed = static_cast<int64_t>(st.st_size);
    // Dividing first keeps the product from overflowing. With maxRatio 100 and smallBytes 1000000,
    // a 5000 byte archive may inflate to 1000000 bytes and a 50000 byte one to 5000000, unless
    // maxBytes or the free space is lower.
    const int64_t byRatio = packed > INT64_MAX / limits.maxRatio ? INT64_MAX : packed * limits.maxRatio;
    byteLimit = std::min(byteLimit, std::max(limits.smallBytes, byRatio));
  }
  int64_t freeBytes = freeDiskSpace(targetDir);
  if (freeBytes >= 0) byteLimit = std::min(byteLimit, freeBytes);

  // every name and size is checked before anything is written
  struct Entry {
    zip_uint64_t index;
    std::vector<std::string> parts;
    bool isDir;
    int64_t size;
    time_t mtime;
  };
  std::vector<Entry> entries;
  int64_t declared = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    auto idx = static_cast<zip_uint64_t>(i);
    const char* raw = zip_get_name(z, idx, ZIP_FL_ENC_GUESS);
    if (!raw) {
      error = "cannot read entry " + std::to_string(i) + " of " + source;
      return false;
    }
    Entry e{idx, {}, false, 0, 0};
    std::string why;
    if (!nameParts(raw, e.parts, e.isDir, why)) {
      error = "refused " + source + ": it holds " + why;
      return false;
    }
    if (isLinkEntry(z, idx)) {
      error = "refused " + source + ": \"" + std::string(raw) + "\" is a link";
      return false;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, idx, 0, &st) != 0) {
      error = "cannot read entry \"" + std::string(raw) + "\" of " + source;
      return false;
    }
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
      error = "refused " + source + ": \"" + std::string(raw) + "\" is encrypted";
      return false;
    }
    if ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0)) {
      error = "refused " + source + ": \"" + std::string(raw) + "\" is compressed by an unknown method";
      return false;
    }
    // Comes after the checks above, so a bad name, a link or an encrypted entry refuses the
    // archive even when the filter would skip it. Skipped entries do not count towards the size.
    if (!filter.empty() && (e.parts.empty() || !matchesMask(e.parts[0], filter))) continue;
    e.size = (st.valid & ZIP_STAT_SIZE) ? static_cast<int64_t>(st.size) : 0;
    e.mtime = (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0;
    if (!e.isDir) {
      // Compared by subtraction so that the sum cannot overflow. With a limit of 100 and 70
      // declared, an entry of 40 is refused because 70 > 60.
      if (e.size > byteLimit || declared > byteLimit - e.size) {
        error = "refused " + source + ": it would inflate to more than " + std::to_string(byteLimit) + " bytes";
        return false;
      }
      declared += e.size;
    }
    entries.push_back(std::move(e));
  }
  // a file and a folder of one name cannot both be made
  {
    std::vector<std::string> files, folders;
    for (const Entry& e : entries) {
      // The file a/b/c puts a and a/b among the folders and a/b/c among the files. Repeated names
      // do no harm to the sorted search.
      for (size_t n = 1; n < e.parts.size() + (e.isDir ? 1 : 0); ++n) folders.push_back(joinParts(e.parts, n));
      if (e.isDir && !e.parts.empty()) folders.push_back(joinParts(e.parts, e.parts.size()));
      else if (!e.isDir) files.push_back(joinParts(e.parts, e.parts.size()));
    }
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    for (const std::string& f : files)
      if (std::binary_search(folders.begin(), folders.end(), f)) {
        error = "refused " + source + ": \"" + f + "\" is both a file and a folder";
        return false;
      }
  }

  int root = ::open(nativePath(targetDir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) {
    error = "cannot use the folder " + targetDir + ": " + errnoText();
    return false;
  }
  FolderWalker walker(root);
  std::vector<Pending> pending;
  // Removes the temporaries first and then the folders in reverse order, children before parents;
  // a folder that still holds something stays, as its removal fails. It closes root, so each
  // caller returns straight after it.
  auto cleanUp = [&]() {
    std::string ignored;
    for (const Pending& p : pending) {
      int dir = walker.open(p.parts, p.parts.size() - 1, false, ignored);
      if (dir >= 0) ::unlinkat(dir, p.temp.c_str(), 0);
    }
    walker.forget();
    for (auto it = walker.created.rbegin(); it != walker.created.rend(); ++it)
      ::unlinkat(root, it->c_str(), AT_REMOVEDIR);
    ::close(root);
  };

  std::vector<char> buffer(1 << 18);
  int64_t total = 0;
  const std::string tag = std::to_string(::getpid());
  for (const Entry& e : entries) {
    std::string why;
    if (e.isDir) {
      if (walker.open(e.parts, e.parts.size(), true, why) < 0) {
        error = why;
        cleanUp();
        return false;
      }
      continue;
    }
    int dir = walker.open(e.parts, e.parts.size() - 1, true, why);
    if (dir < 0) {
      error = why;
      cleanUp();
      return false;
    }
    const std::string& name = e.parts.back();
    struct stat old;
    // Found here, while everything can still be undone; otherwise the rename would fail after
    // other files had been replaced.
    if (::fstatat(dir, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(old.st_mode)) {
      error = "a folder stands where " + joinParts(e.parts, e.parts.size()) + " goes";
      cleanUp();
      return false;
    }
    // The process id keeps parallel runs apart and the index keeps entries of one folder apart, as
    // in ".unzip-4321-7".
    Pending p{e.parts, ".unzip-" + tag + "-" + std::to_string(e.index)};
    int fd = ::openat(dir, p.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      error = "cannot write in the folder of " + joinParts(e.parts, e.parts.size()) + ": " + errnoText();
      cleanUp();
      return false;
    }
    // Recorded only once O_EXCL has created it, so clean-up cannot delete a file that was there
    // before.
    pending.push_back(p);
    zip_file_t* zf = zip_fopen_index(z, e.index, 0);
    bool ok = zf != nullptr;
    if (!ok) why = std::string("cannot read it: ") + zip_strerror(z);
    int64_t written = 0;
    while (ok) {
      zip_int64_t n = zip_fread(zf, buffer.data(), buffer.size());
      if (n < 0) {
        why = std::string("cannot read it: ") + zip_file_strerror(zf);
        ok = false;
        break;
      }
      if (n == 0) break;
      written += n;
      total += n;
      // counted as inflated: a declared size is only a claim
      if (written > e.size) {
        why = "it inflates past its declared size";
        ok = false;
      } else if (total > byteLimit) {
        why = "the archive inflates to more than " + std::to_string(byteLimit) + " bytes";
        ok = false;
      } else {
        const char* q = buffer.data();
        zip_int64_t left = n;
        while (left > 0) {
          ssize_t w = ::write(fd, q, static_cast<size_t>(left));
          // An interrupted write is repeated; a partial one moves q on and the loop writes the
          // rest.
          if (w < 0 && errno == EINTR) continue;
          if (w <= 0) {
            why = "cannot write it: " + errnoText();
            ok = false;
            break;
          }
          q += w;
          left -= w;
        }
      }
    }
    if (ok && written != e.size) {
      why = "it is shorter than its declared size";
      ok = false;
    }
    if (zf) zip_fclose(zf);
    // Set after the last write, which would otherwise renew the time. The rename keeps it, and a
    // failure here is ignored.
    if (ok && e.mtime > 0) {
      struct timespec times[2];
      times[0].tv_sec = times[1].tv_sec = e.mtime;
      times[0].tv_nsec = times[1].tv_nsec = 0;
      ::futimens(fd, times);
    }
    // Some file systems report a failed write only at close, so the file counts as whole only
    // after this.
    if (::close(fd) != 0 && ok) {
      why = "cannot write it: " + errnoText();
      ok = false;
    }
    if (!ok) {
      error = "cannot unpack \"" + joinParts(e.parts, e.parts.size()) + "\" of " + source + ": " + why;
      cleanUp();
      return false;
    }
    if (onEntry && !onEntry()) {
      error = "unpacking " + source + " was stopped";
      cleanUp();
      return false;
    }
  }

  // every entry is whole: the files take their names, replacing older ones
  for (size_t i = 0; i < pending.size(); ++i) {
    // Renames follow the archive's order, so of two entries with the same name the later one
    // remains.
    const Pending& p = pending[i];
    std::string why;
    int dir = walker.open(p.parts, p.parts.size() - 1, false, why);
    if (dir < 0 || ::renameat(dir, p.temp.c_str(), dir, p.parts.back().c_str()) != 0) {
      error = "cannot replace " + joinParts(p.parts, p.parts.size()) + ": " + (dir < 0 ? why : errnoText());
      // The first i files already bear their final names and stay. Only the remaining temporaries
      // are left to clean-up, and the list of made folders is emptied because those files may live
      // in them. p refers into pending, so the message is built first.
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(i));
      walker.created.clear();
      cleanUp();
      return false;
    }
  }
  walker.forget();
  ::close(root);
  return true;
}

bool gunzipFile(const std::string& gzFile, const std::string& outFile, std::string& error, int64_t maxBytes) {
  if (struct stat st; ::stat(nativePath(gzFile).c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      // a named pipe or a device is never opened: its open would wait
      error = "cannot open " + gzFile + ": " + notARegularFileWhy;
      return false;
    }
    const int64_t packed = static_cast<int64_t>(st.st_size);
    // The ceiling is 200 times the packed size but at least 256 MiB: a 1 MiB file may reach 256
    // MiB, a 10 MiB one 2000 MiB. The caller's maxBytes still applies when it is lower.
    maxBytes = std::min(maxBytes, std::max<int64_t>(256LL * 1024 * 1024, packed > INT64_MAX / 200 ? INT64_MAX : packed * 200));
  }
  gzFile_s* in = gzopen(nativePath(gzFile).c_str(), "rb");
  if (!in) {
    error = "cannot open " + gzFile;
    return false;
  }
  std::string target = nativePath(outFile);
  // Beside the target, so the rename replaces it in one step and readers see either the old file
  // or the new one.
  std::string part = target + ".part" + std::to_string(::getpid());
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    gzclose(in);
    error = "cannot write " + outFile + ": " + errnoText();
    return false;
  }
  std::vector<char> buf(1 << 16);
  int64_t total = 0;
  bool ok = true;
  for (;;) {
    int n = gzread(in, buf.data(), static_cast<unsigned>(buf.size()));
    if (n < 0) {
      int code = 0;
      error = std::string("cannot inflate ") + gzFile + ": " + gzerror(in, &code);
      ok = false;
      break;
    }
    if (n == 0) break;
    total += n;
    // Tested before the write, so the block that crosses the limit never reaches the disk.
    if (total > maxBytes) {
      error = gzFile + " inflates to more than " + std::to_string(maxBytes) + " bytes";
      ok = false;
      break;
    }
    if (::write(fd, buf.data(), static_cast<size_t>(n)) != n) {
      error = "cannot write " + outFile + ": " + errnoText();
      ok = false;
      break;
    }
  }
  gzclose(in);
  if (::close(fd) != 0 && ok) {
    error = "cannot write " + outFile + ": " + errnoText();
    ok = false;
  }
  // Reached with ok set only after a successful close. Any failure, this rename included, leaves
  // the old target in place and removes the partial file.
  if (ok && ::rename(part.c_str(), target.c_str()) != 0) {
    error = "cannot replace " + outFile + ": " + errnoText();
    ok = false;
  }
  if (!ok) ::unlink(part.c_str());
  return ok;
}
