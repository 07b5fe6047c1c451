#include "controls/r_network2.h"

#include "platform/p_files.h"
#include "platform/p_shell.h"
#include "platform/p_strings.h"

std::unique_ptr<TnetMan> netman;

TnetMan::TnetMan(TWinControl* aowner)
    : TQVcontrol(aowner),
      shares(std::make_unique<TStringList>()),
      computers(std::make_unique<TStringList>()),
      drives(std::make_unique<TStringList>()) {
  hide();
  name = hostName();
  refresh();
}

TnetMan::~TnetMan() = default;

namespace {
// the server of a network file system: "//server/share" (SMB) or "server:/export" (NFS)
std::string serverOf(const std::string& device) {
  if (device.compare(0, 2, "//") == 0) return device.substr(2, device.find('/', 2) - 2);
  size_t colon = device.find(':');
  return colon == std::string::npos ? std::string() : device.substr(0, colon);
}
}  // namespace

void TnetMan::refresh() {
  shares->clear();
  computers->clear();
  for (const TmountInfo& m : mountedFileSystems()) {
    if (!m.network) continue;
    std::string server = serverOf(m.device);
    if (server.empty() || sameText(server, name)) continue;
    // a dead mount must not hang the picker: it is asked with a time limit
    if (!fileSystemReady(m.mountPoint, readyTimeoutMs)) continue;
    if (computers->indexOf(server) < 0) computers->add(server);
    shares->add(m.mountPoint);
  }
  GetDriveLetters(*drives);
}

void TnetMan::GetDriveLetters(TStringList& AList) {
  std::vector<std::string> roots;
  for (const TmountInfo& m : mountedFileSystems())
    if (m.real) roots.push_back(m.mountPoint);
  // the home folder stands in for the system drive, where the user's files are: a root file
  // system that is an overlay (a container) is no real one, and the list would be empty
  std::string home = excludeTrailingSlash(specialFolder(TspecialFolder::home));
  if (!home.empty()) roots.push_back(home);
  if (roots.empty()) return;
  AList.clear();
  for (const std::string& r : roots)
    if (AList.indexOf(r) < 0 && fileSystemReady(r, readyTimeoutMs)) AList.add(r);
}

uint32_t CheckFileAccess(const std::string& FileName, uint32_t CheckedAccess) {
  if (FileName.empty()) return 0;
  int mode = 0;
  if ((CheckedAccess & fileGenericRead) == fileGenericRead) mode |= 4;
  if ((CheckedAccess & fileGenericWrite) == fileGenericWrite) mode |= 2;
  if ((CheckedAccess & fileGenericExecute) == fileGenericExecute) mode |= 1;
  int granted = accessRights(FileName, mode, TnetMan::readyTimeoutMs);
  if (granted <= 0) return 0;
  uint32_t out = 0;
  if (granted & 4) out |= fileGenericRead;
  if (granted & 2) out |= fileGenericWrite;
  if (granted & 1) out |= fileGenericExecute;
  if ((CheckedAccess & fileAllAccess) == fileAllAccess && granted == 7) out |= fileAllAccess;
  return out & CheckedAccess;
}

bool WriteAccess(const std::string& path) { return CheckFileAccess(path, fileGenericWrite) == fileGenericWrite; }

bool ReadAccess(const std::string& path) { return CheckFileAccess(path, fileGenericRead) == fileGenericRead; }
