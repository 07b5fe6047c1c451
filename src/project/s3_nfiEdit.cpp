/*
 * Edits the user's override of one inventory polygon as a record in nfi->alternate, which the
 * editor points at but does not own. Choosing a polygon stores the previous record, finds or
 * creates the one for the new polygon, and loads its columns into the fields and controls. Control
 * events then meet in doClick, which updates the fields, writes them back at once and raises
 * onEdited. Both nfi and its alternate list may be absent, so they are tested before use. Choosing
 * -1 leaves the editor hidden and without a record.
 */
#include "project/s3_nfiEdit.h"

#include "controls/r_edit_button.h"
#include "controls/r_edit_check.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_list.h"
#include "platform/p_canvas.h"
#include "project/s3_nfi.h"
#include "project/s3_treebase.h"
#include "vector/r_Dra.h"

#include <cmath>

namespace {
struct SpeciesItem {
  const char* text;
  int32_t id;   // above 1000: natural forest of species id - 1000
};
constexpr SpeciesItem speciesItems[] = {
    {"Mixed broadleaf plantation", speciesMixedBroadleaves},     {"Mixed conifer plantation", speciesMixedConifers},
    {"Sitka Spruce plantation", 1},          {"Birch plantation", 15},
    {"Mixed broadleaf natural forest", 1256}, {"Mixed conifer natural forest", 1294},
    {"Mixed natural forest", 1393},          {"Shrub", 394},
};
constexpr TColor background = 10537120;   // red 160, green 200, blue 160

// Text that is no number, is not finite or lies beyond 2e9 gives 0, which keeps the cast within
// int32_t. A fraction is cut off, so 2.9 gives 2.
int32_t integerOf(const std::string& s) {
  double d = 0;
  if (!Tos::StrToDoubleUK(s, d) || !std::isfinite(d) || std::fabs(d) > 2e9) return 0;
  return static_cast<int32_t>(d);
}
double numberOf(const std::string& s) {
  double d = 0;
  return Tos::StrToDoubleUK(s, d) ? d : 0;
}
int gp(int v) { return os->gp(v); }
}  // namespace

TnfiEdit::TnfiEdit(TWinControl* owner) : TQVcontrol(owner) {
  colour = background;
  auto click = [this](TObject* s) { doClick(s); };
  speciesBox = std::make_unique<TcomboBox>(this);
  speciesBox->onChange = click;
  speciesBox->onPopulate = [this](TObject*) { doPopulate(); };
  heightEdit = std::make_unique<Tedit>(this);
  heightEdit->numeric = 4;
  // The starting text is set before onChange is attached, so it cannot arrive in doClick as an
  // edit.
  heightEdit->settext("8.0");
  heightEdit->onChange = click;
  spacingEdit = std::make_unique<Tedit>(this);
  spacingEdit->numeric = 4;
  spacingEdit->settext("4.0");
  spacingEdit->onChange = click;
  visibleBox = std::make_unique<TcheckBox>(this);
  visibleBox->setCaption("visible");
  visibleBox->setchecked(true);
  visibleBox->onClick = [this](TObject*) { doClick(nullptr); };
  revertButton = std::make_unique<Tbutton>(this);
  revertButton->setCaption("Revert to original");
  revertButton->onClick = click;
  onResize = [this](TWinControl*) { doResize(); };
  onMouseMove = [this](TWinControl*, uint32_t, int x, int y) { doMouseMove(x, y); };
  onMouseDown = [this](TWinControl*, TMouseButton, uint32_t, int x, int y) {
    doMouseMove(x, y);
    if (overClose) doClick(this);
  };
}

TnfiEdit::~TnfiEdit() {
  // edits reach the record when the editor goes, as when another polygon is chosen
  store();
}

// Fills the list once. Later calls return before the selection is set, which is why load selects
// the species itself afterwards.
void TnfiEdit::doPopulate() {
  if (speciesBox->count() > 0) return;
  for (const SpeciesItem& s : speciesItems) speciesBox->add(s.text, s.id);
  speciesBox->setselid(natural ? species + 1000 : species);
}

