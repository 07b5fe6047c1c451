// The yield tables of "species.db", the user's own tree pictures and the tree manager's
// species lists, picture cache, recent species and user species codes.
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "project/s3_treebase.h"
#include "project/s3_treebase_sql.h"
#include "raster/r_BitBase.h"
#include "storage/r_settings.h"
#include "storage/r_sqlite.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

// Answers questions about tree species from three sources: the read-only species file, a folder of
// the user's pictures and the settings database. A height request goes from a species code to its
// abbreviation, then to a prepared query whose answer is remembered per class and age. Pictures
// are loaded on first request and then served from a list, while the user's pictures are all read
// at construction. Species codes from 1000 upward are resolved through the colours table, lower
// ones through the built-in vocabulary. The connection must be set before the manager's lists are
// filled, since filling them already reads and may create tables.
std::unique_ptr<TtreeMan> treeMan;

// The first call builds the manager with its default constructor, which reads the species file,
// the pictures folder and the settings database; later calls return the same object.
TtreeMan& treeManager() {
  if (!treeMan) treeMan = std::make_unique<TtreeMan>();
  return *treeMan;
}

namespace {
std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// a whole or real number written as text; anything else counts as 0
double numberOrZero(const std::string& text) {
  std::string t = Tos::Trim(text);
  if (t.empty()) return 0;
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  // The whole text has to be used up, so "12 m" counts as 0 and not as 12. The finite test turns
  // away "inf" and "nan", which strtod accepts as numbers.
  if (!end || *end != 0 || !std::isfinite(v)) return 0;
  return v;
}
}  // namespace

// ---------------------------------------------------------------- Tyields2

Tyields2::Tyields2() { open(os ? os->basedir() + "species.db" : std::string("species.db")); }

Tyields2::Tyields2(const std::string& fileName) { open(fileName); }

Tyields2::~Tyields2() {
  // statements go before their connection
  growth_.clear();
  density_.reset();
  image_.reset();
  db_.reset();
}

// Each failure ends with no species listed, so indexOf answers -1 and the lookups return false;
// the constructors report nothing to their caller. The three ways there are a missing file, a file
// that does not open and an exception while reading.
void Tyields2::open(const std::string& fileName) {
  setproc("open");
  // a missing file stays missing: the register is empty and nothing is created
  if (!Tos::FileExists(fileName)) {
    log("no species file: " + fileName);
    setproc("");
    return;
  }
  db_ = std::make_unique<TliteDB>();
  db_->suppressErrorMessages = true;
  db_->setfile(fileName);
  if (!db_->valid() || !db_->db()) {
    log("species file does not open: " + fileName);
    db_.reset();
    setproc("");
    return;
  }
  try {
    // the file ships with the program and is never written through this connection; the
    // shared lock taken at the first read is kept, so a lookup costs no locking of the file
    execSQL(*db_, "PRAGMA query_only = ON");
    execSQL(*db_, "PRAGMA locking_mode = EXCLUSIVE");
    // The columns are read by position: name, least yield class, greatest yield class, greatest
    // age.
    Tstatement s(*db_, "SELECT * FROM `species`");
    while (s.step()) {
      // a species table of fewer than four columns gives no ranges: no species, rather than
      // reads past the row's end
      if (s.columns() < 4) continue;
      names_.push_back(s.getstr(0));
      ranges_.push_back(Trange{s.getint(1), s.getint(2), s.getint(3)});
    }
    // Both lists run parallel to names_ and ranges_, so the index from indexOf serves all four.
    // The growth statements stay null until a species is first asked for.
    growth_.resize(names_.size());
    answers_.resize(names_.size());
    for (size_t i = 0; i < ranges_.size(); ++i) {
      const Trange& r = ranges_[i];
      // a sane range is remembered; anything else is always looked up (a row may give any
      // 32-bit numbers: the sizes are worked out in 64 bits and each bounded before they multiply)
      if (r.min > r.max || r.maxage < 0) continue;
      // Both ends count, hence the two additions: classes 4 to 24 with ages up to 100 need 21 *
      // 101 = 2121 entries.
      const int64_t classes = static_cast<int64_t>(r.max) - r.min + 1, ages = static_cast<int64_t>(r.maxage) + 1;
      if (classes <= 1000000 && ages <= 1000000 && classes * ages <= 1000000)
        answers_[i].resize(static_cast<size_t>(classes * ages));
    }
  } catch (const std::exception& e) {
    // a damaged file answers nothing rather than half
    log(std::string("species file unreadable: ") + e.what());
    // The four lists are emptied together to stay parallel. db_ stays open, so getImage can still
    // query the pictures.
    names_.clear();
    ranges_.clear();
    growth_.clear();
    answers_.clear();
  }
  setproc("");
}

