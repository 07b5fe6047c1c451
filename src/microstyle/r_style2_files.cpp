// Reading and writing the micro-style library: section text, CSV and the older "[styles]"
// text (also reached from binary .stl files through their converter).
#include "microstyle/r_style2_library.h"

#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "raster/r_Font.h"
#include "services/r_base_ini.h"
#include "services/r_colour.h"
#include "services/r_wait.h"
#include "storage/r_csv.h"
#include "styles/r_QV3.h"
#include "styles/r_fancyStyle.h"
#include "vector/r_Dra.h"
#include "vector/r_Dra_symbols.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>

namespace {

// Uids are kept modulo this and then get uidOffset() of the item's type added, so the number in a
// file does not depend on the type. Both section readers and saveToIni rely on the same split.
constexpr uint32_t billion = 1000000000u;

// The extension in lower case without its dot, so "Old.CSV" gives "csv". A dot that stands before
// the last slash belongs to a folder: "set.v2/legend" gives an empty string, which matches none of
// the callers' branches.
std::string lowerExt(const std::string& filename) {
  const size_t slash = filename.find_last_of("/\\");
  const size_t dot = filename.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return lowerAscii(filename.substr(dot + 1));
}

// the four type words as written (the CSV reader lowers its enumeration word first)
int32_t typeFromWord(const std::string& s) {
  // The comparison is exact, so "Point" gives -1. Callers test for a result above 0 and each
  // chooses its own fallback: readSectionText leaves the type as it is, readIni takes polygon and
  // loadfromCSV takes 0.
  if (s == "point") return obPoint;
  if (s == "line") return obLine;
  if (s == "polygon") return obPolygon;
  if (s == "text") return obText;
  return -1;
}

// The reverse of typeFromWord. A type outside the four gives an empty word, and saveToIni then
// leaves the "type" line out.
std::string wordOfType(int32_t t) {
  switch (t) {
    case obPoint: return "point";
    case obLine: return "line";
    case obPolygon: return "polygon";
    case obText: return "text";
    default: return {};
  }
}

// a code's value as text by its kind; csv leaves object types (kind 90) empty
std::string valueToText(int32_t code, int32_t value, bool csv) {
  // Must stay the mirror of textToValue, kind by kind, or a saved CSV reads back differently.
  // Reals are held as hundredths: 250 is written as 2.5 and read back as 250.
  const int32_t kind = codeType(code);
  switch (kind) {
    case ckInteger: return std::to_string(value);
    case ckYesNo: return value == 1 ? "yes" : "no";
    case ckReal: return Tos::DoubleToStrUK(2, value / 100.0);
    case ckFont: return fontman ? fontman->fontnameFromId(value) : std::string();
    default:
      if (kind >= (csv ? ckFillList : ckObjectList) && kind <= ckLabelList) return codeToEnumerationStr(kind, value);
      return {};
  }
}

int32_t textToValue(int32_t code, const std::string& text, bool csv) {
  // The kind of the code, not the look of the text, decides the reading. With csv set,
  // whole-number text that does not parse is tried as a colour name; without it the same text
  // gives 0, which is why loadfrom4 handles its colour properties before calling here.
  const int32_t kind = codeType(code);
  switch (kind) {
    case ckInteger: {
      int32_t v = 0;
      if (Tos::StrToInt(text, v)) return v;
      return csv ? colourFromName(text) : 0;
    }
    case ckYesNo: return text == "yes" ? 1 : 0;
    // Rounded and not cut, because the product can fall just short of the whole number: 0.29 * 100
    // is 28.999999999999996 in a double, which a plain cast would turn into 28 instead of 29.
    case ckReal: return static_cast<int32_t>(std::nearbyint(Tos::StrToDoubleUK(text) * 100));
    case ckFont: return fontman ? fontman->fontID(text) : TfontMan::fontIdOf(text);
    default:
      if (kind >= ckObjectList && kind <= ckLabelList) return EnumerationStrToCode(kind, text);
      return 0;
  }
}

// a line of the codes: "code,value" pairs separated by blanks; every pair it holds is read,
// pieces that are not two whole numbers are passed over
Tpoints parseCodes(const std::string& text) {
  // The outer loop takes one blank-separated piece at a time. Trailing blanks leave an empty
  // piece, which has no comma and is dropped, so the loop still ends. Order and repeated codes are
  // kept as written.
  Tpoints out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    size_t j = text.find(' ', i);
    if (j == std::string::npos) j = text.size();
    const std::string pair = text.substr(i, j - i);
    i = j;
    const size_t comma = pair.find(',');
    if (comma == std::string::npos) continue;
    int32_t c = 0, v = 0;
    if (!Tos::StrToInt(pair.substr(0, comma), c) || !Tos::StrToInt(pair.substr(comma + 1), v)) continue;
    // Codes above 100000 are brought back to their last five digits, so "104113,7" is stored as
    // code 4113 with value 7, while "4113,7" passes unchanged.
    out.push_back(TPoint{c > 100000 ? c % 100000 : c, v});
  }
  return out;
}

// the file's lines, UTF-8 or else read as Windows-1252
bool readLines(const std::string& filename, TStringList& lines) { return lines.loadFromFile(filename); }

