// Tree characters and species aliases, kept in the program settings database and exchanged
// as SQLite files.
#include "platform/p_bytes.h"
#include "project/s3_treeProfile.h"

#include "project/s3_treebase.h"
#include "project/s3_treebase_sql.h"
#include "storage/r_sqlite.h"

#include <cstring>
#include <random>

std::unique_ptr<TtreeProfiles> profiles;

void finalizeTrees() {
  profiles.reset();
  treeMan.reset();
}

namespace {
int randomUid() {
  // not the shared generator: its streams must stay as the renderers left them
  static std::mt19937 engine{std::random_device{}()};
  return std::uniform_int_distribution<int>(0, 9999998)(engine);
}

// a character's row as stored, and an alias's, compared to find what a save must write
std::string storedRowOf(const TtreeProfile& p) {
  const auto blob = p.toBlob();
  return p.name + '\0' + std::string(blob.begin(), blob.end());
}
// the factor is kept to two decimals, as it has always been written
double storedFactor(double f) { return Tos::StrToDoubleUK(Tos::DoubleToStrUK(2, f)); }
std::string storedRowOf(const TtreeAlias& a) {
  return std::to_string(a.altspecies) + ' ' + std::to_string(a.altSpecies2) + ' ' + Tos::DoubleToStrUK(2, a.htFactor) +
         ' ' + std::to_string(a.redTint) + ' ' + std::to_string(a.greenTint) + ' ' + std::to_string(a.blueTint) + ' ' +
         std::to_string(a.profileUid);
}

constexpr const char* createProfilesTable =
    "CREATE TABLE IF NOT EXISTS `tree profiles` (`uid` INTEGER PRIMARY KEY, `name` TEXT, `data` BLOB)";
constexpr const char* createAliasTable =
    "CREATE TABLE IF NOT EXISTS `tree alias` (`species` INTEGER PRIMARY KEY, `alias` INTEGER, `alias2` INTEGER, "
    "`htFactor` DOUBLE, `red tint` INTEGER, `green tint` INTEGER, `blue tint` INTEGER, `profile uid` INTEGER)";
// a row written whole: a save puts it in place of the one of its key, an export inserts it
// into the emptied table (where a key given twice fails the export)
constexpr const char* profileRow = " INTO `tree profiles` (`uid`, `name`, `data`) VALUES (?, ?, ?)";
constexpr const char* aliasRow =
    " INTO `tree alias` (`species`, `alias`, `alias2`, `htFactor`, `red tint`, `green tint`, `blue tint`, "
    "`profile uid`) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";

void writeRow(Tstatement& put, const TtreeProfile& p) {
  auto blob = p.toBlob();
  put.bind(1, p.uid).bind(2, p.name).bindBlob(3, blob.data(), static_cast<int>(blob.size()));
  put.run();
}

void writeRow(Tstatement& put, int code, const TtreeAlias& a) {
  put.bind(1, code).bind(2, a.altspecies).bind(3, a.altSpecies2).bind(4, storedFactor(a.htFactor));
  put.bind(5, a.redTint).bind(6, a.greenTint).bind(7, a.blueTint).bind(8, a.profileUid);
  put.run();
}

}  // namespace

double defaultCanopyOf(int alternateCode) {
  switch (alternateCode) {
    case 1: case 13: return 0.05;
    case 2: case 8: return 0.125;
    case 5: case 6: return 0.075;
    case 15: return 0.15;
    default: return 0.1;
  }
}

// ---------------------------------------------------------------- TtreeProfile

TtreeProfile::TtreeProfile() : uid(randomUid()) {}

int TtreeProfile::altSpecies() const { return profiles->alias(fspecies).altspecies; }

double TtreeProfile::getDefaultCanopy() const { return defaultCanopyOf(altSpecies()); }

std::array<uint8_t, treeProfileBlobSize> TtreeProfile::toBlob() const {
  std::array<uint8_t, treeProfileBlobSize> b{};
  putLE32(&b[0], fspecies);
  putLE32(&b[4], setFromDensity ? 1 : 0);
  putLE32(&b[8], isSpeciesDefault ? 1 : 0);
  putLE32(&b[12], asBush ? 1 : 0);
  putLEDouble(&b[16], stretch);
  putLEDouble(&b[24], uplift);
  putLEDouble(&b[32], canopy);
  putLEDouble(&b[40], stretchY);
  putLEDouble(&b[48], upliftY);
  putLEDouble(&b[56], canopyY);
  putLE32(&b[64], saplingAge);
  putLE32(&b[68], multistem);
  return b;
}

