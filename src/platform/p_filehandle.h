// Files read and written through numbered handles, for the routines that move blocks of
// bytes in and out of files at given offsets. A handle is a small non-negative number;
// -1 is no handle.
#pragma once
#include <cstdint>
#include <string>

constexpr int invalidFileHandle = -1;

int fileHandleOpen(const std::string& path, bool write);   // an existing file; -1 on failure
int fileHandleCreate(const std::string& path);             // made or emptied; -1 on failure
int64_t fileHandleRead(int handle, void* buffer, int64_t size);          // bytes read, 0 on failure
bool fileHandleWrite(int handle, const void* buffer, int64_t size);      // all bytes written
int64_t fileHandleSeek(int handle, int64_t offset, int origin);           // origin 0 start, 1 current, 2 end; -1 on failure
bool fileHandleClose(int handle);
// True while the path still names the handle's file: false once the file was removed or
// another was put in its place.
bool fileHandleNamedBy(int handle, const std::string& path);
// Takes (lock) or gives back a record lock on length bytes of the file from offset, without
// waiting; false when another holds part of that range or the file system keeps no locks.
bool fileHandleLockRange(int handle, int64_t offset, int64_t length, bool lock);

// Clears the read-only state of a file so that it can be written.
bool fileSetNormal(const std::string& path);
// The time the file was made, as a date-time value (local time); the time of its last
// change where the file system keeps no birth time; 0 when missing.
double fileCreationTime(const std::string& path);
// Replaces a file's contents through a temporary file beside it, without waiting for the
// disk: for files rewritten very often, such as the run log.
bool writeFileReplace(const std::string& path, const std::string& bytes);
// The time of the file's last change in universal time (days since 30 December 1899); 0
// when missing.
double fileTimeUtc(const std::string& path);
// Sets the last access and last change times, given in local time.
bool setFileTimes(const std::string& path, double lastAccess, double lastWrite);
