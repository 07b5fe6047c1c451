// The fixed vocabulary of species codes and the built-in colours of the map themes.
#include "project/s3_treebase.h"

#include "raster/r_ColourBase.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

namespace {
// One row of the table that the lookups below search from the top, so the first match wins. Codes
// may have gaps, such as 262 and 397, and a code need not have both an abbreviation and a name.
struct TspeciesName {
  int code;
  const char* abbreviation;
  const char* name;
};

// every code with a name; an abbreviation of "" means none
const TspeciesName speciesNames[] = {
    {0, "UNKNOWN", "Unknown"}, {1, "SS", "Sitka spruce"}, {2, "SP", "Scots pine"}, {3, "CP", "Corsican pine"},
    {4, "LP", "Lodgepole pine"}, {5, "NS", "Norway spruce"}, {6, "EL", "European larch"},
    {7, "JL", "Japanese larch"}, {8, "DF", "Douglas fir"}, {9, "WH", "Western hemlock"},
    {10, "RC", "Western red cedar"}, {11, "GF", "Grand Fir"}, {12, "NF", "Noble fir"},
    {13, "OK", "Oak (robur/petraea)"}, {14, "BE", "Beech"}, {15, "BI", "Birch (downy/silver)"},
    {16, "PO", "Hybrid poplar"},
    {200, "IAR", "Italian alder"}, {201, "CAR", "Common alder"}, {202, "GAR", "Grey alder"},
    {203, "RAR", "Red alder"}, {204, "AR", "Alder"}, {205, "VAR", "Green alder"}, {206, "FAM", "White ash"},
    {207, "FAN", "Narrow-leafed ash"}, {208, "AH", "Ash"}, {209, "FPE", "Red ash"}, {210, "FOR", "Oriental beech"},
    {211, "BPA", "Paper-bark birch"}, {212, "SBI", "Silver birch"}, {213, "PBI", "Downy birch"},
    {214, "XBI", "other birches"}, {215, "HBM", "Hornbeam"}, {216, "BOX", "Box"}, {217, "WCH", "Wild cherry/gean"},
    {218, "BCH", "Bird cherry"}, {219, "PSP", "Blackthorn"}, {220, "XCH", "other cherry spp"},
    {221, "HCH", "Horse chestnut"}, {222, "SC", "Sweet chestnut"}, {223, "SEM", "Smooth-leaved elm"},
    {224, "WEM", "Wych elm"}, {225, "EEM", "English elm"}, {226, "EM", "Elm"}, {227, "EGU", "Cider gum"},
    {228, "ENI", "Shining gum"}, {229, "XEU", "other Eucalyptus"}, {230, "HAZ", "Hazel"},
    {231, "HOL", "Holly species"}, {232, "SLI", "Small-leaved lime"}, {233, "CLI", "Common lime"},
    {234, "LLI", "Large-leaved lime"}, {235, "LI", "Lime"}, {236, "FM", "Field maple"},
    {237, "AMA", "Big leaf maple"}, {238, "NOM", "Norway maple"}, {239, "SY", "Sycamore"},
    {240, "ASA", "Silver maple"}, {241, "RAN", "Raoul/rauli"}, {242, "RON", "Roble"}, {243, "NPU", "Lenga"},
    {244, "XNO", "other Nothofagus"}, {245, "QAL", "White oak"}, {246, "ROK", "Red oak"},
    {247, "QCE", "Turkey oak"}, {248, "QFR", "Hungarian oak"}, {249, "QIL", "Holm oak"},
    {250, "SOK", "Sessile oak"}, {251, "QPU", "Downy oak"}, {252, "QPY", "Pyrenean oak"},
    {253, "POK", "Pedunculate/common oak"}, {254, "XOK", "other oak spp"}, {255, "XB", "other broadleaves"},
    {256, "MB", "Mixed broadleaves"}, {257, "XPL", "Plane spp"}, {258, "LPL", "London plane"},
    {259, "WPO", "White poplar"}, {260, "GPO", "Grey poplar"}, {261, "BPO", "Black poplar"},
    {263, "XPO", "other poplar spp"}, {264, "ASP", "Aspen"}, {265, "HAW", "Hawthorn species"},
    {266, "CAP", "Crab apple"}, {267, "WHI", "Whitebeam"}, {268, "ROW", "Rowan"},
    {269, "WST", "Wild service tree"}, {270, "TUL", "Tulip tree"}, {271, "COV", "Shagbark hickory"},
    {272, "JNI", "Black walnut"}, {273, "JRE", "Common walnut"}, {274, "XWA", "other walnut"},
    {275, "WWL", "White willow"}, {276, "GWL", "Goat willow"}, {277, "SCI", "Grey willow"},
    {278, "CWL", "Crack willow"}, {279, "XWL", "other willows"}, {280, "CAT", "Atlas cedar"},
    {281, "LCD", "Cedar of Lebanon"}, {282, "XCD", "other Cedar"}, {283, "LC", "Lawsons cypress"},
    {284, "LEC", "Leyland cypress"}, {285, "ESF", "European silver fir"}, {286, "RF", "Red (pacific silver) fir"},
    {287, "BMF", "Bornmullers fir"}, {288, "GKF", "Grecian fir"}, {289, "NMF", "Nordmann fir"},
    {290, "XF", "other firs (Abies)"}, {291, "XL", "other larches"}, {292, "HL", "Hybrid larch"},
    {293, "XC", "other conifers"}, {294, "MC", "Mixed conifers"}, {295, "PAR", "Armand's pine"},
    {296, "PAY", "Mexican white pine"}, {297, "PBR", "Calabrian pine"}, {298, "PEL", "Slash pine"},
    {299, "PKO", "Korean pine"}, {300, "PMO", "Western white pine"}, {301, "BIP", "Bishop pine"},
    {302, "AUP", "Austrian pine"}, {303, "MCP", "Macedonian pine"}, {304, "MAP", "Maritime pine"},
    {305, "PDP", "Ponderosa pine"}, {306, "RAP", "Monterey pine"}, {307, "XP", "other pines"},
    {308, "WEP", "Weymouth pine"}, {309, "PTA", "Loblolly pine"}, {310, "MOP", "Mountain pine"},
    {311, "PWA", "Bhutan pine"}, {312, "PYU", "Yunnan pine"}, {313, "JCR", "Japanese cedar"},
    {314, "RSQ", "Coast redwood"}, {315, "WSQ", "Wellingtonia"}, {316, "OMS", "Serbian spruce"},
    {317, "ORS", "Oriental spruce"}, {318, "XS", "other spruces"}, {319, "YEW", "Yew"},
    {320, "NMB", "Native mixed broadleaves"}, {321, "XNB", "Other native broadleaves"},
    {393, "", "Mixed forest"}, {394, "SHRUB", "Shrub"}, {395, "", "Broadleaf"}, {396, "", "Conifer"},
    {398, "OPEN", "Open ground"}, {399, "CLEAR", "Clear felled"}, {401, "NAME", ""}, {402, "MANAGE", ""},
    {403, "LANDUSE", ""}, {404, "THIN", ""}};

// botanical names of the species that woodland tables most often name that way
const std::pair<int, const char*> botanicalNames[] = {
    {1, "Picea sitchensis"}, {2, "Pinus sylvestris"}, {3, "Pinus nigra"}, {3, "Pinus nigra subsp. laricio"},
    {4, "Pinus contorta"}, {5, "Picea abies"}, {6, "Larix decidua"}, {7, "Larix kaempferi"},
    {8, "Pseudotsuga menziesii"}, {9, "Tsuga heterophylla"}, {10, "Thuja plicata"}, {11, "Abies grandis"},
    {12, "Abies procera"}, {13, "Quercus"}, {14, "Fagus sylvatica"}, {15, "Betula"}, {16, "Populus"},
    {201, "Alnus glutinosa"}, {202, "Alnus incana"}, {203, "Alnus rubra"}, {204, "Alnus"},
    {208, "Fraxinus excelsior"}, {212, "Betula pendula"}, {213, "Betula pubescens"},
    {215, "Carpinus betulus"}, {216, "Buxus sempervirens"}, {217, "Prunus avium"}, {218, "Prunus padus"},
    {219, "Prunus spinosa"}, {221, "Aesculus hippocastanum"}, {222, "Castanea sativa"},
    {224, "Ulmus glabra"}, {225, "Ulmus procera"}, {226, "Ulmus"}, {230, "Corylus avellana"},
    {231, "Ilex aquifolium"}, {232, "Tilia cordata"}, {233, "Tilia x europaea"}, {234, "Tilia platyphyllos"},
    {235, "Tilia"}, {236, "Acer campestre"}, {238, "Acer platanoides"}, {239, "Acer pseudoplatanus"},
    {246, "Quercus rubra"}, {247, "Quercus cerris"}, {249, "Quercus ilex"}, {250, "Quercus petraea"},
    {253, "Quercus robur"}, {258, "Platanus x hispanica"}, {259, "Populus alba"}, {261, "Populus nigra"},
    {264, "Populus tremula"}, {265, "Crataegus"}, {266, "Malus sylvestris"}, {267, "Sorbus aria"},
    {268, "Sorbus aucuparia"}, {269, "Sorbus torminalis"}, {273, "Juglans regia"}, {275, "Salix alba"},
    {276, "Salix caprea"}, {277, "Salix cinerea"}, {278, "Salix fragilis"}, {279, "Salix"},
    {280, "Cedrus atlantica"}, {281, "Cedrus libani"}, {283, "Chamaecyparis lawsoniana"},
    {284, "x Cuprocyparis leylandii"}, {285, "Abies alba"}, {289, "Abies nordmanniana"},
    {292, "Larix x eurolepis"}, {302, "Pinus nigra subsp. nigra"}, {304, "Pinus pinaster"},
    {305, "Pinus ponderosa"}, {306, "Pinus radiata"}, {308, "Pinus strobus"}, {313, "Cryptomeria japonica"},
    {314, "Sequoia sempervirens"}, {315, "Sequoiadendron giganteum"}, {316, "Picea omorika"},
    {317, "Picea orientalis"}, {319, "Taxus baccata"}};

// Gives null for a code without a row, which the callers turn into an empty string. The pointer
// leads into the constant table and stays valid.
const TspeciesName* findCode(int code) {
  for (const auto& s : speciesNames)
    if (s.code == code) return &s;
  return nullptr;
}

// Works on its own copy, byte by byte. The cast to unsigned char is needed because toupper is
// undefined for negative char values.
std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// With start position 0 rfind can match only at the beginning, so the rest of the text is not
// searched.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

void set3(uint8_t& r, uint8_t& g, uint8_t& b, int R, int G, int B) {
  r = static_cast<uint8_t>(R);
  g = static_cast<uint8_t>(G);
  b = static_cast<uint8_t>(B);
}

// Both ends belong to the range, so a single code is written with the same number twice, as in
// {268, 268}.
bool inRanges(int code, std::initializer_list<std::pair<int, int>> ranges) {
  for (auto [lo, hi] : ranges)
    if (code >= lo && code <= hi) return true;
  return false;
}

// Truncation goes toward zero, so the sign is kept: 1.25 gives 0.25 and -1.25 gives -0.25.
double frac(double v) { return v - std::trunc(v); }
}  // namespace

