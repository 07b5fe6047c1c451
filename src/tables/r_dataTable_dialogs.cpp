/*
 * Runs the dialogs that name a column, add one, set its decimal places, build the filter
 * conditions on a column and edit a pick list. The constructors make the fixed controls and attach
 * handlers that keep the result fields and the OK button in step with what is entered. The
 * new-column and pick-list dialogs are filled just before they show, through onPreShow, so
 * fileType and listName have to be set before that. Filter rows write straight into the conditions
 * of the filter they are given, while a pick list reaches pickListMan's items only through SaveIt.
 */
#include "controls/r_edit_button.h"
#include "controls/r_edit_check.h"
#include "controls/r_edit_date.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_list.h"
#include "platform/p_strings.h"
#include "raster/r_Font.h"
#include "services/r_Data.h"
#include "services/r_base_filekinds.h"
#include "services/r_date.h"
#include "tables/r_PickList.h"
#include "tables/r_Table2.h"
#include "tables/r_dataBase.h"
#include "tables/r_dataTable.h"

#include <algorithm>
#include <cmath>

namespace {
int gp(int v) { return os->gp(v); }
std::string wd(const std::string& group, const std::string& term) { return os->wd(group, term); }

TColor red() { return Tos::FadeColour(RGB(255, 0, 0), clWhite, 95); }
TColor green() { return Tos::FadeColour(RGB(0, 255, 0), clWhite, 98); }

// Refuses an empty name, the "?" the edits start with, and a name already among the columns. With
// null columns the duplicate test is skipped, so any text but "" and "?" passes.
bool nameAccepted(const std::string& name, const Tcolumns* columns) {
  return !name.empty() && name != "?" && !(columns && columns->indexOf(name) >= 0);
}

// Draws nothing while there is no font manager, so callers need no test of their own.
void captionL(TCanvas& c, TWinControl* control, const std::string& caption) {
  if (fontman) fontman->CaptionL(c, control, caption);
}

// Makes the shared date manager on first use, so the filter rows can format dates whether or not
// something else has created it.
TdateMan& dates() {
  if (!dateman) dateman = std::make_unique<TdateMan>();
  return *dateman;
}

// Pairs the code kept in a condition's op with the words shown for it.
struct OpEntry {
  int code;
  const char* caption;
};
// The order here is the order in the drop-down list. The codes are what TfilterItem stores in the
// condition, so an entry can be moved freely but its code has to stay as it is.
constexpr OpEntry operators[] = {{4, "equals"},
                                 {5, "not equal to"},
                                 {1, "contains"},
                                 {11, "greater than"},
                                 {12, "greater than or equal to"},
                                 {13, "less than"},
                                 {14, "less than or equal to"}};
}  // namespace

// ---------------------------------------------------------------- TnameCol

TnameCol::TnameCol(Tcolumns* cols) : columns(cols) {
  withClose = true;
  keysAnswer = true;
  setBounds(0, 0, gp(300), gp(94));
  edit = std::make_unique<Tedit>(this);
  edit->setBounds(gp(80), gp(28), width() - gp(88), gp(20));
  edit->settext("?");
  edit->setBrushColour(red());
  // Attached after the "?" is set, so filling in the placeholder does not run validate. The OK
  // button gets its first state from execute instead.
  edit->onChange = [this](TObject*) { validate(); };
  doResize();
}

TnameCol::~TnameCol() {
  // The handler holds this, so it is detached before the edit is torn down; otherwise a late
  // change event could run validate on a half-destroyed dialog.
  edit->onChange = nullptr;
  log("TnameCol destroy");
}

// Keeps newname at the last accepted text. Typing "Area" and then clearing the edit leaves newname
// as "Area", but OK is disabled, so newname matches the edit whenever OK can be pressed.
bool TnameCol::validate() {
  std::string name = edit->gettext();
  bool ok = nameAccepted(name, columns);
  if (ok) newname = name;
  okbut->setEnabled(ok);
  edit->setBrushColour(ok ? green() : red());
  return ok;
}

