/*
 * Links the program to the desktop and to Linux: it opens files and starts programs, reads memory,
 * mounts and services, and reads and writes desktop entries and file types. The path probes share
 * one helper that does the blocking call on its own thread, so a dead mount cannot hold the caller
 * past its time limit. Launchers are written with two layers of escaping, which the reader undoes
 * in reverse order. Finding a default application ends in that same reader, and registering a file
 * type ends by refreshing the desktop's databases.
 */
#include "platform/p_shell.h"

#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "platform/p_urlcatcher_qt.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QImage>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <mntent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace {
QStringList toQStringList(const std::vector<std::string>& v) {
  QStringList l;
  for (const std::string& s : v) l << QString::fromStdString(s);
  return l;
}
}  // namespace

bool desktopOpenFile(const std::string& path) {
  if (path.empty()) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(nativePath(path))));
}

bool desktopOpenUrl(const std::string& url) {
  QUrl u(QString::fromStdString(url), QUrl::TolerantMode);
  // Text without a scheme, such as "readme.txt", is refused, as nothing would tell which handler
  // it belongs to.
  if (!u.isValid() || u.scheme().isEmpty()) return false;
  return QDesktopServices::openUrl(u);
}

// Returns once the program has started, without waiting for its end. The arguments go over as a
// list with no shell between, so spaces and quotes in them need no escaping; with an empty work
// folder the program inherits ours.
bool startProgram(const std::string& program, const std::vector<std::string>& args, const std::string& workFolder) {
  if (program.empty()) return false;
  return QProcess::startDetached(QString::fromStdString(nativePath(program)), toQStringList(args),
                                 QString::fromStdString(workFolder.empty() ? std::string() : nativePath(workFolder)));
}

