// Woodland compartments: species components, dated events and their text form, characters,
// reading and writing a compartment's polygon row, and the replay of events for a year.
#include "project/s3_woodland.h"
#include "project/s3_woodland_util.h"

#include "project/s3_treeProfile.h"
#include "project/s3_treebase.h"
#include "geometry/r_Geom.h"
#include "geometry/r_base_view.h"
#include "raster/r_BitBase.h"
#include "vector/r_Dra.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace woodland_util {

// Gives the area enclosed by even-odd nesting: a ring inside an odd number of others is
// subtracted, a ring inside an even number is added. A 100 by 100 outline with a 20 by 20 hole and
// a 5 by 5 island in the hole gives 10000 - 400 + 25 = 9625. The order and winding of the rings do
// not matter.
double outlineArea(const TpolyXyValues& rings) {
  const size_t n = rings.size();
  // each ring's area about its own first vertex, so that national-grid products do not
  // cancel; every ring closed, whether or not it repeats its first point
  std::vector<double> areas(n, 0);
  // Boxes of rings with fewer than three points stay all zero. Nothing reads them, as such rings
  // keep area 0: the total skips them, and no ring is smaller than they are.
  std::vector<std::array<double, 4>> boxes(n);
  for (size_t r = 0; r < n; ++r) {
    const Txyvalues& ring = rings[r];
    if (ring.size() < 3) continue;
    const xyrec origin = ring[0];
    double twice = 0;
    boxes[r] = {origin.x, origin.y, origin.x, origin.y};
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
      // The shoelace sum over the edge from point j to point i. The loop starts with the edge from
      // the last point to the first; if the ring repeats its first point, that edge adds nothing.
      twice += (ring[j].x - origin.x) * (ring[i].y - origin.y) - (ring[i].x - origin.x) * (ring[j].y - origin.y);
      boxes[r] = {std::min(boxes[r][0], ring[i].x), std::min(boxes[r][1], ring[i].y), std::max(boxes[r][2], ring[i].x),
                  std::max(boxes[r][3], ring[i].y)};
    }
    areas[r] = std::fabs(twice) / 2;
  }
  // ring r lies inside ring k when a vertex of it lies strictly inside k (rings meet at most
  // at vertices and edges they share)
  TlineMan& lm = theLineMan();
  auto within = [&](size_t r, size_t k) {
    // The strict comparison keeps two rings from each counting as inside the other, so rings of
    // equal area are never nested.
    if (!(areas[r] < areas[k])) return false;
    const auto& a = boxes[r];
    const auto& b = boxes[k];
    // A ring whose box sticks out of the other's cannot lie inside it, which spares most of the
    // vertex tests below.
    if (a[0] < b[0] || a[1] < b[1] || a[2] > b[2] || a[3] > b[3]) return false;
    for (const xyrec& p : rings[r])
      if (lm.inLoop(p.x, p.y, rings[k])) return true;
    return false;
  };
  double total = 0;
  for (size_t r = 0; r < n; ++r) {
    if (areas[r] == 0) continue;
    bool hole = false;
    for (size_t k = 0; k < n; ++k)
      if (k != r && within(r, k)) hole = !hole;
    total += hole ? -areas[r] : areas[r];
  }
  return total;
}

// the program's integer reader: 0 for a text that is no 32-bit integer
int readInt(const std::string& text) { return Tos::StrToInt(Tos::Trim(text)); }

// Text that does not parse gives 0, so callers cannot tell it from a written 0; they treat 0 as
// "not given" where that matters, as for stocking.
double readDouble(const std::string& text) {
  double d = 0;
  return Tos::StrToDoubleUK(Tos::Trim(text), d) ? d : 0;
}

// Takes the first item off the front of s, so s is changed; the loops here run until it is empty.
std::string nextItem(std::string& s, char separator) { return Tos::GetnextEx(s, separator, false); }