void TnfiEdit::store() {
  // a record that has left the override list (or a list that is gone) takes nothing
  if (findex < 0 || !rec || !nfi || !nfi->alternate || nfi->alternate->IndexOf(rec) < 0) return;
  // The column order here must match load and the record made in setIndex.
  rec->setcol(0, std::to_string(species));
  rec->setcol(1, Tos::DoubleToStrUK(2, height));
  rec->setcol(2, Tos::DoubleToStrUK(2, spacing));
  rec->setcol(3, natural ? "1" : "0");
  rec->setcol(4, Tos::BoolAsStr(isVisible));
}

void TnfiEdit::load() {
  // the controls echo what is loaded into them: that is no edit
  loading = true;
  species = integerOf(rec->getcol(0));
  height = numberOf(rec->getcol(1));
  spacing = numberOf(rec->getcol(2));
  natural = integerOf(rec->getcol(3)) == 1;
  // Anything but "no" counts as visible, an empty column included.
  isVisible = rec->getcol(4) != "no";
  doPopulate();
  speciesBox->setselid(natural ? species + 1000 : species);
  // The box shows one decimal while the field keeps the value read: 7.46 appears as 7.5 but stays
  // 7.46 until the user edits the text.
  heightEdit->settext(Tos::DoubleToStrUK(1, height));
  spacingEdit->settext(Tos::DoubleToStrUK(1, spacing));
  visibleBox->setchecked(isVisible);
  loading = false;
}

void TnfiEdit::setIndex(int32_t value) {
  // This must come first, while findex and rec still belong to the polygon being left.
  store();
  findex = value;
  rec = nullptr;
  created = false;
  Tgob* polygon = value >= 0 && nfi && nfi->alternate ? nfi->keptG().getItem(value) : nullptr;
  if (polygon) {
    TgobArray& alternate = *nfi->alternate;
    const int32_t a = nfi->indexOfAlternate(polygon->getid());
    if (a >= 0) {
      rec = alternate.getItem(a);
    } else {
      // These zeros are what the new record receives for any value getTree does not fill in.
      int32_t s = 0, prop = 0;
      double h = 0, sp = 0;
      nfi->lastIndex = -1;
      nfi->getTree(*polygon, s, h, sp, prop);
      // The seed point has to be worked out before the next line reads seedx and seedy to place
      // the override.
      nfi->keptG().getseed(*polygon);
      rec = alternate.getItem(alternate.addPoint(polygon->seedx, polygon->seedy));
      // The override carries the polygon's id, the key by which indexOfAlternate looks for it when
      // the polygon is chosen again.
      rec->fid = polygon->getid();
      rec->setcol(0, std::to_string(s));
      rec->setcol(1, Tos::DoubleToStrUK(6, h));
      rec->setcol(2, Tos::DoubleToStrUK(6, sp));
      rec->setcol(3, std::to_string(prop));
      rec->setcol(4, "yes");
      created = true;
    }
    load();
  }
  // Closing with -1 keeps the flag, so an onClose handler can still see whether anything was
  // edited.
  if (value != -1) changed = false;
  setVisible(rec != nullptr);
}

