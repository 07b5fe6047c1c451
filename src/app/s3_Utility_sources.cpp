// The base-map source pop-out of the data-sources list, and the site-list file.
#include "app/s3_Utility.h"

#include "app/s3_dataDownload.h"
#include "app/s3_setUp.h"
#include "basemap/r_baseMap4.h"
#include "basemap/r_download.h"
#include "basemap/r_water.h"
#include "controls/r_edit_button.h"
#include "controls/r_edit_check.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_filebutton.h"
#include "controls/r_edit_input.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_menu.h"
#include "controls/r_edit_pick.h"
#include "controls/r_edit_quick.h"
#include "controls/r_edit_sidemenu.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "project/s3_nfi.h"
#include "raster/r_Font.h"
#include "services/r_base.h"
#include "services/r_base_filekinds.h"
#include "storage/r_csv.h"
#include "storage/r_settings.h"
#include "storage/r_sqlite.h"
#include "terrain3d/r_TerLite.h"

#include <bitset>
#include <charconv>

namespace {
int gp(int v) { return os->gp(v); }

// The inventory in use follows a new inventory or roads file at once. A new inventory
// file drops the roads the inventory had open, so the registered roads are taken again.
void inventoryTakesFile(int type, const std::string& file) {
  // Without an inventory in use there is nothing to switch; the callers register the file
  // themselves.
  if (!nfi) return;
  if (type == baseForestInventory) {
    nfi->setname(file);
    nfi->setroads(getCommonData().getFile(baseForestTracks));
  } else if (type == baseForestTracks) {
    nfi->setroads(file);
  }
}

// One bit for each file kind. The kind must lie within 0 to 255, because bitset::set throws
// std::out_of_range beyond that.
std::bitset<256> typeFilter(int type) {
  std::bitset<256> f;
  f.set(static_cast<size_t>(type));
  return f;
}

// Indexed by the aerial option, in the order of the optionBox entries: tile service, single ECW
// image, directory of images. A change of order has to be made in both places.
const char* aerialText[3] = {
    "You need to specify a URL for a Web Map Tile Server using the RESTFUL protocol that provides aerial "
    "photography. There are a numer of sites publicly available however they are subject to copyright "
    "restrictions. It is your responsibility to ensure that any use of such data complies with any legal "
    "limitiations.",
    "You need to specify an ECW file. Many images are subject to copyright restrictions. It is your "
    "responsibility to ensure that any use of such data complies with any legal limitiations.",
    "You need to specify a directory containing calibrated JPG, TIF, or ECW files. Many images are subject to "
    "copyright restrictions. It is your responsibility to ensure that any use of such data complies with any "
    "legal limitiations."};

// The setting of these types is a whole list of sites, one to a line, where the other types hold a
// single value. Layout, visible controls and the way doTimer stores the edits all depend on it.
bool isSiteList(int type) { return type == baseWms || type == baseXyzTiles; }
// downloadName has a file name for each of these four, which the download button relies on.
bool isDataFile(int type) {
  return type == baseWater || type == baseTerrain || type == baseForestInventory || type == baseForestTracks;
}
// A range test, which holds as long as the tile-server types are numbered consecutively from
// baseOpenMap to baseAerial.
bool isTileServer(int type) { return type >= baseOpenMap && type <= baseAerial; }

// a site's line split at "|" into its three fields
std::array<std::string, 3> siteFields(const std::string& line) {
  // The fields start empty, so missing ones stay empty: "a|b" gives "a", "b" and "". The third
  // takes the rest of the line, bars included: "a|b|c|d" ends with "c|d".
  std::array<std::string, 3> f;
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    size_t bar = i < 2 ? line.find('|', at) : std::string::npos;
    f[static_cast<size_t>(i)] = line.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
    if (bar == std::string::npos) break;
    at = bar + 1;
  }
  return f;
}

// a field of a site's line: bars and line breaks would split the line, so they become blanks
std::string siteField(std::string s) {
  for (char& c : s)
    if (c == '|' || c == '\r' || c == '\n') c = ' ';
  return s;
}

bool wholeNumber(const std::string& text, int& value) {
  std::string t = Tos::Trim(text);
  if (t.empty()) return false;
  // The number must use up the whole trimmed text: " 30 " gives 30, while "30 days" stops at the
  // blank and is refused. A number too large for int is refused too.
  auto r = std::from_chars(t.data(), t.data() + t.size(), value);
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}
}  // namespace