bool TnameCol::execute(const TRect& box) {
  title = wd("data", "New column name");
  // Brings OK and the edit's colour into line with the present text and columns before the dialog
  // appears, since no change event has to come first.
  validate();
  return TmodalControl::execute(box);
}

void TnameCol::paint(TCanvas& canvas) {
  TmodalControl::paint(canvas);
  captionL(canvas, edit.get(), wd("general", "New name"));
}

// ---------------------------------------------------------------- TplacesCol

TplacesCol::TplacesCol() {
  keysAnswer = true;
  setBounds(0, 0, gp(320), gp(94));
  placesBox = std::make_unique<TcomboBox>(this);
  placesBox->setBounds(gp(140), gp(28), gp(50), gp(20));
  for (int i = 0; i <= 8; ++i) placesBox->add(std::to_string(i), i);
  doResize();
}

TplacesCol::~TplacesCol() = default;

// Takes the present number of places in decplaces and returns the chosen one there. It returns
// false and leaves decplaces alone when the dialog is not accepted.
bool TplacesCol::execute(const TRect& box, int32_t& decplaces) {
  title = wd("data", "Change decimal places");
  // a value past the list (a table field of more decimals) shows the nearest entry; OK with no
  // entry chosen leaves the value as it was rather than taking -1
  placesBox->setIndex(std::clamp(decplaces, 0, 8));
  if (!TmodalControl::execute(box)) return false;
  // The list was filled with 0 to 8 in order, so an entry's index is also its number of places:
  // the fourth entry has index 3 and reads "3".
  if (placesBox->itemIndex() >= 0) decplaces = placesBox->itemIndex();
  return true;
}

void TplacesCol::paint(TCanvas& canvas) {
  TmodalControl::paint(canvas);
  captionL(canvas, placesBox.get(), wd("general", "Decimal places"));
}

// ---------------------------------------------------------------- TnewCol

TnewCol::TnewCol(TWinControl*, Tcolumns* cols) : columns(cols) {
  withClose = true;
  keysAnswer = true;
  title = wd("data", "Add new column");
  setBounds(0, 0, gp(320), gp(160));
  edit = std::make_unique<Tedit>(this);
  edit->setBounds(gp(100), gp(28), width() - gp(108), gp(20));
  edit->settext("?");
  edit->setBrushColour(red());
  typeBox = std::make_unique<TcomboBox>(this);
  typeBox->setBounds(gp(100), gp(52), width() - gp(108), gp(20));
  placesBox = std::make_unique<TcomboBox>(this);
  placesBox->setBounds(gp(100), gp(76), gp(50), gp(20));
  defEdit = std::make_unique<Tedit>(this);
  defEdit->setBounds(gp(100), gp(100), width() - gp(108), gp(20));
  decplaces = 2;
  edit->onChange = [this](TObject*) { validate(); };
  typeBox->onClick = [this](TObject*) { doType(); };
  // With no entry chosen the index is -1, which is taken as 0 places.
  placesBox->onClick = [this](TObject*) { decplaces = std::max(0, placesBox->itemIndex()); };
  defEdit->onChange = [this](TObject*) { Default = defEdit->gettext(); };
  onPreShow = [this](TObject*) { prepare(); };
  doResize();
}

TnewCol::~TnewCol() {
  // Both handlers write to members of this dialog, so they are cut off before the members are
  // destroyed.
  edit->onChange = nullptr;
  defEdit->onChange = nullptr;
}

// Fills the lists afresh at each showing, because the types on offer depend on fileType: a CSV
// file gets string, decimal number and integer, other kinds get boolean and date too. The ids are
// the type codes that doType copies into fttype.
void TnewCol::prepare() {
  typeBox->clear();
  typeBox->add(wd("data", "string"), 1);
  typeBox->add(wd("data", "decimal number"), 6);
  typeBox->add(wd("data", "integer"), 3);
  if (fileType != fileCsv) {
    typeBox->add(wd("data", "boolean (yes/no)"), 5);
    typeBox->add(wd("data", "date"), 9);
  }
  typeBox->setIndex(0);
  placesBox->clear();
  for (int i = 0; i <= 8; ++i) placesBox->add(std::to_string(i), i);
  placesBox->setIndex(2);
  // The first type is string, which has no decimal places; doType enables the box once decimal
  // number is chosen.
  placesBox->setEnabled(false);
  fttype = 1;
  validate();
}

