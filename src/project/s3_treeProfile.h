// How trees look: the placement of one tree picture (scaled, crown raised, edges lifted,
// tinted, leaning, multi-stem), tree characters and species aliases with their tables, and
// the drawing of one tree by character into a view with depth, identity and foot shadow.
#pragma once
#include "raster/r_ColourBase.h"
#include "services/r_base.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TliteDB;
class TrawBitmap24;
class TtransparentBm24;
class Tdepth8;
class Tdepth4;
struct TdepthBounds;

// ---------------------------------------------------------------- picture placement

// Draws one cell of a strip of tree pictures into the strip's target bitmap. The strip is
// not owned; its per-pixel events are hooked while it is set.
class TtreeBm : public TqvObject {
public:
  using TpixelEvent = std::function<void(TtransparentBm24* strip)>;
  TtreeBm();
  ~TtreeBm() override;
  const char* className() const override { return "TtreeBm"; }
  const char* unitName() const override { return "s3_treeProfile"; }

  TtransparentBm24* bm() const { return bm_; }
  void setBm(TtransparentBm24* strip);
  int imagecnt() const { return imagecnt_; }
  void setImagecnt(int count);
  double incline() const { return incline_; }
  void setIncline(double degrees);

  // the cell imageindex with its foot at (x, y), h pixels high
  void Place(int x, int y, int h);
  // three leaning stems at that foot (random stream 101)
  void PlaceMultistem(int x, int y, int h);
  // Place and PlaceMultistem with the owner's pixel rules called straight, in place of
  // onPrePixel, onValidPixel and onInvalidPixel: owner.prePixel, owner.validPixel and
  // owner.invalidPixel (each with the strip), and owner.quietInvalidUpTo(), the vertical
  // fraction of the box (0 at its top) down to which owner.invalidPixel does nothing. They draw
  // what Place and PlaceMultistem draw with those rules as the hooks. Defined in
  // s3_treeProfile_direct.h.
  template <class Owner>
  void Place(int x, int y, int h, Owner& owner);
  template <class Owner>
  void PlaceMultistem(int x, int y, int h, Owner& owner);
  // width and crown from a spacing and age, then placed
  void Place(int x, int y, double heightM, double spacingM, double ppm, int age);

  int sourceW = 0;
  int sourceX = 0;
  double tanIncline = 0;
  int imageindex = 0;
  double defaultCanopy = 0.1;
  double canopy = 0;
  double uplift = 0;
  double maxCanopy = 0.75;
  int redTint = 0, greenTint = 0, blueTint = 0;
  double stretch = 1.0;
  bool asBush = false;
  bool noStretching = false;
  TpixelEvent onPrePixel, onValidPixel, onInvalidPixel;

private:
  template <class Owner>
  struct TdirectRules;
  void recomputeSourceW();
  // the picture's box for a foot and height handed to draw(target, source)
  template <class Draw>
  void placeBox(int x, int y, int h, Draw&& draw);
  template <class PlaceOne>
  void placeStems(int x, int y, int h, PlaceOne&& placeOne);
  // the crown reshaping of each pixel's source position (the strip's coordinate event), and
  // whether it would change nothing at all, neither the position nor the crown base it keeps
  void doCoord(TtransparentBm24* s);
  bool coordIdle() const;
  // the tint and shade of a drawn pixel, then onValidPixel, or then(s) in its place
  void doValidPixel(TtransparentBm24* s);
  // the tint and shade alone, of a colour at the horizontal fraction u of the box: they depend
  // on nothing else, and shadeKey tells the tints apart (0 to 200 each, a byte apiece)
  void shade(Tbgr& c, double u) const;
  int32_t shadeKey() const;
  template <class Then>
  void doValidPixel(TtransparentBm24* s, Then&& then);
  TtransparentBm24* bm_ = nullptr;
  std::shared_ptr<TtreeBm*> self_;
  int imagecnt_ = 1;
  double incline_ = 0;
};

// ---------------------------------------------------------------- characters and aliases

constexpr int treeProfileBlobSize = 100;

