/*
 * Builds the catalogue of basic symbols and manages the symbols and bitmaps kept in a style set.
 * Each basic symbol starts as short comma lists, is built up as a Tsymbol and is stored as
 * definition text in the "symbols" section of the settings, from which later lookups read it back.
 * The constructor fills that section, so a manager must exist before basic symbols are read.
 * Symbols of a set are records found by name, and editing them means changing their definition
 * lines. Bitmaps belong to the set and are handed out as plain pointers.
 */
#include "styles/r_style_symbolman.h"

#include "platform/p_strings.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_wic.h"
#include "services/r_base_ini.h"
#include "styles/r_style_set.h"

namespace {

// One basic symbol: the id becomes its uid and each string is one element in the form
// setCommaDefinition() reads, type first and any point list last. No strings means a symbol
// without elements.
struct Row {
  int32_t id;
  const char* name;
  std::vector<std::string> elements;
};

const char* const kCircle95 = "type=circle,line width=10.00,cx=0.00,cy=0.00,radius=95.00";
const char* const kEmptyCircle = "type=circle,line width=10.00,cx=0.00,cy=0.00,radius=95.00,transparent=yes";
// Only the points, without a type, so that the solid star can use them as a polygon and the empty
// star as a line. The last point repeats the first to close the outline.
const char* const kStar =
    "xy=0.00 100.00,29.40 40.50,95.10 30.90,47.60 -15.50,58.80 -80.90,0.00 -50.00,-58.80 -80.90,-47.60 -15.50,"
    "-95.10 30.90,-29.40 40.50,-0.00 100.00";

// the pictograms, drawn with the point lists of the program's point symbols
const std::pair<int32_t, const char*> kPictograms[] = {
    {100, "deciduous tree"}, {102, "coniferous tree"}, {104, "pasture"},      {106, "rock"},
    {108, "marsh"},          {110, "radio tower"},     {111, "lighthouse"},   {112, "wind generator"},
    {113, "mound"},          {114, "airstrip"},        {115, "airport"},      {116, "heliport"},
    {117, "lightship"},      {118, "windmill"},        {119, "battle"},       {120, "benchmark"},
    {121, "flow arrow"},     {122, "cross"},           {123, "boundary post"}, {124, "pylon"},
    {125, "flow direction"}};

// Makes one line element from each point list in the section. Without a file or a section the
// result is empty: the symbol stays in the catalogue but has no elements.
std::vector<std::string> pictogramLines(TQVini* points, const std::string& name) {
  std::vector<std::string> lines;
  if (!points) return lines;
  TStringList* section = points->getSection(name);
  if (!section) return lines;
  for (int i = 0; i < section->count(); ++i) {
    std::string key = Tos::Trim(section->names(i));
    // Only keys with something before ".xy" count; the section's other keys are skipped. The
    // points go last in the item, since their commas would otherwise split it.
    if (key.size() > 3 && key.compare(key.size() - 3, 3, ".xy") == 0)
      lines.push_back("type=line,xy=" + Tos::Trim(section->valueFromIndex(i)));
  }
  return lines;
}

std::vector<Row> basicRows() {
  auto line = [](const char* pts) { return std::string("type=line,line width=10.00,") + pts; };
  auto poly = [](const char* pts) { return std::string("type=polygon,line width=10.00,") + pts; };
  std::vector<Row> rows = {
      {1000, "none", {}},
      {1, "solid circle", {kCircle95}},
      {2, "empty circle", {kEmptyCircle}},
      {3, "solid square", {poly("xy=-100.00 -100.00,100.00 -100.00,100.00 100.00,-100.00 100.00,-100.00 -100.00")}},
      {4, "empty square", {line("xy=-100.00 -100.00,100.00 -100.00,100.00 100.00,-100.00 100.00,-100.00 -100.00")}},
      {5, "solid triangle", {poly("xy=0.00 100.00,86.60 -50.00,-86.60 -50.00,0.00 100.00")}},
      {6, "empty triangle", {line("xy=0.00 100.00,86.60 -50.00,-86.60 -50.00,0.00 100.00")}},
      {7, "solid star", {poly(kStar)}},
      {8, "empty star", {line(kStar)}},
      {9, "arrow", {poly("xy=0.00 100.00,100.00 0.00,50.00 0.00,50.00 -100.00,-50.00 -100.00,-50.00 0.00,-100.00 0.00,0.00 100.00")}},
      {10, "narrow arrow 75%", {poly("xy=0.00 100.00,75.00 0.00,37.50 0.00,37.50 -100.00,-37.50 -100.00,-37.50 0.00,-75.00 0.00,0.00 100.00")}},
      {11, "narrow arrow 50%", {poly("xy=0.00 100.00,50.00 0.00,25.00 0.00,25.00 -100.00,-25.00 -100.00,-25.00 0.00,-50.00 0.00,0.00 100.00")}},
      {12, "narrow arrow 25%", {poly("xy=0.00 100.00,25.00 0.00,12.50 0.00,12.50 -100.00,-12.50 -100.00,-12.50 0.00,-25.00 0.00,0.00 100.00")}},
      {13, "arrow head", {poly("xy=0.00 100.00,60.00 -40.00,0.00 0.00,-60.00 -40.00,0.00 100.00")}},
      {14, "question mark",
       {"type=text,font=Arial,font height=190,bold=yes,width=184.53,height=190.00,cx=0.00,cy=-95,text=\"?\""}},
      {16, "target", {kEmptyCircle, "type=circle,line width=10.00,cx=0.00,cy=0.00,radius=25.00"}},
      {17, "diagonal cross",
       {"type=line,line width=35.00,xy=-90.00 90.00,90.00 -90.00", "type=line,line width=35.00,xy=90.00 90.00,-90.00 -90.00"}},
  };
  std::unique_ptr<TQVini> points;
  // Without os or the file the pointer stays null, which pictogramLines() accepts.
  if (os) {
    std::string file = os->resourcedir + "symbols.ini";
    if (Tos::FileExists(file)) points = std::make_unique<TQVini>(file, true);
  }
  for (const auto& [id, name] : kPictograms) {
    // Held as a string so that the comparisons below compare the text and not the addresses of two
    // literals.
    const std::string n = name;
    // these three are drawn by their own fixed lines; the rest take the point symbols' lists
    if (n == "benchmark")
      rows.push_back({id, name, {"type=line,xy=-0 -0,-0 -100", "type=line,xy=-50 -50,-0 -0,50 -50", "type=line,xy=-50 0,50 -0"}});
    else if (n == "cross")
      rows.push_back({id, name, {"type=line,xy=-0.4 100,-0.4 -100", "type=line,xy=-99 0,99 0"}});
    else if (n == "flow direction")
      rows.push_back({id, name,
                      {"type=line,xy=-78.6 0.8,20.8 99.2,-57.2 0.8,21.4 -100,-78.6 0",
                       "type=line,xy=-20.8 0.8,77.8 100,0 0.8,78.6 -99.2,-20.8 0.8"}});
    else
      rows.push_back({id, name, pictogramLines(points.get(), name)});
  }
  if (Tos::isUK()) rows.push_back({20, "split circle", {}});
  // This one and the next have no elements. Their ids, 18 and 15, are the ones Tsymbol::assign()
  // tests for when it copies a bitmap or a font, so the numbers must agree.
  rows.push_back({18, "bitmap symbol", {}});
  rows.push_back({15, "font symbol", {}});
  return rows;
}

std::string lineOf(const Tstylerec& r, const std::string& key) { return Tos::ReadS(r.a(), key, ""); }

}  // namespace