// Turns an abbreviation or theme word into its code, whatever its case. Blanks are not trimmed,
// full names are not known here, and 0 stands for open ground as well as for no match.
int defCodeFromName(const std::string& name) {
  std::string n = upper(name);
  if (n.empty()) return 0;
  if (n == "NBL" || n == "MB") return speciesMixedBroadleaves;
  if (n == "NMB") return speciesNativeBroadleaves;
  // These words must be caught before the table search: the table gives OPEN the code 398 and
  // UNKNOWN the code 0, while callers here get 0 and 397.
  if (n == "UNKNOWN") return 397;
  if (n == "OG") return speciesOpenGround;
  if (n == "OPEN") return 0;
  for (const auto& s : speciesNames)
    if (s.code > 0 && s.abbreviation[0] && n == s.abbreviation) return s.code;
  // Prefixes come after the exact abbreviations, so they catch only what the table did not.
  // MANAGEMENT and MAN5 both give 402; the number is not read.
  if (startsWith(n, "NAME")) return 401;
  if (startsWith(n, "MAN")) return 402;
  if (startsWith(n, "LANDUSE")) return 403;
  return 0;
}

// Reads a species from free text, trying abbreviations, then full names, then botanical names, and
// gives 0 if none fits. Only whole matches count: "OK" and "Quercus" give 13, "oak" gives 0.
// Unlike defCodeFromName it gives 398 for OPEN and 0 for UNKNOWN.
int speciesCodeFromText(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  // Past this test there is at least one character that is not a blank, so the search for the last
  // one cannot fail.
  if (first == std::string::npos) return 0;
  const std::string t = upper(text.substr(first, text.find_last_not_of(" \t") - first + 1));
  // These two abbreviations have no row in the table, so the other function's fixed answers are
  // used.
  if (t == "NBL" || t == "OG") return defCodeFromName(t);
  // species and land covers only: the codes from 400 on are themes, not what grows
  for (const auto& s : speciesNames)
    if (s.code > 0 && s.code < 400 && s.abbreviation[0] && t == s.abbreviation) return s.code;
  // A second pass, so that an abbreviation anywhere in the table goes before a full name.
  for (const auto& s : speciesNames)
    if (s.code > 0 && s.code < 400 && s.name[0] && t == upper(s.name)) return s.code;
  // One code may stand under several botanical names: "Pinus nigra" and "Pinus nigra subsp.
  // laricio" both give 3.
  for (const auto& [code, name] : botanicalNames)
    if (t == upper(name)) return code;
  return 0;
}

