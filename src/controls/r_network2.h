// This computer's name, the servers of mounted network file systems with their mount
// points, the ready local file systems, and access checks for the current user.
#pragma once
#include "controls/r_base_control.h"

#include <cstdint>
#include <memory>
#include <string>

class TStringList;

// This system has no network neighbourhood to walk in a shell tree view: the other computers
// and their shares are the servers and mount points of the mounted network file systems, so
// the control holds no tree view.
class TnetMan : public TQVcontrol {
public:
  explicit TnetMan(TWinControl* aowner);
  ~TnetMan() override;
  const char* className() const override { return "TnetMan"; }

  std::string name;
  std::unique_ptr<TStringList> shares;      // mount points of network file systems that answer
  std::unique_ptr<TStringList> computers;   // their servers, other than this computer
  std::unique_ptr<TStringList> drives;      // mount points of local file systems and home
  const std::string& computerName() const { return name; }

  void refresh();
  // the ready mount points of real local file systems, and the home folder
  void GetDriveLetters(TStringList& AList);

  // how long a file system may take to answer before it counts as not ready
  static constexpr int readyTimeoutMs = 1500;
};

extern std::unique_ptr<TnetMan> netman;

// The rights out of CheckedAccess (the Windows generic file rights: read 1179785, write
// 1179926, execute 1179808, all 2032127) that the current user's effective identity has on
// the file or folder; 0 when none, when it does not exist or does not answer in time.
uint32_t CheckFileAccess(const std::string& FileName, uint32_t CheckedAccess);
bool WriteAccess(const std::string& path);
bool ReadAccess(const std::string& path);

constexpr uint32_t fileGenericRead = 1179785, fileGenericWrite = 1179926, fileGenericExecute = 1179808,
                   fileAllAccess = 2032127;
