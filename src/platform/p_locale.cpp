#include "platform/p_locale.h"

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