bool TnewCol::validate() {
  std::string name = edit->gettext();
  bool ok = nameAccepted(name, columns);
  if (ok) newname = name;
  okbut->setEnabled(ok);
  edit->setBrushColour(ok ? green() : red());
  return ok;
}

// Takes over the chosen type and replaces the default value with one that suits it, discarding
// whatever was typed there. Going from boolean to date, for example, turns "no" into "2000-01-01",
// and string empties it.
void TnewCol::doType() {
  fttype = typeBox->itemId();
  switch (fttype) {
    case ftInteger:
    case ftDouble: Default = "0"; break;
    case ftBoolean: Default = "no"; break;
    case ftDate: Default = "2000-01-01"; break;
    default: Default.clear(); break;
  }
  defEdit->settext(Default);
  placesBox->setEnabled(fttype == ftDouble);
  // The caption beside this box is grey or black by its enabled state, as paint draws it, so it
  // has to be refreshed when that state may have changed.
  TfontMan::refreshL(this, placesBox.get());
}

bool TnewCol::execute(const TRect& box) { return TmodalControl::execute(box); }

void TnewCol::paint(TCanvas& canvas) {
  TmodalControl::paint(canvas);
  if (!fontman) return;
  fontman->CaptionL(canvas, edit.get(), wd("general", "name"));
  fontman->CaptionL(canvas, typeBox.get(), wd("data", "data type"));
  fontman->CaptionL(canvas, placesBox.get(), wd("data", "decimal places"),
                    placesBox->fenabled ? clBlack : RGB(192, 192, 192));
  fontman->CaptionL(canvas, defEdit.get(), wd("data", "default value"));
}

// ---------------------------------------------------------------- TfilterItem

TfilterItem::TfilterItem(TWinControl* owner, TdataFilterItem* condition) : TQVcontrol(owner), fdfi(condition) {
  colour = dlgColour;
  setColor(dlgColour);
  switch (fdfi->ftType) {
    case 1: {
      auto e = std::make_unique<TeditPlus>(this);
      e->setText(fdfi->strValue);
      // The handler needs the editor's address, and e is emptied by the move below. Moving a
      // unique_ptr leaves the object where it is, so p stays good and equals control.get(), which
      // doClick compares with the sender.
      TeditPlus* p = e.get();
      e->onChange = [this, p](TObject*) { doClick(p); };
      control = std::move(e);
      break;
    }
    case 3:
    case 6: {
      auto e = std::make_unique<Tedit>(this);
      e->settext(fdfi->ftType == ftInteger ? std::to_string(fdfi->iValue) : os->DoubleToStr(3, fdfi->dValue));
      Tedit* p = e.get();
      e->onChange = [this, p](TObject*) { doClick(p); };
      control = std::move(e);
      break;
    }
    case 5: {
      auto b = std::make_unique<TcheckBox>(this);
      b->setchecked(fdfi->bValue);
      TcheckBox* p = b.get();
      b->onClick = [this, p](TObject*) { doClick(p); };
      control = std::move(b);
      break;
    }
    case 9:
    case 10:
    case 11: {
      auto l = std::make_unique<ThitLabel>(this);
      l->withborder = true;
      l->raster().canvas().pen = os->dottedpen(clBlue);
      // A date value of 0 stands for no date set and is shown as "Always".
      l->setcap(fdfi->dValue == 0 ? wd("data", "Always") : dates().LongDateStrDT(fdfi->dValue));
      l->onClick = [this](TWinControl*) { doDateClick(); };
      control = std::move(l);
      break;
    }
    default: break;
  }
  controlClass = control ? control->className() : "";
  opBox = std::make_unique<TcomboBox>(this);
  opBox->onClick = [this](TObject* s) { doClick(s); };
  clearBut = std::make_unique<Tbutton>(this);
  clearBut->setCaption(wd("data", "Clear filter"));
  clearBut->onClick = [this](TObject* s) { doClick(s); };
  opBox->setVisible(fdfi->ftType != ftBoolean);
  onResize = [this](TWinControl*) { layout(); };
}

