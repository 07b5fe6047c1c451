// The codes-and-colours menu of the System set-up tab and the editor of one colours group.
#include "app/s3_Utility.h"

#include "controls/r_edit_button.h"
#include "controls/r_edit_check.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_input.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_pick.h"
#include "services/r_base_filekinds.h"
#include "controls/r_edit_sidemenu.h"
#include "project/s3_treebase.h"
#include "raster/r_Font.h"
#include "services/r_base.h"
#include "styles/r_edit_colour.h"

#include <cctype>
#include <charconv>
#include <utility>
#include <vector>

namespace {
int gp(int v) { return os->gp(v); }

// The id is the menu code tested in TcolourPanel::doClick and, from 1 to 6, also the option that
// groupOf turns into a colours group.
struct TcolourItem {
  const char* caption;
  int32_t id;
};
// Array order is menu order and need not follow the ids. A further theme also needs a case in
// groupOf and a place in itemindex.
constexpr TcolourItem colourItems[] = {{"species codes", 1},
                                       {"schematic colours", 2},
                                       {"age bands", 3},
                                       {"felling bands", 4},
                                       {"stocking density", 6},
                                       {"\"Forester Web\" management categories", 5},
                                       {"export colours", 10},
                                       {"import colours", 11}};

constexpr TColor silverColour = 12632256, newColour = 13158600, userRangeColour = 15794160;

// the list line "colour,name,caption" in its three parts; the caption may hold commas
void splitLine(const std::string& line, std::string& colour, std::string& name, std::string& caption) {
  // "255,OAK,[B]Oak, common" gives a = 3 and b = 7, so the caption keeps its own comma. A line
  // without a comma is all colour, with name and caption empty.
  size_t a = line.find(','), b = a == std::string::npos ? a : line.find(',', a + 1);
  colour = line.substr(0, a);
  name = a == std::string::npos ? std::string() : line.substr(a + 1, b == std::string::npos ? b : b - a - 1);
  caption = b == std::string::npos ? std::string() : line.substr(b + 1);
}

// Reads the leading decimal number. Text that does not begin with one, or a number too large for a
// long long, gives 0, so an empty colour field is drawn black.
TColor colourOf(const std::string& text) {
  long long v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  return r.ec == std::errc() ? static_cast<TColor>(v) : TColor(0);
}

// a caption beginning with "[" loses its first three characters (the kind "[B]" or "[C]")
std::string withoutKind(const std::string& caption) {
  // Goes by position and ignores the letter: "[B]Oak" gives "Oak", and "[B]" alone gives an empty
  // string.
  if (caption.empty() || caption[0] != '[') return caption;
  return caption.size() > 3 ? caption.substr(3) : std::string();
}
}  // namespace

// ============================================================================ TcolourPanel

TcolourPanel::TcolourPanel(TWinControl* owner) : TQVcontrol(owner) {
  // The editor is made before the menu because the items take its raw pointer. Its onShow comes
  // back to doClick, which loads the theme each time it is shown.
  cpo = std::make_unique<TcolourPopout>(this);
  cpo->onShow = [this](TObject* s) { doClick(s); };
  menu = std::make_unique<Tsidemenu>(this);
  // the six theme entries open the editor beside them when the pointer rests on them
  for (const auto& d : colourItems) {
    Tsidemenuitem* item = menu->add(d.caption, d.id);
    if (d.id <= 6) item->popOut = cpo.get();
  }
  menu->onClick = [this](TObject* s) { doClick(s); };
  TWinControl::setBounds(0, 0, gp(280), menu->naturalHeight());
  onResize = [this](TWinControl*) { doResize(); };
  doResize();
}

TcolourPanel::~TcolourPanel() {
  if (cpo) cpo->hide();
  menu.reset();   // its items point at the editor
  cpo.reset();
}

void TcolourPanel::doResize() { menu->setBounds(0, 0, width(), menu->naturalHeight()); }