// Starts the program and then looks every 20 ms whether it has ended, calling pump each time round
// so that the caller can keep its own work going. When pump returns false the waiting stops, not
// the program. True says only that the program was started: its exit status is dropped.
bool runProgramAndWait(const std::string& program, const std::vector<std::string>& args,
                       const std::function<bool()>& pump) {
  if (program.empty()) return false;
  const std::string path = nativePath(program);
  // The array holds pointers into path and args, so both must stay unchanged until the spawn
  // returns. The closing null pointer marks its end.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // the program runs without a terminal of ours to read from
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) return false;
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  // The error number comes back as the result, not in errno. A name without a slash is looked up
  // in PATH.
  const int rc = ::posix_spawnp(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  for (;;) {
    // Pump is asked before the check, so a program that ends in the same round in which pump gives
    // up is still reaped here and needs no thread.
    const bool wait = !pump || pump();
    int status = 0;
    pid_t r;
    do r = ::waitpid(pid, &status, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r != 0) return true;   // ended (or reaped elsewhere)
    if (!wait) {
      // the caller stops waiting: the program is left running, and reaped when it ends
      try {
        // A child that nobody waits for stays a zombie for as long as we run, hence a thread that
        // only waits. It takes pid by value because this call has returned by the time it
        // finishes.
        std::thread([pid] {
          int st = 0;
          while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
        }).detach();
      } catch (...) {
      }
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool isProgramFile(const std::string& path) {
  std::string p = nativePath(path);
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return false;
  // One execute bit of the three is enough, whoever it is for; this does not test whether the
  // current user may run the file. Names ending in ".desktop" in either case pass below without
  // the bit.
  if (S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))) return true;
  std::string lower = p;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.size() >= 8 && lower.compare(lower.size() - 8, 8, ".desktop") == 0;
}

std::string symbolicLinkTarget(const std::string& path) {
  char buf[4096];
  ssize_t n = ::readlink(nativePath(path).c_str(), buf, sizeof buf);
  // readlink neither ends the text with a null nor reports that it cut it, so a result that fills
  // the buffer may be incomplete and counts as none.
  return n <= 0 || n >= static_cast<ssize_t>(sizeof buf) ? std::string() : std::string(buf, static_cast<size_t>(n));
}

bool makeSymbolicLink(const std::string& path, const std::string& target) {
  // symlink takes the text the link will hold first and the link's own place second. It fails when
  // something already stands at path, but does not ask whether the target exists.
  return ::symlink(nativePath(target).c_str(), nativePath(path).c_str()) == 0;
}

// Works in kB and answers in MB: a MemTotal of 16384000 with 8192000 available gives 16000 total
// and 8000 used. Both results stay 0 when neither source can be read.
void memoryStatus(uint32_t& totalMb, uint32_t& usedMb) {
  totalMb = usedMb = 0;
  uint64_t total = 0, available = 0;
  std::ifstream in("/proc/meminfo");
  std::string key;
  uint64_t kb = 0;
  std::string unit;
  while (in >> key >> kb) {
    // Some lines, such as HugePages_Total, have no unit. Reading the rest of the line copes with
    // both kinds, where another >> would swallow the next key.
    std::getline(in, unit);
    if (key == "MemTotal:") total = kb;
    else if (key == "MemAvailable:") available = kb;
  }
  if (total == 0) {
    struct sysinfo si;
    if (::sysinfo(&si) != 0) return;
    // The counts are in units of mem_unit bytes; widening before the product keeps it from
    // overflowing where unsigned long has 32 bits.
    total = static_cast<uint64_t>(si.totalram) * si.mem_unit / 1024;
    available = static_cast<uint64_t>(si.freeram) * si.mem_unit / 1024;
  }
  totalMb = static_cast<uint32_t>(total / 1024);
  // The subtraction is unsigned, so available is capped at total to keep it from wrapping round to
  // a huge number.
  usedMb = static_cast<uint32_t>((total - std::min(total, available)) / 1024);
}

std::vector<TmountInfo> mountedFileSystems() {
  static const std::set<std::string> networkTypes = {"cifs", "smb3", "smbfs", "nfs", "nfs4", "9p", "afs",
                                                     "ceph", "glusterfs", "fuse.sshfs", "davfs", "fuse.davfs2"};
  static const std::set<std::string> virtualTypes = {
      "proc",      "sysfs",     "tmpfs",    "devtmpfs",   "devpts",    "overlay",  "squashfs", "cgroup",
      "cgroup2",   "securityfs", "pstore",  "debugfs",    "tracefs",   "mqueue",   "hugetlbfs", "configfs",
      "fusectl",   "binfmt_misc", "autofs", "bpf",        "efivarfs",  "rpc_pipefs", "nsfs",   "ramfs",
      "fuse.portal", "fuse.gvfsd-fuse", "selinuxfs", "devfs", "aufs", "shm"};
  std::vector<TmountInfo> out;
  FILE* f = ::setmntent("/proc/self/mounts", "r");
  if (!f) return out;
  struct mntent m;
  char buf[4096];
  // The strings in m point into buf and are overwritten by the next round, so they are copied into
  // the record. The call also turns escapes back, a space in a mount point being written as \040.
  while (::getmntent_r(f, &m, buf, sizeof buf)) {
    TmountInfo i;
    i.device = m.mnt_fsname ? m.mnt_fsname : "";
    i.mountPoint = m.mnt_dir ? m.mnt_dir : "";
    i.type = m.mnt_type ? m.mnt_type : "";
    i.network = networkTypes.count(i.type) > 0;
    // A real file system has a path as its device: ext4 on "/dev/sda1" counts, while tmpfs is
    // ruled out by its type. Network mounts are kept apart even when their device starts with a
    // slash.
    i.real = !i.network && !virtualTypes.count(i.type) && !i.device.empty() && i.device[0] == '/';
    out.push_back(i);
  }
  ::endmntent(f);
  return out;
}

namespace {
// Runs fn on a thread of its own and waits up to timeoutMs for it; false when it did not
// finish in time. The thread is left to finish on its own: it holds only its shared state.
bool runWithTimeout(const std::function<void()>& fn, int timeoutMs) {
  struct State {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
  };
  // The thread holds a share of this state. After a timeout the caller is gone, and a late fn
  // still finds a live mutex to lock; a State on the stack would have vanished.
  auto state = std::make_shared<State>();
  try {
    std::thread([state, fn] {
      fn();
      // Setting done under the lock means the change cannot slip in between the waiter's test and
      // its sleep. If fn finishes before the wait begins, the test passes at once.
      std::lock_guard<std::mutex> lock(state->m);
      state->done = true;
      state->cv.notify_all();
    }).detach();
  } catch (...) {
    return false;
  }
  std::unique_lock<std::mutex> lock(state->m);
  return state->cv.wait_for(lock, std::chrono::milliseconds(std::max(1, timeoutMs)), [&] { return state->done; });
}
}  // namespace

// The answer travels through a shared atomic because the thread may write it after this call has
// given up. It starts as missing, so a stat that fails for whatever reason, be it no such file or
// no right to look, needs only to return.
TpathKind probePath(const std::string& path, int timeoutMs) {
  auto kind = std::make_shared<std::atomic<int>>(static_cast<int>(TpathKind::missing));
  std::string p = nativePath(path);
  bool inTime = runWithTimeout(
      [kind, p] {
        struct stat st;
        if (::stat(p.c_str(), &st) != 0) return;
        *kind = static_cast<int>(S_ISDIR(st.st_mode) ? TpathKind::folder : TpathKind::file);
      },
      timeoutMs);
  return inTime ? static_cast<TpathKind>(kind->load()) : TpathKind::timedOut;
}

// Unlike probePath, this gives a timeout and a failed call the same answer, false.
bool fileSystemReady(const std::string& path, int timeoutMs) {
  auto ok = std::make_shared<std::atomic<bool>>(false);
  std::string p = nativePath(path);
  bool inTime = runWithTimeout(
      [ok, p] {
        struct statvfs v;
        *ok = ::statvfs(p.c_str(), &v) == 0;
      },
      timeoutMs);
  return inTime && ok->load();
}

// The bits are those of one chmod digit: 4 read, 2 write, 1 execute. The result holds those asked
// for and granted, so mode 6 on a file that may only be read gives 4. 0 means the path was found
// but nothing asked for was granted; -1 means it was not found or the time ran out.
int accessRights(const std::string& path, int mode, int timeoutMs) {
  auto granted = std::make_shared<std::atomic<int>>(-1);
  std::string p = nativePath(path);
  bool inTime = runWithTimeout(
      [granted, p, mode] {
        // AT_EACCESS tests with the effective user and group, the ones that opening the file would
        // use; plain access() goes by the real ones.
        if (::faccessat(AT_FDCWD, p.c_str(), F_OK, AT_EACCESS) != 0) return;
        int g = 0;
        if ((mode & 4) && ::faccessat(AT_FDCWD, p.c_str(), R_OK, AT_EACCESS) == 0) g |= 4;
        if ((mode & 2) && ::faccessat(AT_FDCWD, p.c_str(), W_OK, AT_EACCESS) == 0) g |= 2;
        if ((mode & 1) && ::faccessat(AT_FDCWD, p.c_str(), X_OK, AT_EACCESS) == 0) g |= 1;
        *granted = g;
      },
      timeoutMs);
  return inTime ? granted->load() : -1;
}

std::string hostName() {
  // The buffer starts zeroed and its last byte is never offered, so the name is terminated even if
  // it was cut.
  char buf[256] = {0};
  if (::gethostname(buf, sizeof buf - 1) != 0) return std::string();
  return buf;
}

// Adds the display names of the services in the folders, taken in order of precedence. names is
// added to, not cleared. The result tells whether a folder could be opened at all, so true with no
// new names means there were no services to list.
bool systemServices(std::vector<std::string>& names, const std::vector<std::string>& unitFolders) {
  static const std::vector<std::string> managerFolders = {"/etc/systemd/system", "/run/systemd/system",
                                                          "/usr/local/lib/systemd/system", "/usr/lib/systemd/system",
                                                          "/lib/systemd/system"};
  const std::vector<std::string>& folders = unitFolders.empty() ? managerFolders : unitFolders;
  bool any = false;
  std::set<std::string> seen;
  for (const std::string& folder : folders) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) continue;
    any = true;
    std::vector<std::string> units;
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 8 && n.compare(n.size() - 8, 8, ".service") == 0) units.push_back(n);
    }
    ::closedir(d);
    std::sort(units.begin(), units.end());
    for (const std::string& n : units) {
      // A name is marked as seen before the tests below, so a unit masked in an earlier folder
      // also hides the file of that name in a later one.
      if (!seen.insert(n).second) continue;
      if (n.find('@') != std::string::npos) continue;
      std::string path = folder + "/" + n;
      char target[PATH_MAX];
      ssize_t len = ::readlink(path.c_str(), target, sizeof target - 1);
      // A link to /dev/null is how systemd masks a unit. For a regular file readlink returns -1
      // and the unit goes on to be read.
      if (len > 0 && std::string(target, static_cast<size_t>(len)) == "/dev/null") continue;
      std::ifstream in(path);
      if (!in) continue;
      std::string line, description;
      bool empty = true;
      while (std::getline(in, line)) {
        empty = false;
        if (line.compare(0, 12, "Description=") == 0 && description.empty()) description = line.substr(12);
      }
      // systemd treats an empty unit file as masked too.
      if (empty) continue;
      while (!description.empty() && std::isspace(static_cast<unsigned char>(description.back()))) description.pop_back();
      // Without a description the unit's name serves, less the 8 characters of the suffix:
      // "cron.service" becomes "cron".
      names.push_back(description.empty() ? n.substr(0, n.size() - 8) : description);
    }
  }
  return any;
}

