/*
 * Builds, fills, lays out and reads back the settings controls of one feature layer. setLayer
 * makes the controls that suit the layer's kind; a change in one of them ends in doClick, which
 * copies the kind's settings from the controls to the layer, marks the layers changed and notifies
 * the owner. The switches in setLayer, doClick, doResize and paint all run on fType and must agree
 * on which controls a kind has, since doClick uses them without a null check. The pop-out edits
 * the two visibility scales and reports through the same doClick.
 */
#include "project/s3_Objects_panel.h"

#include "controls/r_edit_check.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_slider.h"
#include "platform/p_canvas.h"
#include "project/s3_Objects.h"
#include "project/s3_Objects_3d.h"
#include "project/s3_Objects_nfi.h"
#include "project/s3_project_layers.h"
#include "raster/r_Font.h"
#include "services/r_Data.h"
#include "styles/r_edit_colour.h"
#include "terrain3d/r_windBase.h"
#include "vector/r_Dra.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace {

// Scales a design size to the screen; without the os object the size is used as it is.
int gpx(int v) { return os ? os->gp(v) : v; }

// Accepts a whole number with spaces around it, up to the largest 32-bit unsigned value: " 2500 "
// gives 2500, while "", "-5" and "25a" are refused. Callers must use v only when the result is
// true, because a number that is too large for 32 bits may already have been stored in it.
bool readUnsigned(const std::string& text, uint64_t& v) {
  std::string t = text;
  while (!t.empty() && t.front() == ' ') t.erase(t.begin());
  while (!t.empty() && t.back() == ' ') t.pop_back();
  if (t.empty()) return false;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  return r.ec == std::errc() && r.ptr == t.data() + t.size() && v <= std::numeric_limits<uint32_t>::max();
}

// An edited size takes the edit's number; text that is not a number writes 0 (the kinds lay
// out nothing for a spacing or width that is not positive)
void readSize(const Tedit& e, double& setting) {
  double v = 0;
  setting = Tos::StrToDoubleUK(e.gettext(), v) ? v : 0;
}

// Turns the chosen entry of a bearing box into the name that is stored, the reverse of the lookup
// in fieldBox. The built-in entries have negative ids and are stored under reserved names rather
// than their captions, so "style number" is kept as "qv_style"; a data column is stored under its
// own name.
std::string bearingName(int32_t id, TcomboBox& box) {
  switch (id) {
    case -99: return "";
    case -10: return "qv_caption";
    case -4: return "qv_id";
    case -2: return "qv_style";
    default: return box.gettext();
  }
}

bool sameTextNoCase(const std::string& a, const std::string& b) {
  // The sizes are compared first because std::equal takes its length from a alone and would read
  // past a shorter b. The casts matter too: tolower is undefined for a negative char.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower((unsigned char)x) == std::tolower((unsigned char)y); });
}

}  // namespace

// ============================================================================ TvisPopOut

namespace s3_Objects {

TvisPopOut::TvisPopOut(TWinControl* owner) : TsideAutoPopOut(owner) {
  setBounds(0, 0, gpx(300), gpx(60));
  inEdit = std::make_unique<Tedit>(this);
  OutEdit = std::make_unique<Tedit>(this);
  inEdit->numeric = 1;
  OutEdit->numeric = 1;
  inEdit->onChange = [this](TObject* s) { doClick(s); };
  OutEdit->onChange = [this](TObject* s) { doClick(s); };
  inEdit->setBounds(gpx(180), gpx(8), gpx(80), gpx(20));
  OutEdit->setBounds(gpx(180), gpx(32), gpx(80), gpx(20));
}

TvisPopOut::~TvisPopOut() = default;

void TvisPopOut::setIn(uint32_t scale) {
  finscale = scale;
  inEdit->settext(std::to_string(scale));
}

void TvisPopOut::setOut(uint32_t scale) {
  foutscale = scale;
  OutEdit->settext(std::to_string(scale));
}

// Takes over only the edit that changed. Text that does not read as a number returns before
// onChange, so a half-typed or emptied edit leaves the last good scale in force.
void TvisPopOut::doClick(TObject* sender) {
  uint64_t v = 0;
  if (sender == static_cast<TObject*>(inEdit.get())) {
    if (!readUnsigned(inEdit->gettext(), v)) return;
    finscale = static_cast<uint32_t>(v);
  } else if (sender == static_cast<TObject*>(OutEdit.get())) {
    if (!readUnsigned(OutEdit->gettext(), v)) return;
    // Larger numbers are cut to noUpperLimit, so typing 20000000 stores 10000000, the exact value
    // that visibilityText compares with to say there is no limit.
    foutscale = static_cast<uint32_t>(std::min<uint64_t>(v, noUpperLimit));
  } else {
    return;
  }
  if (onChange) onChange(this);
}

void TvisPopOut::paint(TCanvas& canvas) {
  TsideAutoPopOut::paint(canvas);
  // the font manager is made by its first user
  if (!fontman) fontman = std::make_unique<TfontMan>();
  fontman->CaptionL(canvas, inEdit.get(), "drop-in scale");
  fontman->CaptionL(canvas, OutEdit.get(), "drop-out scale");
}

}  // namespace s3_Objects

