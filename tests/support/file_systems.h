// Folders that refuse writes, made by a test and given back however it ends: a small file
// system of its own that the test fills, and a folder that cannot be written.
#pragma once
#include "platform/p_files.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// A file system of its own, small, at a folder: a tmpfs, which only the super-user may mount
// (and only where the system lets it). Gone at the end however the test went.
struct SmallFileSystem {
  std::string at, why;
  bool mounted = false;
  SmallFileSystem(const std::string& folder, const char* size) : at(excludeTrailingSlash(folder)) {
    forceDirectories(at);
    if (::geteuid() != 0) why = "mounting a small file system needs the super-user";
    else if (::mount("tmpfs", at.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) != 0)
      why = std::string("a tmpfs could not be mounted: ") + std::strerror(errno);
    else mounted = true;
  }
  ~SmallFileSystem() {
    if (mounted) ::umount2(at.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  // fills what is left with one file
  bool fill() {
    const int fd = ::open((at + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    const std::string block(65536, 'x');
    ssize_t n;
    do n = ::write(fd, block.data(), block.size());
    while (n > 0);
    const int e = errno;
    // what is left under a block
    while (::write(fd, block.data(), 1) == 1) {
    }
    ::close(fd);
    return e == ENOSPC;
  }
  void empty() { ::unlink((at + "/filler").c_str()); }
};

// An existing folder that nothing may be written into while this lives. The super-user writes
// into a folder whatever its mode, so for it the folder is mounted over itself read-only (where
// the system lets it); anyone else gets the folder's mode without write permission. readOnly
// says whether it worked, why when not.
struct ReadOnlyFolder {
  std::string at, why;
  bool readOnly = false, mounted = false;
  explicit ReadOnlyFolder(const std::string& folder) : at(excludeTrailingSlash(folder)) {
    if (::geteuid() == 0) {
      if (::mount(at.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        why = std::string("the folder could not be mounted over itself: ") + std::strerror(errno);
        return;
      }
      mounted = true;
      if (::mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        why = std::string("the folder could not be made read-only: ") + std::strerror(errno);
        return;
      }
    } else if (::chmod(at.c_str(), 0555) != 0) {
      why = std::string("the folder's mode could not be set: ") + std::strerror(errno);
      return;
    }
    readOnly = ::access(at.c_str(), W_OK) != 0;
    if (!readOnly) why = "the folder can still be written";
  }
  ~ReadOnlyFolder() {
    if (mounted) ::umount2(at.c_str(), MNT_DETACH);
    else ::chmod(at.c_str(), 0755);
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
};