int aliasAlt(int code) {
  if (profiles) return profiles->alias(code).altspecies;
  return treeManager().AlternateCode(code);
}
int aliasAlt2(int code) { return profiles ? profiles->alias(code).altSpecies2 : 0; }
double aliasHeightFactor(int code) { return profiles ? profiles->alias(code).htFactor : 1.0; }

// a user species has no built-in abbreviation: it is written with its colours-table name, or
// it would read back as open ground
std::string speciesName(int code) {
  std::string s = rawNameFromCode(code);
  if (s.empty() && code >= 1000) s = treeManager().treeCodeName(code);
  return s;
}

// a yield class held to the byte it is kept in rather than wrapped (300 would read as 44)
uint8_t clampYield(int yield) { return static_cast<uint8_t>(std::clamp(yield, 0, 255)); }

// Half the sum of the species' yield range, with an odd result raised to the next even number: 4
// and 14 give 9, which becomes 10.
int middleYield(int alternateCode) {
  int lo = 0, hi = 0;
  yieldclasses(alternateCode, lo, hi);
  int y = (lo + hi) / 2;
  if (y % 2 != 0) ++y;
  return y;
}

// Events are parted by blanks in the text form, so a blank inside a name would split its event in
// two. The percent sign is encoded as well, so that a name that really contains "%20" comes back
// unchanged.
std::string encodeName(const std::string& name) {
  std::string out;
  for (char ch : name) {
    if (ch == '%') out += "%25";
    else if (ch == ' ') out += "%20";
    else out += ch;
  }
  return out;
}

// Undoes encodeName in one pass, so "%2520" becomes "%20" and is not decoded again to a blank. A
// percent sign that starts neither code is kept as it is.
std::string decodeName(const std::string& body) {
  if (body.find('%') == std::string::npos) return body;
  std::string out;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '%' && body.compare(i, 3, "%20") == 0) out += ' ', i += 2;
    else if (body[i] == '%' && body.compare(i, 3, "%25") == 0) out += '%', i += 2;
    else out += body[i];
  }
  return out;
}

}  // namespace woodland_util

using namespace woodland_util;

// ---------------------------------------------------------------- TeventRec

void TeventRec::setdef(const std::string& item) {
  // Reads one event written as year=WORD,values. Anything that is no keyword is looked up as a
  // species, so "1990=SS,12,100" becomes a planting.
  size_t eq = item.find('=');
  year = readInt(item.substr(0, eq));
  std::string rest = eq == std::string::npos ? std::string() : item.substr(eq + 1);
  // Any further equals sign counts as a comma, so "1990=SS=12=100" reads the same as
  // "1990=SS,12,100".
  std::replace(rest.begin(), rest.end(), '=', ',');
  std::string word = Tos::Trim(nextItem(rest, ','));
  if (word == "CLEAR") {
    event = evClear;
  } else if (word == "OPEN") {
    event = evOpen;
  } else if (word == "MANAGE") {
    event = evManage;
    management = readInt(nextItem(rest, ','));
  } else if (word == "NAME") {
    event = evName;
    // the name keeps its commas; blanks and percent signs come encoded
    name = decodeName(rest);
  } else if (word == "LANDUSE") {
    event = evLanduse;
    landuse = readInt(nextItem(rest, ','));
  } else if (word == "THIN") {
    event = evThin;
    thinningType = readInt(nextItem(rest, ','));
    percent = readInt(rest);
  } else {
    event = evPlanting;
    speciesCode = treeManager().TreeCode(word);
    // A word the tree manager gives code 0 turns the event into open ground, and its yield and
    // percent are not read.
    if (speciesCode == 0) {
      event = evOpen;
      return;
    }
    alternateCode = aliasAlt(speciesCode);
    yield = readInt(nextItem(rest, ','));
    percent = readInt(rest);
    // A share that is left out or written as 0 means the whole compartment.
    if (percent == 0) percent = 100;
  }
}

