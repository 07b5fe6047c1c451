// Attribute columns and pseudo-columns of drawing objects: one addressing scheme in which a
// code of 0 or more is an attribute column of the list and a negative code a built-in
// property of the object.
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "vector/r_Dra.h"

#include <algorithm>

namespace {

// Built-in properties get a fixed two decimals; only attribute columns carry a decplaces setting
// of their own.
std::string num2(double v) { return Tos::DoubleToStrUK(2, v); }

// a number of an attribute: with '.' whatever the user's language, since it is copied,
// stored and read back as a number
std::string userNumber(int decplaces, double v) { return Tos::DoubleToStrUK(decplaces, v); }

// a number shown in a caption, in the user's own form
std::string captionNumber(double v) { return os ? os->DoubleToStr(2, v) : Tos::DoubleToStrUK(2, v); }

// pads or trims the object's values to exactly n entries
void fitValues(TgobValues& v, int n) {
  while (v.count() < n) v.add("");
  while (v.count() > n) v.deleteAt(v.count() - 1);
}

}  // namespace

// Strips one outer pair only, so quotes inside the value stay. The size test keeps a lone quote
// character from counting as both ends of a pair.
std::string plainValue(const std::string& stored) {
  if (stored.size() > 1 && stored.front() == '"' && stored.back() == '"') return stored.substr(1, stored.size() - 2);
  return stored;
}

// Not a plain read: area, length and seed point may be computed here on demand, which is why the
// object is not const. Codes without a case, such as -1, answer an empty string.
std::string gobValue(Tgob& g, int32_t code) {
  if (code >= 1000) return "";
  if (code >= 0) {
    // An object may hold fewer values than the list has columns. A missing value reads as empty,
    // where indexing past the end would throw.
    std::string s = plainValue(code < g.dataCount() ? g.fdataList[code] : std::string());
    if (g.g && g.g->hasColumns() && g.g->fcolumns->getcount() > code) {
      // The stored text keeps its full precision and only the answer is rounded: with decplaces 2,
      // a stored 3.14159 is answered as 3.14.
      const Tcolumn& c = *g.g->fcolumns->getitem(code);
      // an empty number is no value: it shows empty, not as 0
      if (c.fttype == ftDouble && !s.empty()) s = userNumber(c.decplaces, Tos::StrToDoubleUK(s));
    }
    return s;
  }
  switch (code) {
    case -2: return std::to_string(g.styleNumber);
    case -3: return ObTypeStr(g.fobtype);
    case -4: return g.getid();
    case -5: return num2(g.getarea());
    case -6: return num2(g.getlength());
    case -7: return num2(g.z);
    // Areas are in square metres, so 25000 is answered as 2.50 hectares; the acres below divide by
    // the square metres of one acre.
    case -8: return num2(g.getarea() / 10000);
    case -9: return num2(g.getarea() / 4046.86);
    case -10: return g.getcaption();
    case -11:
    case -12:
      // The list works out the seed point, so it is asked before either coordinate is read. An
      // object outside a list answers its fields as they stand, even when seedx is still
      // unsetSeed.
      if (g.g) g.g->getseed(g);
      return num2(code == -11 ? g.seedx : g.seedy);
    case -13: {
      std::string s;
      // Pairs are written as code,value with a space between pairs: (3,5) and (7,1) give "3,5
      // 7,1". setcol reads this same form back, so change both together.
      for (const TPoint& p : g.microstyle) {
        if (!s.empty()) s += " ";
        s += std::to_string(p.x) + "," + std::to_string(p.y);
      }
      return s;
    }
    case -14: return num2(g.textheight);
    case -15: return num2(g.textrotation);
    case -17: return std::to_string(g.index);
    case -18:
    case -25: return std::to_string(g.symbolMultiply);
    case -19: return num2(g.labelx);
    case -20: return num2(g.labely);
    case -21: return num2(g.tipx);
    case -22: return num2(g.tipy);
    case -23: return num2(g.labelRotation);
    case -24: return std::to_string(g.tipType);
    case -26: return std::to_string(g.fVjustify);
    case -27: return std::to_string(g.fHjustify);
    case -28: return num2(g.labelFactor);
    default: return "";
  }
}