// ============================================================================ site-list file

std::string siteListText(const std::vector<std::string>& sites) {
  // Inner quotes are doubled: a field written with a lone quote inside its enclosing quotes
  // would not read back as it was written (a name holding a quote and a comma split in two).
  std::string text = "name,url,copyright\r\n";
  for (const std::string& s : sites) {
    auto f = siteFields(s);
    // All three fields are written even when empty, so the site "A||" comes back from readSiteList
    // as "A||".
    text += csv::field(f[0], true) + "," + csv::field(f[1], true) + "," + csv::field(f[2], true) + "\r\n";
  }
  return text;
}

// The caller's list is emptied first, not added to, so a refused file hands back no sites along
// with the reason.
bool readSiteList(const std::string& text, std::vector<std::string>& sites, std::string& why) {
  sites.clear();
  why.clear();
  // Either line-break character ends the header, so files with CR LF and with LF alone are both
  // accepted.
  size_t end = text.find_first_of("\r\n");
  std::string header = text.substr(0, end);
  if (header != "name,url,copyright") {
    why = "invalid file header: " + header;
    return false;
  }
  // A header with nothing after it is a valid list without sites. The return also guards the
  // substr below, which would throw for npos.
  if (end == std::string::npos) return true;
  bool unclosed = false;
  auto records = csv::parse(std::string_view(text).substr(end), &unclosed);
  if (unclosed) {
    why = "invalid file: a quoted field is not closed";
    return false;
  }
  for (const auto& r : records) {
    // The parsed text begins with the line break that ended the header, so an empty first record
    // can turn up; it is skipped like any blank line.
    if (r.empty() || (r.size() == 1 && Tos::Trim(r[0]).empty())) continue;
    // Short records are filled up with empty fields, and fields beyond the third are dropped. The
    // name "A|B" with the URL "u" gives "A B|u|", so a bar in a name cannot shift the URL.
    std::string line = siteField(r[0]) + "|" + siteField(r.size() > 1 ? r[1] : "") + "|" +
                       siteField(r.size() > 2 ? r[2] : "");
    sites.push_back(line);
  }
  return true;
}

// ============================================================================ TsourcePopout

TsourcePopout::TsourcePopout(TWinControl* owner) : TsideAutoPopOut(owner) {
  TWinControl::setBounds(0, 0, gp(800), gp(300));
  hide();
  // One handler for all the controls: the three text edits lead to a delayed commit, the others
  // act at once.
  auto clicked = [this](TObject* s) { doClick(s); };
  edit = std::make_unique<Tedit>(this);
  edit->onChange = clicked;
  nameedit = std::make_unique<Tedit>(this);
  nameedit->onChange = clicked;
  copyEdit = std::make_unique<Tedit>(this);
  copyEdit->onChange = clicked;
  ww = std::make_unique<TwordWrapLite>();
  dayEdit = std::make_unique<Tedit>(this);
  dayEdit->onChange = clicked;
  // The shapefile filter is a starting value; doPreshow sets the filter and default extension for
  // the layer type at each showing.
  openBut = std::make_unique<TopenFileButton>(this, typeFilter(fileShapefile), fileShapefile, "basemap");
  openBut->onResult = clicked;
  importBut = std::make_unique<TopenFileButton>(this, typeFilter(fileCsv), fileCsv, "csv");
  importBut->setCaption("Import list of sites");
  importBut->onResult = clicked;
  exportBut = std::make_unique<TsaveFileButton>(this, typeFilter(fileCsv), fileCsv, "csv");
  exportBut->setCaption("Export list of sites");
  exportBut->onResult = clicked;
  listBox = std::make_unique<TlistBox>(this);
  listBox->onListClick = clicked;
  listBox->onPostDrawItem = [this](TWinControl*, int index, bool selected, const TRect& rect) {
    TCanvas& c = listBox->raster().canvas();
    c.brush.color = selected ? os->selColour : TColor(clWhite);
    c.brush.style = TBrushStyle::bsSolid;
    c.fillRect(rect);
    c.font.color = selected ? TColor(clWhite) : TColor(clBlack);
    c.setBkMode(TRANSPARENT);
    dodrawItem(c, index, rect);
  };
  downBut = std::make_unique<Tbutton>(this);
  downBut->setCaption("Download and install");
  downBut->onClick = clicked;
  delBut = std::make_unique<Tbutton>(this);
  delBut->setCaption("Delete");
  delBut->onClick = clicked;
  newBut = std::make_unique<Tbutton>(this);
  newBut->setCaption("New");
  newBut->onClick = clicked;
  optionBox = std::make_unique<TcomboBox>(this);
  // The positions 0 to 2 are the option numbers that updateButtons, doTimer and aerialText go by.
  optionBox->add("Use Web Map Tile Service (WMTS)", 0);
  optionBox->add("Use single ECW image", 1);
  optionBox->add("Use directory of image tiles (jpg,tiff, or ecw)", 2);
  optionBox->onChange = clicked;
  dirBut = std::make_unique<TquickButton>(this);
  dirBut->setCaption("Choose directory of files");
  // The ids are file kinds; doClick gets the chosen one as resultId and turns it into the
  // extension stored with the directory.
  dirBut->root->add("Enhanced Compression Wavelet (*.ecw)", fileEcw);
  dirBut->root->add("Tagged Image File Format (*.tif)", fileTiff);
  dirBut->root->add("JPEG Image (*.jpg)", fileJpeg);
  dirBut->onresult = clicked;
  wmtsBut = std::make_unique<TquickButton>(this);
  wmtsBut->setCaption("Use predefined WMTS site");
  {
    TStringList sites;
    sites.setText(getCommonData().getFile(baseXyzTiles));
    for (int i = 0; i < sites.count(); ++i)
      wmtsBut->root->add(siteFields(sites[i])[0], i);
    wmtsBut->setEnabled(wmtsBut->root->count() > 0);
  }
  wmtsBut->onresult = clicked;
  // The same pop-out serves all the items of the list, so its contents are set up afresh each time
  // it is shown.
  onShow = [this](TObject* s) { doPreshow(s); };
  onResize = [this](TWinControl*) { doResize(); };
}

