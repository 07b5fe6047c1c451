/*
 * Shows a small panel in which the user edits one context woodland: its species, height and
 * spacing. setWoods attaches the woodland, which is only borrowed, and fills the controls. Changes
 * in the three controls and clicks on the panel then arrive at doClick, which writes the value to
 * the woodland and its polygon, commits the polygon through its layer and calls onEdited. Mouse
 * moves record in hit whether a click counts as closing.
 */
#include "controls/r_edit_edit.h"
#include "controls/r_edit_list.h"
#include "platform/p_canvas.h"
#include "platform/p_strings.h"
#include "project/s3_Objects.h"
#include "project/s3_Objects_panel.h"
#include "project/s3_project_layers.h"
#include "project/s3_treebase.h"
#include "raster/r_Font.h"
#include "vector/r_Dra.h"

namespace {

constexpr TColor frameBack = 0xFFEBEB, recentBack = 0xF0F0FF, separatorGrey = 0x808080, selectedBack = 0xD77800;

// The species list's items are drawn by the editor (TwoodsEdit::dodrawItem).
class TwoodsSpeciesBox : public TcomboBox {
public:
  TwoodsSpeciesBox(TWinControl* owner, TwoodsEdit& editor) : TcomboBox(owner), editor_(editor) {}
  void drawItem(TCanvas& c, int index, const TRect& rect, bool selected, bool inList) override {
    editor_.dodrawItem(c, index, rect, selected, inList);
  }

private:
  TwoodsEdit& editor_;
};

}  // namespace

TwoodsEdit::TwoodsEdit(TWinControl* owner) : TQVcontrol(owner) {
  colour = frameBack;
  setBounds(0, 0, gp(300), gp(132));
  auto click = [this](TObject* s) { doClick(s); };
  speciesBox = std::make_unique<TwoodsSpeciesBox>(this, *this);
  TtreeMan& tm = treeManager();
  TStringList& recent = tm.recent();
  // Recent species go first. The "#" only steers dodrawItem: setWoods and doClick work with the id
  // that ListID gives.
  for (int i = 0; i < recent.count(); ++i) speciesBox->add("#" + recent[i], Tos::ListID(recent, i));
  TStringList& all = tm.species();
  for (int i = 0; i < all.count(); ++i) speciesBox->add(all[i], Tos::ListID(all, i));
  speciesBox->onChange = click;
  htEdit = std::make_unique<Tedit>(this);
  spEdit = std::make_unique<Tedit>(this);
  htEdit->onChange = click;
  spEdit->onChange = click;
  onClick = [this](TWinControl*) { doClick(this); };
  onMouseMove = [this](TWinControl*, uint32_t, int x, int y) { doMouseMove(x, y); };
  // Hooked up after the setBounds above, since doResize reaches into the three child controls,
  // which did not exist yet at that point.
  onResize = [this](TWinControl*) { doResize(); };
  doResize();
  setVisible(false);
}

// The handlers capture this, and doResize uses the child controls, so they are dropped before the
// members go and a late event finds nothing to call.
TwoodsEdit::~TwoodsEdit() {
  onResize = nullptr;
  onMouseMove = nullptr;
  onClick = nullptr;
}

int TwoodsEdit::gp(int v) const { return os->gp(v); }

// Recent species, marked by a leading "#", are drawn without it, on their own background
// while the list is open, and set apart from the full list by a dotted line.
void TwoodsEdit::dodrawItem(TCanvas& c, int index, const TRect& rect, bool selected, bool inList) {
  std::string text = index < 0 ? speciesBox->gettext() : speciesBox->items()[index];
  const bool recent = !text.empty() && text[0] == '#';
  if (recent) {
    text.erase(0, 1);
    c.brush.color = inList && !selected ? recentBack : (selected && inList ? selectedBack : clWhite);
  } else {
    c.brush.color = selected && inList ? selectedBack : clWhite;
  }
  c.brush.style = TBrushStyle::bsSolid;
  c.fillRect(rect);
  // lastwasrecent carries over from the item drawn before, so the line falls in the right place
  // only if items are drawn from top to bottom: with two recent species, above index 2.
  if (!recent && lastwasrecent && index >= 0) {
    for (int x = rect.left; x < rect.right; x += 2) c.setPixel(x, rect.top - 1, separatorGrey);
    lastwasrecent = false;
  }
  if (recent) lastwasrecent = true;
  c.font.color = selected && inList ? clWhite : clBlack;
  c.setBkMode(TRANSPARENT);
  c.textOut(rect.left + gp(4), rect.top + (rect.bottom - rect.top - c.textHeight("X")) / 2, text);
}

