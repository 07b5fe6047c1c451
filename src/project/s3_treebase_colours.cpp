// The colours table of the program settings database: the colours and captions of the map
// themes and the user's own species, with built-in defaults behind every read, and its
// exchange as CSV.
#include "platform/p_strings.h"
#include "project/s3_treebase.h"
#include "project/s3_treebase_sql.h"
#include "services/r_base_stream.h"
#include "storage/r_sqlite.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace {
// Indexed by age band: initColour stores entry n as the caption of code n in the "age" group, for
// n from 0 to 4. The order therefore has to follow the band numbers, and a sixth band would need
// both an entry here and a longer loop there.
const char* const ageCaptions[5] = {"0 to less than 10 years", "10 to less than 20 years", "20 to less than 40 years",
                                    "40 to less than 60 years", "60 years and over"};

// Changes one byte at a time. The cast to unsigned char is needed because tolower is undefined for
// negative values, which bytes above 127 have where char is signed.
std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// RFC 4180 records: fields split at commas outside double quotes, "" a quote inside quotes,
// line breaks inside quotes kept; blanks around a field, outside its quotes, are trimmed;
// blank lines are skipped. A quote left open makes the whole text unreadable.
bool readCsv(const std::string& text, std::vector<std::vector<std::string>>& records) {
  records.clear();
  std::vector<std::string> record;
  std::string field;
  // Trailing blanks go into the field first and are cut off later, since a blank may turn out to
  // stand between two words. With `ab cd  ,` the field grows to 7 characters while keep stops at
  // 5, so endField stores "ab cd". Quoted characters always move keep forward, which is why blanks
  // inside quotes survive.
  size_t keep = 0;   // the field's length up to its last character that is not a trimmed blank
  bool quoted = false, fieldStarted = false;
  auto endField = [&]() {
    field.resize(keep);
    record.push_back(field);
    field.clear();
    keep = 0;
  };
  auto endRecord = [&]() {
    endField();
    // An empty line yields one empty field with fieldStarted still false and is dropped. A line
    // holding just `""` also yields one empty field, but its quote has set fieldStarted, so it
    // counts as a record.
    bool blank = record.size() == 1 && record[0].empty() && !fieldStarted;
    if (!blank) records.push_back(record);
    record.clear();
    fieldStarted = false;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"') {
        // The second quote of a pair is consumed here. Left for the next round, it would be read
        // as the closing quote: `"a""b"` must give a"b in one field.
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          keep = field.size();
          ++i;
        } else {
          quoted = false;
        }
      } else {
        field += c;
        keep = field.size();
      }
    } else if (c == '"') {
      quoted = true;
      fieldStarted = true;
    } else if (c == ',') {
      endField();
      // Marks the line as used even when both sides of the comma are empty, so "," becomes a
      // record of two empty fields.
      fieldStarted = true;
    } else if (c == '\r' || c == '\n') {
      // A carriage return and line feed pair ends one record, not two; a carriage return alone
      // also ends one.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      endRecord();
    } else if (c == ' ' || c == '\t') {
      fieldStarted = true;
      // Leading blanks are dropped because the field is still empty at that point; later ones are
      // added without moving keep.
      if (!field.empty()) field += c;
    } else {
      field += c;
      keep = field.size();
      fieldStarted = true;
    }
  }
  if (quoted) return false;
  // Takes in a last line that has no line break after it. When the text ends with a break, all
  // three tests are false and no extra record appears.
  if (fieldStarted || !field.empty() || !record.empty()) endRecord();
  return true;
}

// Blank text is refused before the conversion. On false the caller must not use value;
// importColours then rejects the whole file.
bool wholeNumber(const std::string& text, int& value) {
  std::string t = Tos::Trim(text);
  return !t.empty() && Tos::StrToInt(t, value);
}
}  // namespace

// Has to run in every method that writes the colours table, or reads would go on answering from
// the old row. The remembered tree name is dropped too, because TreeCode looks names up in the
// "trees" group of the same table. Only the flags are cleared; the stored values count for nothing
// without them.
void TtreeMan::clearColourCaches() {
  hasCodeColour_ = false;
  hasDataColour_ = false;
  hasLastTree_ = false;
}