TsourcePopout::~TsourcePopout() {
  // a pending commit is dropped with the pop-out
  timer.reset();
  // The handler uses members of this pop-out, which are gone by the time the base class is
  // destroyed.
  onShow = nullptr;
}

// Looked up at each call from the item the pop-out currently belongs to, so the answer changes
// when another item opens it.
int32_t TsourcePopout::type() const { return smi ? static_cast<int32_t>(smi->id) : 0; }

std::string TsourcePopout::tileCacheFile(int type) {
  // Types other than the three named fall to "aerial", so callers must pass a tile-server type.
  // The folder is joined without a separator and has to end in one.
  const char* name = type == baseOpenMap ? "openmap"
                     : type == baseOsm ? "osm"
                     : type == baseOsmNoLabels ? "osm-nolabels"
                                               : "aerial";
  return tileCacheFolder() + name + ".db";
}

int TsourcePopout::maxTileAge(int type) {
  const std::string f = tileCacheFile(type);
  // A missing file, table or value gives 1000 days. The file is tested first, so no database is
  // opened for a cache that does not exist yet.
  if (!Tos::FileExists(f)) return 1000;
  TliteDB db;
  db.setfile(f);
  if (!db.tableExists("settings")) return 1000;
  return r_settings::settings().readInt(db, "tiles", "max age", 1000);
}

// doClick uses the name twice: as the end of the download address and as the name of the target in
// the common data folder.
std::string TsourcePopout::downloadName(int type) {
  switch (type) {
    case baseWater: return "GBwater.db";
    case baseTerrain: return "GBterrain.terDb";
    case baseForestInventory: return "nfi.zip";
    case baseForestTracks: return "nf_roads.zip";
    default: return "";
  }
}

// Called after the pop-out has filled the edits itself, since a change in them can start the
// commit timer. The timer is made at the first change, hence the null test.
void TsourcePopout::stopCommit() {
  if (timer) timer->setEnabled(false);
}

// Without a valid selection the result is two bars, which siteFields splits into three empty
// strings, so listClick empties the edits.
std::string TsourcePopout::selectedLine() const {
  int i = listBox->itemIndex();
  return i >= 0 && i < listBox->count() ? listBox->items()[i] : std::string("||");
}

