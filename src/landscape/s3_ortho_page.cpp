/*
 * Shows an orthographic block view of the map's area, with a coordinate caption, an information
 * box that follows the pointer and a side menu for settings and saving. The view calls back into
 * the page: it leaves an identity or a position in its pending fields, and TorthoPage answers with
 * a height and colour, a caption or a box. Menu choices and wheel turns go the other way, through
 * TorthoControl::command to the view. Identities are plain integers whose range tells the kind of
 * object. reenter draws with the project that setProject handed over, so setProject is called
 * first.
 */
#include "landscape/s3_ortho_page.h"

#include "controls/r_edit_input.h"
#include "controls/r_edit_menu.h"
#include "controls/r_edit_pick.h"
#include "controls/r_edit_sidemenu.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "project/s3_Objects.h"
#include "project/s3_nfi.h"
#include "project/s3_project.h"
#include "project/s3_project_layers.h"
#include "project/s3_treebase.h"
#include "project/s3_woodland.h"
#include "raster/r_Font.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_wic.h"
#include "services/r_base_delay.h"
#include "services/r_base_filekinds.h"
#include "storage/r_settings.h"
#include "terrain3d/r_imageSave.h"
#include "terrain3d/r_orthoView2.h"
#include "terrain3d/r_windBase.h"
#include "vector/r_Dra.h"

#include <algorithm>
#include <cmath>

namespace {
TsettingsDB& prefs() { return r_settings::settings(); }
// The inventory polygon of an identity's item number: the identities count the polygons the
// map's identity bitmap was drawn from, the ones the inventory keeps for the map.
Tgob* inventoryPolygon(int item) {
  // A negative item, a missing or invalid inventory and an item past the end all give nullptr, so
  // callers need only the one test. The polygon returned still belongs to the inventory.
  if (item < 0 || !nfi || !nfi->valid()) return nullptr;
  TgobArray& kept = nfi->keptG();
  return item < kept.getcount() ? kept.getItem(item) : nullptr;
}
int gp(int v) { return os->gp(v); }
Twoodland* woodlandOf(Tsilvanta* p) {
  // A null project and a project without a woodland both give nullptr, which lets callers join
  // this test with their range check on the compartment number.
  return p && p->woodland ? p->woodland.get() : nullptr;
}
}  // namespace

// ============================================================================ TorthoCoord

TorthoCoord::TorthoCoord(TWinControl* owner) : TQVcontrol(owner), bm(std::make_unique<Tbm24>()) {
  // the caption is written in the program's font at its default size
  TFont& f = bm->cv().font;
  if (os && !os->fontname().empty()) f.name = os->fontname();
  if (os) setFontSize(f, os->fontsize());
  onResize = [this](TWinControl*) { doResize(); };
}
TorthoCoord::~TorthoCoord() = default;

void TorthoCoord::doResize() { bm->setsize(std::max(1, width()), std::max(1, height())); }

void TorthoCoord::setCaption(const std::string& text) {
  fcaption = text;
  // A caption can be set before the first resize, when the bitmap has no pixels yet, so it is
  // sized here before its canvas is drawn on.
  if (!bm->hasPixels()) doResize();
  TCanvas& cv = bm->cv();
  cv.pen = TPen{};
  cv.brush = TBrush{};
  cv.brush.color = colour;
  cv.rectangle(0, 0, bm->width(), bm->height());
  cv.brush.style = TBrushStyle::bsClear;
  const TSize ext = cv.textExtent(text);
  // a text wider than the caption widens it to the left, its right edge staying in place
  const int need = ext.cx + gp(8);
  // With left 600, width 180 and a needed width of 200, the right edge stays at 780 and left
  // becomes 580. The text is then set again because the background has to be painted at the new
  // width. On that second pass the needed width no longer exceeds width(), so the recursion ends.
  if (need > width()) {
    const int right = left() + width();
    setBounds(right - need, top(), need, height());
    setCaption(text);
    return;
  }
  cv.textOut(gp(4), (bm->height() - ext.cy) / 2, text);
  invalidate();
}

