// Style definitions, style records and the holder of open style sets.
#include "geometry/r_base_obtypes.h"
#include "platform/p_canvas.h"
#include "platform/p_strings.h"
#include "services/r_base_ini.h"
#include "styles/r_style.h"
#include "styles/r_style_drawers.h"
#include "styles/r_style_set.h"

#include <cmath>

using namespace r_style;

// ---------------------------------------------------------------- Tstyledef

Tstyledef::Tstyledef()
    : thisdef(std::make_unique<TStringList>()),
      basedondef(std::make_unique<TStringList>()),
      modifiers(std::make_unique<TStringList>()),
      resList(std::make_unique<TStringList>()) {
  // The result is dropped; the call comes before clear(), which reads the default legend caption
  // through styleman and falls back to "Abc" when that is null.
  theStyleMan();
  clear();
}

Tstyledef::~Tstyledef() {
  // the manager must never go on drawing with a definition that is gone
  if (styleman && styleman->fstyleDef == this) styleman->setStyleDef(nullptr);
  // LineHierarchy can still point here while the manager draws with another definition, so it is
  // checked separately and handed the manager's current one.
  if (styleman && styleman->LineHierarchy && styleman->LineHierarchy->styledef == this)
    styleman->LineHierarchy->styledef = styleman->fstyleDef;
  clear();
  preview.reset();
}

// Returns the definition to its defaults, but leaves ssr, onChanged and the two store flags as
// they are. The destructor calls it too, so exceptions are caught and reported here, with step
// telling how far it got.
void Tstyledef::clear() {
  std::string step = "a";
  try {
    Fill.reset();
    step = "b";
    Line.reset();
    step = "c";
    Symbol.reset();
    step = "d";
    Text.reset();
    step = "e";
    cap.reset();
    step = "e1";
    obType = 6;
    step = "e2";
    caption = styleman ? styleman->defLegendCaption : std::string("Abc");
    step = "f";
    name.clear();
    basedon.clear();
    description.clear();
    category.clear();
    modifiedKey.clear();
    hidden = sizeOnTheGround = false;
    showInLegend = true;
    priority = 0;
    styleNum = 0;
    previewscale = 10000;
    step = "g";
    // The lists have their own handler so that a failure in them is reported without skipping the
    // preview flags below.
    try {
      thisdef->clear();
      basedondef->clear();
      modifiers->clear();
      resList->clear();
    } catch (...) {
      yo("styledef lists");
    }
    step = "h";
    rectangularPreview = true;
    straightPreview = false;
  } catch (...) {
    yo("Tstyledef destroy: " + step);
  }
}

// Keeps a list down to one entry per key, and only for values that differ from the default, which
// takes the based-on definition into account. Setting a property back to its default therefore
// removes its entry.
void Tstyledef::record(TStringList& list, const std::string& key, const std::string& value) {
  std::string def = theStyleMan().defProp(obType, key, basedondef.get());
  if (TstyleMan::PropertyType(key) == 6) {
    double d = 0;
    Tos::StrToDoubleUK(def, d);
    // Puts the default through the same number format as setProperty used for value, so that 0.50
    // and 0.5 do not count as different.
    def = Tos::DoubleToStrUK(d);
  }
  // Runs backwards so that a deletion does not shift entries still to be visited.
  for (int i = list.count() - 1; i >= 0; --i)
    if (sameText(Tos::Trim(list.names(i)), key)) list.deleteAt(i);
  if (value != def) list.add(key + "=" + value);
}