TfilterItem::~TfilterItem() {
  opBox->onClick = nullptr;
  clearBut->onClick = nullptr;
  control.reset();
}

// Puts the clear button at its own width on the left and gives the operator box the rest of the
// line. If gp left sizes unchanged and the button were 80 wide, x would be 4 + 80 + 8 = 92, and a
// row 298 wide would leave 298 - 4 - 92 = 202 for the box. The floor of 20 keeps widths from going
// negative in a narrow row.
void TfilterItem::layout() {
  clearBut->setBounds(gp(4), gp(4), clearBut->width(), gp(20));
  int x = clearBut->left() + clearBut->width() + gp(8);
  opBox->setBounds(x, gp(4), std::max(20, width() - gp(4) - x), gp(20));
  if (control) control->setBounds(gp(4), gp(40), std::max(20, width() - gp(8)), gp(20));
  // The operators are filled in at the first layout only; later resizes just move the controls.
  if (!filled_) {
    filled_ = true;
    opBox->clear();
    for (const OpEntry& o : operators) {
      if (fdfi->ftType == ftBoolean) break;   // a boolean is only ever equal: no operator is offered
      // "contains" is for text alone, so a string row offers all seven operators and a number or
      // date row six.
      if (o.code == 1 && fdfi->ftType != ftString) continue;
      opBox->add(wd("data", o.caption), o.code);
    }
    opBox->setselid(fdfi->op);
  }
}

// Serves the operator box, the clear button and the value editor, told apart by sender. onChange
// runs before the new value is stored, so a listener that reads the condition there still sees the
// old one; the filter dialog only enables OK.
void TfilterItem::doClick(TObject* sender) {
  if (onChange) onChange(this);
  if (sender == opBox.get()) {
    fdfi->op = opBox->itemId();
  } else if (sender == clearBut.get()) {
    // Nothing after this call touches the condition, because the owner's handler deletes it from
    // the filter.
    if (onClear) onClear(this);
  } else if (control && sender == dynamic_cast<TObject*>(control.get())) {
    switch (fdfi->ftType) {
      case 1: fdfi->strValue = static_cast<TeditPlus*>(control.get())->getText(); break;
      case 3: fdfi->iValue = Tos::StrToInt(static_cast<Tedit*>(control.get())->gettext()); break;
      case 6: {
        double d = 0;
        // Text that cannot be read as a number, such as a half-typed one, counts as 0.
        if (!os->StrToDouble(static_cast<Tedit*>(control.get())->gettext(), d)) d = 0;
        fdfi->dValue = d;
        break;
      }
      case 5:
        fdfi->bValue = static_cast<TcheckBox*>(control.get())->checked();
        // The tick or cross beside "equals" is drawn by paint from bValue, so the row has to be
        // redrawn.
        invalidate();
        break;
      default: break;
    }
  }
}

void TfilterItem::doDateClick() {
  if (onChange) onChange(this);
  auto* l = static_cast<ThitLabel*>(control.get());
  // The picker opens at the label's top right corner, which has to be given in screen coordinates.
  TPoint p = l->clientToScreen(TPoint{l->width(), 0});
  Tpickdate2 pick;
  pick.setDate(fdfi->dValue);
  // Any result but 1 leaves the condition's date and the label as they were.
  if (pick.execute(p.x, p.y) != 1) return;
  fdfi->dValue = pick.getDate();
  l->setcap(dates().SQLdatestampDT(fdfi->dValue));
}

