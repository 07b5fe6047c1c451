#include "app/s3_mapPage.h"

#include "app/s3_projectPanel.h"
#include "app/s3_scalePanel.h"
#include "app/s3_toolPanel.h"
#include "app/s3_viewPointPanel.h"
#include "app/silvanta3main.h"
#include "basemap/r_baseMap4.h"
#include "basemap/r_water.h"
#include "controls/r_edit_sidebar.h"
#include "geometry/r_base_view.h"
#include "platform/p_files.h"
#include "project/r_gaz2.h"
#include "project/s3_project.h"
#include "raster/r_BitBase_georef.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_wic.h"
#include "services/r_wait.h"
#include "services/r_zip.h"
#include "storage/r_settings.h"
#include "terrain3d/r_TerLite.h"
#include "vector/r_backUpDb.h"

#include <cmath>

namespace {
int gp(int v) { return os->gp(v); }

struct TsideDef {
  const char* caption;
  int32_t id;
};
constexpr TsideDef sideItems[] = {{"Project", 1}, {"Woodland", 2}, {"Feature layers", 4}, {"Basemap", 10},
                                  {"Viewpoint", 3}, {"Tools", 5},    {"Navigate", 20}};

// the projection text of a map package: the national grid
const char* gbWkt =
    "PROJCS[\"British_National_Grid\",GEOGCS[\"GCS_OSGB_1936\",DATUM[\"D_OSGB_1936\",SPHEROID[\"Airy_1830\","
    "6377563.396,299.3249646]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]],"
    "PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Easting\",400000.0],PARAMETER[\"False_Northing\","
    "-100000.0],PARAMETER[\"Central_Meridian\",-2.0],PARAMETER[\"Scale_Factor\",0.9996012717],"
    "PARAMETER[\"Latitude_Of_Origin\",49.0],UNIT[\"Meter\",1.0]]";
}  // namespace

std::string TmapPage::toolName(int code) {
  switch (code) {
    case 1: return "pan";
    case 6: return "polygon";
    case 12: return "edit shape";
    case 15: return "tape measure";
    case 16: return "cutter";
    case 21: return "attributes";
    case 55: return "snap polygons";
    case 56: return "join polygons";
    case 61: return "polygon brush";
    case 62: return "polygon erase brush";
    case 63: return "polygon modify brush";
    default: return "";
  }
}

TmapPage::TmapPage(TWinControl* owner) : TQVcontrol(owner) {
  withBackground = true;
  colour = clWhite;
  vw = std::make_unique<Tview>();
  vw->tag = 99;
  bm = std::make_unique<Tbm24>();

  mapArea = std::make_unique<TQVcontrol>(this);
  mapArea->onPaint = [this](TWinControl*, TCanvas& c) {
    if (bm->width() > 0) bm->Draw(c);
    else {
      c.brush.color = clWhite;
      c.fillRect(mapArea->clientRect());
    }
  };
  mapArea->onMouseMove = [this](TWinControl*, uint32_t, int x, int y) {
    mouseInView = true;
    vw->worldXY(cursorX, cursorY, x, y);
    if (scalePanel) scalePanel->doCoord(mapArea.get());
  };
  mapArea->onMouseLeave = [this](TWinControl*) {
    mouseInView = false;
    if (scalePanel) scalePanel->doCoord(mapArea.get());
  };

  previewOpen = r_settings::settings().readString("settings", "preview open", "no") == "yes";
  previewArea = std::make_unique<TQVcontrol>(this);
  previewArea->withBackground = true;
  previewArea->colour = RGB(230, 236, 245);

  scalePanel = std::make_unique<TscalePanel>(this, this);

  side = std::make_unique<TsideBar>(this);
  side->colour = 11827280;
  side->withGradient = false;
  side->onNeedPanel = [this](TObject* s) { doNeedPanel(s); };
  for (const auto& d : sideItems) side->add(d.caption, d.id);
  // the Map tab's side bar has no tool strip of its own
  if (side->tools) side->tools->hide();

  onResize = [this](TWinControl*) { doResize(); };
}

TmapPage::~TmapPage() {
  // the side bar lets go of the panels (and frees its items) before the panels go
  side->clear();
  projectPanel.reset();
  toolPanel.reset();
  viewPointPanel.reset();
  side.reset();
}

int TmapPage::divide() const {
  auto* form = dynamic_cast<TtabForm*>(parent());
  int w = form ? form->xDivide() : gp(300);
  return std::max(0, std::min(w, width() - 10));
}

void TmapPage::doResize() {
  int w = divide(), H = height();
  int h = previewOpen ? gp(180) : gp(20);
  previewArea->setBounds(0, 0, w, h);
  scalePanel->setBounds(0, h, w, gp(54));
  int t = h + scalePanel->height();
  side->setBounds(0, t, w, std::max(0, H - t));
  mapArea->setBounds(w, 0, std::max(0, width() - w), H);
  redrawMap();
  if (fproject) showTitle();
}

void TmapPage::showTitle() {
  if (Form1 && fproject) Form1->showFileName(fproject->fname);
}

void TmapPage::redrawMap() {
  int w = mapArea->width(), h = mapArea->height();
  if (w <= 0 || h <= 0) return;
  bm->setsize(w, h);
  bm->fillAll(Tbgr{255, 255, 255});
  vw->fbm24 = bm.get();
  vw->canvas = &bm->cv();
  vw->box = TRect{0, 0, w, h};
  vw->setppmm(os->getppmm());
  double scale = vw->scale() > 0 ? vw->scale() : 10000;
  vw->setscale(scale);
  if (fproject) {
    try {
      fproject->DrawAll(*vw);
    } catch (const std::exception& e) {
      log(std::string("map drawing failed: ") + e.what());
    }
  }
  mapArea->invalidate();
  if (scalePanel) scalePanel->Redraw();
}

