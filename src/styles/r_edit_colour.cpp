/*
 * Lets a user choose a colour, held as a base colour plus an intensity that fades it from white,
 * with -1 as the base for "no colour". A button shows the current choice and, when clicked, fills
 * a picker with it, runs the picker and copies the result back only on acceptance. In the picker,
 * the palette, sliders, text fields, colour files and saved list all end in setintensity and
 * setcolour, which bring the other controls into line. Those two raise a shared flag meanwhile, so
 * that the handlers ignore changes made by the program. Free functions convert colours to and from
 * text and files.
 */
#include "styles/r_edit_colour.h"

#include "controls/r_edit_check.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_filebutton.h"
#include "controls/r_edit_input.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_modal.h"
#include "controls/r_edit_slider.h"
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"
#include "raster/r_Font.h"
#include "services/r_base_filekinds.h"
#include "services/r_base_ini.h"
#include "services/r_colour.h"
#include "styles/r_style.h"

#include <algorithm>

#include <cctype>
#include <cmath>
#include <cstdio>

namespace {
// Five levels per channel give 125 combinations, which is exactly the 25 by 5 cells of the
// palette. The last step ends at 255 so that it still fits a byte.
constexpr int levels[5] = {0, 64, 128, 192, 255};

// Takes digits only, so signs and spaces are refused. The length is limited before std::stoi runs,
// which would throw on an empty string or on a number too large for int. Leading zeros pass within
// the four characters: "0255" gives 255.
bool number(const std::string& s, int lo, int hi, int& v) {
  if (s.empty() || s.size() > 4) return false;
  for (char ch : s)
    if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
  v = std::stoi(s);
  return v >= lo && v <= hi;
}
int hexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}
}  // namespace

// The row selects red, the group of five columns green and the place within the group blue. Column
// 7, row 2 gives red 128, green 64 (7 / 5 = 1) and blue 128 (7 % 5 = 2). Whiteness is applied
// before blackness, so the second fade works on the result of the first. c must be 0 to 24 and r 0
// to 4, as neither is checked.
TColor paletteColour(int c, int r, int whiteness, int blackness) {
  TColor col = RGB(levels[r], levels[c / 5], levels[c % 5]);
  if (whiteness > 0) col = Tos::FadeColour(col, clWhite, whiteness);
  if (blackness > 0) col = Tos::FadeColour(col, clBlack, blackness);
  return col;
}

// Turns a slider position of 0 to 100 into a channel of 0 to 255: 20 gives 51 and 100 gives 255.
// setcolour does the reverse when it places the sliders.
int sliderChannel(double percent) { return static_cast<int>(std::nearbyint(percent * 2.55)); }

std::string rgbText(TColor c) {
  return std::to_string(c & 255) + ":" + std::to_string((c >> 8) & 255) + ":" + std::to_string((c >> 16) & 255);
}

// Red comes first in the text although it is the lowest byte of a TColor, so RGB(255, 128, 0)
// reads "FF8000". Masking each channel to a byte keeps it at two digits, so six characters and the
// terminator fit the buffer.
std::string hexText(TColor c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", static_cast<unsigned>(c & 255), static_cast<unsigned>((c >> 8) & 255),
                static_cast<unsigned>((c >> 16) & 255));
  return buf;
}

// Reads the form written by rgbText. On failure colour is left as it was, because it is assigned
// only after all three parts have passed.
bool parseRgbText(const std::string& text, TColor& colour) {
  int v[3] = {0, 0, 0};
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    size_t colon = text.find(':', start);
    // The first two parts must be followed by a colon and the third must not be. "1:2" therefore
    // fails at the second part and "1:2:3:4" at the third.
    if ((i < 2) != (colon != std::string::npos)) return false;
    std::string part = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!number(part, 0, 255, v[i])) return false;
    start = colon + 1;
  }
  colour = RGB(v[0], v[1], v[2]);
  return true;
}

// Accepts exactly six hex digits in either case, red first and without a prefix. "FF8000" gives
// 255, 128, 0; on failure colour is not touched.
bool parseHexText(const std::string& text, TColor& colour) {
  if (text.size() != 6) return false;
  int v[3];
  for (int i = 0; i < 3; ++i) {
    int hi = hexDigit(text[2 * i]), lo = hexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    v[i] = hi * 16 + lo;
  }
  colour = RGB(v[0], v[1], v[2]);
  return true;
}

// Writes the unfaded base and the intensity as separate keys, in the layout that loadColourFile
// reads. A failed write is reported to the user here, so a caller need not show a second message.
bool saveColourFile(const std::string& path, TColor base, int intensity) {
  std::string text = "[unnamed colour]\r\nred=" + std::to_string(base & 255) + "\r\ngreen=" + std::to_string((base >> 8) & 255) +
                     "\r\nblue=" + std::to_string((base >> 16) & 255) + "\r\nintensity=" + std::to_string(intensity) + "\r\n";
  if (writeFileAtomic(path, text)) return true;
  errmsg("The colour could not be saved to " + path + ".");
  return false;
}

