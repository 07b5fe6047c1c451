#include "platform/p_fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>

std::vector<std::string> installedFontFamilies() {
  std::vector<std::string> out;
  if (!QGuiApplication::instance()) return out;
  const QStringList families = QFontDatabase::families();
  out.reserve(static_cast<size_t>(families.size()));
  for (const QString& f : families) out.push_back(f.toStdString());
  return out;
}

std::string systemMenuFontFamily() {
  if (!QGuiApplication::instance()) return std::string();
  return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdString();
}

bool fontsAvailable() { return QGuiApplication::instance() != nullptr; }
