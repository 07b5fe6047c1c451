// The picker's own panel in the dialog host: the folders of the path and below it, the files
// of the current folder filtered by type, a path bar, a preview of images, the sheets or
// layers of a workbook or GeoPackage, a save name and a new sub-directory button.
#include "controls/r_edit_filepicker.h"
#include "controls/r_edit_pick.h"
#include "geometry/r_base_view.h"

#include "controls/r_edit_button.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_modal.h"
#include "controls/r_edit_scroll.h"
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "platform/p_monitors.h"
#include "platform/p_places.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"
#include "platform/p_window_extras.h"
#include "raster/r_BitBase_georef.h"
#include "raster/r_Font.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_wic.h"
#include "services/r_File.h"
#include "services/r_base_filekinds.h"
#include "services/r_base_ini.h"
#include "storage/r_ExcelLite.h"
#include "storage/r_recent2.h"
#include "vector/r_Dra.h"
#include "vector/r_Dra_file.h"
#include "vector/r_GeoPackage.h"
#include "vector/r_shp.h"

#include <algorithm>
#include <cctype>

namespace {
constexpr int32_t defaultTableId = 99;
constexpr TColor navy = 8388608, grey = 0xDCDCDC;

std::string lower(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}
std::string extOf(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}
std::string typesList(const TfileTypes& t) {
  std::string s;
  for (int code = 0; code < 256; ++code)
    if (t.test(static_cast<size_t>(code))) s += (s.empty() ? "" : ",") + Tos::getEXT(code);
  return s;
}
int typeCount(const TfileTypes& t) { return static_cast<int>(t.count()); }
// the folders of a path from the root down, each with its trailing '/'
std::vector<std::string> pathParts(const std::string& path) {
  std::vector<std::string> parts;
  if (path.empty()) return parts;
  size_t start = 0;
  if (path[0] == '/') {
    parts.push_back("/");
    start = 1;
  }
  while (start < path.size()) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start + 1);
    if (!part.empty()) parts.push_back(part.back() == '/' ? part : part + "/");
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

// A row of the folder tree drawn again over the list's own drawing: the desktop's picture of the
// folder at the row's depth, then its name after it, as the shell's folder trees show them.
void drawTreeRow(TlistBox& tree, const std::vector<std::string>& folders, int index, bool selected, const TRect& rect) {
  if (!os || !tree.enabled() || index < 0 || index >= tree.count()) return;
  const int32_t id = tree.id(index);
  if (id < 0 || id >= static_cast<int32_t>(folders.size())) return;
  const std::string& text = tree.items()[index];
  const size_t indent = std::min(text.find_first_not_of(' '), text.size());
  const TColor selection = os->selColour;
  TCanvas& c = tree.raster().canvas();
  c.brush.style = TBrushStyle::bsSolid;
  c.brush.color = selected ? selection : index == tree.over ? Tos::FadeColour(clWhite, selection, 5) : TColor(clWhite);
  c.fillRect(rect);
  const int picture = os->gp(16);
  const int x = rect.left + os->gp(4) + static_cast<int>(indent / 2) * os->gp(12);
  drawFolderPicture(tree.raster(), folders[static_cast<size_t>(id)], x, (rect.top + rect.bottom - picture) / 2, picture);
  c.setBkMode(TRANSPARENT);
  c.font.color = selected ? TColor(clWhite) : TColor(clBlack);
  if (fontman) fontman->VCentredText(c, x + picture + os->gp(4), rect.top, rect.bottom, text.substr(indent));
}
// The folder tree: a list whose window procedure the picker stands in for while it holds it.
class TmyShellTree : public TlistBox {
public:
  using TlistBox::TlistBox;
  const char* className() const override { return "TmyShellTree"; }
  std::function<void(TMsg& msg)> proc;
  void wndProc(TMsg& msg) override {
    if (proc) proc(msg);
    else TlistBox::wndProc(msg);
  }
  void ownProc(TMsg& msg) { TlistBox::wndProc(msg); }
};

constexpr TColor listSelection = RGB(0, 120, 215), readOnlyText = 0x808080;
}  // namespace

// ---------------------------------------------------------------- TpickPath

TpickPath::TpickPath(TWinControl* owner) : TQVcontrol(owner) {
  onMouseMove = [this](TWinControl*, uint32_t, int x, int y) {
    int h = -1;
    for (size_t i = 0; i < box.size(); ++i)
      if (box[i].contains(x, y)) h = static_cast<int>(i);
    setCursor(h >= 0 ? crHandPoint : crDefault);
    if (h != hit) {
      hit = h;
      invalidate();
    }
  };
  onMouseEvent = [this](TObject*) {
    if (mouseEvent == qvMouseLeave && hit >= 0) {
      hit = -1;
      invalidate();
    }
  };
  onClick = [this](TWinControl*) {
    if (hit >= 0 && onresult) onresult(this);
  };
}

void TpickPath::setPath(const std::string& path) {
  list = pathParts(path);
  hit = -1;
  layout();
  invalidate();
}