// Each failure shows its own message and returns false. The outputs are assigned only after all
// four values have passed, so the caller's colour is never half replaced.
bool loadColourFile(const std::string& path, TColor& base, int& intensity) {
  if (!fileExists(path)) {
    errmsg("The colour file " + path + " does not exist.");
    return false;
  }
  TQVini ini(path, true);
  int v[4];
  const char* keys[4] = {"red", "green", "blue", "intensity"};
  // An absent intensity counts as 100, the unfaded colour, and an absent channel as 0.
  const char* defaults[4] = {"0", "0", "0", "100"};
  for (int i = 0; i < 4; ++i) {
    std::string s = ini.readString("unnamed colour", keys[i], defaults[i]);
    // Intensity is a percentage and stops at 100, while the channels run to 255.
    if (!number(s, 0, i == 3 ? 100 : 255, v[i])) {
      errmsg("The colour file " + path + " holds " + keys[i] + "=" + s + ", which is not a colour.");
      return false;
    }
  }
  base = RGB(v[0], v[1], v[2]);
  intensity = v[3];
  return true;
}

// ---------------------------------------------------------------- TcolourButton

std::function<int(TcolourPick& picker)> TcolourButton::onPick;

namespace {
constexpr TColor pickerBack = 0xDCDCDC;
// A TColor keeps red in its lowest byte, which is why 128 alone is a dark red.
constexpr TColor silver = 12632256, grey = 8421504, maroon = 128, lime = 0x00FF00;
}  // namespace

TcolourButton::TcolourButton(TWinControl* owner) : TQVbutton(owner), fcol(std::make_unique<Tcolour>()) {
  option = 16;
  onClick = [this](TObject* s) { doExecute(s); };
  if (!styleman) theStyleMan();
  returnCursor = true;
}

TcolourButton::~TcolourButton() = default;

// Refreshes the button's own Tcolour from the selection and returns a reference to it. The next
// call overwrites that object, so copy it if the value has to last; changes made to it do not
// reach the selection.
Tcolour& TcolourButton::colour() {
  fcol->setColour(selectedColour, selectedTint);
  return *fcol;
}

void TcolourButton::setcol(const Tcolour& value) { setcolour(value.base, value.tint); }

// Returns the colour as it is seen, faded from white by the tint. The -1 of "no colour" is passed
// through before fading, since it has no channels to mix.
TColor TcolourButton::getcolI() const {
  if (selectedColour == -1) return -1;
  return Tos::FadeColour(clWhite, selectedColour, selectedTint);
}

void TcolourButton::setcoli(TColor value) { setcolour(value, 100); }

void TcolourButton::setcolour(TColor c, int32_t tint) {
  selectedColour = c;
  selectedTint = tint;
  invalidate();
}

// Parses into locals, so a name that is not recognised leaves the selected colour and tint alone.
// The text itself is stored in either case.
void TcolourButton::setstr(const std::string& text) {
  fstr = text;
  TColor c = 0;
  int32_t tint = 100;
  if (styleman && styleman->colourFromName(text, c, tint)) {
    selectedColour = c;
    selectedTint = tint;
  }
  invalidate();
}

void TcolourButton::setVarious(bool on) {
  // The plain caption is captured only while the button is not yet in the various state. Without
  // this test a second call with true would store the caption with its suffix and then add the
  // suffix again.
  if (!fvarious) fcaption = caption();
  fvarious = on;
  if (on) {
    fontcolour = maroon;
    setCaption(fcaption + " - " + os->wd("general", "Various"));
  } else {
    fontcolour = clBlack;
    setCaption(fcaption);
  }
  invalidate();
}

// Runs the picker on the current selection. Nothing is copied back unless ok is set, so cancelling
// leaves the colour, tint and text unchanged and onSelect is not called.
void TcolourButton::doExecute(TObject*) {
  TPoint was = Application.cursorPos();
  {
    TcolourPick p(this);
    // The intensity goes in before the colour, so that the bars and texts set up by setcolour
    // already use it.
    p.setintensity(selectedTint);
    p.setcolour(selectedColour);
    p.oldColour = selectedColour;
    p.oldIntensity = selectedTint;
    p.withNoColour = withNoColour;
    p.setNoColour(selectedColour == -1);
    bool ok = false;
    // When onPick is set it takes the place of the dialog and returns the dialog's result codes: 1
    // accepts, and 7 means "no colour" but counts only if withNoColour is on. The lines below then
    // leave the picker in the same state as its own execute does for 7.
    if (onPick) {
      int r = onPick(p);
      ok = r == 1 || (withNoColour && r == 7);
      if (withNoColour && r == 7) {
        p.setNoColour(true);
        p.fcolour = -1;
        p.fintensity = 100;
      }
    } else {
      ok = p.execute(this);
    }
    if (ok) {
      // Either sign of "no colour" is enough, and both are stored in one form: colour -1 with tint
      // 100.
      if (p.NoColour() || p.colour() == -1) {
        selectedColour = -1;
        selectedTint = 100;
      } else {
        selectedColour = p.colour();
        selectedTint = p.intensity();
      }
      fstr = p.getstr();
      invalidate();
      if (onSelect) onSelect(this);
    }
    if (returnCursor) Application.setCursorPos(was);
  }
}

