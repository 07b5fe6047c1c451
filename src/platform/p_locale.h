// The user's locale as the program reads it once at start.
#pragma once
#include <string>
#include <vector>

enum class TlocaleItem { decimalSeparator, thousandSeparator };
// the setting's text; empty when the system gives none
std::string localeText(TlocaleItem item);
// The English name of the country of the user's locale, e.g. "United Kingdom".
std::string localeCountryName();
// Day names, 0 Monday .. 6 Sunday, and month names, 0 January .. 11 December, in the
// user's language; empty when the system gives none.
std::string localeDayName(int index);
std::string localeMonthName(int index, bool abbreviated);
// The order of two texts by the user's locale, letter case ignored (<0, 0, >0): accented
// letters sort beside their plain forms ("é" between "e" and "f").
int compareTextByLocale(const std::string& a, const std::string& b);
// The positions of the texts in that order (as compareTextByLocale orders them); texts that
// compare equal keep the order they are given in.
std::vector<size_t> orderByLocale(const std::vector<std::string>& texts);
// The distinct texts by that comparison: the positions, in that order, of the first given of
// each set of texts that compare equal (texts differing only in letter case are one).
std::vector<size_t> distinctByLocale(const std::vector<std::string>& texts);
