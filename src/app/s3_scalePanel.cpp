/*
 * Keeps a small status strip in an off-screen bitmap, which paint merely copies to the screen. A
 * full redraw lays down the frame, scale, coordinates, tool and year, while doCoord can also
 * refresh the coordinate band alone. Redrawing records where the tool text lies; mouse movement
 * turns that into the hit flag, and a click acts on the flag. Opening the quick menu fills
 * quickScales around the current scale, and a choice goes back into the map's view before map and
 * strip are drawn again.
 */
#include "app/s3_scalePanel.h"

#include "app/s3_mapPage.h"
#include "app/s3_toolPanel.h"
#include "controls/r_edit_menu.h"
#include "controls/r_edit_pickers.h"
#include "controls/r_edit_quick.h"
#include "geometry/r_base_units.h"
#include "geometry/r_base_view.h"
#include "mapview/r_viewPanel2.h"
#include "project/s3_project.h"
#include "project/s3_woodland.h"
#include "raster/r_Font.h"
#include "raster/r_base_bitmap.h"
#include "terrain3d/r_TerLite.h"

#include <cmath>

namespace {
int gp(int v) { return os->gp(v); }
constexpr TColor background = RGB(240, 245, 255);
constexpr TColor silver = RGB(192, 192, 192), grey = RGB(128, 128, 128), navy = RGB(0, 0, 128);
}  // namespace

// mapPage is null when the owner is no TmapPage, and doDraw and doCoord then draw nothing. The
// bitmap and the arrow are made before onResize is set, because doResize uses both.
TscalePanel::TscalePanel(TWinControl* owner, TviewPanel2* mapView)
    : TQVcontrol(owner), mapPage(dynamic_cast<TmapPage*>(owner)), vp(mapView) {
  bm = std::make_unique<Tbm24>();
  TWinControl::setBounds(0, 0, gp(200), gp(54));
  quickArrow = std::make_unique<TquickMenuArrow>(this);
  quickArrow->setColour(background);
  quickArrow->onPopulate = [this](TObject*) {
    doPopulate(quickArrow->root());
    // raised by an entry's height for every scale at or below the current one, so that the
    // current scale opens level with the arrow, but never above the map's top
    int above = 0;
    for (double s : quickScales)
      if (s <= vp->view().scale()) ++above;
    // With two entries at or below the current scale and gp(16) giving 16, the menu asks for 16 *
    // 2 + 4 = 36 pixels. That is cut to the strip's distance below the map's top where this is
    // less, and is never negative.
    quickArrow->Yoffset = std::min(gp(16) * above + 4, std::max(0, top() - vp->top()));
  };
  quickArrow->onmenu = [this](TObject* s) { doClick(s); };
  onResize = [this](TWinControl*) { doResize(); };
  onClick = [this](TWinControl*) { doClick(this); };
  onMouseMove = [this](TWinControl*, uint32_t, int x, int y) { doMouseMove(x, y); };
}

// Defaulted here, where Tbm24 and TquickMenuArrow are complete types: the header only declares
// them, and unique_ptr needs the full type to delete.
TscalePanel::~TscalePanel() = default;

void TscalePanel::doResize() {
  // At least one pixel each way, so that a collapsed strip does not ask for an empty bitmap.
  bm->setsize(std::max(1, width()), std::max(1, height()));
  quickArrow->setBounds(width() - gp(16) - 1, 1, gp(16), gp(16));
  doDraw();
}

void TscalePanel::doDraw() {
  if (width() < 100 || !mapPage) return;
  if (bm->width() != width() || bm->height() != height()) bm->setsize(width(), height());
  TCanvas& c = bm->cv();
  c.font.name = os->ffontname;
  setFontSize(c.font, os->fontsize());
  c.font.styles = 0;
  c.setBkMode(TRANSPARENT);
  c.brush.color = background;
  c.fillRect(TRect{0, 0, bm->width(), bm->height()});
  c.pen.color = clBlack;
  c.pen.width = 1;
  c.moveTo(0, bm->height());
  c.lineTo(0, 0);
  c.lineTo(bm->width() - 1, 0);
  c.lineTo(bm->width() - 1, bm->height());
  const double scale = vp->view().scale();
  os->DrawMiniScaleBar(c, gp(8), gp(21), bm->width() - 100, scale);
  c.font.color = clBlack;
  c.setTextAlign(TA_RIGHT | TA_TOP);
  std::string s = units->scalestr(scale);
  // The text ends gp(20) from the right edge, clear of the quick arrow that doResize puts in the
  // last gp(16).
  c.textOut(bm->width() - gp(20), gp(16) - c.textHeight(s) / 2, s);
  // Passing this makes doCoord leave out its own invalidate, as the whole strip is invalidated at
  // the end.
  doCoord(this);
  const int y = bm->height() - gp(13);
  // With no tool name there is no tool line to draw: panning is made the tool, the page is told,
  // and this pass ends with toolBox unchanged.
  if (mapPage->toolname.empty()) {
    if (mapPage->fproject) mapPage->fproject->setTool(toolPan);
    mapPage->doChangeTool(this);
    return;
  }
  c.setTextAlign(TA_RIGHT | TA_TOP);
  c.font.styles = fsBold;
  c.font.color = clBlue;
  const int right = bm->width() - gp(8);
  c.textOut(right, y, mapPage->toolname);
  // Measured while the font is still bold, as the name was drawn. The plain prefix is then
  // right-aligned to end at x.
  int x = right - c.textWidth(mapPage->toolname);
  c.font.styles = 0;
  c.font.color = navy;
  c.textOut(x, y, "current tool: ");
  toolBox = TRect{x - c.textWidth("current tool: "), y, right, bm->height()};
  c.setTextAlign(TA_LEFT | TA_TOP);
  c.font.styles = 0;
  // Null without a project or without a woodland, and the strip then reads "static project" too.
  Twoodland* woods = mapPage->fproject && mapPage->fproject->woodland
                         ? mapPage->fproject->woodland.get()
                         : nullptr;
  if (woods && woods->isTemporal()) {
    c.font.color = silver;
    c.textOut(gp(4), y, "current year: ");
    c.font.color = clBlue;
    c.textOut(gp(4) + c.textWidth("current year: "), y, std::to_string(woods->fyear));
  } else {
    c.font.color = clBlue;
    c.textOut(gp(4), y, "static project");
  }
  invalidate();
}