// Management codes 520 to 600 have no rows and are numbered from 1: 520 gives MAN1 and 600 gives
// MAN81. Other codes without a row, and rows without an abbreviation, give an empty string.
std::string rawNameFromCode(int code) {
  if (code >= 520 && code <= 600) return "MAN" + std::to_string(code - 519);
  const TspeciesName* s = findCode(code);
  return s ? s->abbreviation : "";
}

// Taking off 500 leads to the management codes from 20 on: 521 becomes 21, "Long-term", and 525
// becomes 25, "Management 6", the same number as in MAN6.
std::string FullNamefromCode(int code) {
  if (code >= 520 && code <= 600) return defManageShortName(code - 500);
  const TspeciesName* s = findCode(code);
  return s ? s->name : "";
}

// Reduces the long species list to the few codes that stand in for the others, so that a species
// without its own data can borrow that of a related one; defTreeCodeColour does this for colours.
// Negative codes come back as they are.
int defAlternateCode(int code) {
  if (code < 0) return code;
  switch (code) {
    case 0: case 1: case 2: case 5: case 6: case 8: case 13: case 15:
    case 395: case 396: case 398: case 399:
      return code;
    case 3: case 4: case 10: case 16: return 2;
    case 7: return 6;
    case 9: return 1;
    case 11: case 12: return 8;
    case 14: return 13;
    default: break;
  }
  // The range lists do not overlap, so their order does not matter among themselves. A new species
  // code has to be added to one of them, or it falls through to the last line.
  if (inRanges(code, {{200, 209}, {212, 214}, {227, 230}, {232, 240}, {257, 258}, {268, 268}})) return 15;
  if (inRanges(code, {{210, 211}, {215, 226}, {231, 231}, {241, 254}, {265, 267}, {269, 269}, {271, 279}}))
    return 13;
  if (code == 255 || code == speciesMixedBroadleaves || code == speciesNativeBroadleaves || code == 321)
    return speciesMixedBroadleaves;
  if (inRanges(code, {{259, 261}, {263, 264}, {270, 270}, {280, 284}, {295, 313}})) return 2;
  if (inRanges(code, {{285, 290}, {314, 315}})) return 8;
  if (code == 291 || code == 292) return 6;
  if (code == speciesOtherConifers || code == speciesMixedConifers) return speciesMixedConifers;
  if (code >= 316 && code <= 318) return 1;
  if (code == 319) return 5;
  // Whatever no rule has claimed is treated as code 1, for instance 262, which lies in a gap
  // between the ranges.
  return 1;
}