void TpickPath::layout() {
  TCanvas& c = raster().canvas();
  c.font.name = os->ffontname;
  setFontSize(c.font, os->fontsize());
  int x = os->gp(8);
  if (!caption.empty()) x += c.textWidth(caption) + os->gp(8);
  box.clear();
  for (const std::string& p : list) {
    int w = c.textWidth(p);
    box.push_back(TRect{x, 0, x + w, os->gp(12)});
    x += w;
  }
}

std::string TpickPath::getPath() const {
  if (hit < 0) return std::string();
  std::string p;
  for (int i = 0; i <= hit && i < static_cast<int>(list.size()); ++i) p += list[static_cast<size_t>(i)];
  return p;
}

void TpickPath::paint(TCanvas& c) {
  paintPickerGround(c, *this);
  if (box.size() != list.size()) layout();
  if (!caption.empty()) {
    c.setBkMode(TRANSPARENT);
    c.font.color = clBlack;
    c.textOut(os->gp(8), os->gp(2), caption + ":");
  }
  for (size_t i = 0; i < list.size(); ++i) {
    bool lit = hit >= 0 && static_cast<int>(i) <= hit;
    c.setBkMode(lit ? OPAQUE : TRANSPARENT);
    c.brush.color = navy;
    c.font.color = lit ? TColor(clWhite) : TColor(clBlue);
    c.textOut(box[i].left, 0, list[i]);
  }
  if (!saveFilename.empty() && !box.empty()) {
    c.setBkMode(TRANSPARENT);
    c.font.color = clBlack;
    c.textOut(box.back().right, 0, saveFilename);
  }
}

// ---------------------------------------------------------------- TpickPreview

TpickPreview::TpickPreview(TWinControl* owner)
    : TQVcontrol(owner), view(std::make_unique<Tview>()), bm(std::make_unique<Tbm24>()) {
  onResize = [this](TWinControl*) {
    if (fname.empty()) clearPreview();
  };
}

TpickPreview::~TpickPreview() = default;

void TpickPreview::clearPreview() {
  fname.clear();
  bm->setsize(std::max(1, width()), std::max(1, height()));
  view->box = clientRect();
  bm->cv().brush.color = clWhite;
  bm->cv().fillRect(TRect{0, 0, bm->width(), bm->height()});
  invalidate();
}

void TpickPreview::setname(const std::string& name) {
  if (name == fname) return;
  fname = name;
  const int keepCursor = Application.screenCursor();
  Application.setScreenCursor(crHourGlass);
  bm->setsize(std::max(1, width()), std::max(1, height()));
  TCanvas& c = bm->cv();
  c.brush.color = Tos::FadeColour(dlgColour, clWhite, 50);
  c.fillRect(TRect{0, 0, bm->width(), bm->height()});
  int type = Tos::getFileType(name);
  if (type == fileDrawing || type == fileShapefile) drawVectors(name);
  if (type == fileBmp || type == fileTiff || type == fileJpeg) {
    // the bit-depth probe reads TIFF headers only; a bitmap or JPEG is drawn as it is
    int depth = type == fileTiff ? getTiffDepth(name) : 24;
    if (depth == 1 || depth == 8 || depth == 24 || depth == 32) {
      if (fileSize(name) > 24999999) {
        c.font.name = os->ffontname;
        setFontSize(c.font, os->fontsize());
        c.setBkMode(TRANSPARENT);
        std::string t = os->wd("general", "Too large to preview");
        c.textOut((bm->width() - c.textWidth(t)) / 2, (bm->height() - c.textHeight(t)) / 2, t);
      } else {
        Twic img(name);
        img.BitmapToBox(c, TRect{0, 0, bm->width(), bm->height()});
      }
    } else {
      beep();
    }
  }
  Application.setScreenCursor(keepCursor);
  invalidate();
}