void TorthoCoord::paint(TCanvas& canvas) {
  if (bm->hasPixels()) bm->Draw(canvas, 0, 0);
}

// ============================================================================ TorthoInfo

TorthoInfo::TorthoInfo(TWinControl* owner) : TQVcontrol(owner), bm(std::make_unique<Tbm24>()) {
  setBounds(0, 0, gp(100), gp(50));
  bm->setsize(100, 50);
}
TorthoInfo::~TorthoInfo() = default;

void TorthoInfo::doOver(TObject*) { setId(ov->pendingId); }

void TorthoInfo::setId(int id) {
  // The box is moved before the test for an unchanged identity, so it keeps following the pointer
  // over one object while its text is written only when the object changes. The offset of 18 keeps
  // it to the right of the pointer.
  if (id < 0) hide();
  else setBounds(ov->left() + ov->mousex + 18, ov->top() + ov->mousey, width(), height());
  if (id == fid) return;
  fid = id;
  if (id < 0) return;
  // Below 1000000 the identity is a compartment number, from 1000000 to 1999999 an inventory item,
  // and from 2000000 a woods layer in steps of a million. These ranges must agree with
  // TorthoPage::identityKind.
  if (id < 1000000) setIndex(id);
  else if (id >= 2000000) {
    fwoodsLayer = (id - 2000000) / 1000000;
    setWoodsIndex(id, id % 1000000);
  } else {
    setNfiIndex(id - 1000000);
  }
  show();
  invalidate();
}

// Writes the strings in lines on a bitmap of w by h, then shrinks the control to the text it
// measured. The bitmap itself keeps its size, so w and h must leave room for the longest text
// expected.
void TorthoInfo::writeLines(int w, int h, TColor pen, TColor fill) {
  bm->setsize(w, h);
  TCanvas& cv = bm->cv();
  cv.pen = TPen{};
  cv.pen.color = pen;
  cv.brush = TBrush{};
  cv.brush.color = fill;
  cv.fillRect(TRect{0, 0, w, h});
  cv.brush.style = TBrushStyle::bsClear;
  // the program's font at its default size
  if (!os->fontname().empty()) cv.font.name = os->fontname();
  setFontSize(cv.font, os->fontsize());
  cv.font.color = clBlack;
  cv.setTextAlign(TA_LEFT | TA_TOP);
  if (!fontman) fontman = std::make_unique<TfontMan>();
  int y = gp(4), widest = 0;
  for (const std::string& s : lines) {
    fontman->TopTextOut(cv, gp(4), y, s);
    widest = std::max(widest, cv.textExtent(s).cx);
    y += gp(14);
  }
  // If gp left its values unchanged, three lines would take y from 4 to 46 and give bh = 48. The
  // edge lines run along bw and bh themselves, so the control is made one pixel larger each way to
  // show them.
  const int bw = widest + gp(8), bh = y + gp(2);
  cv.moveTo(0, bh);
  cv.lineTo(bw, bh);
  cv.lineTo(bw, 0);
  setBounds(left(), top(), bw + 1, bh + 1);
}

// Lists the compartment's name and then one line for each component with its share. The age is
// added only when the woodland is temporal and the component has stems. A number without a
// compartment returns before anything is drawn.
void TorthoInfo::setIndex(int i) {
  lines.clear();
  Twoodland* w = woodlandOf(project);
  Tcompartment* c = w && i < w->getCount() ? w->getComp(i) : nullptr;
  if (!c) return;
  lines.push_back("subcompartment: " + c->name);
  if (c->getCount() == 0) {
    lines.push_back("Open ground");
  } else {
    for (int k = 0; k < c->getCount(); ++k) {
      const TcomponentRec& comp = *c->getComp(k);
      std::string s = FullNamefromCode(comp.rawcode) + "  " + Tos::DoubleToStrUK(0, comp.percent) + "%";
      if (w->isTemporal() && comp.stems > 0) s += "  age: " + std::to_string(comp.age) + " years";
      lines.push_back(s);
    }
  }
  writeLines(gp(300), gp(160), clBlack, TColor(16119295));
}