// lines ending CR LF; the list writes beside the target and renames over it, so a failed
// save leaves the old file whole
bool writeLines(const std::string& filename, TStringList& lines) {
  lines.lineBreak = "\r\n";
  return lines.saveToFile(filename);
}

// the "code=definition" line of a symbol code in a list, empty when absent
std::string symbolLine(TcustomSymbols* list, int32_t code) {
  // Returns the whole line and not just the definition, so saveToIni can add the result to a
  // "symbols" section as it stands. An empty result covers both a null list and an unknown code.
  if (!list) return {};
  const std::string key = std::to_string(code);
  for (int i = 0; i < list->count(); ++i)
    if (list->name(i) == key) return list->line(i);
  return {};
}

}  // namespace

// Tells the two layouts of a .geo file apart by its second byte: 'v' means 4, which doloadfromfile
// sends to loadfrom4, and 5 goes to readSectionText. A file that cannot be opened, is not a
// regular file or is shorter than two bytes counts as 5.
int TmicroLibrary::geoVersion(const std::string& filename) {
  if (notARegularFile(filename)) return 5;
  std::ifstream in(filename, std::ios::binary);
  if (!in) return 5;
  char b[2] = {0, 0};
  in.read(b, 2);
  return in.gcount() == 2 && b[1] == 'v' ? 4 : 5;
}

// Empties the library, then picks a reader: the ini object when one is given, otherwise by the
// file's extension. With an ini the filename is not used for reading, and fname and the changed
// mark stay as they are after the clear.
void TmicroLibrary::doloadfromfile(const std::string& filename, TQVini* ini) {
  setproc("doLoadfromFile");
  clear();
  // a reader that meets a value it cannot take ends the load with an error: the library keeps
  // what was read, and neither the file name nor a cleared changed mark says it was loaded
  try {
    if (ini) {
      readIni(*ini);
    } else {
      const std::string ext = lowerExt(filename);
      if (ext == "ini" || ext == "styles" || ext == "legend" || (ext == "geo" && geoVersion(filename) == 5)) {
        readSectionText(filename);
      } else if (ext == "qvstyles" || ext == "geo") {
        // loadfrom4 clears the symbol list it is handed, so it gets a temporary one and not the
        // current set. With standalone false it leaves out symbols whose code the current set
        // already has, so the append below adds just new codes.
        auto temp = TcustomSymbols::createEmpty();
        loadfrom4(filename, temp.get(), false);
        if (temp->count() > 0)
          if (TcustomSymbols* sss = getSSS()) sss->append(*temp);
      } else if (ext == "stl") {
        loadfrom3(filename);
      } else if (ext == "csv") {
        loadfromCSV(filename);
      }
    }
    recount();
    if (!ini) {
      fname = filename;
      changed = false;
    }
  } catch (const std::exception& e) {
    log(std::string("load ended: ") + e.what());
  }
  setproc("");
}

