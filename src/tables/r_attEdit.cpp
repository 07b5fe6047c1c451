/*
 * Builds the new value of one column, or of one negatively coded object property, for many rows
 * from choices made in a pop-up. The constructor derives the result type from the code, and that
 * type fixes how many term rows exist and what they offer. A change in a combo runs choose, which
 * fits the row's edit box and the OK button to it. The apply overloads then read combos and edit
 * boxes afresh for each row, join or combine the terms and write the result to an object or
 * through Tdata.
 */
#include "tables/r_attEdit.h"

#include "controls/r_edit_button.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_list.h"
#include "microstyle/r_style2_engine.h"
#include "platform/p_canvas.h"
#include "raster/r_Font.h"
#include "microstyle/r_style2_library.h"
#include "services/r_Data.h"
#include "tables/r_dataBase.h"
#include "vector/r_Dra.h"

#include <cmath>
#include <exception>

namespace {
int gp(int v) { return os->gp(v); }
std::string wd(const std::string& group, const std::string& term) { return os->wd(group, term); }

// Terms are stored values, with '.' decimals whatever the user's language, so they are read
// and the result written with '.' first: read by the locale alone they would change value (a typed constant
// may use the language's own separator); the result is stored the same way.
bool readNumber(const std::string& s, double& d) {
  return Tos::StrToDoubleUK(s, d) || os->StrToDouble(s, d);
}
std::string writeNumber(int places, double d) { return Tos::DoubleToStrUK(places, d); }

// to the nearest whole number, a half going to the even neighbour
double roundHalfEven(double x) {
  double r = std::round(x);
  // A tie is halved, rounded and doubled: 2.5 gives 2 * round(1.25) = 2, while 3.5 gives 2 *
  // round(1.75) = 4.
  if (std::fabs(x - std::trunc(x)) == 0.5) r = 2 * std::round(x / 2);
  return r;
}

// the form's font: the application's font name and size, plain black
void formFont(TCanvas& c) {
  c.font.name = os->fontname();
  setFontSize(c.font, os->fontsize());
  c.font.styles = 0;
  c.font.color = clBlack;
}

// Unscaled sizes; each passes through gp where it is used.
constexpr int comboLeft = 120, comboTop = 28, rowStep = 24, comboWidth = 190, comboHeight = 20;
}  // namespace

TattEdit::TattEdit(TgobArray* list, Tcolumns* cols, int32_t code, TmicroStyle* engine)
    : ms(engine), g(list), columns(cols), index(code) {
  keysAnswer = true;
  int n = columns ? columns->getcount() : 0;
  // Codes from 0 up are column numbers and negative ones object properties; a code matched by no
  // branch keeps the header's default type, 1. The area and length codes read their decimals from
  // g, which must not be null for them.
  if (code >= 0 && code < n) {
    Tcolumn* c = columns->getitem(code);
    ftType = c->datatype();
    decplaces = c->decplaces;
    name = c->name;
  } else if (code == -8 || code == -5) {
    ftType = 6;
    decplaces = g->areaDecPlaces;
  } else if (code == -7 || code == -6) {
    ftType = 6;
    decplaces = g->linearDecPlaces;
  } else if (code == -2) {
    ftType = 3;
  }
  if (code == -10) name = wd("general", "caption");
  else if (code == -4) name = "qv_id";
  else if (code == -2) name = wd("general", "style number");
  withClose = true;
  title = wd("data", "Attribute to set") + ": \"" + name + "\"";
  if (okbut) okbut->setCaption(wd("general", "Apply"));
  // The height follows the row count: six rows end at 28 + 5 * 24 + 20 = 168 of 215, three at 96
  // of 165, one at 48 of 115.
  int h = numeric() ? 165 : ftType == ftString ? 215 : 115;
  setBounds(0, 0, gp(500), gp(h));
  for (int i = 0; i < rowCount(); ++i) {
    combos[i] = std::make_unique<TcomboBox>(this);
    edit[i] = std::make_unique<Tedit>(this);
    edit[i]->hide();
    TcomboBox& b = *combos[i];
    if (numeric() && i == 1) {
      b.add(wd("data", "add"), aeAdd);
      b.add(wd("data", "subtract"), aeSubtract);
      b.add(wd("data", "multiply by"), aeMultiply);
      b.add(wd("data", "divide by"), aeDivide);
    } else {
      b.add(wd("data", "none"), aeNone);
      b.add(wd("data", "serial number"), aeSerial);
      b.add(wd("data", "constant"), aeConstant);
      b.add(wd("data", "default caption"), -10);
      b.add(wd("data", "default id"), -4);
      b.add(wd("data", "default style number"), -2);
      if (ms) b.add(wd("data", "default style name"), -16);
      b.add(wd("data", "area in hectares"), -8);
      b.add(wd("data", "area in square metres"), -5);
      // Column numbers serve as item ids; being 0 or more, they cannot meet the negative codes
      // above.
      for (int c = 0; c < n; ++c) b.add(columns->getitem(c)->name, c);
    }
    // The first entry is set before the handlers are attached, so choose cannot run before layout
    // has measured w2.
    b.setIndex(0);
    b.onClick = [this, i](TObject*) { choose(i); };
    b.onChange = [this, i](TObject*) { choose(i); };
  }
  layout();
  if (okbut) okbut->setEnabled(false);
}