TsymbolMan& TstyleMan::getSymbolMan() {
  // Created on first use, which also rewrites the "symbols" section through the constructor.
  if (!fsymbolMan) fsymbolMan = new TsymbolMan();
  return *static_cast<TsymbolMan*>(fsymbolMan);
}

TsymbolMan& getSymbolMan() { return theStyleMan().getSymbolMan(); }

TsymbolMan::TsymbolMan() : basicSymbols(std::make_unique<TStringList>()), symb(std::make_unique<Tsymbol>()) {
  MakeBasicSymbols();
}

TsymbolMan::~TsymbolMan() = default;

void TsymbolMan::MakeBasicSymbols() { doMakeBasicSymbols(settings()); }

// Rebuilds the name list and the settings section together, under the same names, because
// getbasic() looks a symbol up in both. The section is erased first, so nothing written there
// earlier survives.
void TsymbolMan::doMakeBasicSymbols(TQVini& ini) {
  basicSymbols->clear();
  ini.EraseSection("symbols");
  Tsymbol work;
  for (const Row& row : basicRows()) {
    // The object slot holds the id itself, cast to a pointer. It points at nothing and must not be
    // followed or freed; getbasic() casts it back.
    basicSymbols->add(row.name, reinterpret_cast<void*>(static_cast<intptr_t>(row.id)));
    // One symbol serves all rows. clear() empties its elements but keeps name and uid, so both are
    // set anew for each row.
    work.clear();
    work.setName(row.name);
    work.uid = row.id;
    for (const std::string& e : row.elements) {
      int i = work.add();
      work.element(i)->setCommaDefinition(e);
    }
    std::string value = Tos::Bartext(work.definition());
    if (value.empty() || value.back() != '|') value += '|';   // every line ends with its break
    ini.writestring("symbols", row.name, value);
  }
}

