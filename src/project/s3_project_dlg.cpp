/*
 * Two modal forms gather what a new project is built from. In the first, four strings mirror four
 * file buttons: layOut pushes preset strings into the buttons, and doClick copies the buttons back
 * and enables OK once each has a file. The second reads the column names of a polygon file, offers
 * them in combo boxes known by index, and guesses a mapping. There getSd gathers the controls into
 * sd, and setSd puts a mapping back into the controls. Control events reach both forms through
 * lambdas that capture the form, so the destructors unhook them.
 */
#include "project/s3_project_dlg.h"

#include "controls/r_edit_button.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_filebutton.h"
#include "controls/r_edit_list.h"
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "project/s3_project_create.h"
#include "project/s3_project_layers.h"
#include "project/s3_treebase.h"
#include "project/s3_woodland.h"
#include "raster/r_Font.h"
#include "services/r_Data.h"
#include "services/r_base_filekinds.h"
#include "vector/r_Dra.h"

#include <algorithm>
#include <bitset>

namespace {

// Scales a design length to the display. Without an os object the length is used as it stands.
int gpx(int v) { return os ? os->gp(v) : v; }

// Gives a set with one bit on. The code must be below 256, since bitset::set throws out_of_range
// past the last bit.
std::bitset<256> fileType(int code) {
  std::bitset<256> b;
  b.set(static_cast<size_t>(code));
  return b;
}


// the polygon files the management-file build reads: shapefiles and GeoPackages
std::bitset<256> polygonFileTypes() {
  std::bitset<256> b = fileType(fileShapefile);
  b.set(static_cast<size_t>(fileGeoPackage));
  return b;
}
constexpr TColor blue = 0xFF0000, grey = 0x808080;

// Passes item drawing on to the dialog, because the '#' marks and the dotted divider depend on
// state kept in TstaticDlg. An index below 0, or no dialog, falls back to the standard drawing.
class TspeciesCombo : public TcomboBox {
public:
  TspeciesCombo(TWinControl* owner, TstaticDlg* dialog) : TcomboBox(owner), dlg(dialog) {}
  void drawItem(TCanvas& canvas, int index, const TRect& rect, bool selected, bool inList) override {
    if (index < 0 || !dlg) TcomboBox::drawItem(canvas, index, rect, selected, inList);
    else dlg->dodrawItem(canvas, index, rect, selected, inList);
  }
  TstaticDlg* dlg;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// TforesterWebDlg

TforesterWebDlg::TforesterWebDlg() {
  withClose = true;
  keysAnswer = true;
  title = "Forester Web compatible project";
  setCaption(title);
  setBounds(0, 0, gpx(600), gpx(220));
  but1 = std::make_unique<TopenFileButton>(this, fileType(fileDbase), fileDbase, "project");
  but2 = std::make_unique<TopenFileButton>(this, polygonFileTypes(), fileShapefile, "project");
  but3 = std::make_unique<TopenFileButton>(this, polygonFileTypes(), fileShapefile, "project");
  but4 = std::make_unique<TopenFileButton>(this, polygonFileTypes(), fileShapefile, "project");
  but1->setCaption("Choose components DBF file");
  but2->setCaption("Choose sub-compartments SHP file");
  but3->setCaption("Choose management coupe SHP file");
  but4->setCaption("Choose future restock coupe SHP file");
  // The four buttons share one handler: doClick rereads them all, so it does not matter which one
  // was used.
  for (TopenFileButton* b : buttons()) b->onResult = [this](TObject* s) { doClick(s); };
  okbut->setEnabled(false);
  onPostResize = [this](TObject*) { layOut(); };
}

// Members are destroyed in reverse order of declaration, so the four strings go before the
// buttons. With the handlers cleared first, no late event can make doClick write into strings that
// are already gone.
TforesterWebDlg::~TforesterWebDlg() {
  onPostResize = nullptr;
  for (TopenFileButton* b : buttons())
    if (b) b->onResult = nullptr;
}

// The strings are overwritten even by an empty button, so afterwards they hold exactly what the
// buttons hold. A preset string must therefore have reached its button before this runs, which is
// the order layOut keeps.
void TforesterWebDlg::doClick(TObject*) {
  auto b = buttons();
  bool all = std::all_of(b.begin(), b.end(), [](TopenFileButton* x) { return !x->filename().empty(); });
  okbut->setEnabled(all);
  componentsDbf = but1->filename();
  compartmentsShp = but2->filename();
  managementShp = but3->filename();
  restockShp = but4->filename();
  invalidate();
}

void TforesterWebDlg::layOut() {
  const std::string* fields[] = {&componentsDbf, &compartmentsShp, &managementShp, &restockShp};
  auto b = buttons();
  for (int k = 0; k < 4; ++k) {
    if (!fields[k]->empty() && fileExists(nativePath(*fields[k]))) b[k]->fname = *fields[k];
    // Rows are 44 apart, so the tops are 24, 68, 112 and 156 before scaling. The gap below each
    // button takes the file name that paint writes 25 under its top, at 49 for the first.
    b[k]->setBounds(gpx(8), gpx(24 + 44 * k), b[k]->width(), gpx(20));
  }
  // the fields follow the buttons, so that a field naming no file is not kept
  doClick(this);
}

void TforesterWebDlg::paint(TCanvas& c) {
  TmodalControl::paint(c);
  c.font.color = blue;
  c.setTextAlign(TA_LEFT | TA_TOP);
  // File names are written without a background box; the solid brush is put back at the end for
  // whatever paints next.
  c.brush.style = TBrushStyle::bsClear;
  for (TopenFileButton* b : buttons())
    if (!b->filename().empty())
      c.textOut(gpx(20), b->top() + gpx(25), Tos::shortenedFilename(c, width() - gpx(35), b->filename()));
  c.brush.style = TBrushStyle::bsSolid;
}

// ---------------------------------------------------------------------------------------------
// TstaticDlg

TstaticDlg::TstaticDlg(const std::string& source, bool asTemporal)
    : sd(std::make_unique<TstaticData>(nullptr)), columns(std::make_unique<Tcolumns>()), original(source),
      istemporal(asTemporal) {
  keysAnswer = true;
  setBounds(0, 0, gpx(800), gpx(510));
  {
    // The vector data lives only inside this block; just the column names outlast it. If the file
    // cannot be read, columns stays empty and the field combos offer nothing but "none".
    TgobArray g;
    // every column is offered by its name; its type plays no part in the mapping
    if (GetVectorFile(g, source) && g.hasColumns())
      for (int k = 0; k < g.getColumns().getcount(); ++k) columns->Add(1, g.getColumns().getitem(k)->name);
  }
  for (int i = 0; i < comboCount; ++i) {
    // Plant years and felling year exist only in a temporal project, felling code and age code
    // only in a static one. The slots passed over stay null, so code that walks cb has to test
    // each entry.
    if (i >= 16 && i <= 20 && !istemporal) continue;
    if ((i == 23 || i == 24) && istemporal) continue;
    makeCombo(i);
  }
  // A leading '#' marks an entry of the short list at the top: the two mixed species, then the
  // recent ones. dodrawItem strips the mark and tints the row. The full species list follows
  // unmarked, so a recent species appears twice with the same code.
  auto& species = *cb[0];
  species.add("#Mixed broadleaf", speciesMixedBroadleaves);
  species.add("#Mixed conifer", speciesMixedConifers);
  if (treeMan) {
    TStringList& recent = treeMan->recent();
    for (int k = 0; k < recent.count(); ++k) {
      int32_t code = Tos::ListID(recent, k);
      if (code != speciesMixedBroadleaves && code != speciesMixedConifers) species.add("#" + recent[k], code);
    }
    TStringList& all = treeMan->species();
    for (int k = 0; k < all.count(); ++k) species.add(all[k], Tos::ListID(all, k));
  }
  cb[1]->add("distance between stems", spacingMetres);
  cb[1]->add("stems per hectare", spacingStems);
  for (int i = 2; i < comboCount; ++i)
    if (cb[static_cast<size_t>(i)]) fillFields(i);
  heightEdit = std::make_unique<Tedit>(this);
  spaceEdit = std::make_unique<Tedit>(this);
  plantEdit = std::make_unique<Tedit>(this);
  heightEdit->numeric = 2;
  spaceEdit->numeric = 2;
  plantEdit->numeric = 1;
  heightEdit->settext(Tos::DoubleToStrUK(1, sd->defaultHt));
  spaceEdit->settext(Tos::DoubleToStrUK(2, sd->defaultSpacing));
  plantEdit->settext(std::to_string(sd->defaultPlantYear));
  for (Tedit* e : {heightEdit.get(), spaceEdit.get(), plantEdit.get()}) e->onChange = [this](TObject* s) { doClick(s); };
  species.setselid(sd->defaultSpecies);
  cb[1]->setselid(sd->spacingformat);
  // Runs after the combos are filled, since it selects among their items. A later setSd replaces
  // the guesses with a stored mapping.
  guess();
  onPostResize = [this](TObject*) { layOut(); };
  onOk = [this](TObject*) { doOk(); };
}

// Unhooks the controls before they are destroyed, so that none of them calls back into a
// half-destroyed dialog. The null tests cover the combos this kind of project does not have.
TstaticDlg::~TstaticDlg() {
  onPostResize = nullptr;
  onOk = nullptr;
  for (auto& c : cb)
    if (c) c->onChange = nullptr;
  for (Tedit* e : {heightEdit.get(), spaceEdit.get(), plantEdit.get()})
    if (e) e->onChange = nullptr;
}

void TstaticDlg::makeCombo(int index) {
  if (index == 0) cb[0] = std::make_unique<TspeciesCombo>(this, this);
  else cb[static_cast<size_t>(index)] = std::make_unique<TcomboBox>(this);
  cb[static_cast<size_t>(index)]->onChange = [this](TObject* s) { doClick(s); };
}

// An item's id is the column number and "none" has id -1. As "none" takes position 0, column 3
// stands at position 4; position and id must not be mixed up.
void TstaticDlg::fillFields(int index) {
  TcomboBox& c = *cb[static_cast<size_t>(index)];
  c.add("none", -1);
  for (int k = 0; k < columns->getcount(); ++k) c.add(columns->getitem(k)->name, k);
  c.setselid(-1);
}

// Matches by name, so a stored mapping survives a file whose columns come in another order. The
// first of several equal names wins; an empty or unknown name selects position 0, which is "none".
void TstaticDlg::selectField(int index, const std::string& name) {
  TcomboBox* c = cb[static_cast<size_t>(index)].get();
  if (!c) return;
  int found = -1;
  for (int k = 0; k < c->count() && found < 0; ++k)
    if (c->items()[k] == name && !name.empty()) found = k;
  c->setIndex(found < 0 ? 0 : found);
}

// The names are passed in column order, so the number guessField returns serves directly as the
// item id that fillFields gave that column.
void TstaticDlg::guess() {
  TStringList names;
  for (int k = 0; k < columns->getcount(); ++k) names.add(columns->getitem(k)->name);
  auto pick = [&](int index, TfieldRole role, int n) {
    if (!cb[static_cast<size_t>(index)]) return;
    int k = guessField(names, role, n);
    cb[static_cast<size_t>(index)]->setselid(k);
  };
  for (int n = 1; n <= 4; ++n) {
    // Three combos per component starting at 2: component 2 has base 5 and so uses 5, 6 and 7,
    // with its plant year in combo 17.
    const int base = 2 + 3 * (n - 1);
    pick(base, TfieldRole::species, n);
    pick(base + 1, istemporal ? TfieldRole::yieldClass : TfieldRole::height, n);
    pick(base + 2, istemporal ? TfieldRole::density : TfieldRole::spacing, n);
    if (istemporal) pick(15 + n, TfieldRole::plantYear, n);
  }
  if (istemporal) pick(20, TfieldRole::fellingYear, 1);
  pick(21, TfieldRole::compartment, 1);
  pick(22, TfieldRole::subCompartment, 1);
}

// Three cases give an empty string: an index out of range, a combo not made, and "none" or no
// selection.
std::string TstaticDlg::fieldOf(int index) const {
  const TcomboBox* c = index >= 0 && index < comboCount ? cb[static_cast<size_t>(index)].get() : nullptr;
  if (!c || c->itemIndex() < 0 || c->itemId() < 0) return "";
  return c->items()[c->itemIndex()];
}

// Each call rereads the controls into sd and returns that same object, so the reference shows
// later calls too and lasts only as long as the dialog.
TstaticData& TstaticDlg::getSd() {
  if (cb[0]->itemIndex() >= 0) sd->defaultSpecies = cb[0]->itemId();
  // a box left empty (or holding no number) keeps the default it had: a height or spacing of
  // 0 would give the compartments trees of no size or no stocking
  double v = 0;
  if (Tos::StrToDoubleUK(heightEdit->gettext(), v)) sd->defaultHt = v;
  if (cb[1]->itemIndex() >= 0) sd->spacingformat = cb[1]->itemId();
  if (Tos::StrToDoubleUK(spaceEdit->gettext(), v)) sd->defaultSpacing = v;
  int32_t year = 0;
  if (Tos::StrToInt(plantEdit->gettext(), year)) sd->defaultPlantYear = year;
  for (int n = 0; n < 4; ++n) {
    TstaticComp& c = sd->a[n];
    // Here n counts from 0, so component n = 1 reads combos 5, 6 and 7, and combo 17 for its year.
    c.speciesField = fieldOf(2 + 3 * n);
    c.heightField = fieldOf(3 + 3 * n);
    c.spacingField = fieldOf(4 + 3 * n);
    if (istemporal) c.yearField = fieldOf(16 + n);
  }
  sd->openGroundField = fieldOf(14);
  sd->propogationField = fieldOf(15);
  // Both kinds of project keep the felling column in fellField, but take it from different combos:
  // 20 when temporal, 23 when static. setSd must make the same choice.
  if (istemporal) {
    sd->fellField = fieldOf(20);
  } else {
    sd->fellField = fieldOf(23);
    sd->ageField = fieldOf(24);
  }
  sd->cmptfield = fieldOf(21);
  sd->subField = fieldOf(22);
  return *sd;
}

// Mirrors getSd index for index; a field added to one has to be added to the other. The spacing
// text is set after the format, because doClick replaces that text when the format changes.
void TstaticDlg::setSd(const TstaticData& m) {
  sd->assign(m);
  cb[0]->setselid(m.defaultSpecies);
  heightEdit->settext(Tos::DoubleToStrUK(1, m.defaultHt));
  cb[1]->setselid(m.spacingformat);
  spaceEdit->settext(Tos::DoubleToStrUK(2, m.defaultSpacing));
  plantEdit->settext(std::to_string(m.defaultPlantYear));
  for (int n = 0; n < 4; ++n) {
    const TstaticComp& c = m.a[n];
    selectField(2 + 3 * n, c.speciesField);
    selectField(3 + 3 * n, c.heightField);
    selectField(4 + 3 * n, c.spacingField);
    if (istemporal) selectField(16 + n, c.yearField);
  }
  selectField(14, m.openGroundField);
  selectField(15, m.propogationField);
  if (istemporal) {
    selectField(20, m.fellField);
  } else {
    selectField(23, m.fellField);
    selectField(24, m.ageField);
  }
  selectField(21, m.cmptfield);
  selectField(22, m.subField);
}

// Every combo and edit reports here, but only the spacing format has a consequence: a number in
// metres makes no sense as stems per hectare, so the default spacing is replaced along with the
// unit.
void TstaticDlg::doClick(TObject* sender) {
  if (sender != cb[1].get()) return;
  sd->spacingformat = cb[1]->itemId();
  spaceEdit->settext(sd->spacingformat == spacingStems ? "2000" : "4.0");
  invalidate();
}

void TstaticDlg::doOk() { prepareNewProjectFile(); }

std::string TstaticDlg::spacingUnit() const {
  return cb[1]->itemId() == 1 ? "stems per Ha" : "metres";
}

void TstaticDlg::layOut() {
  // The combo width takes up whatever the fixed positions leave. At a width of 800 and no scaling
  // it is 212, so the left column spans 210 to 422 and the right one 580 to 792.
  const int w = width() - gpx(588);
  auto place = [&](int index, int x, int y) {
    if (TcomboBox* c = cb[static_cast<size_t>(index)].get()) c->setBounds(gpx(x), gpx(y), w, gpx(20));
  };
  place(21, 210, 28);
  place(22, 210, 56);
  place(0, 210, 84);
  heightEdit->setBounds(gpx(210), gpx(112), gpx(60), gpx(20));
  plantEdit->setBounds(gpx(210), gpx(140), gpx(60), gpx(20));
  plantEdit->setVisible(istemporal);
  // Shares its place with plantEdit at 140. Only one of them is visible, depending on istemporal.
  place(1, 210, 140);
  // a temporal project has no spacing format to choose
  cb[1]->setVisible(!istemporal);
  spaceEdit->setBounds(gpx(210), gpx(168), gpx(60), gpx(20));
  spaceEdit->setVisible(!istemporal);
  place(14, 210, 210);
  place(15, 210, 238);
  place(20, 210, 266);
  place(23, 210, 320);
  place(24, 210, 348);
  for (int n = 1; n <= 4; ++n) {
    // Component blocks are 112 high: component 2 starts at 140, with its rows at 140, 168, 196
    // and, for the plant year, 224.
    const int y0 = 28 + 112 * (n - 1), base = 2 + 3 * (n - 1);
    place(base, 580, y0);
    place(base + 1, 580, y0 + 28);
    place(base + 2, 580, y0 + 56);
    place(15 + n, 580, y0 + 84);
  }
}

// For 2 to 13 the component and its field come from the index: 9 gives (9 - 2) / 3 + 1 = 3 and (9
// - 2) % 3 = 1, hence "field for height 3", or "field for yield class 3" when temporal.
std::string TstaticDlg::caption(int i) const {
  const bool temporal = istemporal;
  if (i == 0) return "default species";
  if (i == 1) return "spacing format";
  if (i >= 2 && i <= 13) {
    const int n = (i - 2) / 3 + 1, which = (i - 2) % 3;
    static const char* st[] = {"field for species ", "field for height ", "field for spacing "};
    static const char* tp[] = {"field for species ", "field for yield class ", "field for density "};
    return std::string(temporal ? tp[which] : st[which]) + std::to_string(n);
  }
  if (i == 14) return "field for open ground %";
  if (i == 15) return "field for propagation type";
  if (i >= 16 && i <= 19) return "field for plant year " + std::to_string(i - 15);
  if (i == 20) return "field for felling year";
  if (i == 21) return "field for compartment name";
  if (i == 22) return "field for sub-compartment suffix";
  if (i == 23) return "field for felling code";
  return "field for age code";
}

void TstaticDlg::paint(TCanvas& c) {
  // Tells in the log which part of the painting threw; each part moves the letter on before it
  // starts. The exception stops here and does not leave paint.
  char step = 'a';
  try {
    TmodalControl::paint(c);
    c.brush.style = TBrushStyle::bsClear;
    c.font.color = clBlack;
    // the font manager's captions stand only beside visible controls
    for (int i = 0; i < comboCount; ++i)
      if (TcomboBox* b = cb[static_cast<size_t>(i)].get(); b && fontman) fontman->CaptionL(c, b, caption(i));
    step = 'b';
    auto beside = [&](Tedit& e, const std::string& left, const std::string& right) {
      if (!fontman) return;
      fontman->CaptionL(c, &e, left);
      if (!right.empty()) fontman->CaptionR(c, &e, right);
    };
    beside(*heightEdit, istemporal ? "default yield class" : "default height", istemporal ? "" : "metres");
    beside(*spaceEdit, "default spacing", spacingUnit());
    beside(*plantEdit, "default planting year", "");
    step = 'c';
    c.font.color = blue;
    c.setTextAlign(TA_LEFT | TA_BASELINE);
    c.textOut(gpx(6), height() - gpx(8), original);
    step = 'd';
    TPen pen;
    pen.color = grey;
    pen.style = TPenStyle::psDot;
    c.pen = pen;
    for (int n = 0; n < 4; ++n)
      if (TcomboBox* s = cb[static_cast<size_t>(2 + 3 * n)].get()) {
        c.moveTo(gpx(440), s->top() - gpx(3));
        c.lineTo(width(), s->top() - gpx(3));
      }
    if (cb[2]) {
      c.moveTo(gpx(440), cb[2]->top() - gpx(3));
      c.lineTo(gpx(440), height() - gpx(28));
    }
    c.pen = TPen{};
    c.brush.style = TBrushStyle::bsSolid;
  } catch (const std::exception&) {
    log(std::string("TstaticDlg ") + step);
    yo(std::string("TstaticDlg ") + step);
  }
}

// lastwasrecent carries over from one item to the next, so the divider relies on rows being drawn
// from top to bottom: a marked row sets the flag, and the first unmarked row after it draws the
// line and clears it.
void TstaticDlg::dodrawItem(TCanvas& c, int index, const TRect& rect, bool selected, bool inList) {
  if (index < 0 || index >= cb[0]->count()) return;
  std::string text = cb[0]->items()[index];
  c.brush.style = TBrushStyle::bsSolid;
  c.brush.color = selected ? TColor(0xFFE0C0) : clWhite;
  if (!text.empty() && text[0] == '#') {
    text.erase(0, 1);
    if (inList && !selected) c.brush.color = 15790335;
    lastwasrecent = true;
    c.fillRect(rect);
  } else {
    c.fillRect(rect);
    if (lastwasrecent) {
      TPen pen;
      pen.color = grey;
      pen.style = TPenStyle::psDot;
      c.pen = pen;
      // The divider lies one pixel above this row, in the last line of the marked row, which has
      // already been filled.
      c.moveTo(rect.left, rect.top - 1);
      c.lineTo(rect.right, rect.top - 1);
      c.pen = TPen{};
      lastwasrecent = false;
    }
  }
  c.font.color = clBlack;
  c.setTextAlign(TA_LEFT | TA_TOP);
  c.brush.style = TBrushStyle::bsClear;
  c.textOut(rect.left + gpx(4), rect.top + (rect.bottom - rect.top - c.textHeight(text)) / 2, text);
  c.brush.style = TBrushStyle::bsSolid;
}