// Built-in names are tried first, so a list column called "caption" or "z" is not reachable by
// name here. Tgob::getdata looks in the opposite order.
int32_t gobColIndex(TgobArray* list, const std::string& name) {
  static const struct {
    const char* name;
    int32_t code;
  } builtIn[] = {{"object type", -3}, {"style number", -2}, {"caption", -10},     {"z", -7},
                 {"id", -4},          {"qv_id", -4},        {"style codes", -13}, {"text height", -14},
                 {"text rotation", -15}, {"line label mode", -18}};
  for (const auto& b : builtIn)
    if (name == b.name) return b.code;
  if (list && list->hasColumns()) {
    int i = list->fcolumns->indexOf(name);
    if (i >= 0) return i;
  }
  // Small negative numbers are pseudo-column codes, so -1 cannot serve as "not found". Callers
  // must test for -99, as FindFromDataValue does.
  return -99;
}

std::string colTypeStr(int32_t code) {
  switch (code) {
    case -2: return "style number";
    case -3: return "object type";
    case -4: return "id";
    case -5: return "area m2";
    case -6: return "length m";
    case -7: return "altitude m";
    case -8: return "area ha";
    case -9: return "acres";
    case -10: return "caption";
    case -11: return "seed x";
    case -12: return "seed y";
    case -14: return "text height";
    case -15: return "text rotation";
    case -16: return "style name";
    case -17: return "serial";
    // Codes without a word of their own, attribute columns included, answer their number as text.
    default: return std::to_string(code);
  }
}

// The answer goes by code alone. An attribute column gets 1 whatever its own fttype is, so ask the
// column definition for that.
int32_t colTypeType(int32_t code) {
  switch (code) {
    case -17:
    case -2: return 3;
    case -12:
    case -11:
    case -9:
    case -8:
    case -7:
    case -6:
    case -5: return 6;
    default: return 1;
  }
}

// ---------------------------------------------------------------------------------------------
// Tgob

std::string Tgob::getcol(int32_t code) { return gobValue(*this, code); }

void Tgob::setcol(int32_t code, const std::string& text) {
  if (code >= 0) {
    // setString throws outside the list, so the values are first grown to reach the code: writing
    // code 5 on an object with two values adds four empty ones.
    TgobValues& v = getDataList();
    while (v.count() <= code) v.add("");
    // A text holding a comma is stored between double quotes, which plainValue takes off again on
    // reading: a,b is kept as "a,b".
    v.setString(code, !text.empty() && text.find(',') != std::string::npos ? "\"" + text + "\"" : text);
  } else {
    // The conversions are lambdas so that the text is parsed only in the cases that need a number.
    // Doubles are read with '.', matching what gobValue writes.
    auto d = [&] { return Tos::StrToDoubleUK(text); };
    auto i = [&] { return Tos::StrToInt(text); };
    switch (code) {
      case -2: styleNumber = i(); break;
      case -4: fid = text; break;
      case -7: z = d(); break;
      case -10: fcaption = text; break;
      // Takes one pair at a time off the front of a copy: "3,5 7,1" calls updateStyle(3, 5), then
      // updateStyle(7, 1). Pairs already on the object are not cleared beforehand.
      case -13: {
        std::string rest = text;
        while (!rest.empty()) {
          std::string item = Tos::GetnextEx(rest, ' ');
          int32_t c = Tos::StrToInt(Tos::getnext(item));
          updateStyle(c, Tos::StrToInt(Tos::getnext(item)));
        }
        break;
      }
      case -14: textheight = d(); break;
      case -15: textrotation = d(); break;
      case -18:
      case -25: symbolMultiply = i(); break;
      case -19: labelx = d(); break;
      case -20: labely = d(); break;
      case -21: tipx = d(); break;
      case -22: tipy = d(); break;
      case -23: labelRotation = d(); break;
      case -24: tipType = i(); break;
      case -26: setVjustify(i()); break;
      case -27: setHjustify(i()); break;
      case -28: labelFactor = d(); break;
      default: break;
    }
  }
  if (g) g->setChanged(true);
}