bool isMixed(int code) {
  return code == speciesMixedBroadleaves || code == speciesOtherConifers || code == speciesMixedConifers ||
         code == speciesNativeBroadleaves || code == speciesBroadleaf || code == speciesConifer;
}

// Takes the result of defAlternateCode, not a raw species code: 208 is answered false here, while
// its alternate code 15 is answered true.
bool isBroadLeaf(int alternatecode) {
  return alternatecode == 13 || alternatecode == 14 || alternatecode == 15 || alternatecode == speciesMixedBroadleaves;
}

// Sets the least and greatest yield class of a code. All the bounds are even, which defYieldClass
// relies on when it climbs in steps of two.
bool yieldclasses(int code, int& min, int& max) {
  auto set = [&](int a, int b) {
    min = a;
    max = b;
    return true;
  };
  switch (code) {
    case 1: return set(6, 24);
    case 2: case 4: case 7: case 16: return set(4, 14);
    case 3: return set(6, 20);
    case 5: return set(6, 22);
    case 6: case 15: return set(4, 12);
    case 8: return set(10, 24);
    case 9: case 10: return set(12, 24);
    case 11: return set(14, 30);
    case 12: return set(12, 22);
    case 13: return set(4, 8);
    case 14: case 256: return set(4, 10);
    case 294: return set(6, 24);
    default:
      // The bounds are filled in here as well, so a caller may ignore the result; false only tells
      // that the range is a general one.
      min = 6;
      max = 12;
      return false;
  }
}