// A drawing file or shapefile is drawn as its sequential reader hands out the objects, one at
// a time, fitted to the bounds the file states; a long file shows on the screen as it is drawn.
void TpickPreview::drawVectors(const std::string& name) {
  const bool shapefile = Tos::getFileType(name) == fileShapefile;
  std::unique_ptr<TveryFastDra> dra;
  TReadShp shape;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (shapefile) {
    shape.setname(name);
    x1 = shape.minx, y1 = shape.miny, x2 = shape.maxx, y2 = shape.maxy;
  } else {
    try {
      dra = std::make_unique<TveryFastDra>(name);
    } catch (const EFOpenError&) {
      return;
    }
    x1 = dra->x1, y1 = dra->y1, x2 = dra->x2, y2 = dra->y2;
  }
  // bounds that are no box (a damaged header) give nothing to fit
  if (!(x2 >= x1 && y2 >= y1)) return;
  int pw = bm->width(), ph = bm->height();
  // metres per pixel with a margin, centred on the bounds; a file of one point has bounds of
  // no size, which no scale fits (the view would divide by zero): it is drawn at 1 m a pixel
  double mpp = 1.05 * std::max((y2 - y1) / ph, (x2 - x1) / pw);
  if (!(mpp > 0)) mpp = 1;
  view->box = TRect{0, 0, pw, ph};
  view->centrex = (x1 + x2) / 2;
  view->centrey = (y1 + y2) / 2;
  view->setmp(mpp);
  auto px = [&](const xyrec& p) {
    int32_t xi = 0, yi = 0;
    view->screenXY(p.x, p.y, xi, yi);
    return TPoint{xi, yi};
  };
  TCanvas& c = bm->cv();
  c.pen = TPen{};
  c.pen.color = clBlack;
  c.brush.color = grey;
  c.brush.style = TBrushStyle::bsSolid;
  auto polygon = [&](const TpolyXyValues& rings) {
    std::vector<TPoint> pts;
    std::vector<int> counts;
    for (const Txyvalues& r : rings) {
      for (const xyrec& p : r) pts.push_back(px(p));
      counts.push_back(static_cast<int>(r.size()));
    }
    if (!pts.empty()) c.polyPolygon(pts.data(), counts.data(), static_cast<int>(counts.size()));
  };
  const int every = shapefile ? 5000 : 20000;
  int drawn = 0;
  while (shapefile ? shape.getnext() : dra->getnext()) {
    const int kind = shapefile ? shape.obType : dra->obType;
    const TpolyXyValues& xy = shapefile ? shape.xy : dra->xy;
    if (kind == obPolygon) {
      // a shapefile's polygon comes nested into polygons, each with its holes
      if (shapefile)
        for (const TpolyXyValues& poly : shape.pxy) polygon(poly);
      else
        polygon(xy);
    } else if (kind == obPoint) {
      for (const Txyvalues& r : xy)
        for (const xyrec& p : r) {
          TPoint q = px(p);
          c.ellipse(q.x - 3, q.y - 3, q.x + 3, q.y + 3);
        }
    } else if (kind == obLine) {
      for (const Txyvalues& r : xy) {
        std::vector<TPoint> pts;
        for (const xyrec& p : r) pts.push_back(px(p));
        if (pts.size() > 1) c.polyline(pts.data(), static_cast<int>(pts.size()));
      }
    } else {
      continue;   // a record that gave no object is skipped
    }
    if (++drawn % every == 0) repaint();
  }
}

void TpickPreview::paint(TCanvas& c) {
  TQVcontrol::paint(c);
  if (bm->width() > 0) c.draw(0, 0, bm->bitmap());
}

// ---------------------------------------------------------------- the panel

std::string Tpick::multiname() const {
  if (ffiles->count() < 2) return std::string();
  std::string m = path();
  for (int i = 0; i < ffiles->count(); ++i) m += "|" + (*ffiles)[i];
  return m;
}

void Tpick::setext(const std::string& ext) {
  fextstr = ext.empty() ? std::string() : "," + ext + ",";
  lfextstr = lower(fextstr);
  fext.clear();
  size_t start = 0;
  while (start < ext.size()) {
    size_t comma = ext.find(',', start);
    if (comma == std::string::npos) comma = ext.size();
    if (comma > start) fext.push_back(ext.substr(start, comma - start));
    start = comma + 1;
  }
}

std::string Tpick::newname(const std::string& typed) const {
  const std::vector<std::string>& exts = fext;
  // without an allowed extension there is none to add (a save always names its type)
  if (exts.empty()) return typed;
  std::string e = lower(extOf(typed));
  for (const std::string& x : exts)
    if (lower(x) == e && typed.find('.') != std::string::npos) return typed;
  return typed + "." + exts.front();
}

bool Tpick::setDivider(int x) {
  if (x <= os->gp(150) || x >= os->gp(400)) return false;
  xdivide = x;
  settings().writeInteger("settings", "picker divider", x);
  doResize();
  invalidate();
  return true;
}

// the controls of the panel but the tree, which its first show makes, and the file list, which
// its first layout makes
void Tpick::buildPanel() {
  if (typeBox) return;
  typeBox = new TlistBox(this);
  typeBox->onListClick = [this](TObject*) { doClick(typeBox); };
  tableList = new TlistBox(this);
  tableList->onListClick = [this](TObject*) { doClick(tableList); };
  pp = new TpickPreview(this);
  split = new TVsplit(this);
  split->onDrag = [this](TObject*) { doClick(split); };
  saveedit = new Tedit(this);
  saveedit->onChange = [this](TObject*) { doClick(saveedit); };
  newBut = new Tbutton(this);
  newBut->setCaption(os->wd("general", "New sub-directory"));
  newBut->onClick = [this](TObject*) { doClick(newBut); };
  onMouseMove = [this](TWinControl*, uint32_t, int x, int y) { doMouseMove(x, y); };
  onMouseDown = [this](TWinControl*, TMouseButton b, uint32_t, int x, int y) { doMouseDown(b, x, y); };
  onResize = [this](TWinControl*) { doResize(); };
}

