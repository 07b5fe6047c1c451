// The woodland of a project: its compartments (one polygon each) with species components or
// a dated list of events replayed for any year, their characters and open ground, their
// colours under every render option, random trees placed in them, the layer that keeps the
// polygons in the project's vector table "woodland" with its undo journal and map drawing,
// the settings of a static woodland, the tree renderer of the landscape views and the
// woodland statistics.
#pragma once
#include "geometry/r_base_coords.h"
#include "platform/p_types.h"
#include "project/s3_treebase.h"
#include "raster/r_ColourBase.h"
#include "services/r_base.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class TliteDB;
class TgobArray;
class Tgob;
class TgobChangeList;
class TvertexChange;
class TbackUpDb;
class Tview;
class Tbm24;
class TrawBitmap24;
class TbitmapMono;
class TtransparentBm24;
class Trgn;
class Tfov;
class Tdepth8;
class Tdepth4;
class TStringList;
class Twoodland;
class Tcompartment;
class TwoodStats;

// ---------------------------------------------------------------- render options

constexpr int woWinter = 0, woSpring = 1, woSummer = 2, woAutumn = 3, woSpecies = 4, woLandUse = 5, woAge = 6,
              woFelling = 7, woSchematic = 8, woForester = 9, woDensity = 10;
// the name of a render option; empty for other codes
std::string optionname(int option);

// width in metres of the colour stripes of mixed compartments; 3.5 mm on screen while the
// map is drawn
extern double colourStep;

// A project's type by the settings group "woodland" of its database.
enum TprojectType : int32_t {
  projectTemporal = 0,            // temporal, other
  projectStaticFromFile = 1,      // static from an original file
  projectStatic = 2,              // static, other
  projectTemporalImported = 3,    // temporal with imported components
};

// the project's type code from the settings group "woodland" of its database
int projectType(TliteDB& db);

// A woodland's type, stored in the project's settings as "events" (temporal) or anything else.
enum TwoodlandType : int32_t {
  woodlandStatic = 0,       // static: the components are columns of the polygon file
  woodlandTemporal = 1,     // temporal ("events"): the components come from dated events
};

// How a woodland gives the stocking of a component.
enum TdensityType : int32_t {
  densityPercent = 0,       // temporal: stocking as percentages
  densityStems = 1,         // static with stems per hectare in the spacing columns
  densitySpacing = 2,       // static with spacings in metres
};

// What a static woodland's spacing columns hold ("spacing format"); any value other than
// spacingStems means spacings in metres.
enum TspacingFormat : int32_t {
  spacingMetres = 0,
  spacingStems = 1,
};

// ---------------------------------------------------------------- static settings

class TstaticComp : public TqvObject {
public:
  const char* className() const override { return "TstaticComp"; }
  const char* unitName() const override { return "s3_woodland"; }
  int32_t speciesCol = -1, heightCol = -1, spacingCol = -1, yearCol = -1;
  std::string speciesField, heightField, spacingField, yearField;
  void clear();
};

class TstaticData : public TqvObject {
public:
  // over a project database (not owned); none gives a detached copy with the defaults
  explicit TstaticData(TliteDB* database);
  ~TstaticData() override;
  const char* className() const override { return "TstaticData"; }
  const char* unitName() const override { return "s3_woodland"; }

  TliteDB* db = nullptr;
  TstaticComp a[4];
  TgobArray* fg = nullptr;
  int32_t defaultSpecies = 1;
  double defaultHt = 8;
  double defaultSpacing = 4;
  int32_t defaultStems = 3000;
  int32_t defaultPlantYear = 1900;
  int32_t spacingformat = spacingMetres;
  std::string cmptfield, subField, propogationField, openGroundField, fellField, schematicField, ageField;

  void clear();
  void load();
  void updateDb();
  void setG(TgobArray* list);
  bool setSpecies(int slot, const std::string& column);
  bool setHeight(int slot, const std::string& column);
  bool setSpacing(int slot, const std::string& column);
  TstaticComp& getComp(int slot) { return a[slot]; }
  void assign(const TstaticData& source);
  std::string getDef(Tgob& g);

private:
  bool setColumn(int slot, int which, const std::string& column);
};

// ---------------------------------------------------------------- tree renderer

class TtreeRender : public TqvObject {
public:
  using TpixelEvent = std::function<void(TtreeRender* sender)>;
  TtreeRender();
  ~TtreeRender() override;
  const char* className() const override { return "TtreeRender"; }
  const char* unitName() const override { return "s3_woodland"; }