// Climbs from the least class in twos until it reaches the middle, so the result is an even class
// at or just above it. Code 1 has 6 to 24 with the middle at 15 and gives 16; code 13 has 4 to 8
// and gives 6.
int defYieldClass(int alternateCode) {
  int least = 0, greatest = 0;
  yieldclasses(alternateCode, least, greatest);
  int v = least;
  while (v < (least + greatest) / 2) v += 2;
  return v;
}

// The codes here are a small numbering of land cover kinds, shared with defGetSchematicName, and
// not species codes: 1 is broadleaved here and Sitka spruce in the species table.
TColor defgetSchematicColour(int code) {
  switch (code) {
    case 0: return RGB(255, 255, 64);
    case 1: return RGB(181, 84, 0);
    case 2: return RGB(5, 135, 0);
    case 3: return RGB(128, 255, 0);
    case 4: return RGB(180, 255, 0);
    case 5: return RGB(80, 160, 0);
    case 6: return RGB(160, 160, 160);
    default: return RGB(225, 225, 225);
  }
}

std::string defGetSchematicName(int code) {
  switch (code) {
    case 0: return "open ground";
    case 1: return "broadleaved";
    case 2: return "conifer";
    case 3: return "mixed";
    case 4: return "mixed mainly broadleaved";
    case 5: return "mixed mainly conifer";
    case 6: return "felled";
    default: return "";
  }
}

// Uses the same numbering as defgetSchematicColour, with a colour for 7 as well. The colours in
// the switch are not the final ones, since all but that of code 0 go through fadeByte below.
void schematicNaturalColour(int code, uint8_t& r, uint8_t& g, uint8_t& b) {
  switch (code) {
    // Returns instead of breaking, so open ground keeps exactly this colour and skips the fading.
    case 0: set3(r, g, b, 145, 215, 130); return;
    case 1: set3(r, g, b, 45, 185, 0); break;
    case 2: set3(r, g, b, 90, 170, 110); break;
    case 3: set3(r, g, b, 128, 255, 80); break;
    case 4: set3(r, g, b, 85, 255, 40); break;
    case 5: set3(r, g, b, 65, 200, 20); break;
    case 6: set3(r, g, b, 200, 180, 160); break;
    case 7: set3(r, g, b, 180, 255, 180); break;
    default: set3(r, g, b, 225, 225, 225); break;
  }
  r = fadeByte(r, 128, 20);
  g = fadeByte(g, 128, 20);
  b = fadeByte(b, 128, 20);
}

// Upper limits belong to the band: 10 gives 0, 11 gives 1, 60 gives 3 and 61 gives 4. A negative
// age gives -1, which defAgeColourByBand paints white.
int defAgeBand(int age) {
  if (age < 0) return -1;
  if (age <= 10) return 0;
  if (age <= 20) return 1;
  if (age <= 40) return 2;
  if (age <= 60) return 3;
  return 4;
}

void defAgeColourByBand(int band, uint8_t& r, uint8_t& g, uint8_t& b) {
  switch (band) {
    case 0: set3(r, g, b, 0, 255, 0); break;
    case 1: set3(r, g, b, 0, 128, 0); break;
    case 2: set3(r, g, b, 128, 128, 0); break;
    case 3: set3(r, g, b, 128, 0, 0); break;
    default:
      // Separates the -1 of defAgeBand from band 4, the oldest, which has no case of its own and
      // gets the dark grey.
      if (band < 0) set3(r, g, b, 255, 255, 255);
      else set3(r, g, b, 80, 80, 80);
  }
}