// The pointer is kept, so call this with null before the woodland goes. Its fgob must be set, as
// paint and doClick use it unchecked.
void TwoodsEdit::setWoods(Twoods* woods) {
  fwoods = woods;
  if (!woods) {
    setVisible(false);
    return;
  }
  settingUp_ = true;
  bool listed = false;
  for (int i = 0; i < speciesBox->count() && !listed; ++i) listed = speciesBox->id(i) == woods->lastSpecies;
  // The fallback is stored in the woodland's lastSpecies, but nothing is written to the polygon
  // until the user edits.
  if (!listed) woods->lastSpecies = speciesNativeBroadleaves;
  speciesBox->setselid(woods->lastSpecies);
  // shown in the user's number form, the form doClick reads them back in
  htEdit->settext(os->DoubleToStr(1, woods->lastHt));
  spEdit->settext(os->DoubleToStr(1, woods->lastSpace));
  settingUp_ = false;
  changed = false;
  setVisible(true);
  invalidate();
}

void TwoodsEdit::doClick(TObject* sender) {
  // the edits and the list report the values that setWoods puts into them: those are no edits
  if (!fwoods || settingUp_) return;
  Tgob* polygon = fwoods->fgob;
  // A click on the panel brings no position, so the hit left by the last doMouseMove decides.
  if (sender == static_cast<TObject*>(this)) {
    if (hit == 1 && onClose) onClose(this);
    return;
  }
  if (sender != static_cast<TObject*>(htEdit.get()) && sender != static_cast<TObject*>(spEdit.get()) &&
      sender != static_cast<TObject*>(speciesBox.get()))
    return;
  changed = true;
  polygon->g->setChanged(true);
  double v = 0;
  if (sender == static_cast<TObject*>(htEdit.get())) {
    // A text that does not parse ends the edit here, so the height keeps its last good value and
    // nothing is committed.
    if (!os->StrToDouble(htEdit->gettext(), v)) return;
    fwoods->fheight = v;
    // With a height field the text goes to that column as typed; without one the height is kept in
    // the polygon's z.
    if (!fwoods->heightFld.empty()) polygon->setdata(fwoods->heightFld, htEdit->gettext());
    else polygon->z = v;
  } else if (sender == static_cast<TObject*>(spEdit.get())) {
    if (!os->StrToDouble(spEdit->gettext(), v)) return;
    fwoods->fspacing = v;
    if (!fwoods->spacingFld.empty()) polygon->setdata(fwoods->spacingFld, spEdit->gettext());
  } else {
    fwoods->fspecies = speciesBox->itemId();
    // Only a species field takes the species: without one the polygon's id is the user's
    // identifier, and nothing reads a species there.
    if (!fwoods->speciesFld.empty())
      polygon->setdata(fwoods->speciesFld, treeManager().treeCodeName(fwoods->fspecies));
  }
  // the kind's cached tree belongs to the polygon as it was
  fwoods->lastIndex = -1;
  // the edit reaches the working copy before the next input
  TfeatureLayer* layer = fwoods->layer;
  // A failed write is only logged: the edit stays in memory and onEdited still runs.
  if (layer && layer->featureLayers && !layer->featureLayers->commitObject(*layer, *polygon))
    log("context woods edit not written: " + layer->featureLayers->lastError);
  if (onEdited) onEdited(this);
}

void TwoodsEdit::doMouseMove(int32_t x, int32_t y) {
  const bool over = x >= closeBox.left && x < closeBox.right && y >= closeBox.top && y < closeBox.bottom;
  hit = over ? 1 : 0;
  sethand(over);
  hint = over ? "de-select this compartment" : "";
  showHint = over;
}

void TwoodsEdit::doResize() {
  // Follows the right edge: unscaled, a width of 300 puts the box at 284 to 299, and doMouseMove
  // counts its right and bottom edges as outside.
  closeBox = TRect{width() - gp(16), gp(1), width() - gp(1), gp(16)};
  // the list reaches to 4 pixels before the right edge
  speciesBox->setBounds(gp(100), gp(48), width() - gp(4) - gp(100), gp(20));
  htEdit->setBounds(gp(100), gp(76), gp(60), gp(20));
  spEdit->setBounds(gp(100), gp(104), gp(60), gp(20));
}

void TwoodsEdit::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  canvas.pen = TPen{};
  canvas.pen.color = clBlue;
  canvas.brush.color = frameBack;
  canvas.brush.style = TBrushStyle::bsSolid;
  canvas.rectangle(0, 0, width(), height());
  canvas.pen.color = clBlack;
  os->drawCloseCross(canvas, closeBox);
  canvas.setBkMode(TRANSPARENT);
  canvas.font.color = clBlack;
  canvas.font.name = os->ffontname;
  canvas.font.setSize(11);
  std::string title = "Context woodland";
  if (fwoods && !fwoods->fgob->caption().empty()) title += " ID: " + fwoods->fgob->caption();
  canvas.textOut(gp(8), gp(8), title);
  // The title above keeps size 11; the captions from here on follow the user's font size.
  setFontSize(canvas.font, os->fontsize());
  fontman->CaptionL(canvas, speciesBox.get(), "species");
  fontman->CaptionL(canvas, htEdit.get(), "maximum height");
  fontman->CaptionR(canvas, htEdit.get(), "metres");
  fontman->CaptionL(canvas, spEdit.get(), "spacing");
  fontman->CaptionR(canvas, spEdit.get(), "metres");
}
