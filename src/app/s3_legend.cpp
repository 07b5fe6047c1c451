/*
 * Shows a woodland's statistics as a scrolling column of entries, each a colour swatch with a
 * caption and usually a line of figures. The panel rebuilds its entries from the statistics and
 * then lays them out, and sizing an entry makes it render itself into its own bitmap, which
 * painting merely copies. An entry therefore needs its option, row and statistics set before it is
 * given a width. The same rendering code, run at a larger scale, produces the saved image.
 */
#include "app/s3_legend.h"

#include "controls/r_edit_scroll.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"
#include "project/s3_treebase.h"
#include "raster/r_Font.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_wic.h"
#include "services/r_base_filekinds.h"

#include <cmath>

namespace {
int gp(int v) { return os->gp(v); }
constexpr TColor grey = RGB(128, 128, 128);

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int roundPx(double v) { return static_cast<int>(std::nearbyint(v)); }
// The member pointer lets one helper serve the colour getters that answer through three reference
// parameters.
TColor rgbColour(void (TtreeMan::*get)(int, uint8_t&, uint8_t&, uint8_t&), int code) {
  uint8_t r = 0, g = 0, b = 0;
  (treeManager().*get)(code, r, g, b);
  return RGB(r, g, b);
}
}  // namespace

// ================================================================ TlegendItem

TlegendItem::TlegendItem(TWinControl* owner) : TQVcontrol(owner), bm(std::make_unique<Tbm24>()) {
  // The handler is attached after this first sizing, and the width of 0 keeps the entry undrawn
  // until the panel lays it out.
  TWinControl::setBounds(0, 0, 0, gp(32));
  onResize = [this](TWinControl*) { doResize(); };
}

TlegendItem::~TlegendItem() = default;

void TlegendItem::doResize() {
  // Also keeps a zero width out of the division in redraw.
  if (width() < 100) return;
  bm->setsize(width(), height());
  redraw();
}

TColor TlegendItem::swatchColour() const {
  const int code = lr.code;
  switch (option) {
    case woAge: return rgbColour(&TtreeMan::ageColourByBand, code);
    case woFelling: return rgbColour(&TtreeMan::FellingColourByPhase, code);
    case woSchematic: return rgbColour(&TtreeMan::schematicColour, code);
    case woForester: return treeManager().ForesterColour(code);
    case woDensity: return rgbColour(&TtreeMan::DensityColour, code);
    default: return treeManager().TreeCodeColour(code);
  }
}

std::string TlegendItem::caption() const {
  // The range test relies on the theme constants from woAge to woDensity being consecutive. Only
  // those themes dereference the statistics here; others name the species from its code.
  if (option >= woAge && option <= woDensity) return legendCaption(option, lr.code, *stats);
  return FullNamefromCode(lr.code);
}

std::string TlegendItem::secondLine() const {
  if (option >= woAge && option <= woDensity)
    return Tos::DoubleToStrUK(2, lr.hectares) + " hectares  " + percentText(lr.percent) + "%";
  // Open ground and clear-felled land show the caption alone, without a stem count.
  if (lr.code == speciesOpenGround || lr.code == speciesClearFelled) return "";
  return std::to_string(static_cast<int64_t>(std::nearbyint(lr.quantity))) + " stems  " + percentText(lr.percent) + "%";
}

// The right edge of the swatch in bitmap pixels, from which the text position follows. If 60 units
// scale to 60 pixels and f is 3, a species swatch ends at 180 but a felling one at 60.
int TlegendItem::swatchRight(double f) const {
  // the swatches of the felling, "Forester Web" and density themes keep their screen width
  if (option == woFelling || option == woForester || option == woDensity) return gp(60);
  return roundPx(os->gpd(60) * f);
}

void TlegendItem::redraw() {
  // The ratio of bitmap to control width, 1 on screen. A 900 pixel bitmap for a 300 pixel entry
  // gives 3, and margins and font size grow with it.
  const double f = static_cast<double>(bm->width()) / width();
  auto q = [f](int n) { return roundPx(os->gpd(n) * f); };
  TCanvas& c = bm->cv();
  c.brush.style = TBrushStyle::bsSolid;
  c.brush.color = clWhite;
  c.fillRect(TRect{0, 0, bm->width(), bm->height()});
  c.font.name = os->ffontname;
  c.font.styles = 0;
  setFontSize(c.font, os->fontsize(roundPx(8.0 * f)));
  const int m = q(2), R = swatchRight(f);
  c.pen = TPen{};
  c.brush.color = swatchColour();
  c.rectangle(m, m, R, bm->height() - m);
  c.setBkMode(TRANSPARENT);
  c.setTextAlign(TA_LEFT | TA_TOP);
  const int x = R + q(4);
  c.font.color = clBlack;
  c.textOut(x, q(4), caption());
  c.font.color = grey;
  c.textOut(x, q(12) + q(4), secondLine());
  invalidate();
}