// Works in a fixed order: normalise the number, record it in the active lists, notify, then apply
// it to the fields. Keys without a dot belong to the definition itself; the others go to one of
// its five parts.
void Tstyledef::setProperty(const std::string& key, const std::string& valueIn) {
  if (key == "preview") return;
  std::string value = valueIn;
  if ((storeValues || storeModifiedValues) && TstyleMan::PropertyType(key) == 6) {
    double d = 0;
    Tos::StrToDoubleUK(value, d);
    value = Tos::DoubleToStrUK(d);
  }
  if (storeValues) record(*thisdef, key, value);
  if (storeModifiedValues) record(*modifiers, key, value);
  // The handler runs after recording but before the fields change, so it sees the new value in the
  // lists and the old one in the fields.
  if (onChanged) {
    modifiedKey = key;
    onChanged(this);
  }
  // The base style is only recorded and reported; no field here holds it.
  if (key == "based on") return;

  std::string rest = key;
  if (key.find('.') == std::string::npos) {
    double d;
    if (key == "type") {
      obType = TstyleMan::ObjectCode(value);
      // A point gets its symbol data at once, even if no symbol property follows.
      if (obType == obPoint && !Symbol) Symbol = std::make_unique<TSymbolData>(this);
    } else if (key == "caption") caption = value;
    else if (key == "description") {
      std::string s = value;
      // A description is stored on one line with '|' for its line breaks; "a|b" becomes two lines
      // here.
      for (char& c : s)
        if (c == '|') c = '\r';
      description = s;
    } else if (key == "hidden") hidden = Tos::StrAsBool(value);
    else if (key == "size on ground") sizeOnTheGround = Tos::StrAsBool(value);
    else if (key == "show in legend") showInLegend = Tos::StrAsBool(value);
    else if (key == "category") category = value;
    else if (key == "priority") priority = Tos::StrToInt(value);
    else if (key == "style number") {
      // Text that is not a number leaves styleNum as it was, whereas the preview scale below falls
      // to 0.
      if (Tos::StrToDoubleUK(value, d)) styleNum = d;
    } else if (key == "preview scale") previewscale = Tos::StrToDoubleUK(value, d) ? d : 0;
    else if (key == "rectangular preview") rectangularPreview = straightPreview = Tos::StrAsBool(value);
    else if (key == "straight preview") straightPreview = Tos::StrAsBool(value);
    // Unknown keys without a dot end here and change no field, though they may have been recorded
    // above.
    return;
  }
  // Splits off the part name: "fill.second fill" gives first = "fill" and rest = "second fill".
  // Each part is created on its first property, so a null part means that nothing was set for it.
  std::string first = Tos::GetnextEx(rest, '.');
  rest = Tos::Trim(rest);
  if (first == "fill") {
    if (!Fill) Fill = std::make_unique<TFillData>(this);
    Fill->setProperty(rest, value);
    // The second fill is the name of another style, which is looked up in ssr and kept in its own
    // definition. Without a style set only the property itself is stored.
    if (rest == "second fill" && ssr) {
      if (!Fill->secondSD) Fill->secondSD = std::make_unique<Tstyledef>();
      theStyleMan().getStyle(ssr, Fill->secondfill, 6, *Fill->secondSD);
    }
  } else if (first == "line") {
    if (!Line) Line = std::make_unique<TFancyLineData>(this);
    Line->setProperty(rest, value);
  } else if (first == "symbol") {
    if (!Symbol) Symbol = std::make_unique<TSymbolData>(this);
    Symbol->setProperty(rest, value);
  } else if (first == "caption") {
    if (!cap) cap = std::make_unique<TcaptionData>(this);
    cap->setProperty(rest, value);
  } else if (first == "text") {
    if (!Text) Text = std::make_unique<TFontData>(this);
    Text->setProperty(rest, value);
  }
}

// Applies "key=value" lines in order, so a later line for the same key wins. A null list does
// nothing.
void Tstyledef::setProperties(const TStringList* lines) {
  if (!lines) return;
  for (int i = 0; i < lines->count(); ++i) {
    std::string rest = (*lines)[i];
    std::string key = Tos::GetnextEx(rest, '=');
    setProperty(key, Tos::Trim(rest));
  }
}

void Tstyledef::setProperties(const std::string& text) {
  TStringList lines;
  lines.setText(text);
  setProperties(&lines);
}

