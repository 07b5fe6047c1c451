// The look of each level of a line network, written as style records: the net's levels are
// drawn from the "styles" section of the objects' ini, which the style sets own.
#include "platform/p_strings.h"
#include "services/r_base.h"
#include "services/r_base_ini.h"
#include "styles/r_style.h"
#include "styles/r_style_set.h"
#include "topology/r_Geom_links.h"
#include "vector/r_Dra.h"

#include <algorithm>
#include <string>
#include <vector>

void TlinksLite::SaveLineStyles(TgobArray& g) {
  TQVini& ini = g.getIni();
  if (ini.sectionExists("styles")) ini.EraseSection("styles");
  Tstylesetrec set(&ini, true);
  // levels 6 and above share the last look
  static const std::vector<std::vector<const char*>> looks = {
      {"line.width=0.8"},
      {"line.width=0.5"},
      {"line.width=0.2"},
      {"line.type=dashed", "line.dash=1", "line.gap=0.8"},
      {"line.type=dots", "line.gap=0.2"},
      {"line.type=dots", "line.gap=0.4"},
      {"line.colour=black:30"},
  };
  const std::string name = os->wd("general", "Level");
  for (int32_t level = 0; level <= maxLevel(); ++level) {
    Tstylerec* r = set.add(2);
    r->addLine("name=" + name + " " + std::to_string(level));
    for (const char* line : looks[std::min<size_t>(static_cast<size_t>(level), looks.size() - 1)]) r->addLine(line);
  }
  set.savetofile(ini);
}