void TsourcePopout::doPreshow(TObject*) {
  // doTimer looks up the type when it fires, so a commit still pending from the last item would be
  // stored under this one.
  stopCommit();
  const int t = type();
  const std::string s = getCommonData().getFile(t);
  listBox->clear();
  // the edit is shown again for every item but the guide map's: hidden by that item, it would
  // stay hidden for the file and address items opened after it
  edit->setVisible(t != baseGuideMap);
  if (isSiteList(t)) {
    TStringList lines;
    lines.setText(s);
    for (int i = 0; i < lines.count(); ++i)
      listBox->add(lines[i], i);
    if (listBox->count() > 0) {
      listBox->setItemIndex(0);
      listClick();
    }
  } else if (t >= 51 && t <= 53) {
    dayEdit->settext(std::to_string(maxTileAge(t)));
    edit->settext(s);
  } else if (t == baseAerial) {
    // The aerial setting shows its option by its own text: "dir=" means a directory, "file=" a
    // single image, and other text, or none, a tile service. "file=a.ecw" gives option 1 and shows
    // "a.ecw".
    int option = 0;
    std::string shown = s;
    if (s.find("dir=") != std::string::npos) {
      option = 2;
    } else if (s.find("file=") != std::string::npos) {
      option = 1;
      shown = s.substr(s.find('=') + 1);
    }
    optionBox->setIndex(option);
    // For a directory the edit is hidden, and paint writes the path below the directory button
    // instead.
    if (option != 2) edit->settext(shown);
    dayEdit->settext(std::to_string(maxTileAge(baseAerial)));
  } else if (t == baseGuideMap) {
    listBox->add("none", 0);
    listBox->add("Open Street Map", baseOsm);
    listBox->add("Ordnance Survey Open Map", baseOpenMap);
    // The setting holds the text of the row, so the match is by text; a text not found selects row
    // 0, "none".
    int at = 0;
    for (int i = 0; i < listBox->count(); ++i)
      if (listBox->items()[i] == s) at = i;
    listBox->setItemIndex(at);
  } else {
    edit->settext(s);
  }
  // the edits above are the pop-out's own: no commit is due for them
  stopCommit();
  // Visibility is set by type here, and updateButtons then narrows it for the aerial option, so
  // that call has to come after these lines.
  const bool data = isDataFile(t);
  openBut->setVisible(data || t == baseAerial);
  downBut->setVisible(data);
  openBut->fname.clear();
  for (TWinControl* c : {static_cast<TWinControl*>(optionBox.get()), static_cast<TWinControl*>(dirBut.get()),
                         static_cast<TWinControl*>(wmtsBut.get())})
    c->setVisible(t == baseAerial);
  for (TWinControl* c : {static_cast<TWinControl*>(nameedit.get()), static_cast<TWinControl*>(copyEdit.get()),
                         static_cast<TWinControl*>(delBut.get()), static_cast<TWinControl*>(newBut.get()),
                         static_cast<TWinControl*>(importBut.get()), static_cast<TWinControl*>(exportBut.get())})
    c->setVisible(isSiteList(t));
  dayEdit->setVisible(isTileServer(t));
  listBox->setVisible(isSiteList(t) || t == baseGuideMap);
  int chooser = t == baseWater ? fileDb : t == baseTerrain ? fileTerrainDb : t == baseAerial ? fileEcw : fileShapefile;
  openBut->setF(typeFilter(chooser));
  openBut->defaultext = chooser;
  if (t != baseAerial)
    openBut->setCaption(t == baseWater     ? "...or browse for file (*.db)"
                        : t == baseTerrain ? "...or browse for file (*.terdb)"
                                           : "...or browse for file (*.shp)");
  height_ = isSiteList(t) ? 280 : t == baseAerial ? 205 : 100;
  TWinControl::setBounds(left(), top(), width(), gp(height_));
  updateButtons();
  // laid out for the item even when its height is the last item's, so that no control of
  // this item is left where another item's layout put it
  doResize();
  invalidate();
}

