/*
 * Moves a file over its target with one rename, refusing unusable paths beforehand.
 */
#include "platform/p_filereplace.h"

#include "platform/p_files.h"

#include <cstdio>

bool moveFileReplacing(const std::string& from, const std::string& to) {
  if (!usablePath(from) || !usablePath(to)) return false;
  return std::rename(nativePath(from).c_str(), nativePath(to).c_str()) == 0;
}
