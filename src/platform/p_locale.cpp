#include "platform/p_locale.h"

#include <QCollator>
#include <QLocale>

std::string localeText(TlocaleItem item) {
  QLocale l = QLocale::system();
  switch (item) {
    case TlocaleItem::decimalSeparator: return l.decimalPoint().toStdString();
    case TlocaleItem::thousandSeparator: return l.groupSeparator().toStdString();
  }
  return std::string();
}

std::string localeCountryName() {
  return QLocale::territoryToString(QLocale::system().territory()).toStdString();
}

std::string localeDayName(int index) {
  if (index < 0 || index > 6) return std::string();
  return QLocale::system().dayName(index + 1, QLocale::LongFormat).toStdString();
}

std::string localeMonthName(int index, bool abbreviated) {
  if (index < 0 || index > 11) return std::string();
  return QLocale::system().monthName(index + 1, abbreviated ? QLocale::ShortFormat : QLocale::LongFormat).toStdString();
}

int compareTextByLocale(const std::string& a, const std::string& b) {
  static const QCollator collator = [] {
    QCollator c(QLocale::system());
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
  }();
  return collator.compare(QString::fromStdString(a), QString::fromStdString(b));
}