class TtreeProfile : public TqvObject {
public:
  TtreeProfile();
  const char* className() const override { return "TtreeProfile"; }
  const char* unitName() const override { return "s3_treeProfile"; }

  int species() const { return fspecies; }
  void setSpecies(int code) { fspecies = code; }
  // the picture species of the species' alias in the global profiles (which must exist)
  int altSpecies() const;
  // crown base fraction of the picture as drawn, by the picture species
  double getDefaultCanopy() const;

  // the 100-byte little-endian record of the fields
  std::array<uint8_t, treeProfileBlobSize> toBlob() const;
  // reads as far as the bytes go (at most 100); fields past the end keep their values
  void fromBlob(const uint8_t* bytes, size_t size);

  int fspecies = 1;
  int uid = 0;
  bool setFromDensity = false;
  bool isSpeciesDefault = false;
  double stretch = 1.0;
  double uplift = 0;
  double canopy = 0;
  double stretchY = 0.33;
  double upliftY = 0.5;
  double canopyY = 0;
  int saplingAge = 6;
  int multistem = 0;
  bool asBush = false;
  std::string name = "unnamed";
};

// crown base fraction of a picture species as drawn
double defaultCanopyOf(int alternateCode);

class TtreeAlias : public TqvObject {
public:
  const char* className() const override { return "TtreeAlias"; }
  const char* unitName() const override { return "s3_treeProfile"; }
  int profileUid = -1;
  int altspecies = 1;
  int altSpecies2 = 0;
  int redTint = 0, greenTint = 0, blueTint = 0;
  double htFactor = 1.0;
};

class TtreeProfiles : public TqvObject {
public:
  static constexpr int aliasCount = 400;
  // the "default" character, the aliases, then whatever the database holds
  explicit TtreeProfiles(TliteDB& db);
  // saves into the database given at creation
  ~TtreeProfiles() override;
  const char* className() const override { return "TtreeProfiles"; }
  const char* unitName() const override { return "s3_treeProfile"; }

  int count() const { return static_cast<int>(items_.size()); }
  TtreeProfile* getItem(int index) const;
  TtreeProfile* getDefault(int species);
  void setDefault(int species, const TtreeProfile* p);
  // appends a new character whose uid no other character has
  int add();
  bool Delete(int index);
  int find(const TtreeProfile* p) const;
  int find(int uid) const;
  int find(int uid, int species) const;
  int find(const std::string& name) const;
  void clear(bool clearAll);
  // the alias of a species code 0 to 399; any other code gets the alias of its picture
  // species, untinted, at height factor 1 and with the first character
  TtreeAlias& alias(int species);
  TtreeAlias& speciesAlias(int index) { return aliases_.at(index); }

  // Writes into the database given at creation what changed since it was read or last saved:
  // characters added, changed or deleted here, aliases changed here. Another program on the
  // same settings may have saved characters of its own meanwhile; they stay.
  void save();
  bool importFrom(TliteDB& db);
  // both tables in one transaction; on failure the database keeps what it held
  void exportTo(TliteDB& db);

private:
  std::unique_ptr<TtreeProfile> newProfile() const;
  // the picture species of every alias by code, mixed species with their second picture
  void resetAliasPictures();
  // the rows of the database as this set last read or wrote them: by uid, and by species code
  // (empty where the table had no row)
  void noteStored(bool fromTables);
  TliteDB* db_;
  std::map<int, std::string> storedProfiles_;
  std::vector<std::string> storedAliases_;
  std::vector<std::unique_ptr<TtreeProfile>> items_;
  std::vector<TtreeAlias> aliases_;
  TtreeAlias other_;
};

// The one set of characters, made at program start on the settings database.
extern std::unique_ptr<TtreeProfiles> profiles;
// The close-down of the tree globals, while the settings database is still open: the
// characters are saved and freed, then the tree manager.
void finalizeTrees();

// ---------------------------------------------------------------- drawing one tree