void TscalePanel::doCoord(TObject* sender) {
  if (!mapPage || bm->width() < 2) return;
  TCanvas& c = bm->cv();
  // down to the tool line: a band that stopped higher would leave the foot of the last
  // line's letters under the new one
  TRect band{1, gp(28) - 1, bm->width() - 1, bm->height() - gp(13)};
  c.brush.color = background;
  // Inset by a pixel at both sides, so that the frame drawn by doDraw survives when the band alone
  // is refreshed.
  c.fillRect(band);
  double x = vp->view().centrex, y = vp->view().centrey;
  std::string prefix = "centre: ";
  if (vp->mouseInView()) {
    x = vp->view().worldx;
    y = vp->view().worldy;
    prefix.clear();
  }
  c.font.name = os->ffontname;
  setFontSize(c.font, os->fontsize());
  c.font.styles = 0;
  c.setBkMode(TRANSPARENT);
  c.setTextAlign(TA_LEFT | TA_TOP);
  c.font.color = clBlack;
  {
    // whole metres: a zero count of decimals would ask for the default
    const int32_t keep = units->LinearDecPlaces;
    units->LinearDecPlaces = 0;
    coordText = prefix + units->CoordStr(x, y, 0.0, units->coordinateFormat, true, 0);
    units->LinearDecPlaces = keep;
  }
  c.textOut(gp(4), gp(28), coordText);
  int gx = gp(4) + c.textWidth(coordText) + gp(12);
  gridText = units->CoordStr(x, y, 0.0, 81, false, 0);
  c.font.color = silver;
  c.textOut(gx, gp(28), gridText);
  heightText.clear();
  if (GBter) {
    try {
      // A throw here leaves before the text alignment is changed, so just the height is missing
      // and the coordinates already drawn stay.
      double z = GBter->getZ(x, y);
      heightText = Tos::DoubleToStrUK(1, z) + " m (" + Tos::DoubleToStrUK(0, GBter->lastResolution()) + "m grid)";
      c.font.color = grey;
      c.setTextAlign(TA_RIGHT | TA_TOP);
      c.textOut(bm->width() - gp(8), gp(28), heightText);
      c.setTextAlign(TA_LEFT | TA_TOP);
    } catch (const std::exception&) {
      heightText.clear();
    }
  }
  if (sender != this) invalidate(band);
}

std::vector<double> TscalePanel::neatScalesBetween(const TneatScale& list, double lo, double hi) {
  std::vector<double> out;
  for (int i = 0; i < list.count(); ++i) {
    double s = list.getItem(i);
    if (s >= lo && s <= hi) out.push_back(s);
  }
  return out;
}

void TscalePanel::doPopulate(TmenuItem3& root) {
  root.clear();
  const double scale = vp->view().scale();
  // At a scale of 2400 this takes the neat scales from 200 to 28800.
  quickScales = neatScalesBetween(vp->neatScale(), scale / 12, scale * 12);
  TmenuItem3* last = nullptr;
  for (size_t i = 0; i < quickScales.size(); ++i) {
    // The id carries two decimals of the scale: 2500 becomes 250000, and doQuickChoice divides by
    // 100 to get it back.
    last = root.add(units->scalestr(quickScales[i]), static_cast<intptr_t>(std::llround(quickScales[i] * 100)));
    // An exact comparison: a custom scale that is not in the list leaves every neat entry plain.
    last->bold = quickScales[i] == scale;
  }
  if (last) last->endOfGroup = true;
  root.add("custom scale", customScaleId);
}

bool TscalePanel::doQuickChoice(intptr_t id) {
  double scale = 0;
  if (id == customScaleId) {
    TpickScale pick;
    pick.setscale(vp->view().scale());
    TPoint p = clientToScreen(TPoint{width(), 0});
    if (pick.execute(p.x, p.y) != 1) return false;
    scale = pick.scale();
  } else {
    scale = static_cast<double>(id) / 100;
  }
  // Written this way round, the test refuses NaN as well as zero and negative scales.
  if (!(scale > 0)) return false;
  // The view must hold the new scale first, as doDraw reads it from there.
  vp->view().setscale(scale);
  mapPage->redrawMap();
  doDraw();
  return true;
}

void TscalePanel::doClick(TObject* sender) {
  if (sender == this) {
    if (hit != 1 || !mapPage->fproject) return;
    // A toggle: panning gives way to attributes, and whatever other tool is active gives way to
    // panning.
    int tool = mapPage->fproject->getTool() == toolPan ? toolAttributes : toolPan;
    mapPage->fproject->setTool(tool);
    mapPage->doChangeTool(this);
    if (mapPage->toolPanel) mapPage->toolPanel->setTool(tool);
    return;
  }
  if (sender == quickArrow.get()) {
    quickArrow->hidemenu();
    doQuickChoice(quickArrow->id());
  }
}

void TscalePanel::doMouseMove(int x, int y) {
  hit = toolBox.contains(x, y) ? 1 : -1;
  setCursor(hit == 1 ? crHandPoint : crDefault);
}

void TscalePanel::paint(TCanvas& canvas) {
  if (bm->width() > 0) bm->Draw(canvas);
}