void TcolourButton::paint(TCanvas& c) {
  TQVbutton::paint(c);
  int h = height() / 2;
  // A square at the right edge with a margin of 3 pixels. At width 100 and height 24, h is 12 and
  // the square runs from 79 to 97 across and from 3 to 21 down.
  TRect e{width() - 2 * h + 3, 3, width() - 3, 2 * h - 3};
  TBrush keepBrush = c.brush;
  TPen keepPen = c.pen;
  c.pen = TPen{};
  // The two hatched states draw a white disc first and leave the hatch brush set for the shared
  // ellipse call at the end. A disabled button gets the grey hatch even if it holds a colour or is
  // marked various.
  if (fvarious && isEnabled()) {
    c.brush.color = clWhite;
    c.brush.style = TBrushStyle::bsSolid;
    c.pen.color = clBlack;
    c.ellipse(e.left, e.top, e.right, e.bottom);
    c.brush.color = varColour;
    c.brush.style = TBrushStyle::bsDiagCross;
  } else if (selectedColour == -1 || !isEnabled()) {
    c.brush.color = clWhite;
    c.brush.style = TBrushStyle::bsSolid;
    c.pen.color = grey;
    c.ellipse(e.left, e.top, e.right, e.bottom);
    c.brush.color = silver;
    c.brush.style = TBrushStyle::bsDiagCross;
  } else {
    c.brush.color = getcolI();
    c.brush.style = TBrushStyle::bsSolid;
    c.pen.color = clBlack;
  }
  c.ellipse(e.left, e.top, e.right, e.bottom);
  c.brush = keepBrush;
  c.pen = keepPen;
}

// ---------------------------------------------------------------- TcolourPick