// Looks for the code's own colour first, then for that of its alternate code, and ends in grey.
// Ash, 208, has its own colour although its alternate is 15; alder, 204, borrows that of 15. A
// negative code has no alternate and becomes grey.
void defTreeCodeColour(int code, uint8_t& r, uint8_t& g, uint8_t& b) {
  // Sets the three bytes only when it returns true, so the calls can be tried one after another.
  auto listed = [&](int c) {
    switch (c) {
      case 0: set3(r, g, b, 255, 255, 0); return true;
      case 1: set3(r, g, b, 0, 132, 168); return true;
      case 2: set3(r, g, b, 38, 115, 0); return true;
      case 4: set3(r, g, b, 112, 168, 0); return true;
      case 5: set3(r, g, b, 115, 178, 255); return true;
      case 6: set3(r, g, b, 255, 170, 0); return true;
      case 8: set3(r, g, b, 209, 255, 115); return true;
      case 13: set3(r, g, b, 115, 0, 76); return true;
      case 14: set3(r, g, b, 255, 85, 0); return true;
      case 15: set3(r, g, b, 255, 190, 190); return true;
      case 208: set3(r, g, b, 255, 235, 175); return true;
      case 256: set3(r, g, b, 168, 112, 0); return true;
      case 294: set3(r, g, b, 0, 38, 115); return true;
      case 395: set3(r, g, b, 181, 84, 0); return true;
      case 396: set3(r, g, b, 5, 135, 0); return true;
      case 398: set3(r, g, b, 255, 255, 64); return true;
      case 399: set3(r, g, b, 100, 70, 50); return true;
      default: return false;
    }
  };
  if (listed(code)) return;
  if (listed(defAlternateCode(code))) return;
  set3(r, g, b, 160, 160, 160);
}

// Phases 1 to 7 each span five years, worked out from the number: phase 3 reads "11 to 15 years".
// From 20 on the numbers are kinds of treatment and not periods, and a number without a name gives
// an empty string.
std::string defFellingName(int phase) {
  if (phase == 0) return "unclassified";
  if (phase >= 1 && phase <= 7)
    return "phase " + std::to_string(phase) + " (" + std::to_string(5 * phase - 4) + " to " +
           std::to_string(5 * phase) + " years)";
  switch (phase) {
    case 8: return "phase 8 and above (41 years and more)";
    case 20: return "reserve";
    case 21: return "long term retention";
    case 22: return "liss - low impact siliviculture systems";
    case 23: return "minimum intervention";
    case 24: return "open ground";
    case 25: return "second crop";
    case 26: return "retain";
    case 27: return "felled";
    case 31: return "non-crop";
    default: return "";
  }
}

// Phases without a case here, among them 20 to 24, 26 and 31, share the dark purple, so their
// colours cannot be told apart although defFellingName names them separately.
void defFellingColourByPhase(int phase, uint8_t& r, uint8_t& g, uint8_t& b) {
  switch (phase) {
    case 0: set3(r, g, b, 255, 255, 255); break;
    case 1: set3(r, g, b, 255, 0, 0); break;
    case 2: set3(r, g, b, 255, 170, 0); break;
    case 3: set3(r, g, b, 255, 255, 0); break;
    case 4: set3(r, g, b, 85, 255, 0); break;
    case 5: set3(r, g, b, 38, 115, 0); break;
    case 6: set3(r, g, b, 0, 132, 168); break;
    case 7: set3(r, g, b, 115, 76, 0); break;
    case 8: set3(r, g, b, 190, 232, 255); break;
    case 25: set3(r, g, b, 250, 255, 179); break;
    case 27: set3(r, g, b, 220, 220, 220); break;
    default: set3(r, g, b, 76, 0, 115); break;
  }
}

// Bands count from 0, so 0 is A and 8 is I; anything above 8 is also I. The limit has to match the
// nine colours of defDensityColour.
std::string defDensityName(int band) {
  if (band > 8) band = 8;
  return std::string("band ") + static_cast<char>('A' + band);
}