struct TurlCatcher::Impl {
  TurlReceiver receiver;
};

// The callback is set before the handlers are registered, so no URL can arrive without a place to
// go. It holds this object's address, and Qt finds the slot by the text "openUrl", which must
// match the receiver's method.
TurlCatcher::TurlCatcher(const std::vector<std::string>& schemes) : impl_(std::make_unique<Impl>()), schemes_(schemes) {
  impl_->receiver.onUrl = [this](const QUrl& u) { urls.push_back(u.toString().toStdString()); };
  for (const std::string& s : schemes_)
    QDesktopServices::setUrlHandler(QString::fromStdString(s), &impl_->receiver, "openUrl");
}

TurlCatcher::~TurlCatcher() {
  // Qt keeps a bare pointer to the receiver, so the handlers have to go while impl_ is still
  // alive; members are destroyed only after this body.
  for (const std::string& s : schemes_) QDesktopServices::unsetUrlHandler(QString::fromStdString(s));
}

// ---------------------------------------------------------------- desktop entries

namespace {
// an argument of a desktop entry's Exec key: quoted, with the characters the quoting rules
// reserve escaped, and '%' doubled so that no field code is read into it
std::string execArgument(const std::string& arg) {
  std::string q = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') q += '\\';
    if (c == '%') q += '%';
    q += c;
  }
  q += '"';
  // the desktop entry format escapes backslashes once more in string values
  std::string out;
  // For the argument 5$ 10% the first pass gives "5\$ 10%%" with its quotes, and this one "5\\$
  // 10%%". firstExecArgument takes the layers off again, this one first.
  for (char c : q) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

// the first argument of an Exec value, quotes and escapes undone
std::string firstExecArgument(const std::string& exec) {
  std::string value;
  // undo the string-value escapes first
  for (size_t i = 0; i < exec.size(); ++i) {
    if (exec[i] == '\\' && i + 1 < exec.size()) {
      char n = exec[++i];
      value += n == 'n' ? '\n' : n == 's' ? ' ' : n == 't' ? '\t' : n;
    } else {
      value += exec[i];
    }
  }
  std::string arg;
  size_t i = 0;
  while (i < value.size() && value[i] == ' ') ++i;
  // A quoted argument runs to its closing quote, spaces included, so "/opt/My App/run" %f gives
  // /opt/My App/run. An unquoted one stops at the first space.
  if (i < value.size() && value[i] == '"') {
    for (++i; i < value.size() && value[i] != '"'; ++i) {
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      arg += value[i];
    }
  } else {
    for (; i < value.size() && value[i] != ' '; ++i) arg += value[i];
  }
  // Stepping on after each erase leaves the kept sign behind, so "%%%%" becomes "%%" and is not
  // reduced again to one.
  for (size_t k = 0; (k = arg.find("%%", k)) != std::string::npos; ++k) arg.erase(k, 1);
  return arg;
}

// the value of a key of the [Desktop Entry] group
std::string desktopEntryValue(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::string line;
  bool inGroup = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      // Other groups, such as the entry's extra actions, may have an Exec key of their own, so
      // only this group is read.
      inGroup = line == "[Desktop Entry]";
      continue;
    }
    if (inGroup && line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
  }
  return std::string();
}
}  // namespace