// over the wide box: the hand, and a hint saying what a click on it does
void Tpick::doMouseMove(int x, int y) {
  hit = extraBox.contains(x, y);
  setCursor(hit ? crHandPoint : crDefault);
  hint = hit ? os->wd("general", withExtrawidth ? "narrower" : "wider") : std::string();
  showHint = hit;
}

// a click on the wide box toggles the wide panel; a right click takes a file named on the
// clipboard
void Tpick::doMouseDown(TMouseButton b, int x, int y) {
  if (b == TMouseButton::mbLeft && extraBox.contains(x, y)) toggleWide();
  if (b == TMouseButton::mbRight) selectFromClipboard();
}

void Tpick::makeTree() {
  auto* tree = new TmyShellTree(this);
  stv = tree;
  FstvWndProc = [tree](TMsg& msg) { tree->ownProc(msg); };
  tree->proc = [this](TMsg& msg) { stvProc(msg); };
  stv->onListClick = [this](TObject*) { doClick(stv); };
  stv->onPostDrawItem = [this](TWinControl*, int index, bool selected, const TRect& rect) {
    drawTreeRow(*stv, treeFolders, index, selected, rect);
  };
}

void Tpick::stvProc(TMsg& msg) {
  treeRange();
  if (FstvWndProc) FstvWndProc(msg);
}

void Tpick::releaseTree() {
  if (auto* tree = dynamic_cast<TmyShellTree*>(stv)) tree->proc = nullptr;
  FstvWndProc = nullptr;
}

// the tree's rows as wide as they are drawn: the picture at the row's depth, then the name
void Tpick::treeRange() {
  if (!stv) return;
  TCanvas& c = stv->raster().canvas();
  int range = 0;
  for (int i = 0; i < stv->count(); ++i) {
    const std::string& text = stv->items()[i];
    const size_t indent = std::min(text.find_first_not_of(' '), text.size());
    const int x = os->gp(4) + static_cast<int>(indent / 2) * os->gp(12) + os->gp(16) + os->gp(4);
    range = std::max(range, x + c.textWidth(text.substr(indent)) + os->gp(4));
  }
  stv->setScrollWidth(range);
}

// A row of the file list in its columns: the name cut at its column, the size, the date
// modified; the type's column is kept hidden. A folder of a file type shows its files read-only,
// grey on grey.
void Tpick::drawFileRow(int index, bool selected, const TRect& rect) {
  const int32_t id = fileList->id(index);
  if (id < 0 || id >= static_cast<int32_t>(fileRows_.size())) return;
  const TSearchRec& r = fileRows_[static_cast<size_t>(id)];
  TCanvas& c = fileList->raster().canvas();
  const bool readOnly = fileList->readonly;
  c.brush.style = TBrushStyle::bsSolid;
  c.brush.color = readOnly ? grey : selected ? listSelection : TColor(clWhite);
  c.fillRect(rect);
  c.setBkMode(TRANSPARENT);
  c.font.color = readOnly ? readOnlyText : selected ? TColor(clWhite) : TColor(clBlack);
  const std::string texts[4] = {r.name, fileSizeText(r.size), std::string(), shortDateTime(r.time)};
  int x = rect.left;
  for (size_t k = 0; k < 4; ++k) {
    const int w = fileColumns[k];
    if (w > 0 && !texts[k].empty()) {
      c.saveDC();
      c.intersectClipRect(x, rect.top, x + w - os->gp(2), rect.bottom);
      // sizes stand right-aligned, as a list of files shows them
      const int tx = k == 1 ? x + w - os->gp(6) - c.textWidth(texts[k]) : x + os->gp(4);
      if (fontman) fontman->VCentredText(c, tx, rect.top, rect.bottom, texts[k]);
      c.restoreDC(-1);
    }
    x += std::max(0, w);
  }
}