// A negative band leaves r, g and b untouched, so the caller's own values remain and must have
// been set before.
void defDensityColour(int band, uint8_t& r, uint8_t& g, uint8_t& b) {
  if (band < 0) return;
  // The table has nine rows, so a higher band takes the last one and does not read past the end.
  if (band > 8) band = 8;
  static const uint8_t c[9][3] = {{255, 181, 255}, {255, 128, 255}, {128, 128, 0}, {64, 128, 0}, {64, 192, 0},
                                  {85, 255, 0},    {255, 255, 0},   {255, 145, 128}, {255, 0, 0}};
  set3(r, g, b, c[band][0], c[band][1], c[band][2]);
}

// Codes 0 to 8 and 25 have the same colours as those phases in defFellingColourByPhase. The values
// are written out in both places, so a change to one needs the other changed as well.
TColor defManageColour(int code) {
  switch (code) {
    case 0: case 30: return RGB(255, 255, 255);
    case 1: return RGB(255, 0, 0);
    case 2: return RGB(255, 170, 0);
    case 3: return RGB(255, 255, 0);
    case 4: return RGB(85, 255, 0);
    case 5: return RGB(38, 115, 0);
    case 6: return RGB(0, 132, 168);
    case 7: return RGB(115, 76, 0);
    case 8: return RGB(190, 232, 255);
    case 20: return RGB(0, 38, 115);
    case 21: return RGB(76, 0, 115);
    case 22: return RGB(194, 158, 215);
    case 23: return RGB(166, 34, 133);
    case 24: return RGB(240, 240, 200);
    case 25: return RGB(250, 255, 179);
    case 99: return RGB(200, 200, 200);
    default: return RGB(190, 210, 255);
  }
}

// Codes without a name are numbered from 20 on: 20 gives "Management 1" and 25 gives "Management
// 6". FullNamefromCode relies on this for its codes from 520.
std::string defManageShortName(int code) {
  switch (code) {
    case 21: return "Long-term";
    case 22: return "LISS";
    case 23: return "Minimum intervention";
    case 24: return "Open ground";
    case 30: return "crop";
    default: return "Management " + std::to_string(code - 19);
  }
}

// These codes are a third numbering, apart from the species and the management codes: 5 is open
// land here. Numbers not in use, such as 2 to 4 and 11, give an empty string.
std::string ForesterName(int code) {
  switch (code) {
    case 1: return "clearfell";
    case 5: return "open land";
    case 6: return "open land with seed trees";
    case 7: return "LISS - strip shelterwood";
    case 8: return "LISS - group shelterwood";
    case 9: return "LISS - uniform shelterwood";
    case 10: return "LISS - irregular shelterwood";
    case 12: return "LISS - group selection";
    case 13: return "LISS - single tree selection";
    case 14: return "minimum intervetion";
    case 15: return "minimum intervetion (nature reserve)";
    case 16: return "coppice";
    case 17: return "coppice with standards";
    case 18: return "pollard coppice";
    case 19: return "long term retention";
    case 99: return "unassigned";
    default: return "";
  }
}

// Has a case for the same codes as ForesterName, so a code added to one belongs in the other too;
// the rest share a pale grey.
TColor defForesterColour(int code) {
  switch (code) {
    case 1: return RGB(204, 204, 204);
    case 5: return RGB(36, 40, 171);
    case 6: return RGB(60, 176, 56);
    case 7: return RGB(39, 136, 156);
    case 8: return RGB(148, 41, 107);
    case 9: return RGB(131, 140, 48);
    case 10: return RGB(61, 65, 135);
    case 12: return RGB(34, 130, 82);
    case 13: return RGB(131, 58, 171);
    case 14: return RGB(168, 62, 73);
    case 15: return RGB(37, 107, 168);
    case 16: return RGB(76, 230, 0);
    case 17: return RGB(65, 171, 157);
    case 18: return RGB(173, 134, 78);
    case 19: return RGB(82, 130, 27);
    case 99: return RGB(255, 0, 0);
    default: return RGB(220, 220, 220);
  }
}

// Turns a position into a repeatable percentage from the digits after the first decimal place: x =
// 12.34 and y = 5.67 leave 0.4 and 0.7, whose mean 0.55 gives 55. Positive positions give 0 up to
// just under 100. TtreeProfileDraw::place compares it with the multi-stem share, so a change here
// would change which trees have several stems.
double CoordPercent(double x, double y) { return frac((frac(10 * x) + frac(10 * y)) / 2) * 100; }
