/*
 * Constructs and resets the drawers, and turns a line kind into its dash pattern. Each clear puts
 * back defaults, with sizes worked out in pixels from the style manager's scale at that moment, so
 * a later change of scale does not reach values already set. Composite drawers build their parts
 * first and then clear them. The line, panel and fill constructors reach the manager through
 * clear, so it must be reachable when they are built.
 */
#include "styles/r_style_drawers.h"

#include "platform/p_canvas.h"
#include "platform/p_strings.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_blend.h"
#include "styles/r_style.h"
#include "topology/r_Geom_buffer.h"

// ---------------------------------------------------------------- point symbol

TsymbolDraw::TsymbolDraw() : trans(std::make_unique<Ttrans>()) {}
// Destructors are defined here because the header only forward-declares several types held by
// unique_ptr, and deleting them needs the complete types.
TsymbolDraw::~TsymbolDraw() = default;

void TsymbolDraw::clear() {
  symb = nullptr;
  symbolType = "solid circle";
  colour = clBlack;
  // Four millimetres at the manager's current pixels per millimetre: 16 pixels at a scale of 4.
  size = 4 * theStyleMan().ppmm;
  setname.clear();
  rotation = 0;
}

// ---------------------------------------------------------------- line strand

TSimplelineDraw::TSimplelineDraw() { clear(); }

void TSimplelineDraw::clear() {
  width = theStyleMan().PixelWidth(0.2);
  colour = clBlack;
  autocolour = 0;
  dotcolour = -1;
  backcolour = -1;
  dash = 4;
  dot = 1;
  gap = 2;
  step.clear();
  steps = 0;
  patternRepeat = 0;
  backwidth = 0;
  hasSecondSymbol = false;
  // Comes last because the pattern is computed from the dash, dot and gap set above.
  settype(lineSolid);
}

// Builds the step list from the current dash, dot, gap and spacing, so changing any of them
// afterwards has no effect on the pattern until this is called again. Even entries are drawn and
// odd ones are gaps.
void TSimplelineDraw::settype(int32_t code) {
  ftype = code;
  // Half a dot plus the gap, measured from a dot's centre: 1 / 2 + 2 = 2.5 with the defaults.
  double x = dot / 2 + gap;
  switch (code) {
    case lineDashed: step = {dash, gap}; break;
    case lineDots: step = {0, gap + dot}; break;
    case lineDotDash: step = {dash, x, 1, x}; break;
    // Dots here are drawn elements of zero length, with gaps running from centre to centre: the
    // defaults give 4, 2.5, 0, 3, 0, 2.5, a repeat of 12.
    case lineDotDotDash: step = {dash, x, 0, gap + dot, 0, x}; break;
    case lineSymbol:
      step = {spacing / 2, spacing / 2};
      offset = 1;
      break;
    case lineZigZag:
      step = {dash, gap};
      offset = gap;
      break;
    default: step.clear(); break;
  }
  // Solid and none leave the list empty, so both steps and patternRepeat end at 0.
  steps = static_cast<int>(step.size());
  patternRepeat = 0;
  for (double s : step) patternRepeat += s;
}

// ---------------------------------------------------------------- line ends and arrows

TlineEnd::TlineEnd(TlineDraw* owner)
    : bm(std::make_unique<TDIBSection>()), line(owner), trans(std::make_unique<Ttrans>()) {}
TlineEnd::~TlineEnd() = default;

TarrowDraw::TarrowDraw() = default;
TarrowDraw::~TarrowDraw() = default;

// ---------------------------------------------------------------- composite line

TlineDraw::TlineDraw() {
  base = std::make_unique<TSimplelineDraw>();
  // The handler captures this object, and only the base strand reports symbols; the other three
  // get no handler.
  base->onSymbol = [this](TObject* sender) { doLineSymbol(sender); };
  centre = std::make_unique<TSimplelineDraw>();
  right = std::make_unique<TSimplelineDraw>();
  left = std::make_unique<TSimplelineDraw>();
  buffer = std::make_unique<TbufferLite>();
  symbol1 = std::make_unique<TsymbolDraw>();
  symbol2 = std::make_unique<TsymbolDraw>();
  righteffect = std::make_unique<r_style::TeffectData>();
  lefteffect = std::make_unique<r_style::TeffectData>();
  centreeffect = std::make_unique<r_style::TeffectData>();
  trans = std::make_unique<Ttrans>();
  start = std::make_unique<TlineEnd>(this);
  start->isStart = true;
  finish = std::make_unique<TlineEnd>(this);
  // Must follow the creation of every part, since clear dereferences them all.
  clear();
}

