/*
 * Writes a collection of map objects as CSV text, one row per object under a header row. A first
 * pass looks for a text object, since a single one switches the whole file to the wider layout.
 * Coordinates, style number, an optional what3words address and the collection's own columns
 * follow the caption and id. The text is built in memory and handed to the file writer in one go
 * at the end.
 */
#include "basemap/r_what3words.h"
#include "coords/r_ll.h"
#include "platform/p_files.h"
#include "services/r_Data.h"
#include "storage/r_csv.h"
#include "vector/r_Dra.h"

#include <memory>

namespace {
std::string xyText(double v) { return Tos::DoubleToStrUK(3, v); }
// numbers in files take '.' whatever the user's language
std::string places2(double v) { return Tos::DoubleToStrUK(2, v); }

// The code 6 means centre in both directions, but the other codes differ between this and
// vJustifyWord; an unlisted code gives an empty cell.
std::string hJustifyWord(int32_t v) {
  switch (v) {
    case 0: return "left";
    case 2: return "right";
    case 6: return "centre";
    case 32: return "stretch";
    default: return "";
  }
}

std::string vJustifyWord(int32_t v) {
  switch (v) {
    case 0: return "top";
    case 6: return "centre";
    case 8: return "bottom";
    default: return "";
  }
}
}  // namespace

bool Tcsv::write(TgobArray& g, const std::string& filename) {
  bool withText = false;
  for (int i = 0; i < g.count() && !withText; ++i) withText = g.item(i) && g.item(i)->fobtype == obText;
  std::unique_ptr<TlatLong2> ll;
  std::unique_ptr<Twhat3words> w3w;
  if (projType >= 0) {
    ll = std::make_unique<TlatLong2>();
    ll->setProj(projType);
    if (projType == 10000) ll->setEpsg(epsgcode);
    w3w = std::make_unique<Twhat3words>();
  }
  // Call this only when projType is 0 or more, as ll and w3w are null otherwise. A failed
  // conversion leaves just this cell empty and the row is still written. Note that longitude comes
  // first in getLL but latitude first in getThreeWords.
  auto address = [&](double x, double y) {
    double lon = 0, lat = 0;
    if (!ll->getLL(x, y, lon, lat)) return std::string();
    return w3w->getThreeWords(lat, lon);
  };
  std::vector<std::string> names;
  // The order here must match the add calls below: eleven fixed columns in the wide layout, five
  // in the narrow one.
  if (withText) names = {"caption", "id", "x", "y", "txt_x2", "txt_y2", "style num", "txt_hjust", "txt_vjust", "txt_rot", "txt_ht"};
  else names = {"caption", "id", "x", "y", "style num"};
  if (projType >= 0) names.push_back("what3words");
  int ncols = g.hasColumns() ? g.getColumns().getcount() : 0;
  for (int c = 0; c < ncols; ++c) names.push_back(g.getColumns().getName(c));
  std::string text = csv::line(names, std::vector<bool>(names.size(), true)) + "\r\n";
  for (int i = 0; i < g.count(); ++i) {
    Tgob* o = g.item(i);
    if (!o) continue;
    std::vector<std::string> cells;
    std::vector<bool> quoted;
    auto add = [&](const std::string& s, bool q) {
      cells.push_back(s);
      quoted.push_back(q);
    };
    add(o->getcaption(), true);
    add(o->getid(), true);
    // an object without a vertex has no position to write or look up: its cells stay 0
    // and it gets no address, rather than reading a vertex that is not there
    bool hasXy = !o->xy.empty() && !o->xy[0].empty();
    double x = 0, y = 0;
    if (withText) {
      double x2 = 0, y2 = 0;
      if (hasXy) {
        x = o->xy[0][0].x;
        y = o->xy[0][0].y;
        // The second point is the last vertex of the last part, while the first is the first
        // vertex of the first part.
        x2 = o->xy.back().back().x;
        y2 = o->xy.back().back().y;
      }
      for (double v : {x, y, x2, y2}) add(xyText(v), false);
      add(std::to_string(o->styleNumber), false);
      if (o->fobtype == obText) {
        add(hJustifyWord(o->fHjustify), true);
        add(vJustifyWord(o->fVjustify), true);
        add(places2(o->textrotation), false);
        add(places2(o->textheight), false);
      } else {
        // Objects that are not text still fill the four text columns, so later cells stay under
        // their headings.
        add("", true);
        add("", true);
        add("0", false);
        add("0", false);
      }
    } else {
      // The narrow layout writes the seed point instead of a vertex, so getseed must run before
      // the seed fields are read.
      g.getseed(*o);
      if (o->seedx != unsetSeed) {
        x = o->seedx;
        y = o->seedy;
      }
      add(xyText(x), false);
      add(xyText(y), false);
      add(std::to_string(o->styleNumber), false);
    }
    if (projType >= 0) add(hasXy ? address(x, y) : std::string(), true);
    for (int c = 0; c < ncols; ++c) {
      std::string v = o->getcol(c);
      // Quotes are asked for only where a value holds a space or comma: 42 stays bare, while a
      // value such as 4,2 is quoted.
      add(v, v.find_first_of(" ,") != std::string::npos);
    }
    text += csv::line(cells, quoted) + "\r\n";
  }
  return writeFileAtomic(filename, text);
}