// Hands out the manager's single work symbol, so the next call overwrites the result: a caller
// that needs it longer must copy it.
Tsymbol* TsymbolMan::getbasic(const std::string& name) {
  symb->setName(name);
  symb->setDefinition(Tos::deBarText(settings().readString("symbols", name, "")));
  // The uid is not part of the definition text, so it comes from the name list.
  symb->uid = static_cast<int32_t>(reinterpret_cast<intptr_t>(basicSymbols->objects(basicSymbols->indexOf(name))));
  return symb.get();
}

// The result tells whether a definition was found; the list is replaced in either case.
bool TsymbolMan::GetBasicSymbolDef(const std::string& name, TStringList& list) {
  list.setText(Tos::deBarText(settings().readString("symbols", name, "")));
  return list.count() > 0;
}

void TsymbolMan::SymbolList(Tstylesetrec* ssr, TStringList& list) {
  // A set without a file name leaves the caller's list as it was, not emptied.
  if (ssr->filename().empty()) return;
  list.clear();
  // Each name carries its record as object. The records stay the set's own, so the list must not
  // outlive them.
  for (int i = 0; i < ssr->count(); ++i)
    if (ssr->getrec(i)->obType == recSymbol) list.add((*ssr->list)[i], ssr->getrec(i));
}

bool TsymbolMan::symbolExists(Tstylesetrec* ssr, const std::string& name) { return ssr->IndexOf(17, name) >= 0; }

// Tries the base name, then adds a number: with "Tree" and "Tree (1)" present the result is "Tree
// (2)".
std::string TsymbolMan::uniqueSymbolName(Tstylesetrec* ssr, const std::string& base) {
  if (!symbolExists(ssr, base)) return base;
  for (int n = 1;; ++n) {
    std::string c = base + " (" + std::to_string(n) + ")";
    if (!symbolExists(ssr, c)) return c;
  }
}

std::string TsymbolMan::NewSymbol(Tstylesetrec* ssr) {
  // The name is settled before the record is added, so the new record cannot clash with itself.
  std::string name = uniqueSymbolName(ssr, os->wd("styles", "New"));
  ssr->add(17)->setLines("name=" + name);
  return name;
}

std::string TsymbolMan::DuplicateSymbol(Tstylesetrec* ssr, const std::string& name) {
  int i = ssr->IndexOf(17, name);
  if (i < 0) return std::string();
  Tstylerec* source = ssr->getrec(i);
  std::string fresh = uniqueSymbolName(ssr, name);
  Tstylerec* r = ssr->add(17);
  // assign() below also overwrites the uid, so the new record's own is kept aside and put back.
  // The name is set after assign() for the same reason.
  uint32_t ownId = static_cast<uint32_t>(r->globalUid);
  r->assign(*source);
  r->globalUid = static_cast<int32_t>(ownId);   // a copy is a symbol of its own
  r->setLine("name", fresh);
  return fresh;
}

// Copies the definition lines only, from the basic symbols or from the set. If the set has no
// symbol of that name, the new record holds just its name line.
std::string TsymbolMan::DuplicateSymbol(Tstylesetrec* ssr, const std::string& name, bool isPredefined) {
  std::string fresh = uniqueSymbolName(ssr, name);
  Tstylerec* r = ssr->add(17);
  TStringList lines;
  if (isPredefined) GetBasicSymbolDef(name, lines);
  else {
    int i = ssr->IndexOf(17, name);
    if (i >= 0) lines = ssr->getrec(i)->a();
  }
  Tos::WriteS(lines, "name", fresh);
  r->assignLines(lines);
  return fresh;
}

Tstylerec* TsymbolMan::DuplicateSymbol(Tstylesetrec* ssr, Tstylerec* sr, const std::string& predefinedName) {
  // The copy goes directly after its source, or to the front when there is no source or it is not
  // in this set. It keeps the source's name line, so giving it another name is up to the caller.
  int at = sr ? ssr->IndexOf(sr) : -1;
  Tstylerec* r = ssr->insert(at < 0 ? 0 : at + 1, 17);
  TStringList lines;
  if (sr) lines = sr->a();
  else GetBasicSymbolDef(predefinedName, lines);
  r->assignLines(lines);
  return r;
}