void TorthoInfo::setNfiIndex(int i) {
  // without the inventory, or for a polygon it no longer holds, the box keeps what it showed
  gob = inventoryPolygon(i);
  if (!gob) return;
  int32_t species = 0, propogation = 0;
  double height = 0, spacing = 0;
  nfi->getTree(*gob, species, height, spacing, propogation);
  lines = {"National Forest Inventory", "compartment: " + gob->getid(), nfi->feature};
  writeLines(gp(300), gp(60), TColor(16711680), TColor(15466475));
}

void TorthoInfo::setWoodsIndex(int id, int) {
  // the identity alone, and the box the bitmap's size without the closing edge lines
  lines = {std::to_string(id)};
  const int w = gp(120), h = gp(60);
  bm->setsize(w, h);
  TCanvas& cv = bm->cv();
  cv.pen = TPen{};
  cv.pen.color = TColor(16711680);
  cv.brush = TBrush{};
  cv.brush.color = TColor(16772075);
  cv.fillRect(TRect{0, 0, w, h});
  cv.brush.style = TBrushStyle::bsClear;
  // written as the other boxes' lines are: the program's font at its default size, by its top
  if (!os->fontname().empty()) cv.font.name = os->fontname();
  setFontSize(cv.font, os->fontsize());
  cv.font.color = clBlack;
  cv.setTextAlign(TA_LEFT | TA_TOP);
  if (!fontman) fontman = std::make_unique<TfontMan>();
  fontman->TopTextOut(cv, gp(4), gp(4), lines[0]);
  setBounds(left(), top(), w, h);
}

void TorthoInfo::paint(TCanvas& canvas) {
  if (bm->hasPixels()) bm->Draw(canvas, 0, 0);
}

// ============================================================================ TorthoControl

TorthoControl::TorthoControl(TWinControl* owner, TorthoView2* view) : TQVcontrol(owner), ov(view) {
  menu = std::make_unique<Tsidemenu>(this);
  Tsidemenuitem* save = menu->add("save image as...", itemSave);
  save->onPopulate = [this](TObject* s) { doPopulate(s); };
  // Both check boxes report through onCheckBox with the item itself as sender, while other entries
  // arrive through the menu's onClick. doClick tells the two apart by the sender's type.
  for (int id : {itemGrey, itemNatural}) {
    Tsidemenuitem* c = menu->add(id == itemGrey ? "use grey background" : "use natural colours", id);
    c->asCheckBox = true;
    c->onCheckBox = [this](TObject* s) { doClick(s); };
  }
  Tsidemenuitem* z = menu->add("zoom", itemZoom);
  // The range of 75 to 300 percent is repeated in wheel(), and the two must be changed together.
  z->min = 75, z->max = 300;
  z->setPercent(100);
  Tsidemenuitem* b = menu->add("bearing", itemBearing);
  b->min = 0, b->max = 360, b->units = "\xC2\xB0";
  b->setValueI(static_cast<int>(std::nearbyint(view->bearing())));
  Tsidemenuitem* t = menu->add("tilt", itemTilt);
  t->min = 0, t->max = 90, t->units = "\xC2\xB0";
  t->setValueI(static_cast<int>(std::nearbyint(view->elevation())));
  menu->onClick = [this](TObject* s) { doClick(s); };
  // The control is one pixel taller than the menu's natural height, while doResize insets the menu
  // by one pixel. That leaves the rectangle drawn in paint() visible as a frame all round.
  setBounds(gp(8), gp(8), gp(200), menu->naturalHeight() + 1);
  onResize = [this](TWinControl*) { doResize(); };
  doResize();
}

TorthoControl::~TorthoControl() = default;

void TorthoControl::setProj(Tsilvanta* project) {
  fproject = project;
  // Only the check marks are set here. The view gets the same two settings in
  // TorthoPage::setProject, so the keys and defaults in both places and in command() have to
  // match.
  menu->find(itemGrey)->checked = prefs().readBool(*project->db, "ortho", "grey base", false);
  menu->find(itemNatural)->checked = prefs().readBool(*project->db, "ortho", "natural", false);
}

