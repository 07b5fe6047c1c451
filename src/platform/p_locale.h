// The user's locale as the program reads it once at start.
#pragma once
#include <string>

enum class TlocaleItem { decimalSeparator, thousandSeparator };
// the setting's text; empty when the system gives none
std::string localeText(TlocaleItem item);