TcolourPick::TcolourPick(TWinControl* owner)
    : TQVcontrol(owner), bm(std::make_unique<TDIBSection>(os->gp(354), os->gp(152))), basebm(std::make_unique<TDIBSection>(1, 1)) {
  // Counted down again in the destructor, so the count covers the whole life of the picker and not
  // just the time its dialog is open.
  ++modalControlCount;
  TQVcontrol::colour = pickerBack;
  withBackground = false;
  hide();
  TQVini& ini = settings();
  whiteness = ini.readInteger("preferences", "whiteness", 0);
  blackness = ini.readInteger("preferences", "blackness", 0);
  TWinControl::setBounds(0, 0, os->gp(560), os->gp(228) + os->gp(24));
  palBox = TRect{os->gp(4), os->gp(24), os->gp(4) + bm->width(), os->gp(24) + bm->height()};
  // Needs the bitmap and the whiteness and blackness read above, because the cell colours depend
  // on both.
  drawPalette();

  int q = palBox.width() / 4;
  // The position is set before onChange is attached, so placing a slider at its stored value
  // cannot run doWhiteness and write the setting back.
  auto lite = [&](int x, double max, int pos) {
    auto s = std::make_unique<TsliderLite>(this);
    s->backColour = pickerBack;
    s->units = "%";
    s->min = 0;
    s->max = max;
    s->TWinControl::setBounds(x, os->gp(4), q, os->gp(12));
    s->setPos(pos);
    s->onChange = [this](TObject* sd) { doWhiteness(sd); };
    return s;
  };
  whiteSlider = lite(q + os->gp(34), 75, whiteness);
  blackSlider = lite(palBox.left + palBox.width() - q, 20, blackness);

  auto slider = [&](int top, TColor bar) {
    auto s = std::make_unique<Tslider>(this);
    s->format = 2;
    s->min = 0;
    s->max = 100;
    // -1 means that the slider keeps its own bar colour. The intensity slider uses this and gets
    // its colour from setcolour.
    if (bar != -1) s->barcolour = bar;
    s->TWinControl::setBounds(os->gp(368), os->gp(top), os->gp(180), os->gp(24));
    s->onChange = [this](TObject* sd) { doSlider(sd); };
    return s;
  };
  redSlider = slider(12, clRed);
  greenSlider = slider(48, lime);
  blueSlider = slider(84, clBlue);
  intensitySlider = slider(120, -1);

  // The text fields, shade buttons and colour boxes below are placed relative to these bounds, so
  // moving the intensity slider moves them too.
  TRect is = intensitySlider->boundsRect();
  auto edit = [&](int top) {
    auto e = std::make_unique<Tedit>(this);
    e->setBrushColour(pickerBack);
    e->setFontColour(clBlue);
    TFont f;
    f.name = os->fontname();
    setFontSize(f, 8);
    e->setFont(f);
    e->setBounds(is.left - os->gp(74), is.bottom + os->gp(top), os->gp(70), os->gp(16));
    return e;
  };
  rgbEdit = edit(46);
  hexEdit = edit(60);
  rgbEdit->onChange = [this](TObject*) { doRgbEdit(); };
  hexEdit->onChange = [this](TObject*) { doHexEdit(); };

  auto shade = [&](int opt, const char* hint, int top, bool lighter) {
    auto b = std::make_unique<Tbutton>(this);
    b->option = opt;
    b->autoSize = false;
    b->setCaption("");
    b->TWinControl::setBounds(is.left, is.bottom + os->gp(top), 13, os->gp(24));
    b->hint = os->wd("general", hint);
    b->showHint = true;
    b->onClick = [this, lighter](TObject*) { doLighter(lighter); };
    return b;
  };
  lighterBut = shade(5, "lighter", 28, true);
  darkerBut = shade(6, "darker", 52, false);
  selbox = TRect{is.left + lighterBut->width(), is.bottom + os->gp(28), is.left + intensitySlider->barRight(),
                 is.bottom + os->gp(76)};
  oldBox = TRect{is.left + intensitySlider->barRight() + 8, is.bottom + os->gp(28), is.right - 4, is.bottom + os->gp(55)};

  std::bitset<256> types;
  types.set(fileColours);
  loadBut = std::make_unique<TopenFileButton>(this, types, fileColours, "colours");
  loadBut->setCaption(os->wd("styles", "Load saved colour"));
  saveBut = std::make_unique<TsaveFileButton>(this, types, fileColours, "colours");
  saveBut->setCaption(os->wd("styles", "Save colour to file"));
  // Both file buttons take the width of the wider caption, whose length depends on the language.
  int bw = std::max(loadBut->width(), saveBut->width());
  loadBut->TWinControl::setBounds(os->gp(4), os->gp(184), bw, os->gp(20));
  saveBut->TWinControl::setBounds(os->gp(4), os->gp(206), bw, os->gp(20));
  if (styleman && styleman->lastcolour >= 0) loadBut->customList->add(os->wd("styles", "Colour selected from map"), reinterpret_cast<void*>(intptr_t{10}));
  // The result may be a file path or the extra list entry, and the two are told apart by comparing
  // the text with the entry's caption. The wording here must therefore stay identical to the one
  // passed to customList above.
  loadBut->onResult = [this](TObject*) {
    const std::string& chosen = loadBut->filename();
    if (chosen.empty()) return;
    if (chosen == os->wd("styles", "Colour selected from map") && styleman) {
      setintensity(100);
      setcolour(styleman->lastcolour);
      drawPalette();
      invalidate();
      changed();
    } else {
      loadFile(chosen);
    }
  };
  saveBut->onResult = [this](TObject*) {
    if (!saveBut->filename().empty()) saveColourFile(saveBut->filename(), fcolour, fintensity);
  };

  noColourBox = std::make_unique<TcheckBox>(this);
  noColourBox->setCaption(os->wd("general", "No colour"));
  noColourBox->TWinControl::setBounds(os->gp(190), os->gp(182), os->gp(120), os->gp(20));
  noColourBox->fcolour = pickerBack;
  noColourBox->setCursor(crHandPoint);
  noColourBox->hide();

  saveAsBut = std::make_unique<Tbutton>(this);
  saveAsBut->setCaption(os->wd("styles", "Save colour as"));
  saveAsBut->TWinControl::setBounds(lighterBut->left() + 13, palBox.bottom + os->gp(48), saveAsBut->width(), os->gp(20));
  saveAsBut->onClick = [this](TObject*) {
    std::string name;
    if (Input(saveAsBut.get(), os->wd("styles", "New colour name"), os->wd("general", "name"), name))
      saveAs(name);
  };
  // the named colours of the library replace the colour files when there is a library
  if (colourLibrary) {
    loadBut->hide();
    saveBut->hide();
    // An empty library creates no list, so the picker keeps its shorter height until saveAs adds
    // the first colour.
    if (colourLibrary->count() > 0) fillSavedList();
  } else {
    saveAsBut->hide();
  }

  fillBox = std::make_unique<TlistBox>(this);
  fillBox->itemHeight = os->gp(44);
  for (int i = 1; i <= 7; ++i) fillBox->add(std::to_string(i), i);
  fillBox->setBounds(selbox.left, selbox.top, width() - selbox.left - 8, os->gp(44));
  fillBox->onPostDrawItem = [this](TWinControl*, int index, bool, const TRect& r) { drawFillEntry(index, r); };
  // Rows count from 0 and fill styles from 1, so row 0 is style 1 and row 6 is style 7.
  fillBox->onListClick = [this](TObject*) {
    if (fillBox->itemIndex() >= 0) fillStyle = fillBox->itemIndex() + 1;
    changed();
  };
  fillBox->hide();

  onMouseUp = [this](TWinControl*, TMouseButton, uint32_t, int x, int y) { paletteClick(x, y); };
  onMouseMove = [this](TWinControl*, uint32_t, int x, int y) {
    bool hand = palBox.contains(x, y) || (oldColour >= 0 && oldBox.contains(x, y));
    setCursor(hand ? crHandPoint : crDefault);
  };
  // These calls come last because setcolour uses the four sliders and, through showTexts, both
  // text fields without testing for null. With oldColour at -1 the "Previous" box is neither drawn
  // nor clickable until the caller supplies a colour.
  setintensity(100);
  setcolour(0);
  oldColour = -1;
}

TcolourPick::~TcolourPick() { --modalControlCount; }