void Tpick::doResize() {
  if (!stv) return;
  if (!fileList) {
    fileList = new TlistBox(this);
    fileList->onListClick = [this](TObject*) { doClick(fileList); };
    fileList->onPostDrawItem = [this](TWinControl*, int index, bool selected, const TRect& rect) {
      drawFileRow(index, selected, rect);
    };
  }
  // sizes in design pixels; the divider's place and the extra width are screen pixels already
  auto g = [](int v) { return os->gp(v); };
  int w = width(), h = height();
  bool plainFolder = option == chooseFolder;
  bool folderOfType = option == chooseFolderOfType;
  int treeW = plainFolder ? g(320) : xdivide - g(4);
  stv->setBounds(g(4), g(40), treeW, std::max(10, h - g(48)));
  split->setBounds(xdivide, g(40), g(4), std::max(10, h - g(48)));
  split->setVisible(!plainFolder);
  newBut->TWinControl::setBounds(g(4), g(20), newBut->width(), g(18));
  newBut->setVisible(allowNewDir && option != openFile);
  int fileLeft = xdivide + g(4);
  int fileW = g(650) - xdivide + (withExtrawidth ? extrawidth : 0);
  int fileTop = g(40);
  bool severalTypes = typeBox->count() > 1;
  typeBox->setVisible(severalTypes && !plainFolder);
  if (severalTypes) {
    int th = typeBox->NaturalHeight();
    typeBox->setBounds(fileLeft, g(40), fileW, th);
    fileTop = g(40) + th + g(20);
  }
  fileList->setBounds(fileLeft, fileTop, fileW, std::max(10, h - fileTop - g(8)));
  fileList->setVisible(!plainFolder);
  fileList->readonly = folderOfType;
  // the path bar is an open's only
  if (option == openFile) {
    if (!pickPath) {
      pickPath = new TpickPath(this);
      pickPath->onresult = [this](TObject*) { doClick(pickPath); };
    }
    pickPath->setBounds(g(4), g(4), w - g(8), g(12));
    pickPath->show();
  } else {
    delete pickPath;
    pickPath = nullptr;
  }
  saveedit->setBounds(fileLeft + fileW - g(200), g(16), g(200), g(20));
  saveedit->setVisible(option == saveFile);
  int rightLeft = fileLeft + fileW + g(4);
  TRect right{rightLeft, g(40), std::max(rightLeft + 1, w - g(4)), std::max(g(40) + 1, h - g(8))};
  pp->setBounds(right.left, right.top, right.width(), right.height());
  pp->setVisible(withPreview && option == openFile);
  tableList->setBounds(right.left, right.top + g(16), right.width(), std::max(1, right.height() - g(16)));
  tableList->setVisible(withtable && option == openFile);
  tableList->setScrollWidth(g(400));
  extraBox = TRect{w - g(16), g(24), w - g(4), g(36)};
}

// the tree stands at the current folder: its row is the selected one
// (here the tree's rows change without a message reaching it, so its scroll bar is set at once)
void Tpick::fillTree() {
  stv->setItemIndex(fillFolderTree(*stv, treeFolders, fpath));
  treeRange();
}

// the request's types with their descriptions; several are offered in the type list, the
// first shown chosen
void Tpick::setTypes(const TfileTypes& fTypes) {
  typeList.clear();
  typeBox->clear();
  if (typeCount(fTypes) < 2) return;
  for (int code = 0; code < 256; ++code)
    if (fTypes.test(static_cast<size_t>(code))) typeList.emplace_back(os->fileDescription(code), code);
  for (const auto& [description, code] : typeList) typeBox->add(description, code);
  typeBox->setItemIndex(0);
}

// the file list's filter, asked for each item: a name with an allowed extension, and a
// bitmap or TIFF of the wanted depth when one is wanted
bool Tpick::doAddFolder(const TSearchRec& item) {
  // a folder is never a file to open, whatever its name: one named like a file of the type
  // ("old.csv") would be taken as that file
  if (item.attr & faDirectory) return false;
  std::string e = lower(extOf(item.name));
  if (e.empty()) return false;   // names without an extension never show
  if (!lfextstr.empty() && lfextstr.find("," + e + ",") == std::string::npos) return false;
  if (wantedBitDepth > 0 && (e == "bmp" || e == "tif")) {
    int32_t w = 0, h = 0, d = 0;
    if (e == "bmp") GetBmpSize(fpath + item.name, w, h, d);
    else GetTifSize(fpath + item.name, w, h, d);
    if (d != wantedBitDepth) return false;
  }
  return true;
}

void Tpick::fillFiles() {
  fileList->clear();
  fileRows_.clear();
  for (const TSearchRec& r : listFolder(fpath))
    if (doAddFolder(r)) {
      fileList->add(r.name, static_cast<int32_t>(fileRows_.size()));
      fileRows_.push_back(r);
    }
}

// the file list's columns: the name as wide as the list less the date's column and 104, the
// size, the type hidden, the date modified; wider than the list, they scroll across
void Tpick::setFileColumns(int nameWidth) {
  fileColumns = {nameWidth, os->gp(80), 0, fileColumns[3]};
  fileList->setScrollWidth(fileColumns[0] + fileColumns[1] + fileColumns[2] + fileColumns[3]);
}

int Tpick::listedFiles() const { return fileList ? fileList->count() : 0; }

// Folders are plain paths here: there are no network paths of two leading backslashes to be
// shown under "NETWORK\", and no shell that must first discover its locations.
void Tpick::setPath(const std::string& folder) {
  try {
    if (folder.empty() || !directoryExists(folder)) return;
    fpath = includeTrailingSlash(folder);
    if (fInitialDir.empty()) fInitialDir = fpath;
    if (!stv || !fileList) return;
    if (pickPath) pickPath->setPath(fpath);
    fileList->setMultiSelect(multiselect);
    fillTree();
    fillFiles();
    fileColumns[3] = os->gp(104);
    setFileColumns(fileList->width() - 104 - os->gp(104));
    if (pp) pp->clearPreview();
    enableOk();
    invalidate();
  } catch (const std::exception& e) {
    log(std::string("setPath failed to set path ") + e.what());
  }
}

void Tpick::enableOk() {
  if (!dlg) return;
  bool ok = false;
  if (option == openFile) ok = fileList && ffiles->count() > 0 && fileList->itemIndex() >= 0;
  else if (option == saveFile) ok = saveedit && !saveedit->gettext().empty();
  else ok = !path().empty();
  dlg->okbut->setEnabled(ok);
}