// Brings the controls into line with the selection or the aerial option and leaves the setting
// alone. desc is emptied first, so the aerial explanation does not carry over to another type.
void TsourcePopout::updateButtons() {
  desc.clear();
  const int t = type();
  if (isSiteList(t)) {
    const bool sel = listBox->itemIndex() >= 0;
    edit->setenabled(sel);
    nameedit->setenabled(sel);
    copyEdit->setenabled(sel);
    delBut->setEnabled(sel);
    exportBut->setEnabled(listBox->count() > 0);
  } else if (t == baseAerial) {
    // Must be 0 to 2, as it indexes aerialText; doPreshow sets it before calling here.
    const int option = optionBox->itemIndex();
    edit->setVisible(option <= 1);
    wmtsBut->setVisible(option == 0);
    openBut->setVisible(option == 1);
    dirBut->setVisible(option == 2);
    dayEdit->setenabled(option == 0);
    desc = aerialText[option];
  }
}

void TsourcePopout::listClick() {
  const int t = type();
  const std::string line = selectedLine();
  if (t == baseGuideMap) {
    // There is nothing to type for the guide map, so the chosen row is stored at once, without the
    // timer.
    getCommonData().setFile(99, line);
    return;
  }
  auto f = siteFields(line);
  nameedit->settext(f[0]);
  edit->settext(f[1]);
  copyEdit->settext(f[2]);
  // Filling the edits can start the timer; stopping it keeps a mere selection from being committed
  // as a change.
  stopCommit();
  updateButtons();
}

void TsourcePopout::commitDays() {
  int days = 0;
  const int t = type();
  // Unfinished text such as "" or "3x" is ignored, and the age stored before stays in force.
  if (!wholeNumber(dayEdit->gettext(), days)) return;
  const std::string f = tileCacheFile(t);
  // The age is kept in the cache database itself, so it can be set before that database exists:
  // folder and table are made when missing. maxTileAge reads the same "tiles" and "max age".
  forceDirectories(extractFilePath(f));
  TliteDB db;
  db.setfile(f);
  db.ExecSQL("CREATE TABLE IF NOT EXISTS \"settings\" (\"group\" TEXT, \"key\" TEXT, \"value\" TEXT, \"blob\" BLOB)");
  r_settings::settings().writestring(db, "tiles", "max age", std::to_string(days));
  db.close();
}

void TsourcePopout::doClick(TObject* sender) {
  const int t = type();
  if (sender == edit.get() || sender == nameedit.get() || sender == copyEdit.get()) {
    if (!timer) {
      timer = std::make_unique<TTimer>();
      timer->onTimer = [this](TTimer*) { doTimer(); };
    }
    // Restarting makes the 500 milliseconds count from the latest change, so a word typed without
    // a pause is stored once and not letter by letter. The three edits share the timer because
    // doTimer reads them together.
    timer->setEnabled(false);
    timer->setInterval(500);
    timer->setEnabled(true);
  } else if (sender == dayEdit.get()) {
    commitDays();
  } else if (sender == downBut.get()) {
    const std::string name = downloadName(t);
    const std::string folder = TsetUpDlg::downloadFolder();
    os->MakeDirectory(os->commonDataDir);
    std::string f = doDownload(folder + name, includeTrailingSlash(os->commonDataDir) + name);
    // After a failed download the edit and the registered file stay as they were.
    if (f.empty()) return;
    // The path returned is shown and registered, not the target: for the zipped data sets the file
    // to use is a shapefile. It is stored directly, so no commit is left pending.
    edit->settext(f);
    stopCommit();
    getCommonData().setFile(t, f);
  } else if (sender == openBut.get()) {
    std::string f = openBut->filename();
    if (f.empty()) return;
    // Checked before anything is changed, so a refused file leaves the edit and the setting as
    // they were.
    if (t == baseWater && !validWaterFile(f)) return;
    if (t == baseTerrain && !validTerLite(f)) return;
    inventoryTakesFile(t, f);
    edit->settext(f);
    stopCommit();
    // The "file=" mark is what tells doPreshow that a single image is in use; the edit shows the
    // bare path.
    getCommonData().setFile(t, t == baseAerial ? "file=" + f : f);
  } else if (sender == optionBox.get()) {
    edit->settext("");
    // the cleared edit is not committed: its commit could land after a file or folder chosen
    // for the new option and wipe it
    stopCommit();
    updateButtons();
    // the explanation of the option chosen is painted below the controls, where no control's
    // own repaint reaches: without this the old option's text stays under the new option
    invalidate();
  } else if (sender == dirBut.get()) {
    const int fileType = dirBut->resultId;
    if (fileType <= 0) return;
    const std::string ext = Tos::getEXT(fileType);
    Tpick pick(this);
    if (!pick.chooseDir(dirBut.get(), fileType, ext)) return;
    // The setting names the image kind and the directory together: the extension, then " dir=",
    // then the path with its closing slash.
    getCommonData().setFile(t, ext + " dir=" + includeTrailingSlash(pick.path()));
    invalidate();
  } else if (sender == wmtsBut.get()) {
    TStringList sites;
    sites.setText(getCommonData().getFile(baseXyzTiles));
    const int i = wmtsBut->resultId;
    // the entries were made with the pop-out: a site deleted from the list since then has no
    // line to take, and reading past the list's end would throw out of the click
    if (i < 0 || i >= sites.count()) return;
    // The address is copied out of the site, so later changes to the site list do not alter the
    // aerial setting.
    getCommonData().setFile(t, siteFields(sites[i])[1]);
    edit->settext(getCommonData().getFile(t));
    stopCommit();
  } else if (sender == newBut.get()) {
    // The row has the name "new" and two empty fields; listClick puts it into the edits, ready for
    // typing.
    listBox->setItemIndex(listBox->add("new||", listBox->count()));
    listClick();
  } else if (sender == delBut.get()) {
    int i = listBox->itemIndex();
    std::vector<std::string> rest;
    for (int k = 0; k < listBox->count(); ++k)
      if (k != i) rest.push_back(listBox->items()[k]);
    listBox->clear();
    for (const std::string& line : rest) listBox->add(line, listBox->count());
    // The selection stays at the same position, now the next site, or moves to the new last row.
    // Deleting row 2 of rows 0 to 2 gives min(2, 1) = 1. An emptied list gives -1, and listClick
    // then clears the edits.
    listBox->setItemIndex(listBox->count() == 0 ? -1 : std::min(i, listBox->count() - 1));
    listBox->invalidate();
    listClick();
  } else if (sender == listBox.get()) {
    listClick();
  } else if (sender == exportBut.get()) {
    if (!exportBut->filename().empty()) exportSites(exportBut->filename());
  } else if (sender == importBut.get()) {
    if (!importBut->filename().empty()) importSites(importBut->filename());
  }
}

