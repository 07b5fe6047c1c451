// Plain routines for files and folders that need no services object: the run log uses
// them before the services object exists and while it is being freed, and raw bitmap files
// move their pixels with them. None raises; failure is told by the result.
#pragma once
#include <cstdint>
#include <string>

class TStringList;

// Windows special-folder codes that the program asks for, mapped to the system's folders.
constexpr int CSIDL_PERSONAL = 5;            // Documents
constexpr int CSIDL_FONTS = 20;
constexpr int CSIDL_LOCAL_APPDATA = 28;
constexpr int CSIDL_COMMON_APPDATA = 35;
constexpr int CSIDL_TEMP = -1;               // the temporary folder (no shell code of its own)

// The folder's full path with a trailing '/'; empty for a code with no folder.
std::string LocationOf(int code);
bool FileExists(const std::string& name);
// The name up to and including its last '\' or '/'; a name without either comes back whole.
std::string ExtractFilePath(const std::string& name);

using THandle = int;
bool fileOpen(THandle& handle, const std::string& name);
bool fileCreate(THandle& handle, const std::string& name);
// Opens for reading and writing, making a read-only file writable first and creating a
// missing one; the handle stands at offset 0.
bool Fileamend(THandle& handle, const std::string& name);
// sizes are 64-bit: a tile or a buffer of more than 2 GB moves whole. FileRead answers the
// bytes read (fewer at the end of the file); FileWrite whether every byte was written.
int64_t FileRead(THandle handle, void* buffer, int64_t size);
bool FileWrite(THandle handle, const void* buffer, int64_t size);
bool FileSeek(THandle handle, int64_t position);
// the offset the next read or write starts at, -1 for a handle that is not open
int64_t FilePosition(THandle handle);
// the file's length; the position stays where it was
int64_t filesize(THandle handle);
bool FileClose(THandle handle);
// Full names of the files of dir with extension ext (folders are left out); true when
// at least one was found.
bool FileList(const std::string& dir, const std::string& ext, TStringList& items);
// The file's creation time in universal time, in two-second steps; 0 when the file does not exist.
double FileDateTime(const std::string& name);
// A date-time cut down to the two-second steps of the old file-date form.
double inTwoSecondSteps(double dateTime);