TattEdit::~TattEdit() {
  // The handlers hold this, so they are cleared before the members go; a combo closing down can
  // then no longer reach choose.
  for (auto& b : combos)
    if (b) b->onClick = b->onChange = nullptr;
}

int TattEdit::rowCount() const { return ftType == ftString ? 6 : numeric() ? 3 : 1; }

// Rows past rowCount have no combo and count as "none".
int32_t TattEdit::choice(int row) const { return combos[row] ? combos[row]->itemId() : aeNone; }

void TattEdit::layout() {
  // A one-pixel bitmap supplies a canvas for measuring text outside of painting; the font must be
  // the one paint uses, or w2 would not fit the label.
  TDIBSection scratch(1, 1);
  TCanvas& c = scratch.canvas();
  formFont(c);
  w2 = c.textWidth(wd("data", "starting from"));
  for (int i = 0; i < rowCount(); ++i) {
    combos[i]->setBounds(gp(comboLeft), gp(comboTop + rowStep * i), gp(comboWidth), gp(comboHeight));
    edit[i]->setBounds(combos[i]->left() + combos[i]->width() + gp(10), combos[i]->top(), gp(50), gp(comboHeight));
  }
  doResize();
}

void TattEdit::choose(int row) {
  Tedit& e = *edit[row];
  TcomboBox& b = *combos[row];
  int right = b.left() + b.width();
  // Operator ids share the combo but are no terms: the row is treated as id 0, which keeps its
  // edit box hidden.
  bool termRow = !(numeric() && row == 1);
  int32_t id = termRow ? b.itemId() : 0;
  if (id == aeSerial) {
    e.settext("0");
    // Leaves w2 free for the "starting from" label that paint draws between combo and box.
    e.setBounds(right + gp(10) + w2, b.top(), gp(50), gp(comboHeight));
    e.show();
  } else if (id == aeConstant) {
    e.settext("");
    // The box fills the rest of the row up to gp(4) from the edge: unscaled, 500 - 4 - 310 - 10 =
    // 176.
    e.setBounds(right + gp(10), b.top(), width() - gp(4) - right - gp(10), gp(comboHeight));
    e.show();
  } else {
    e.hide();
  }
  if (okbut) okbut->setEnabled(okEnabled());
  // The "=" and "starting from" marks depend on the choice, so the form is redrawn.
  invalidate();
}

bool TattEdit::okEnabled() const {
  for (int i = 0; i < rowCount(); ++i)
    if (combos[i] && combos[i]->itemIndex() > 0) return true;
  return false;
}

std::string TattEdit::serial(int row, int64_t position) const {
  // Widened before adding, so the sum does not wrap at 32 bits; a start of 10 at position 2 gives
  // "12".
  return std::to_string(static_cast<int64_t>(Tos::StrToInt(edit[row]->gettext())) + position);
}

std::string TattEdit::gobTerm(Tgob& gob, int row, int64_t position) {
  int32_t id = choice(row);
  switch (id) {
    case aeNone: return "";
    case aeSerial: return serial(row, position);
    case aeConstant: return edit[row]->gettext();
    case -16: {
      if (!ms || !ms->microLibrary) return "";
      TmicroLibraryItem* item = ms->microLibrary->defaultStyle(gob.fobtype, gob.styleNumber);
      return item ? item->name : std::string();
    }
    // Property codes and column numbers alike are left to the object.
    default: return gob.getcol(id);
  }
}

