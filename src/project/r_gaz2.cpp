/*
 * Keeps named map views as rows of a database table, with one extra live row under currentName
 * whose values the Tgaz2 members mirror. load must come first: it makes the table when needed and
 * fills the mirrors through find. find also copies the view it finds into the live row, so looking
 * up a view makes it the current one. Rows are written through writeRow, while single live columns
 * go through writeCurrent; CSV import and export carry the saved views. TviewList is separate and
 * touches no database: it is a list of visited views with an index that add, goBack and goForward
 * move.
 */
#include "project/r_gaz2.h"

#include "geometry/r_base_trig.h"
#include "geometry/r_base_view.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_base_ini.h"
#include "storage/r_csv.h"
#include "storage/r_sqlite.h"

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <unordered_map>

namespace {

// The order is shared by the table, the CSV header, the pointer list in find and the value arrays
// in addOrUpdate and importCsv; with the name in front it makes the twelve placeholders of the
// INSERT statements. A change here has to be made in all of them.
const std::array<const char*, 11> valueColumns = {"x",       "y",    "scale",  "obx",   "oby",  "alt",
                                                  "fov",     "bearing", "tilt", "aspect", "range"};

// Numbers are bound as this rounded text, so a row can hold fewer decimals than the member it came
// from.
std::string num(double v, int decimals) { return Tos::DoubleToStrUK(decimals, v); }

// a number of a CSV or ini item: '.' decimals, 0 when missing or not a number
double itemValue(const std::string& s) {
  double d = 0;
  std::string t = s;
  // For a text of blanks alone find_first_not_of gives npos and the erase empties it, which then
  // reads as 0.
  t.erase(0, t.find_first_not_of(" \t"));
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
  if (t.empty() || !Tos::StrToDoubleUK(t, d)) return 0;
  return d;
}

// Whether an item spells a number beyond the finite ones: "nan", "inf", "infinity" or a value
// too large for a double ("1e999"). Such an item is not the 0 that a text read as no number
// gives: the row holding it is refused. An underflow ("1e-999") is a finite number near 0.
bool nonFiniteItem(const std::string& s) {
  // Made once and kept for the life of the program. The C locale makes strtod_l expect '.'
  // whatever locale the program runs in.
  static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  std::string t = s;
  t.erase(0, t.find_first_not_of(" \t"));
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
  if (t.empty() || !c) return false;
  char* end = nullptr;
  const double d = strtod_l(t.c_str(), &end, c);
  // The whole item must be used up: "inf" counts, but "infx" does not and is left to itemValue.
  return end == t.c_str() + t.size() && !std::isfinite(d);
}

// A field of a file in no stated encoding: UTF-8 where its bytes are valid UTF-8, else
// Windows-1252, as files made on Windows are. Decided field by field, so that one stray byte
// does not turn the names of every other row into mojibake.
std::string fieldText(const std::string& bytes) { return isValidUtf8(bytes) ? bytes : cp1252ToUtf8(bytes); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// CSV

namespace r_gaz2 {

// A small state machine over the bytes. inQuotes makes commas and line breaks plain text; any
// records that the current line held something, even just a comma. On false, records may already
// hold the rows before the open quote.
bool parseCsv(const std::string& text, std::vector<std::vector<std::string>>& records) {
  records.clear();
  std::vector<std::string> rec;
  std::string field;
  bool inQuotes = false, fieldStarted = false, any = false;
  auto endField = [&] {
    rec.push_back(field);
    field.clear();
    fieldStarted = false;
  };
  auto endRecord = [&] {
    // A blank line has none of the three and gives no record, while "a," has any set and gives two
    // fields, the second empty.
    if (any || fieldStarted || !rec.empty()) {
      endField();
      records.push_back(std::move(rec));
    }
    // rec may have been moved from, so it is cleared before it is used again.
    rec.clear();
    any = false;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inQuotes) {
      if (c == '"') {
        // A doubled quote inside quotes stands for one, and the second is skipped: "a""b" reads as
        // a"b.
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          inQuotes = false;
        }
      } else {
        field += c;
      }
      continue;
    }
    switch (c) {
      // Quotes may also open in the middle of a field: ab"c,d" gives the one field abc,d.
      case '"':
        inQuotes = true;
        fieldStarted = any = true;
        break;
      case ',':
        endField();
        any = true;
        break;
      case '\r':
        // CR LF is taken as one line end; a lone CR ends a record too.
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        endRecord();
        break;
      case '\n':
        endRecord();
        break;
      default:
        field += c;
        fieldStarted = any = true;
    }
  }
  if (inQuotes) return false;
  // Takes the last record when the text does not end in a line break; after one it adds nothing.
  endRecord();
  return true;
}

// The counterpart of parseCsv: say "hi" becomes "say ""hi""" when quoted.
std::string csvField(const std::string& value, bool alwaysQuote) {
  if (!alwaysQuote && value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace r_gaz2

// ---------------------------------------------------------------------------------------------
// Tgaz2

Tgaz2::Tgaz2(TliteDB& database) : Tgaz2(database, "gazetteer") {}

Tgaz2::Tgaz2(TliteDB& database, const std::string& table) : flist(std::make_unique<TStringList>()) {
  load(database, table);
}

// Defined here because the header only declares TStringList, and unique_ptr needs the full type to
// delete it.
Tgaz2::~Tgaz2() = default;

// The view values only serve to fill the live row of a new table; an existing table keeps its own.
// database is held by pointer and must outlive its use here.
void Tgaz2::load(TliteDB& database, const std::string& table, double x, double y, double scale, double obx,
                 double oby, double fov, double bearing) {
  flist->clear();
  db = &database;
  tablename = table;
  if (!db->tableExists(tablename)) {
    db->startTable(tablename);
    db->addField("name", ftString);
    for (const char* c : valueColumns) db->addField(c, ftDouble);
    db->finishTable();
    db->execCached("INSERT INTO " + quoteName(tablename) + " VALUES (?,?,?,?,?,?,?,?,?,?,?,?)",
                   {std::string(currentName), num(x, 2), num(y, 2), num(scale, 2), num(obx, 2), num(oby, 2),
                    std::string("3"), num(fov, 2), num(bearing, 2), std::string("0"), std::string("3.00"),
                    std::string("2500.00")});
  }
  refreshEmpty();
  // Fills the mirrors from the live row. Should an existing table have none, find adds one from
  // the values the members hold.
  find(currentName);
}

// The live row counts as one, so a table holding nothing else is empty.
void Tgaz2::refreshEmpty() { empty = db->GetRowCount(tablename) == 1; }

// For an unknown name the members stay as they are and the live row is written again from them,
// with false as the answer.
bool Tgaz2::find(const std::string& name) {
  bool found = false;
  TSQLiteStmt s = db->cached("SELECT * FROM " + quoteName(tablename) + " WHERE `name` = ?", {name});
  if (s && db->getnext(s)) {
    double* v[] = {&fx, &fy, &fscale, &fobx, &foby, &falt, &ffov, &fbear, &ftilt, &faspect, &frange};
    // Column 0 is the name, so value c is in column c + 1.
    for (int c = 0; c < 11; ++c) *v[c] = db->getdouble(s, c + 1);
    found = true;
  }
  // The statement is released before the table it reads is written.
  if (s) db->release(s);
  addOrUpdate(currentName, fx, fy, fscale, fobx, foby, falt, ffov, fbear, ftilt, faspect, frange);
  return found;
}

void Tgaz2::addOrUpdate(const std::string& name, double x, double y, double scale, double obx, double oby, double alt,
                        double fov, double bearing, double tilt, double aspect, double range) {
  const double v[] = {x, y, scale, obx, oby, alt, fov, bearing, tilt, aspect, range};
  // The row is looked up first because writeRow needs to know whether to update or insert, and
  // both follow the same answer here.
  const bool exists = hasRow(name);
  writeRow(name, v, exists, exists);
  refreshEmpty();
}

bool Tgaz2::hasRow(const std::string& name) {
  bool exists = false;
  TSQLiteStmt s = db->cached("SELECT 1 FROM " + quoteName(tablename) + " WHERE `name` = ? LIMIT 1", {name});
  if (s) {
    exists = db->getnext(s);
    db->release(s);
  }
  return exists;
}

// exists picks the statement, updated only the rounding. They differ for a CSV name met twice,
// which is inserted but rounded as an update: an aspect of 1.234 is stored as 1.23, where a plain
// insert gives 1.2.
void Tgaz2::writeRow(const std::string& name, const double (&v)[11], bool exists, bool updated) {
  const std::string table = quoteName(tablename);
  std::vector<TsqlValue> values;
  // an update keeps the aspect and the range to two decimals, an addition all to one
  auto decimals = [&](int c) { return updated && c >= 9 ? 2 : 1; };
  if (exists) {
    std::string sql = "UPDATE " + table + " SET ";
    for (int c = 0; c < 11; ++c) {
      sql += (c ? ", " : "") + quoteName(valueColumns[c]) + " = ?";
      values.push_back(num(v[c], decimals(c)));
    }
    // The name fills the last placeholder of the UPDATE but the first one of the INSERT.
    values.push_back(name);
    db->execCached(sql + " WHERE `name` = ?", values);
  } else {
    values.push_back(name);
    for (int c = 0; c < 11; ++c) values.push_back(num(v[c], decimals(c)));
    db->execCached("INSERT INTO " + table + " VALUES (?,?,?,?,?,?,?,?,?,?,?,?)", values);
  }
}

// x and y serve as obx and oby too; the other values are the defaults the members start with.
void Tgaz2::addOrUpdate(const std::string& name, double x, double y, double scale) {
  addOrUpdate(name, x, y, scale, x, y, 3, 35, 0, 0, 3, 2500);
}

void Tgaz2::UpdateCurrent(const Tview& view, double obx, double oby, double alt, double fov, double bearing,
                          double tilt, double aspect, double range) {
  addOrUpdate(currentName, view.centrex, view.centrey, view.scale(), obx, oby, alt, fov, bearing, tilt, aspect, range);
  // The members take the values unrounded while the row holds them rounded; the next find of the
  // live row brings the rounded ones back.
  fx = view.centrex;
  fy = view.centrey;
  fscale = view.scale();
  fobx = obx;
  foby = oby;
  falt = alt;
  ffov = fov;
  fbear = bearing;
  ftilt = tilt;
  faspect = aspect;
  frange = range;
}

// Only these three columns change, and the other values of the live row stay. As a plain UPDATE it
// adds no row.
void Tgaz2::UpdateCurrent(const Tview& view) {
  db->execCached("UPDATE " + quoteName(tablename) + " SET `x` = ?, `y` = ?, `scale` = ? WHERE `name` = ?",
                 {num(view.centrex, 1), num(view.centrey, 1), num(view.scale(), 1), std::string(currentName)});
  fx = view.centrex;
  fy = view.centrey;
  fscale = view.scale();
}

void Tgaz2::SaveCurrentAs(const std::string& name) {
  // Reads the live row back first, so the copy takes what the table holds; a value put straight
  // into a member without its setter is lost here.
  find(currentName);
  addOrUpdate(name, fx, fy, fscale, fobx, foby, falt, ffov, fbear, ftilt, faspect, frange);
}

void Tgaz2::Delete(const std::string& name) {
  db->execCached("DELETE FROM " + quoteName(tablename) + " WHERE `name` = ?", {name});
  // With the last saved view gone only the live row is left, and empty turns true.
  refreshEmpty();
}

// The list belongs to this object and is cleared by the next list or load, so a caller that needs
// the names longer must copy them.
TStringList& Tgaz2::list() {
  flist->clear();
  TSQLiteStmt s = db->cached("SELECT `name` FROM " + quoteName(tablename) + " WHERE `name` <> ?",
                             {std::string(currentName)});
  while (s && db->getnext(s)) flist->add(db->getstr(s, 0));
  if (s) db->release(s);
  flist->sort();
  return *flist;
}

// A column name cannot be a bound parameter, so it goes into the statement quoted, while the value
// is bound.
void Tgaz2::writeCurrent(const std::string& column, double value, int decimals) {
  db->execCached("UPDATE " + quoteName(tablename) + " SET " + quoteName(column) + " = ? WHERE `name` = ?",
                 {num(value, decimals), std::string(currentName)});
}

// Rows go out in ROWID order as the table holds them, the name always in quotes and the numbers
// only when they need it. The header line is the one importCsv asks for.
bool Tgaz2::exportCsv(const std::string& fileName) {
  std::string out = std::string(csvHeader) + "\r\n";
  TSQLiteStmt s = db->cached("SELECT * FROM " + quoteName(tablename) + " WHERE `name` <> ? ORDER BY ROWID",
                             {std::string(currentName)});
  while (s && db->getnext(s)) {
    out += r_gaz2::csvField(db->getstr(s, 0), true);
    for (int c = 1; c <= 11; ++c) out += "," + r_gaz2::csvField(db->getstr(s, c));
    out += "\r\n";
  }
  if (s) db->release(s);
  return writeFileAtomic(fileName, out);
}

// Works in two stages: the file is read, checked and reduced to one row per name in memory, and
// only then is the table touched. A file turned down in the first stage leaves the saved views as
// they were.
bool Tgaz2::importCsv(const std::string& fileName) {
  importMessage.clear();
  std::string bytes;
  if (!readFileBytes(fileName, bytes)) return false;
  // UTF-16 says so by its byte order mark and is read whole; other text is read as bytes and
  // each field decided on its own
  const bool utf16 = bytes.size() >= 2 && ((static_cast<unsigned char>(bytes[0]) == 0xFF &&
                                            static_cast<unsigned char>(bytes[1]) == 0xFE) ||
                                           (static_cast<unsigned char>(bytes[0]) == 0xFE &&
                                            static_cast<unsigned char>(bytes[1]) == 0xFF));
  // A byte order mark has to go before the header is compared, as that must match exactly.
  if (utf16) bytes = csv::decodeFileText(bytes);
  else if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  if (bytes.substr(0, bytes.find_first_of("\r\n")) != csvHeader) return false;
  std::vector<std::vector<std::string>> records;
  if (!r_gaz2::parseCsv(bytes, records) || records.empty()) return false;
  // The rows as they end up: a name met again takes the later values in the place of its first
  // row, as adding or updating row by row would leave them, worked out in memory so that the
  // import costs one statement a view rather than a search and a count of the table per row.
  struct Trow {
    std::string name;
    double v[11];
    bool repeated;   // met again: its last values were an update
  };
  std::vector<Trow> rows;
  std::unordered_map<std::string, size_t> at;
  size_t refused = 0, firstRefused = 0;
  for (size_t r = 1; r < records.size(); ++r) {
    const auto& rec = records[r];
    // Blank lines give no record at all; this passes over a line holding just an empty quoted
    // field.
    if (rec.empty() || (rec.size() == 1 && rec[0].empty())) continue;
    Trow row{utf16 ? rec[0] : fieldText(rec[0]), {}, false};
    bool finite = true;
    for (int c = 0; c < 11; ++c) {
      // A row with too few fields is filled up with empty items, which read as 0; fields beyond
      // the twelfth are ignored.
      const std::string item = c + 1 < static_cast<int>(rec.size()) ? rec[c + 1] : std::string();
      finite = finite && !nonFiniteItem(item);
      row.v[c] = itemValue(item);
    }
    if (!finite) {
      // r is 0 for the header, so the first row after it, r = 1, is reported as row 2.
      if (refused++ == 0) firstRefused = r + 1;
      continue;
    }
    // at maps a name to its index in rows; emplace changes nothing for a known name and gives back
    // the index of its first row.
    auto [it, added] = at.emplace(row.name, rows.size());
    if (added) rows.push_back(std::move(row));
    else {
      std::copy(std::begin(row.v), std::end(row.v), rows[it->second].v);
      rows[it->second].repeated = true;
    }
  }
  // A transaction is opened only when none is running, and only one opened here is ended here; a
  // caller's own stays open.
  bool own = !db->inTrans && db->beginUpdate();
  db->execCached("DELETE FROM " + quoteName(tablename) + " WHERE `name` <> ?", {std::string(currentName)});
  // the live row alone was kept: only a row of its name updates
  for (const Trow& row : rows) {
    const bool exists = row.name == currentName && hasRow(row.name);
    writeRow(row.name, row.v, exists, exists || row.repeated);
  }
  if (own) db->endUpdate();
  refreshEmpty();
  if (refused > 0)
    importMessage = std::to_string(refused) + (refused == 1 ? " row" : " rows") + " of " + fileName +
                    (refused == 1 ? " was not taken: a number in it is" : " were not taken: a number in each is") +
                    " not finite (nan, infinity or too large a number); the first is row " +
                    std::to_string(firstRefused) + ", counting the header as row 1.";
  return true;
}

// Each entry of the group is name=items, cut at the first '='. The items are taken strictly in
// turn: tx, ty, two skipped, ox, oy, one skipped, oh, fov, scale, x11, y12, tilt, range, aspect.
// Range comes before aspect, the reverse of the table.
void Tgaz2::importFromVersion2(TQVini& ini, const std::string& group) {
  TStringList* sec = ini.getSection(group);
  if (!sec) return;
  for (int i = 0; i < sec->count(); ++i) {
    const std::string& line = sec->strings(i);
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string name = line.substr(0, eq);
    if (name == "spacing multiply" || name == "distance thinning") continue;
    std::string rest = line.substr(eq + 1);
    // Each call cuts one item off rest. Declarators run from left to right, so the declarations
    // below read in order; as arguments of one call the order would not be fixed.
    auto next = [&rest] { return itemValue(Tos::getnext(rest)); };
    double tx = next(), ty = next();
    next();
    next();
    double ox = next(), oy = next();
    next();
    double oh = next(), fov = next(), scale = next();
    // Uses tx and ty before x11 and y12 may replace them. The result is turned from radians into
    // degrees and, when negative, brought up by full turns: -90 becomes 270.
    double bearing = Ttrig::arcTan(tx - ox, ty - oy) * 57.29577951308232;
    while (bearing < 0) bearing += 360;
    double x11 = next(), y12 = next();
    if (x11 != 0) tx = x11;
    if (y12 != 0) ty = y12;
    double tilt = 0;
    if (!rest.empty()) tilt = next();
    double range = next(), aspect = next();
    // Missing items read as 0, so they get these values too.
    if (range <= 0) range = 5000;
    if (aspect <= 0) aspect = 2;
    // This entry goes into the live row through the setters; other names become saved views.
    if (name == "last view point") {
      setx(tx);
      sety(ty);
      setobx(ox);
      setoby(oy);
      setfov(fov);
      setbearing(bearing);
      setscale(scale);
      setalt(oh);
      settilt(tilt);
    } else {
      addOrUpdate(name, tx, ty, scale, ox, oy, oh, fov, bearing, tilt, aspect, range);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// TviewList

void TviewList::add(double x, double y, double scale, double obx, double oby, double altitude, double fov,
                    double bearing, double tilt, double aspect, double range) {
  int pos = 0;
  if (findex >= 0) {
    // A view with exactly the same x, y and scale as the current one is not added again, even if
    // its other values differ.
    const viewRec& r = a[findex];
    if (r.x == x && r.y == y && r.scale == scale) return;
    pos = findex + 1;
  }
  // Cuts off the views ahead of the current one, as a browser does: with five views and index 2,
  // pos is 3, the list shrinks to four and the new view takes the last place.
  a.resize(static_cast<size_t>(pos) + 1);
  // viewRec has its fields in another order than the arguments: altitude comes after tilt.
  a[pos] = viewRec{x, y, scale, obx, oby, fov, bearing, tilt, altitude, aspect, range};
  setIndex(pos);
}

void TviewList::add(double x, double y, double scale) {
  add(x, y, scale, cur.obx, cur.oby, cur.altitude, cur.fov, cur.bearing, cur.tilt, cur.aspect, cur.range);
}

void TviewList::add(const Tview& view) { add(view.centrex, view.centrey, view.scale()); }

// cur keeps its values, so the next add of x, y and scale alone still takes the rest from the last
// view.
void TviewList::clear() {
  a.clear();
  findex = -1;
}

// An index outside the list is stored, but cur stays as it was.
void TviewList::setIndex(int value) {
  findex = value;
  if (inRange()) cur = a[findex];
}

bool TviewList::goBack() {
  if (findex <= 0) return false;
  setIndex(findex - 1);
  return true;
}

bool TviewList::goForward() {
  // For an empty list this compares -1 with -1 and answers false.
  if (findex >= count() - 1) return false;
  setIndex(findex + 1);
  return true;
}
