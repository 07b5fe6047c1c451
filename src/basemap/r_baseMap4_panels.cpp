/*
 * Fills, lays out and answers three editors of a base-map layer, which differ in when an entry
 * takes effect. The address editor reads its predefined list on construction and writes it back on
 * destruction if an entry was added. The attribute editor lets a table work on a copy of the
 * objects, and updateOriginal copies the result over the originals. The scale pop-out writes valid
 * numbers straight into the layer and then reports through onChange, so it needs setBmr before it
 * can take input.
 */
#include "basemap/r_baseMap4_panels.h"

#include "basemap/r_baseMap4.h"
#include "controls/r_edit_button.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_list.h"
#include "platform/p_canvas.h"
#include "platform/p_strings.h"
#include "raster/r_Font.h"
#include "tables/r_dataTable.h"
#include "vector/r_Dra.h"

#include <charconv>
#include <limits>

namespace {

int gpx(int v) { return os->gp(v); }

// an unsigned 32-bit number, and nothing else
bool readUnsigned(const std::string& t, uint64_t& v) {
  // For an unsigned type from_chars takes neither a sign nor leading blanks, and the pointer test
  // refuses anything left over, so "-5", " 7" and "12a" all fail. Parsing in 64 bits lets
  // 4294967296 be read and then refused by the 32-bit limit.
  if (t.empty()) return false;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  return r.ec == std::errc() && r.ptr == t.data() + t.size() && v <= std::numeric_limits<uint32_t>::max();
}

}  // namespace

// ============================================================================ TurlEdit

TurlEdit::TurlEdit(int32_t type) : fcode(type) {
  // Enter and Esc answer the editor as OK and Cancel do
  keysAnswer = true;
  setBounds(0, 0, gpx(700), gpx(400));
  nameEdit = std::make_unique<Tedit>(this);
  edit = std::make_unique<Tedit>(this);
  recentBut = std::make_unique<Tbutton>(this);
  recentBut->setCaption("Add URL to predefined list");
  listBox = std::make_unique<TlistBox>(this);
  std::string lines = getCommonData().dataFile(fcode);
  if (!lines.empty()) {
    TStringList list;
    list.setText(lines);
    // one entry per line of the file, as it stands
    for (int i = 0; i < list.count(); ++i) listBox->add(list[i], i);
  }
  recentBut->onClick = [this](TObject* s) { doClick(s); };
  listBox->onListClick = [this](TObject*) { doClick(listBox.get()); };
  // the list's own entry is drawn over in three columns
  listBox->onPostDrawItem = [this](TWinControl*, int index, bool selected, const TRect& rect) {
    TCanvas& c = listBox->raster().canvas();
    c.brush.color = selected ? TColor(0xF0D8C8) : TColor(clWhite);
    c.brush.style = TBrushStyle::bsSolid;
    c.fillRect(rect);
    c.font.color = clBlack;
    c.setBkMode(TRANSPARENT);
    dodrawItem(c, index, rect);
  };
  onPostResize = [this](TObject*) { layout(); };
  layout();
}

// Only the add button sets `changed`, so picking entries writes nothing. The lines go out in the
// form the constructor reads, whatever answer closed the editor.
TurlEdit::~TurlEdit() {
  if (!changed) return;
  std::string lines;
  for (int i = 0; i < listBox->count(); ++i) lines += listBox->items()[i] + "\n";
  getCommonData().setFile(fcode, lines);
}

void TurlEdit::layout() {
  int w = width(), h = height();
  nameEdit->setBounds(gpx(60), gpx(20), gpx(150), gpx(20));
  edit->setBounds(gpx(60), gpx(44), w - gpx(60) - gpx(8), gpx(20));
  recentBut->TWinControl::setBounds(gpx(60), gpx(68), gpx(180), gpx(20));
  int top = gpx(68) + gpx(20) + gpx(40);
  listBox->setbounds(gpx(4), top, w - gpx(8), h - gpx(28) - top);
}

// Without a bar the whole line is the title and the address is empty. "Streets|abc|note" gives
// "Streets" and "abc"; with "Streets|abc" the address runs to the end of the line.
void TurlEdit::splitEntry(const std::string& line, std::string& title, std::string& address) {
  size_t bar = line.find('|');
  title = bar == std::string::npos ? line : line.substr(0, bar);
  address.clear();
  if (bar == std::string::npos) return;
  size_t end = line.find('|', bar + 1);
  address = line.substr(bar + 1, end == std::string::npos ? std::string::npos : end - bar - 1);
}

void TurlEdit::setUrl(const std::string& address) {
  fUrl = address;
  edit->settext(address);
  // The search does not stop at a match, so the last entry with this address gives the title;
  // without a match the title box keeps its text.
  for (int i = 0; i < listBox->count(); ++i) {
    std::string title, a;
    splitEntry(listBox->items()[i], title, a);
    if (sameText(a, address)) nameEdit->settext(title);
  }
}

void TurlEdit::doClick(TObject* sender) {
  if (sender == static_cast<TObject*>(recentBut.get())) {
    // The closing bar leaves the third column empty. The new id is the count before the addition,
    // which carries on the constructor's numbering from 0.
    listBox->add(nameEdit->gettext() + "|" + edit->gettext() + "|", listBox->count());
    changed = true;
    listBox->invalidate();
  } else if (sender == static_cast<TObject*>(listBox.get())) {
    pickEntry(listBox->itemIndex());
  }
}

