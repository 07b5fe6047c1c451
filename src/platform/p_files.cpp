/*
 * Wraps the POSIX calls for files, folders, clocks, processes and shared libraries, so that
 * callers deal in strings and simple results, with false, -1, 0 or an empty value standing for
 * failure. The path helpers build on nativePath, and the file operations on those helpers.
 * writeFileAtomic and copyFile fill a temporary file beside the target and rename it into place
 * only once it is complete. readFileBytes and fopenRegularFile both open through openRegularFile,
 * which turns away anything but a regular file. TdynLib alone keeps state between calls: one
 * library handle with its path and last error.
 */
#include "platform/p_files.h"
#include "platform/p_strings.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace fs = std::filesystem;

std::string nativePath(std::string_view path) { return std::string(path); }

std::string windowsPath(std::string_view path) {
  std::string s(path);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

bool usablePath(std::string_view path) { return !path.empty() && path.find('\0') == std::string_view::npos; }

std::string findCaseInsensitive(const std::string& path) {
  std::string p = nativePath(path);
  struct stat st;
  // The name as written wins, so the folders are read only when it leads nowhere. An empty path
  // comes back empty, which also makes p[0] below valid.
  if (p.empty() || ::stat(p.c_str(), &st) == 0) return p;
  // walk the path one level at a time, matching each name without regard to case
  std::string built = p[0] == '/' ? "/" : "";
  // For "/Data/Readme.TXT", with /data/readme.txt on the disk, built grows from "/" to "/data/"
  // and then to "/data/readme.txt".
  size_t i = p[0] == '/' ? 1 : 0;
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string part = p.substr(i, j - i);
    // A doubled or trailing '/' gives an empty part, which is skipped.
    if (!part.empty()) {
      std::string candidate = built + part;
      // An exact name is preferred at each level; the folder is searched only when there is none.
      if (::stat(candidate.c_str(), &st) != 0) {
        bool found = false;
        // The first level of a relative path is looked up in the current folder.
        if (DIR* d = ::opendir(built.empty() ? "." : built.c_str())) {
          while (dirent* e = ::readdir(d)) {
            if (sameText(e->d_name, part)) {
              candidate = built + e->d_name;
              found = true;
              break;
            }
          }
          ::closedir(d);
        }
        // One level without a match gives up the whole search, and the caller gets its own
        // spelling back, not a half-corrected path.
        if (!found) return p;
      }
      built = candidate;
      // The '/' goes back only where the path had one, so a last part without it stays without.
      if (j < p.size()) built += '/';
    }
    i = j + 1;
  }
  return built;
}