void TorthoControl::doPopulate(TObject* sender) {
  auto* it = static_cast<Tsidemenuitem*>(sender);
  // The submenu is rebuilt each time it is asked for, because the last entry depends on the layers
  // present at the view's current scale.
  it->menu->clear();
  TmenuItem3* clip = it->menu->add("copy to clipboard", itemClipboard);
  // Each entry carries itemSave as its top id, so doClick passes command() the pair of itemSave
  // and the entry's own id. The clipboard's id shares that number space with the file kinds and
  // must differ from them.
  clip->topid = itemSave;
  clip->endOfGroup = true;
  for (int t : {fileBmp, fileTiff, fileJpeg}) it->menu->add(os->fileDescription(t), t)->topid = itemSave;
  TmenuItem3* gif = it->menu->add("animated GIF file (*.gif)", fileGif);
  gif->topid = itemSave;
  gif->enabled = fproject->features->hasWindfarm(ov->view()->scale());
}

void TorthoControl::doResize() { menu->setBounds(1, 1, std::max(1, width() - 2), menu->naturalHeight() - 1); }

void TorthoControl::doUpdate(TObject*) {
  // The view's zoom is the inverse of the percentage shown: a zoom of 0.5 reads as 200 percent.
  // command() applies the same inverse the other way.
  menu->find(itemZoom)->setPercent(static_cast<int>(std::nearbyint(100 / ov->zoom())));
  menu->find(itemBearing)->setValueI(static_cast<int>(std::nearbyint(ov->bearing())));
  menu->find(itemTilt)->setValueI(static_cast<int>(std::nearbyint(ov->elevation())));
}

void TorthoControl::wheel(bool forward) {
  // a sixth in or out a notch, held to the zoom item's range
  Tsidemenuitem* z = menu->find(itemZoom);
  const int now = z->percent();
  // From 100, a forward notch gives 120 and a backward one 83; a forward notch from 83 gives 99.6,
  // rounded back to 100. From 280 the result of 336 is held to 300, and a further notch there
  // returns without a redraw.
  int next = static_cast<int>(std::nearbyint(forward ? now * 1.2 : now / 1.2));
  next = std::clamp(next, 75, 300);
  if (next == now) return;
  z->setPercent(next);
  command(itemZoom, 0);
}

// Carries out one menu choice, reading its value from the menu item, so a caller such as wheel()
// must set the item first. sub matters only for itemSave. A project with a database must be set,
// as db is bound before the switch.
void TorthoControl::command(int top, int sub) {
  TliteDB& db = *fproject->db;
  switch (top) {
    case itemGrey:
      ov->setGrey(menu->find(itemGrey)->checked);
      // The value stored is the one read back from the view, so the setting follows what the view
      // holds and not the check mark.
      prefs().writeBool(db, "ortho", "grey base", ov->grey());
      break;
    case itemNatural:
      ov->setNatural(menu->find(itemNatural)->checked);
      prefs().writeBool(db, "ortho", "natural", ov->useNaturalColours());
      break;
    case itemZoom: ov->setZoom(100.0 / menu->find(itemZoom)->percent()); break;
    case itemBearing: ov->setBear(menu->find(itemBearing)->fValueI); break;
    case itemTilt: ov->setEle(menu->find(itemTilt)->fValueI); break;
    case itemSave:
      if (sub == itemClipboard) {
        if (ov->scene().saveToClipboard()) done();
      } else if (sub == fileBmp || sub == fileTiff || sub == fileJpeg || sub == fileGif) {
        TimagePage24 ip(this);
        ip.setSourcebm(&ov->scene());
        if (sub == fileGif) {
          ip.maxwidth = 800;
          ip.images = 40;
        }
        // Leaving the size dialog, having no target bitmap or leaving the file picker ends the
        // command without a message. Nothing has been rendered or written by then.
        if (!ip.execute(menu->screenx(), menu->screeny()) || !ip.targetbm()) break;
        Tpick pick(this);
        if (!pick.Save(menu->screenx(), menu->screeny(), "image", sub)) break;
        bool ok;
        if (sub == fileGif) {
          setCursor(crHourGlass);
          ok = ov->saveAnimation(*ip.targetbm(), pick.filename());
          setCursor(crDefault);
        } else {
          ov->saveTo(*ip.targetbm());
          ok = BMsave(*ip.targetbm(), pick.filename());
        }
        // a file that could not be written is said so, not confirmed as done
        if (ok) done();
        else yo("\"" + pick.filename() + "\" could not be written");
      }
      break;
    default: break;
  }
}