  Tdepth8* depth = nullptr;
  TrawBitmap24* bm = nullptr;
  std::unique_ptr<Tbm24> shadeBm;
  TRect t{};
  int32_t xi = 0;
  int32_t season = 2;
  int32_t species = 1;
  double distance = 0;
  TtransparentBm24* tbm = nullptr;
  TpixelEvent onValidPixel;
  int32_t validX = 0, validY = 0;
  Tdepth4* idDepth = nullptr;
  int32_t id = 0;   // the identity written into idDepth under every pixel drawn
  int32_t density = 100;
  bool FadeWithDensity = false;
  bool greyTree = false;
  double FadeRange = 0;
  TColor fadeToColour = 0;

  void DrawTree(Tdepth8& depthBuffer, TrawBitmap24& bitmap, double stretchX, double heightM, double dist,
                int aseason, int aspecies, int hi, int yi, int axi);

private:
  void drawShadow(int hi, int yi);
  void doPreValid(TtransparentBm24* s);
  void doValid(TtransparentBm24* s);
  bool visibleAt(int col, int row) const;
};

// ---------------------------------------------------------------- compartments

constexpr int evName = 401, evManage = 402, evLanduse = 403, evThin = 404, evClear = 405, evPlanting = 406,
              evOpen = 407;

class TeventRec {
public:
  int32_t year = 0;
  int32_t speciesCode = 1;
  int32_t alternateCode = 1;
  int32_t yield = 14;
  int32_t percent = 100;
  int32_t management = 0;
  int32_t landuse = 0;
  int32_t thinningType = 0;
  int32_t event = evPlanting;
  int32_t profileUid = 0;
  std::string name;

  // one item of an events string: year "=" body
  void setdef(const std::string& item);
  std::string getdef() const;
};

class TcomponentRec : public TqvObject {
public:
  explicit TcomponentRec(Twoodland* owner);
  const char* className() const override { return "TcomponentRec"; }
  const char* unitName() const override { return "s3_woodland"; }

  Twoodland* woodland = nullptr;
  int32_t rawcode = speciesOpenGround;
  int32_t fcode = speciesOpenGround;
  int32_t alternateCode = speciesOpenGround;
  bool mixed = false;
  Tbgr fcolour{160, 160, 160};
  int32_t profileUid = 0;
  uint8_t yieldclass = 14;
  int32_t planted = 1900;
  int32_t age = 0;
  int32_t ageband = 0;
  int32_t stemsPerHectare = 0;
  int32_t stems = 0;
  double height = 0;
  double percent = 0;
  double percentStems = 100;
  double startPercent = 0;

  void setCode(int code);
  Tbgr getColour() const;
  std::string getDef() const;
  void setDef(const std::string& def);
};

class Tcharacter : public TqvObject {
public:
  explicit Tcharacter(Tcompartment* owner);
  ~Tcharacter() override;
  const char* className() const override { return "Tcharacter"; }
  const char* unitName() const override { return "s3_woodland"; }

  Tcompartment* compartment = nullptr;
  int32_t fpercent = 0;           // open ground, percent
  int32_t grain = 1;
  double regrowthHt = 0.08;
  int32_t propogation = 1;
  int32_t undergrowth = 0;
  // the open-ground mask: view maps the polygon's bounds onto it, at most 250 pixels
  std::unique_ptr<Tview> view;
  Tpoints a;
  TiList polys;
  std::unique_ptr<TbitmapMono> mono;
  bool reverse = false;
  int32_t total = 0;
  int32_t cnt = 0;

  void clear();
  std::string getDef() const;
  void setDef(const std::string& def);
  void setXY();
  void setPercent(int value);
  bool inMask(double x, double y) const;
  // drops the mask so that it is built again when next needed
  void discardMask();
  // the grain held to the sizes the editor offers
  int grainClamped() const;
};

class Tcompartment : public TqvObject {
public:
  Tcompartment();
  ~Tcompartment() override;
  const char* className() const override { return "Tcompartment"; }
  const char* unitName() const override { return "s3_woodland"; }