// Creates the list on first use, refills it from the library and fits the picker's height to it.
// The height is worked out from the fixed upper part plus the list, not added to the present
// height, so repeated calls do not make the picker grow further.
void TcolourPick::fillSavedList() {
  if (!colourLibrary) return;
  if (!savedList) {
    savedList = std::make_unique<TlistBox>(this);
    savedList->itemHeight = os->gp(18);
    savedList->onPostDrawItem = [this](TWinControl*, int index, bool, const TRect& r) {
      // Rows are painted straight from the library and not from the list's own items, so an index
      // beyond the library's present count has to be skipped.
      if (!colourLibrary || index >= colourLibrary->count()) return;
      TCanvas& c = savedList->raster().canvas();
      c.brush.color = clWhite;
      c.brush.style = TBrushStyle::bsSolid;
      c.fillRect(r);
      c.brush.color = colourLibrary->colourI(index);
      c.fillRect(TRect{r.left + 1, r.top + 1, r.left + os->gp(40) - 1, r.bottom - 1});
      c.font.name = os->ffontname;
      setFontSize(c.font, os->fontsize());
      c.font.color = clBlack;
      c.setBkMode(TRANSPARENT);
      std::string name = colourLibrary->getname(index);
      c.textOut(r.left + os->gp(40) + 4, r.top + (r.height() - c.textHeight(name)) / 2, name);
    };
    savedList->onListClick = [this](TObject*) {
      int i = savedList->itemIndex();
      savedList->setItemIndex(-1);
      if (i >= 0) pickSaved(i);
      setFocus();
    };
  }
  savedList->clear();
  TStringList& lines = colourLibrary->getList();
  for (int i = 0; i < lines.count(); ++i) savedList->add(lines[i], i);
  // The list grows with its entries up to this limit, after which the height of the picker stays
  // the same.
  int lh = std::min(savedList->NaturalHeight(), os->gp(100));
  int h = os->gp(228) + lh;
  TWinControl::setBounds(left(), top(), width(), h);
  savedList->setBounds(palBox.left, h - lh, palBox.width(), lh);
  savedList->show();
}

// Paints one row of the fill style list in the current colour. Row 0 shows a caption for the solid
// fill; the others show hatch index + 1 in a darker shade of the same colour, so that the pattern
// stands out from it.
void TcolourPick::drawFillEntry(int index, const TRect& r) {
  TCanvas& c = fillBox->raster().canvas();
  TColor p = fcolour == -1 ? TColor(clWhite) : painted();
  c.brush.color = p;
  c.brush.style = TBrushStyle::bsSolid;
  c.fillRect(r);
  if (index == 0) {
    c.font.name = os->ffontname;
    setFontSize(c.font, os->fontsize());
    c.font.color = clBlack;
    c.setBkMode(TRANSPARENT);
    std::string t = os->wd("styles", "solid fill");
    c.textOut(r.left + (r.width() - c.textWidth(t)) / 2, r.top + (r.height() - c.textHeight(t)) / 2, t);
    return;
  }
  c.pen = TPen{};
  c.pen.color = Tos::FadeColour(p, clBlack, 40);
  os->drawHatch(c, r, index + 1, 6);
}

// The library value holds the intensity in its top byte and the colour in the low 24 bits.
// 0x500000FF gives intensity 80 and pure red.
void TcolourPick::pickSaved(int index) {
  if (!colourLibrary || index < 0 || index >= colourLibrary->count()) return;
  uint32_t v = colourLibrary->getcolour(index);
  setintensity(static_cast<int32_t>(v >> 24));
  setcolour(static_cast<TColor>(v & 0xFFFFFFu));
  changed();
}

// Adds the base and intensity under the name, creating the library if there is none. If the longer
// list makes the picker taller, an open dialog grows by the same difference: from 252 to 264 the
// dialog gains 12.
void TcolourPick::saveAs(const std::string& name) {
  if (!colourLibrary) colourLibrary = std::make_unique<TcolourLibrary>();
  colourLibrary->add(name, fcolour, fintensity);
  int before = height();
  fillSavedList();
  if (dlg) {
    dlg->setBounds(dlg->left(), dlg->top(), dlg->width(), dlg->height() + height() - before);
    dlg->reSize();
  }
  changed();
}

void TcolourPick::drawPalette() {
  TCanvas& c = bm->canvas();
  int W = bm->width(), H = bm->height();
  for (int col = 0; col < 25; ++col)
    for (int row = 0; row < 5; ++row) {
      c.brush.color = paletteColour(col, row, whiteness, blackness);
      c.brush.style = TBrushStyle::bsSolid;
      // Both edges are rounded from the same formula, so the right edge of one cell is the left
      // edge of the next and no gaps appear. With a width of 354 the columns start at 0, 14, 28,
      // 42 and 57, so they are 14 or 15 pixels wide.
      c.fillRect(TRect{static_cast<int>(std::nearbyint(col * W / 25.0)), static_cast<int>(std::nearbyint(row * H / 5.0)),
                       static_cast<int>(std::nearbyint((col + 1) * W / 25.0)),
                       static_cast<int>(std::nearbyint((row + 1) * H / 5.0))});
    }
}

// Looks for the palette cell that equals the unfaded colour, so changing the intensity does not
// move the mark. spotx stays -1 when no cell matches, and paint then draws no ring. If several
// cells match, the last one is taken.
void TcolourPick::findSpot() {
  spotx = -1;
  spoty = 5;
  for (int col = 0; col < 25; ++col)
    for (int row = 0; row < 5; ++row)
      if (paletteColour(col, row, whiteness, blackness) == fcolour) {
        spotx = col;
        spoty = row;
      }
}

