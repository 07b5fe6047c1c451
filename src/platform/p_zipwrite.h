// Writing a new zip archive from files on disk, each stored under its own file name with
// deflate compression.
#pragma once
#include <string>
#include <vector>

// false when the archive cannot be made or a file cannot be added; a failed archive is removed
bool zipFileList(const std::vector<std::string>& files, const std::string& zipName);