// A list column wins over a built-in name. With a column called "caption", that name reads the
// column, while "default caption" still reaches the property unless a column bears that name too.
std::string Tgob::getdata(const std::string& name) {
  if (g && g->hasColumns()) {
    int i = g->fcolumns->indexOf(name);
    if (i >= 0) return getcol(i);
  }
  if (name == "caption" || name == "default caption") return fcaption;
  if (name == "id" || name == "default id") return fid;
  if (name == "style" || name == "default style") return std::to_string(styleNumber);
  return "";
}

// Writes list columns only. A name that is no column, or an object outside a list, is ignored
// without notice; caption, id and style have no fallback here, unlike in getdata.
void Tgob::setdata(const std::string& name, const std::string& text) {
  if (!g || !g->hasColumns()) return;
  int i = g->fcolumns->indexOf(name);
  if (i >= 0) setcol(i, text);
}

// ---------------------------------------------------------------------------------------------
// TgobArray: columns with the values of every object following

int TgobArray::addColumn(const std::string& name, const std::string& Default, int32_t ftType, int32_t decplaces) {
  Tcolumns& cols = getColumns();
  // Taken before the column is added, so it is both the number of values each object should hold
  // so far and the index of the new column.
  int n = cols.getcount();
  Tcolumn* c = cols.Add(ftType);
  c->name = name;
  c->decplaces = decplaces;
  if (!Default.empty()) c->Default = Default;
  for (int i = 0; i < getcount(); ++i)
    if (Tgob* g = slot(i)) {
      TgobValues& v = g->getDataList();
      // Values are matched to columns by position alone, so the list must be exactly n long before
      // the default is added. With three columns and one value, two empty values go in first and
      // the default lands at index 3.
      fitValues(v, n);
      v.add(Default);
    }
  setChanged(true);
  return n;
}

void TgobArray::insertColumn(int index, const std::string& name, const std::string& Default, int32_t ftType,
                             int32_t decplaces) {
  // A negative index means "at the end".
  if (index < 0) {
    addColumn(name, Default, ftType, decplaces);
    return;
  }
  Tcolumns& cols = getColumns();
  Tcolumn* c = cols.Insert(index, ftType);
  c->name = name;
  c->Default = Default;
  c->decplaces = decplaces;
  // Insert has already counted the new column, so m is the number of columns before it.
  int m = cols.getcount() - 1;
  for (int i = 0; i < getcount(); ++i)
    if (Tgob* g = slot(i)) {
      TgobValues& v = g->getDataList();
      fitValues(v, m);
      v.add(Default);
      // Walks the default down from the end to its place, keeping the others in order. With index
      // 1 and m 3: a b c D, then a b D c, then a D b c.
      for (int k = m; k > index; --k) v.exchange(k, k - 1);
    }
  setChanged(true);
}

void TgobArray::DeleteColumn(int index) {
  Tcolumns& cols = getColumns();
  cols.Delete(index);
  for (int i = 0; i < getcount(); ++i)
    if (Tgob* g = slot(i))
      if (index < g->dataCount()) g->fdataList.deleteAt(index);
  setChanged(true);
}

void TgobArray::DeleteColumns(const TiList& cols) {
  if (cols.empty()) return;
  // from the highest index down, so that each index still names its column; an object
  // holding fewer values than there are columns loses those it holds
  TiList order = cols;
  // Each index may be listed only once: 2 given twice would remove column 2 and then the one that
  // moved into its place. The definitions below are deleted in the same order for the same reason.
  std::sort(order.begin(), order.end(), std::greater<int32_t>());
  for (int i = 0; i < getcount(); ++i)
    if (Tgob* g = slot(i))
      for (int32_t c : order)
        if (c < g->dataCount()) g->fdataList.deleteAt(c);
  Tcolumns& defs = getColumns();
  for (int32_t c : order) defs.Delete(c);
}

void TgobArray::DeleteAllColumns() {
  getColumns().clear();
  for (int i = 0; i < getcount(); ++i)
    if (Tgob* g = slot(i))
      g->fdataList.clear();
  setChanged(true);
}

