// The settings of a static woodland, the render option names and the project type code.
#include "project/s3_woodland.h"

#include "platform/p_strings.h"
#include "project/s3_treebase.h"
#include "services/r_Data.h"
#include "storage/r_settings.h"
#include "storage/r_sqlite.h"
#include "vector/r_Dra.h"

#include <cmath>

namespace {
// Loads, saves and applies the settings of a static woodland, all kept under one group name in a
// project database. TstaticData reads them into its fields, or takes fixed values when it has no
// database, and updateDb writes them back. setG then ties the species, height and spacing names of
// four slots to the columns of a table, and getDef uses the column numbers found there to turn one
// row into component text. Two free functions beside it name a render option and derive the
// project type from the same group.
const char* group = "woodland";

std::string readS(TliteDB& db, const std::string& key, const std::string& deflt) {
  return r_settings::settings().readString(db, group, key, deflt);
}
}  // namespace

// The option's number is its position in the table, so 0 gives "winter", 10 gives "density", and
// -1 or 11 an empty string.
std::string optionname(int option) {
  static const char* names[] = {"winter",   "spring",    "summer",    "autumn",
                                "species",  "land use",  "age",       "felling",
                                "schematic", "\"Forester Web\" categories", "density"};
  if (option < 0 || option > 10) return "";
  return names[option];
}

// A database with no type set reads as "events" and so counts as temporal. Within each kind a
// second key decides: a non-empty "components" or "original file" marks the imported variant.
int projectType(TliteDB& db) {
  if (readS(db, "type", "events") == "events")
    return readS(db, "components", "").empty() ? projectTemporal : projectTemporalImported;
  return readS(db, "original file", "").empty() ? projectStatic : projectStaticFromFile;
}

// ---------------------------------------------------------------- TstaticComp

void TstaticComp::clear() {
  // -1 stands for no column. getDef skips a slot whose species column is -1 and uses the defaults
  // for a missing height or spacing column.
  speciesCol = heightCol = spacingCol = yearCol = -1;
  speciesField.clear();
  heightField.clear();
  spacingField.clear();
  yearField.clear();
}

// ---------------------------------------------------------------- TstaticData

TstaticData::TstaticData(TliteDB* database) : db(database) {
  // With a database, load fills in the names but no column numbers, so these must be put to -1
  // first. They stay there until setG binds a table.
  clear();
  load();
}

TstaticData::~TstaticData() = default;

void TstaticData::clear() {
  for (auto& c : a) c.clear();
}

void TstaticData::load() {
  if (!db) {
    defaultSpecies = 1;
    defaultHt = 8;
    defaultSpacing = 4;
    spacingformat = 0;
    defaultStems = 3000;
    defaultPlantYear = 1900;
    cmptfield.clear();
    subField.clear();
    openGroundField.clear();
    for (auto& c : a) c.clear();
  } else {
    auto& s = r_settings::settings();
    cmptfield = s.readString(*db, group, "cmpt", "");
    subField = s.readString(*db, group, "sub", "");
    std::string species = s.readString(*db, group, "default species", "SS");
    // The species is stored by name and held as a code; updateDb turns the code back into a name.
    defaultSpecies = treeManager().TreeCode(species);
    defaultHt = s.readDouble(*db, group, "default height", 8);
    defaultSpacing = s.readDouble(*db, group, "default spacing", 4);
    defaultStems = s.readInt(*db, group, "default stems", 3000);
    defaultPlantYear = s.readInt(*db, group, "default plant year", 1900);
    spacingformat = s.readInt(*db, group, "spacing format", 0);
    openGroundField = s.readString(*db, group, "open ground", "");
    for (int n = 0; n < 4; ++n) {
      std::string suffix = std::to_string(n + 1);
      a[n].speciesField = s.readString(*db, group, "species " + suffix, "");
      a[n].heightField = s.readString(*db, group, "height " + suffix, "");
      a[n].spacingField = s.readString(*db, group, "spacing " + suffix, "");
    }
  }
  propogationField = "cultivation";
}