// Compares exactly, case included, and returns the first match if a name is listed twice.
int Tyields2::indexOf(const std::string& species) const {
  for (size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == species) return static_cast<int>(i);
  return -1;
}

// Limits the request to the species' range, looks in the remembered answers and only then queries
// two tables: the full density by name and class, and the species' own growth table by class and
// age. The outputs are written only when true is returned.
bool Tyields2::heightAndStems(const std::string& species, int yieldClass, int age, double& height,
                              double& stemsPerHa) {
  int i = indexOf(species);
  if (i < 0 || !db_) return false;
  const Trange& r = ranges_[i];
  // Only the upper end is limited. A negative age stays as it is, gets no place in the remembered
  // answers and goes to the query unchanged.
  if (age > r.maxage) age = r.maxage;
  if (yieldClass > r.max) yieldClass = r.max;
  if (yieldClass < r.min) yieldClass = r.min;
  Tanswer* memo = nullptr;
  // The answers lie class after class, each with maxage + 1 ages. With a least class of 4 and a
  // greatest age of 100, class 6 at age 30 is entry 2 * 101 + 30 = 232. A non-empty table also
  // means that open has checked the range, so the sums stay small.
  if (age >= 0 && !answers_[i].empty())
    memo = &answers_[i][static_cast<size_t>(static_cast<int64_t>(yieldClass) - r.min) * static_cast<size_t>(r.maxage + 1) +
                        static_cast<size_t>(age)];
  if (memo && memo->state != 0) {
    // A row known to be missing is remembered as well, which spares repeating the query.
    if (memo->state == 2) return false;
    height = memo->height;
    stemsPerHa = memo->stems;
    return true;
  }
  try {
    // Stays 0 when the density table has no row or no readable number; the lookup goes on and the
    // lower limit below then sets the stems.
    double full = 0;
    if (!density_)
      density_ = std::make_unique<Tstatement>(
          *db_, "SELECT `full density` FROM `density` WHERE `name` = ? AND `class` = ?");
    density_->bind(1, names_[i]).bind(2, yieldClass);
    if (density_->step()) full = numberOrZero(density_->getstr(0));
    density_->reset();

    // One statement per species, because a table name cannot be a bound parameter; it is quoted
    // into the text instead.
    if (!growth_[i])
      growth_[i] = std::make_unique<Tstatement>(
          *db_, "SELECT `height`, `density` FROM " + quoteName(names_[i]) + " WHERE `class` = ? AND `age` = ?");
    Tstatement& g = *growth_[i];
    g.bind(1, yieldClass).bind(2, age);
    if (!g.step()) {
      g.reset();
      if (memo) memo->state = 2;
      return false;
    }
    // Both values are taken before the reset, after which the row can no longer be read.
    double h = g.getint(0);
    double d = g.getint(1);
    g.reset();
    // The density column counts ten-thousandths of the full density and the height column
    // thousandths of a metre. A full density of 2000 with 7500 gives 1500 stems per hectare; a
    // height of 18500 gives 18.5 m.
    double stems = full * d / 10000;
    // A row that is found reports at least 100 stems, also when the full density was missing and
    // the product is 0. The negated test would catch a NaN too, which `stems < 100` would let
    // through.
    if (!(stems >= 100)) stems = 100;
    stemsPerHa = stems;
    height = h / 1000;
    if (memo) *memo = Tanswer{height, stems, 1};
    return true;
  } catch (const std::exception& e) {
    // a species listed without its table, or a damaged table, has no answer
    log(std::string("height lookup failed: ") + e.what());
    // Either statement may have failed halfway, so both are dropped and prepared again by the next
    // call. The failure is not remembered, so the same question is tried again.
    if (density_) density_.reset();
    growth_[i].reset();
    return false;
  }
}