// Writes the form that setdef reads, so a change to one needs the same change in the other. The
// event's profileUid is not part of it; Tcharacter::getDef writes that.
std::string TeventRec::getdef() const {
  std::string body;
  switch (event) {
    case evName: body = "NAME," + encodeName(name); break;
    case evManage: body = "MANAGE," + std::to_string(management); break;
    case evLanduse: body = "LANDUSE," + std::to_string(landuse); break;
    case evThin: body = "THIN," + std::to_string(thinningType) + "," + std::to_string(percent); break;
    case evClear: body = "CLEAR"; break;
    case evOpen: body = "OPEN"; break;
    default:
      body = speciesName(speciesCode) + "," + std::to_string(yield) + "," + std::to_string(percent);
      break;
  }
  return std::to_string(year) + "=" + body;
}

// ---------------------------------------------------------------- TcomponentRec

TcomponentRec::TcomponentRec(Twoodland* owner) : woodland(owner) {
  // setCode reads the woodland's colours, so the woodland pointer must be set by now. The lines
  // after it replace the yield class and colour that setCode chose.
  setCode(speciesOpenGround);
  alternateCode = speciesOpenGround;
  yieldclass = 14;
  fcolour = Tbgr{160, 160, 160};
  planted = 1900;
  stemsPerHectare = 0;
  height = 0;
  percent = 0;
  percentStems = 100;
}

// A mix keeps its own code and colour, but its yield class and height come from the species it
// stands for. The order matters: alternateCode is worked out from fcode, and the yield class from
// alternateCode.
void TcomponentRec::setCode(int code) {
  rawcode = code;
  mixed = isMixed(code);
  fcode = mixed ? aliasAlt(code) : code;
  alternateCode = code == speciesClearFelled ? speciesClearFelled : aliasAlt(fcode);
  fcolour = woodland->speciesColour(code);
  yieldclass = clampYield(middleYield(alternateCode));
  if (fcode == speciesOpenGround) {
    height = 0;
  } else if (fcode == speciesClearFelled) {
    height = 1;
    stemsPerHectare = 4000;
  } else if (woodland->isTemporal()) {
    // In a dated woodland the new component starts as a crop of age 15; setYear then puts in the
    // height for its true age. In an undated one the height is left for the caller to set.
    uint32_t stems = 0;
    height = treeManager().treeHeight(alternateCode, yieldclass, 15, stems);
    stemsPerHectare = static_cast<int32_t>(std::min<uint32_t>(stems, INT32_MAX));
  }
}

// The fourth item has no unit of its own: it is stems per hectare, spacing or percent, by the
// woodland's density type. Under spacing, 2500 stems are written as sqrt(10000 / 2500) = 2.
std::string TcomponentRec::getDef() const {
  double stock = percentStems;
  if (woodland->densityType == densityStems) stock = stemsPerHectare;
  else if (woodland->densityType == densitySpacing)
    stock = stemsPerHectare > 0 ? std::sqrt(10000.0 / stemsPerHectare) : 0;
  return speciesName(rawcode) + "," + Tos::DoubleToStrUK(1, height) + "," + std::to_string(yieldclass) + "," +
         Tos::DoubleToStrUK(0, stock);
}

// Reads the text of getDef. The stocking is taken in the woodland's present density type, so the
// text must be read under the type it was written in.
void TcomponentRec::setDef(const std::string& def) {
  std::string s = def;
  setCode(treeManager().TreeCode(Tos::Trim(nextItem(s, ','))));
  double h = readDouble(nextItem(s, ','));
  // the yield class written third is passed over: the species' own middle class stands
  nextItem(s, ',');
  double stock = readDouble(nextItem(s, ','));
  if (fcode == speciesClearFelled) {
    height = 1;
    stemsPerHectare = 4000;
  } else if (fcode != speciesOpenGround) {
    // Felled ground keeps the fixed height of 1 and open ground the 0 from setCode, whatever
    // height the text gives.
    height = h;
  }
  int type = woodland->densityType;
  if (type == densityPercent) {
    percentStems = stock;
  } else if (type == densityStems) {
    stemsPerHectare = stock == 0 ? 2000 : roundEven(stock);
  } else {
    if (stock == 0) stock = 6;
    // Stems on a square grid over a hectare 100 m on a side: a spacing of 2 gives 50 * 50 = 2500,
    // and the default of 6 gives 278.
    stemsPerHectare = roundEven((100 / stock) * (100 / stock));
  }
}