// ============================================================================ TfeatureControl

TfeatureControl::TfeatureControl(TWinControl* owner) : TQVcontrol(owner) {
  colour = dlgColour;
  fhei = gp(50);
  setBounds(0, 0, gp(300), fhei);
  visPopOut = std::make_unique<s3_Objects::TvisPopOut>(this);
  visPopOut->onChange = [this](TObject* s) { doClick(s); };
  visPopOut->setVisible(false);
  visArrow = std::make_unique<TautoPopOutArrow>(this);
  visArrow->popOut = visPopOut.get();
  // Attached last because doResize uses visArrow without a null check, and the setBounds above
  // comes before the arrow exists.
  onResize = [this](TWinControl*) { doResize(); };
}

TfeatureControl::~TfeatureControl() {
  // The handler goes first so that no resize during the teardown reaches controls that are already
  // gone. The arrow holds a plain pointer to the pop-out and is therefore destroyed before it.
  onResize = nullptr;
  visArrow.reset();
  visPopOut.reset();
}

int TfeatureControl::gp(int v) const { return gpx(v); }

// The new control is returned as a bare pointer; the caller must put it into one of the unique_ptr
// members. The same holds for edit, check and fieldBox.
TsliderLite* TfeatureControl::slider(double min, double max, const std::string& units) {
  auto* s = new TsliderLite(this);
  s->min = min;
  s->max = max;
  s->units = units;
  s->onChange = [this](TObject* o) { doClick(o); };
  return s;
}

Tedit* TfeatureControl::edit(double value) {
  auto* e = new Tedit(this);
  e->settext(Tos::DoubleToStrUK(2, value));
  // Attached after the text is set, so this first fill cannot run doClick while other controls of
  // the kind are still to be made.
  e->onChange = [this](TObject* o) { doClick(o); };
  return e;
}

TcheckBox* TfeatureControl::check(const std::string& caption, bool checked) {
  auto* c = new TcheckBox(this);
  c->setCaption(caption);
  c->setchecked(checked);
  c->onClick = [this](TObject* o) { doClick(o); };
  return c;
}

// Fills a box with the built-in entries and the layer's data columns, then selects the stored
// name. Columns use their index as id, from 0 up, so the built-in entries have negative ids that
// cannot clash with them. flayer must be set before the call, or the columns are left out.
TcomboBox* TfeatureControl::fieldBox(const std::string& name, bool forBearing) {
  auto* b = new TcomboBox(this);
  b->add(forBearing ? "none - automatic" : "none", -99);
  b->add("caption", -10);
  b->add("id", -4);
  if (forBearing) b->add("style number", -2);
  TgobArray* g = flayer ? flayer->g() : nullptr;
  if (g) {
    Tcolumns& cols = g->getColumns();
    for (int i = 0; i < cols.count(); ++i) b->add(cols.getName(i), i);
  }
  // A stored name that matches nothing, such as a column the data no longer has, stays at -99 and
  // shows as "none".
  int32_t id = -99;
  if (forBearing) {
    if (name == "qv_caption") id = -10;
    else if (name == "qv_id") id = -4;
    else if (name == "qv_style") id = -2;
    else if (g && !name.empty() && g->hasColumns()) {
      const int k = g->getColumns().indexOf(name);
      if (k >= 0) id = k;
    }
  } else {
    // Ordinary fields are stored as the text shown in the box, so they are looked up by that text,
    // ignoring case. The first match wins, and the built-in "caption" and "id" stand before any
    // columns of those names.
    for (int i = 0; i < b->count(); ++i)
      if (b->id(i) != -99 && sameTextNoCase(b->items()[i], name)) {
        id = b->id(i);
        break;
      }
  }
  b->setselid(id);
  b->onChange = [this](TObject* o) { doClick(o); };
  return b;
}

