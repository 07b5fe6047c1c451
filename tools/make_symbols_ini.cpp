// Writes the program's point symbols, as drawn in symbol_drawings.h, into "symbols.ini":
//   make_symbols_ini [output file]   (default: src/resources/symbols.ini, run from the source tree)
#include "controls/r_base_lender.h"
#include "symbol_drawings.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {
std::string num(double v) {
  char buf[32];
  if (v == std::floor(v)) std::snprintf(buf, sizeof buf, "%.0f", v);
  else std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}
}  // namespace

int main(int argc, char** argv) {
  lendToServices();
  std::string out = argc > 1 ? argv[1] : std::string("src/resources/symbols.ini");
  std::ostringstream f;
  // the ini reader takes a file that begins with its first section; README-symbols.md says where it comes from
  for (const auto& s : symbolDrawings::all()) {
    f << "[" << s.name << "]\r\n";
    f << "code=" << s.code << "\r\n";
    f << "count=" << s.elements.size() << "\r\n";
    for (size_t i = 0; i < s.elements.size(); ++i) {
      const auto& e = s.elements[i];
      std::string k = "element." + std::to_string(i) + ".";
      f << k << "type=" << e.type << "\r\n";
      if (e.type == "circle") {
        f << k << "radius=" << num(e.radius) << "\r\n";
        if (e.transparent) f << k << "transparent=yes\r\n";
      } else if (e.type == "text") {
        f << k << "text=" << e.text << "\r\n";
        f << k << "font=Arial\r\n";
        f << k << "font height=" << num(e.fontHeight) << "\r\n";
        f << k << "cx=" << num(e.cx) << "\r\n";
        f << k << "cy=" << num(e.cy) << "\r\n";
      } else {
        std::string xy;
        for (const auto& p : e.xy) xy += (xy.empty() ? "" : ",") + num(p.first) + " " + num(p.second);
        f << k << "xy=" << xy << "\r\n";
        if (e.type == "polygon" && e.transparent) f << k << "transparent=yes\r\n";
      }
    }
    f << "\r\n";
  }
  std::ofstream file(out, std::ios::binary);
  file << f.str();
  if (!file) {
    std::cerr << "cannot write " << out << "\n";
    return 1;
  }
  std::cout << "wrote " << out << "\n";
  return 0;
}