// Borrows the entry's own bitmap at the size of the box, then sets it back to the control's size
// and renders again, so the screen copy is intact afterwards. The scale comes from the box's width
// alone.
void TlegendItem::drawTo(TCanvas& canvas, const TRect& box) {
  bm->setsize(box.width(), box.height());
  redraw();
  bm->Draw(canvas, box.left, box.top);
  bm->setsize(width(), height());
  redraw();
}

void TlegendItem::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  if (bm->width() > 0) bm->Draw(canvas);
}

// ================================================================ TlegendPanel

TlegendPanel::TlegendPanel(TWinControl* owner, Twoodland* woodland) : TQVcontrol(owner) {
  capHt = gp(14);
  // Borrowed from the woodland, which must outlive its use here. Without a woodland the legend
  // stays empty.
  fstats = woodland ? woodland->fstats.get() : nullptr;
  panel = std::make_unique<TVscrollControl2>(this);
  panel->alwaysShowScroll = false;
  onResize = [this](TWinControl*) { doResize(); };
}

TlegendPanel::~TlegendPanel() {
  // The entries were created with the scroll control's inner panel as owner, so they go before it
  // does.
  clear();
  panel.reset();
}

void TlegendPanel::clear() { a.clear(); }

// Rebuilds the entries but does not place them: they have no width until doResize runs, which is
// why reenter calls both.
void TlegendPanel::reDraw() {
  clear();
  if (!fstats) return;
  fstats->refresh();
  for (int i = 0; i < fstats->getcount(); ++i) {
    auto item = std::make_unique<TlegendItem>(panel->panel());
    item->option = fstats->foption;
    item->lr = fstats->getItem(i);
    item->stats = fstats;
    a.push_back(std::move(item));
  }
}

void TlegendPanel::reenter() {
  reDraw();
  doResize();
}

int TlegendPanel::NaturalHeight() const {
  // An empty legend asks for no room, not even for its title strip. With a strip of 14 and three
  // entries of 32 the answer is 110.
  if (a.empty()) return 0;
  int h = capHt;
  for (const auto& e : a) h += e->height();
  return h;
}

void TlegendPanel::doResize() {
  if (width() < 100) return;
  // The clamp keeps the height from going negative when the panel is shorter than its title strip.
  panel->setBounds(0, capHt, width(), std::max(0, height() - capHt));
  int y = 0;
  for (const auto& e : a) {
    e->setBounds(0, y, panel->innerWidth(), e->height());
    y += e->height();
  }
  // the container learns the entries' height, so that it scrolls to the last of them
  panel->updateSize(0);
  invalidate();
}

std::string TlegendPanel::title(int option) {
  switch (option) {
    case woAge: return "age distribution";
    case woFelling: return "felling bands";
    case woSchematic: return "schematic";
    case woForester: return "management regimes";
    case woDensity: return "density";
    default: return "species";
  }
}

// An empty file name sends the text to the clipboard. Otherwise the file type decides between text
// and a JPEG image, and other types, like a legend without entries, return false.
bool TlegendPanel::savetofile(const std::string& fileName) {
  if (a.empty() || !fstats) return false;
  if (fileName.empty()) {
    TStringList list;
    fstats->saveToList(list);
    Application.setClipboardText(list.text());
    return true;
  }
  const int type = Tos::getFileType(fileName);
  if (type == fileTxt) {
    TStringList list;
    fstats->saveToList(list);
    return writeFileAtomic(fileName, list.text());
  }
  if (type != fileJpeg) return false;
  // Scales from screen resolution to 300 dots per inch: at 96 the factor is 3.125, so an entry 32
  // pixels high becomes 100.
  const double f = 300.0 / os->getdpi();
  int H = 0;
  // Each height is rounded before adding, exactly as in the drawing loop below, so the last entry
  // ends on the image's bottom edge. Rounding the total instead could cut it off or leave a gap.
  for (const auto& e : a) H += roundPx(e->height() * f);
  Tbm24 out;
  out.setsize(roundPx(width() * f), H);
  out.fillWhite();
  int y = 0;
  for (const auto& e : a) {
    const int h = roundPx(e->height() * f);
    e->drawTo(out.cv(), TRect{0, y, out.width(), y + h});
    y += h;
  }
  return BMsave(out, fileName);
}

void TlegendPanel::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  canvas.brush.style = TBrushStyle::bsSolid;
  canvas.brush.color = RGB(230, 235, 240);
  canvas.fillRect(TRect{0, 0, width(), capHt});
  canvas.font.name = os->ffontname;
  setFontSize(canvas.font, os->fontsize());
  canvas.font.color = clBlack;
  canvas.font.styles = 0;
  canvas.setBkMode(TRANSPARENT);
  canvas.setTextAlign(TA_LEFT | TA_TOP);
  const std::string s = "Legend: " + title(fstats ? fstats->foption : woSpecies);
  canvas.textOut(gp(4), (capHt - canvas.textHeight(s)) / 2, s);
}