TlineDraw::~TlineDraw() = default;

void TlineDraw::clear() {
  base->clear();
  for (TSimplelineDraw* s : {right.get(), left.get(), centre.get()}) {
    s->clear();
    // The strand's own clear has just made it solid, so the type is set afterwards; only the base
    // strand stays visible by default.
    s->settype(lineNone);
  }
  righteffect->clear();
  lefteffect->clear();
  centreeffect->clear();
  symbol1->clear();
  symbol2->clear();
  start->clear();
  finish->clear();
}

ThierarchyLines::ThierarchyLines() : flist(std::make_unique<TStringList>()) {}
ThierarchyLines::~ThierarchyLines() = default;

// ---------------------------------------------------------------- text

TtextDraw::TtextDraw() : trans(std::make_unique<Ttrans>()), oldFont(std::make_unique<TFont>()) {
  // before the services exist there is no default font name to take: Arial stands in
  font = os ? os->defFontName() : std::string("Arial");
  opacity = 100;
  height = 3;
}

TtextDraw::~TtextDraw() = default;

void TtextDraw::clear() {
  TstyleMan& sm = theStyleMan();
  font = sm.defFontName;
  bold = italic = outline = underline = false;
  colour = clBlack;
  opacity = 100;
  outlinecolour = clBlack;
  outlinewidth = 3;
  height = sm.defFontSize;
  percentsize = 100;
}

// ---------------------------------------------------------------- captions

TrectPanel::TrectPanel() : line(std::make_unique<TSimplelineDraw>()), bm(std::make_unique<TDIBSection>()) { clear(); }
TrectPanel::~TrectPanel() = default;

void TrectPanel::clear() {
  TstyleMan& sm = theStyleMan();
  line->clear();
  hmargin = sm.PixelWidth(2);
  vmargin = sm.PixelWidth(1);
  tipsize = sm.PixelWidth(3);
  backType = backRectangle;
  colour = clWhite;
  arrowType = tipNone;
  arrowPath = pathCurved;
  opacity = 60;
  shadow = 0;
}

TcaptionDraw::TcaptionDraw()
    : panel(std::make_unique<TrectPanel>()),
      text(std::make_unique<TtextDraw>()),
      symbol(std::make_unique<TsymbolDraw>()),
      arrow(std::make_unique<TarrowDraw>()),
      list(std::make_unique<TStringList>()),
      trans(std::make_unique<Ttrans>()) {
  // Overrides the usual default symbol, so a new caption starts without one.
  symbol->symbolType = "none";
}

TcaptionDraw::~TcaptionDraw() = default;

// ---------------------------------------------------------------- fills

TfillDraw::TfillDraw() {
  hatch1 = std::make_unique<TSimplelineDraw>();
  hatch2 = std::make_unique<TSimplelineDraw>();
  symbol1 = std::make_unique<TsymbolDraw>();
  symbol2 = std::make_unique<TsymbolDraw>();
  graybm = std::make_unique<TDIBSection>();
  tran = std::make_unique<Ttrans>();
  bm1 = std::make_unique<TDIBSection>();
  bm2 = std::make_unique<TDIBSection>();
  bm1a = std::make_unique<TDIBSection>();
  bm2a = std::make_unique<TDIBSection>();
  clear();
}

TfillDraw::~TfillDraw() = default;

void TfillDraw::clear() {
  TstyleMan& sm = theStyleMan();
  opacity = sm.defOpacity;
  colour = sm.defaultColour;
  // Tests the outgoing fill type, so it must run before filltype is overwritten below. Hatches are
  // reset for symbol fills too, while empty, solid and dot fills leave hatches and symbols as they
  // were.
  if (filltype != fillEmpty && filltype != fillSolid && filltype != fillDots) {
    hatch1->clear();
    hatch2->clear();
    if (filltype == fillSymbols) {
      symbol1->clear();
      symbol2->clear();
    }
  }
  filltype = fillSolid;
  secondSD = nullptr;
  // Destroys the owned second drawer; secondSD is a plain pointer and is merely dropped.
  secondFd.reset();
}