// Needs only the open connection, not the species list. True means that a row with some bytes was
// found; a missing row or an empty value returns false with bm unchanged.
bool Tyields2::getImage(const std::string& name, std::unique_ptr<TtransparentBm24>& bm) {
  if (!db_) return false;
  try {
    if (!image_) image_ = std::make_unique<Tstatement>(*db_, "SELECT `image` FROM `images` WHERE `name` = ?");
    image_->bind(1, name);
    if (!image_->step()) {
      image_->reset();
      return false;
    }
    // The bytes are copied into a string before the reset ends the row they come from.
    std::string bytes = image_->getblob(0);
    image_->reset();
    if (bytes.empty()) return false;
    bm = std::make_unique<TtransparentBm24>();
    // a picture that is not a whole 24-bit BMP leaves the bitmap empty
    bm->loadFromBytes(bytes);
    return true;
  } catch (const std::exception& e) {
    log(std::string("picture lookup failed: ") + e.what());
    image_.reset();
    return false;
  }
}

// ---------------------------------------------------------------- TcustomTrees

TcustomTrees::TcustomTrees() { load(os ? os->configdir() + "custom trees/" : std::string()); }

TcustomTrees::TcustomTrees(const std::string& folder) { load(folder); }

TcustomTrees::~TcustomTrees() = default;

void TcustomTrees::load(const std::string& folder) {
  if (folder.empty()) return;
  std::string dir = folder.back() == '/' ? folder : folder + "/";
  if (!Tos::DirectoryExists(dir)) {
    // A folder made just now holds no pictures, so there is nothing to read.
    if (os) os->MakeDirectory(dir);
    return;
  }
  TStringList files;
  Tos::ShortFileList(dir, "bmp", files);
  for (int i = 0; i < files.count(); ++i) {
    TtreeImage t;
    t.bm = std::make_unique<TtransparentBm24>();
    t.bm->loadfromFile(dir + files[i]);
    std::string prefix = Tos::ExtractFilePrefix(files[i]);
    size_t dash = prefix.find('-');
    // Without a dash find returns npos and substr takes the whole prefix. "OK-spring.bmp" gives
    // the code of "OK" and season 1; "OK.bmp" gives the same code for every season.
    t.code = defCodeFromName(prefix.substr(0, dash));
    // no season word (no "-", or nothing after it): the picture serves every season
    if (dash == std::string::npos || dash + 1 == prefix.size()) {
      t.season = -1;
    } else {
      std::string word = upper(prefix.substr(dash + 1));
      // Any word other than these three, "WINTER" included, counts as winter, 0.
      t.season = word == "SPRING" ? 1 : word == "SUMMER" ? 2 : word == "AUTUMN" ? 3 : 0;
    }
    a_.push_back(std::move(t));
  }
}

// The first match in list order wins, so a picture for every season that stands earlier hides a
// seasonal one further down. The last answer is remembered, -1 included; it needs no clearing
// because the list is filled only during construction.
int TcustomTrees::find(int code, int season) {
  if (hasLast_ && code == lastCode_ && season == lastSeason_) return lastResult_;
  int result = -1;
  for (size_t i = 0; i < a_.size(); ++i)
    if (a_[i].code == code && (a_[i].season == season || a_[i].season == -1)) {
      result = static_cast<int>(i);
      break;
    }
  hasLast_ = true;
  lastCode_ = code;
  lastSeason_ = season;
  lastResult_ = result;
  return result;
}

// The picture stays owned by this object; the pointer must not be freed or used after it is gone.
TtransparentBm24* TcustomTrees::getImage(int code, int season) {
  int i = find(code, season);
  return i < 0 ? nullptr : a_[i].bm.get();
}

// ---------------------------------------------------------------- TtreeMan

TtreeMan::TtreeMan() {
  // Borrowed from the program settings, which keep ownership and have to outlive this manager.
  db_ = r_settings::settings().db.get();
  init(std::make_unique<Tyields2>(), std::make_unique<TcustomTrees>());
}