// ---------------------------------------------------------------- Tcharacter

Tcharacter::Tcharacter(Tcompartment* owner) : compartment(owner) { clear(); }
Tcharacter::~Tcharacter() = default;

// These defaults are the values getDef leaves out, and setDef starts from them. If one changes
// here, the comparison in getDef must change too, or an omitted item reads back as another value.
void Tcharacter::clear() {
  grain = 1;
  regrowthHt = 0.08;
  propogation = 1;
  undergrowth = 0;
  fpercent = 0;
}

// Only the value used for drawing the discs is limited; grain itself stays as written, so getDef
// gives it back unchanged.
int Tcharacter::grainClamped() const { return std::clamp(grain, 0, 4); }

// Writes only what differs from the defaults. Grain and regrowth are written only along with an
// open share.
std::string Tcharacter::getDef() const {
  std::vector<std::string> items;
  if (fpercent > 0) {
    std::string s = "open=" + std::to_string(fpercent);
    if (grain != 1) s += ",grain=" + std::to_string(grain);
    if (regrowthHt != 0.08) s += ",regrowth=" + Tos::DoubleToStrUK(3, regrowthHt);
    items.push_back(s);
  }
  if (propogation != 1) items.push_back("propogation=" + std::to_string(propogation));
  if (undergrowth != 0) items.push_back("undergrowth=" + std::to_string(undergrowth));
  // Profiles are tied to a position: that of the event in a dated woodland, that of the component
  // otherwise. Reordering the list makes an earlier text point at other entries.
  if (compartment->woodland->isTemporal()) {
    for (int i = 0; i < compartment->eventCount(); ++i)
      if (compartment->getEvent(i)->profileUid > 0)
        items.push_back("profile " + std::to_string(i) + "=" + std::to_string(compartment->getEvent(i)->profileUid));
  } else {
    for (int i = 0; i < compartment->getCount(); ++i)
      if (compartment->getComp(i)->profileUid > 0)
        items.push_back("profile " + std::to_string(i) + "=" + std::to_string(compartment->getComp(i)->profileUid));
  }
  std::string out;
  for (const auto& s : items) out += (out.empty() ? "" : ",") + s;
  return out;
}

// Replaces all settings, then reads the items in turn. The events or components must already be
// loaded, because a profile item whose position does not exist is dropped.
void Tcharacter::setDef(const std::string& def) {
  clear();
  std::string s = def;
  while (!s.empty()) {
    std::string item = Tos::Trim(nextItem(s, ','));
    if (item.empty()) continue;
    size_t eq = item.find('=');
    if (eq == std::string::npos) {
      const std::string& w = item;
      // A bare word can only set propogation, and "crop" is looked for before "natural". Other
      // bare words are ignored.
      if (w == "1" || w == "yes" || w.find("crop") != std::string::npos) propogation = 1;
      else if (w == "0" || w == "no" || w.find("natural") != std::string::npos) propogation = 0;
      continue;
    }
    std::string key = Tos::Trim(item.substr(0, eq)), value = Tos::Trim(item.substr(eq + 1));
    // taken as written: the mask holds a share outside 1..99 as all or nothing, and its
    // grain to the five it knows (grainClamped)
    if (key == "open") fpercent = readInt(value);
    else if (key == "grain") grain = readInt(value);
    else if (key == "regrowth") regrowthHt = readDouble(value);
    else if (key == "propogation") propogation = readInt(value);
    else if (key == "undergrowth") undergrowth = readInt(value);
    else if (key.rfind("profile", 0) == 0) {
      int pos = readInt(key.substr(7));
      // The key must be "profile", one blank and a position, as in "profile 2". The length is
      // tested first, so that key[7] exists when it is read.
      if (key.size() <= 8 || key[7] != ' ' || pos < 0) continue;
      int uid = readInt(value);
      if (compartment->woodland->isTemporal()) {
        if (pos < compartment->eventCount()) compartment->getEvent(pos)->profileUid = uid;
      } else if (pos < compartment->getCount()) {
        compartment->getComp(pos)->profileUid = uid;
      }
    }
  }
}

