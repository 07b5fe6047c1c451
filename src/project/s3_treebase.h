// Tree species: the fixed vocabulary of species codes (names, picture species, yield-class
// ranges, the built-in colours of the map themes), the yield tables of "species.db", and the
// tree manager with its picture cache, recent species, the user's own pictures and the
// colours table of the program settings database.
#pragma once
#include "platform/p_types.h"
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TliteDB;
class TStringList;
class TtransparentBm24;
class Tstatement;

// ---------------------------------------------------------------- species codes

// The species codes that code tests for by number: mixtures and land covers that stand apart
// from the single species. Projects, inventories and the settings store these numbers; they
// never change. The rest of the vocabulary lives in the species table.
enum TspeciesCode : int32_t {
  speciesUnknown = 0,               // "UNKNOWN": a word the tables lack
  speciesMixedBroadleaves = 256,    // "MB": mixed broadleaves
  speciesOtherConifers = 293,       // "XC": other conifers
  speciesMixedConifers = 294,       // "MC": mixed conifers
  speciesNativeBroadleaves = 320,   // "NMB": native mixed broadleaves
  speciesBroadleaf = 395,           // broadleaf, a land cover
  speciesConifer = 396,             // conifer, a land cover
  speciesOpenGround = 398,          // "OPEN": open ground
  speciesClearFelled = 399,         // "CLEAR": clear-felled ground
};

// the species code of an abbreviation (upper-cased first); 0 when nothing is recognised
int defCodeFromName(const std::string& name);
// the species code of a text as users write it in their own tables: an abbreviation, the
// common name or the botanical name, in any case and with blanks around it; 0 when it names
// no species
int speciesCodeFromText(const std::string& text);
// the abbreviation of a code; empty for codes without one
std::string rawNameFromCode(int code);
// the full name of a code; empty for codes without one
std::string FullNamefromCode(int code);
// the picture species that stands for a code when trees are drawn and heights looked up;
// a negative code comes back unchanged
int defAlternateCode(int code);
inline int getdefAlternateCode(int code) { return defAlternateCode(code); }
bool isMixed(int code);
bool isBroadLeaf(int alternatecode);
// least and greatest yield class; false (and 6 to 12) for a species without yield model
bool yieldclasses(int code, int& min, int& max);
int defYieldClass(int alternateCode);

TColor defgetSchematicColour(int code);
std::string defGetSchematicName(int code);
// the class's natural colour, every class but open ground faded a fifth toward grey 128
void schematicNaturalColour(int code, uint8_t& r, uint8_t& g, uint8_t& b);
// -1 below 0; bounds inclusive at the top: 10 is band 0, 20 band 1, 40 band 2, 60 band 3
int defAgeBand(int age);
void defAgeColourByBand(int band, uint8_t& r, uint8_t& g, uint8_t& b);
void defTreeCodeColour(int code, uint8_t& r, uint8_t& g, uint8_t& b);
std::string defFellingName(int phase);
void defFellingColourByPhase(int phase, uint8_t& r, uint8_t& g, uint8_t& b);
std::string defDensityName(int band);
// a negative band leaves the colour as it was
void defDensityColour(int band, uint8_t& r, uint8_t& g, uint8_t& b);
TColor defManageColour(int code);
std::string defManageShortName(int code);
std::string ForesterName(int code);
TColor defForesterColour(int code);
// a repeatable percentage 0 to 100 of a map position, the same for the same metres always
double CoordPercent(double x, double y);

// season numbers of pictures and drawing
constexpr int seasonWinter = 0, seasonSpring = 1, seasonSummer = 2, seasonAutumn = 3;

// ---------------------------------------------------------------- yield tables

// The yield tables and tree pictures of "species.db", opened read-only. A missing or broken
// file gives an empty register: every lookup answers false.
class Tyields2 : public TqvObject {
public:
  // "species.db" of the program folder
  Tyields2();
  explicit Tyields2(const std::string& fileName);
  ~Tyields2() override;
  const char* className() const override { return "Tyields2"; }
  const char* unitName() const override { return "s3_treebase"; }

  // height in metres and stems per hectare of a species (abbreviation) of a yield class at an
  // age; the class is held to the species' range and the age to its greatest; false, the
  // outputs untouched, when the species or the row is missing
  bool heightAndStems(const std::string& species, int yieldClass, int age, double& height, double& stemsPerHa);
  // a new picture from the row of that name, owned by the caller; false when there is none
  bool getImage(const std::string& name, std::unique_ptr<TtransparentBm24>& bm);

  int count() const { return static_cast<int>(names_.size()); }
  const std::string& abbreviation(int i) const { return names_.at(i); }
  struct Trange {
    int min = 0, max = 0, maxage = 0;
  };
  const Trange& range(int i) const { return ranges_.at(i); }
  int indexOf(const std::string& species) const;

private:
  void open(const std::string& fileName);
  std::unique_ptr<TliteDB> db_;
  std::vector<std::string> names_;
  std::vector<Trange> ranges_;
  // prepared once: the full density, each species' growth table, the pictures
  std::unique_ptr<Tstatement> density_, image_;
  std::vector<std::unique_ptr<Tstatement>> growth_;
  // answers already read, per species by class and age; the file never changes while open
  struct Tanswer {
    double height = 0, stems = 0;
    int8_t state = 0;   // 0 not asked yet, 1 found, 2 no row
  };
  std::vector<std::vector<Tanswer>> answers_;
};

// ---------------------------------------------------------------- tree manager

struct TtreeImage {
  int code = 0;
  int season = -1;                              // -1: every season
  std::unique_ptr<TtransparentBm24> bm;         // may be absent
};