bool writeDesktopLauncher(const std::string& path, const std::string& program, const std::vector<std::string>& args,
                          const std::string& workFolder) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  size_t dot = name.rfind('.');
  // The launcher is named after its file without the last extension: "My.Tool.desktop" gives
  // "My.Tool". A dot in first place is left alone, or ".desktop" would give an empty name.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  std::string exec = execArgument(program);
  for (const std::string& a : args) exec += " " + execArgument(a);
  std::string text = "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n";
  if (!workFolder.empty()) text += "Path=" + workFolder + "\n";
  return writeFileAtomic(path, text, 0755);
}

namespace {

std::string userDataFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
}

// A tool that is not installed is skipped without an error. Otherwise the caller is held for up to
// 5 seconds for the start and 15 for the end; a process still running then is killed when p is
// destroyed.
void runQuietly(const QString& program, const QStringList& args) {
  const QString path = QStandardPaths::findExecutable(program);
  if (path.isEmpty()) return;
  QProcess p;
  p.start(path, args);
  if (p.waitForStarted(5000)) p.waitForFinished(15000);
}

}  // namespace

bool registerFileTypeIcon(const std::string& ext, const std::string& iconFile, const std::string& description) {
  // the extension names files and a glob of the user's type database: "*" or an empty one
  // would claim every file, and a path character would write outside the database
  if (ext.empty() || ext.size() > 32) return false;
  for (char c : ext)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '+') return false;
  std::string lower = ext;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  QImage picture(QString::fromStdString(iconFile));
  if (picture.isNull()) return false;
  // The longer side becomes 48: a picture of 96 x 48 ends up as 48 x 24.
  picture = picture.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG")) return false;
  }
  const std::string data = userDataFolder();
  if (data.empty()) return false;
  // the type, its icon and its package are all named "QV_" + extension; the desktop keeps a
  // copy of the picture rather than its path, so "already registered" means the same picture
  const std::string name = "QV_" + lower;
  const std::string iconPath = data + "/icons/hicolor/48x48/mimetypes/" + name + ".png";
  const std::string package = data + "/mime/packages/" + name + ".xml";
  std::string old;
  // The same picture and an existing package mean nothing is left to do, and the result is false
  // just as for a failure. A changed description alone does not lead to a new registration.
  if (fileExists(package) && readFileBytes(iconPath, old) && old == std::string(png.constData(), size_t(png.size())))
    return false;
  const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                          "  <mime-type type=\"application/x-" + name + "\">\n"
                          "    <comment>" + xmlText(description) + "</comment>\n"
                          "    <icon name=\"" + name + "\"/>\n"
                          "    <glob pattern=\"*." + lower + "\"/>\n"
                          "  </mime-type>\n"
                          "</mime-info>\n";
  // The package is written last: if a first registration stops after the icon, the test above
  // finds no package and the next call does the work again.
  if (!forceDirectories(extractFilePath(iconPath)) || !forceDirectories(extractFilePath(package))) return false;
  if (!writeFileAtomic(iconPath, std::string_view(png.constData(), size_t(png.size())))) return false;
  if (!writeFileAtomic(package, xml)) return false;
  refreshFileTypes();
  return true;
}