// The uncached read beneath getDataColour and TreeCodeColour. Without a row it returns false and
// leaves r, g and b untouched, which the callers rely on when they put a built-in colour in their
// place. The numbers are narrowed to a byte, so a stored 256 would come out as 0.
bool TtreeMan::readColour(const std::string& group, int code, uint8_t& r, uint8_t& g, uint8_t& b) {
  Tstatement s(*db_, "SELECT `r`, `g`, `b` FROM `colours` WHERE `group` = ? AND `code` = ? LIMIT 1");
  s.bind(1, group).bind(2, code);
  if (!s.step()) return false;
  r = static_cast<uint8_t>(s.getint(0));
  g = static_cast<uint8_t>(s.getint(1));
  b = static_cast<uint8_t>(s.getint(2));
  return true;
}

// Remembers the last row found, keyed by group and code together, since the groups share code
// numbers: band 1 of "age" and code 1 of "schematic" are different rows. A miss is not remembered,
// so codes that live on their built-in colour query the table on each call.
bool TtreeMan::getDataColour(const std::string& group, int code, uint8_t& r, uint8_t& g, uint8_t& b) {
  if (hasDataColour_ && group == dataColourGroup_ && code == dataColourCode_) {
    r = dataColour_[0];
    g = dataColour_[1];
    b = dataColour_[2];
    return true;
  }
  if (!readColour(group, code, r, g, b)) return false;
  hasDataColour_ = true;
  dataColourGroup_ = group;
  dataColourCode_ = code;
  dataColour_[0] = r;
  dataColour_[1] = g;
  dataColour_[2] = b;
  return true;
}

bool TtreeMan::getDataCaption(const std::string& group, int code, std::string& caption) {
  // Cleared first so that a missing row leaves an empty caption, not the caller's old text.
  // AlternateCode ignores the return value and depends on this.
  caption.clear();
  Tstatement s(*db_, "SELECT `caption` FROM `colours` WHERE `group` = ? AND `code` = ? LIMIT 1");
  s.bind(1, group).bind(2, code);
  if (!s.step()) return false;
  caption = s.getstr(0);
  return true;
}

// Keeps a cache of its own beside that of getDataColour and, unlike it, also remembers the
// built-in colour chosen when the table has no row. Adding a row for that code later shows only
// because addColour clears the caches.
void TtreeMan::TreeCodeColour(int code, uint8_t& r, uint8_t& g, uint8_t& b) {
  if (!(hasCodeColour_ && code == codeColourCode_)) {
    uint8_t c[3];
    if (!readColour("trees", code, c[0], c[1], c[2])) defTreeCodeColour(code, c[0], c[1], c[2]);
    hasCodeColour_ = true;
    codeColourCode_ = code;
    std::copy(c, c + 3, codeColour_);
  }
  r = codeColour_[0];
  g = codeColour_[1];
  b = codeColour_[2];
}

TColor TtreeMan::TreeCodeColour(int code) {
  uint8_t r, g, b;
  TreeCodeColour(code, r, g, b);
  return RGB(r, g, b);
}

void TtreeMan::ForesterColour(int code, uint8_t& r, uint8_t& g, uint8_t& b) {
  if (getDataColour("forester", code, r, g, b)) return;
  TColor c = defForesterColour(code);
  r = static_cast<uint8_t>(GetRValue(c));
  g = static_cast<uint8_t>(GetGValue(c));
  b = static_cast<uint8_t>(GetBValue(c));
}

TColor TtreeMan::ForesterColour(int code) {
  uint8_t r, g, b;
  ForesterColour(code, r, g, b);
  return RGB(r, g, b);
}

void TtreeMan::schematicColour(int code, uint8_t& r, uint8_t& g, uint8_t& b) {
  if (getDataColour("schematic", code, r, g, b)) return;
  TColor c = defgetSchematicColour(code);
  r = static_cast<uint8_t>(GetRValue(c));
  g = static_cast<uint8_t>(GetGValue(c));
  b = static_cast<uint8_t>(GetBValue(c));
}

std::string TtreeMan::schematicCaption(int code) {
  // Class 6 takes its built-in caption before the table is asked, so a stored caption for it is
  // not shown here. Its colour still comes from the table through schematicColour.
  if (code == 6) return defGetSchematicName(6);
  std::string caption;
  if (getDataCaption("schematic", code, caption)) return caption;
  return defGetSchematicName(code);
}

