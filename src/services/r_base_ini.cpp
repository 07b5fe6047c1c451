#include "services/r_base_ini.h"

#include "platform/p_strings.h"

TQVini::TQVini(const std::string& filename) : fname(filename) {}
TQVini::~TQVini() = default;

std::string TQVini::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
  for (const Section& s : sec_) {
    if (!sameText(s.name, section)) continue;
    for (const std::string& l : s.lines) {
      size_t eq = l.find('=');
      if (eq != std::string::npos && sameText(l.substr(0, eq), key)) return l.substr(eq + 1);
    }
  }
  return def;
}

void TQVini::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  Section* target = nullptr;
  for (Section& s : sec_)
    if (sameText(s.name, section)) target = &s;
  if (!target) {
    sec_.push_back(Section{section, {}});
    target = &sec_.back();
  }
  for (std::string& l : target->lines) {
    size_t eq = l.find('=');
    if (eq != std::string::npos && sameText(l.substr(0, eq), key)) {
      l = key + "=" + value;
      changed = true;
      return;
    }
  }
  target->lines.push_back(key + "=" + value);
  changed = true;
}
