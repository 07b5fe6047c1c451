/*
 * Edits in place the drawing options that a base-map layer keeps for one kind of object: points,
 * lines, polygons or texts. TstylePanel::setType picks the option record and builds the controls
 * for that kind, so the layer and the two flags have to be set before it. Controls report to
 * doClick, which finds the sender, writes the matching field and raises onChange. If labels are
 * wanted, a pop-out edits the label fields of the same record, and its reports pass through the
 * panel's doClick. The style list calls back into the panel for its swatches.
 */
#include "basemap/r_baseMap4_style.h"

#include "basemap/r_VecDraw4.h"
#include "basemap/r_baseMap4.h"
#include "controls/r_edit_button.h"
#include "controls/r_edit_check.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_slider.h"
#include "platform/p_canvas.h"
#include "platform/p_strings.h"
#include "raster/r_Font.h"
#include "services/r_Data.h"
#include "styles/r_edit_colour.h"
#include "styles/r_fancyStyle.h"
#include "styles/r_style.h"
#include "vector/r_Dra.h"

#include <charconv>

using r_VecDraw4::TstyleOpt;

namespace {

// Without the global `os`, sizes stay unscaled and words stay as they are written in the code.
int gpx(int v) { return os ? os->gp(v) : v; }
std::string wds(const std::string& term) { return os ? os->wd("styles", term) : term; }

// the word of a label content: through the wording service below 100, the column's name above
std::string contentWord(int id, const std::string& text) {
  if (id >= 100) return text;
  // Two contents are shown in other words than they are stored: "style number" appears as "default
  // style number" and "id" as "default id". The stored text does not change.
  if (id == 8) return wds("default style number");
  if (id == 20) return wds("default id");
  return wds(text);
}

// A leading minus is accepted here, so "-5" passes; "12a", an empty text and a number beyond 32
// bits fail. After a failure `v` may hold the digits read so far, so callers have to test the
// result first.
bool wholeNumber(const std::string& text, int32_t& v) {
  if (text.empty()) return false;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// The slider is returned as a plain pointer, and the caller takes ownership by putting it into a
// unique_ptr.
TsliderLite* slider(TWinControl* owner, double min, double max, double step, int places, const std::string& units) {
  auto* s = new TsliderLite(owner);
  s->min = min;
  s->max = max;
  s->fdecplaces = places;
  s->fstep = step;
  s->units = units;
  return s;
}

}  // namespace

// The style list draws each entry as a swatch of its style beside its words.
class TstyleCombo : public TcomboBox {
public:
  TstyleCombo(TWinControl* owner, TstylePanel* panel) : TcomboBox(owner), panel_(panel) {}
  void drawItem(TCanvas& canvas, int index, const TRect& rect, bool selected, bool inList) override {
    // A negative index stands for the selected entry. If nothing is selected it stays negative,
    // and just the background is painted.
    if (index < 0) index = itemIndex();
    canvas.brush.color = selected && inList ? TColor(0xF0D8C8) : TColor(clWhite);
    canvas.fillRect(rect);
    if (index >= 0 && index < count()) panel_->doDrawItem(canvas, index, rect);
  }

private:
  TstylePanel* panel_;
};

// ============================================================================ TlabelPopOut

TlabelPopOut::TlabelPopOut(TWinControl* owner) : TsideAutoPopOut(owner) {
  // One handler serves all the controls; doClick tells them apart by the sender.
  auto click = [this](TObject* s) { doClick(s); };
  listBox1 = std::make_unique<TlistBox>(this);
  listBox2 = std::make_unique<TlistBox>(this);
  listBox1->onListClick = click;
  listBox2->onListClick = click;
  for (TlistBox* l : {listBox1.get(), listBox2.get()})
    l->onPostDrawItem = [this, l](TWinControl*, int index, bool, const TRect& rect) {
      // drawn over the list's own entry, in the words of the content
      dodrawItem(l, l->raster().canvas(), index, rect);
    };
  delBut = std::make_unique<Tbutton>(this);
  delBut->setCaption(wds("remove"));
  upBut = std::make_unique<Tbutton>(this);
  upBut->setCaption(wds("up"));
  downBut = std::make_unique<Tbutton>(this);
  downBut->setCaption(wds("down"));
  for (Tbutton* b : {delBut.get(), upBut.get(), downBut.get()}) {
    b->onClick = click;
    b->setEnabled(false);
  }
  fp = std::make_unique<TfontPick>(this);
  fp->onChange = click;
  boldbox = std::make_unique<TcheckBox>(this);
  boldbox->setCaption(wds("bold"));
  boldbox->onClick = click;
  italicbox = std::make_unique<TcheckBox>(this);
  italicbox->setCaption(wds("italic"));
  italicbox->onClick = click;
  colourBut = std::make_unique<TcolourButton>(this);
  colourBut->setCaption(wds("Font colour"));
  colourBut->onSelect = click;
  backColourBut = std::make_unique<TcolourButton>(this);
  backColourBut->setCaption(wds("Panel colour"));
  backColourBut->onSelect = click;
  sizeBox.reset(slider(this, 1.5, 10, 0.1, 1, "mm"));
  marginBox.reset(slider(this, 0, 100, 1, 0, "%"));
  opacityBox.reset(slider(this, 0, 100, 1, 0, "%"));
  for (TsliderLite* s : {sizeBox.get(), marginBox.get(), opacityBox.get()}) s->onChange = click;
  backBox = std::make_unique<TcomboBox>(this);
  backBox->onChange = click;
  outEdit = std::make_unique<Tedit>(this);
  inEdit = std::make_unique<Tedit>(this);
  outEdit->numeric = 1;
  inEdit->numeric = 1;
  outEdit->onChange = click;
  inEdit->onChange = click;
  // These start disabled because they mean nothing without label content; UpdateButtons enables
  // them once it finds some in the selected list.
  fp->setEnabled(false);
  colourBut->setEnabled(false);
  backColourBut->setEnabled(false);
  sizeBox->setEnable(false);
  marginBox->setEnable(false);
  opacityBox->setEnable(false);
  backBox->setEnabled(false);
  boldbox->setEnabled(false);
  italicbox->setEnabled(false);
  setBounds(0, 0, gpx(800), gpx(400));
  // The handler is attached after the controls exist and the first size is set, so the direct call
  // below does the first layout.
  onResize = [this](TWinControl*) { doResize(); };
  doResize();
}

TlabelPopOut::~TlabelPopOut() { onResize = nullptr; }

TgobArray* TlabelPopOut::objects() const {
  // Null when there is no layer or it has no vecDraw. setStyleOpt then offers no label content to
  // choose from.
  if (!fbmr || !fbmr->vecDraw) return nullptr;
  return fbmr->vecDraw->g();
}

void TlabelPopOut::setStyleOpt(TstyleOpt* option) {
  // The pointer is stored even when it is null, which makes doClick ignore the controls until a
  // record is set.
  fstyleOpt = option;
  if (!option) return;
  const int kind = option->obType;
  TgobArray* g = objects();
  listBox1->clear();
  // The choices depend on the kind of object, and none are offered for an empty set. Id 4 serves
  // both lines and polygons, under the words "line length" and "boundary length".
  if (g && g->getcount() > 0) {
    auto add = [&](const char* word, int id) { listBox1->add(word, id); };
    add("default caption", 1);
    add("id", 20);
    if (kind == obLine) add("line length", 4);
    if (kind == obPolygon) {
      add("area", 3);
      add("area in hectares", 26);
      add("boundary length", 4);
    }
    add("style number", 8);
    add("coordinate", 10);
    add("Ordnance Survey grid ref (10-figure)", 11);
    add("Ordnance Survey grid ref (8-figure)", 12);
    add("Ordnance Survey grid ref (6-figure)", 13);
    add("Ordnance Survey field number", 14);
    if (g->hasColumns()) {
      Tcolumns& cols = g->getColumns();
      // Ids from 100 up are data columns, numbered by position: the third column gets 102. The
      // "data: " prefix is stored with the name, so that the content can be matched to its column
      // again later.
      for (int i = 0; i < cols.getcount(); ++i) listBox1->add("data: " + cols.getName(i), 100 + i);
    }
  }
  listBox2->clear();
  TStringList& content = *option->labelContent;
  for (int i = 0; i < content.count(); ++i) {
    const std::string& text = content[i];
    int id = r_VecDraw4::captionChoiceCode(text);
    // A stored column is found again by name, since its position may differ in this set of
    // objects. substr(6) drops the six characters of "data: ", so "data: width" looks up "width";
    // if the column is absent, the id from captionChoiceCode stays.
    if (text.rfind("data: ", 0) == 0 && g && g->hasColumns()) {
      int c = g->getColumns().indexOf(text.substr(6));
      if (c >= 0) id = 100 + c;
    }
    listBox2->add(text, id);
  }
  fp->setname(option->fontname);
  colourBut->setcoli(option->labelColour);
  sizeBox->setPos(option->labelSizemm);
  boldbox->setchecked(option->bold);
  italicbox->setchecked(option->italic);
  // Filled on the first call only, so the kind given then decides whether the circles are offered.
  // The positions matter as well as the ids: UpdateButtons tests for 1 and 2 (the panels) and 4
  // (the split circle), so a reordering here has to be followed there.
  if (backBox->count() == 0) {
    backBox->add(wds("no background"), 0);
    backBox->add(wds("background panel"), 4);
    backBox->add(wds("background panel with border"), 5);
    if (kind == obPolygon) {
      backBox->add(wds("circle"), 2);
      backBox->add(wds("split circle"), 3);
    }
  }
  backBox->setselid(option->labelBack);
  backColourBut->setcoli(option->labelBackColour);
  marginBox->setPos(option->labelMargin);
  opacityBox->setPos(option->labelBackOpacity);
  outEdit->settext(std::to_string(option->labelVisOut));
  inEdit->settext(std::to_string(option->labelVisIn));
}

void TlabelPopOut::contentChanged() {
  // The record is already changed when this runs. The first event lets the owner pass the change
  // on, the second lets it redraw the summary of the contents, and the buttons come last because
  // the count or the selection may have moved.
  if (onChange) onChange(this);
  if (onChangeContent) onChangeContent(this);
  UpdateButtons();
}

void TlabelPopOut::chooseAvailable(int index) {
  if (!fstyleOpt || index < 0 || index >= listBox1->count()) return;
  std::string text = listBox1->items()[index];
  int32_t id = listBox1->id(index);
  TStringList& content = *fstyleOpt->labelContent;
  // The record's content and the visible list have to stay in step, entry for entry, because
  // removing and moving use one position for both. A new choice goes to the top of each, with its
  // id, and nothing stops the same choice from being added twice.
  content.insert(0, text);
  Tos::AmendListID(content, 0, id);
  listBox2->items().insert(0, text);
  Tos::AmendListID(listBox2->items(), 0, id);
  listBox2->reCalculateHeights();
  listBox2->invalidate();
  listBox1->setItemIndex(-1);
  contentChanged();
}

void TlabelPopOut::doClick(TObject* sender) {
  if (!fstyleOpt) return;
  TstyleOpt& o = *fstyleOpt;
  TStringList& content = *o.labelContent;
  // The null test lets a control that was not created be compared without harm to the other
  // branches.
  auto is = [sender](const auto& p) { return p && sender == static_cast<TObject*>(p.get()); };
  int sel = listBox2->itemIndex();
  if (is(listBox1)) {
    chooseAvailable(listBox1->itemIndex());
    return;
  }
  if (is(listBox2)) {
    UpdateButtons();
    return;
  }
  if (is(delBut)) {
    // `sel` is not checked here; UpdateButtons keeps the button enabled only while an entry is
    // selected.
    content.deleteAt(sel);
    listBox2->items().deleteAt(sel);
    listBox2->reCalculateHeights();
    int n = listBox2->count();
    // The selection passes to the entry that moved into the gap, or to the new last one. Removing
    // position 2 of three leaves two entries and selects min(2, 1) = 1.
    listBox2->setItemIndex(n == 0 ? -1 : std::min(sel, n - 1));
    contentChanged();
    return;
  }
  if (is(upBut) || is(downBut)) {
    // The neighbour exists because UpdateButtons disables "up" on the first entry and "down" on
    // the last. The selection follows the moved entry, so further clicks carry it on in the same
    // direction.
    int other = is(upBut) ? sel - 1 : sel + 1;
    content.exchange(sel, other);
    listBox2->items().exchange(sel, other);
    listBox2->setItemIndex(other);
    listBox2->invalidate();
    contentChanged();
    return;
  }
  int32_t v = 0;
  // Handled apart from the other settings because the background decides which controls below it
  // are enabled.
  if (is(backBox)) {
    o.labelBack = backBox->itemId();
    if (onChange) onChange(this);
    UpdateButtons();
    return;
  } else if (is(backColourBut)) {
    o.labelBackColour = backColourBut->colourI();
  } else if (is(fp)) {
    o.fontname = fp->fontname();
  } else if (is(sizeBox)) {
    o.labelSizemm = sizeBox->getPos();
  } else if (is(boldbox)) {
    o.bold = boldbox->checked();
  } else if (is(italicbox)) {
    o.italic = italicbox->checked();
  } else if (is(marginBox)) {
    o.labelMargin = marginBox->getPosi();
  } else if (is(opacityBox)) {
    o.labelBackOpacity = opacityBox->getPosi();
  } else if (is(colourBut)) {
    o.labelColour = colourBut->colourI();
  } else if (is(inEdit)) {
    // An unfinished or empty number leaves the stored scale alone and is not reported.
    if (!wholeNumber(inEdit->gettext(), v)) return;
    o.labelVisIn = v;
  } else if (is(outEdit)) {
    if (!wholeNumber(outEdit->gettext(), v)) return;
    o.labelVisOut = v;
  } else {
    return;
  }
  if (onChange) onChange(this);
}

void TlabelPopOut::UpdateButtons() {
  int sel = listBox2->itemIndex();
  int n = listBox2->count();
  // With three entries, selecting the first allows removing and moving down, the last allows
  // removing and moving up, and the middle one allows all three. No selection, which is -1,
  // disables them all.
  delBut->setEnabled(sel >= 0 && sel < n);
  upBut->setEnabled(sel > 0 && sel < n);
  downBut->setEnabled(sel >= 0 && sel < n - 1);
  bool font = n > 0;
  fp->setEnabled(font);
  colourBut->setEnabled(font);
  sizeBox->setEnable(font);
  backBox->setEnabled(font);
  inEdit->setEnabled(font);
  outEdit->setEnabled(font);
  // Position 4 is the split circle, which only polygons are offered. Bold and italic are turned
  // off for it.
  bool splitCircle = backBox->itemIndex() == 4;
  boldbox->setEnabled(font && !splitCircle);
  italicbox->setEnabled(font && !splitCircle);
  bool panel = font && backBox->itemIndex() > 0;
  backColourBut->setEnabled(panel);
  opacityBox->setEnable(panel);
  int b = backBox->itemIndex();
  // Only the two rectangular panels, at positions 1 and 2, take a margin; the circles do not.
  marginBox->setEnable(font && (b == 1 || b == 2));
  // The whole pop-out is repainted only when the content goes from none to some or back, not after
  // each click.
  if (font != fontEnabled_) {
    fontEnabled_ = font;
    invalidate();
  }
}

std::string TlabelPopOut::getDesc() const {
  if (fstyleOpt->labelContent->count() == 0) return "None";
  const TStringList& c = *fstyleOpt->labelContent;
  std::string s;
  // Joins the stored texts from the top of the list down, as in "id, area". These are not the
  // words of contentWord, so "id" is not shown as "default id" here.
  for (int i = 0; i < c.count(); ++i) s += (i ? ", " : "") + c[i];
  return s;
}

void TlabelPopOut::dodrawItem(TlistBox* list, TCanvas& canvas, int index, const TRect& rect) {
  if (index < 0 || index >= list->count()) return;
  bool selected = list->itemIndex() == index;
  bool enabled = list->enabled();
  canvas.font.name = os->ffontname;
  setFontSize(canvas.font, os->fontsize());
  canvas.brush.color = !enabled ? TColor(0xFAFAFA) : selected ? os->selColour : TColor(clWhite);
  canvas.fillRect(rect);
  int32_t id = list->id(index);
  // Blue marks the data columns, whose ids start at 100, among the built-in contents in black.
  canvas.font.color = !enabled ? TColor(0x808080) : id >= 100 ? TColor(clBlue) : TColor(clBlack);
  canvas.setBkMode(TRANSPARENT);
  if (fontman) fontman->VCentredText(canvas, rect.left + 4, rect.top, rect.bottom, contentWord(id, list->items()[index]));
}

void TlabelPopOut::doResize() {
  // A resize that arrives before the lists have been created has nothing to place.
  if (!listBox1) return;
  // The 48 units are four gaps of 12 around and between three equal columns. At 800 units wide
  // each column gets (800 - 48) / 3 = 250, and they start at 12, 274 and 536. paint repeats this
  // sum for its headings and dividers, so both have to change together.
  int cw = (width() - gpx(48)) / 3;
  int x1 = gpx(12), x2 = x1 + cw + gpx(12), x3 = x2 + cw + gpx(12);
  int top = gpx(44);
  int bw = gpx(50);
  downBut->TWinControl::setBounds(x1 + cw - bw, top - gpx(22), bw, gpx(20));
  upBut->TWinControl::setBounds(x1 + cw - 2 * bw - gpx(4), top - gpx(22), bw, gpx(20));
  delBut->TWinControl::setBounds(x1 + cw - 3 * bw - gpx(8), top - gpx(22), bw, gpx(20));
  listBox2->setbounds(x1, top, cw, gpx(80));
  // The 24 units between the lists hold the caption of the lower one, which takes the height that
  // is left: 400 - 148 - 8 = 244 at the initial size.
  int at = top + gpx(80) + gpx(24);
  listBox1->setbounds(x1, at, cw, std::max(gpx(40), height() - at - gpx(8)));
  int y = top;
  fp->setBounds(x2, y, cw, gpx(20));
  y += gpx(28);
  // each slider of the column is captioned to its left, beside the colour button of its row
  const int sx = gpx(170);
  colourBut->setBounds(x2, y, gpx(100), gpx(20));
  sizeBox->setBounds(x2 + sx, y, std::max(gpx(40), cw - sx), gpx(18));
  y += gpx(28);
  boldbox->setBounds(x2, y, gpx(80), gpx(18));
  italicbox->setBounds(x2 + gpx(90), y, gpx(80), gpx(18));
  // A wider step than the usual 28, to leave room for the "label background" caption that paint
  // puts 18 units above the box.
  y += gpx(44);
  backBox->setBounds(x2, y, cw, gpx(20));
  y += gpx(28);
  backColourBut->setBounds(x2, y, gpx(100), gpx(20));
  opacityBox->setBounds(x2 + sx, y, std::max(gpx(40), cw - sx), gpx(18));
  y += gpx(28);
  marginBox->setBounds(x2 + sx, y, std::max(gpx(40), cw - sx), gpx(18));
  inEdit->setBounds(x3 + cw - gpx(80), top, gpx(80), gpx(20));
  outEdit->setBounds(x3 + cw - gpx(80), top + gpx(28), gpx(80), gpx(20));
}

void TlabelPopOut::paint(TCanvas& canvas) {
  TsideAutoPopOut::paint(canvas);
  canvas.brush.color = dlgColour;
  canvas.fillRect(clientRect());
  canvas.pen.color = TColor(0x808080);
  canvas.brush.style = TBrushStyle::bsClear;
  canvas.rectangle(clientRect());
  canvas.brush.style = TBrushStyle::bsSolid;
  if (!fontman) return;
  canvas.setBkMode(TRANSPARENT);
  canvas.font.color = dlgFontColour;
  int cw = (width() - gpx(48)) / 3;
  int x1 = gpx(12), x2 = x1 + cw + gpx(12), x3 = x2 + cw + gpx(12);
  // This caption sits 36 units above its list, clear of the row of buttons that starts 22 units
  // above it; the other captions need only 18.
  fontman->TopTextOut(canvas, x1, listBox2->top() - gpx(36), wds("selected label options"));
  fontman->TopTextOut(canvas, x1, listBox1->top() - gpx(18), wds("available label options"));
  fontman->TopTextOut(canvas, x2, backBox->top() - gpx(18), wds("label background"));
  fontman->CaptionL(canvas, inEdit.get(), wds("Drop-in scale 1:"));
  fontman->CaptionL(canvas, outEdit.get(), wds("Drop-out scale 1:"));
  fontman->CaptionL(canvas, sizeBox.get(), wds("font size"));
  fontman->CaptionL(canvas, opacityBox.get(), wds("opacity"));
  fontman->CaptionL(canvas, marginBox.get(), wds("margin"));
  // The headings use a larger font on the same canvas, so the height is kept and put back
  // afterwards.
  int keep = canvas.font.height;
  setFontSize(canvas.font, os ? os->fontsize(12.0) : 12);
  canvas.textOut(x1, gpx(2), wds("Label content"));
  canvas.textOut(x2, gpx(2), wds("Appearance"));
  canvas.textOut(x3, gpx(2), wds("Visibility"));
  canvas.font.height = keep;
  if (os) canvas.pen = os->dottedpen(clBlue);
  // Each dotted line runs through the middle of a 12-unit gap between columns.
  for (int x : {x2 - gpx(6), x3 - gpx(6)}) {
    canvas.moveTo(x, gpx(4));
    canvas.lineTo(x, height() - gpx(4));
  }
}

// ============================================================================ TstylePanel

TstylePanel::TstylePanel(TWinControl* owner) : TQVcontrol(owner) {
  colour = dlgColour;
  onResize = [this](TWinControl*) { doResize(); };
}

TstylePanel::~TstylePanel() {
  // With the handler cleared, a resize during destruction cannot reach doResize and its controls.
  // The arrow goes before the pop-out because it holds a plain pointer to it.
  onResize = nullptr;
  labelArrow.reset();
  labelPopout.reset();
}

int TstylePanel::gp(int v) const { return gpx(v); }

TColor TstylePanel::kindColour(int32_t kind) {
  switch (kind) {
    case obPoint: return 15136255;
    case obLine: return 15138790;
    case obText: return 15129855;
    default: return dlgColour;
  }
}

void TstylePanel::setType(int32_t kind) {
  fobType = kind;
  colour = kindColour(kind);
  // The record belongs to the layer and is only pointed to, so the layer has to outlive its use
  // here. Without a layer the controls are still built, but they show no stored values and doClick
  // ignores them.
  styleOpt = nullptr;
  if (fbmr) {
    switch (kind) {
      case obPoint: styleOpt = fbmr->pointOpt.get(); break;
      case obLine: styleOpt = fbmr->lineOpt.get(); break;
      case obPolygon: styleOpt = fbmr->polyOpt.get(); break;
      case obText: styleOpt = fbmr->textOpt.get(); break;
      default: break;
    }
  }
  auto click = [this](TObject* s) { doClick(s); };
  TstyleOpt* o = styleOpt;
  if (kind == obText) {
    fp = std::make_unique<TfontPick>(this);
    fp->onChange = click;
    if (o) fp->setname(o->fontname);
    colourBut = std::make_unique<TcolourButton>(this);
    colourBut->setCaption(wds("Text colour"));
    colourBut->onSelect = click;
    if (o) colourBut->setcoli(o->symbolColour);
    boldBox = std::make_unique<TcheckBox>(this);
    boldBox->setCaption(wds("bold"));
    boldBox->onClick = click;
    italicBox = std::make_unique<TcheckBox>(this);
    italicBox->setCaption(wds("italic"));
    italicBox->onClick = click;
    if (o) {
      boldBox->setchecked(o->bold);
      italicBox->setchecked(o->italic);
    }
  } else {
    combo = std::make_unique<TstyleCombo>(this, this);
    combo->itemHeight = gp(36);
    combo->onChange = click;
    int selected = -1;
    if (kind == obPoint) {
      TStringList& names = *r_VecDraw4::getObDraw().symbolDraw->names;
      // The symbols come from the list of the shared drawing object, and each keeps the id it has
      // there, which is what symbolType stores.
      for (int i = 0; i < names.count(); ++i) combo->add(names[i], Tos::ListID(names, i));
      selected = o ? o->symbolType : -1;
    } else if (kind == obLine) {
      for (int code : {lineSolid, lineDashed, lineDots, lineDotDash, lineDotDotDash})
        combo->add(wds(codeToEnumerationStr(ckLineList, code)), code);
      selected = o ? o->linetype : -1;
    } else if (kind == obPolygon) {
      // The codes are listed in display order, not by number, so a fill is identified by the
      // entry's id and not by its position.
      for (int code : {0, 1, 2, 3, 6, 5, 7, 4}) combo->add(wds(codeToEnumerationStr(ckFillList, code)), code);
      selected = o ? o->filltype : -1;
    }
    // The id -1 means that no own line or fill type is chosen. doDrawItem leaves the swatch of
    // such an entry blank.
    if (withStyle && (kind == obLine || kind == obPolygon)) combo->add(wds("Use style definition"), -1);
    int at = Tos::ListIndexOfID(combo->items(), selected);
    // A stored code that the list does not hold shows as the first entry.
    combo->setIndex(at >= 0 ? at : 0);
    colourBut = std::make_unique<TcolourButton>(this);
    colourBut->onSelect = click;
    if (kind == obPoint) {
      colourBut->setCaption(wds("Symbol colour"));
      // This one slider sets the symbol size of points, the line width of lines and the hatch line
      // width of polygons. doClick and paint make the same distinction by kind.
      lineslider.reset(slider(this, 1, 20, 0.25, 2, "mm"));
      if (o) {
        colourBut->setcoli(o->symbolColour);
        lineslider->setPos(o->symbolSizemm);
      }
    } else if (kind == obLine) {
      colourBut->setCaption(wds("Line colour"));
      lineslider.reset(slider(this, 0.1, 5, 0.05, 2, "mm"));
      if (o) {
        colourBut->setcoli(o->linecolour);
        lineslider->setPos(o->linewidthmm);
      }
    } else {
      colourBut->setCaption(wds("Fill colour"));
      colour2but = std::make_unique<TcolourButton>(this);
      colour2but->setCaption(wds("Hatch colour"));
      colour2but->onSelect = click;
      // For polygons the line colour and line width of the record are the border, so these two
      // border controls edit the same fields that a line panel shows as its own colour and width.
      borderBut = std::make_unique<TcolourButton>(this);
      borderBut->setCaption(wds("Border colour"));
      borderBut->onSelect = click;
      spaceSlider.reset(slider(this, 1, 10, 0.25, 2, "mm"));
      opacitySlider.reset(slider(this, 0, 100, 1, 0, "%"));
      lineslider.reset(slider(this, 0.1, 5, 0.05, 2, "mm"));
      borderSlider.reset(slider(this, 0, 5, 0.25, 2, "mm"));
      if (o) {
        colourBut->setcoli(o->fillcolour);
        colour2but->setcoli(o->hatchColour);
        borderBut->setcoli(o->linecolour);
        spaceSlider->setPos(o->hatchStepmm);
        opacitySlider->setPos(o->fillOpacity);
        lineslider->setPos(o->hatchLinewidthmm);
        borderSlider->setPos(o->linewidthmm);
      }
      enableFill();
    }
    // Attached after the stored positions are loaded, so that loading them is not taken for a
    // change by the user. Sliders that this kind does not have are null and skipped.
    for (TsliderLite* s : {spaceSlider.get(), opacitySlider.get(), lineslider.get(), borderSlider.get()})
      if (s) s->onChange = click;
  }
  if (withLabels) {
    labelPopout = std::make_unique<TlabelPopOut>(this);
    // The layer has to be set before setStyleOpt below, which reads its objects to list the
    // available label contents.
    labelPopout->fbmr = fbmr;
    labelPopout->colour = colour;
    labelPopout->onChange = click;
    labelPopout->onChangeContent = [this](TObject* s) { doLabel(s); };
    labelArrow = std::make_unique<TautoPopOutArrow>(this);
    labelArrow->setColour(colour);
    labelArrow->popOut = labelPopout.get();
    labelPopout->setStyleOpt(o);
  }
  // The height follows from the kind and the label strip. The direct call to doResize places the
  // new controls even if the size has not changed.
  setBounds(left(), top(), width(), NaturalHeight());
  doResize();
}

void TstylePanel::enableFill() {
  if (fobType != obPolygon || !styleOpt) return;
  // The tests rely on the order of the fill codes: the fill colour and opacity need a code above
  // fillEmpty, the three hatch controls one above fillSolid. The border controls do not depend on
  // the fill and are left as they are.
  int f = styleOpt->filltype;
  colourBut->setEnabled(f > fillEmpty);
  opacitySlider->setEnable(f > fillEmpty);
  colour2but->setEnabled(f > fillSolid);
  spaceSlider->setEnable(f > fillSolid);
  lineslider->setEnable(f > fillSolid);
}

int32_t TstylePanel::NaturalHeight() const {
  // These sums mirror the steps of doResize and have to change with it. A polygon panel takes a
  // margin of 4, a list of 40 and four rows of 30, which is 164; the label strip makes it 182
  // before scaling.
  int h = 0;
  switch (fobType) {
    case obPoint:
    case obLine: h = 4 + 48 + 30; break;
    case obPolygon: h = 4 + 40 + 4 * 30; break;
    case obText: h = 4 + 60; break;
    default: h = 4; break;
  }
  if (withLabels) h += 18;
  return gp(h);
}

void TstylePanel::doClick(TObject* sender) {
  // The pop-out has already written its change into the record, so the panel only passes the
  // report on.
  if (labelPopout && sender == static_cast<TObject*>(labelPopout.get())) {
    if (onChange) onChange(this);
    return;
  }
  if (!styleOpt) return;
  TstyleOpt& o = *styleOpt;
  auto is = [sender](const auto& p) { return p && sender == static_cast<TObject*>(p.get()); };
  // The swatches are drawn with the colours and sizes of the record, so a change to those has to
  // redraw the list. Font, bold and italic belong to the text kind, which has no list.
  bool repaintList = true;
  if (is(combo)) {
    int32_t id = combo->itemId();
    if (fobType == obPoint) o.symbolType = id;
    else if (fobType == obLine) o.linetype = id;
    else if (fobType == obPolygon) {
      o.filltype = id;
      // Called after the new type is stored, because it reads the type from the record.
      enableFill();
    }
  } else if (is(colourBut)) {
    TColor c = colourBut->colourI();
    if (fobType == obPoint || fobType == obText) o.symbolColour = c;
    else if (fobType == obLine) o.linecolour = c;
    else o.fillcolour = c;
  } else if (is(colour2but)) {
    o.hatchColour = colour2but->colourI();
  } else if (is(borderBut)) {
    o.linecolour = borderBut->colourI();
  } else if (is(spaceSlider)) {
    o.hatchStepmm = spaceSlider->getPos();
  } else if (is(borderSlider)) {
    o.linewidthmm = borderSlider->getPos();
  } else if (is(lineslider)) {
    if (fobType == obPoint) o.symbolSizemm = lineslider->getPos();
    else if (fobType == obLine) o.linewidthmm = lineslider->getPos();
    else o.hatchLinewidthmm = lineslider->getPos();
  } else if (is(opacitySlider)) {
    o.fillOpacity = opacitySlider->getPosi();
  } else if (is(fp)) {
    o.fontname = fp->fontname();
    repaintList = false;
  } else if (is(boldBox)) {
    o.bold = boldBox->checked();
    repaintList = false;
  } else if (is(italicBox)) {
    o.italic = italicBox->checked();
    repaintList = false;
  } else {
    return;
  }
  if (repaintList && combo) combo->invalidate();
  if (onChange) onChange(this);
}

void TstylePanel::doDrawItem(TCanvas& canvas, int index, const TRect& rect) {
  if (!combo || index < 0 || index >= combo->count()) return;
  int32_t code = combo->id(index);
  // The swatch takes the left half of the entry and the words the right half. The lower limit of 1
  // avoids an empty bitmap for a very small entry, and the bitmap is kept until an entry of
  // another size is drawn.
  int w = std::max(1, rect.width() / 2), h = std::max(1, rect.height());
  if (!bm || bm->width() != w || bm->height() != h) bm = std::make_unique<TDIBSection>(w, h);
  TCanvas& c = bm->canvas();
  c.brush.color = clWhite;
  c.brush.style = TBrushStyle::bsSolid;
  c.fillRect(TRect{0, 0, w, h});
  const int m = gp(3);
  // An entry of 300 by 36 gives a bitmap of 150 by 36 and, unscaled, a box from 3, 3 to 147, 33.
  // The limits keep the box at least one pixel wide and high.
  TRect box{m, m, std::max(m + 1, w - m), std::max(m + 1, h - m)};
  // A temporary record takes the current colours and sizes, so that each entry can be tried with
  // its own code without touching the layer's settings.
  TstyleOpt o(fobType);
  if (styleOpt) {
    o.fillcolour = styleOpt->fillcolour;
    o.hatchColour = styleOpt->hatchColour;
    o.fillOpacity = styleOpt->fillOpacity;
    o.linecolour = styleOpt->linecolour;
    o.linewidthmm = styleOpt->linewidthmm;
    o.hatchStepmm = styleOpt->hatchStepmm;
    o.hatchLinewidthmm = styleOpt->hatchLinewidthmm;
    o.symbolColour = styleOpt->symbolColour;
    o.symbolSizemm = styleOpt->symbolSizemm;
  }
  r_VecDraw4::TobDraw& d = r_VecDraw4::getObDraw();
  if (code >= 0) {
    if (fobType == obPoint) {
      o.symbolType = code;
      d.symbolDraw->setStyleOpt(o);
      d.symbolDraw->DrawRect(c, box);
    } else if (fobType == obLine) {
      o.linetype = code;
      d.lineDraw->setStyleOpt(o);
      d.lineDraw->DrawWavyLine(c, box);
    } else if (fobType == obPolygon) {
      o.filltype = code;
      d.polyDraw->setStyleOpt(o);
      d.polyDraw->DrawRect(c, box);
      // The border goes over the fill, at least one pixel wide, with a clear brush so that the
      // rectangle does not paint out the fill. A width of 0 means no border.
      if (o.linewidthmm > 0) {
        c.pen.color = o.linecolour;
        c.pen.width = std::max(1, d.px(o.linewidthmm));
        c.brush.style = TBrushStyle::bsClear;
        c.rectangle(box);
        c.brush.style = TBrushStyle::bsSolid;
      }
    }
  }
  canvas.draw(rect.left, rect.top, *bm);
  canvas.setBkMode(TRANSPARENT);
  canvas.font.color = clBlack;
  if (fontman) fontman->VCentredText(canvas, rect.left + rect.width() / 2, rect.top, rect.bottom, combo->items()[index]);
}

void TstylePanel::doResize() {
  int w = width();
  // Captions get the left 40 percent and controls the rest. At a width of 300 the controls start
  // at 120 and are 300 - 120 - 4 = 176 wide.
  int x = w * 40 / 100;
  int cw = std::max(gp(40), w - x - gp(4));
  int y = gp(4);
  if (fobType == obText) {
    if (fp) fp->setBounds(x, y, cw, gp(20));
    y += gp(30);
    if (colourBut) colourBut->setBounds(x, y, gp(90), gp(20));
    if (boldBox) boldBox->setBounds(x + gp(96), y, gp(50), gp(18));
    if (italicBox) italicBox->setBounds(x + gp(150), y, gp(60), gp(18));
  } else if (combo) {
    int listH = fobType == obPolygon ? gp(40) : gp(48);
    combo->setBounds(x, y, cw, std::min(listH, gp(36)));
    y += listH;
    // Either control of a row may be null, but the row still takes its 30 units. The hatch line
    // width slider therefore stands alone and keeps its column.
    auto row = [&](TcolourButton* b, TsliderLite* s) {
      if (b) b->setBounds(x, y, gp(90), gp(20));
      if (s) s->setBounds(x + gp(96), y, std::max(gp(30), cw - gp(96)), gp(18));
      y += gp(30);
    };
    if (fobType == obPolygon) {
      row(colourBut.get(), opacitySlider.get());
      row(colour2but.get(), spaceSlider.get());
      row(nullptr, lineslider.get());
      row(borderBut.get(), borderSlider.get());
    } else {
      row(colourBut.get(), lineslider.get());
    }
  }
  // The arrow sits in the bottom right corner, 2 units in from both edges, within the 18 units
  // that NaturalHeight adds for labels.
  if (labelArrow) labelArrow->setBounds(w - gp(16) - gp(2), height() - gp(16) - gp(2), gp(16), gp(16));
}

void TstylePanel::doLabel(TObject*) {
  // Only the strip from the arrow's top downwards shows the label contents, so the rest of the
  // panel is not repainted.
  if (labelArrow) invalidate(TRect{0, labelArrow->top(), width(), height()});
}

void TstylePanel::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  canvas.brush.color = colour;
  canvas.fillRect(clientRect());
  canvas.setBkMode(TRANSPARENT);
  canvas.font.color = clBlack;
  int x = gp(6);
  const char* caption = fobType == obPoint ? "Symbol style" : fobType == obLine ? "Line style" : fobType == obPolygon ? "Polygon fill style" : "Font for text";
  if (fontman) fontman->VCentredText(canvas, x, gp(4), gp(24), wds(caption));
  auto cap = [&](TWinControl* c, const char* word) {
    // The words are centred on the control's own top and height, so they follow any change of
    // layout in doResize.
    if (c && fontman) fontman->VCentredText(canvas, x, c->top(), c->top() + c->height(), wds(word));
  };
  if (fobType == obPoint) cap(lineslider.get(), "symbol size");
  if (fobType == obLine) cap(lineslider.get(), "line width");
  if (fobType == obPolygon) {
    cap(opacitySlider.get(), "fill opacity");
    cap(spaceSlider.get(), "hatch spacing");
    cap(lineslider.get(), "hatch line width");
    cap(borderSlider.get(), "border width");
  }
  if (labelArrow && labelPopout && fontman) {
    std::string t = wds("Labels: ") + labelPopout->getDesc();
    fontman->VCentredText(canvas, x, labelArrow->top(), labelArrow->top() + labelArrow->height(), t);
  }
  // A dotted line along the last pixel row closes the panel off from whatever lies below it.
  if (os) canvas.pen = os->dottedpen(TColor(128 << 16));
  canvas.moveTo(0, height() - 1);
  canvas.lineTo(width(), height() - 1);
}