void TtreeMan::ageColourByBand(int band, uint8_t& r, uint8_t& g, uint8_t& b) {
  // defAgeBand gives -1 for an age below 0. Such a band is plain white and never reaches the table
  // or the built-in colours.
  if (band < 0) {
    r = g = b = 255;
    return;
  }
  if (!getDataColour("age", band, r, g, b)) defAgeColourByBand(band, r, g, b);
}

void TtreeMan::ageColour(int age, uint8_t& r, uint8_t& g, uint8_t& b) { ageColourByBand(defAgeBand(age), r, g, b); }

TColor TtreeMan::ageColour(int age) {
  uint8_t r, g, b;
  ageColour(age, r, g, b);
  return RGB(r, g, b);
}

void TtreeMan::DensityColour(int code, uint8_t& r, uint8_t& g, uint8_t& b) {
  // With no row and a negative band the built-in function changes nothing either, so r, g and b
  // must hold a sensible colour before the call.
  if (!getDataColour("density", code, r, g, b)) defDensityColour(code, r, g, b);
}

void TtreeMan::FellingColourByPhase(int phase, uint8_t& r, uint8_t& g, uint8_t& b) {
  if (!getDataColour("felling", phase, r, g, b)) defFellingColourByPhase(phase, r, g, b);
}

// ---------------------------------------------------------------- changes

void TtreeMan::getColours(TStringList& list, const std::string& option) {
  list.clear();
  // This group is listed from the built-in names and defManageColour without reading the table.
  // Phases without a name are left out, and the middle field, the name, is empty.
  if (option == "felling") {
    for (int phase = 0; phase <= 32; ++phase) {
      std::string name = defFellingName(phase);
      if (!name.empty()) Tos::addListID(list, std::to_string(defManageColour(phase)) + ",," + name, phase);
    }
    return;
  }
  // Two passes put the added entries, numbered from 1000, ahead of the built-in ones. Within each
  // pass ROWID gives the order in which rows were inserted.
  for (const char* part : {"`code` >= 1000", "`code` < 1000"}) {
    Tstatement s(*db_, std::string("SELECT `code`, `r`, `g`, `b`, `name`, `caption` FROM `colours` WHERE `group` = ? AND ") +
                           part + " ORDER BY ROWID");
    s.bind(1, option);
    while (s.step()) {
      TColor c = RGB(s.getint(1), s.getint(2), s.getint(3));
      Tos::addListID(list, std::to_string(c) + "," + s.getstr(4) + "," + s.getstr(5), s.getint(0));
    }
  }
}

// Changes an existing row only: for a code without one the UPDATE matches nothing and no row is
// made. New entries go through addColour.
void TtreeMan::updateColour(const std::string& option, int code, TColor colour, const std::string& name,
                            const std::string& caption) {
  clearColourCaches();
  Ttransaction t(*db_);
  Tstatement u(*db_,
               "UPDATE `colours` SET `r` = ?, `g` = ?, `b` = ?, `name` = ?, `caption` = ? WHERE `group` = ? AND "
               "`code` = ?");
  u.bind(1, GetRValue(colour)).bind(2, GetGValue(colour)).bind(3, GetBValue(colour));
  u.bind(4, name).bind(5, caption).bind(6, option).bind(7, code);
  u.run();
  t.commit();
}

int TtreeMan::addColour(const std::string& option, TColor colour, const std::string& name,
                        const std::string& caption) {
  clearColourCaches();
  // Added entries start at 1000, which keeps them apart from the built-in codes and out of reach
  // of restoreDefaultColour. If the highest code of the group is 350 the new one is 1000; if it is
  // 1004, the new one is 1005.
  int code = 1000;
  {
    Tstatement s(*db_, "SELECT MAX(`code`) FROM `colours` WHERE `group` = ?");
    s.bind(1, option);
    // MAX over no rows still returns one row, holding NULL. The type test keeps the starting value
    // of 1000 in that case.
    if (s.step() && s.type(0) != SQLITE_NULL) code = std::max(1000, s.getint(0) + 1);
  }
  Tstatement ins(*db_, "INSERT INTO `colours` (`group`, `code`, `r`, `g`, `b`, `name`, `caption`) VALUES (?, ?, ?, ?, ?, ?, ?)");
  insertColour(ins, option, code, static_cast<uint8_t>(GetRValue(colour)), static_cast<uint8_t>(GetGValue(colour)),
               static_cast<uint8_t>(GetBValue(colour)), name, caption);
  return code;
}