TColor TcolourPick::painted() const { return fcolour == -1 ? -1 : Tos::FadeColour(clWhite, fcolour, fintensity); }

// The fields show the colour after fading, not the base. Writing them must not count as typing,
// hence the flag; its old value is put back because setcolour and setintensity call this with the
// flag already raised.
void TcolourPick::showTexts() {
  TColor p = fcolour == -1 ? TColor(clWhite) : painted();
  bool keep = supress;
  supress = true;
  rgbEdit->settext(rgbText(p));
  hexEdit->settext(hexText(p));
  rgbEdit->setFontColour(clBlue);
  hexEdit->setFontColour(clBlue);
  supress = keep;
}

// Central step for a new base colour: it updates the sliders, texts, palette mark and enabled
// states, but does not call changed. Handlers acting for the user call changed themselves, while
// code that only loads a value stays silent.
void TcolourPick::setcolour(TColor value) {
  fcolour = value;
  supress = true;
  fNoColour = value == -1;
  try {
    // no colour (-1) reads as 255 in every channel
    TColor base = value;
    int ch[3] = {static_cast<int>(base & 255), static_cast<int>((base >> 8) & 255), static_cast<int>((base >> 16) & 255)};
    Tslider* s[3] = {redSlider.get(), greenSlider.get(), blueSlider.get()};
    for (int i = 0; i < 3; ++i) {
      // Each bar runs from the current colour with its own channel at 0 to the same colour with it
      // at 255, showing what moving that slider would give. For 0x804020 the green bar goes from
      // 0x800020 to 0x80FF20.
      TColor lo = base & ~(TColor(255) << (8 * i));
      s[i]->bargrad1 = lo;
      s[i]->bargrad2 = lo | (TColor(255) << (8 * i));
      s[i]->barIntensity = fintensity;
      // Positions are whole percentages, so a channel of 200 puts its slider at 78.
      s[i]->setpos(std::nearbyint(ch[i] / 2.55));
      s[i]->invalidate();
    }
    intensitySlider->setpos(fintensity);
    intensitySlider->bargrad1 = clWhite;
    intensitySlider->bargrad2 = base;
    intensitySlider->barcolour = base;
    intensitySlider->invalidate();
    showTexts();
  } catch (const std::exception&) {
    log("TcolourPick, set colour failed");
  }
  findSpot();
  supress = false;
  setNoColour(fNoColour);
  invalidate(selbox);
}

// Changes only the intensity and what depends on it, and skips controls that do not exist yet. The
// old flag value is restored so that a caller's own suppression survives.
void TcolourPick::setintensity(int32_t value) {
  fintensity = value;
  bool keep = supress;
  supress = true;
  if (intensitySlider) intensitySlider->setpos(value);
  for (Tslider* s : {redSlider.get(), greenSlider.get(), blueSlider.get()})
    if (s) {
      s->barIntensity = value;
      s->invalidate();
    }
  if (rgbEdit) showTexts();
  supress = keep;
}

// Sets the flag and the state of the controls but leaves fcolour alone, so a caller that means "no
// colour" must also set fcolour to -1. The palette and text fields stay usable; choosing there
// runs setcolour, which enables the sliders again.
void TcolourPick::setNoColour(bool on) {
  fNoColour = on;
  if (noColourBox) noColourBox->setchecked(on);
  for (Tslider* s : {redSlider.get(), greenSlider.get(), blueSlider.get(), intensitySlider.get()})
    if (s) s->setEnabled(!on);
  if (loadBut) loadBut->setEnabled(!on);
  if (saveBut) saveBut->setEnabled(!on);
}

// Packs the intensity into the top byte above the 24-bit colour, the layout that setrgbp takes
// apart. Red at 80 gives 0x500000FF. A colour of -1 leaves 0xFFFFFF in the low bits, so test for
// "no colour" beforehand.
uint32_t TcolourPick::getRGBP() const {
  return (static_cast<uint32_t>(fcolour) & 0xFFFFFFu) | (static_cast<uint32_t>(fintensity & 255) << 24);
}

void TcolourPick::setrgbp(uint32_t value) {
  setintensity(static_cast<int32_t>(value >> 24));
  setcolour(static_cast<TColor>(value & 0xFFFFFFu));
}

// Gives "none" or the colour and intensity joined by a colon. A colour without a name is written
// as its decimal value, so 0x123456 at 80 becomes "1193046:80".
std::string TcolourPick::getstr() const {
  if (fNoColour || fcolour == -1) return "none";
  std::string name = colourNameFromRGB(fcolour);
  if (name.empty()) name = std::to_string(fcolour);
  return name + ":" + std::to_string(fintensity);
}

// The result of the lookup is not tested, so black at 100 applies wherever the lookup leaves these
// starting values in place.
void TcolourPick::setstr(const std::string& text) {
  TColor base = 0;
  int intensity = 100;
  colourFromName(text, base, intensity);
  setintensity(intensity);
  setcolour(base);
}

// Any change enables the OK button, but only while execute has a dialog open; onChange is called
// in either case.
void TcolourPick::changed() {
  if (dlg) dlg->okbut->setEnabled(true);
  if (onChange) onChange(this);
}