// Lists the known properties as "key=default", with the choices in brackets where there are some.
// The definition's own entries get ids from 120000 up, so "priority" is 120006; the parts number
// theirs from the base 100000 passed to them.
void Tstyledef::properties(TStringList& list) {
  TstyleMan& sm = theStyleMan();
  auto own = [&list](const std::string& key, const std::string& value, int32_t code) {
    Tos::addListID(list, key + "=" + value, 120000 + code);
  };
  own("type", "polygon (polygon, line, point, text)", 1);
  own("caption", sm.defLegendCaption, 2);
  own("description", "", 3);
  own("size on ground", "no (yes, no)", 4);
  own("show in legend", "yes (yes, no)", 5);
  own("priority", "0", 6);
  own("style number", "0", 7);
  own("preview scale", "10000", 8);
  own("rectangular preview", "yes (yes, no)", 9);
  own("straight preview", "no (yes, no)", 10);
  // Each part lists its own properties, so missing ones must be created first. They remain
  // afterwards, and a null check no longer tells whether a part was set.
  if (!Fill) Fill = std::make_unique<TFillData>(this);
  if (!Line) Line = std::make_unique<TFancyLineData>(this);
  if (!Symbol) Symbol = std::make_unique<TSymbolData>(this);
  if (!cap) cap = std::make_unique<TcaptionData>(this);
  if (!Text) Text = std::make_unique<TFontData>(this);
  Fill->properties("fill", list, 100000);
  Line->properties("line", list, 100000);
  Symbol->properties("symbol", list, 100000);
  cap->properties("caption", list, 100000);
  Text->properties("text", list, 100000);
}

// Passes a value and a percentage to the part named in the key, creating it if needed. Keys
// without a dot are ignored, and nothing is recorded or reported to onChanged.
void Tstyledef::slideProperty(const std::string& key, double value, double percent) {
  if (key.find('.') == std::string::npos) return;
  std::string rest = key;
  std::string first = Tos::GetnextEx(rest, '.');
  rest = Tos::Trim(rest);
  if (first == "fill") {
    if (!Fill) Fill = std::make_unique<TFillData>(this);
    Fill->slideProperty(rest, value, percent);
  } else if (first == "line") {
    if (!Line) Line = std::make_unique<TFancyLineData>(this);
    Line->slideProperty(rest, value, percent);
  } else if (first == "symbol") {
    if (!Symbol) Symbol = std::make_unique<TSymbolData>(this);
    Symbol->slideProperty(rest, value, percent);
  } else if (first == "caption") {
    if (!cap) cap = std::make_unique<TcaptionData>(this);
    cap->slideProperty(rest, value, percent);
  } else if (first == "text") {
    if (!Text) Text = std::make_unique<TFontData>(this);
    Text->slideProperty(rest, value, percent);
  }
}

// Removes the key from the lists being recorded. The loaded fields keep their values until the
// definition is reloaded, for example by refresh().
void Tstyledef::revert(const std::string& key) {
  auto drop = [&key](TStringList& list) {
    int i = list.indexOfName(key);
    if (i >= 0) list.deleteAt(i);
  };
  if (storeValues) drop(*thisdef);
  if (storeModifiedValues) drop(*modifiers);
}

// Merges the layers so that the first one to name a key wins: modifiers, then thisdef, then
// basedondef. With line.width=1 in modifiers and line.width=0.5 in thisdef, the result holds 1.
// The returned list belongs to the definition and is refilled by the next call, so copy it to keep
// it.
TStringList& Tstyledef::getResolved() {
  resList->clear();
  resList->add("type=" + TstyleMan::ObjectName(obType));
  for (int i = 0; i < modifiers->count(); ++i) resList->add((*modifiers)[i]);
  for (const TStringList* layer : {thisdef.get(), basedondef.get()})
    for (int i = 0; i < layer->count(); ++i)
      if (resList->indexOfName(Tos::Trim(layer->names(i))) < 0) resList->add((*layer)[i]);
  return *resList;
}

void Tstyledef::refresh() {
  TNotifyEvent kept = onChanged;
  onChanged = nullptr;
  // reloading goes through the style set the definition came from
  if (!ssr) {
    yo("Tstyledef.refresh needs styles");
    onChanged = kept;
    return;
  }
  bool values = storeValues, modified = storeModifiedValues;
  // Recording is off and onChanged is empty during the reload, so values set by it are not taken
  // for edits by the user.
  storeValues = storeModifiedValues = false;
  // The name and modifiers are copied because the reload writes into this same object; clear()
  // would empty the originals while they are still needed.
  TStringList mods = *modifiers;
  std::string n = name;
  ssr->getStyleDef(*this, obType, n, &mods);
  storeValues = values, storeModifiedValues = modified;
  onChanged = kept;
}

