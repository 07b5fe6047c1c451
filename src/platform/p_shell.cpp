#include "platform/p_shell.h"

#include "platform/p_files.h"
#include "platform/p_urlcatcher_qt.h"

#include <QDesktopServices>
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
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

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
  if (!u.isValid() || u.scheme().isEmpty()) return false;
  return QDesktopServices::openUrl(u);
}

bool startProgram(const std::string& program, const std::vector<std::string>& args) {
  if (program.empty()) return false;
  return QProcess::startDetached(QString::fromStdString(nativePath(program)), toQStringList(args));
}

bool runProgramAndWait(const std::string& program, const std::vector<std::string>& args,
                       const std::function<bool()>& pump) {
  if (program.empty()) return false;
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedChannels);
  p.start(QString::fromStdString(nativePath(program)), toQStringList(args));
  if (!p.waitForStarted(10000)) return false;
  while (!p.waitForFinished(20)) {
    if (p.state() == QProcess::NotRunning) break;
    if (pump && !pump()) break;
  }
  if (p.state() != QProcess::NotRunning) p.waitForFinished(-1);
  return true;
}

bool isProgramFile(const std::string& path) {
  std::string p = nativePath(path);
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return false;
  if (S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))) return true;
  std::string lower = p;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.size() >= 8 && lower.compare(lower.size() - 8, 8, ".desktop") == 0;
}

std::string symbolicLinkTarget(const std::string& path) {
  char buf[4096];
  ssize_t n = ::readlink(nativePath(path).c_str(), buf, sizeof buf);
  return n <= 0 || n >= static_cast<ssize_t>(sizeof buf) ? std::string() : std::string(buf, static_cast<size_t>(n));
}

bool makeSymbolicLink(const std::string& path, const std::string& target) {
  return ::symlink(nativePath(target).c_str(), nativePath(path).c_str()) == 0;
}

void memoryStatus(uint32_t& totalMb, uint32_t& usedMb) {
  totalMb = usedMb = 0;
  uint64_t total = 0, available = 0;
  std::ifstream in("/proc/meminfo");
  std::string key;
  uint64_t kb = 0;
  std::string unit;
  while (in >> key >> kb) {
    std::getline(in, unit);
    if (key == "MemTotal:") total = kb;
    else if (key == "MemAvailable:") available = kb;
  }
  if (total == 0) {
    struct sysinfo si;
    if (::sysinfo(&si) != 0) return;
    total = static_cast<uint64_t>(si.totalram) * si.mem_unit / 1024;
    available = static_cast<uint64_t>(si.freeram) * si.mem_unit / 1024;
  }
  totalMb = static_cast<uint32_t>(total / 1024);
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
  while (::getmntent_r(f, &m, buf, sizeof buf)) {
    TmountInfo i;
    i.device = m.mnt_fsname ? m.mnt_fsname : "";
    i.mountPoint = m.mnt_dir ? m.mnt_dir : "";
    i.type = m.mnt_type ? m.mnt_type : "";
    i.network = networkTypes.count(i.type) > 0;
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
  auto state = std::make_shared<State>();
  try {
    std::thread([state, fn] {
      fn();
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

int accessRights(const std::string& path, int mode, int timeoutMs) {
  auto granted = std::make_shared<std::atomic<int>>(-1);
  std::string p = nativePath(path);
  bool inTime = runWithTimeout(
      [granted, p, mode] {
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
  char buf[256] = {0};
  if (::gethostname(buf, sizeof buf - 1) != 0) return std::string();
  return buf;
}

struct TurlCatcher::Impl {
  TurlReceiver receiver;
};

TurlCatcher::TurlCatcher(const std::vector<std::string>& schemes) : impl_(std::make_unique<Impl>()), schemes_(schemes) {
  impl_->receiver.onUrl = [this](const QUrl& u) { urls.push_back(u.toString().toStdString()); };
  for (const std::string& s : schemes_)
    QDesktopServices::setUrlHandler(QString::fromStdString(s), &impl_->receiver, "openUrl");
}

TurlCatcher::~TurlCatcher() {
  for (const std::string& s : schemes_) QDesktopServices::unsetUrlHandler(QString::fromStdString(s));
}