void TgobArray::swapColumns(int indexA, int indexB) {
  getColumns().Swap(indexA, indexB);
  // Both positions must exist before the exchange, so shorter objects are padded up to the higher
  // one: swapping columns 1 and 4 on two values adds three empty ones.
  int top = std::max(indexA, indexB);
  for (int i = 0; i < getcount(); ++i)
    if (Tgob* g = slot(i)) {
      TgobValues& v = g->getDataList();
      while (v.count() <= top) v.add("");
      v.exchange(indexA, indexB);
    }
  setChanged(true);
}

// Answers the first matching slot, or -1. Slots are looked at without loading them, so an object
// not loaded yet is not found. Values are compared as text: 1 does not match 1.0.
int TgobArray::FindFromDataValue(int32_t col, const std::string& value) {
  for (int i = 0; i < getcount(); ++i) {
    Tgob* g = slot(i);
    if (!g) continue;
    bool match = false;
    switch (col) {
      case -10: match = g->fcaption == value; break;
      case -4: match = g->fid == value; break;
      case -2: match = std::to_string(g->styleNumber) == value; break;
      // the value alone, as the table shows it, not the list's quoted form of a value holding a comma
      default: match = col >= 0 && col < g->dataCount() && plainValue(g->fdataList[col]) == plainValue(value);
    }
    if (match) return i;
  }
  return -1;
}

int TgobArray::FindFromDataValue(const std::string& key, const std::string& value) {
  int32_t col = gobColIndex(this, key);
  return col == -99 ? -1 : FindFromDataValue(col, value);
}

// Fields in square brackets are replaced; the scan goes on after each field, so that a field
// left as written or a replacement holding brackets is not met again.
void TgobArray::setCaption(Tgob& g, const std::string& value) {
  std::string s = value;
  size_t pos = 0;
  while (true) {
    size_t open = s.find('[', pos);
    if (open == std::string::npos) break;
    size_t close = s.find(']', open + 1);
    // A bracket that is never closed ends the scan, and the rest of the text stays as written.
    if (close == std::string::npos) break;
    std::string field = s.substr(open + 1, close - open - 1);
    std::string rep;
    bool known = true;
    if (field == "#") {
      rep = std::to_string(g.index);
    } else if (!field.empty() && field[0] == '#') {
      // With index 5, [#+10] gives 15 and [#-1] gives 4. The sum is done in 64 bits because index
      // is unsigned: [#-1] at index 0 gives -1 instead of wrapping round.
      std::string f = Tos::strip(field, " ");
      if (f.size() > 1 && (f[1] == '+' || f[1] == '-')) {
        int64_t n = Tos::StrToInt(f.substr(2));
        rep = std::to_string(f[1] == '+' ? static_cast<int64_t>(g.index) + n : static_cast<int64_t>(g.index) - n);
      } else {
        // Any other field starting with # is replaced by its text without the #, unless it names
        // one of the two measures below.
        rep = f.substr(1);
        if (rep == "area") rep = captionNumber(g.getarea());
        else if (rep == "hectares") rep = captionNumber(g.getarea() / 10000);
      }
    } else if (hasColumns() && fcolumns->indexOf(field) >= 0) {
      // List columns come before the built-in names below, so a column called "id" hides the
      // object's own id.
      rep = gobValue(g, fcolumns->indexOf(field));
    } else if (field == "caption") {
      // This is still the old caption, since fcaption is assigned only after the scan: with "Lake"
      // in place, "Old [caption]" becomes "Old Lake".
      rep = g.fcaption;
    } else if (field == "id") {
      rep = g.fid;
    } else if (field == "style number") {
      rep = std::to_string(g.styleNumber);
    } else {
      known = false;
    }
    if (known) {
      s = s.substr(0, open) + rep + s.substr(close + 1);
      // Continues behind the inserted text. If the id is [x], "A[id]B" becomes "A[x]B" and the
      // scan resumes at B, so a replacement cannot cause an endless loop.
      pos = open + rep.size();
    } else {
      pos = close + 1;
    }
  }
  g.fcaption = s;
}