void Tpick::fileClick() {
  ffiles->clear();
  if (option == openFile && multiselect) {
    for (int i = 0; i < fileList->count(); ++i)
      if (fileList->selected(i)) ffiles->add(fileList->items()[i]);
  }
  if (ffiles->count() == 0 && fileList->itemIndex() >= 0) ffiles->add(fileList->items()[fileList->itemIndex()]);
  if (option == saveFile && ffiles->count() > 0) saveedit->settext((*ffiles)[0]);
  if (withPreview && pp && ffiles->count() > 0) pp->setname(fpath + (*ffiles)[0]);
  if (withtable && tableList && ffiles->count() > 0) {
    tableList->clear();
    ftable.clear();
    std::string f = fpath + (*ffiles)[0];
    TStringList names;
    int type = Tos::getFileType(f);
    if (type == fileXlsx || type == fileGeoPackage) {
      if (type == fileXlsx) getSheets(f, names);
      else gpkgLayers(f, names);
      for (int i = 0; i < names.count(); ++i) tableList->add(names[i], i);
      if (names.count() > 0) {
        tableList->setItemIndex(0);
        ftable = names[0];
      }
    } else {
      tableList->add(os->wd("data", "default table"), defaultTableId);
      tableList->setItemIndex(0);
    }
  }
  invalidate(TRect{0, 0, width(), 24});
  enableOk();
}

void Tpick::doClick(TObject* sender) {
  if (sender == pickPath) {
    setPath(pickPath->getPath());
  } else if (sender == split) {
    // while dragged the divider follows the pointer inside its bounds; let go, it is the divide
    if (split->dragging()) {
      const int x = split->left() + split->dx();
      if (x > os->gp(150) && x < os->gp(400)) split->setBounds(x, split->top(), split->width(), split->height());
    } else {
      setDivider(split->left());
    }
  } else if (sender == stv) {
    int i = stv->itemIndex();
    if (i >= 0) {
      int32_t id = stv->id(i);
      if (id >= 0 && id < static_cast<int32_t>(treeFolders.size())) setPath(treeFolders[static_cast<size_t>(id)]);
    }
  } else if (sender == typeBox) {
    int code = typeBox->getItemId();
    if (code >= 0) {
      setext(Tos::getEXT(code));
      fillFiles();
      invalidate();
    }
  } else if (sender == newBut) {
    newpath = includeTrailingSlash(fpath + os->wd("general", "new sub-directory"));
    createDir(newpath);
    fillTree();
    // once the click is done the panel moves into the new folder and its name is edited in
    // place in the tree; a picker freed meanwhile does nothing
    std::weak_ptr<bool> alive = alive_;
    os->delay(50, [this, alive](TObject*) {
      if (!alive.expired()) editNewFolder();
    });
  } else if (sender == fileList) {
    fileClick();
  } else if (sender == tableList) {
    ftable = tableList->getItemId() == defaultTableId ? std::string() : tableList->text();
  } else if (sender == saveedit && fileList) {
    std::string name = lower(newname(saveedit->gettext()));
    for (int i = 0; i < fileList->count(); ++i) fileList->setSelected(i, lower(fileList->items()[i]) == name);
    fileList->invalidate();
    enableOk();
  }
}

void Tpick::editNewFolder() {
  setPath(newpath);
  for (int i = 0; i < stv->count(); ++i) {
    int32_t k = stv->id(i);
    if (k < 0 || k >= static_cast<int32_t>(treeFolders.size()) || treeFolders[static_cast<size_t>(k)] != newpath) continue;
    stv->scrollIntoView();
    editing = std::make_unique<TfolderNameEdit>(*stv, i, newpath);
    editing->onRenamed = [this](const std::string& renamed) {
      newpath = renamed;
      setPath(renamed);
    };
    break;
  }
}

bool Tpick::selectFromClipboard() {
  std::string t = Application.clipboardText();
  if (t.empty() || !fileList) return false;
  std::string name = t;
  if (t.find('/') != std::string::npos) {
    if (!fileExists(t)) return false;
    setPath(extractFilePath(t));
    name = extractFileName(t);
  } else if (!fileExists(fpath + t)) {
    return false;
  }
  return scrollTo(name);
}

// the item of that name becomes the only selection, the file-list click runs and the list
// scrolls so that the item is the second visible row
bool Tpick::scrollTo(const std::string& name) {
  int found = -1;
  for (int i = 0; i < fileList->count(); ++i) {
    bool match = lower(fileList->items()[i]) == lower(name);
    fileList->setSelected(i, match);
    if (match) found = i;
  }
  if (found < 0) return false;
  fileList->setItemIndex(found);
  fileList->setTopIndex(std::max(0, found - 1));
  fileClick();
  return true;
}