std::string includeTrailingSlash(const std::string& folder) {
  std::string s = nativePath(folder);
  // An empty folder becomes "/", the root, and not the current folder.
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

// Strips repeated slashes too, so "a//" gives "a", but a lone "/" stays, since removing it would
// turn the root into an empty path.
std::string excludeTrailingSlash(const std::string& folder) {
  std::string s = nativePath(folder);
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string extractFilePath(const std::string& path) {
  std::string s = nativePath(path);
  size_t p = s.rfind('/');
  // The '/' stays with the folder, so the result and extractFileName join back into the whole
  // path; a bare name gives an empty folder.
  return p == std::string::npos ? std::string() : s.substr(0, p + 1);
}

std::string extractFileName(const std::string& path) {
  std::string s = nativePath(path);
  size_t p = s.rfind('/');
  return p == std::string::npos ? s : s.substr(p + 1);
}

std::string extractFileExt(const std::string& path) {
  std::string name = extractFileName(path);
  size_t p = name.rfind('.');
  // Only the last dot counts: "a.tar.gz" gives ".gz". A name whose only dot comes first, such as
  // ".profile", is all extension.
  return p == std::string::npos ? std::string() : name.substr(p);
}

std::string changeFileExt(const std::string& path, const std::string& ext) {
  std::string s = nativePath(path);
  size_t slash = s.rfind('/');
  size_t dot = s.rfind('.');
  // A dot before the last '/' belongs to a folder: "v1.2/notes" with ".txt" becomes
  // "v1.2/notes.txt", not "v1.txt". The new extension must bring its own dot, and an empty one
  // just removes the old.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) s.erase(dot);
  return s + ext;
}

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(nativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool directoryExists(const std::string& path) {
  struct stat st;
  std::string p = excludeTrailingSlash(path);
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool forceDirectories(const std::string& path) {
  std::string p = excludeTrailingSlash(path);
  if (!usablePath(p)) return false;
  std::error_code ec;
  fs::create_directories(p, ec);
  // The answer comes from looking at the folder afterwards, not from ec, so a folder that was
  // already there counts as success.
  return directoryExists(p);
}

// Makes the last level only: a missing parent or a name already in use gives false. The umask
// narrows the 0777.
bool createDir(const std::string& path) { return usablePath(path) && ::mkdir(excludeTrailingSlash(path).c_str(), 0777) == 0; }
bool removeDir(const std::string& path) { return usablePath(path) && ::rmdir(excludeTrailingSlash(path).c_str()) == 0; }
bool deleteFile(const std::string& path) {
  struct stat st;
  std::string p = nativePath(path);
  if (!usablePath(p) || ::lstat(p.c_str(), &st) != 0) return false;
  // a link goes, never what it points to; a folder is not a file
  if (!S_ISLNK(st.st_mode) && !S_ISREG(st.st_mode)) return false;
  return ::unlink(p.c_str()) == 0;
}

bool renameFile(const std::string& from, const std::string& to) {
  std::string a = nativePath(from), b = nativePath(to);
  if (!usablePath(a) || !usablePath(b)) return false;
  struct stat st;
  // like the Windows call: never replaces an existing target
  if (::stat(b.c_str(), &st) == 0) return false;
  // A rename cannot cross from one file system to another, so such a move returns false and the
  // source stays where it is.
  return ::rename(a.c_str(), b.c_str()) == 0;
}

bool copyFile(const std::string& from, const std::string& to, bool failIfExists) {
  // The source must be a regular file; links to one are followed.
  if (!usablePath(from) || !usablePath(to) || !fileExists(from)) return false;
  if (failIfExists && fileExists(to)) return false;
  std::string a = nativePath(from), b = nativePath(to);
  int in = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  // in blocks through a temporary file beside the target, which then replaces it: a file
  // of any size copies in little memory, and a failed copy leaves the target as it was
  std::string tmp = b + ".tmp" + std::to_string(::getpid());
  // These are the permissions of the file about to be replaced, not of the source. With no target
  // yet this is -1, and the new file gets 0666 less the umask.
  int keep = fileMode(b);
  int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    ::close(in);
    return false;
  }
  // Set through fchmod because the mode given to open is cut by the umask and does nothing to a
  // file that already exists.
  bool ok = keep < 0 || ::fchmod(out, static_cast<mode_t>(keep)) == 0;
  std::vector<char> buf(1 << 20);
  while (ok) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    // A signal that arrives before any data is no error; the read is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Zero bytes read is the end of the file and the only good way out of the loop.
      ok = n == 0;
      break;
    }
    // A write may take fewer bytes than offered, so the rest of the block is offered again until
    // done reaches n.
    for (ssize_t done = 0; ok && done < n;) {
      ssize_t w = ::write(out, buf.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) ok = false;
      else done += w;
    }
  }
  ::close(in);
  // The data must reach the disk before the rename, or a crash could leave the target's name on an
  // incomplete file. Late write errors can also first show here or at the close.
  if (::fsync(out) != 0) ok = false;
  if (::close(out) != 0) ok = false;
  if (ok && ::rename(tmp.c_str(), b.c_str()) == 0) return true;
  ::unlink(tmp.c_str());
  return false;
}

int64_t fileSize(const std::string& path) {
  struct stat st;
  // A folder gives -1 as well, so 0 means a regular file that is empty.
  if (::stat(nativePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

int openRegularFile(const std::string& path, bool write) {
  std::string p = nativePath(path);
  // opened without waiting: the open of a named pipe would wait for a writer
  int fd = ::open(p.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  // The check asks the open descriptor, not the path, so it speaks of the very file that will be
  // read even if the name is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // Set after the close, which may change errno itself, so that the caller sees the refusal.
    errno = EINVAL;
    return -1;
  }
  // The non-blocking flag was wanted for the open alone; the caller gets an ordinary blocking
  // descriptor.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

std::FILE* fopenRegularFile(const std::string& path) {
  int fd = openRegularFile(path);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "rb");
  // Once fdopen succeeds the stream owns the descriptor and fclose closes both; until then it has
  // to be closed here.
  if (!f) ::close(fd);
  return f;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (::stat(nativePath(a).c_str(), &sa) != 0 || ::stat(nativePath(b).c_str(), &sb) != 0) return false;
  // Inode numbers are unique only within one device, so both numbers have to agree.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool pathTaken(const std::string& path) {
  struct stat st;
  return ::lstat(nativePath(path).c_str(), &st) == 0;
}

bool notARegularFile(const std::string& path) {
  struct stat st;
  // A missing path gives false: nothing is there that would have to be refused.
  return ::stat(nativePath(path).c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

bool readFileBytes(const std::string& path, std::string& bytes) {
  int fd = openRegularFile(path);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  // Gathered in a local string, so a read that fails halfway leaves the caller's bytes untouched.
  std::string out;
  // The size only saves reallocations. The loop reads to the real end, so a file that grows
  // meanwhile, or one under /proc that reports size 0, still comes in whole.
  out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  bytes = std::move(out);
  return true;
}

int fileMode(const std::string& path) {
  struct stat st;
  if (::stat(nativePath(path).c_str(), &st) != 0) return -1;
  // The mask keeps the set-user, set-group and sticky bits along with the nine permission bits,
  // and drops the file type.
  return static_cast<int>(st.st_mode & 07777);
}

bool writeFileAtomic(const std::string& path, std::string_view bytes, int newFileMode) {
  std::string p = nativePath(path);
  if (!usablePath(p)) return false;
  std::string tmp = p + ".tmp" + std::to_string(::getpid());
  int keep = fileMode(p);
  // When a mode will be set below, the file starts as 0600, so nobody else can open it in between.
  // Replacing a 0640 file, it is made 0600 and then raised to 0640; newFileMode counts only when
  // there is no target.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, keep >= 0 || newFileMode >= 0 ? 0600 : 0666);
  if (fd < 0) return false;
  // the replacement must not be readable by more people than the file it replaces
  int mode = keep >= 0 ? keep : newFileMode;
  if (mode >= 0 && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  // The temporary file lies in the target's own folder, so the rename stays within one file system
  // and swaps the name in one step: a reader finds the old bytes or the new, never a mixture.
  if (::rename(tmp.c_str(), p.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

// date-time values count days since 30 December 1899, which is 25569 days before 1970
static double unixToDateTimeLocal(time_t t, long nsec) {
  struct tm lt;
  ::localtime_r(&t, &lt);
  // The local offset is added to the seconds before dividing, so the value reads as local wall
  // time. At one hour east of UTC, t = 39600 gives 43200 seconds, or 25569.5: noon on 1 January
  // 1970.
  double secs = static_cast<double>(t) + static_cast<double>(lt.tm_gmtoff) + nsec / 1e9;
  return secs / 86400.0 + 25569.0;
}

double fileAge(const std::string& path) {
  struct stat st;
  if (::stat(nativePath(path).c_str(), &st) != 0) return 0;
  return unixToDateTimeLocal(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

bool setFileAge(const std::string& path, double dateTime) {
  // local date-time to UTC seconds: take the offset in force at that moment
  double localSecs = (dateTime - 25569.0) * 86400.0;
  time_t guess = static_cast<time_t>(localSecs);
  struct tm lt;
  ::localtime_r(&guess, &lt);
  double utc = localSecs - static_cast<double>(lt.tm_gmtoff);
  struct timespec times[2];
  // Access time and modification time are both set. Rounding down keeps the nanoseconds from going
  // negative before 1970: -0.5 seconds becomes -1 second and 500000000 nanoseconds.
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(std::floor(utc));
  times[0].tv_nsec = times[1].tv_nsec = static_cast<long>((utc - std::floor(utc)) * 1e9);
  return ::utimensat(AT_FDCWD, nativePath(path).c_str(), times, 0) == 0;
}

int fileGetAttr(const std::string& path) {
  // Without this, a name such as ".cache/" would have an empty last part and miss the hidden flag
  // below.
  std::string p = excludeTrailingSlash(path);
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return -1;
  int attr = 0;
  // The flags add up: a writable folder ".x" gives 16 + 2 = 18, a write-protected plain file 32 +
  // 1 = 33.
  if (S_ISDIR(st.st_mode)) attr |= faDirectory;
  else attr |= faArchive;
  if (::access(p.c_str(), W_OK) != 0) attr |= faReadOnly;
  std::string name = extractFileName(p);
  if (!name.empty() && name[0] == '.') attr |= faHidden;
  return attr;
}

bool isWritable(const std::string& path) { return ::access(excludeTrailingSlash(path).c_str(), W_OK) == 0; }

bool matchesMask(std::string_view name, std::string_view mask) {
  // iterative wildcard match with back-tracking on the last '*'
  size_t n = 0, m = 0, star = std::string_view::npos, mark = 0;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || lower(mask[m]) == lower(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      // The '*' first stands for nothing; star and mark remember where to come back to if the rest
      // does not fit.
      star = m++;
      mark = n;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last '*' takes in one more character of the name, and matching restarts
      // just behind it.
      m = star + 1;
      n = ++mark;
    } else return false;
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  // "*.*" matches names without a dot as well
  if (m < mask.size() && mask.substr(m) == ".*") return true;
  return m == mask.size();
}

std::vector<TSearchRec> listFolder(const std::string& folder, const std::string& mask) {
  std::vector<TSearchRec> out;
  std::string base = includeTrailingSlash(folder);
  DIR* d = ::opendir(base.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!matchesMask(name, mask)) continue;
    struct stat st;
    TSearchRec r;
    r.name = name;
    // Size, time and attributes describe what a link points to. For a link that leads nowhere they
    // stay 0, and only the link flag is set below.
    if (::stat((base + name).c_str(), &st) == 0) {
      r.size = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
      r.time = unixToDateTimeLocal(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
      r.attr = fileGetAttr(base + name);
    }
    if (::lstat((base + name).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) r.attr |= faSymLink;
    out.push_back(std::move(r));
  }
  ::closedir(d);
  std::sort(out.begin(), out.end(), [](const TSearchRec& a, const TSearchRec& b) { return a.name < b.name; });
  return out;
}

std::string getEnv(const char* name) {
  const char* v = std::getenv(name);
  // A variable that is unset and one that is empty look the same to callers.
  return v ? std::string(v) : std::string();
}

// Tries HOME, then the user database, then /tmp, so the result is never empty.
static std::string homeFolder() {
  std::string h = getEnv("HOME");
  if (h.empty()) {
    if (passwd* pw = ::getpwuid(::getuid())) h = pw->pw_dir ? pw->pw_dir : "";
  }
  if (h.empty()) h = "/tmp";
  return includeTrailingSlash(h);
}

std::string specialFolder(TspecialFolder which) {
  std::string v;
  switch (which) {
    case TspecialFolder::commonAppData:
      v = getEnv("XDG_DATA_HOME");
      // homeFolder already ends in '/', so the defaults are appended without one.
      if (v.empty()) v = homeFolder() + ".local/share";
      break;
    case TspecialFolder::documents:
      v = getEnv("XDG_DOCUMENTS_DIR");
      if (v.empty()) v = homeFolder() + "Documents";
      break;
    case TspecialFolder::temp:
      v = getEnv("TMPDIR");
      if (v.empty()) v = "/tmp";
      break;
    case TspecialFolder::home:
      v = homeFolder();
      break;
    case TspecialFolder::config:
      v = getEnv("XDG_CONFIG_HOME");
      if (v.empty()) v = homeFolder() + ".config";
      break;
  }
  return includeTrailingSlash(v);
}

std::string programFile() {
  char buf[4096];
  // readlink writes no terminating NUL, so one byte of the buffer is held back for it.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  buf[n] = 0;
  return std::string(buf);
}

std::string programFolder() { return extractFilePath(programFile()); }

std::string userName() {
  if (passwd* pw = ::getpwuid(::getuid()))
    if (pw->pw_name && *pw->pw_name) return pw->pw_name;
  std::string u = getEnv("USER");
  return u.empty() ? std::string("user") : u;
}

uint32_t getTickCount() {
  using namespace std::chrono;
  // Counts from an arbitrary start on a clock that setting the time does not move, so only
  // differences mean anything. Unsigned subtraction survives the wrap: 5 - 4294967290 gives 11.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

double nowDateTime() {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return unixToDateTimeLocal(ts.tv_sec, ts.tv_nsec);
}

double utcNowDateTime() {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  // The same day count as nowDateTime, without the local offset.
  return (static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9) / 86400.0 + 25569.0;
}

int64_t processId() { return static_cast<int64_t>(::getpid()); }

bool processRunning(int64_t pid) {
  // To kill, 0 and negative ids mean groups of processes, so they are refused. The cast there and
  // back refuses ids too large for pid_t: with 32 bits, 4294967297 would otherwise ask about
  // process 1.
  if (pid <= 0 || pid != static_cast<int64_t>(static_cast<pid_t>(pid))) return false;
  // Signal 0 sends nothing and only checks. EPERM means that the process exists but belongs to
  // someone else.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

TdynLib::~TdynLib() { unload(); }

void TdynLib::unload() {
  // Pointers obtained from symbol() must not be used after this.
  if (handle_) ::dlclose(handle_);
  handle_ = nullptr;
  path_.clear();
}

bool TdynLib::load(const std::string& fileName, const std::vector<std::string>& folders) {
  // The object holds one library at a time, so the earlier one goes even if the new load then
  // fails.
  unload();
  error_.clear();
  for (const auto& f : folders) {
    std::string candidate = includeTrailingSlash(f) + fileName;
    if (!fileExists(candidate)) continue;
    // RTLD_NOW resolves undefined functions at once, so a library that lacks one fails here and
    // not at a later call. RTLD_LOCAL keeps its names out of the libraries loaded after it.
    if ((handle_ = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL))) {
      path_ = candidate;
      return true;
    }
    // dlerror hands out its message once and then clears it, so it is called once and kept.
    const char* e = ::dlerror();
    error_ = e ? e : "cannot load " + candidate;
  }
  // a bare file name goes through the loader's own search of the system's folders
  if ((handle_ = ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL))) {
    path_ = fileName;
    return true;
  }
  const char* e = ::dlerror();
  error_ = e ? e : "cannot load " + fileName;
  return false;
}

void* TdynLib::symbol(const std::string& name) const {
  if (!handle_) return nullptr;
  return ::dlsym(handle_, name.c_str());
}
