// Files that only their owner may read, for secrets the program keeps.
#pragma once
#include <string>

// Writes the bytes into a file readable and writable by the owner alone (mode 0600), written
// beside it and moved over it; false when that failed.
bool writePrivateFile(const std::string& path, const std::string& bytes);
// true when the file exists and neither group nor others have any access to it
bool isPrivateFile(const std::string& path);