void TurlEdit::pickEntry(int index) {
  std::string title, address;
  splitEntry(listBox->items()[index], title, address);
  nameEdit->settext(title);
  edit->settext(address);
  listBox->setItemIndex(-1);
  recentBut->setEnabled(false);
}

void TurlEdit::dodrawItem(TCanvas& canvas, int index, const TRect& rect) {
  std::string line = listBox->items()[index];
  std::string title, address, rest;
  splitEntry(line, title, address);
  // With no bar in the line the inner find gives npos, and npos + 1 wraps to 0, so the outer find
  // searches from the start, finds nothing either and the third column stays empty.
  size_t second = line.find('|', line.find('|') + 1);
  if (second != std::string::npos) rest = line.substr(second + 1);
  auto column = [&](int from, int to, const std::string& text) {
    TRect clip{rect.left + from, rect.top, to < 0 ? rect.right : rect.left + to, rect.bottom};
    canvas.saveDC();
    canvas.intersectClipRect(clip.left, clip.top, clip.right, clip.bottom);
    fontman->VCentredText(canvas, clip.left + gpx(4), rect.top, rect.bottom, text);
    canvas.restoreDC(-1);
  };
  column(0, gpx(150) - gpx(4), title);
  column(gpx(150), gpx(550) - gpx(4), address);
  column(gpx(550), -1, rest);
}

void TurlEdit::paint(TCanvas& canvas) {
  TmodalControl::paint(canvas);
  fontman->CaptionL(canvas, nameEdit.get(), "title");
  fontman->CaptionL(canvas, edit.get(), "URL");
  TRect lb = listBox->boundsRect();
  fontman->TopTextOut(canvas, lb.left, lb.top - gpx(18), "predefined URLs");
}

// ============================================================================ TattributeEdit

TattributeEdit::TattributeEdit() : fg(std::make_unique<TgobArray>()) {
  withClose = true;
  setBounds(0, 0, gpx(800), gpx(600));
  ftable = std::make_unique<TdataTable>(this);
  ftable->onDataChanged = [this](TObject*) { doChanged(); };
  okbut->setEnabled(false);
  onPostResize = [this](TObject*) { doResize(); };
  doResize();
}

TattributeEdit::~TattributeEdit() {
  // The table works on the copy held by fg, so it goes while fg still exists; the handler is
  // cleared first because doResize uses the table.
  onPostResize = nullptr;
  ftable.reset();
}

void TattributeEdit::setG(TgobArray* objects) {
  fOriginal = objects;
  // The table gets the copy, so edits leave the caller's objects alone. Those have to stay alive
  // until updateOriginal, which writes to them through the stored pointer.
  fg->copy(*objects);
  ftable->withDRAcolumns = true;
  ftable->setg(fg.get());
}

void TattributeEdit::doChanged() {
  okbut->setEnabled(true);
}

void TattributeEdit::doResize() {
  // Of the 42 units taken off the height, 18 lie above the table for the file name and 24 below
  // it.
  ftable->setBounds(1, gpx(18), width() - 2, height() - gpx(42));
}

void TattributeEdit::paint(TCanvas& canvas) {
  TmodalControl::paint(canvas);
  canvas.font.color = clBlue;
  canvas.setBkMode(TRANSPARENT);
  canvas.textOut(gpx(8), gpx(6), filename);
}

void TattributeEdit::updateOriginal() {
  fOriginal->copy(*fg);
}

// ============================================================================ TvisPopOut

TvisPopOut::TvisPopOut(TWinControl* owner) : TsideAutoPopOut(owner) {
  setBounds(0, 0, gpx(300), gpx(60));
  inEdit = std::make_unique<Tedit>(this);
  OutEdit = std::make_unique<Tedit>(this);
  inEdit->numeric = 1;
  OutEdit->numeric = 1;
  inEdit->onChange = [this](TObject* s) { doClick(s); };
  OutEdit->onChange = [this](TObject* s) { doClick(s); };
  doResize();
}

TvisPopOut::~TvisPopOut() = default;

void TvisPopOut::doResize() {
  inEdit->setBounds(gpx(180), gpx(8), gpx(80), gpx(20));
  OutEdit->setBounds(gpx(180), gpx(32), gpx(80), gpx(20));
}

void TvisPopOut::setBmr(TbaseMapRec* layer) {
  fbmr = layer;
  inEdit->settext(std::to_string(layer->dropIn));
  OutEdit->settext(std::to_string(layer->dropOut));
}

void TvisPopOut::doClick(TObject* sender) {
  uint64_t v = 0;
  if (sender == static_cast<TObject*>(inEdit.get())) {
    // Text that is empty or not a whole number, as it can be halfway through typing, leaves the
    // layer as it was and raises no report.
    if (!readUnsigned(inEdit->gettext(), v)) return;
    fbmr->dropIn = static_cast<uint32_t>(v);
  } else if (sender == static_cast<TObject*>(OutEdit.get())) {
    if (!readUnsigned(OutEdit->gettext(), v)) return;
    // A drop-out of 25000000 is stored as 10000000, and the text in the box is not rewritten here.
    // The drop-in has only the 32-bit limit.
    fbmr->dropOut = static_cast<uint32_t>(std::min<uint64_t>(v, 10000000));
  } else {
    return;
  }
  if (onChange) onChange(this);
}

void TvisPopOut::paint(TCanvas& canvas) {
  TsideAutoPopOut::paint(canvas);
  fontman->CaptionL(canvas, inEdit.get(), "drop-in scale");
  fontman->CaptionL(canvas, OutEdit.get(), "drop-out scale");
}