void TtreeProfile::fromBlob(const uint8_t* bytes, size_t size) {
  if (!bytes) return;
  // each field is read only when all its bytes are there
  auto has = [size](size_t offset, size_t n) { return offset + n <= size; };
  if (has(0, 4)) fspecies = leI32(bytes);
  if (has(4, 4)) setFromDensity = leI32(bytes + 4) == 1;
  if (has(8, 4)) isSpeciesDefault = leI32(bytes + 8) == 1;
  if (has(12, 4)) asBush = leI32(bytes + 12) == 1;
  if (has(16, 8)) stretch = leDouble(bytes + 16);
  if (has(24, 8)) uplift = leDouble(bytes + 24);
  if (has(32, 8)) canopy = leDouble(bytes + 32);
  if (has(40, 8)) stretchY = leDouble(bytes + 40);
  if (has(48, 8)) upliftY = leDouble(bytes + 48);
  if (has(56, 8)) canopyY = leDouble(bytes + 56);
  if (has(64, 4)) saplingAge = leI32(bytes + 64);
  if (has(68, 4)) multistem = leI32(bytes + 68);
}

// ---------------------------------------------------------------- TtreeProfiles

TtreeProfiles::TtreeProfiles(TliteDB& db) : db_(&db), aliases_(aliasCount) {
  auto first = std::make_unique<TtreeProfile>();
  first->uid = 0;
  first->name = "default";
  items_.push_back(std::move(first));
  importFrom(db);
  noteStored(true);
}

TtreeProfiles::~TtreeProfiles() {
  // a save that fails here is logged and the characters freed: an exception cannot leave a
  // destructor without ending the program
  try {
    save();
  } catch (const std::exception& e) {
    log(std::string("tree characters not saved: ") + e.what());
  }
}

TtreeProfile* TtreeProfiles::getItem(int index) const {
  if (index < 0 || index >= count()) return nullptr;
  return items_[index].get();
}

TtreeProfile* TtreeProfiles::getDefault(int species) {
  int uid = alias(species).profileUid;
  int i = uid < 1 ? 0 : find(uid);
  return getItem(i < 0 ? 0 : i);
}

void TtreeProfiles::setDefault(int species, const TtreeProfile* p) { alias(species).profileUid = p ? p->uid : -1; }

std::unique_ptr<TtreeProfile> TtreeProfiles::newProfile() const {
  auto p = std::make_unique<TtreeProfile>();
  // the uid is the table's primary key: draw again until no character has it
  while (find(p->uid) >= 0) p->uid = randomUid();
  return p;
}

int TtreeProfiles::add() {
  items_.push_back(newProfile());
  return count() - 1;
}

bool TtreeProfiles::Delete(int index) {
  if (index <= 0 || index >= count()) return false;
  items_.erase(items_.begin() + index);
  return true;
}

int TtreeProfiles::find(const TtreeProfile* p) const {
  for (int i = 0; i < count(); ++i)
    if (items_[i].get() == p) return i;
  return -1;
}

int TtreeProfiles::find(int uid) const {
  for (int i = 0; i < count(); ++i)
    if (items_[i]->uid == uid) return i;
  return -1;
}

int TtreeProfiles::find(int uid, int species) const {
  int i = find(uid);
  if (i >= 0) return i;
  int speciesUid = const_cast<TtreeProfiles*>(this)->alias(species).profileUid;
  i = find(speciesUid);
  return i >= 0 ? i : 0;
}

int TtreeProfiles::find(const std::string& name) const {
  for (int i = 0; i < count(); ++i)
    if (items_[i]->name == name) return i;
  return 0;
}

void TtreeProfiles::clear(bool clearAll) {
  if (clearAll) items_.clear();
  else if (items_.size() > 1) items_.erase(items_.begin() + 1, items_.end());
}

TtreeAlias& TtreeProfiles::alias(int species) {
  if (species >= 0 && species < aliasCount) return aliases_[species];
  int alt = species >= 1000 && treeMan ? treeMan->AlternateCode(species) : defAlternateCode(species);
  if (alt < 0 || alt >= aliasCount) alt = 1;
  const TtreeAlias& base = aliases_[alt];
  other_.altspecies = base.altspecies;
  other_.altSpecies2 = base.altSpecies2;
  other_.redTint = other_.greenTint = other_.blueTint = 0;
  other_.htFactor = 1.0;
  other_.profileUid = -1;
  return other_;
}

void TtreeProfiles::noteStored(bool fromTables) {
  storedProfiles_.clear();
  storedAliases_.assign(aliasCount, std::string());
  // read from the tables, the characters a table without rows stood in for are not stored
  const bool profilesStored = !fromTables || (db_->tableExists("tree profiles") && db_->GetRowCount("tree profiles") > 0);
  if (profilesStored)
    for (const auto& p : items_) storedProfiles_[p->uid] = storedRowOf(*p);
  if (!fromTables) {
    for (int code = 0; code < aliasCount; ++code) storedAliases_[code] = storedRowOf(aliases_[code]);
    return;
  }
  if (!db_->tableExists("tree alias")) return;
  Tstatement s(*db_, "SELECT `species` FROM `tree alias`");
  while (s.step()) {
    const int code = s.getint(0);
    if (code >= 0 && code < aliasCount) storedAliases_[code] = storedRowOf(aliases_[code]);
  }
}