void TfeatureControl::lineControls(int lineType) {
  // Power lines and deer fences carry a line style of their own, which replaces the layer's.
  // writeLine makes the same choice, and the two must stay alike or edits would land in a
  // different object from the one shown.
  Tlinear* line = flayer->linear.get();
  if (flayer->powerline) line = flayer->powerline->linear.get();
  if (flayer->deerfence) line = flayer->deerfence->linear.get();
  colourBut = std::make_unique<TcolourButton>(this);
  colourBut->setCaption("line colour");
  colourBut->setcoli(line->colour);
  colourBut->onSelect = [this](TObject* o) { doClick(o); };
  linewidEdit.reset(edit(line->widthmm));
  lineTypeBox = std::make_unique<TcomboBox>(this);
  lineTypeBox->add("solid line", line_solid);
  lineTypeBox->add("dashed line", line_dash);
  // Roads and tracks are offered only solid and dashed lines.
  if (lineType != featureRoads && lineType != featureTracks) {
    lineTypeBox->add("dotted line", line_dot);
    lineTypeBox->add("dot-dash line", line_dotdash);
  }
  lineTypeBox->setselid(line->lineStyle);
  lineTypeBox->onChange = [this](TObject* o) { doClick(o); };
}

// The layer must hold the object of its kind, as each case uses it unchecked. flayer and fType are
// set first because fieldBox and lineControls read flayer, and doResize picks its layout by fType.
void TfeatureControl::setLayer(TfeatureLayer* layer) {
  flayer = layer;
  fType = layer->featureType();
  // the scales are read from the project's options text, which may hold a number below 0: it
  // shows as 0 rather than as the huge scale the unsigned edit would make of it
  visPopOut->setIn(static_cast<uint32_t>(std::max(0, layer->dropIn)));
  visPopOut->setOut(static_cast<uint32_t>(std::max(0, layer->dropOut)));
  int h = 50;
  switch (fType) {
    case featureWoods: {
      Twoods& w = *layer->woods;
      opacitySlider.reset(slider(0, 100, "%"));
      opacitySlider->setPos(w.opacity);
      field1Box.reset(fieldBox(w.speciesFld, false));
      field2box.reset(fieldBox(w.heightFld, false));
      field3box.reset(fieldBox(w.spacingFld, false));
      h = 112;
      break;
    }
    case featureWater:
    case featureLinear:
    case featureRoads:
    case featureTracks:
      lineControls(fType);
      h = 80;
      break;
    case featurePoints: {
      TsymbolLayer& s = *layer->symbol;
      field1Box.reset(fieldBox(s.captionFldname, false));
      colourBut = std::make_unique<TcolourButton>(this);
      colourBut->setCaption("colour");
      colourBut->setcoli(s.colour);
      colourBut->onSelect = [this](TObject* o) { doClick(o); };
      widEdit.reset(edit(s.sizemm));
      typeBox = std::make_unique<TcomboBox>(this);
      typeBox->add("circle", symbol_circle);
      typeBox->add("square", symbol_square);
      typeBox->add("triangle", symbol_triangle);
      typeBox->add("star", symbol_star);
      typeBox->setselid(s.symbolType);
      typeBox->onChange = [this](TObject* o) { doClick(o); };
      h = 110;
      break;
    }
    case featureWindFarm: {
      Tturbine& t = *layer->turbine;
      heightSlider.reset(slider(10, 300, "m"));
      heightSlider->setPos(t.height);
      widEdit.reset(edit(t.apronradius));
      lenEdit.reset(edit(t.windDirection));
      // Replaces the two-decimal text from edit with whole degrees.
      lenEdit->settext(Tos::DoubleToStrUK(0, t.windDirection));
      h = 84;
      break;
    }
    case featurePowerLine: {
      TpowerLine& p = *layer->powerline;
      heightSlider.reset(slider(10, 75, "m"));
      heightSlider->setPos(p.pylonHeight);
      typeBox = std::make_unique<TcomboBox>(this);
      typeBox->add("lattice pylon", powerline_lattice);
      typeBox->add("tee-shaped pylon", powerline_tee);
      typeBox->setselid(p.fPylon);
      typeBox->onChange = [this](TObject* o) { doClick(o); };
      lineControls(fType);
      h = 136;
      break;
    }
    case featureSolarFarm: {
      TsolarFarm& s = *layer->solarFarm;
      widEdit.reset(edit(s.width));
      lenEdit.reset(edit(s.panelLength));
      minEdit.reset(edit(s.minHeight));
      spaceEdit.reset(edit(s.spacing));
      // heightSlider serves as the incline here, from 0 to 90 degrees; several members change
      // their meaning with the kind, so read them together with fType.
      heightSlider.reset(slider(0, 90, "degrees"));
      heightSlider->setPos(s.incline);
      field1Box.reset(fieldBox(s.bearingCol, true));
      h = 156;
      break;
    }
    case featureDeerFence: {
      TdeerFence& f = *layer->deerfence;
      minEdit.reset(edit(f.height));
      spaceEdit.reset(edit(f.spacing));
      dropBox.reset(check("with bird protection (drops)", f.withdrops));
      rabbitBox.reset(check("with rabbit protection", f.withRabbit));
      lineControls(fType);
      h = 175;
      break;
    }
    case featureInventory: {
      TnatForest& n = *layer->nfi;
      opacitySlider.reset(slider(0, 100, "%"));
      opacitySlider->setPos(n.opacity);
      showallBox.reset(check("show non-planted areas", n.wantAll));
      h = 56;
      break;
    }
    default: break;
  }
  // h is the unscaled height of the kind's own rows, and the extra 16 hold the visibility text and
  // its arrow. For woods the last row ends at 84 + 20 = 104, h is 112, and the control becomes 128
  // high before scaling.
  fhei = gp(h + 16);
  setBounds(left(), top(), width(), fhei);
  // Called directly so that the new controls are placed even if setBounds leaves the size as it
  // was.
  doResize();
}