// ---------------------------------------------------------------- Tstylerec

Tstylerec::Tstylerec(Tstylesetrec* set) : fssr(set), a_(std::make_unique<TStringList>()) {
  // a record made for a style set reports its changes to that set from the start
  if (set) onChange = [set](TObject* sender) { set->doChange(sender); };
}

Tstylerec::~Tstylerec() = default;

// Replaces an existing line in place, keeping its position, or appends a new one. Like the other
// line edits it ends in doChange().
void Tstylerec::setLine(const std::string& key, const std::string& value) {
  int i = a_->indexOfName(key);
  if (i >= 0) a_->setString(i, key + "=" + value);
  else a_->add(key + "=" + value);
  doChange();
}

// An index out of range is ignored and reports no change.
void Tstylerec::deleteLine(int index) {
  if (index < 0 || index >= a_->count()) return;
  a_->deleteAt(index);
  doChange();
}

void Tstylerec::setLines(const std::string& text) {
  a_->setText(text);
  doChange();
}

void Tstylerec::addLine(const std::string& line) {
  a_->add(line);
  doChange();
}

void Tstylerec::assignLines(const TStringList& lines) {
  *a_ = lines;
  doChange();
}

void Tstylerec::clearKey(const std::string& key) {
  // The line count shows whether clearKey removed anything; if not, the preview is kept and nobody
  // is notified.
  int before = a_->count();
  Tos::clearKey(*a_, key);
  if (a_->count() != before) doChange();
}

// The preview is dropped before the callback, so a handler that asks for it gets one drawn from
// the new lines.
void Tstylerec::doChange() {
  fpreview.reset();
  if (onChange) onChange(this);
}

// Draws the preview on first demand and caches it. The record keeps ownership, and the pointer is
// no longer valid after the next change or assign().
TDIBSection* Tstylerec::getPreview() {
  if (!fpreview) refreshPreview();
  return fpreview.get();
}

void Tstylerec::refreshPreview() { theStyleMan().UpdatePreview(this); }

// Copies the content and a separate copy of any preview. This record keeps its own set and
// handler, and onChange is not called. The uid is taken over for symbols only.
void Tstylerec::assign(const Tstylerec& source) {
  fpreview.reset();
  obType = source.obType;
  if (obType == recSymbol) globalUid = source.globalUid;
  *a_ = *source.a_;
  if (source.fpreview) fpreview = std::make_unique<TDIBSection>(*source.fpreview);
}

// ---------------------------------------------------------------- TstyleSetMan

TstyleSetMan::TstyleSetMan() : list(std::make_unique<TStringList>()) {}

TstyleSetMan::~TstyleSetMan() {
  // Must come before the list is released, because close() ends in Update(), which reads it.
  close();
  list.reset();
}


// Registers an open set under its file name, without owning it. Several sets may share a file; a
// set without a name is not listed, so Update() does not reach it.
void TstyleSetMan::doCreate(Tstylesetrec* set, const std::string& filename) {
  if (!filename.empty()) list->add(filename, set);
}

void TstyleSetMan::doDestroy(Tstylesetrec* set) {
  for (int i = list->count() - 1; i >= 0; --i)
    if (list->objects(i) == set) list->deleteAt(i);
}

void TstyleSetMan::Update(const std::string& filename) {
  // The matching sets are collected first, so a reload that alters the list cannot disturb the
  // loop.
  std::vector<Tstylesetrec*> sets;
  for (int i = 0; i < list->count(); ++i)
    if ((*list)[i] == filename) sets.push_back(static_cast<Tstylesetrec*>(list->objects(i)));
  for (Tstylesetrec* s : sets) s->reload();
}

void TstyleSetMan::close() {
  if (ini && ownedSet_) {
    // The name is copied because ini is gone by the time Update() needs it.
    std::string file = ini->filename();
    ownedSet_->savetofile(*ini);
    ssr = nullptr;
    ownedSet_.reset();
    ini.reset();
    // Comes after saving and after the owned set is destroyed, so that other sets open on the same
    // file reload what was just written.
    Update(file);
    return;
  }
  // Without both an ini and an owned set there is nothing to save, and only the pointer is
  // dropped.
  ssr = nullptr;
}