void TsourcePopout::exportSites(const std::string& file) {
  std::vector<std::string> sites;
  for (int i = 0; i < listBox->count(); ++i) sites.push_back(listBox->items()[i]);
  if (!writeFileAtomic(file, siteListText(sites))) {
    errmsg("The list of sites was not written to " + file + ".");
    return;
  }
  done();
}

void TsourcePopout::importSites(const std::string& file) {
  // a file that cannot be read has no header line: it is refused as any other without one
  std::string bytes;
  if (!readFileBytes(file, bytes)) bytes.clear();
  std::vector<std::string> sites;
  std::string why;
  // Read into a separate list first, so a refused file leaves the rows on show untouched.
  if (!readSiteList(csv::decodeFileText(bytes), sites, why)) {
    yo(why);
    return;
  }
  if (sites.empty()) return;
  // The sites are added after the present rows, without a test for duplicates: a site already
  // listed appears twice.
  for (const std::string& s : sites) listBox->add(s, listBox->count());
  listBox->setItemIndex(0);
  listBox->invalidate();
  listClick();
}

void TsourcePopout::doTimer() {
  // stopped, not freed: this may run inside the timer's own callback
  if (timer) timer->setEnabled(false);
  const int t = type();
  if (!isSiteList(t)) {
    // Outside the site lists the edit holds the whole setting, except for the "file=" mark put in
    // front for a single aerial image.
    const std::string text = edit->gettext();
    getCommonData().setFile(t, t == baseAerial && optionBox->itemIndex() == 1 ? "file=" + text : text);
    return;
  }
  const int i = listBox->itemIndex();
  if (i < 0 || i >= listBox->count()) return;
  // All three edits go back into the selected row, passed through siteField so that the row keeps
  // exactly two bars.
  listBox->items().setString(i, siteField(nameedit->gettext()) + "|" + siteField(edit->gettext()) + "|" +
                                   siteField(copyEdit->gettext()));
  listBox->invalidate();
  std::string lines;
  // The whole list is stored as one setting, with a line feed between rows and none at the end;
  // doPreshow splits it into rows again.
  for (int k = 0; k < listBox->count(); ++k) lines += (k ? "\n" : "") + listBox->items()[k];
  getCommonData().setFile(t, lines);
}