void TsymbolMan::RenameSymbol(Tstylesetrec* ssr, const std::string& oldname, const std::string& newname) {
  int i = ssr->IndexOf(17, oldname);
  // Only the record's own name line changes; elements elsewhere that refer to the old name are not
  // touched.
  if (i >= 0) ssr->getrec(i)->setLine("name", newname);
}

void TsymbolMan::DeleteSymbol(Tstylesetrec* ssr, const std::string& name) {
  int i = ssr->IndexOf(17, name);
  if (i >= 0) ssr->deleteAt(i);
}

void TsymbolMan::DeleteAllSymbols(Tstylesetrec* ssr) {
  // Runs backwards, because a deletion moves the later records down and a forward loop would skip
  // the one that follows.
  for (int i = ssr->count() - 1; i >= 0; --i)
    if (ssr->getrec(i)->obType == recSymbol) ssr->deleteAt(i);
}

// Gives the stored line as it is, with "|" where Tsymbol::definition() wrote line breaks.
std::string TsymbolMan::getdesc(Tstylesetrec* ssr, const std::string& name) {
  int i = ssr->IndexOf(17, name);
  return i < 0 ? std::string() : lineOf(*ssr->getrec(i), "description");
}

void TsymbolMan::setdesc(Tstylesetrec* ssr, const std::string& name, const std::string& value) {
  int i = ssr->IndexOf(17, name);
  if (i >= 0) ssr->getrec(i)->setLine("description", value);
}

// Reads the names straight from the definition lines without building a Tsymbol:
// "element.1.symbol=Tree" gives "Tree". Several names are joined with "~".
std::string TsymbolMan::SymbolRefs(Tstylesetrec* ssr, const std::string& name) {
  int i = ssr->IndexOf(17, name);
  if (i < 0) return std::string();
  std::string out;
  const TStringList& a = ssr->getrec(i)->a();
  for (int k = 0; k < a.count(); ++k) {
    if (a[k].find("symbol=") == std::string::npos) continue;
    if (!out.empty()) out += "~";
    out += Tos::Trim(a[k].substr(a[k].find('=') + 1));
  }
  return out;
}

// The name is both the key in the set's list and a file path. A bitmap not yet in the set is
// loaded from that file and added, so later calls find it in the list. Null means an empty name or
// no such file. The set owns the bitmap, so callers must not free it.
TrawBitmap24* TsymbolMan::getBitmap(Tstylesetrec* ssr, const std::string& name) {
  int i = ssr->bitmaps().indexOf(name);
  if (i >= 0) return static_cast<TrawBitmap24*>(ssr->bitmaps().objects(i));
  if (name.empty() || !Tos::FileExists(name)) return nullptr;
  Twic wic(name);
  auto bm = std::make_unique<Tbm24>();
  wic.getAsBm(*bm);
  // Taken before the move, after which bm is empty.
  TrawBitmap24* result = bm.get();
  ssr->addBitmap(name, std::move(bm));
  return result;
}

// Replaces, adds or, given an empty pointer, removes the bitmap of that name. The set takes over
// the new bitmap, which leaves the caller's pointer empty.
void TsymbolMan::UpdateBitmap(Tstylesetrec* ssr, const std::string& name, std::unique_ptr<TrawBitmap24>& bitmap) {
  int i = ssr->bitmaps().indexOf(name);
  if (!bitmap) {
    if (i >= 0) ssr->bitmaps().deleteAt(i);
    return;
  }
  if (i >= 0) ssr->bitmaps().deleteAt(i);
  ssr->addBitmap(name, std::move(bitmap));
  // The new bitmap has come in at the end of the list; moving it to the old place keeps the
  // position of every other bitmap.
  if (i >= 0) ssr->bitmaps().move(ssr->bitmaps().count() - 1, i);
  // the set's bitmaps are written with it: a set whose only change is a new bitmap must still
  // be saved when it is freed, or the bitmap is lost
  ssr->changed = true;
}

bool TsymbolMan::BitmapList(Tstylesetrec* ssr, TStringList& list) {
  list = ssr->bitmaps();
  return list.count() > 0;
}

void TsymbolMan::PurgeBitmaps(Tstylesetrec* ssr) {
  // the list is emptied; the bitmaps themselves are freed with the set, since symbols and
  // their elements still hold them as lent pointers and would otherwise draw freed memory
  ssr->dropBitmaps();
}