void TcolourPick::paletteClick(int x, int y) {
  if (supress) return;
  if (palBox.contains(x, y)) {
    // Dividing by the exact cell width reverses the layout of drawPalette. With a width of 354 a
    // cell is 14.16 wide, so an offset of 30 gives column 2.
    int col = static_cast<int>((x - palBox.left) / (bm->width() / 25.0));
    int row = static_cast<int>((y - palBox.top) / (bm->height() / 5.0));
    setcolour(paletteColour(col, row, whiteness, blackness));
  } else if (oldColour >= 0 && oldBox.contains(x, y)) {
    // Going back to the previous colour restores its intensity too, whereas a palette click keeps
    // the present intensity.
    setintensity(oldIntensity);
    setcolour(oldColour);
  }
  invalidate();
  changed();
}

// Moving one colour slider rebuilds the base from the positions of all three. setcolour moves
// sliders itself, so without the test of the flag its updates would come back here as user input.
void TcolourPick::doSlider(TObject* sender) {
  if (supress) return;
  if (sender == intensitySlider.get()) {
    setintensity(static_cast<int32_t>(std::nearbyint(intensitySlider->positionD())));
  } else {
    setcolour(RGB(sliderChannel(redSlider->positionD()), sliderChannel(greenSlider->positionD()),
                  sliderChannel(blueSlider->positionD())));
  }
  invalidate();
  changed();
}

void TcolourPick::doRgbEdit() {
  if (supress) return;
  TColor c = 0;
  if (!parseRgbText(rgbEdit->gettext(), c)) {
    // Unfinished input is marked by colour only, and the last valid colour stays selected. The
    // next showTexts turns the text blue again.
    rgbEdit->setFontColour(maroon);
    return;
  }
  // The field shows the faded colour, so the typed value is taken as the final one. At a lower
  // intensity it would be faded again and the text just typed would be replaced by another.
  setintensity(100);
  setcolour(c);
  changed();
}

void TcolourPick::doHexEdit() {
  if (supress) return;
  TColor c = 0;
  if (!parseHexText(hexEdit->gettext(), c)) {
    hexEdit->setFontColour(maroon);
    return;
  }
  setintensity(100);
  setcolour(c);
  changed();
}

// With no colour there is no base to fade (-1 read as a colour would turn into a stray near-white
// or near-black one), so lighter and darker leave "no colour" as it is.
void TcolourPick::doLighter(bool lighter) {
  if (supress || fcolour == -1) return;
  setcolour(Tos::FadeColour(fcolour, lighter ? TColor(clWhite) : TColor(clBlack), 2));
  changed();
}

// Changes the palette on offer but not the selected colour. The setting is written at once, so it
// stays even if the dialog is cancelled. The mark must be searched for again because the cells
// have new colours.
void TcolourPick::doWhiteness(TObject* sender) {
  if (supress) return;
  auto* s = dynamic_cast<TsliderLite*>(sender);
  if (!s) return;
  int v = static_cast<int>(std::nearbyint(s->position()));
  if (s == whiteSlider.get()) {
    whiteness = v;
    settings().writeInteger("preferences", "whiteness", v);
  } else {
    blackness = v;
    settings().writeInteger("preferences", "blackness", v);
  }
  drawPalette();
  findSpot();
  invalidate();
  changed();
}

void TcolourPick::loadFile(const std::string& file) {
  TColor base = 0;
  int intensity = 100;
  // loadColourFile has already told the user what went wrong, and the current colour stays as it
  // is.
  if (!loadColourFile(file, base, intensity)) return;
  setintensity(intensity);
  setcolour(base);
  drawPalette();
  invalidate();
  changed();
}

// Shows the picker in a modal dialog beside r and returns true if a colour or "no colour" was
// accepted. On cancel it returns false but keeps what the user changed in the picker, so the
// caller must not read the colour then.
bool TcolourPick::execute(const TRect& r) {
  TQVdlg d(nullptr);
  dlg = &d;
  d.setCaption(os->wd("general", "Choose colour"));
  d.noBut->setCaption(withNoColour ? os->wd("general", "No colour") : std::string());
  noColourBox->hide();
  fillBox->setVisible(withFillstyle);
  // The clamp keeps an out-of-range style from selecting a row that does not exist: 0 selects row
  // 0 and 9 selects row 6.
  if (withFillstyle) fillBox->setItemIndex(std::clamp(fillStyle, 1, 7) - 1);
  d.onPreShow = [this, &d](TObject*) {
    os->delay(40, [this, &d](TObject*) {
      // This runs after a delay, when the dialog may already have closed. dlg is compared first
      // because d may be used only while its dialog is the current one.
      if (dlg != &d) return;
      if (savedList) savedList->setItemIndex(-1);
      setFocus();
      if (withNoColour) {
        // The buttons are laid out from right to left, each placed from the one before: OK, "No
        // colour", then cancel. The order of these two calls matters, since the cancel button
        // reads the new position of noBut.
        d.noBut->TWinControl::setBounds(d.okbut->left() - os->gp(2) - d.noBut->width(), d.okbut->top(),
                                        d.noBut->width(), d.noBut->height());
        d.cancelBut->TWinControl::setBounds(d.noBut->left() - os->gp(2) - d.cancelBut->width(), d.okbut->top(),
                                            d.cancelBut->width(), d.cancelBut->height());
      }
    });
  };
  // An empty rectangle means that there is nothing to place the dialog against.
  int result = r.width() <= 0 || r.height() <= 0 ? d.showModal(this) : d.showModal(r, this);
  dlg = nullptr;
  if (result == 1) return true;
  if (withNoColour && result == 7) {
    setNoColour(true);
    fcolour = -1;
    fintensity = 100;
    return true;
  }
  return false;
}