class TtreeProfileDraw : public TqvObject {
public:
  using TpixelEvent = std::function<void(TtransparentBm24* strip)>;
  explicit TtreeProfileDraw(TtreeProfiles* unused = nullptr);
  ~TtreeProfileDraw() override;
  const char* className() const override { return "TtreeProfileDraw"; }
  const char* unitName() const override { return "s3_treeProfile"; }

  TtreeProfile* profile() const { return profile_; }
  void setProfile(TtreeProfile* p);
  int altSpecies() const { return altSpecies_; }
  void setAltSpecies(int code);
  int age() const { return age_; }
  void setAge(int years);
  int season() const { return season_; }
  void setSeason(int s);

  // one tree: its species code and id, its foot at pixel (x, y) and its height h in pixels, its
  // place on the ground (worldx, worldy), its distance from the eye, and its height and the
  // planting's spacing in metres (0: not known); its distance goes into depth and its id into
  // idDepth wherever a pixel of it is drawn
  void place(TrawBitmap24& targetBm, Tdepth8* depth, Tdepth4* idDepth, int species, int id, int x, int y, int h,
             double worldx, double worldy, double distance, double heightM, double spacingM);
  void place(TrawBitmap24& targetBm, Tdepth8* depth, int species, int x, int y, int h, double distance);

  TtreeBm& treeBm() { return *treeBm_; }
  // the strip the last placement drew with; none when there was no picture
  TtransparentBm24* strip() const { return strip_; }

  // the picture, its hooks and tints are looked up again by the next placement
  bool changed = false;
  // while set, placements after the first keep the looked-up picture, its hooks and tints as
  // long as the species and target are the same and no setter changed the character, picture
  // species, age or season. The owner sets `changed` whenever the
  // characters, the pictures or the aliases may have changed, or another placer may have
  // hooked the same picture.
  bool keepSetUp = false;
  TpixelEvent onPixel;
  double stretchWidth = 1.0;
  int opacity = 100;
  int minOpacity = 0;
  bool randomOpacity = false;
  bool depthWobble = false;
  // bounds of the depth buffer's cells that the drawing keeps (null: none), for the pixels of
  // a tree tested against the depths alone; each depth a tree stores settles its block's bound,
  // so that they stay as tight as they were worked out; not owned
  TdepthBounds* depthBounds = nullptr;
  // the pixel rules below are called straight by the picture's drawing loop, which tests the
  // depths itself; off, they are reached through the picture's hooks, as every other drawer of
  // a picture reaches its own, prePixel asked before each pixel (the two draw the same)
  bool directRules = true;

private:
  struct Trules;
  void prePixel(TtransparentBm24* s);
  // inline: the picture's drawing loop calls them for every pixel of a tree's box it shows
  // (defined with the drawer, their one caller)
  inline void validPixel(TtransparentBm24* s);
  inline void invalidPixel(TtransparentBm24* s);
  // the trunk carried into the ground below a tree's foot pixel (col, row)
  void carryTrunk(TtransparentBm24* s, int32_t col, int32_t row);

  TtreeProfile* profile_ = nullptr;
  int altSpecies_ = 0;
  int age_ = 0;
  int season_ = 1;
  std::unique_ptr<TtreeBm> treeBm_;
  TtransparentBm24* strip_ = nullptr;
  TrawBitmap24* target_ = nullptr;
  double distance_ = 0;
  Tdepth8* depth_ = nullptr;
  // depthBounds while they were worked out from depth_ at its size
  TdepthBounds* settle_ = nullptr;
  // the block of settle_ (row × blocks + block) whose bound a stored depth may have left
  // above its cells, settled when the pixels move to another block or the placement ends
  // (till then the bound is only looser, which draws the same); none: -1
  std::ptrdiff_t unsettled_ = -1;
  inline void stored(int32_t col, int32_t row, double before);
  void settleKept();
  Tdepth4* idDepth_ = nullptr;
  int id_ = 0;
  int wobble_ = 0;
  int keptSpecies_ = 0;
  const TrawBitmap24* keptTarget_ = nullptr;
  double keptCanopy_ = 0;
};
