/*
 * Gathers the folders a user is likely to start from and paints the desktop theme's icons for
 * them. The list is built by one helper that drops missing folders and repeats, so the order of
 * the calls decides which name a path gets. Both picture functions make the same check first, then
 * hand an icon to a shared routine that paints straight into the raster's memory.
 */
#include "platform/p_places.h"

#include "platform/p_files.h"
#include "platform/p_qt.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QStorageInfo>

#include <algorithm>

namespace {
bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// a volume a user keeps files on: a block device mounted at a folder of its own, not one
// of the system's own mount points
bool userVolume(const QStorageInfo& v) {
  if (!v.isValid() || !v.isReady() || v.isRoot()) return false;
  const std::string device = v.device().toStdString(), root = v.rootPath().toStdString();
  if (!startsWith(device, "/dev/") || startsWith(device, "/dev/loop")) return false;
  // The slash added before the prefix test keeps the match to whole folder names: "/var/lib/x" is
  // refused, "/variety" is not.
  for (const char* system : {"/boot", "/proc", "/sys", "/dev", "/snap", "/var", "/etc", "/usr"})
    if (root == system || startsWith(root, std::string(system) + "/")) return false;
  // Desktops mount removable media below /run/media, so that branch is let through while the rest
  // of /run is not.
  if (startsWith(root, "/run/") && !startsWith(root, "/run/media/")) return false;
  return directoryExists(root);
}
}  // namespace

std::vector<TuserPlace> userPlaces() {
  std::vector<TuserPlace> places;
  auto add = [&](const std::string& name, std::string path) {
    if (path.empty() || !directoryExists(path)) return;
    path = includeTrailingSlash(path);
    // Paths are compared after the trailing slash is added, and the first entry wins: a documents
    // folder that is the home folder itself stays listed as "Home" only.
    if (std::any_of(places.begin(), places.end(), [&](const TuserPlace& p) { return p.path == path; })) return;
    places.push_back({name, path});
  };
  add("Home", specialFolder(TspecialFolder::home));
  add("Documents", specialFolder(TspecialFolder::documents));
  std::vector<TuserPlace> volumes;
  for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
    if (!userVolume(v)) continue;
    std::string root = v.rootPath().toStdString();
    std::string name = v.displayName().toStdString();
    // A volume without a label is shown by the last part of its mount point: "/mnt/data" becomes
    // "data".
    if (name.empty() || name == root) {
      size_t slash = root.find_last_of('/');
      name = slash == std::string::npos ? root : root.substr(slash + 1);
    }
    volumes.push_back({name, root});
  }
  std::sort(volumes.begin(), volumes.end(), [](const TuserPlace& a, const TuserPlace& b) { return a.path < b.path; });
  for (const TuserPlace& v : volumes) add(v.name, v.path);
  add("File system", "/");
  return places;
}

namespace {
bool drawIcon(TDIBSection& raster, const QIcon& icon, int x, int y, int size) {
  if (icon.isNull()) return false;
  const QPixmap picture = icon.pixmap(size, size);
  if (picture.isNull()) return false;
  QImage target = wrapRaster(raster);
  QPainter painter(&target);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // a theme with no picture of this size gives a smaller one: it stands in the middle
  const QSize got = picture.deviceIndependentSize().toSize();
  // With size 32, a 16 x 16 picture lands 8 pixels in from the left and top at its own size; a
  // larger one has offset 0 and is scaled down to 32.
  painter.drawPixmap(QRect(x + (size - std::min(size, got.width())) / 2, y + (size - std::min(size, got.height())) / 2,
                           std::min(size, got.width()), std::min(size, got.height())),
                     picture);
  return true;
}
// pictures need the graphical application; a plain core application has none
bool canDrawPictures(const TDIBSection& raster, int size) {
  return size > 0 && !raster.empty() && qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}
}  // namespace

bool drawFolderPicture(TDIBSection& raster, const std::string& folder, int x, int y, int size) {
  if (!canDrawPictures(raster, size)) return false;
  QFileIconProvider provider;
  return drawIcon(raster, provider.icon(QFileInfo(QString::fromStdString(folder))), x, y, size);
}

bool drawComputerPicture(TDIBSection& raster, int x, int y, int size) {
  if (!canDrawPictures(raster, size)) return false;
  QFileIconProvider provider;
  return drawIcon(raster, provider.icon(QAbstractFileIconProvider::Computer), x, y, size);
}