void TnfiEdit::doClick(TObject* sender) {
  if (loading) return;
  if (sender == this) {
    // the close box is no control: it keeps the edits and leaves `changed` as they set it
    setIndex(-1);
    if (onClose) onClose(this);
    return;
  }
  changed = true;
  if (sender == revertButton.get()) {
    // the polygon follows the inventory again
    if (rec && nfi && nfi->alternate) {
      const int32_t a = nfi->alternate->IndexOf(rec);
      if (a >= 0) nfi->alternate->Delete(a);
    }
    // With rec null, the store inside setIndex(-1) writes nothing. During onEdited, index() still
    // gives the polygon while record() is already null, which tells a revert from an ordinary
    // edit.
    rec = nullptr;
    if (onEdited) onEdited(this);
    setIndex(-1);
    if (onClose) onClose(this);
    return;
  }
  if (sender == speciesBox.get()) {
    // Splits the list id into its two parts: 1256 becomes species 256, natural; 394 stays species
    // 394, not natural.
    const int32_t id = speciesBox->itemId();
    species = id % 1000;
    natural = id > 1000;
  } else if (sender == heightEdit.get() || sender == spacingEdit.get()) {
    Tedit& e = *static_cast<Tedit*>(sender);
    double v = 0;
    // what does not read as a number leaves the value as it was
    if (os->StrToDouble(e.gettext(), v)) (sender == heightEdit.get() ? height : spacing) = v;
  } else if (!sender) {
    // the check box
    isVisible = visibleBox->checked();
  }
  // the record takes the edit at once, so that it reaches the working copy before the next input
  store();
  if (onEdited && rec) onEdited(this);
}

// Worked out from the current width, so drawing and hit test agree after a resize. If gp left
// numbers unchanged, a width of 200 would give 184 to 199 across and 1 to 16 down.
TRect TnfiEdit::closeBox() const { return TRect{width() - gp(16), gp(1), width() - gp(1), gp(16)}; }

void TnfiEdit::doResize() {
  const int left = gp(100), h = gp(20);
  int top = gp(28);
  speciesBox->setBounds(left, top, width() - gp(4) - left, h);
  top += gp(28);
  heightEdit->setBounds(left, top, gp(60), h);
  top += gp(28);
  spacingEdit->setBounds(left, top, gp(60), h);
  top += gp(28);
  visibleBox->setBounds(left, top, visibleBox->width(), h);
  top += gp(28);
  revertButton->setBounds(left, top, revertButton->width(), h);
  doPopulate();
}

void TnfiEdit::doMouseMove(int x, int y) {
  const TRect b = closeBox();
  // The right and bottom edges are outside the box. The mouse-down handler refreshes this flag
  // before testing it, so a click needs no earlier move.
  overClose = x >= b.left && x < b.right && y >= b.top && y < b.bottom;
  setCursor(overClose ? crHandPoint : crDefault);
  hint = overClose ? "de-select this compartment" : "";
  showHint = overClose;
}

void TnfiEdit::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  canvas.brush.color = background;
  canvas.brush.style = TBrushStyle::bsSolid;
  // The qualifier is needed because the member height, the trees' height, hides the control's own
  // height().
  canvas.fillRect(TRect{0, 0, width(), TWinControl::height()});
  // the close cross
  const TRect b = closeBox();
  canvas.pen = TPen{};
  canvas.pen.color = clBlack;
  canvas.moveTo(b.left + gp(3), b.top + gp(3));
  canvas.lineTo(b.right - gp(3), b.bottom - gp(3));
  canvas.moveTo(b.right - gp(3), b.top + gp(3));
  canvas.lineTo(b.left + gp(3), b.bottom - gp(3));
  canvas.brush.style = TBrushStyle::bsClear;
  canvas.setTextAlign(TA_LEFT | TA_TOP);
  // Kept so that the captions return to the normal font after the larger title.
  const int defaultHeight = canvas.font.height;
  canvas.font.setSize(11);
  canvas.textOut(gp(8), gp(8), "National Forest");
  canvas.font.height = defaultHeight;
  const int left = gp(100);
  // Right-aligns a caption against the control column and takes its row from the control, so
  // captions follow whatever doResize lays out.
  auto captionLeft = [&](TWinControl& c, const std::string& text) {
    canvas.textOut(left - gp(4) - canvas.textWidth(text), c.top() + gp(2), text);
  };
  captionLeft(*speciesBox, "species");
  captionLeft(*heightEdit, "maximum height");
  captionLeft(*spacingEdit, "spacing");
  canvas.textOut(heightEdit->left() + heightEdit->width() + gp(4), heightEdit->top() + gp(2), "metres");
  canvas.textOut(spacingEdit->left() + spacingEdit->width() + gp(4), spacingEdit->top() + gp(2), "metres");
}