std::string TattEdit::combine(const std::string& t1, const std::string& t2) const {
  double a = 0, b = 0;
  bool aNum = readNumber(t1, a), bNum = readNumber(t2, b);
  // Arithmetic needs two readable numbers and a second term that is not empty; otherwise the first
  // term decides the result below.
  if (!t2.empty() && aNum && bNum) {
    double r = 0;
    switch (combos[1]->itemId()) {
      case aeSubtract: r = a - b; break;
      case aeMultiply: r = a * b; break;
      case aeDivide:
        // A zero divisor yields "0", so no infinity reaches the column.
        if (b == 0) return "0";
        r = a / b;
        break;
      default: r = a + b; break;
    }
    // Whole-number columns round ties to even: 5 divided by 2 is stored as "2", 7 divided by 2 as
    // "4".
    if (ftType == ftInteger) return std::to_string(static_cast<int64_t>(roundHalfEven(r)));
    return writeNumber(decplaces, r);
  }
  // A first term of zero, such as "0.00", beside an unreadable second becomes plain "0"; any other
  // first term passes through unchanged.
  if (aNum && a == 0 && !bNum) return "0";
  return t1;
}

void TattEdit::apply(TgobArray& list, bool selectedOnly) {
  for (int i = 0; i < list.count(); ++i) {
    Tgob& gob = *list.item(i);
    // The position is the place in the list, with skipped objects counted: from a start of 1,
    // objects 0 and 3 receive 1 and 4.
    if (!selectedOnly || gob.state == gsSelected) apply(gob, i);
  }
}

void TattEdit::apply(Tgob& gob, int32_t visibleRow) {
  // Names the phase under way for the log; the exception stops here, so the list overload goes on
  // to the next object.
  std::string step = "terms";
  try {
    std::string v;
    if (numeric()) {
      std::string t1 = gobTerm(gob, 0, visibleRow);
      step = "term 2";
      std::string t2 = gobTerm(gob, 2, visibleRow);
      step = "combine";
      v = combine(t1, t2);
    } else {
      // Terms are joined without a separator; a space between them has to come from a constant.
      for (int i = 0; i < rowCount(); ++i) v += gobTerm(gob, i, visibleRow);
    }
    step = "write";
    gob.setcol(index, v);
  } catch (const std::exception&) {
    ::log("apply Gob: " + step);
  }
}

void TattEdit::apply(Tdata& data, int32_t visibleRow, int32_t row) {
  ::log("apply " + std::to_string(visibleRow) + " " + std::to_string(row));
  TgobArray* list = data.filetype() == dkObjects ? data.g() : nullptr;
  // Only objects with a numeric result use both terms and the operator; every other case falls to
  // the joining below.
  if (list && numeric()) {
    std::string step = "terms";
    try {
      Tgob& gob = *list->item(row);
      // Serial numbers here count from the object's own index, not from visibleRow.
      std::string t1 = gobTerm(gob, 0, gob.index);
      std::string t2 = gobTerm(gob, 2, gob.index);
      step = "combine";
      std::string v = combine(t1, t2);
      step = "write";
      data.setrawitem(index, row, v);
    } catch (const std::exception&) {
      ::log("apply Gob: " + step);
    }
    return;
  }
  // text columns join all six terms; any other column takes term 1 alone
  std::string v;
  int terms = ftType == ftString ? rowCount() : 1;
  for (int i = 0; i < terms; ++i) {
    int32_t id = choice(i);
    if (id == aeNone) continue;
    if (id == aeSerial) v += serial(i, visibleRow);
    else if (id == aeConstant) v += edit[i]->gettext();
    else v += data.getRawItem(id, row);
  }
  // In file tables setrawitem refuses text that is no number for a number column: the cell keeps
  // its value and is noted for the refusal report.
  data.setrawitem(index, row, v);
}

void TattEdit::paint(TCanvas& canvas) {
  TmodalControl::paint(canvas);
  formFont(canvas);
  for (int i = 0; i < rowCount(); ++i) {
    TcomboBox& b = *combos[i];
    std::string left = numeric() ? (i == 1 ? wd("data", "operator") : wd("data", "term") + (i == 0 ? " 1" : " 2"))
                                 : wd("data", "term") + " " + std::to_string(i + 1);
    int y = b.top() + gp(2);
    canvas.textOut(gp(8), y, left);
    // Same rule as in choose: an operator id must not be taken for a term.
    int32_t id = numeric() && i == 1 ? 0 : b.itemId();
    int x = b.left() + b.width() + gp(10);
    if (id == aeConstant) canvas.textOut(x - gp(8), y, "=");
    else if (id == aeSerial) canvas.textOut(x, y, wd("data", "starting from"));
  }
}