  int32_t index = 0;
  int32_t source = 0;
  Twoodland* woodland = nullptr;
  std::vector<std::unique_ptr<TcomponentRec>> a;
  int32_t fstems = 0;
  bool fisClearFell = false;
  bool fEmpty = true;
  int32_t currentYear = 0;
  int32_t lastColourCode = -1;
  Tbgr lastcolour{};
  double fstemsPerHectare = 0;
  double flastRandom = 0;
  Tgob* gob = nullptr;
  std::string name;
  std::unique_ptr<Tcharacter> character;
  // items: the year text and the event, kept in order of the texts (stable)
  std::vector<std::pair<std::string, std::unique_ptr<TeventRec>>> events;
  int32_t managementCode = 30;
  int32_t foresterCode = 99;
  int32_t schematicCode = 0;
  int32_t fellingPhase = 0;
  int32_t staticAge = 0;
  int32_t lastFelled = 0;
  int32_t startYear = 0, finishYear = 0;
  int32_t fellYear = 0;
  bool isSecondCrop = false;
  double hectares = 0;
  // the stored outline was found unusable and the run log told so (once per compartment)
  bool outlineRefused = false;

  void clear();
  int getCount() const { return static_cast<int>(a.size()); }
  TcomponentRec* getComp(int i) const;
  int IndexOfComponent(const TcomponentRec* c) const;
  void deleteComponent(int i);
  TcomponentRec& addComponent(int code);

  std::string getEventDef() const;
  void setEventDef(const std::string& def);
  int eventCount() const { return static_cast<int>(events.size()); }
  TeventRec* getEvent(int i) const;
  void deleteEvent(int i);
  void addEvent(std::unique_ptr<TeventRec> ev);
  void modifyEvent(int i);
  void sortEvents();

  void loadFromGob();
  void updateGob();
  void setYear(int year);
  void refreshPercents();
  double height() const;
  double distanceTo(double x, double y) const;
  void refreshHectares();

  // ---- colours and trees
  bool inClearing(double x, double y);
  Tbgr colour(double x, double y, int xi, int yi, bool wantOpen, bool& isOpen);
  Tbgr colour(double x, double y);
  Tbgr naturalColour() const;
  void startDraw();
  bool getTreeXY(double& x, double& y, bool& onOpen);
  void getTree(double& x, double& y, int& profileUid, int& age, double& height, int& rawSpecies, int& pictureSpecies);

private:
  bool isTemporal() const;
  int option() const;
  TcomponentRec& stripeComponent(double x, double y, bool alongDiff);
};

// ---------------------------------------------------------------- statistics

struct legendRec {
  uint32_t code = 0;   // the class code
  double quantity = 0;
  double percent = 0;
  double hectares = 0;
};

class TwoodStats : public TqvObject {
public:
  explicit TwoodStats(Twoodland* owner) : woodland(owner) {}
  const char* className() const override { return "TwoodStats"; }
  const char* unitName() const override { return "s3_woodland"; }

  std::vector<legendRec> a;
  Twoodland* woodland = nullptr;
  int32_t foption = 4;
  int32_t fmaxDensity = 0;
  int32_t fdensityBand = 50;
  bool haschanged = false;

  int getcount() const { return static_cast<int>(a.size()); }
  legendRec getItem(int i) const { return a.at(static_cast<size_t>(i)); }
  int findOrAdd(int code);
  void refresh();
  void orderBy(int choice);
  std::string densityName(int band) const;
  void saveToList(TStringList& list);
  // the band of a stocking under the current band width, never dividing by 0
  int densityBandOf(double stemsPerHectare) const;
  // the band width from the greatest compartment stocking
  void refreshDensityBand();
};

// the text of a percentage: 3 decimals below 0.1, 2 below 1, 1 below 3, else none
std::string percentText(double p);
// the caption of a class of the age, felling, schematic, "Forester Web" or density theme: the
// colours table's caption where it has one, else the built-in name
std::string legendCaption(int option, int code, const TwoodStats& stats);

// ---------------------------------------------------------------- the woodland layer

class Twoodland : public TqvObject {
public:
  explicit Twoodland(TliteDB* database);
  ~Twoodland() override;
  const char* className() const override { return "Twoodland"; }
  const char* unitName() const override { return "s3_woodland"; }