// Only for kinds whose controls came from lineControls; the three controls are used without a null
// check.
void TfeatureControl::writeLine() {
  Tlinear* line = flayer->linear.get();
  if (flayer->powerline) line = flayer->powerline->linear.get();
  if (flayer->deerfence) line = flayer->deerfence->linear.get();
  line->colour = colourBut->getcolI();
  readSize(*linewidEdit, line->widthmm);
  line->lineStyle = lineTypeBox->itemId();
}

void TfeatureControl::doClick(TObject* sender) {
  if (sender == static_cast<TObject*>(visPopOut.get())) {
    flayer->dropIn = static_cast<int>(visPopOut->finscale);
    flayer->dropOut = static_cast<int>(visPopOut->foutscale);
    // The visibility caption is painted by this control itself, so it needs a repaint. The code
    // then goes on into the switch, so a change of scale also writes the kind's settings again.
    invalidate();
  }
  // The "none" entry is stored as an empty name, not as its caption.
  auto fieldName = [](TcomboBox& b) { return b.itemId() == -99 ? std::string() : b.gettext(); };
  switch (fType) {
    case featureWoods: {
      Twoods& w = *flayer->woods;
      w.opacity = opacitySlider->getPosi();
      w.speciesFld = fieldName(*field1Box);
      w.heightFld = fieldName(*field2box);
      w.spacingFld = fieldName(*field3box);
      // Woods and the inventory also raise onChanged, and do so before markChanged and onChange
      // below.
      if (onChanged) onChanged(this);
      break;
    }
    case featureWater:
    case featureLinear:
    case featureRoads:
    case featureTracks: writeLine(); break;
    case featurePoints: {
      TsymbolLayer& s = *flayer->symbol;
      s.captionFldname = fieldName(*field1Box);
      s.colour = colourBut->getcolI();
      readSize(*widEdit, s.sizemm);
      s.symbolType = typeBox->itemId();
      break;
    }
    case featureWindFarm: {
      Tturbine& t = *flayer->turbine;
      t.height = heightSlider->getPos();
      readSize(*widEdit, t.apronradius);
      double wind = 0;
      readSize(*lenEdit, wind);
      // The wind is handed to the set of layers instead of being written into this farm's
      // windDirection. Text that is no number arrives as 0.
      flayer->featureLayers->setWind(wind);
      break;
    }
    case featurePowerLine: {
      TpowerLine& p = *flayer->powerline;
      p.pylonHeight = heightSlider->getPos();
      p.fPylon = typeBox->itemId();
      writeLine();
      break;
    }
    case featureSolarFarm: {
      TsolarFarm& s = *flayer->solarFarm;
      s.incline = heightSlider->getPos();
      readSize(*widEdit, s.width);
      readSize(*lenEdit, s.panelLength);
      readSize(*minEdit, s.minHeight);
      readSize(*spaceEdit, s.spacing);
      s.bearingCol = bearingName(field1Box->itemId(), *field1Box);
      // the rows are laid out again at once, so that the map and the landscape show them
      s.refreshPanels();
      break;
    }
    case featureDeerFence: {
      TdeerFence& f = *flayer->deerfence;
      readSize(*minEdit, f.height);
      readSize(*spaceEdit, f.spacing);
      f.withdrops = dropBox->checked();
      f.withRabbit = rabbitBox->checked();
      writeLine();
      break;
    }
    case featureInventory: {
      TnatForest& n = *flayer->nfi;
      n.opacity = opacitySlider->getPosi();
      n.wantAll = showallBox->checked();
      if (onChanged) onChanged(this);
      break;
    }
    default: break;
  }
  flayer->featureLayers->markChanged();
  if (onChange) onChange(this);
}