void refreshFileTypes() {
  const std::string data = userDataFolder();
  if (data.empty()) return;
  if (directoryExists(data + "/mime/packages")) runQuietly("update-mime-database", {QString::fromStdString(data + "/mime")});
  // -t lets the cache be built without an index.theme, which a user's own hicolor folder often
  // lacks.
  if (directoryExists(data + "/icons/hicolor"))
    runQuietly("gtk-update-icon-cache", {"-q", "-t", QString::fromStdString(data + "/icons/hicolor")});
}

std::string desktopLauncherProgram(const std::string& path) {
  std::string exec = desktopEntryValue(path, "Exec");
  return exec.empty() ? std::string() : firstExecArgument(exec);
}

// Turns the name into a MIME type by its extension, then searches the association lists in order
// for the first entry whose desktop file is installed and names a program. Empty when the type is
// unknown or no list leads to one.
std::string defaultApplicationFor(const std::string& fileName) {
  std::string name = fileName;
  // A bare extension is accepted as well: "png" is looked up as "file.png". Only the name is
  // matched, so the file need not exist.
  if (name.find('.') == std::string::npos) name = "file." + name;
  QMimeDatabase db;
  const QMimeType type = db.mimeTypeForFile(QString::fromStdString(name), QMimeDatabase::MatchExtension);
  if (!type.isValid() || type.isDefault()) return std::string();
  // A list may name the type by one of its aliases, so each of them is accepted as a key.
  std::vector<std::string> names{type.name().toStdString()};
  for (const QString& a : type.aliases()) names.push_back(a.toStdString());
  // the user's choices first, then the system's, as the desktops read them
  QStringList lists;
  for (const QString& d : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
    lists << d + "/mimeapps.list";
  for (const QString& d : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
    lists << d + "/mimeapps.list" << d + "/defaults.list";
  for (const QString& list : lists) {
    std::ifstream in(list.toStdString());
    std::string line;
    bool defaults = false;
    while (std::getline(in, line)) {
      if (!line.empty() && line[0] == '[') {
        defaults = line.rfind("[Default Applications]", 0) == 0;
        continue;
      }
      size_t eq = line.find('=');
      if (!defaults || eq == std::string::npos) continue;
      if (std::find(names.begin(), names.end(), line.substr(0, eq)) == names.end()) continue;
      // The value is a list in order of preference, as in "a.desktop;b.desktop;". Entries that are
      // not installed or have no Exec are passed over in favour of the next.
      std::stringstream ids(line.substr(eq + 1));
      std::string id;
      while (std::getline(ids, id, ';')) {
        if (id.empty()) continue;
        const QString entry = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, QString::fromStdString(id));
        if (entry.isEmpty()) continue;
        std::string program = desktopLauncherProgram(entry.toStdString());
        if (program.empty()) continue;
        // An Exec may give just a command name; it is made a full path where PATH has it and
        // returned as it stands otherwise.
        if (program.find('/') == std::string::npos) {
          const QString found = QStandardPaths::findExecutable(QString::fromStdString(program));
          if (!found.isEmpty()) program = found.toStdString();
        }
        return program;
      }
    }
  }
  return std::string();
}
