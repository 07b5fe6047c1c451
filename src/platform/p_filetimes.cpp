/*
 * Asks statx for a creation time and turns it into days, 25569 being 1 January 1970.
 */
#include "platform/p_filetimes.h"

#include "platform/p_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

double fileCreatedTime(const std::string& path) {
  struct statx st {};
  // A symbolic link is asked about itself here, not about its target.
  if (::statx(AT_FDCWD, nativePath(path).c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &st) != 0) return 0;
  // The call can succeed without a creation time; only the mask tells whether one was filled in.
  if (!(st.stx_mask & STATX_BTIME)) return 0;
  time_t t = static_cast<time_t>(st.stx_btime.tv_sec);
  struct tm lt;
  ::localtime_r(&t, &lt);
  double secs = static_cast<double>(t) + static_cast<double>(lt.tm_gmtoff) + st.stx_btime.tv_nsec / 1e9;
  return secs / 86400.0 + 25569.0;
}

double fileCreatedTimeUtc(const std::string& path) {
  struct statx st {};
  if (::statx(AT_FDCWD, nativePath(path).c_str(), 0, STATX_BTIME, &st) != 0) return 0;
  if (!(st.stx_mask & STATX_BTIME)) return 0;
  return (static_cast<double>(st.stx_btime.tv_sec) + st.stx_btime.tv_nsec / 1e9) / 86400.0 + 25569.0;
}