void Tpick::toggleWide() {
  withExtrawidth = !withExtrawidth;
  setBounds(left(), top(), width() + (withExtrawidth ? extrawidth : -extrawidth), height());
  doResize();
  if (fileList) setFileColumns(fileList->width() - fileColumns[3] - 104);
  if (dlg) dlg->reSize();
  if (fileList) fileClick();
  settings().writestring("settings", "show picker wide", withExtrawidth ? "yes" : "no");
  settings().writeInteger("settings", "picker extra width", extrawidth);
  invalidate();
}

// The dialog's pre-show runs again once the dialog's modal run has begun. Then, with the busy
// cursor and the dialog out of sight, the tree is made on the first show, the panel laid out, a
// suggested save name set, and the panel moved to the initial folder; a moment later the tree's
// folder is taken as a click on it, and the dialog shows the panel ready.
// Without an initial folder, or when it is gone, a shell's folder tree would still stand at its
// top and the panel follow it there; this tree holds only the folders of the current path and is
// filled by the move, so the documents folder stands in as that top (else the panel would open
// with no folder to list and none to go to)
void Tpick::doPreShow(TObject* sender) {
  std::weak_ptr<bool> alive = alive_;
  if (sender != this) {
    os->delay(120, [this, alive](TObject*) {
      if (!alive.expired()) doPreShow(this);
    });
    return;
  }
  if (!dlg) return;   // the request ended meanwhile
  const int keepCursor = Application.screenCursor();
  Application.setScreenCursor(crHourGlass);
  setHiddenWhileModal(*dlg, true);
  if (!stv) makeTree();
  doResize();
  if (option == saveFile && !defaultFname.empty()) {
    fInitialDir = extractFilePath(defaultFname);
    defaultPrefix = changeFileExt(extractFileName(defaultFname), "");
    saveedit->settext(defaultPrefix);
  }
  newBut->setVisible(allowNewDir && option != openFile);
  std::string start = fInitialDir.empty() ? specialFolder(TspecialFolder::documents) : fInitialDir;
  if (!directoryExists(start)) start = specialFolder(TspecialFolder::documents);
  setPath(start);
  if (option == openFile) dlg->okbut->setEnabled(false);
  else if (option == saveFile) dlg->okbut->setEnabled(!defaultPrefix.empty());
  TQVdlg* shown = dlg;
  os->delay(100, [this, alive, shown, keepCursor](TObject*) {
    Application.setScreenCursor(keepCursor);
    if (alive.expired() || dlg != shown) return;
    doClick(stv);
    setHiddenWhileModal(*dlg, false);
  });
}

int Tpick::runOwn(int screenx, int screeny, int w, int h) {
  TQVdlg d(nullptr);
  dlg = &d;
  d.setCaption(caption);
  setBounds(0, 0, w, h);
  show();
  buildPanel();
  doResize();
  ffiles->clear();
  d.onPreShow = [this](TObject* sender) { doPreShow(sender); };
  int result = screenx < 0 ? d.showModal(this) : d.showModal(TRect{screenx, screeny, screenx, screeny}, this);
  dlg = nullptr;
  hide();
  return result;
}

bool Tpick::ownOpen(int screenx, int screeny, const std::string& group, const TfileTypes& fTypes) {
  option = openFile;
  std::string exts = typesList(fTypes);
  setext(exts);
  withPreview = !supressPreview;
  for (int code = 0; code < 256; ++code)
    if (fTypes.test(static_cast<size_t>(code)) && !(code == 1 || (code >= 3 && code <= 6))) withPreview = false;
  std::string lx = lower(exts);
  withtable = wantTables && (("," + lx + ",").find(",xlsx,") != std::string::npos || lx == "gpkg");
  if (withtable) multiselect = false;
  buildPanel();
  setTypes(fTypes);
  if (!pickPath) {
    pickPath = new TpickPath(this);
    pickPath->onresult = [this](TObject*) { doClick(pickPath); };
  }
  pickPath->caption = os->wd("general", "current directory");
  int w = os->gp(withPreview ? 932 : withtable ? 832 : 662);
  if (withExtrawidth) w += extrawidth;
  // the panel ends at the right edge of the work area
  if (screenx >= 0) {
    TRect work{0, 0, Application.screenWidth(), Application.screenHeight()};
    for (const TmonitorInfo& m : enumerateMonitors())
      if (m.primary) work = m.workArea;
    if (screenx + w > work.right) w = work.right - screenx;
  }
  if (!defaultFname.empty()) fInitialDir = extractFilePath(defaultFname);
  else if (recent && !recent->getrecent(group).empty() && directoryExists(recent->getrecent(group))) fInitialDir = recent->getrecent(group);
  if (caption.empty()) {
    if (multiselect) caption = os->wd("general", "Choose file or files of type") + " \"" + exts + "\"";
    else if (withtable) caption = os->wd("general", "Choose file and table");
    else caption = os->wd("general", "Choose file of type") + " \"" + exts + "\"";
  }
  if (runOwn(screenx, screeny, w, os->gp(400)) != 1 || ffiles->count() == 0) return false;
  winFname = path() + (*ffiles)[0];
  if (Tos::getFileType(winFname) == fileTiff) {
    int depth = getTiffDepth(winFname);
    if (!(depth == 1 || depth == 8 || depth == 24 || depth == 32)) {
      yo("this TIF sub-format not supported");
      return false;
    }
  }
  recent->setRecent(group, path());
  if (ffiles->count() > 1) {
    recent->addMultifile(group, multiname());
  } else if (!ftable.empty()) {
    recent->add(group, winFname + "[" + ftable + "]");
    if (recent2) recent2->add(winFname, ftable);
  } else {
    recent->add(group, winFname);
    if (recent2) recent2->add(winFname);
  }
  return true;
}