// Places the kind's controls in a column that starts at 140, leaving the space to its left for the
// captions that paint draws. Controls that have not been made are skipped, since a resize may come
// before setLayer. With no scaling and a width of 300, right is 292 and a stretched control is 152
// wide.
void TfeatureControl::doResize() {
  const int x = gp(140), right = width() - gp(8), w = right - x;
  const int ew = gp(70), eh = gp(20), sh = gp(24), ch = gp(16);
  // y is a design value that is scaled here, whereas height must arrive already scaled, as eh, sh
  // and ch are. With stretch false the control gets the fixed width ew, which suits short numbers
  // and leaves room for the unit on its right.
  auto put = [&](TWinControl* c, int y, int height, bool stretch = true) {
    if (c) c->setBounds(x, gp(y), stretch ? w : ew, height);
  };
  // Three rows 24 apart: lines(4) puts the colour button at 4, the width at 28 and the line type
  // at 52. The button keeps its own width.
  auto lines = [&](int y) {
    if (colourBut) colourBut->setBounds(x, gp(y), colourBut->width(), eh);
    put(linewidEdit.get(), y + 24, eh, false);
    put(lineTypeBox.get(), y + 48, eh);
  };
  switch (fType) {
    case featureWoods:
      put(opacitySlider.get(), 8, sh);
      put(field1Box.get(), 36, eh);
      put(field2box.get(), 60, eh);
      put(field3box.get(), 84, eh);
      break;
    case featureWater:
    case featureLinear:
    case featureRoads:
    case featureTracks: lines(4); break;
    case featurePoints:
      put(field1Box.get(), 8, eh);
      if (colourBut) colourBut->setBounds(x, gp(32), colourBut->width(), eh);
      put(widEdit.get(), 56, eh, false);
      put(typeBox.get(), 80, eh);
      break;
    case featureWindFarm:
      put(heightSlider.get(), 4, sh);
      put(widEdit.get(), 36, eh, false);
      put(lenEdit.get(), 60, eh, false);
      break;
    case featurePowerLine:
      put(heightSlider.get(), 4, sh);
      put(typeBox.get(), 36, eh);
      lines(60);
      break;
    case featureSolarFarm:
      put(heightSlider.get(), 4, sh);
      put(widEdit.get(), 36, eh, false);
      put(lenEdit.get(), 60, eh, false);
      put(minEdit.get(), 84, eh, false);
      put(spaceEdit.get(), 108, eh, false);
      put(field1Box.get(), 132, eh);
      break;
    case featureDeerFence:
      put(minEdit.get(), 4, eh, false);
      put(spaceEdit.get(), 28, eh, false);
      if (dropBox) dropBox->setBounds(gp(30), gp(52), width() - gp(30), ch);
      if (rabbitBox) rabbitBox->setBounds(gp(30), gp(76), width() - gp(30), ch);
      lines(100);
      break;
    case featureInventory:
      put(opacitySlider.get(), 8, sh);
      if (showallBox) showallBox->setBounds(x, gp(36), w, ch);
      break;
    default: break;
  }
  visArrow->setBounds(width() - gp(16), height() - gp(16), gp(16), gp(16));
}