void TmapPage::setProject(Tsilvanta* project) {
  setproc("setProject");
  fproject = project;
  if (!project) {
    setproc("");
    return;
  }
  if (woodlandPanel == nullptr) {
    if (TsideItem* it = side->find(2)) it->caption = "woodland|species map";
  }
  if (projectPanel) {
    projectPanel->project = project;
    projectPanel->setname(project->fname);
  }
  if (project->viewPoints) project->viewPoints->find("current location");
  if (project->gaz) {
    vw->centrex = project->gaz->x();
    vw->centrey = project->gaz->y();
    if (GBter) GBter->StartView(vw->centrex - 12000, vw->centrey - 12000, vw->centrex + 12000, vw->centrey + 12000);
    if (project->gaz->scale() > 0) vw->setscale(project->gaz->scale());
  }
  if (!GBwater && commonData) {
    std::string water = commonData->getFile(1);
    if (Tos::FileExists(water)) GBwater = std::make_unique<TwaterGB>(water);
  }
  doChangeTool(nullptr);
  if (viewPointPanel) viewPointPanel->setProject(project);
  showTitle();
  doNavigate(nullptr);
  setproc("");
}

void TmapPage::doChangeProject(TObject*) { setProject(fproject); }

void TmapPage::reenter() {
  if (viewPointPanel) viewPointPanel->reenter();
  redrawMap();
}

void TmapPage::leavePage() {}

void TmapPage::closedown() {
  setproc("closedown");
  // the journal outlives nothing of this page: it goes with the project, which goes first
  if (toolPanel && toolPanel->backUp) {
    toolPanel->backUp->onChanged = nullptr;
    toolPanel->backUp = nullptr;
  }
  r_settings::settings().writestring("settings", "preview open", previewOpen ? "yes" : "no");
  GBter.reset();
  GBwater.reset();
  log("mappage closedown");
  setproc("");
}

void TmapPage::RedrawMapAndPreview(bool full) {
  if (full) doNavigate(nullptr);
  else redrawMap();
}

void TmapPage::doNavigate(TObject*) {
  redrawMap();
  if (fproject) showTitle();
  waitHide();
}

void TmapPage::doChangeTool(TObject*) {
  int code = fproject ? fproject->getTool() : 1;
  toolname = toolName(code);
  if (scalePanel) scalePanel->Redraw();
}

void TmapPage::doChangeView(TObject*) {
  if (viewPointPanel) viewPointPanel->update();
}

void TmapPage::doRefresh(TObject*) { mapArea->invalidate(); }

void TmapPage::doNeedPanel(TObject* sender) {
  auto* item = dynamic_cast<TsideItem*>(sender);
  if (!item || !fproject) return;
  switch (item->code) {
    case 1:
      projectPanel = std::make_unique<TprojectPanel>(item, this);
      projectPanel->project = fproject;
      projectPanel->setname(fproject->fname);
      projectPanel->onChangeProject = [this](TObject* s) { doChangeProject(s); };
      projectPanel->setBounds(0, 0, item->width(), projectPanel->height());
      item->setPanel(projectPanel.get());
      break;
    case 3:
      viewPointPanel = std::make_unique<TviewPointPanel>(item, 0);
      viewPointPanel->mapView = vw.get();
      viewPointPanel->setProject(fproject);
      viewPointPanel->onRefresh = [this](TObject* s) { doRefresh(s); };
      viewPointPanel->setBounds(0, 0, item->width(), viewPointPanel->height());
      item->setPanel(viewPointPanel.get());
      break;
    case 5:
      toolPanel = std::make_unique<TtoolPanel>(item, fproject, item);
      toolPanel->mapPage = this;
      toolPanel->onChangeTool = [this](TObject* s) { doChangeTool(s); };
      toolPanel->setMax(side->getMaxHeight());
      if (toolPanel->backUp)
        toolPanel->backUp->onChanged = [this](TObject* s) {
          if (toolPanel) toolPanel->doBackupChanged(s);
        };
      item->setPanel(toolPanel.get());
      break;
    default: break;
  }
}

bool TmapPage::saveImage(const std::string& fileName, bool) {
  if (!fproject || bm->width() <= 0 || bm->height() <= 0) return false;
  const int type = Tos::getFileType(fileName);
  const double mp = vw->mp(), left = vw->leftx(), bottom = vw->bottomy();
  // a name of nothing but an extension (".png") names no file
  if (Tos::ExtractFilePrefix(fileName).empty()) return false;
  if (type == 3 || type == 4 || type == 5) {
    if (!BMsave(*bm, fileName)) return false;
    return MakeWorldFile(fileName, bm->width(), bm->height(), left, bottom, mp);
  }
  if (type != 25) return false;
  std::string p = Tos::ExtractFilePrefix(fileName);
  std::string T = os->getTempDir();
  std::string jpg = T + p + ".jpg", jgw = T + p + ".jgw", wkt = T + p + ".wkt";
  bool ok = BMsave(*bm, jpg) && MakeWorldFile(jpg, bm->width(), bm->height(), left, bottom, mp) &&
            writeFileAtomic(wkt, gbWkt);
  if (ok) {
    Tzip zip;
    zip.add(jpg);
    zip.add(jgw);
    zip.add(wkt);
    ok = zip.zip(fileName);
  }
  for (const auto& f : {jpg, jgw, wkt})
    if (Tos::FileExists(f)) deleteFile(f);
  return ok;
}