void TstaticData::updateDb() {
  // Without a database there is nowhere to save, and the fields stay as they are.
  if (!db) return;
  auto& s = r_settings::settings();
  s.writestring(*db, group, "cmpt", cmptfield);
  s.writestring(*db, group, "sub", subField);
  s.writestring(*db, group, "default species", rawNameFromCode(defaultSpecies));
  s.writeDouble(*db, group, "default height", defaultHt);
  s.writeDouble(*db, group, "default spacing", defaultSpacing);
  s.writeInt(*db, group, "default stems", defaultStems);
  s.writeInt(*db, group, "default plant year", defaultPlantYear);
  s.writeInt(*db, group, "spacing format", spacingformat);
  s.writestring(*db, group, "propogation", propogationField);
  s.writestring(*db, group, "open ground", openGroundField);
  for (int n = 0; n < 4; ++n) {
    std::string suffix = std::to_string(n + 1);
    s.writestring(*db, group, "species " + suffix, a[n].speciesField);
    s.writestring(*db, group, "height " + suffix, a[n].heightField);
    s.writestring(*db, group, "spacing " + suffix, a[n].spacingField);
  }
}

// The column names are read again from the database because clear has just wiped the slots. The
// list is kept by pointer, so it must outlive later calls of setSpecies, setHeight and setSpacing.
void TstaticData::setG(TgobArray* list) {
  if (!db) return;
  clear();
  fg = list;
  auto& s = r_settings::settings();
  for (int n = 0; n < 4; ++n) {
    std::string suffix = std::to_string(n + 1);
    // Height and spacing are bound only once the species column is found; otherwise the whole slot
    // stays empty.
    if (setSpecies(n, s.readString(*db, group, "species " + suffix, ""))) {
      setHeight(n, s.readString(*db, group, "height " + suffix, ""));
      setSpacing(n, s.readString(*db, group, "spacing " + suffix, ""));
    }
  }
}

// Returns false and leaves the slot untouched when no table is bound or the table lacks the
// column. The slot must be 0 to 3, which is not checked here.
bool TstaticData::setColumn(int slot, int which, const std::string& column) {
  if (!fg) return false;
  int i = fg->columns().indexOf(column);
  if (i < 0) return false;
  TstaticComp& c = a[slot];
  switch (which) {
    case 0: c.speciesCol = i, c.speciesField = column; break;
    case 1: c.heightCol = i, c.heightField = column; break;
    default: c.spacingCol = i, c.spacingField = column; break;
  }
  return true;
}

bool TstaticData::setSpecies(int slot, const std::string& column) { return setColumn(slot, 0, column); }
bool TstaticData::setHeight(int slot, const std::string& column) { return setColumn(slot, 1, column); }
bool TstaticData::setSpacing(int slot, const std::string& column) { return setColumn(slot, 2, column); }

// Copies column numbers as well as names, but neither the database nor the bound table. The
// numbers therefore fit only a table with the same column order.
void TstaticData::assign(const TstaticData& source) {
  for (int n = 0; n < 4; ++n) {
    a[n].speciesCol = source.a[n].speciesCol;
    a[n].heightCol = source.a[n].heightCol;
    a[n].spacingCol = source.a[n].spacingCol;
    a[n].yearCol = source.a[n].yearCol;
    a[n].speciesField = source.a[n].speciesField;
    a[n].heightField = source.a[n].heightField;
    a[n].spacingField = source.a[n].spacingField;
    a[n].yearField = source.a[n].yearField;
  }
  defaultSpecies = source.defaultSpecies;
  defaultHt = source.defaultHt;
  defaultSpacing = source.defaultSpacing;
  defaultStems = source.defaultStems;
  defaultPlantYear = source.defaultPlantYear;
  spacingformat = source.spacingformat;
  cmptfield = source.cmptfield;
  subField = source.subField;
  propogationField = source.propogationField;
  openGroundField = source.openGroundField;
  fellField = source.fellField;
  schematicField = source.schematicField;
  ageField = source.ageField;
}

// Each bound slot gives "species,height,0,spacing", and slots are parted by a blank. Cells SS, 12
// and 2.5 become "SS,12,0,2.5".
std::string TstaticData::getDef(Tgob& g) {
  std::string out;
  for (auto& c : a) {
    if (c.speciesCol < 0) continue;
    std::string species = g.getcol(c.speciesCol);
    // The default replaces a missing column, not an empty cell, whose text goes through as it is.
    std::string height = c.heightCol >= 0 ? g.getcol(c.heightCol) : Tos::DoubleToStrUK(2, defaultHt);
    std::string spacing = c.spacingCol >= 0 ? g.getcol(c.spacingCol) : Tos::DoubleToStrUK(2, defaultSpacing);
    if (!out.empty()) out += ' ';
    out += species + "," + height + ",0," + spacing;
  }
  return out;
}