std::string TsourcePopout::doDownload(const std::string& url, const std::string& target) {
  const int t = type();
  // The download runs before this method returns, so the hourglass is set and the pop-out
  // repainted first.
  setCursor(crHourGlass);
  repaint();
  TdataSetDownload request;
  request.url = url;
  request.target = target;
  if (t == baseWater) {
    request.valid = [](const std::string& f) { return validWaterFile(f); };
    // the water database in use lets go of its file while the new one takes its place
    request.around = [target](bool after) {
      if (!GBwater) return;
      if (!after) GBwater->changeFile("");
      else GBwater->changeFile(target);
    };
  } else if (t == baseTerrain) {
    request.valid = [](const std::string& f) { return validTerLite(f); };
    request.around = [target](bool after) {
      if (!GBter) return;
      if (!after) GBter->setFname("");
      else GBter->setFname(target);
    };
  }
  // the inventory lets go of its files while the folder they lie in is replaced, and takes
  // the new shapefile afterwards (or, when none came, the one still registered)
  bool inventoryLetGo = false;
  if ((t == baseForestInventory || t == baseForestTracks) && nfi)
    request.around = [t, &inventoryLetGo](bool after) {
      // Acts on the call before the exchange alone. Reopening waits until installDataSet has
      // returned, because its result is the path to open.
      if (after || !nfi) return;
      if (t == baseForestInventory) nfi->setname("");
      else nfi->setroads("");
      // Stays false when the installation ends before this call, and the inventory is then left as
      // it is.
      inventoryLetGo = true;
    };
  std::string why;
  std::string result = installDataSet(request, why);
  if (inventoryLetGo) inventoryTakesFile(t, result.empty() ? getCommonData().getFile(t) : result);
  setCursor(crDefault);
  // a failed or aborted download changes nothing; why is kept in the run log
  if (result.empty()) log("** data sources: " + why);
  return result;
}

void TsourcePopout::doResize() {
  // The places common to several types are set first, and the branch for the type then overrides
  // them, so the order matters.
  const int L = gp(8), w = width(), h = height(), t = type();
  edit->setBounds(L, gp(40), w - 2 * L, gp(20));
  downBut->setBounds(L, gp(68), downBut->width(), gp(20));
  openBut->setCaption("... or choose file");
  openBut->setBounds(L + downBut->width() + gp(4), gp(68), openBut->width(), gp(20));
  if (isSiteList(t)) {
    nameedit->setBounds(gp(100), gp(24), gp(200), gp(20));
    edit->setBounds(gp(100), gp(48), w - gp(100) - gp(8), gp(20));
    copyEdit->setBounds(gp(100), gp(72), w - gp(100) - gp(8), gp(20));
    newBut->setBounds(gp(100), gp(106), newBut->width(), gp(20));
    delBut->setBounds(newBut->left() + newBut->width() + gp(4), gp(106), delBut->width(), gp(20));
    // Unscaled, with a height of 280, this is 252: the list runs from 130 to 252 and the two file
    // buttons from 256 to 276.
    const int listBottom = h - gp(28);
    listBox->setbounds(gp(100), gp(130), w - gp(100) - gp(8), listBottom - gp(130));
    importBut->setBounds(gp(100), listBottom + gp(4), importBut->width(), gp(20));
    exportBut->setBounds(importBut->left() + importBut->width() + gp(4), listBottom + gp(4), exportBut->width(),
                         gp(20));
  } else if (t >= 51 && t <= 53) {
    dayEdit->setBounds(gp(160), h - gp(30), gp(45), gp(20));
  } else if (t == baseAerial) {
    optionBox->setBounds(gp(60), gp(32), w - gp(60) - gp(8), gp(20));
    // moved to x 60 at the width it has at x 8, the edit would run past the pop-out's right
    // edge, its end and caret hidden: it ends 8 from that edge as the option box does
    edit->setBounds(gp(60), gp(60), w - gp(60) - gp(8), gp(20));
    // The directory button shares its place with the edit, and the ECW button below shares one
    // with the predefined sites; updateButtons shows at most one of each pair.
    dirBut->setBounds(gp(60), gp(60), dirBut->width(), gp(20));
    wmtsBut->setBounds(gp(60), gp(88), wmtsBut->width(), gp(20));
    openBut->setCaption("Choose ECW file");
    openBut->setBounds(gp(60), gp(88), openBut->width(), gp(20));
    dayEdit->setBounds(gp(160), gp(116), gp(45), gp(20));
  } else if (t == baseGuideMap) {
    listBox->setbounds(L, gp(24), w - 2 * L, listBox->NaturalHeight());
  }
}