// The user's own tree pictures, 24-bit BMP strips named by abbreviation and, after "-", a
// season word, read once from a folder.
class TcustomTrees : public TqvObject {
public:
  // "custom trees" of the configuration folder, made when missing
  TcustomTrees();
  explicit TcustomTrees(const std::string& folder);
  ~TcustomTrees() override;
  const char* className() const override { return "TcustomTrees"; }
  const char* unitName() const override { return "s3_treebase"; }

  // the first picture of the code for that season or for every season; -1 when none
  int find(int code, int season);
  TtransparentBm24* getImage(int code, int season);
  int count() const { return static_cast<int>(a_.size()); }
  const TtreeImage& item(int i) const { return a_.at(i); }

private:
  void load(const std::string& folder);
  std::vector<TtreeImage> a_;
  bool hasLast_ = false;
  int lastCode_ = 0, lastSeason_ = 0, lastResult_ = -1;
};

// The register of tree species: yield tables, species lists, pictures and the colours table.
class TtreeMan : public TqvObject {
public:
  // on the program settings database, "species.db" of the program folder and the user's
  // "custom trees" folder
  TtreeMan();
  // on a given connection (kept, not owned), species file and pictures folder
  TtreeMan(TliteDB& settingsDb, const std::string& speciesFile, const std::string& customFolder);
  ~TtreeMan() override;
  const char* className() const override { return "TtreeMan"; }
  const char* unitName() const override { return "s3_treebase"; }

  std::unique_ptr<Tyields2> yields;
  std::unique_ptr<TcustomTrees> custom;
  TliteDB& db() { return *db_; }

  // full names of the species 1 to 350, sorted, each carrying its code
  TStringList& species() { return *fspecies; }
  // the two fixed entries, then the recently used species, newest first
  TStringList& recent() { return *frecent; }

  // the picture of a picture species for a season, cached; none when "species.db" lacks it
  TtransparentBm24* getImage(int alternatecode, int season);
  int imageCacheCount() const { return static_cast<int>(images_.size()); }

  void addRecent(int code);
  void getRecent();

  // picture species, code and abbreviation of any code, the user's species included
  int AlternateCode(int code);
  int TreeCode(const std::string& codeName);
  std::string treeCodeName(int code);

  // height in metres of a picture species of a yield class at an age, and the stems per
  // hectare; 0 and 0 when the tables have no answer
  double treeHeight(int alternatecode, int yieldClass, int age);
  double treeHeight(int alternatecode, int yieldClass, int age, uint32_t& stemsPerHa);

  // ---- colours: each read falls back to the built-in colour when the table has no row
  void TreeCodeColour(int code, uint8_t& r, uint8_t& g, uint8_t& b);
  TColor TreeCodeColour(int code);
  void ForesterColour(int code, uint8_t& r, uint8_t& g, uint8_t& b);
  TColor ForesterColour(int code);
  void schematicColour(int code, uint8_t& r, uint8_t& g, uint8_t& b);
  std::string schematicCaption(int code);
  void ageColourByBand(int band, uint8_t& r, uint8_t& g, uint8_t& b);
  void ageColour(int age, uint8_t& r, uint8_t& g, uint8_t& b);
  TColor ageColour(int age);
  void DensityColour(int code, uint8_t& r, uint8_t& g, uint8_t& b);
  void FellingColourByPhase(int phase, uint8_t& r, uint8_t& g, uint8_t& b);
  bool getDataColour(const std::string& group, int code, uint8_t& r, uint8_t& g, uint8_t& b);
  bool getDataCaption(const std::string& group, int code, std::string& caption);

  // ---- changes of the colours table
  // lines "colour,name,caption" of one group, each carrying its code
  void getColours(TStringList& list, const std::string& option);
  void updateColour(const std::string& option, int code, TColor colour, const std::string& name,
                    const std::string& caption);
  int addColour(const std::string& option, TColor colour, const std::string& name, const std::string& caption);
  void deleteColour(const std::string& option, int code);
  void restoreDefaultColour(const std::string& option);
  void initColours();
  void initColour(const std::string& option);
  // the whole table as CSV: a quoted header, then one line per row
  bool exportColours(const std::string& filename);
  // replaces the table by a CSV file in one transaction; false, the table unchanged, when
  // the file is missing, lacks a column or has a line that does not read
  bool importColours(const std::string& filename);

private:
  void init(std::unique_ptr<Tyields2> y, std::unique_ptr<TcustomTrees> c);
  void clearColourCaches();
  bool readColour(const std::string& group, int code, uint8_t& r, uint8_t& g, uint8_t& b);
  void insertColour(Tstatement& insert, const std::string& group, int code, uint8_t r, uint8_t g, uint8_t b,
                    const std::string& name, const std::string& caption);

  TliteDB* db_ = nullptr;
  std::unique_ptr<TStringList> fspecies, frecent;
  std::vector<TtreeImage> images_;
  int lastImageIndex = -1;
  // one-entry caches
  bool hasLastTree_ = false;
  std::string lastTreeName;
  int lastTree = 0;
  bool hasCodeColour_ = false;
  int codeColourCode_ = 0;
  uint8_t codeColour_[3] = {0, 0, 0};
  bool hasDataColour_ = false;
  std::string dataColourGroup_;
  int dataColourCode_ = 0;
  uint8_t dataColour_[3] = {0, 0, 0};
};

// The one tree manager, made by its first user and freed at program end.
extern std::unique_ptr<TtreeMan> treeMan;
TtreeMan& treeManager();
