// Handing files and addresses to the desktop, starting programs, and what the system says
// of its memory and mounted file systems. Files and addresses go to the desktop's default
// programs as one argument each; no command line is ever put together or parsed by a shell.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Opens a local file with the desktop's default program for it; true when the desktop
// took the request.
bool desktopOpenFile(const std::string& path);
// Opens an address (http, https, file, mailto ...) with the desktop's default program.
bool desktopOpenUrl(const std::string& url);

// Starts a program with its arguments, in workFolder when one is given, and does not wait;
// true when it started.
bool startProgram(const std::string& program, const std::vector<std::string>& args,
                  const std::string& workFolder = std::string());
// Starts a program and waits for it to end, calling pump every few milliseconds (it
// answers false to stop waiting, and the program is left running); false when the program
// could not be started.
bool runProgramAndWait(const std::string& program, const std::vector<std::string>& args,
                       const std::function<bool()>& pump);
// A file that the system would run as a program: executable, or a desktop entry.
bool isProgramFile(const std::string& path);
// The target of a symbolic link, empty when path is none; makes one.
std::string symbolicLinkTarget(const std::string& path);
bool makeSymbolicLink(const std::string& path, const std::string& target);

// A desktop launcher (a ".desktop" entry) that starts program with its arguments in
// workFolder; each argument is quoted so that it reaches the program as written. The file
// is made executable, as desktops ask of launchers they trust. False when it cannot be written.
bool writeDesktopLauncher(const std::string& path, const std::string& program, const std::vector<std::string>& args,
                          const std::string& workFolder);
// The program a desktop launcher starts (its first Exec argument); empty when path is none.
std::string desktopLauncherProgram(const std::string& path);
// The program the desktop opens a file of that name with (its MIME type's default
// application, from the mimeapps.list files and the applications' .desktop entries); a name
// without a full stop is taken as an extension. Empty when there is none.
std::string defaultApplicationFor(const std::string& fileName);

// Registers, for the current user, a MIME type "application/x-QV_" + ext (ext in small letters)
// for files ending in "." + ext with the picture in iconFile (any image the platform reads,
// scaled to 48x48) and the description, in the desktop's shared MIME database under the user's
// data folder. False when the same picture is registered already, when ext is not a plain
// extension or when the picture cannot be read or the files cannot be written.
bool registerFileTypeIcon(const std::string& ext, const std::string& iconFile, const std::string& description);
// Has the desktop re-read the user's MIME types and icons (where its tools are installed).
void refreshFileTypes();

// Physical memory and the part in use, in whole mebibytes.
void memoryStatus(uint32_t& totalMb, uint32_t& usedMb);

struct TmountInfo {
  std::string device;        // what is mounted: "//server/share", "server:/export", "/dev/sda1"
  std::string mountPoint;    // where, without a trailing '/' except for the root
  std::string type;          // the file system type: "cifs", "nfs4", "ext4" ...
  bool network = false;      // a file system reached over the network
  bool real = false;         // a file system that stores files (no proc, tmpfs, overlay ...)
};
// The mounted file systems, in mount order.
std::vector<TmountInfo> mountedFileSystems();

// What a path is, asked with a time limit: a dead network mount can block stat for
// minutes, so the question runs on a thread of its own and is given up after timeoutMs.
enum class TpathKind { missing, file, folder, timedOut };
TpathKind probePath(const std::string& path, int timeoutMs);
// Whether the file system holding path answers (statvfs) within the time limit.
bool fileSystemReady(const std::string& path, int timeoutMs);

// Which of the rights read (4), write (2) and execute (1) asked for in mode the program's
// effective user has on path; -1 when the path is missing or does not answer in time.
int accessRights(const std::string& path, int mode, int timeoutMs);
// This computer's name.
std::string hostName();

// The services the system's service manager holds, in every state: each service unit file
// ("*.service") of the unit folders by the text of its "Description=" line, else by its name
// without ".service". A name found in an earlier folder hides the same name in a later one, as
// the manager reads them; templates ("name@.service") and masked units (empty files or links to
// /dev/null) are no services. Without folders the manager's own are read. False when none of
// the folders exists.
bool systemServices(std::vector<std::string>& names, const std::vector<std::string>& unitFolders = {});

// Catches every address of the given schemes that the program opens (through the desktop's
// URL handlers) while it lives, instead of starting a program: for tests.
class TurlCatcher {
public:
  explicit TurlCatcher(const std::vector<std::string>& schemes);
  ~TurlCatcher();
  TurlCatcher(const TurlCatcher&) = delete;
  TurlCatcher& operator=(const TurlCatcher&) = delete;
  std::vector<std::string> urls;        // in the order opened, as full addresses
  struct Impl;

private:
  std::unique_ptr<Impl> impl_;
  std::vector<std::string> schemes_;
};