// Serves two callers told apart by sender: the editor's onShow, which picks the theme, and the
// menu's onClick, which runs the export or import.
void TcolourPanel::doClick(TObject* sender) {
  if (sender == cpo.get()) {
    // the editor is about to show beside the entry under the pointer
    Tsidemenuitem* item = menu->fover;
    if (!item) return;
    cpo->caption = item->caption();
    // setOption returns at once for the group already loaded, so coming back to the same entry
    // keeps the rows and their selection.
    cpo->setOption(static_cast<int32_t>(item->id));
    return;
  }
  if (sender != menu.get()) return;
  const intptr_t id = menu->id();
  if (id == 10) {
    Tpick pick(this);
    if (pick.Save(menu->screenx(), menu->screeny(), "colours", fileCsv)) {
      if (treeManager().exportColours(pick.filename())) done();
      else errmsg("The colours were not written to " + pick.filename() + ".");
    }
  } else if (id == 11) {
    Tpick pick(this);
    if (pick.Open(menu->screenx(), menu->screeny(), "colours", fileCsv)) {
      if (treeManager().importColours(pick.filename())) {
        // the editor shows the imported group the next time it opens (an editor not opened yet
        // fills its group when it first opens)
        if (cpo->fOption > 0) cpo->setOption(cpo->fOption, true);
        done();
      } else {
        yo("invalid file format");
      }
    }
  }
  // Clears the marks after either action, so the entry does not stay selected like a lasting
  // choice.
  menu->setsel(nullptr);
  menu->highlight(-1);
}

// ============================================================================ TcolourPopout

TcolourPopout::TcolourPopout(TWinControl* owner) : TsideAutoPopOut(owner) {
  TWinControl::setBounds(0, 0, gp(600), gp(400));
  hide();
  // One handler serves all the controls and compares sender with each, so a control added here
  // needs its own branch in doClick.
  auto clicked = [this](TObject* s) { doClick(s); };
  listBox = std::make_unique<TlistBox>(this);
  listBox->itemHeight = gp(28);
  listBox->onListClick = clicked;
  listBox->onPostDrawItem = [this](TWinControl*, int index, bool selected, const TRect& rect) {
    dodrawItem(listBox->raster().canvas(), index, rect, selected);
  };
  colourBut = std::make_unique<TcolourButton>(this);
  colourBut->setCaption("Change colour");
  colourBut->onSelect = clicked;
  nameedit = std::make_unique<Tedit>(this);
  nameedit->delay = 500;
  nameedit->onChange = clicked;
  capEdit = std::make_unique<Tedit>(this);
  capEdit->delay = 500;
  capEdit->onChange = clicked;
  delBut = std::make_unique<Tbutton>(this);
  delBut->setCaption("Delete");
  delBut->onClick = clicked;
  newBut = std::make_unique<Tbutton>(this);
  newBut->setCaption("Add");
  newBut->onClick = clicked;
  restoreBut = std::make_unique<Tbutton>(this);
  restoreBut->setCaption("Restore defaults");
  restoreBut->onClick = clicked;
  broadBox = std::make_unique<TcheckBox>(this);
  broadBox->setCaption("broadleaved");
  broadBox->setColour(dlgColour);
  broadBox->onClick = clicked;
  onResize = [this](TWinControl*) { doResize(); };
  doResize();
}

TcolourPopout::~TcolourPopout() = default;

// The option is also the index into itemindex, whose seven places cover 0 to 6.
std::string TcolourPopout::groupOf(int32_t option) {
  switch (option) {
    case 1: return "trees";
    case 2: return "schematic";
    case 3: return "age";
    case 4: return "felling";
    case 5: return "forester";
    case 6: return "density";
    default: return "";
  }
}

// Stores the option and group, fetches the rows, puts the last selection back and lets doClick
// fill the fields from it. The early return spares a second fetch; force overrides it after an
// import or a restore, when the option is the same but the rows are not.
void TcolourPopout::setOption(int32_t option, bool force) {
  if (option == fOption && !force) return;
  fOption = option;
  group = groupOf(option);
  newBut->setCaption(option == 1 ? "Add species" : option == 2 || option == 4 ? "Add new category" : "Add");
  invalidate();
  const bool species = option == 1;
  // Rows can be added, deleted, renamed and recaptioned for species alone; the other groups keep
  // the list, the colour button and the restore button.
  for (TWinControl* c : {static_cast<TWinControl*>(newBut.get()), static_cast<TWinControl*>(delBut.get()),
                         static_cast<TWinControl*>(broadBox.get()), static_cast<TWinControl*>(nameedit.get()),
                         static_cast<TWinControl*>(capEdit.get())})
    c->setVisible(species);
  nameedit->setenabled(species);
  TStringList lines;
  treeManager().getColours(lines, group);
  listBox->clear();
  for (int i = 0; i < lines.count(); ++i) listBox->add(lines[i], Tos::ListID(lines, i));
  // The starting value -1 selects nothing; otherwise the row last selected in this group comes
  // back.
  listBox->setItemIndex(itemindex[static_cast<size_t>(option)]);
  // Called directly so that the fields and their enabled state match the selection just set. It
  // writes itemindex[fOption], so fOption must already be the new option.
  doClick(listBox.get());
}