// Scale 0 as the lower end means no lower limit, and noUpperLimit as the upper end means no upper
// one. With 2500 and 50000 the text is "visible between 1:2500 and 1:50000"; with 0 and 50000 it
// is "visible below 1:50000".
std::string TfeatureControl::visibilityText() const {
  const int in = flayer->dropIn, out = flayer->dropOut;
  const bool noLimit = out == static_cast<int>(s3_Objects::TvisPopOut::noUpperLimit);
  if (in != 0)
    return noLimit ? "visible at or above 1:" + std::to_string(in)
                   : "visible between 1:" + std::to_string(in) + " and 1:" + std::to_string(out);
  return noLimit ? "visible at all scales" : "visible below 1:" + std::to_string(out);
}

void TfeatureControl::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  canvas.brush.color = dlgColour;
  canvas.fillRect(clientRect());
  canvas.font.color = dlgFontColour;
  canvas.setBkMode(TRANSPARENT);
  // the font manager is made by its first user
  if (!fontman) fontman = std::make_unique<TfontMan>();
  // Captions hang on their controls, so they follow the layout of doResize, and a control that was
  // not made gets none. Check boxes and the colour button carry their own captions and are left
  // out below.
  auto left = [&](TWinControl* c, const std::string& text, int yoffset = 0) {
    if (c) fontman->CaptionL(canvas, yoffset, c, text);
  };
  auto right = [&](TWinControl* c, const std::string& text) {
    if (c) fontman->CaptionR(canvas, c, text);
  };
  auto lineCaptions = [&] {
    left(linewidEdit.get(), "line width");
    right(linewidEdit.get(), "mm");
    left(lineTypeBox.get(), "line type");
  };
  switch (fType) {
    case featureWoods:
      left(opacitySlider.get(), "opacity");
      left(field1Box.get(), "field for species");
      left(field2box.get(), "field for height");
      left(field3box.get(), "field for spacing");
      break;
    case featureWater:
    case featureLinear:
    case featureRoads:
    case featureTracks: lineCaptions(); break;
    case featurePoints:
      left(field1Box.get(), "field for caption");
      left(widEdit.get(), "symbol size");
      right(widEdit.get(), "mm");
      left(typeBox.get(), "symbol type");
      break;
    case featureWindFarm:
      left(heightSlider.get(), "total turbine height", gp(4));
      left(widEdit.get(), "apron radius");
      right(widEdit.get(), "m");
      left(lenEdit.get(), "wind direction");
      right(lenEdit.get(), "degrees");
      break;
    case featurePowerLine:
      left(heightSlider.get(), "pylon height", gp(4));
      left(typeBox.get(), "pylon type");
      lineCaptions();
      break;
    case featureSolarFarm:
      left(heightSlider.get(), "incline of panels", gp(4));
      for (auto [e, text] : {std::pair{widEdit.get(), "panel width"}, {lenEdit.get(), "panel length"},
                             {minEdit.get(), "minimum height"}, {spaceEdit.get(), "spacing between rows"}}) {
        left(e, text);
        right(e, "m");
      }
      left(field1Box.get(), "data field for bearing");
      break;
    case featureDeerFence:
      left(minEdit.get(), "height");
      right(minEdit.get(), "m");
      left(spaceEdit.get(), "spacing between posts");
      right(spaceEdit.get(), "m");
      lineCaptions();
      break;
    case featureInventory: left(opacitySlider.get(), "opacity"); break;
    default: break;
  }
  const std::string vis = visibilityText();
  // Right-aligned to end 4 before the arrow and centred on its height: unscaled, text 12 high
  // starts (16 - 12) / 2 = 2 below the arrow's top.
  canvas.textOut(visArrow->left() - canvas.textWidth(vis) - gp(4), visArrow->top() + (gp(16) - canvas.textHeight(vis)) / 2, vis);
}