void paintPopoutFrame(TCanvas& c, const TRect& client, const std::string& title, int titleTop) {
  c.brush.color = dlgColour;
  c.brush.style = TBrushStyle::bsSolid;
  c.fillRect(client);
  c.pen.color = RGB(128, 128, 128);
  // The clear brush lets rectangle draw the border alone, over the background already filled.
  c.brush.style = TBrushStyle::bsClear;
  c.rectangle(client.left, client.top, client.right, client.bottom);
  c.setBkMode(TRANSPARENT);
  c.font.name = os->ffontname;
  c.font.color = clBlack;
  setFontSize(c.font, os->fontsize(11.0));
  c.font.styles = fsBold;
  c.setTextAlign(TA_LEFT | TA_TOP);
  c.textOut(gp(8), titleTop, title);
  // Size and style go back to plain, because both pop-outs write their labels with the font as it
  // is left here.
  setFontSize(c.font, os->fontsize());
  c.font.styles = 0;
}

void TsourcePopout::paint(TCanvas& c) {
  const int t = type();
  paintPopoutFrame(c, clientRect(), BaseTypeName(t), gp(8));
  auto leftOf = [&](TWinControl* ctl, const std::string& text) {
    // The text ends 4 before the control. Left alignment is set back afterwards because the
    // textOut calls outside this lambda count on it.
    c.setTextAlign(TA_RIGHT | TA_TOP);
    c.textOut(ctl->left() - gp(4), ctl->top() + gp(3), text);
    c.setTextAlign(TA_LEFT | TA_TOP);
  };
  if (dayEdit->visible()) {
    leftOf(dayEdit.get(), "refresh tiles more than");
    c.textOut(dayEdit->left() + dayEdit->width() + gp(4), dayEdit->top() + gp(3), "days old");
  }
  if (isSiteList(t)) {
    leftOf(edit.get(), "URL");
    leftOf(nameedit.get(), "name");
    leftOf(copyEdit.get(), "copyright text");
  } else if (t == baseAerial) {
    const std::string s = getCommonData().getFile(baseAerial);
    if (s.find("dir=") != std::string::npos) {
      c.textOut(dirBut->left(), dirBut->top() + dirBut->height() + gp(4), s.substr(s.find('=') + 1));
    } else {
      leftOf(edit.get(), "URL");
      leftOf(optionBox.get(), "option");
    }
  } else {
    c.textOut(edit->left(), edit->top() - gp(16), t >= 51 && t <= 53 ? "URL" : "Filename");
  }
  // Filled for aerial photography alone. Unscaled, the text starts at 205 - 60 = 145, below the
  // days field, which ends at 136.
  if (!desc.empty()) {
    ww->canvas = &c;
    ww->fwidth = width() - gp(50);
    ww->setvalue(desc);
    ww->draw(gp(25), height() - gp(60));
  }
}

void TsourcePopout::dodrawItem(TCanvas& c, int index, const TRect& rect) {
  const std::string& line = listBox->items()[index];
  const int y = rect.top + (rect.bottom - rect.top - c.textHeight("Ag")) / 2;
  c.setTextAlign(TA_LEFT | TA_TOP);
  if (type() == 99) {
    c.textOut(rect.left + 4, y, line);
    return;
  }
  auto f = siteFields(line);
  // Four edges bound three columns. In a list 692 wide the columns are 150, 400 and 142 wide,
  // unscaled.
  const int cols[4] = {rect.left, rect.left + gp(150), rect.left + gp(550), rect.right};
  for (int i = 0; i < 3; ++i) {
    // intersectClipRect can only narrow the clip, so it is restored after each column; otherwise
    // the second column would be cut with the first and nothing of it would show.
    const int saved = c.saveDC();
    c.intersectClipRect(cols[i], rect.top, cols[i + 1], rect.bottom);
    c.textOut(cols[i] + 4, y, f[static_cast<size_t>(i)]);
    c.restoreDC(saved);
  }
}