TtreeMan::TtreeMan(TliteDB& settingsDb, const std::string& speciesFile, const std::string& customFolder)
    : db_(&settingsDb) {
  init(std::make_unique<Tyields2>(speciesFile), std::make_unique<TcustomTrees>(customFolder));
}

TtreeMan::~TtreeMan() {
  images_.clear();
  yields.reset();
  custom.reset();
}

// Both constructors set db_ before calling this. frecent must exist before getRecent fills it, and
// the colours table is made only when absent, so the user's changes survive the next start.
void TtreeMan::init(std::unique_ptr<Tyields2> y, std::unique_ptr<TcustomTrees> c) {
  yields = std::move(y);
  fspecies = std::make_unique<TStringList>();
  for (int code = 1; code <= 350; ++code) {
    std::string n = FullNamefromCode(code);
    if (!n.empty()) Tos::addListID(*fspecies, n, code);
  }
  fspecies->sort();
  frecent = std::make_unique<TStringList>();
  getRecent();
  custom = std::move(c);
  if (!db_->tableExists("colours")) initColours();
}

// Tries the entry used last, then the whole list, and only then the species file. The returned
// pointer belongs to the list and stays valid when the list grows, because moving an entry moves
// its unique_ptr and not the picture.
TtransparentBm24* TtreeMan::getImage(int alternatecode, int season) {
  auto fits = [&](const TtreeImage& t) { return t.code == alternatecode && (t.season == -1 || t.season == season); };
  if (lastImageIndex >= 0 && lastImageIndex < static_cast<int>(images_.size()) && fits(images_[lastImageIndex]))
    return images_[lastImageIndex].bm.get();
  for (size_t i = 0; i < images_.size(); ++i)
    if (fits(images_[i])) {
      lastImageIndex = static_cast<int>(i);
      return images_[i].bm.get();
    }
  // Only these three have a picture per season. The others are stored with season -1, so a single
  // entry answers for all four.
  bool deciduous = alternatecode == 6 || alternatecode == 13 || alternatecode == 15;
  TtreeImage t;
  t.code = alternatecode;
  t.season = deciduous ? season : -1;
  std::string name;
  switch (alternatecode) {
    case 2: name = "SP"; break;
    case 5: name = "NS"; break;
    case 6: name = "EL"; break;
    case 8: name = "DF"; break;
    case 13: name = "OK"; break;
    case 15: name = "BI"; break;
    case speciesClearFelled: name = "CLEAR"; break;
    // All other codes share the picture named "SS", though each code gets its own entry and copy
    // in the list.
    default: name = "SS"; break;
  }
  // The season number picks the letter, 0 W, 1 P, 2 S, 3 A: code 6 in spring asks for "ELP". A
  // season outside 0 to 3 leaves the name without a letter.
  if (deciduous && season >= 0 && season <= 3) name += "WPSA"[season];
  // The result is not checked on purpose of the list: if no picture is found, the entry is stored
  // with a null bitmap and later calls return that null without a new query.
  if (yields) yields->getImage(name, t.bm);
  images_.push_back(std::move(t));
  lastImageIndex = static_cast<int>(images_.size()) - 1;
  return images_.back().bm.get();
}

void TtreeMan::getRecent() {
  if (!db_->tableExists("recent species")) execSQL(*db_, "CREATE TABLE `recent species` (`code` INTEGER, `date` DOUBLE)");
  frecent->clear();
  Tos::addListID(*frecent, FullNamefromCode(speciesNativeBroadleaves), speciesNativeBroadleaves);
  Tos::addListID(*frecent, FullNamefromCode(speciesMixedConifers), speciesMixedConifers);
  Tstatement s(*db_, "SELECT `code` FROM `recent species` ORDER BY `date` DESC");
  // The limit of 12 includes the two fixed entries, which leaves room for at most ten others.
  // Those two are skipped when the table holds them, or they would be listed twice.
  while (frecent->count() < 12 && s.step()) {
    int code = s.getint(0);
    if (code == speciesNativeBroadleaves || code == speciesMixedConifers) continue;
    Tos::addListID(*frecent, FullNamefromCode(code), code);
  }
}