// The control's corner is converted to screen coordinates, so the dialog can be placed against it
// whatever its parent is.
bool TcolourPick::execute(TWinControl* control) {
  TPoint a = control->clientToScreen(TPoint{0, 0});
  return execute(TRect{a.x, a.y, a.x + control->width(), a.y + control->height()});
}

bool TcolourPick::execute() { return execute(TRect{}); }

// Draws everything into an off-screen bitmap and copies it in one step, which avoids flicker.
void TcolourPick::paint(TCanvas& onto) {
  TQVcontrol::paint(onto);
  // The height changes when the saved list appears or grows, so the bitmap has to follow. The
  // minimum of 1 avoids a bitmap without pixels.
  if (basebm->width() != width() || basebm->height() != height()) basebm->setSize(std::max(1, width()), std::max(1, height()));
  TCanvas& c = basebm->canvas();
  c.brush.color = pickerBack;
  c.brush.style = TBrushStyle::bsSolid;
  c.fillRect(clientRect());
  c.draw(palBox.left, palBox.top, *bm);
  c.pen = TPen{};
  if (spotx >= 0) {
    // Adding 0.5 gives the centre of the cell: with a width of 354 and spotx 2 the centre is at
    // 35. The clear brush leaves the cell's colour visible inside the ring, and the solid style
    // has to be set again afterwards.
    int x = palBox.left + static_cast<int>(std::nearbyint(bm->width() / 25.0 * (spotx + 0.5)));
    int y = palBox.top + static_cast<int>(std::nearbyint(bm->height() / 5.0 * (spoty + 0.5)));
    c.pen.color = clWhite;
    c.brush.style = TBrushStyle::bsClear;
    c.ellipse(x - 3, y - 3, x + 4, y + 4);
  }
  c.brush.style = TBrushStyle::bsSolid;
  c.brush.color = clBlack;
  c.frameRect(palBox);
  c.font.name = os->ffontname;
  setFontSize(c.font, os->fontsize());
  c.setBkMode(TRANSPARENT);
  c.font.color = clBlack;
  auto leftOf = [&](TWinControl* s, const std::string& text) {
    int w = c.textWidth(text);
    c.textOut(s->left() - w - os->gp(4), s->top() + (s->height() - c.textHeight(text)) / 2, text);
  };
  leftOf(whiteSlider.get(), os->wd("styles", "Palette whiteness"));
  leftOf(blackSlider.get(), os->wd("styles", "blackness"));
  bool none = fcolour == -1;
  const std::pair<Tslider*, std::pair<const char*, TColor>> caps[4] = {
      {redSlider.get(), {"Red", clRed}}, {greenSlider.get(), {"Green", 32768}}, {blueSlider.get(), {"Blue", clBlue}},
      {intensitySlider.get(), {"Intensity", clBlack}}};
  for (const auto& [s, cap] : caps) {
    // With no colour selected the three channel captions turn grey like their disabled sliders,
    // while the intensity caption stays black.
    c.font.color = none && s != intensitySlider.get() ? silver : cap.second;
    std::string t = os->wd("styles", cap.first);
    c.textOut(s->left(), s->top() - c.textHeight(t), t);
  }
  if (none) {
    c.font.color = clRed;
    std::string t = os->wd("styles", "No colour currently selected");
    if (fontman) fontman->BaseTextOut(c, width() - os->gp(4) - c.textWidth(t), height() - os->gp(2), t);
  }
  if (savedList && savedList->visible()) {
    c.font.color = clBlack;
    std::string t = os->wd("styles", "user specified pre-defined colours");
    c.textOut(savedList->left(), savedList->top() - c.textHeight(t), t);
  }
  c.font.color = clBlack;
  std::string sc = os->wd("styles", withFillstyle ? "Selected colour and fill style" : "Selected colour");
  c.textOut(selbox.left, selbox.top - c.textHeight(sc), sc);
  c.brush.color = none ? TColor(clWhite) : painted();
  c.fillRect(selbox);
  c.pen.color = clBlack;
  if (oldColour >= 0) {
    c.brush.color = Tos::FadeColour(clWhite, oldColour, oldIntensity);
    c.rectangle(oldBox);
    c.font.color = Tos::FadeColour(dlgColour, clBlack, 40);
    std::string pv = os->wd("styles", "Previous");
    c.textOut(oldBox.left, oldBox.top - c.textHeight(pv), pv);
  }
  // The areas of visible child controls are kept out of the copy, as the bitmap would otherwise
  // cover them. The clipping is removed afterwards so that it does not affect later drawing on the
  // same canvas.
  bool clipped = clipOutVisibleChildren(*this, onto);
  onto.draw(0, 0, *basebm);
  if (clipped) onto.selectClipRect(nullptr);
}