// ---------------------------------------------------------------- Tcompartment

Tcompartment::Tcompartment() : character(std::make_unique<Tcharacter>(this)) {}
Tcompartment::~Tcompartment() = default;

bool Tcompartment::isTemporal() const { return woodland->isTemporal(); }
int Tcompartment::option() const { return woodland->foption; }

// Empties what a replay builds up but keeps the events, the name and the character. setYear calls
// it at the start and again at each felling it replays.
void Tcompartment::clear() {
  a.clear();
  fellYear = lastFelled = staticAge = fellingPhase = 0;
  isSecondCrop = false;
}

TcomponentRec* Tcompartment::getComp(int i) const {
  return i >= 0 && i < getCount() ? a[static_cast<size_t>(i)].get() : nullptr;
}

int Tcompartment::IndexOfComponent(const TcomponentRec* c) const {
  for (int i = 0; i < getCount(); ++i)
    if (a[static_cast<size_t>(i)].get() == c) return i;
  return -1;
}

// The remaining shares are not recomputed here; refreshPercents does that.
void Tcompartment::deleteComponent(int i) {
  if (i >= 0 && i < getCount()) a.erase(a.begin() + i);
}

// The reference stays good while more components are added, because the list holds pointers, but
// not after clear or deleteComponent. The shares are stale until refreshPercents runs.
TcomponentRec& Tcompartment::addComponent(int code) {
  a.push_back(std::make_unique<TcomponentRec>(woodland));
  a.back()->setCode(code);
  return *a.back();
}

std::string Tcompartment::getEventDef() const {
  std::string out;
  for (const auto& e : events) out += (out.empty() ? "" : " ") + e.second->getdef();
  return out;
}

