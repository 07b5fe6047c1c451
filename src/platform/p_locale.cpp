#include "platform/p_locale.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <numeric>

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

namespace {
const QCollator& localeCollator() {
  static const QCollator collator = [] {
    QCollator c(QLocale::system());
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
  }();
  return collator;
}
}  // namespace

int compareTextByLocale(const std::string& a, const std::string& b) {
  return localeCollator().compare(QString::fromStdString(a), QString::fromStdString(b));
}

std::vector<size_t> orderByLocale(const std::vector<std::string>& texts) {
  // each text converted once, not at every comparison of a long sort; compared by the
  // collator itself, since the collator's sort keys do not ignore letter case in the C locale
  std::vector<QString> keys;
  keys.reserve(texts.size());
  for (const std::string& t : texts) keys.push_back(QString::fromStdString(t));
  const QCollator& collator = localeCollator();
  std::vector<size_t> order(texts.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return collator.compare(keys[a], keys[b]) < 0; });
  return order;
}

std::vector<size_t> distinctByLocale(const std::vector<std::string>& texts) {
  // equal texts lie side by side in the order, the first given foremost: each run's first
  const std::vector<size_t> order = orderByLocale(texts);
  std::vector<size_t> kept;
  for (size_t i = 0; i < order.size(); ++i)
    if (i == 0 || compareTextByLocale(texts[order[i - 1]], texts[order[i]]) != 0) kept.push_back(order[i]);
  return kept;
}