// Also sets broadBox from the caption's kind, so a caller that needs the state of the box must
// read it first. False means no valid row is selected; e and the box are then untouched.
bool TcolourPopout::get(Entry& e) {
  const int i = listBox->itemIndex();
  if (i < 0 || i >= listBox->count()) return false;
  e.code = listBox->id(i);
  splitLine(listBox->items()[i], e.colour, e.name, e.caption);
  if (!e.caption.empty() && e.caption[0] == '[') {
    broadBox->setchecked(e.caption.size() > 1 && e.caption[1] == 'B');
    e.caption = withoutKind(e.caption);
  }
  return true;
}

// Writes the entry to the tree manager and to the list row, so no reload is needed. The kind that
// get took off is put back from broadBox for species codes from 1000 on: "Oak" with the box
// checked becomes "[B]Oak".
void TcolourPopout::update(Entry& e) {
  std::string caption = e.caption;
  if (e.code >= 1000 && fOption == 1) caption = (broadBox->checked() ? "[B]" : "[C]") + caption;
  treeManager().updateColour(group, e.code, colourOf(e.colour), e.name, caption);
  const int i = listBox->itemIndex();
  if (i >= 0 && i < listBox->count()) listBox->items().setString(i, e.colour + "," + e.name + "," + caption);
  listBox->invalidate();
}