// The keys are compared as text, which puts four-digit years in date order. setYear relies on this
// order when it replays the events.
void Tcompartment::sortEvents() {
  // events of one year keep the order in which they were written
  std::stable_sort(events.begin(), events.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
}

// Replaces the whole list, and with it the profile numbers of the old events. They return only
// when the character text is read afterwards, as loadFromGob does.
void Tcompartment::setEventDef(const std::string& def) {
  events.clear();
  std::string s = def;
  while (!s.empty()) {
    std::string item = Tos::Trim(nextItem(s, ' '));
    if (item.empty()) continue;
    auto ev = std::make_unique<TeventRec>();
    ev->setdef(item);
    events.emplace_back(Tos::Trim(item.substr(0, item.find('='))), std::move(ev));
  }
  sortEvents();
}

TeventRec* Tcompartment::getEvent(int i) const {
  return i >= 0 && i < eventCount() ? events[static_cast<size_t>(i)].second.get() : nullptr;
}

void Tcompartment::deleteEvent(int i) {
  if (i >= 0 && i < eventCount()) events.erase(events.begin() + i);
}

void Tcompartment::addEvent(std::unique_ptr<TeventRec> ev) {
  if (!ev) return;
  // The key is taken before the move, since ev is null after it.
  std::string key = std::to_string(ev->year);
  events.emplace_back(key, std::move(ev));
  sortEvents();
}

// To be called after an event has been edited in place. The sort may move the event, so index i
// may then name another one; a pointer from getEvent stays good.
void Tcompartment::modifyEvent(int i) {
  if (TeventRec* ev = getEvent(i)) {
    events[static_cast<size_t>(i)].first = ev->getdef();
    sortEvents();
  }
}

namespace {
// a thousand million kilometres: far beyond any grid of the program (the map can still be
// panned a million kilometres out), and coordinates within it keep the area's sums finite
constexpr double maxOutlineCoordinate = 1e12;
}  // namespace

// Every early return leaves the area at 0. The limit is tested as "not within" rather than
// "beyond" because every comparison with a NaN is false, so this form refuses NaN too.
void Tcompartment::refreshHectares() {
  hectares = 0;
  if (!gob) return;
  // An outline whose coordinates are not numbers, or lie farther off than any grid reaches,
  // is damaged: it has no area, and the log says which compartment once.
  for (const Txyvalues& ring : gob->xy)
    for (const xyrec& p : ring)
      if (!(std::fabs(p.x) <= maxOutlineCoordinate) || !(std::fabs(p.y) <= maxOutlineCoordinate)) {
        if (!outlineRefused) log("compartment " + name + ": its outline holds unusable coordinates; its area is taken as 0 hectares");
        outlineRefused = true;
        return;
      }
  // Square metres to hectares: 25000 becomes 2.5.
  hectares = std::max(0.0, woodland_util::outlineArea(gob->xy)) / 10000.0;
}

// The order matters: the area is needed for the stem counts in refreshPercents, and components or
// events must exist before the character text can give them profiles. In a dated woodland no
// components are made here; setYear builds them from the events.
void Tcompartment::loadFromGob() {
  setproc("loadfromgob");
  clear();
  name = gob->getid();
  if (name.empty()) name = std::to_string(index);
  const std::string cap = gob->getcaption();
  // The colour code uses 1 and 3 to choose the direction of the stripes and hatching.
  source = cap == "subcmpt" ? 1 : cap == "management" ? 2 : cap == "future" ? 3 : 0;
  refreshHectares();
  if (!isTemporal()) {
    const int defaultStems = woodland->staticData->defaultStems;
    const int type = woodland->densityType;
    // Blank species columns are skipped, so species1 and species3 become components 0 and 1, and
    // updateGob writes them back as 1 and 2.
    for (int n = 1; n <= 4; ++n) {
      std::string suffix = std::to_string(n);
      std::string species = Tos::Trim(gob->getdata("species" + suffix));
      if (species.empty()) continue;
      int code = treeManager().TreeCode(species);
      double h = readDouble(gob->getdata("height" + suffix));
      TcomponentRec& c = addComponent(code);
      // A species that is not known still counts as trees if it has a height, and as open ground
      // if not.
      if (c.fcode == speciesUnknown) c.setCode(h > 0 ? speciesMixedConifers : speciesOpenGround);
      // Set after setCode, which puts in its own height for open and felled ground.
      c.height = h;
      // The column holds stems per hectare under densityStems and a spacing otherwise, where 2
      // gives 10000 / 4 = 2500 stems. A blank or 0 takes the woodland's default.
      double s = readDouble(gob->getdata("spacing" + suffix));
      // stockings held to what 32 bits say, and never below nothing
      if (s == 0) c.stemsPerHectare = defaultStems;
      else if (type == densityStems) c.stemsPerHectare = std::max(0, roundEven(std::min(s, 2e9)));
      else c.stemsPerHectare = static_cast<int32_t>(std::min(2e9, std::nearbyint(10000.0 / (s * s))));
    }
    character->setDef(gob->getdata("character"));
    fellingPhase = readInt(gob->getdata("fellcode"));
    staticAge = readInt(gob->getdata("age"));
  } else {
    startYear = readInt(gob->getdata("start"));
    finishYear = readInt(gob->getdata("finish"));
    setEventDef(gob->getdata("events"));
    foresterCode = readInt(gob->getdata("management"));
    if (foresterCode == 0) foresterCode = 99;
    character->setDef(gob->getdata("character"));
  }
  refreshPercents();
  setproc("");
}

void Tcompartment::updateGob() {
  gob->fid = name;
  if (!isTemporal()) {
    // In an undated woodland lastFelled is only a flag, 0 or 1, while setYear stores the year of
    // felling in it. refreshPercents tests only whether it is above 0, so both work.
    lastFelled = 0;
    const int defaultStems = woodland->staticData->defaultStems;
    const int type = woodland->densityType;
    for (int n = 1; n <= 4; ++n) {
      std::string suffix = std::to_string(n);
      TcomponentRec* c = getComp(n - 1);
      // Columns without a component are blanked, or a deleted species would return at the next
      // load.
      if (!c) {
        gob->setdata("species" + suffix, "");
        gob->setdata("height" + suffix, "");
        gob->setdata("spacing" + suffix, "");
        continue;
      }
      std::string sp = speciesName(c->rawcode);
      if (sp.empty() || sp == "UNKNOWN") sp = c->height > 0 ? "SS" : "OPEN";
      if (c->rawcode == speciesClearFelled) lastFelled = 1;
      gob->setdata("species" + suffix, sp);
      gob->setdata("height" + suffix, Tos::DoubleToStrUK(2, c->height));
      double stems = c->stemsPerHectare != 0 ? c->stemsPerHectare : defaultStems;
      // Under densityPercent neither branch runs, and the column keeps what it held.
      if (type == densityStems) gob->setdata("spacing" + suffix, Tos::DoubleToStrUK(2, stems));
      else if (type == densitySpacing)
        gob->setdata("spacing" + suffix, Tos::DoubleToStrUK(2, stems > 0 ? std::sqrt(10000.0 / stems) : 0));
    }
    gob->setdata("character", character->getDef());
    gob->setdata("fellcode", std::to_string(fellingPhase));
    gob->setdata("age", std::to_string(staticAge));
  } else {
    gob->setdata("events", getEventDef());
    gob->setdata("start", std::to_string(startYear));
    gob->setdata("finish", std::to_string(finishYear));
    gob->setdata("character", character->getDef());
    // Rebuilds the components, shares and visibility from the events as they now stand.
    setYear(currentYear);
  }
  woodland->changed = true;
}

// Rebuilds the stand as of the given year by replaying the sorted events from nothing, so it can
// go back as well as forward in time.
void Tcompartment::setYear(int year) {
  setproc("setYear");
  clear();
  currentYear = year;
  fellYear = 0;
  for (auto& item : events) {
    TeventRec& ev = *item.second;
    if (ev.year > year) {
      // Of the fellings still to come only the first is kept, and only if none has been replayed:
      // with fellings in 1980 and 2040, the year 2020 keeps 1980.
      if (ev.event == evClear && fellYear == 0) fellYear = ev.year;
      continue;
    }
    switch (ev.event) {
      case evName: name = ev.name; break;
      case evManage: managementCode = ev.management; break;
      case evClear: {
        // Removes the old crop and also resets the felling fields, so these must be set after it.
        clear();
        lastFelled = ev.year;
        isSecondCrop = ev.year > 0;
        TcomponentRec& c = addComponent(speciesClearFelled);
        c.yieldclass = clampYield(ev.yield);
        c.planted = ev.year;
        c.age = year - ev.year;
        c.stemsPerHectare = 3000;
        fellYear = ev.year;
        break;
      }
      case evPlanting: {
        if (ev.speciesCode == 0) break;
        // the new crop stands on the felled ground: the felling's ground cover goes
        std::erase_if(a, [](const auto& k) { return k && k->fcode == speciesClearFelled; });
        // Plantings add up until the next felling, so two in one year make a mixed stand.
        TcomponentRec& c = addComponent(ev.speciesCode);
        c.profileUid = ev.profileUid;
        // The default is stored in the event itself, so the event text written later shows a yield
        // of 8.
        if (ev.yield == 0) ev.yield = 8;
        c.yieldclass = clampYield(ev.yield);
        c.planted = ev.year;
        c.age = year - ev.year;
        c.ageband = defAgeBand(c.age);
        // Must come before treeHeight, which works from alternateCode.
        if (c.fcode == speciesOtherConifers) c.alternateCode = 1;
        uint32_t stems = 0;
        c.height = treeManager().treeHeight(c.alternateCode, c.yieldclass, c.age, stems);
        // The table's stocking is then cut to the event's share: 2500 stems at 40 percent leave
        // 1000.
        c.stemsPerHectare = static_cast<int32_t>(std::min<uint32_t>(stems, INT32_MAX));
        // a negative share plants nothing rather than a negative stocking
        if (ev.percent != 100) c.stemsPerHectare = std::max(0, roundEven(c.stemsPerHectare * (ev.percent / 100.0)));
        break;
      }
      default: break;
    }
  }
  // A finish year of 0 means no end. A start of 0 together with a finish of 2999 hides the
  // compartment in every year.
  const bool hidden = year < startYear || (finishYear != 0 && finishYear < year) || (startYear == 0 && finishYear == 2999);
  gob->state = hidden ? gsHidden : gsNormal;
  // Must come before the felling phase, which depends on fstems.
  refreshPercents();
  if (option() == woFelling) {
    if (fellYear == 0) {
      fellingPhase = fstems == 0 ? 24 : 26;
    } else if (fstems > 0 && isSecondCrop) {
      fellingPhase = 25;
    } else if (fellYear <= year) {
      fellingPhase = 27;
    } else {
      int reference = woodland->fAyear != 0 ? woodland->fAyear : year;
      // Fellings to come fall in five-year bands counted from the reference year: 2032 seen from
      // 2020 gives 12 / 5 + 1 = 3. Everything 35 years or more ahead shares band 8.
      fellingPhase = std::min((fellYear - reference) / 5 + 1, 8);
    }
  }
  setproc("");
}

// Recomputes all that derives from the components and the area, so it must run after either
// changes. An empty compartment counts as felled if a felling is on record, otherwise as open
// ground.
void Tcompartment::refreshPercents() {
  fstems = 0;
  fstemsPerHectare = 0;
  fisClearFell = false;
  fEmpty = true;
  if (a.empty()) {
    fisClearFell = lastFelled > 0;
  } else {
    int64_t total = 0;
    for (auto& c : a) {
      fstemsPerHectare += c->stemsPerHectare;
      // Limited before the cast, because converting a double outside the 32-bit range is
      // undefined. The sum is kept in 64 bits for the same reason.
      c->stems = static_cast<int32_t>(std::clamp(std::nearbyint(c->stemsPerHectare * hectares), -2e9, 2e9));
      total += c->stems;
    }
    fstems = static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
    fEmpty = fstems == 0;
    if (a.front()->fcode == speciesClearFelled) fisClearFell = true;
    double start = 0;
    for (auto& c : a) {
      // startPercent is the running sum of the shares before a component: 1500 and 500 stems give
      // shares of 75 and 25 and starts of 0 and 75. stripeComponent and getTree pick a species by
      // these starts. Without stems all are 0, which avoids a division by 0.
      if (fstems > 0) {
        c->percent = c->stemsPerHectare / fstemsPerHectare * 100;
        c->startPercent = start;
        start += c->percent;
      } else {
        c->percent = c->startPercent = 0;
      }
    }
  }
  // Done last, so that the woodland is handed a compartment whose totals are up to date.
  schematicCode = woodland->schematicType(this);
}

// The tallest component's height, or 0 when there is none.
double Tcompartment::height() const {
  double h = 0;
  for (const auto& c : a) h = std::max(h, c->height);
  return h;
}

// Measured to the middle of the gob's stored bounds, which for a curved or hollow compartment may
// lie outside its polygon.
double Tcompartment::distanceTo(double x, double y) const {
  return std::hypot((gob->x1 + gob->x2) / 2 - x, (gob->y1 + gob->y2) / 2 - y);
}