bool Tpick::ownSave(int screenx, int screeny, const std::string& group, const TfileTypes& fTypes) {
  option = saveFile;
  std::string exts = typesList(fTypes);
  setext(exts);
  withPreview = false;
  withtable = false;
  buildPanel();
  setTypes(fTypes);
  if (recent && directoryExists(recent->getrecent(group))) fInitialDir = recent->getrecent(group);
  if (caption.empty())
    caption = os->wd("general", "Select or name new") + " \"" + exts + "\" " + os->wd("general", "file");
  int w = os->gp(662);
  if (withExtrawidth) w += extrawidth;
  if (runOwn(screenx, screeny, w, os->gp(400)) != 1) return false;
  std::string name = newname(saveedit->gettext());
  if (!Tos::IsDirectoryWriteable(path())) {
    errmsg("\"" + path() + "\" can not be written to");
    return false;
  }
  std::string file = path() + name;
  if (!allowOverwrite && !OverwriteOK(screenx, screeny, file)) return false;
  winFname = file;
  ffiles->clear();
  ffiles->add(name);
  recent->setRecent(group, path());
  recent->add(group, file);
  return true;
}

bool Tpick::ownChooseDir(int screenx, int screeny, const std::string& group, int fileType) {
  option = fileType > 0 ? chooseFolderOfType : chooseFolder;
  std::string ext = fileType > 0 ? Tos::getEXT(fileType) : std::string();
  // with a file type the allowed extension becomes that type's; a plain folder keeps them
  if (!ext.empty()) {
    setext(ext);
  }
  withPreview = withtable = false;
  buildPanel();
  setTypes(TfileTypes());
  if (fInitialDir.empty() && !group.empty() && recent && directoryExists(recent->getrecent(group)))
    fInitialDir = recent->getrecent(group);
  if (caption.empty()) {
    caption = fileType > 0 ? os->wd("general", "Choose directory of \"XXX\" files") : os->wd("general", "Choose directory");
    if (size_t x = caption.find("XXX"); x != std::string::npos) caption.replace(x, 3, ext);
  }
  if (runOwn(screenx, screeny, os->gp(fileType > 0 ? 662 : 328), os->gp(400)) != 1) return false;
  if (!group.empty()) recent->setRecent(group, path());
  if (recent2) {
    if (ext.empty()) recent2->add(path());
    else recent2->add(path(), ext);
  }
  return true;
}

void Tpick::paint(TCanvas& c) {
  TQVcontrol::paint(c);
  c.brush.color = dlgColour;
  c.brush.style = TBrushStyle::bsSolid;
  c.fillRect(clientRect());
  if (!stv) return;
  c.font.name = os->ffontname;
  setFontSize(c.font, os->fontsize());
  c.setBkMode(TRANSPARENT);
  c.font.color = clBlack;
  if (fileList->visible()) {
    std::string exts = fextstr.size() > 2 ? fextstr.substr(1, fextstr.size() - 2) : std::string();
    int n = listedFiles();
    std::string t;
    if (exts.empty()) t = std::to_string(n) + " files found";
    else if (n == 0) t = "no \"" + exts + "\" files found";
    else if (n == 1) t = "1 \"" + exts + "\" file found";
    else t = std::to_string(n) + " \"" + exts + "\" files found";
    c.textOut(fileList->left(), fileList->top() - c.textHeight(t) - 2, t);
  }
  if (tableList->visible()) c.textOut(tableList->left(), tableList->top() - 14, os->wd("data", "tables"));
  c.font.color = clBlue;
  if (typeBox->visible()) c.textOut(typeBox->left(), typeBox->top() - 14, os->wd("general", "file type"));
  if (option == saveFile) {
    std::string t = os->wd("general", "filename") + ": " + path();
    while (t.size() > 4 && c.textWidth(t) > saveedit->left() - 8) t = "..." + t.substr(4);
    c.textOut(saveedit->left() - 4 - c.textWidth(t), saveedit->top() + 2, t);
  }
  if (option == chooseFolder || option == chooseFolderOfType)
    c.textOut(os->gp(4), os->gp(6), os->wd("general", "current directory") + ": " + path());
  c.font.name = "Arial";
  c.font.color = clBlack;
  c.brush.color = clWhite;
  c.rectangle(extraBox);
  c.textOut(extraBox.left + 1, extraBox.top - 1, withExtrawidth ? "\u25C4" : "\u25BA");
}