void TtreeProfiles::save() {
  TliteDB& db = *db_;
  // Only what this set changed is written. Another program that shares the settings read the
  // same rows when it started and may have saved characters since: writing the whole list over
  // them, as an export does, would delete every character it added and undo every change it
  // made. One transaction: a failure part-way leaves the file with the characters it had.
  Ttransaction t(db);
  execSQL(db, createProfilesTable);
  std::map<int, std::string> now;
  for (const auto& p : items_) now[p->uid] = storedRowOf(*p);
  {
    Tstatement del(db, "DELETE FROM `tree profiles` WHERE `uid` = ?");
    for (const auto& [uid, row] : storedProfiles_)
      if (!now.count(uid)) {
        del.bind(1, uid);
        del.run();
      }
  }
  {
    Tstatement put(db, std::string("INSERT OR REPLACE") + profileRow);
    for (const auto& p : items_) {
      auto at = storedProfiles_.find(p->uid);
      if (at == storedProfiles_.end() || at->second != now[p->uid]) writeRow(put, *p);
    }
  }
  execSQL(db, createAliasTable);
  {
    Tstatement put(db, std::string("INSERT OR REPLACE") + aliasRow);
    for (int code = 0; code < aliasCount; ++code)
      if (storedAliases_[code] != storedRowOf(aliases_[code])) writeRow(put, code, aliases_[code]);
  }
  t.commit();
  noteStored(false);
}

void TtreeProfiles::resetAliasPictures() {
  for (int code = 0; code < aliasCount; ++code) {
    TtreeAlias& a = aliases_[code];
    if (code == speciesMixedBroadleaves || code == speciesNativeBroadleaves || code == speciesBroadleaf) {
      a.altspecies = 13;
      a.altSpecies2 = 15;
    } else if (code == speciesMixedConifers || code == speciesConifer) {
      a.altspecies = 1;
      a.altSpecies2 = 5;
    } else {
      a.altspecies = getdefAlternateCode(code);
      a.altSpecies2 = 0;
    }
  }
}

bool TtreeProfiles::importFrom(TliteDB& db) {
  bool hasProfiles = db.tableExists("tree profiles");
  if (hasProfiles) {
    clear(true);
    Tstatement s(db, "SELECT * FROM `tree profiles`");
    while (s.step()) {
      auto p = std::make_unique<TtreeProfile>();
      p->uid = s.getint(0);
      p->name = s.getstr(1);
      std::string blob = s.getblob(2);
      p->fromBlob(reinterpret_cast<const uint8_t*>(blob.data()), blob.size());
      items_.push_back(std::move(p));
    }
    // an emptied table still leaves the character every lookup falls back on
    if (items_.empty()) {
      auto first = std::make_unique<TtreeProfile>();
      first->uid = 0;
      first->name = "default";
      items_.push_back(std::move(first));
    }
  }
  resetAliasPictures();
  if (db.tableExists("tree alias")) {
    Tstatement s(db, "SELECT * FROM `tree alias`");
    while (s.step()) {
      // a table of another layout has no eight columns to read: its rows would give every
      // species a picture of code 0 and a height factor of 0, so it is not read
      if (s.columns() < 8) break;
      int code = s.getint(0);
      if (code < 0 || code >= aliasCount) continue;
      TtreeAlias& a = aliases_[code];
      a.altspecies = s.getint(1);
      a.altSpecies2 = s.getint(2);
      a.htFactor = s.getdouble(3);
      a.redTint = s.getint(4);
      a.greenTint = s.getint(5);
      a.blueTint = s.getint(6);
      a.profileUid = s.getint(7);
    }
  }
  return hasProfiles;
}

void TtreeProfiles::exportTo(TliteDB& db) {
  // one transaction: a failure part-way leaves the file with the characters it had
  Ttransaction t(db);
  execSQL(db, createProfilesTable);
  execSQL(db, "DELETE FROM `tree profiles`");
  {
    Tstatement put(db, std::string("INSERT") + profileRow);
    for (const auto& p : items_) writeRow(put, *p);
  }
  execSQL(db, createAliasTable);
  execSQL(db, "DELETE FROM `tree alias`");
  {
    Tstatement put(db, std::string("INSERT") + aliasRow);
    for (int code = 0; code < aliasCount; ++code) writeRow(put, code, aliases_[code]);
  }
  t.commit();
}