void TtreeMan::addRecent(int code) {
  // six decimals, as the table has always held it; two choices within the same tick still
  // keep their order
  double now = std::round(nowDateTime() * 1e6) / 1e6;
  {
    Tstatement latest(*db_, "SELECT MAX(`date`) FROM `recent species`");
    // Keeps the new date above the latest stored one, even if the clock has not moved or was set
    // back: with 45000.5 stored and an earlier time now, 45000.500001 is written. An empty table
    // gives NULL and leaves the time as it is.
    if (latest.step() && latest.type(0) != SQLITE_NULL) now = std::max(now, latest.getdouble(0) + 1e-6);
  }
  Tstatement found(*db_, "SELECT 1 FROM `recent species` WHERE `code` = ?");
  found.bind(1, code);
  bool exists = found.step();
  // Ends the read before the same table is written.
  found.reset();
  // A known code only gets a new date, so the table keeps one row per code and the list read by
  // getRecent shows it once.
  if (exists) {
    Tstatement u(*db_, "UPDATE `recent species` SET `date` = ? WHERE `code` = ?");
    u.bind(1, now).bind(2, code).run();
  } else {
    Tstatement ins(*db_, "INSERT INTO `recent species` (`code`, `date`) VALUES (?, ?)");
    ins.bind(1, code).bind(2, now).run();
  }
  int i = Tos::ListIndexOfID(*frecent, code);
  // The old entry goes before the new one is inserted, so the code is not listed twice in memory
  // either.
  if (i >= 0) frecent->deleteAt(i);
  frecent->insert(0, FullNamefromCode(code), reinterpret_cast<void*>(static_cast<intptr_t>(code)));
}

// Codes from 1000 upward are the user's and are judged by the second character of their caption:
// "XB" gives 13, "XC" gives 1. A missing row or a caption of one character also gives 1.
int TtreeMan::AlternateCode(int code) {
  if (code < 1000) return defAlternateCode(code);
  std::string caption;
  getDataCaption("trees", code, caption);
  return caption.size() >= 2 && caption[1] == 'B' ? 13 : 1;
}

// The table is asked before the built-in vocabulary, so a name the user has stored wins over a
// built-in abbreviation. The last answer is remembered, a 0 for an unknown name included, until
// clearColourCaches drops it.
int TtreeMan::TreeCode(const std::string& codeName) {
  if (hasLastTree_ && codeName == lastTreeName) return lastTree;
  int code = 0;
  Tstatement s(*db_, "SELECT `code` FROM `colours` WHERE `group` = 'trees' AND `name` = ?");
  s.bind(1, codeName);
  if (s.step()) code = s.getint(0);
  else code = defCodeFromName(codeName);
  hasLastTree_ = true;
  lastTreeName = codeName;
  lastTree = code;
  return code;
}

// The way back from TreeCode, with the same order of sources, so a species the user has renamed
// comes back under its new name. Nothing is remembered here.
std::string TtreeMan::treeCodeName(int code) {
  Tstatement s(*db_, "SELECT `name` FROM `colours` WHERE `group` = 'trees' AND `code` = ?");
  s.bind(1, code);
  if (s.step()) return s.getstr(0);
  return rawNameFromCode(code);
}

double TtreeMan::treeHeight(int alternatecode, int yieldClass, int age) {
  uint32_t stems = 0;
  return treeHeight(alternatecode, yieldClass, age, stems);
}

double TtreeMan::treeHeight(int alternatecode, int yieldClass, int age, uint32_t& stemsPerHa) {
  double height = 0, stems = 0;
  // no row, no species: a defined nothing rather than whatever the caller held before
  if (!yields || !yields->heightAndStems(rawNameFromCode(alternatecode), yieldClass, age, height, stems)) {
    stemsPerHa = 0;
    return 0;
  }
  // Rounds to the nearest whole stem; in the default rounding mode a half goes to the even
  // neighbour, so 1234.5 becomes 1234.
  stemsPerHa = static_cast<uint32_t>(std::nearbyint(stems));
  return height;
}