void TorthoControl::doClick(TObject* sender) {
  // A check box names its own command and has no sub-choice. For anything else the menu's top id
  // and id are read, which must happen before clearSel drops the selection.
  if (auto* it = dynamic_cast<Tsidemenuitem*>(sender)) command(static_cast<int>(it->id), 0);
  else command(static_cast<int>(menu->topId()), static_cast<int>(menu->id()));
  menu->clearSel();
}

void TorthoControl::paint(TCanvas& canvas) {
  canvas.pen = TPen{};
  canvas.pen.color = TColor(15386796);
  canvas.brush = TBrush{};
  canvas.brush.color = TColor(14474460);
  canvas.rectangle(0, 0, width(), height());
}

// ============================================================================ TorthoPage

TorthoPage::TorthoPage(TWinControl* owner) : TQVcontrol(owner), alive(std::make_shared<bool>(true)) {
  // The view is made first because the information box and the side menu keep plain pointers to
  // it. doResize runs last in this constructor, since it places the view, the menu and the
  // caption.
  ov = std::make_unique<TorthoView2>(this);
  info = std::make_unique<TorthoInfo>(this);
  info->ov = ov.get();
  info->hide();
  ocon = std::make_unique<TorthoControl>(this, ov.get());
  ov->onID = [this](TObject* s) { doId(s); };
  ov->onOver = [this](TObject* s) { info->doOver(s); };
  ov->onCoord = [this](TObject* s) { doCoord(s); };
  ov->onChange = [this](TObject* s) { ocon->doUpdate(s); };
  ov->onPostDraw = [this](Tbm24* scene) { doPostDraw(scene); };
  // the wheel over the view steps the zoom item
  ov->onMouseWheel2 = [this](TObject*) { ocon->wheel(os && os->wheelPositive); };
  oc = std::make_unique<TorthoCoord>(this);
  onResize = [this](TWinControl*) { doResize(); };
  doResize();
}

TorthoPage::~TorthoPage() {
  *alive = false;
  // The callbacks reach info, ocon and oc through this page, so they are cut off before those are
  // destroyed. The view goes last because info and ocon hold unowned pointers to it.
  ov->onID = ov->onOver = ov->onCoord = ov->onChange = nullptr;
  ov->onPostDraw = nullptr;
  info.reset();
  ocon.reset();
  oc.reset();
  ov.reset();
}

// Splits an identity into kind (0 compartment, 1 inventory polygon, 2 woods object), layer and
// item. For example 3000042 gives kind 2, layer 1 and item 42. For a negative identity it returns
// false and leaves the outputs untouched, so they may be read only after true.
bool TorthoPage::identityKind(int id, int& kind, int& layer, int& item) {
  if (id < 0) return false;
  layer = 0;
  if (id < 1000000) {
    kind = 0;
    item = id;
  } else if (id < 2000000) {
    kind = 1;
    item = id - 1000000;
  } else {
    kind = 2;
    layer = (id - 2000000) / 1000000;
    item = id % 1000000;
  }
  return true;
}

void TorthoPage::setProject(Tsilvanta* project) {
  fproject = project;
  info->project = project;
  ocon->setProj(project);
  if (project && project->db) {
    // The fields are assigned directly, so nothing is drawn at this point; the drawing comes with
    // reenter().
    ov->fgrey = prefs().readBool(*project->db, "ortho", "grey base", false);
    ov->fNatural = prefs().readBool(*project->db, "ortho", "natural", false);
  }
}