  TliteDB* db = nullptr;
  std::vector<std::unique_ptr<Tcompartment>> a;
  TgobArray* fg = nullptr;
  bool gOwned = false;
  int32_t ftype = woodlandTemporal;
  int32_t densityType = densityPercent;
  int32_t foption = 4;
  int32_t fyear = 2022;
  int32_t fAyear = 0;
  bool visible = true;
  int32_t opacity = 50;
  bool showOpenGround = true;
  bool changed = false;
  bool ffailed = false;
  std::unique_ptr<TstaticData> staticData;
  std::unique_ptr<TwoodStats> fstats;
  std::unique_ptr<TbackUpDb> backUp;
  Tview* view = nullptr;
  std::unique_ptr<Tbm24> polyBm;
  std::unique_ptr<Trgn> rgn;
  int32_t lastIndex = -1;
  double lastColourStep = 30;
  Tfov* fov = nullptr;
  double fobX = 0, fobY = 0;
  std::unique_ptr<TbitmapMono> closeBm;
  int32_t pendingIndex = 0;
  double pendingx1 = 0, pendingy1 = 0, pendingx2 = 0, pendingy2 = 0;

  bool isTemporal() const { return ftype == woodlandTemporal; }
  void clear();
  void load(TliteDB* database);
  // where the rows whose outlines could not be read are kept
  static constexpr const char* unreadableTable = "woodland unreadable";
  void save(TliteDB* database);
  void save();
  // an empty woodland, static when asStatic, else temporal
  void blankProject(bool asStatic);
  void setG(TgobArray* list);
  int getCount() const { return static_cast<int>(a.size()); }
  Tcompartment* getComp(int i) const;
  int indexOf(const Tcompartment* c) const;
  void setOption(int option);
  void setYear(int year);
  void setAYear(int year);
  int schematicType(const Tcompartment* c) const;
  int add(const std::string& id, const TpolyXyValues& points, int ownerIndex, int index);
  int add(const std::string& id, const TpolyXyValues& points) { return add(id, points, -1, -1); }
  void Delete(int index, bool implemented);
  void doChange(TgobChangeList& batch);
  // a batch of vertex edits of the shape editor, journalled as one operation
  void doChange(TvertexChange& edits);
  // The compartment's events, components, character and name into its polygon as one
  // journalled change, written through to the table at once. False when it could not be
  // stored (a full disk): the polygon then holds what it held before, and the caller brings
  // the compartment back to it (loadFromGob) once nothing points into its records.
  bool commitCompartment(Tcompartment& c);
  // every compartment deleted, the table emptied and the journal cleared, at once
  void removeAll();
  // the project's undo history was made by an earlier version and not kept
  bool historyDropped = false;
  void doUndo();
  void RefreshIds();
  void Draw(Tview& v);
  void DrawIds(Tview& v);
  void DrawBoundaries(const std::function<void(Twoodland* sender)>& onEdge);
  bool importPolygons(const std::string& filename);
  bool importPolygons2(int projType, const std::string& iniFile, const std::string& filename);
  bool exportPolygons(const std::string& filename);
  void setType(int type);
  // the compartment of an object of the polygon list; none for other objects
  Tcompartment* compartmentOf(const Tgob* g) const;
  // the occupied square metres near the observer, one bit each; cleared before placing trees
  void clearCloseBm();
  // the tree manager's colour of a species code, asked once per replay or drawing: the
  // colours table is read through SQL, far too slow for every component and pixel
  Tbgr speciesColour(int code);
  void forgetColours() { colourCache_.clear(); }
  // counts the times a change that could not be stored made the list and the compartments
  // anew: whoever holds a compartment or an object across a change compares it before and after
  uint32_t takenBack = 0;

private:
  std::unordered_map<int, Tbgr> colourCache_;
  void addMissingColumns();
  // the list and the compartments as the table holds them, after a change was not stored
  void takeBackUnstored();
  // the outlines of these objects put back as the table holds them, in the objects themselves
  // (a selected polygon, a compartment, stay what they point at), their areas with them
  void takeBackOutlines(const std::vector<uint32_t>& uids);
  void keepUnreadable(const std::vector<std::pair<int64_t, std::string>>& rows);
  void buildCompartment(int gobIndex);
  void largerPartKeepsIdentity(TgobChangeList& batch);
  // the shapes of a static woodland replaced or added from a drawing file or shapefile
  bool updateStaticPolygons(const std::string& filename);
  // the woodland of a version-2 project: static from its parcel columns, temporal from events
  bool ImportStaticPolygons2(const std::string& iniFile, const std::string& filename);
  bool ImportEventsPolygons2(const std::string& filename);
  bool adoptImported(std::unique_ptr<TgobArray> list);
};