void TfilterItem::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  canvas.brush.style = TBrushStyle::bsSolid;
  canvas.brush.color = dlgColour;
  canvas.fillRect(clientRect());
  canvas.pen = os->dottedpen(clBlue);
  canvas.moveTo(0, 0);
  canvas.lineTo(width(), 0);
  if (!fontman) return;
  if (fdfi->ftType == ftBoolean) {
    canvas.font.color = clBlack;
    // Right alignment makes "equals" end at the middle of the row, and the symbol then starts just
    // right of it. Each alignment is put back afterwards so that later drawing is not shifted.
    int old = TfontMan::align(canvas, TA_RIGHT);
    fontman->TopTextOut(canvas, width() / 2, gp(30), wd("data", "equals"));
    TfontMan::align(canvas, old);
    // the ticked or crossed box of the symbol face, at the size of a 12-pixel font
    std::string font;
    std::string mark = cellSymbol(fdfi->bValue ? 254 : 253, font);
    const TFont keep = canvas.font;
    canvas.font.name = font;
    setFontSize(canvas.font, os->fontsize(12.0));
    canvas.font.color = fdfi->bValue ? RGB(0, 128, 0) : RGB(128, 0, 0);
    canvas.setBkMode(TRANSPARENT);
    const int before = TfontMan::align(canvas, TA_LEFT);
    canvas.textOut(width() / 2 + gp(4), gp(29), mark);
    TfontMan::align(canvas, before);
    // The caption below is drawn on the same canvas, so the symbol face must not stay selected.
    canvas.font = keep;
  }
  if (control) fontman->CaptionT(canvas, control.get(), wd("data", "Value"));
}

// ---------------------------------------------------------------- TfilterDlg

TfilterDlg::TfilterDlg(TdataFilter* filter, int32_t column, Tdata* source) : ffilter(filter), colIndex(column) {
  withClose = true;
  keysAnswer = true;
  title = wd("data", "Filter data");
  // A source passed in wins over the filter's own data. With neither, data and fcolumn stay null.
  data = source ? source : filter ? filter->data() : nullptr;
  fcolumn = data ? data->getcol(column) : nullptr;
  setBounds(0, 0, gp(300), gp(78));
  addBut = std::make_unique<Tbutton>(this);
  addBut->setCaption(wd("data", "Add filter"));
  addBut->setBounds(gp(4), gp(32), addBut->width(), gp(20));
  addBut->onClick = [this](TObject*) { addFilter(); };
  doResize();
  // nothing to search with until a condition is added or changed
  okbut->setEnabled(false);
}

TfilterDlg::~TfilterDlg() {
  addBut->onClick = nullptr;
  a.clear();
}

// Adds a condition to the filter and a row that edits it. The dialog owns the row; the returned
// pointer stays good while others are added, since the vector holds pointers, but not after the
// row is removed.
TfilterItem* TfilterDlg::addFilter() {
  TdataFilterItem* f = ffilter->add(colIndex, data);
  auto row = std::make_unique<TfilterItem>(this, f);
  TfilterItem* r = row.get();
  r->onClear = [this](TObject* s) { doClick(s); };
  r->onChange = [this](TObject* s) { doChange(s); };
  a.push_back(std::move(row));
  layoutRows();
  return r;
}

void TfilterDlg::doClick(TObject* sender) {
  if (auto* row = dynamic_cast<TfilterItem*>(sender)) removeRow(row);
}

void TfilterDlg::doChange(TObject*) { okbut->setEnabled(true); }

void TfilterDlg::removeRow(TfilterItem* row) {
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].get() != row) continue;
    // Done while the row is still held in the list, as the row is what gives the condition to
    // delete.
    ffilter->Delete(row->f());
    // the row's own button is running this: free it once its event is over
    std::shared_ptr<TfilterItem> gone(a[i].release());
    gone->hide();
    a.erase(a.begin() + static_cast<std::ptrdiff_t>(i));
    // The callback does nothing but keep the row alive until it has run. A copyable callback needs
    // a copyable capture, hence a shared_ptr rather than the unique_ptr from the list.
    os->delay(0, [gone](TObject*) {});
    break;
  }
  layoutRows();
}

// Stacks the rows and makes the dialog just tall enough. With sizes unscaled, two rows lie at 52
// and 116, y ends at 180 and the dialog is 210 high; with no rows it is 82.
void TfilterDlg::layoutRows() {
  int y = gp(52);
  for (auto& r : a) {
    r->setBounds(1, y, width() - 2, gp(64));
    y += gp(64);
  }
  setBounds(left(), top(), width(), y + gp(30));
  doResize();
  // Adding or removing a condition counts as a change, so even a filter whose last condition was
  // cleared can be confirmed.
  okbut->setEnabled(true);
  invalidate();
}