void TtreeMan::deleteColour(const std::string& option, int code) {
  clearColourCaches();
  Tstatement d(*db_, "DELETE FROM `colours` WHERE `group` = ? AND `code` = ?");
  d.bind(1, option).bind(2, code).run();
}

// Binds all seven values on each call, so one prepared statement can serve a whole loop with
// nothing left over from the previous row. The parameter order has to match the column list in the
// three INSERT texts that are passed in.
void TtreeMan::insertColour(Tstatement& insert, const std::string& group, int code, uint8_t r, uint8_t g, uint8_t b,
                            const std::string& name, const std::string& caption) {
  insert.bind(1, group).bind(2, code).bind(3, static_cast<int>(r)).bind(4, static_cast<int>(g));
  insert.bind(5, static_cast<int>(b)).bind(6, name).bind(7, caption);
  insert.run();
}

// Adds the built-in rows of one group without removing what is there, so the caller must first
// have emptied the codes below 1000 or made the table afresh; otherwise codes appear twice. It
// opens no transaction, because restoreDefaultColour and initColours wrap it in theirs. An unknown
// group adds nothing.
void TtreeMan::initColour(const std::string& option) {
  clearColourCaches();
  Tstatement ins(*db_, "INSERT INTO `colours` (`group`, `code`, `r`, `g`, `b`, `name`, `caption`) VALUES (?, ?, ?, ?, ?, ?, ?)");
  uint8_t r = 0, g = 0, b = 0;
  auto split = [&](TColor c) {
    r = static_cast<uint8_t>(GetRValue(c));
    g = static_cast<uint8_t>(GetGValue(c));
    b = static_cast<uint8_t>(GetBValue(c));
  };
  if (option == "trees") {
    // Codes without an abbreviation are skipped. The abbreviation goes into the name column, where
    // TreeCode searches for it, while the other groups store their number as text there.
    for (int code = 1; code <= 350; ++code) {
      std::string abbreviation = rawNameFromCode(code);
      if (abbreviation.empty()) continue;
      defTreeCodeColour(code, r, g, b);
      insertColour(ins, option, code, r, g, b, abbreviation, FullNamefromCode(code));
    }
  } else if (option == "schematic") {
    for (int code = 0; code <= 6; ++code) {
      split(defgetSchematicColour(code));
      insertColour(ins, option, code, r, g, b, std::to_string(code), defGetSchematicName(code));
    }
  } else if (option == "age") {
    for (int band = 0; band <= 4; ++band) {
      defAgeColourByBand(band, r, g, b);
      insertColour(ins, option, band, r, g, b, std::to_string(band), ageCaptions[band]);
    }
  } else if (option == "felling") {
    for (int phase = 1; phase <= 27; ++phase) {
      std::string name = defFellingName(phase);
      if (name.empty()) continue;
      defFellingColourByPhase(phase, r, g, b);
      insertColour(ins, option, phase, r, g, b, std::to_string(phase), name);
    }
  } else if (option == "forester") {
    for (int code = 0; code <= 99; ++code) {
      std::string name = ForesterName(code);
      if (name.empty()) continue;
      // This asks the table first, but the row for this code is not yet written when the group has
      // been emptied, so the built-in colour is what comes back. The insert below must stay after
      // it.
      ForesterColour(code, r, g, b);
      insertColour(ins, option, code, r, g, b, std::to_string(code), name);
    }
    clearColourCaches();
  } else if (option == "density") {
    for (int band = 0; band <= 8; ++band) {
      defDensityColour(band, r, g, b);
      insertColour(ins, option, band, r, g, b, std::to_string(band), defDensityName(band));
    }
  }
}

void TtreeMan::restoreDefaultColour(const std::string& option) {
  clearColourCaches();
  Ttransaction t(*db_);
  // Rows from 1000 upward are the user's own entries and survive. Delete and refill share one
  // transaction, so the group is not left empty if the refill fails.
  Tstatement d(*db_, "DELETE FROM `colours` WHERE `group` = ? AND `code` < 1000");
  d.bind(1, option).run();
  initColour(option);
  t.commit();
}