void TcolourPopout::doClick(TObject* sender) {
  Entry e;
  if (sender == listBox.get()) {
    const bool sel = get(e);
    if (!sel) {
      colourBut->setcoli(silverColour);
      nameedit->settext("");
      capEdit->settext("");
    } else {
      colourBut->setcoli(colourOf(e.colour));
      nameedit->settext(e.name);
      capEdit->settext(e.caption);
    }
    colourBut->setEnabled(sel);
    nameedit->setenabled(sel);
    capEdit->setenabled(sel);
    delBut->setEnabled(sel);
    // The same limit of 1000 that update applies when it writes the kind.
    broadBox->setEnabled(sel && e.code >= 1000);
    invalidate();
    // Kept per option, so each group comes back with its own row.
    itemindex[static_cast<size_t>(fOption)] = listBox->itemIndex();
  } else if (sender == colourBut.get()) {
    if (!get(e)) return;
    e.colour = std::to_string(colourBut->getcolI());
    update(e);
  } else if (sender == nameedit.get()) {
    if (!get(e)) return;
    // database codes are upper case
    e.name = nameedit->gettext();
    // The cast to unsigned char is needed: toupper is undefined for a negative value, which a
    // non-ASCII byte has where char is signed.
    for (char& ch : e.name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // a database code left empty is not saved
    if (!e.name.empty()) update(e);
  } else if (sender == capEdit.get()) {
    if (!get(e)) return;
    e.caption = capEdit->gettext();
    update(e);
  } else if (sender == broadBox.get()) {
    // Read before get, which resets the box to the kind still stored in the row. If the box of
    // "[B]Oak" has just been cleared, state is false, get checks the box again, and putting state
    // back lets update write "[C]Oak".
    const bool state = broadBox->checked();
    if (!get(e)) return;
    broadBox->setchecked(state);
    update(e);
  } else if (sender == delBut.get()) {
    get(e);
    treeManager().deleteColour(group, e.code);
    const int at = listBox->itemIndex();
    // The list is rebuilt from the remaining rows, each with its own code, and ends with nothing
    // selected, which doClick then remembers for the group.
    std::vector<std::pair<std::string, int32_t>> rest;
    for (int k = 0; k < listBox->count(); ++k)
      if (k != at) rest.emplace_back(listBox->items()[k], listBox->id(k));
    listBox->clear();
    for (const auto& [line, code] : rest) listBox->add(line, code);
    listBox->setItemIndex(-1);
    doClick(listBox.get());
  } else if (sender == newBut.get()) {
    listBox->setItemIndex(-1);
    const std::string cap = broadBox->checked() ? "[B]new" : "[C]new";
    const int code = treeManager().addColour(group, newColour, "NEW", cap);
    // The new row goes first and is selected, with the code that addColour returned. With the box
    // checked its line is "13158600,NEW,[B]new".
    std::vector<std::pair<std::string, int32_t>> lines{{std::to_string(newColour) + ",NEW," + cap, code}};
    for (int k = 0; k < listBox->count(); ++k) lines.emplace_back(listBox->items()[k], listBox->id(k));
    listBox->clear();
    for (const auto& [line, id] : lines) listBox->add(line, id);
    listBox->setItemIndex(0);
    doClick(listBox.get());
  } else if (sender == restoreBut.get()) {
    listBox->setItemIndex(-1);
    // The remembered row may not exist among the defaults, so its place is cleared before
    // setOption reads it.
    itemindex[static_cast<size_t>(fOption)] = -1;
    treeManager().restoreDefaultColour(group);
    setOption(fOption, true);
  }
}

void TcolourPopout::doResize() {
  // In unscaled numbers the list spans 8 to 288 and the controls start at x = 292. In a pop-out
  // 600 wide the caption edit gets 600 - 292 - 8 = 300.
  const int L = gp(8), top = gp(40), x = L + gp(284), w = width(), h = height();
  listBox->setbounds(L, top, gp(280), h - top - L);
  colourBut->setBounds(x, gp(40), colourBut->width(), gp(20));
  nameedit->setBounds(x, gp(80), gp(45), gp(20));
  capEdit->setBounds(x, gp(120), w - x - gp(8), gp(20));
  delBut->setBounds(x, gp(148), delBut->width(), gp(20));
  newBut->setBounds(x, gp(176), newBut->width(), gp(20));
  broadBox->setBounds(x, gp(204), w - x - gp(1), gp(16));
  restoreBut->setBounds(w - restoreBut->width() - gp(4), h - gp(24) - restoreBut->height(), restoreBut->width(),
                        restoreBut->height());
}

void TcolourPopout::paint(TCanvas& c) {
  paintPopoutFrame(c, clientRect(), caption, gp(10));
  c.textOut(nameedit->left(), nameedit->top() - gp(16), "database code");
  c.textOut(capEdit->left(), capEdit->top() - gp(16), "caption");
}

void TcolourPopout::dodrawItem(TCanvas& c, int index, const TRect& rect, bool selected) {
  if (index < 0 || index >= listBox->count()) return;
  const int32_t code = listBox->id(index);
  c.brush.style = TBrushStyle::bsSolid;
  // Selection takes precedence over the tint of the row with code 1000.
  c.brush.color = selected ? os->selColour : code == 1000 ? userRangeColour : TColor(clWhite);
  c.fillRect(rect);
  std::string colour, name, cap;
  splitLine(listBox->items()[index], colour, name, cap);
  // The extra 4 leaves a white edge of 2 on each side of the swatch. The strip is whitened after
  // the row is filled, or the selection colour would show around the swatch.
  const int sw = gp(60) + 4;
  c.brush.color = clWhite;
  c.fillRect(TRect{rect.left, rect.top, rect.left + sw, rect.bottom});
  c.brush.color = colourOf(colour);
  c.fillRect(TRect{rect.left + 2, rect.top + 2, rect.left + sw - 2, rect.bottom - 2});
  c.setBkMode(TRANSPARENT);
  c.font.color = selected ? TColor(clWhite) : TColor(clBlack);
  // "Ag" has an ascender and a descender, so the text sits at the same height in rows of equal
  // height, whatever their letters.
  const int y = rect.top + (rect.bottom - rect.top - c.textHeight("Ag")) / 2;
  c.setTextAlign(TA_LEFT | TA_TOP);
  c.textOut(rect.left + sw + 4, y, name);
  // the caption without a kind prefix "[B]" or "[C]"
  if (cap.rfind("[B]", 0) == 0 || cap.rfind("[C]", 0) == 0) cap = cap.substr(3);
  c.textOut(rect.left + sw + 4 + gp(50), y, cap);
}