// ---------------------------------------------------------------- TpicklistDlg

TpicklistDlg::TpicklistDlg(Tdata* d, int32_t column) : col(column), data(d) {
  withClose = true;
  title = wd("data", "Edit pick list");
  columns = d ? d->columns() : nullptr;
  setBounds(0, 0, gp(300), gp(300));
  nameedit = std::make_unique<TeditPlus>(this);
  asYouGoBox = std::make_unique<TcheckBox>(this);
  asYouGoBox->setCaption("Automatically add to list as you type");
  memo = std::make_unique<Tmemo>(this);
  memo->setVert(true);
  onPreShow = [this](TObject*) { prepare(); };
  doResize();
}

TpicklistDlg::~TpicklistDlg() = default;

void TpicklistDlg::prepare() {
  nameedit->setBounds(gp(80), gp(30), width() - gp(88), gp(20));
  asYouGoBox->setBounds(gp(8), gp(54), width() - gp(16), gp(16));
  // The memo fills the space down to just above the OK button, so doResize must have placed that
  // button first.
  memo->setBounds(gp(8), gp(86), width() - gp(16), std::max(20, okbut->top() - gp(4) - gp(86)));
  if (!nameedit->prohibited) nameedit->prohibited = std::make_unique<TStringList>();
  // The names in use are gathered before findOrAdd below, which may add listName itself, and
  // before createFromValues, which needs them to find a free name.
  nameedit->prohibited->clear();
  if (pickListMan)
    for (int i = 0; i < pickListMan->count(); ++i) nameedit->prohibited->add(pickListMan->listName(pickListMan->getitem(i)));
  if (!listName.empty() && pickListMan) {
    int k = pickListMan->findOrAdd(listName);
    asYouGoBox->setchecked(pickListMan->getAuto(k));
    int p = nameedit->prohibited->indexOf(listName);
    // The list being edited may keep its own name. A list that findOrAdd has only just made is not
    // among the names, hence the test on p.
    if (p >= 0) nameedit->prohibited->deleteAt(p);
    nameedit->setText(listName);
    memo->setText(pickListMan->getitem(k)->text());
  } else {
    createFromValues();
  }
}

// Proposes a new list from the column: each non-empty value once, sorted. Records holding "b",
// "a", "" and "b" give "a" and "b". Every value is looked up among those found so far, so the time
// grows with records times distinct values.
void TpicklistDlg::createFromValues() {
  TStringList values;
  if (data)
    for (int32_t r = 0; r < data->records(); ++r) {
      std::string v = data->getRawItem(col, r);
      if (!v.empty() && values.indexOf(v) < 0) values.add(v);
    }
  values.sort();
  memo->setText(values.text());
  nameedit->setText(Tos::UniqueName(*nameedit->prohibited, "New"));
}

std::string TpicklistDlg::chosenName() const { return nameedit->getText(); }

// Stores the memo's lines, without blank ones, under the name in the edit. An empty memo saves
// nothing and leaves an existing list unchanged. After a rename the items go under the new name,
// and the old list is not removed here.
void TpicklistDlg::SaveIt() {
  if (!pickListMan) return;
  TStringList lines;
  lines.setText(memo->text());
  if (lines.count() == 0) return;
  TStringList items;
  for (int i = 0; i < lines.count(); ++i)
    if (!lines[i].empty()) items.add(lines[i]);
  std::string name = chosenName();
  pickListMan->addItems(name, items);
  // Comes after addItems, so that a new name can already be found.
  pickListMan->setAuto(pickListMan->find(name), asYouGoBox->checked());
}

void TpicklistDlg::paint(TCanvas& canvas) {
  TmodalControl::paint(canvas);
  if (!fontman) return;
  fontman->CaptionL(canvas, nameedit.get(), "List name");
  fontman->CaptionT(canvas, memo.get(), "List values");
}