void TtreeMan::initColours() {
  clearColourCaches();
  // the builder replaces a table of that name (dropped and made again together)
  db_->startTable("colours");
  db_->addField("group", ftString, "");
  db_->addField("code", ftInteger, "");
  db_->addField("r", ftInteger, "");
  db_->addField("g", ftInteger, "");
  db_->addField("b", ftInteger, "");
  db_->addField("name", ftString, "");
  db_->addField("caption", ftString, "");
  db_->finishTable();
  // Opened once the table exists, so that the rows of all six groups are committed together.
  Ttransaction t(*db_);
  for (const char* group : {"trees", "schematic", "age", "felling", "forester", "density"}) initColour(group);
  t.commit();
}

bool TtreeMan::exportColours(const std::string& filename) {
  // Writes stored rows only: a code that is shown in its built-in colour because it has no row
  // gets no line in the file.
  return db_->SaveAsCSV(filename, "colours", "", {});
}

bool TtreeMan::importColours(const std::string& filename) {
  // Each return below clears this name again; a new early exit has to do the same.
  setproc("importColours");
  if (!Tos::FileExists(filename)) {
    setproc("");
    return false;
  }
  TMemoryStream m;
  if (!m.loadFromFile(filename)) {
    setproc("");
    return false;
  }
  // read as CSV, quotes and all: a caption holding a comma, as the export writes it in
  // quotes, stays one value instead of shifting the columns after it
  std::vector<std::vector<std::string>> records;
  // At least a header and one data record are required, so a file with nothing but a header cannot
  // empty the table.
  if (!readCsv(fileTextToUtf8(m.asString()), records) || records.size() < 2) {
    setproc("");
    return false;
  }
  // positions of the seven columns; a name given twice counts where it last stands
  std::map<std::string, int> at;
  // Column names are trimmed and lower-cased, so their order and case are free and extra columns
  // do no harm.
  for (size_t i = 0; i < records[0].size(); ++i) at[lower(Tos::Trim(records[0][i]))] = static_cast<int>(i);
  const char* needed[7] = {"group", "code", "r", "g", "b", "name", "caption"};
  int pos[7];
  int widest = 0;
  for (int i = 0; i < 7; ++i) {
    auto f = at.find(needed[i]);
    if (f == at.end()) {
      log(std::string("colour file lacks the column ") + needed[i]);
      setproc("");
      return false;
    }
    pos[i] = f->second;
    // The highest position needed tells how long a record must be. With the seven columns in the
    // exported order widest is 6, and a record of six fields is refused before f[pos[6]] could
    // read past its end.
    widest = std::max(widest, pos[i]);
  }
  struct Row {
    std::string group, name, caption;
    int code = 0, r = 0, g = 0, b = 0;
  };
  // every line is read before anything is changed, so a bad line leaves the table as it was
  std::vector<Row> rows;
  for (size_t i = 1; i < records.size(); ++i) {
    const auto& f = records[i];
    Row row;
    // a short line, a value that is no whole number, or a colour beyond a byte refuses the file
    if (static_cast<int>(f.size()) <= widest || !wholeNumber(f[pos[1]], row.code) || !wholeNumber(f[pos[2]], row.r) ||
        !wholeNumber(f[pos[3]], row.g) || !wholeNumber(f[pos[4]], row.b) || row.r < 0 || row.r > 255 || row.g < 0 ||
        row.g > 255 || row.b < 0 || row.b > 255) {
      log("colour file line " + std::to_string(i + 1) + " does not read; nothing imported");
      setproc("");
      return false;
    }
    // The group is lower-cased because the lookups in this class use lower-case group names. Name
    // and caption are stored as readCsv returned them.
    row.group = lower(Tos::Trim(f[pos[0]]));
    row.name = f[pos[5]];
    row.caption = f[pos[6]];
    rows.push_back(std::move(row));
  }
  clearColourCaches();
  try {
    Ttransaction t(*db_);
    // Empties every group, the user's entries from 1000 upward included; what the file does not
    // hold is gone after the commit.
    execSQL(*db_, "DELETE FROM `colours`");
    Tstatement ins(*db_,
                   "INSERT INTO `colours` (`group`, `code`, `r`, `g`, `b`, `name`, `caption`) VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (const auto& row : rows)
      insertColour(ins, row.group, row.code, static_cast<uint8_t>(row.r), static_cast<uint8_t>(row.g),
                   static_cast<uint8_t>(row.b), row.name, row.caption);
    // The last step inside the try block: an exception from any insert skips it, and the handler
    // then reports failure.
    t.commit();
  } catch (const std::exception& e) {
    log(std::string("colour import failed: ") + e.what());
    setproc("");
    return false;
  }
  setproc("");
  return true;
}
