/*
 * Lists, measures and installs fonts through Qt. The functions that query or load fonts first
 * check that a QGuiApplication exists and otherwise return an empty, zero or false result, since
 * Qt's font database needs one. Installing builds on the rest: the file is copied into
 * userFontsFolder and then loaded with addFontFile, which also decides whether it was a font at
 * all.
 */
#include "platform/p_fonts.h"
#include "platform/p_files.h"
#include "platform/p_qt.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QRawFont>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

std::vector<std::string> mergeFoundryFamilies(const std::vector<std::string>& families) {
  std::vector<std::string> out;
  std::vector<std::string> seen;   // lower case, for the test of a name already kept
  for (const std::string& f : families) {
    std::string name = f;
    size_t open = name.rfind(" [");
    // "Helvetica [Adobe]" becomes "Helvetica". A name that starts with the bracket part is left
    // alone, as nothing would remain of it.
    if (open != std::string::npos && open > 0 && name.back() == ']') name.erase(open);
    std::string key = name;
    for (char& c : key)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    // The first spelling met is the one kept, and the order of the input stays.
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(key);
    out.push_back(name);
  }
  return out;
}

std::vector<std::string> installedFontFamilies() {
  std::vector<std::string> out;
  if (!QGuiApplication::instance()) return out;
  const QStringList families = QFontDatabase::families();
  out.reserve(static_cast<size_t>(families.size()) + 3);
  for (const QString& f : families) out.push_back(f.toStdString());
  // one family from several foundries is one family to the user, found by its plain name
  out = mergeFoundryFamilies(out);
  // the program names Windows faces; where fontconfig stands a metric-compatible face in
  // for one, that face answers to the Windows name
  static const struct {
    const char* windowsName;
    const char* standIns[2];
  } aliases[] = {{"Arial", {"Liberation Sans", "Arimo"}},
                 {"Times New Roman", {"Liberation Serif", "Tinos"}},
                 {"Courier New", {"Liberation Mono", "Cousine"}}};
  for (const auto& a : aliases) {
    QString name = QString::fromLatin1(a.windowsName);
    if (families.contains(name, Qt::CaseInsensitive)) continue;
    QString resolved = QFontInfo(QFont(name)).family();
    for (const char* s : a.standIns)
      if (resolved.compare(QString::fromLatin1(s), Qt::CaseInsensitive) == 0) {
        out.push_back(a.windowsName);
        break;
      }
  }
  return out;
}

std::string systemMenuFontFamily() {
  if (!QGuiApplication::instance()) return std::string();
  return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdString();
}

bool fontsAvailable() { return QGuiApplication::instance() != nullptr; }

int kerningAmount(const TFont& font, char32_t first, char32_t second) {
  if (!QGuiApplication::instance()) return 0;
  QFont f = toQFont(font);
  f.setKerning(true);
  QFontMetricsF m(f);
  QString a = QString::fromUcs4(&first, 1), b = QString::fromUcs4(&second, 1);
  // Kerning is what the pair's width differs by from the two widths alone: 17.6 - 10 - 9 gives
  // -1.4, returned as -1. Negative values pull the characters together.
  double k = m.horizontalAdvance(a + b) - m.horizontalAdvance(a) - m.horizontalAdvance(b);
  return static_cast<int>(std::nearbyint(k));
}

std::vector<char32_t> fontCharacters(const TFont& font) {
  std::vector<char32_t> out;
  if (!QGuiApplication::instance()) return out;
  QFont f = toQFont(font);
  QRawFont raw = QRawFont::fromFont(f);
  if (!raw.isValid()) return out;
  QFontMetricsF m(f);
  // Starts behind the control characters and the space and ends with the last 16-bit code, so
  // characters above 0xFFFF are not listed.
  for (char32_t c = 33; c <= 0xFFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;   // surrogates are no characters
    if (!raw.supportsCharacter(static_cast<uint>(c))) continue;
    // Characters that take no width of their own, such as many combining marks, are left out.
    if (m.horizontalAdvance(QString::fromUcs4(&c, 1)) > 0) out.push_back(c);
  }
  return out;
}

bool addFontFile(const std::string& fileName) {
  if (!QGuiApplication::instance()) return false;
  // The font is registered for this process only; Qt answers -1 when it cannot load the file.
  return QFontDatabase::addApplicationFont(QString::fromStdString(fileName)) >= 0;
}

std::string userFontsFolder() {
  QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (data.isEmpty()) return std::string();
  return includeTrailingSlash(data.toStdString()) + "fonts/";
}

namespace {
// a style name as fontconfig and font files spell it, without case or blanks
std::string styleKey(const std::string& style) {
  // "Semi Bold" and "SemiBold" both become "semibold". The cast to unsigned char matters because
  // tolower is undefined for negative values.
  std::string k;
  for (char ch : style)
    if (ch != ' ') k += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // These names all stand for the plain style, so a request for "Regular" also finds a face that
  // calls itself "Book".
  return k == "normal" || k == "book" || k == "roman" ? std::string("regular") : k;
}
}  // namespace

bool fontFaceInstalled(const std::string& family, const std::string& style) {
  if (!QGuiApplication::instance()) return false;
  const QString f = QString::fromStdString(family);
  if (!QFontDatabase::families().contains(f, Qt::CaseInsensitive)) return false;
  const std::string want = styleKey(style);
  for (const QString& s : QFontDatabase::styles(f))
    if (styleKey(s.toStdString()) == want) return true;
  return false;
}

bool installUserFontFile(const std::string& fileName) {
  if (!fileExists(fileName)) return false;
  const std::string folder = userFontsFolder();
  if (folder.empty() || !forceDirectories(folder)) return false;
  const size_t slash = fileName.find_last_of('/');
  const std::string target = folder + (slash == std::string::npos ? fileName : fileName.substr(slash + 1));
  // A file of that name already in the folder is loaded as it is, never overwritten, and it stays
  // even if loading fails.
  if (fileExists(target)) return addFontFile(target);
  if (!copyFile(fileName, target, true)) return false;
  if (addFontFile(target)) return true;
  deleteFile(target);   // no font: nothing is left in the user's fonts folder
  return false;
}
