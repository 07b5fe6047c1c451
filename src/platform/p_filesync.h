// Forcing written bytes and folder entries onto the disk, for saves that must survive a
// power cut: a file is flushed before it is renamed into place, and its folder after.
#pragma once
#include <string>

// false when the file cannot be opened or flushed
bool flushFileToDisk(const std::string& path);
// flushes the folder's entries (a rename into it); false when that fails
bool flushFolderToDisk(const std::string& folder);
// gives the file the permission bits of another; false when either is missing
bool copyFileMode(const std::string& from, const std::string& to);