void TorthoPage::reenter(Tview* mapView) {
  if (!mapView) return;
  if (fproject && fproject->features) {
    TfeatureLayers& fl = *fproject->features;
    // The identity map is refreshed before the view is drawn, since the identities that doId looks
    // up must belong to the area now shown.
    fl.RefreshIDmap(*mapView);
    fl.DrawWhitespace(*fl.idView);
    for (int i = 0; i < fl.count(); ++i) {
      TfeatureLayer* l = fl.getitem(i);
      if (l->featureType() == featureWindFarm)
        ov->turbine->winddirection = l->turbine->windDirection;
      // each inventory polygon the map shows takes its tree height into its z, where the
      // view's heights are read from
      if (l->featureType() == featureInventory && nfi && nfi->valid()) {
        nfi->lastIndex = -1;
        TgobArray& kept = nfi->keptG();
        int32_t species = 0, propogation = 0;
        double height = 0, spacing = 0;
        for (int k = 0; k < kept.getcount(); ++k)
          if (Tgob* ob = kept.getItem(k)) nfi->getTree(*ob, species, height, spacing, propogation);
      }
    }
  }
  ov->setView(mapView);
  ov->redraw();
  // The page can be destroyed before the delayed call arrives. The callback therefore holds a weak
  // pointer to alive and touches the page only while that has not expired.
  std::weak_ptr<bool> life = alive;
  if (os) os->delay(100, [this, life](TObject* sender) {
    if (!life.expired()) doClick(sender);
  });
}

void TorthoPage::doClick(TObject* sender) {
  if (dynamic_cast<TDelayedEvent*>(sender)) ov->redraw();
}

void TorthoPage::doResize() {
  ov->setBounds(0, 0, width(), height());
  ocon->setBounds(gp(8), gp(8), ocon->width(), ocon->height());
  // This also undoes any widening by setCaption. The caption stays hidden until doCoord has a
  // position to show.
  oc->setBounds(width() - gp(4) - gp(180), gp(4), gp(180), gp(18));
  oc->hide();
}

// Answers the view's question about pendingId by filling in pendingHeight and, with natural
// colours, pendingColour. An identity that is negative or finds no object returns early and leaves
// both as they were.
void TorthoPage::doId(TObject*) {
  const int id = ov->pendingId;
  int kind, layer, item;
  if (!identityKind(id, kind, layer, item)) return;
  if (kind == 0) {
    Twoodland* w = woodlandOf(fproject);
    Tcompartment* c = w && item < w->getCount() ? w->getComp(item) : nullptr;
    if (!c) return;
    ov->pendingHeight = c->height();
    if (ov->useNaturalColours()) {
      uint8_t r, g, b;
      schematicNaturalColour(c->schematicCode, r, g, b);
      ov->pendingColour = Tbgr{b, g, r};
    }
  } else if (kind == 1) {
    // without the inventory the height stays that of the object before
    Tgob* ob = inventoryPolygon(item);
    if (!ob) return;
    ov->pendingHeight = nfi->getHeight(*ob);
    if (ov->useNaturalColours()) {
      Tbgr colour = nfi->getColour(*ob);
      if (!ov->grey()) darken(colour, 10);
      ov->pendingColour = colour;
    }
  } else {
    ov->pendingHeight = 10;
  }
}

void TorthoPage::doCoord(TObject*) {
  // Either of the two values hides the caption. Other negative identities still show coordinates,
  // because a position can exist without an object there.
  if (ov->pendingDepth == 2147483647.0 || ov->pendingId == -2) {
    oc->hide();
    return;
  }
  oc->setCaption("x = " + Tos::DoubleToStrUK(0, ov->pendingx) + "  y = " + Tos::DoubleToStrUK(0, ov->pendingy) +
                 "  z = " + Tos::DoubleToStrUK(0, ov->pendingz));
  oc->show();
}

void TorthoPage::doPostDraw(Tbm24* scene) {
  if (!fproject || !scene) return;
  fproject->DrawCopyright(*scene, os->getppmm());
}

void TorthoPage::paint(TCanvas& canvas) {
  if (os) os->NullFill(canvas, TRect{0, 0, width(), height()});
}