// Reads the same lines twice: first through a TQVini for the symbols, then line by line for the
// legend settings and items. The file's folder is kept because the style file names inside may be
// stored as tokens relative to it.
bool TmicroLibrary::readSectionText(const std::string& filename) {
  TStringList lines;
  if (!readLines(filename, lines)) return false;
  const std::string folder = Tos::ExtractFilePath(filename);

  // the library's own symbols
  {
    TQVini symIni(lines);
    intStyleSetSymbols->clear();
    intStyleSetSymbols->loadfromini(symIni);
    // Option 1 turns into 0 as soon as the file brings symbols of its own. Option 2, where
    // saveToIni writes the name of a symbol file as well, is left alone.
    if (intStyleSetSymbols->count() > 0 && symbolsOption == 1) symbolsOption = 0;
  }

  enum { none, legend, style } where = none;
  TmicroLibraryItem* cur = nullptr;
  for (int i = 0; i < lines.count(); ++i) {
    const std::string& line = lines[i];
    if (!line.empty() && line[0] == '[') {
      // The name is the line without its first and last character. Up to four characters start an
      // item, whether or not they are digits; "legend" selects the legend keys; longer names such
      // as "symbols" or "fonts" turn the scan off until the next header.
      const std::string name = line.size() >= 2 ? line.substr(1, line.size() - 2) : std::string();
      cur = nullptr;
      if (name.size() <= 4) {
        cur = getItem(add());
        // A section without a "style number" line thus ends with 0, the same default that readIni
        // uses.
        cur->UserStyleNum = 0;
        where = style;
      } else {
        where = name == "legend" ? legend : none;
      }
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string keyPart = line.substr(0, eq);
    const std::string key = Tos::GetnextEx(keyPart, '\0');
    // Only the first "=" splits the line, so a value may hold more of them: "name=a=b" gives the
    // name "a=b".
    const std::string value = Tos::Trim(line.substr(eq + 1));
    if (where == legend) {
      // A legend key that is absent leaves its field as it was when the scan began, whereas
      // readIni supplies a default for each key.
      if (key == "column width") legColumnWidth = Tos::StrToDoubleUK(value);
      else if (key == "patch width") legPatchWidth = Tos::StrToDoubleUK(value);
      else if (key == "font") legFont = value;
      else if (key == "font size") legFontSize = Tos::StrToDoubleUK(value);
      else if (key == "title font size" || key == "title size") legTitleSize = Tos::StrToDoubleUK(value);
      else if (key == "vertical space") legSpace = Tos::StrToDoubleUK(value);
      else if (key == "title") legTitle = value;
      else if (key == "title font") legTitleFont = value;
      else if (key == "title bold") legTitleBold = value == "yes";
      else if (key == "title italic") legTitleItalic = value == "yes";
      else if (key == "title colour") legTitleColour = Tos::StrToInt(value);
      else if (key == "item height") defaultLegendItemHeight = Tos::StrToDoubleUK(value);
      else if (key == "with labels") suppresslegendLabels = value == "no";
    } else if (where == style && cur) {
      // The type has to come before the uid in a section, because the uid line below adds the
      // offset of the type known at that moment. saveToIni writes them in this order.
      if (key == "type") {
        const int32_t t = typeFromWord(value);
        if (t > 0) cur->obtype = t;
      } else if (key == "uid") {
        uint32_t u = 0;
        // a uid that is not a number ends the load; what was read so far stays
        if (!Tos::StrToCardinal(value, u)) throw std::runtime_error("uid not a number: " + value);
        // The remainder drops whatever part above a billion the file holds before the offset goes
        // on: 1000000007 counts as 7 plus the type's offset.
        cur->uid = u % billion + uidOffset(cur->obtype);
      } else if (key == "name") cur->name = value;
      else if (key == "notes") cur->notes = value;
      else if (key == "category") cur->category = value;
      else if (key == "style number") cur->UserStyleNum = Tos::StrToInt(value) % 10000;
      else if (key == "height") cur->heightmm = Tos::StrToDoubleUK(value);
      else if (key == "gap") cur->legGap = Tos::StrToDoubleUK(value);
      else if (key == "border") cur->legBorder = Tos::StrToInt(value);
      else if (key == "with line") cur->withLine = value == "yes";
      else if (key == "with break") cur->withBreak = value == "yes";
      else if (key == "label") cur->legLabel = value;
      else if (key == "legend name") cur->legName = value;
      else if (key == "legend style file") cur->legStylefile = os ? os->detoken(folder, value) : value;
      else if (key == "legend auto update") cur->legAutoUpdate = value == "yes";
      else if (key == "codes") cur->codes = parseCodes(value);
    }
  }
  return true;
}

// Takes the same sections as readSectionText but through an ini object, so keys are looked up by
// name and their order within a section does not matter. Here each uid also goes through checkUid
// before the item receives it.
void TmicroLibrary::readIni(TQVini& ini) {
  intStyleSetSymbols->clear();
  intStyleSetSymbols->loadfromini(ini);
  if (intStyleSetSymbols->count() > 0 && symbolsOption == 1) symbolsOption = 0;
  TStringList sections;
  ini.ReadSections(sections);
  for (int s = 0; s < sections.count(); ++s) {
    const std::string sec = sections[s];
    if (sec == "legend") {
      // The defaults in this method must agree with the values that saveToIni leaves out. For
      // example, a title size of 3.5 is not written, so an absent key has to read as 3.5; changing
      // one side alone alters libraries already saved.
      legColumnWidth = ini.readFloatUK(sec, "column width", 70);
      legPatchWidth = ini.readFloatUK(sec, "patch width", 20);
      legFont = ini.readString(sec, "font", "Arial");
      legFontSize = ini.readFloatUK(sec, "font size", 2.5);
      legTitleSize = ini.readFloatUK(sec, "title font size", 3.5);
      legSpace = ini.readFloatUK(sec, "vertical space", 0);
      legTitle = ini.readString(sec, "title", "");
      legTitleFont = ini.readString(sec, "title font", "Arial");
      legTitleBold = ini.readString(sec, "title bold", "no") == "yes";
      legTitleItalic = ini.readString(sec, "title italic", "no") == "yes";
      legTitleColour = ini.readInteger(sec, "title colour", 0);
      defaultLegendItemHeight = ini.readFloatUK(sec, "item height", 0);
      suppresslegendLabels = ini.readString(sec, "with labels", "yes") == "no";
      continue;
    }
    int32_t secNumber = 0;
    // The number itself is not used; parsing it just shows that the section is an item. A short
    // name that is not a number is passed over here, while readSectionText would take it as an
    // item.
    if (!(sec.size() <= 4 && Tos::StrToInt(sec, secNumber))) continue;
    TmicroLibraryItem& it = *getItem(add());
    const int32_t t = typeFromWord(ini.readString(sec, "type", "polygon"));
    it.obtype = t > 0 ? t : obPolygon;
    // a missing uid is a random one; one that is there but not a number reads as 0, which
    // checkUid replaces where it is 0 with its type's offset too
    uint32_t u = 0;
    if (!ini.valueExists(sec, "uid")) u = 1 + uidGen_() % (billion - 2);
    else if (!Tos::StrToCardinal(Tos::Trim(ini.readString(sec, "uid", "")), u)) u = 0;
    // A random number from above lies between 1 and 999999998, so the remainder leaves it
    // unchanged and it cannot be 0. The offset needs the type, which is why obtype is settled
    // first.
    uint32_t uid = u % billion + uidOffset(it.obtype);
    it.uid = 0;   // not yet a holder of any uid while checking
    checkUid(uid, it.obtype);
    it.uid = uid;
    it.name = ini.readString(sec, "name", "");
    it.notes = ini.readString(sec, "notes", "");
    it.category = ini.readString(sec, "category", "");
    it.UserStyleNum = ini.readInteger(sec, "style number", 0);
    it.heightmm = ini.readFloatUK(sec, "height", 12);
    it.legGap = ini.readFloatUK(sec, "gap", 0);
    it.legBorder = ini.readInteger(sec, "border", 1);
    it.withLine = ini.readString(sec, "with line", "no") == "yes";
    it.withBreak = ini.readString(sec, "with break", "no") == "yes";
    it.legLabel = ini.readString(sec, "label", "Abc");
    it.legName = ini.readString(sec, "legend name", "");
    it.legStylefile = ini.readFilename(sec, "legend style file", "");
    it.legAutoUpdate = ini.readString(sec, "legend auto update", "yes") == "yes";
    it.codes = parseCodes(ini.readString(sec, "codes", ""));
  }
}

// ---------------------------------------------------------------- writing

bool TmicroLibrary::savetofile(const std::string& filename, const TiList* indices) {
  const std::string ext = lowerExt(filename);
  if (ext == "ini" || ext == "styles" || ext == "legend") return saveToIni(nullptr, filename, nullptr, indices);
  if (ext == "csv") return saveToCSV(filename, indices);
  return false;
}

// Builds every section in memory first and then writes them either into the given ini or, when ini
// is null, as a text file at filename. Symbol definitions and font names used by the saved items
// are gathered on the way and become sections after the items. The symbols argument is a second
// place to look for definitions that the current set lacks.
bool TmicroLibrary::saveToIni(TQVini* ini, const std::string& filename, TcustomSymbols* symbols,
                              const TiList* indices) {
  setproc("SaveToIni");
  log("savetoini a");
  std::vector<std::pair<std::string, TStringList>> sections;
  size_t ownSymbolsAt = std::string::npos;
  // The returned reference points into the vector, so it holds only until the next call of
  // section(), which may move the elements. Each block therefore finishes with its section before
  // it opens another.
  auto section = [&](const std::string& name) -> TStringList& {
    sections.emplace_back(name, TStringList());
    return sections.back().second;
  };
  // Style and symbol file names are turned into tokens relative to this folder; readSectionText
  // undoes that with the folder of the file it reads.
  const std::string targetFolder = Tos::ExtractFilePath(ini ? ini->filename() : filename);

  TStringList& leg = section("legend");
  leg.add("column width=" + Tos::DoubleToStrUK(2, legColumnWidth));
  leg.add("patch width=" + Tos::DoubleToStrUK(2, legPatchWidth));
  leg.add("font=" + legFont);
  leg.add("font size=" + Tos::DoubleToStrUK(2, legFontSize));
  // From here on a setting is written only when it differs from the default that readIni assumes
  // for an absent key.
  if (legTitleSize != 3.5) leg.add("title font size=" + Tos::DoubleToStrUK(2, legTitleSize));
  if (legSpace != 0) leg.add("vertical space=" + Tos::DoubleToStrUK(2, legSpace));
  if (!legTitle.empty()) leg.add("title=" + legTitle);
  if (legTitleFont != "Arial") leg.add("title font=" + legTitleFont);
  if (legTitleBold) leg.add("title bold=yes");
  if (legTitleItalic) leg.add("title italic=yes");
  if (legTitleColour != 0) leg.add("title colour=" + std::to_string(legTitleColour));
  if (defaultLegendItemHeight > 0) leg.add("item height=" + Tos::DoubleToStrUK(2, defaultLegendItemHeight));
  if (suppresslegendLabels) leg.add("with labels=no");

  if (symbolsOption == 0 || symbolsOption == 1) {
    if (intStyleSetSymbols->count() > 0) {
      TStringList& s = section("symbols");
      for (int i = 0; i < intStyleSetSymbols->count(); ++i) s.add(intStyleSetSymbols->line(i));
    }
  } else if (symbolsOption == 2) {
    // into an ini the file name and the own lines go into the ini's own "symbols" section
    // (see the write below); into a text file they make the section
    if (ini) ownSymbolsAt = sections.size();
    // The index was taken before this call because section() appends: the size at that point is
    // the position this section receives.
    TStringList& s = section("symbols");
    if (!ini) s.add("filename=" + (os ? os->enToken(targetFolder, symbolsFile) : symbolsFile));
    for (int i = 0; i < intStyleSetSymbols->count(); ++i) s.add(intStyleSetSymbols->line(i));
  }

  log("savetoini b");
  TStringList collectedSymbols, fonts;
  std::set<int32_t> symbolCodes;
  TcustomSymbols* current = getSSS();
  int running = 0;
  for (int i = firstUserIndex(); i < getcount(); ++i) {
    // The indices are positions in the whole library, not counted from firstUserIndex(), so an
    // index below that start has no effect.
    if (indices && std::find(indices->begin(), indices->end(), i) == indices->end()) continue;
    const TmicroLibraryItem& it = *a[static_cast<size_t>(i)];
    // Declared outside the try so that the handler can log which code pair was being written.
    size_t pairIndex = 0;
    try {
      // Sections are numbered by the running count and not by library position, so saving
      // positions 7 and 9 gives "[0]" and "[1]".
      TStringList& s = section(std::to_string(running));
      const std::string tw = wordOfType(it.obtype);
      if (!tw.empty()) s.add("type=" + tw);
      // The type's offset is left out; the readers add it again from the "type" line above.
      s.add("uid=" + std::to_string(it.uid % billion));
      s.add("name=" + it.name);
      if (!it.notes.empty()) s.add("notes=" + it.notes);
      if (!it.category.empty()) s.add("category=" + it.category);
      if (it.UserStyleNum != -1) s.add("style number=" + std::to_string(it.UserStyleNum));
      if (it.heightmm != 12) s.add("height=" + Tos::DoubleToStrUK(6, it.heightmm));
      if (it.legGap != 0) s.add("gap=" + Tos::DoubleToStrUK(6, it.legGap));
      if (it.legBorder != 1) s.add("border=" + std::to_string(it.legBorder));
      if (it.withLine) s.add("with line=yes");
      if (it.withBreak) s.add("with break=yes");
      if (it.legLabel != "Abc") s.add("label=" + it.legLabel);
      if (!it.legName.empty()) s.add("legend name=" + it.legName);
      if (!it.legStylefile.empty()) {
        s.add("legend style file=" +
              (ini ? ini->enToken(it.legStylefile) : (os ? os->enToken(targetFolder, it.legStylefile) : it.legStylefile)));
        // Written together with a style file and not otherwise. Without one, readIni falls back to
        // "yes".
        s.add(std::string("legend auto update=") + (it.legAutoUpdate ? "yes" : "no"));
      }
      std::string codes;
      for (pairIndex = 0; pairIndex < it.codes.size(); ++pairIndex) {
        const TPoint& p = it.codes[pairIndex];
        // Pairs with code 1 are kept out of the file, so they do not survive a save and reload.
        if (p.x == 1) continue;
        if (!codes.empty()) codes += ' ';
        codes += std::to_string(p.x) + "," + std::to_string(p.y);
        // The values of these codes are symbol codes or font ids, whose meaning lies outside the
        // item. Their definitions or names are collected so that they travel with the file. A code
        // that holds a symbol or a font has to be listed here, or its definition is not saved.
        switch (p.x) {
          case 4113:
          case 5113:
          case 8113:
          case 18113:
          case 19113:
            // The current set is asked before the list passed in, so it wins when both define the
            // code. A code found in neither is not remembered and is looked up again at its next
            // use.
            if (!symbolCodes.count(p.y)) {
              std::string line = symbolLine(current, p.y);
              if (line.empty()) line = symbolLine(symbols, p.y);
              if (!line.empty()) {
                symbolCodes.insert(p.y);
                collectedSymbols.add(line);
              }
            }
            break;
          case 7201:
          case 1201:
          case 8106: {
            // The trailing "=" gives the name the shape of a key with an empty value, as an ini
            // section expects. The item loops of both section readers pass over the "fonts"
            // section.
            const std::string f = (fontman ? fontman->fontnameFromId(p.y) : std::string()) + "=";
            if (fonts.indexOf(f) < 0) fonts.add(f);
            break;
          }
          default: break;
        }
      }
      s.add("codes=" + codes);
      ++running;
    } catch (const std::exception&) {
      log("except item " + std::to_string(i) + " " + std::to_string(running) + " " + std::to_string(pairIndex));
    }
  }
  log("savetoini c");
  if (collectedSymbols.count() > 0) section("symbols") = collectedSymbols;
  if (fonts.count() > 0) section("fonts") = fonts;

  bool written = false;
  if (ini) {
    ini->autoUpdate = false;
    for (size_t k = 0; k < sections.size(); ++k) {
      const auto& [n, l] = sections[k];
      // Compared by position and not by name, since there can be two sections called "symbols":
      // the library's own and the collected one. Only the own section under option 2 takes the
      // path below.
      if (k != ownSymbolsAt) {
        ini->WriteSection(n, &l);
        continue;
      }
      // The file name goes through the ini's own writer, and the own lines are then added to the
      // section instead of replacing it, which would lose the name just written.
      ini->writeFilename("symbols", "filename", symbolsFile);
      TStringList& own = ini->getOrCreateSection("symbols");
      for (int i = 0; i < l.count(); ++i) own.add(l[i]);
    }
    if (!ini->filename().empty()) ini->save();
    written = true;
  } else {
    // The path is checked before anything on disk is touched; an invalid one is reported and the
    // method returns false.
    if (!os || !os->ValidFilename(filename, false)) {
      yo("invalid path: " + filename);
    } else {
      log("valid path");
      if (Tos::FileExists(filename)) {
        log("file exists");
        os->deletefile(filename);
        log("file deleted");
      }
      TStringList out;
      for (auto& [n, l] : sections) {
        out.add("[" + n + "]");
        out.addStrings(l);
        out.add("");
      }
      log("saving to file " + filename);
      written = writeLines(filename, out);
      if (written) log("saved to file");
    }
  }
  setproc("");
  return written;
}

// Writes one row per item and one column per code that any saved item uses. A CSV holds less than
// the section text: uid, notes, category and legend settings are not written, and codes below 100
// are dropped.
bool TmicroLibrary::saveToCSV(const std::string& filename, const TiList* indices) {
  std::vector<const TmicroLibraryItem*> saved;
  for (int i = firstUserIndex(); i < getcount(); ++i)
    if (!indices || std::find(indices->begin(), indices->end(), i) != indices->end())
      saved.push_back(a[static_cast<size_t>(i)].get());
  // The set removes repeats across items and yields the codes in ascending order.
  std::set<int32_t> codeSet;
  for (const TmicroLibraryItem* it : saved)
    for (const TPoint& p : it->codes)
      if (p.x >= 100) codeSet.insert(p.x);
  std::vector<std::pair<std::string, int32_t>> columns;
  for (int32_t c : codeSet) {
    std::string n = codeToStr(c);
    if (n.empty()) YoNumbers("code not recognised", c);
    columns.emplace_back(n, c);
  }
  // Columns are ordered by name. The sort is stable, so names that compare equal keep the
  // ascending code order they had from the set.
  std::stable_sort(columns.begin(), columns.end(),
                   [](const auto& x, const auto& y) { return compareText(x.first, y.first) < 0; });
  TStringList out;
  std::string text = "name,type,number";
  for (auto& [n, c] : columns) text += "," + csv::field(n, true);
  out.add(text);
  for (const TmicroLibraryItem* it : saved) {
    // names and values with commas or quotes are quoted, their quotes doubled
    text = csv::field(it->name) + "," + wordOfType(it->obtype) + "," + std::to_string(it->UserStyleNum % 10000);
    // The comma is added before the search, so an item without the code still gets an empty field
    // and the later columns stay in line. With columns A and B, a line numbered 5 that has just B
    // at "yes" becomes "x,line,5,,yes".
    for (auto& [n, c] : columns) {
      text += ",";
      // If an item holds the same code twice, the first pair is the one written.
      for (const TPoint& p : it->codes)
        if (p.x == c) {
          text += csv::field(valueToText(c, p.y, true));
          break;
        }
    }
    out.add(text);
  }
  return writeLines(filename, out);
}

// ---------------------------------------------------------------- CSV

bool TmicroLibrary::loadfromCSV(const std::string& filename) {
  if (Tos::FileExists(filename) && Tos::FileInUse(filename)) {
    yo("The file is in use elsewhere");
    return false;
  }
  wait(os ? os->wd("general", "importing") : std::string("importing"));
  TStringList lines;
  const bool ok = readLines(filename, lines);
  bool empty = true;
  // Stops at the first line that is not blank. When empty is false the list has at least one line,
  // which the read of lines[0] below depends on.
  for (int li = 0; li < lines.count() && empty; ++li) empty = Tos::Trim(lines[li]).empty();
  if (!ok || empty) {
    waitFree();
    yo("no data found");
    ::log("style library " + filename + " refused: " + (ok ? "it is empty" : "it cannot be read"));
    return false;
  }
  // one record a line, read as it was written
  auto fieldsOf = [](const std::string& line) {
    auto records = csv::parse(line);
    // Each line is parsed by itself, so a quoted field cannot run over a line break. A blank line
    // gives no fields and is padded to the header's width later.
    std::vector<std::string> f = records.empty() ? std::vector<std::string>{} : records[0];
    for (std::string& s : f) s = Tos::Trim(s);
    return f;
  };
  std::vector<std::string> header = fieldsOf(lines[0]);
  const bool current = header.size() > 1 && header[0] == "name" && header[1] == "type";
  const bool earlier = !current && header.size() >= 2 && header[0] == "id" && header[1] == "type";
  if (!current && !earlier) {
    waitFree();
    yo("incorrect format");
    ::log("style library " + filename + " refused: its header begins with neither \"name,type\" nor \"id,type\"");
    return false;
  }
  std::vector<int32_t> codes(header.size(), 0);
  int nameColumn = -1;
  // The first two columns are fixed by the layout and keep code 0. An unknown heading refuses the
  // whole file in the current layout, but in the earlier one its column is merely skipped.
  for (size_t k = 2; k < header.size(); ++k) {
    codes[k] = strToCode(header[k]);
    if (codes[k] == 0 && current) {
      waitFree();
      yo(header[k] + " not recognised");
      return false;
    }
    // 20012 is the code of the item's name. The earlier layout has no name in its first column, so
    // the first column with this code supplies it.
    if (codes[k] == 20012 && nameColumn < 0) nameColumn = static_cast<int>(k);
  }
  for (int li = 1; li < lines.count(); ++li) {
    wait(li * 100.0 / lines.count());
    std::vector<std::string> f = fieldsOf(lines[li]);
    // Short rows are padded with empty fields and long ones cut, so f and codes share their
    // indexes. f[1] exists because both layouts require at least two header fields.
    f.resize(header.size());
    const std::string tw = lowerAscii(f[1]);
    // Skipped ahead of the id check and of add(), so a symbol row creates no item and its id need
    // not be a number.
    if (tw == "symbol") continue;
    const int32_t t = typeFromWord(tw);
    uint32_t earlierNumber = 0;
    if (earlier && !Tos::StrToCardinal(f[0], earlierNumber)) {
      // an id that is not a number ends the import; what was read stays
      waitFree();
      // The progress display was released just before, since the throw bypasses the release at the
      // end. doloadfromfile catches and logs the error, and the rows already added remain.
      throw std::runtime_error("id not a number: " + f[0]);
    }
    TmicroLibraryItem& it = *getItem(add());
    // A row with an unknown type word is kept with type 0 and not dropped.
    it.obtype = t > 0 ? t : 0;
    if (current) it.name = f[0];
    else {
      if (nameColumn >= 0) it.name = f[static_cast<size_t>(nameColumn)];
      // Only the last four digits serve as the style number: id 20013 gives 13.
      it.UserStyleNum = static_cast<int32_t>(earlierNumber % 10000);
    }
    for (size_t k = 2; k < f.size(); ++k) {
      if (f[k].empty()) continue;
      const int32_t c = codes[k];
      // This column names another item by its style number and copies that item's codes. The copy
      // replaces the list, so pairs from columns to the left are lost, while those to the right
      // are added after it. The item itself is excluded because its own number could match, and
      // the source must already have been loaded.
      if (c == 99000) {
        const int32_t n = Tos::StrToInt(f[k]);
        for (int j = 4; j < getcount(); ++j)
          if (a[static_cast<size_t>(j)].get() != &it && a[static_cast<size_t>(j)]->UserStyleNum == n) {
            it.codes = a[static_cast<size_t>(j)]->codes;
            break;
          }
      } else if (c == 99004) {
        // The word "none" stands for no notes and leaves the field alone.
        if (f[k] != "none") it.notes = f[k];
      } else if (c == 0 || c == 20012 || c >= 99000) {
        continue;
      } else {
        it.codes.push_back(TPoint{c, textToValue(c, f[k], true)});
      }
    }
  }
  waitFree();
  return true;
}

// ---------------------------------------------------------------- older formats

bool TmicroLibrary::loadfrom4(const std::string& filename, TcustomSymbols* projectSymbols, bool standalone) {
  setproc("loadfrom4");
  if (projectSymbols) projectSymbols->clear();
  TStringList lines;
  if (!readLines(filename, lines)) {
    setproc("");
    return false;
  }
  struct Entry {
    int32_t k;
    std::vector<std::pair<std::string, std::string>> props;
  };
  std::vector<Entry> entries;
  bool inStyles = false;
  for (int i = 0; i < lines.count(); ++i) {
    const std::string line = Tos::Trim(lines[i]);
    if (!line.empty() && line[0] == '[') {
      inStyles = line == "[styles]";
      continue;
    }
    if (!inStyles) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = Tos::Trim(line.substr(0, eq));
    // the key number is the key up to its first "." (the whole key without one)
    const size_t dot = key.find('.');
    int32_t k = 0;
    if (!Tos::StrToInt(key.substr(0, dot), k)) continue;
    // The rest after the first dot stays whole, further dots included: "40002.element.3.radius"
    // gives key 40002 and property "element.3.radius".
    const std::string prop = dot == std::string::npos ? std::string() : key.substr(dot + 1);
    const std::string value = Tos::Trim(line.substr(eq + 1));
    // Only neighbouring lines with the same number share an entry. A number that comes back after
    // another one opens a second entry.
    if (entries.empty() || entries.back().k != k) entries.push_back(Entry{k, {}});
    entries.back().props.emplace_back(prop, value);
  }

  // Maps a key number to the item made from it, for "based on". If a number occurs twice, the
  // later item takes its place.
  std::map<int32_t, TmicroLibraryItem*> byKey;
  bool symbolsRead = false;
  // The key divided by 10000 indexes this table, so the order matters: 20013 / 10000 is 2, a
  // point, and its remainder 13 goes into the uid. Quotient 4 marks a symbol, and other values are
  // ignored.
  const int32_t kinds[4] = {obPolygon, obLine, obPoint, obText};
  TcustomSymbols* current = getSSS();
  for (const Entry& e : entries) {
    const int32_t kind = e.k / 10000;
    if (kind >= 0 && kind <= 3) {
      if (justSymbols) continue;
      const int32_t type = kinds[kind];
      TmicroLibraryItem& it = *getItem(add());
      it.obtype = type;
      it.uid = uidOffset(type) + static_cast<uint32_t>(e.k % 10000);
      it.UserStyleNum = e.k;
      for (const auto& [prop, value] : e.props) {
        if (prop == "based on") {
          if (value == "none") continue;
          int32_t b = 0;
          // Only entries already handled are in the map, so a base has to stand earlier in the
          // file. An unknown or non-numeric base is passed over. The style number is set again
          // after the assign so that the item does not keep its base's number.
          auto found = Tos::StrToInt(value, b) ? byKey.find(b) : byKey.end();
          if (found != byKey.end()) {
            it.assign(*found->second);
            it.UserStyleNum = e.k % 10000;
          }
          continue;
        }
        const int32_t code = strToCode(prop);
        // These codes are translated or filtered before the general range below. 801 becomes code
        // 18111 with 1, 2 or 0, and "no label" under 1502 becomes 1220 with value 1. 20004 and
        // 20012 lie above 19999 and would otherwise be dropped.
        if (code == 801) {
          const int32_t v = value == "vertical axis follows line" ? 1 : value == "horizontal axis follows line" ? 2 : 0;
          it.codes.push_back(TPoint{18111, v});
        } else if (code == 1502) {
          if (value == "no label") it.codes.push_back(TPoint{1220, 1});
        } else if (code == 20004) {
          if (value == "yes") it.codes.push_back(TPoint{20004, 1});
        } else if (code == 20012) {
          it.name = value;
        } else if (code >= 1 && code <= 19999) {
          int32_t v = 0;
          // Chosen by the property's name, because textToValue without csv turns a colour word
          // under a whole-number code into 0.
          if (prop.find("colour") != std::string::npos) {
            v = colourFromName(value);
          } else {
            v = textToValue(code, value, false);
            // A line kind of "symbol" is stored as two pairs: 10012 with 1 to switch the symbol
            // on, and the original code with lineNone in place of the line.
            if (codeType(code) == ckLineList && v == lineSymbol) {
              it.codes.push_back(TPoint{10012, 1});
              v = lineNone;
            }
          }
          it.codes.push_back(TPoint{code, v});
        }
      }
      byKey[e.k] = &it;
    } else if (kind == 4 && projectSymbols) {
      // Stays null until an "id" line has been accepted, and properties before that are ignored.
      // The id therefore has to come first, then the count, then the elements.
      TsymbolElements* sym = nullptr;
      std::string idText;
      int32_t count = -1;
      // the count can never exceed the lines that could describe elements
      const int32_t maxElements = static_cast<int32_t>(e.props.size());
      for (const auto& [prop, value] : e.props) {
        if (prop == "id") {
          int32_t code = 0;
          // Leaves the loop over the entry's properties, so the whole symbol is skipped and not
          // just this line. The next test does the same for a code the current set already has,
          // unless standalone is set.
          if (!Tos::StrToInt(value, code)) break;
          if (!standalone && current && current->exists(code)) break;
          sym = projectSymbols->FindOrAdd(code);
          idText = value;
          symbolsRead = true;
          continue;
        }
        if (!sym) continue;
        if (prop == "name") {
          sym->name = value;
        } else if (prop == "count") {
          // A count of 5000 in an entry with 12 property lines is cut to 12, and a negative one
          // becomes 0.
          count = std::clamp(Tos::StrToInt(value), 0, maxElements);
          sym->setcount(count);
        } else if (prop.rfind("element.", 0) == 0) {
          // The search starts at 8, the length of "element.". In "element.3.radius" the second dot
          // is at 9, so the number is 3 and the property "radius".
          const size_t d2 = prop.find('.', 8);
          int32_t n = -1;
          if (d2 == std::string::npos || !Tos::StrToInt(prop.substr(8, d2 - 8), n)) continue;
          // Elements outside the count set earlier are skipped, so element lines do not enlarge
          // the symbol.
          if (n < 0 || n >= sym->getcount()) continue;
          const std::string p = prop.substr(d2 + 1);
          TelementRec& el = *sym->getitem(n);
          // The value is the picture's definition and goes into emfDef, while the "metafile"
          // property receives the symbol's id text instead. Type and radius are set here as well.
          if (p == "metafile") {
            el.emfDef = value;
            el.obType = elMetafile;
            el.radius = 100;
            el.setProperty("metafile", idText);
          } else {
            el.setProperty(p, value);
          }
        }
      }
    }
  }
  // Called once, after all symbols have their elements.
  if (projectSymbols && projectSymbols->count() > 0) projectSymbols->update();
  recount();
  setproc("");
  return justSymbols && symbolsRead;
}

// Converts the binary file to text under a temporary name and passes that to loadfrom4, whose
// result it returns with the same meaning. Without os there is no temporary name, and nothing is
// read.
bool TmicroLibrary::loadfrom3(const std::string& filename) {
  if (!os) return false;
  const std::string temp = os->tempfilename("styles");
  bool result = false;
  try {
    Tstl stl;
    stl.setSource(filename);
    stl.save(temp);
    auto symbols = TcustomSymbols::createEmpty();
    result = loadfrom4(temp, symbols.get(), false);
    if (symbols->count() > 0)
      if (TcustomSymbols* sss = getSSS()) sss->append(*symbols);
  } catch (...) {
    // the converted text goes whatever happens; the failure ends the load as any reader's does
    if (Tos::FileExists(temp)) os->deletefile(temp);
    // Passed on so that doloadfromfile logs it and leaves the file name and changed mark unset;
    // the temporary file has been removed by then.
    throw;
  }
  if (Tos::FileExists(temp)) os->deletefile(temp);
  return result;
}
