// Files, folders and the system around the program: the one place that touches the file
// system and the dynamic loader. Paths use '/'; '\' is an ordinary character of a name, as
// it is on Linux. The system ends a name at a NUL character: every operation that writes,
// makes, moves or deletes refuses a path holding one, rather than act on the shorter name.
#pragma once
#include <cstdint>
#include <memory>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// The path as the file system takes it: as given. A name typed by the user or picked in a
// dialog may hold '\' and stays in its folder.
std::string nativePath(std::string_view path);
// A path written by the Windows program into one of its files (stored layer names, path
// tokens, network paths): its '\' separators become '/'.
std::string windowsPath(std::string_view path);
// true when the path can name a file: not empty and without a NUL character
bool usablePath(std::string_view path);
// The existing file or folder whose name matches the path without regard to case, folder by
// folder; the path itself when it exists as written or nothing matches.
std::string findCaseInsensitive(const std::string& path);
std::string includeTrailingSlash(const std::string& folder);
std::string excludeTrailingSlash(const std::string& folder);
std::string extractFilePath(const std::string& path);      // with its trailing '/'
std::string extractFileName(const std::string& path);
std::string extractFileExt(const std::string& path);       // with its '.', or ""
std::string changeFileExt(const std::string& path, const std::string& ext);

bool fileExists(const std::string& path);                  // a file, not a folder
bool directoryExists(const std::string& path);
bool forceDirectories(const std::string& path);            // makes every missing level
bool createDir(const std::string& path);
bool removeDir(const std::string& path);                   // an empty folder
bool deleteFile(const std::string& path);                   // a file, or a symbolic link itself
bool renameFile(const std::string& from, const std::string& to);
bool copyFile(const std::string& from, const std::string& to, bool failIfExists);
int64_t fileSize(const std::string& path);                 // -1 when missing
// Whether the two names reach one file (the same device and inode), however each is spelt:
// through "." and "..", a symbolic link or a second hard link. False when either is missing.
bool sameFile(const std::string& a, const std::string& b);
// whether anything at all stands under the name, a symbolic link that leads nowhere included
bool pathTaken(const std::string& path);

// Whole files. A failed write never truncates the target: bytes go to a temporary file in
// the same folder, which then replaces the target. The target keeps its permissions; a new
// file gets newFileMode, or the usual permissions less the umask when it is -1.
bool readFileBytes(const std::string& path, std::string& bytes);
// Every file read goes through these: only a regular file is opened, and a named pipe, a
// device or a folder is refused before anything could wait on it (the open itself never
// blocks). A descriptor for reading (with write, for reading and writing), or -1 when the file
// is refused (errno EINVAL) or cannot be opened.
int openRegularFile(const std::string& path, bool write = false);
// the same as a C stream for reading in binary; nullptr when refused or unopenable
std::FILE* fopenRegularFile(const std::string& path);
// true when something other than a regular file is at path (a folder, a named pipe, a device):
// for the libraries that open files by name, which are not handed such a thing
bool notARegularFile(const std::string& path);
// what every reader says of such a thing, after the file's name
inline constexpr const char* notARegularFileWhy = "it is not a regular file";
bool writeFileAtomic(const std::string& path, std::string_view bytes, int newFileMode = -1);
int fileMode(const std::string& path);                     // permission bits; -1 when missing

// File times as date-time values (days since 30 December 1899, local time); 0 when missing.
double fileAge(const std::string& path);
bool setFileAge(const std::string& path, double dateTime);

// Attributes, as the program asks for them.
constexpr int faReadOnly = 1, faHidden = 2, faSysFile = 4, faDirectory = 16, faArchive = 32;
// set with the attributes of what a symbolic link points to, for the link itself
constexpr int faSymLink = 1024;
int fileGetAttr(const std::string& path);                  // -1 when missing
bool isWritable(const std::string& path);                  // file or folder may be written by us

struct TSearchRec {
  std::string name;                                        // name only, no folder
  int64_t size = 0;
  double time = 0;
  int attr = 0;
};
// The entries of a folder (not "." or ".."), sorted by name; mask "*" or "*.ext" style
// wildcards with '*' and '?', compared without regard to case.
std::vector<TSearchRec> listFolder(const std::string& folder, const std::string& mask = "*");
bool matchesMask(std::string_view name, std::string_view mask);

// Folders of the system.
enum class TspecialFolder { commonAppData, documents, temp, home, config };
std::string specialFolder(TspecialFolder which);           // with a trailing '/'
std::string programFile();                                 // full path of the executable
std::string programFolder();                               // its folder, with a trailing '/'
std::string userName();

// Time.
uint32_t getTickCount();                                   // milliseconds, wraps at 2^32
double nowDateTime();                                      // local date-time value
double utcNowDateTime();
int64_t processId();
// whether a process of that id runs on this machine (one of another user counts as running)
bool processRunning(int64_t pid);

// A dynamic library found by file name: each folder of the search list in order, then the
// system's own search through the dynamic loader.
class TdynLib {
public:
  TdynLib() = default;
  ~TdynLib();
  TdynLib(const TdynLib&) = delete;
  TdynLib& operator=(const TdynLib&) = delete;

  bool load(const std::string& fileName, const std::vector<std::string>& folders = {});
  void unload();
  bool loaded() const { return handle_ != nullptr; }
  void* handle() const { return handle_; }
  void* symbol(const std::string& name) const;
  const std::string& path() const { return path_; }        // where it was found
  const std::string& error() const { return error_; }

private:
  void* handle_ = nullptr;
  std::string path_;
  std::string error_;
};

// Environment variables.
std::string getEnv(const char* name);
