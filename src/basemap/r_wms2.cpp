#include "basemap/r_wms2.h"

#include "basemap/r_Http.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "platform/p_http.h"
#include "platform/p_imageio.h"
#include "raster/r_base_bitmap.h"
#include "services/r_base_ini.h"
#include "storage/r_xmlLite.h"

#include <algorithm>
#include <cmath>

namespace {

std::string tempFolder() { return programTempFolder(); }

double number(const std::string& s) {
  double d = 0;
  return Tos::StrToDoubleUK(Tos::Trim(s), d) ? d : 0;
}

bool boxesIntersect(double ax1, double ay1, double ax2, double ay2, double bx1, double by1, double bx2, double by2) {
  return std::max(ax1, ax2) >= std::min(bx1, bx2) && std::min(ax1, ax2) <= std::max(bx1, bx2) &&
         std::max(ay1, ay2) >= std::min(by1, by2) && std::min(ay1, ay2) <= std::max(by1, by2);
}

TCanvas* viewCanvas(Tview& view) {
  if (view.canvas) return view.canvas;
  if (view.fbm24) return &view.fbm24->cv();
  if (view.fbm) return &view.fbm->canvas();
  return nullptr;
}

std::string noDecimals(double v) { return Tos::DoubleToStrUK(0, v); }

}  // namespace

// ---------------------------------------------------------------- layers

TwmsLayer2::TwmsLayer2(Twms2* owner, TwmsLayer2* parent) : wms(owner), fparent(parent) {
  if (parent) {
    level = parent->level + 1;
    dropIn = parent->dropIn;
    dropOut = parent->dropOut;
    projections = parent->projections;
  }
}

TwmsLayer2::~TwmsLayer2() = default;

std::string TwmsLayer2::fullTitle() const {
  std::string s = title;
  for (const TwmsLayer2* p = fparent; p && p->fparent; p = p->fparent) s = p->title + "|" + s;
  return s;
}

bool TwmsLayer2::bounds(const std::string& projection, double& x1, double& y1, double& x2, double& y2) const {
  const TwmsLayer2* top = this;
  while (top->fparent) top = top->fparent;
  for (const auto& [name, p] : top->projections)
    if (name == projection) {
      x1 = p.minx;
      y1 = p.miny;
      x2 = p.maxx;
      y2 = p.maxy;
      return p.minx != p.maxx;
    }
  return false;
}

// ---------------------------------------------------------------- Twms2

Twms2::Twms2() : fimage(std::make_unique<TwmsImage2>(this)) {}
Twms2::~Twms2() { clear(); }

void Twms2::clear() {
  flayerNames.clear();
  root.reset();
  fhitable = false;
}

TwmsLayer2* Twms2::getItem(int index) const {
  if (index < 0 || index >= static_cast<int>(flayerNames.size())) return nullptr;
  return flayerNames[static_cast<size_t>(index)].second;
}

int Twms2::LayerFromTitle(const std::string& t) const {
  for (size_t i = 0; i < flayerNames.size(); ++i)
    if (flayerNames[i].second->title == t) return static_cast<int>(i);
  return -1;
}

void Twms2::setUrl(const std::string& value) {
  std::string rest = value;
  std::string url = Tos::GetnextEx(rest, '?', true);
  fparam = rest;
  setCapabilities(url, "");
}

void Twms2::setCapabilities(const std::string& url, const std::string& str) {
  fhttp.reset();
  furl = url.rfind("http", 0) == 0 ? url : "http://" + url;
  size_t q = furl.find('?');
  if (q == std::string::npos) furl += "?";
  else if (q != furl.size() - 1 && furl.back() != '&') furl += "&";
  fhttp = std::make_unique<Thttp>();
  clear();
  std::string file = tempFolder() + "wms.txt";
  // an old document must never stand in for a fetch that failed
  deleteFile(file);
  if (!str.empty()) {
    writeFileAtomic(file, str);
  } else {
    std::string request = furl + (fparam.empty() ? std::string("SERVICE=WMS&REQUEST=GetCapabilities") : fparam);
    fhttp->slow = true;
    if (!fhttp->saveimage(request, file)) ::log("wms capabilities failed " + maskUrlKeys(request));
  }
  if (fileExists(file)) setCapabilities(file);
}

void Twms2::setCapabilities(const std::string& filename) {
  clear();
  root = std::make_unique<TwmsLayer2>(this, nullptr);
  TxmlLite x;
  try {
    x.setname(filename);
  } catch (const std::exception&) {
    return;
  }
  std::string s;
  bool capability = false;
  while (!capability && x.readNext(s)) {
    if (x.xmlType() != TxmlLite::xmlStart) continue;
    std::string path = x.dotLevel(2);
    if (path == "Service.Title" || path == "Service.Abstract") {
      std::string text;
      if (x.readNext(text) && x.xmlType() == TxmlLite::xmlText) (path == "Service.Title" ? title : description) = text;
      continue;
    }
    if (s.rfind("<WMS_Capabilities", 0) == 0 || s.rfind("<WMT_MS_Capabilities", 0) == 0)
      fversion = x.getAttValue("version");
    if (s == "<Capability>" || x.tag() == "Capability") capability = true;
  }
  while (x.readNext(s)) {
    if (x.xmlType() == TxmlLite::xmlStart && s.rfind("<Layer", 0) == 0) readLayer(x, root.get(), s);
    else if (x.xmlType() == TxmlLite::xmlEnd) x.setTag("");
  }
}

void Twms2::readLayer(TxmlLite& x, TwmsLayer2* parent, const std::string& startTag) {
  parent->items.push_back(std::make_unique<TwmsLayer2>(this, parent));
  TwmsLayer2* layer = parent->items.back().get();
  if (startTag.find("queryable") != std::string::npos) {
    layer->queryable = true;
    fhitable = true;
  }
  int top = x.currentLevel();
  bool scaleRead = false;
  std::string s;
  while (x.readNext(s)) {
    int type = x.xmlType();
    if (type == TxmlLite::xmlEnd && x.tag() == "Layer") break;
    if (type == TxmlLite::xmlStart && s.rfind("<Layer", 0) == 0) {
      readLayer(x, layer, s);
      continue;
    }
    if (type == TxmlLite::xmlText) {
      std::string path = x.dotLevel(top);
      if (path == "Name") {
        layer->name = s;
        flayerNames.emplace_back(s, layer);
      } else if (path == "Abstract") {
        layer->description = s;
      } else if (path == "Title") {
        layer->title = s;
      } else if (path == "EX_GeographicBoundingBox.westBoundLongitude") {
        layer->minLong = number(s);
      } else if (path == "EX_GeographicBoundingBox.eastBoundLongitude") {
        layer->maxLong = number(s);
      } else if (path == "EX_GeographicBoundingBox.northBoundLatitude") {
        layer->maxLat = number(s);
      } else if (path == "EX_GeographicBoundingBox.southBoundLatitude") {
        layer->minLat = number(s);
      } else if (path == "MinScaleDenominator") {
        layer->dropIn = number(s);
        scaleRead = true;
      } else if (path == "MaxScaleDenominator") {
        layer->dropOut = number(s);
        scaleRead = true;
      } else if (path == "CRS" || path == "SRS") {
        std::string name = Tos::Trim(s);
        auto& list = root->projections;
        bool known = std::any_of(list.begin(), list.end(), [&](auto& p) { return p.first == name; });
        if (!known) {
          TwmsProj p;
          size_t colon = name.find(':');
          int32_t code = 0;
          if (colon != std::string::npos && Tos::StrToInt(name.substr(colon + 1), code)) p.code = code;
          list.emplace_back(name, p);
        }
      }
    } else if (type == TxmlLite::xmlEmptyElement) {
      if (s.rfind("<BoundingBox ", 0) == 0) {
        std::string system = x.getAttValue("CRS");
        if (system.empty()) system = x.getAttValue("SRS");
        for (auto& [name, p] : root->projections)
          if (name == system && p.minx == p.maxx) {
            p.minx = x.getAttValueD("minx");
            p.maxx = x.getAttValueD("maxx");
            p.miny = x.getAttValueD("miny");
            p.maxy = x.getAttValueD("maxy");
            break;
          }
      } else if (s.rfind("<LatLonBoundingBox ", 0) == 0 || s.rfind("<LatLongBoundingBox ", 0) == 0) {
        layer->minLong = x.getAttValueD("minx");
        layer->maxLong = x.getAttValueD("maxx");
        layer->minLat = x.getAttValueD("miny");
        layer->maxLat = x.getAttValueD("maxy");
      } else if (s.rfind("<ScaleHint", 0) == 0) {
        double ppmm = os && os->fppmm > 0 ? os->fppmm : 96 / 25.4;
        layer->dropIn = x.getAttValueD("min") / 1.4142136 * ppmm * 1000;
        layer->dropOut = x.getAttValueD("max") / 1.4142136 * ppmm * 1000;
      }
    }
  }
  if (scaleRead)
    layer->description += " (range 1:" + noDecimals(layer->dropIn) + " - 1:" + noDecimals(layer->dropOut) + ")";
}

bool Twms2::savetofile(const std::string& filename, const std::string& t) {
  TQVini ini(filename);
  ini.writestring("wms", "url", furl);
  ini.writestring("wms", "layer", t);
  fname = filename;
  ini.save();
  return fileExists(filename);
}

bool Twms2::savetofile(const std::string& filename) {
  std::string t;
  if (!fimage->list.empty())
    for (const auto& [n, l] : flayerNames)
      if (n == fimage->list.front()) {
        t = l->title;
        break;
      }
  return savetofile(filename, t);
}

bool Twms2::loadfromfile(const std::string& filename, std::string& t) {
  clear();
  fname = filename;
  if (!fileExists(filename)) return false;
  TQVini ini(filename, true);
  setUrl(ini.readString("wms", "url", ""));
  std::string wanted = ini.readString("wms", "layer", "");
  t = LayerFromTitle(wanted) >= 0 ? wanted : "";
  return !flayerNames.empty();
}

bool Twms2::loadfromfile(const std::string& filename) {
  std::string t;
  bool ok = loadfromfile(filename, t);
  int i = LayerFromTitle(t);
  if (i >= 0) fimage->addLayer(getItem(i)->name);
  layerTitle = t;
  return ok;
}

// ---------------------------------------------------------------- map images

TwmsImage2::TwmsImage2(Twms2* owner) : wms(owner) {}
TwmsImage2::~TwmsImage2() {
  if (!tempfile.empty()) deleteFile(tempfile);
}

std::string TwmsImage2::mapRequest(Tview& view, int32_t EPSGcode) {
  if (!wms->root) return "";
  std::string names, system = "EPSG:" + std::to_string(EPSGcode);
  double scale = view.scale();
  for (const std::string& n : list) {
    TwmsLayer2* layer = nullptr;
    for (const auto& [ln, l] : wms->flayerNames)
      if (ln == n) {
        layer = l;
        break;
      }
    if (!layer) continue;
    const std::pair<std::string, TwmsProj>* found = nullptr;
    for (const auto& p : wms->root->projections)
      if (p.second.code == EPSGcode) {
        found = &p;
        break;
      }
    bool inScale = layer->dropIn <= scale && scale < layer->dropOut;
    bool wanted = inScale;
    if (found) {
      system = found->first;
      const TwmsProj& p = found->second;
      bool inView = p.minx != p.maxx
                        ? boxesIntersect(p.minx, p.miny, p.maxx, p.maxy, view.leftx(), view.bottomy(), view.rightx(), view.topy())
                        : boxesIntersect(layer->minLong, layer->minLat, layer->maxLong, layer->maxLat, view.leftx(),
                                         view.bottomy(), view.rightx(), view.topy());
      wanted = inView && inScale;
    }
    if (wanted) names += (names.empty() ? "" : ",") + urlEncode(n);
  }
  if (names.empty()) return "";
  auto f6 = [](double v) { return Tos::DoubleToStrUK(6, v); };
  return wms->furl + "service=wms&version=" + wms->fversion + "&REQUEST=GetMap&LAYERS=" + names + "&STYLES=" +
         "&SRS=" + system + "&CRS=" + system + "&BBOX=" + f6(view.leftx()) + "," + f6(view.bottomy()) + "," +
         f6(view.rightx()) + "," + f6(view.topy()) + "&WIDTH=" + std::to_string(view.width()) +
         "&HEIGHT=" + std::to_string(view.height()) + "&FORMAT=image/jpeg";
}

bool TwmsImage2::Draw(Tview& view, int32_t EPSGcode) {
  TCanvas* cv = viewCanvas(view);
  std::string url = mapRequest(view, EPSGcode);
  if (url.empty()) {
    if (cv) {
      cv->brush.style = TBrushStyle::bsSolid;
      cv->brush.color = clWhite;
      cv->fillRect(view.box);
    }
    return false;
  }
  if (!wms->fhttp) wms->fhttp = std::make_unique<Thttp>();
  std::string file = tempFolder() + "wms" + std::to_string(processId()) + ".jpg";
  if (!wms->fhttp->saveimage(url, file)) return false;
  std::string bytes;
  readFileBytes(file, bytes);
  deleteFile(file);
  if (imageSignature(bytes.data(), bytes.size()) != "jpg") return false;
  TDIBSection picture;
  if (!decodeImage(bytes.data(), bytes.size(), picture) || !cv) return false;
  cv->draw(view.box.left, view.box.top, picture);
  return true;
}

bool TwmsImage2::saveImage(const std::string& layerName, int32_t EPSGcode, double centrex, double centrey, double mp,
                           int width, int height, const std::string& filename) {
  if (layerName.empty()) return false;
  std::string ext = extractFileExt(filename);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string format = (ext == ".tif" || ext == ".tiff") ? "tiff" : (ext == ".jpg" || ext == ".jpeg") ? "jpeg" : "";
  std::string code = std::to_string(EPSGcode);
  std::string url = wms->furl + "service=wms&version=" + wms->fversion + "&REQUEST=GetMap&LAYERS=" +
                    urlEncode(layerName) + "&STYLES=&SRS=EPSG:" + code + "&CRS=EPSG:" + code + "&BBOX=" +
                    noDecimals(centrex - width / 2.0 * mp) + "," + noDecimals(centrey - height / 2.0 * mp) + "," +
                    noDecimals(centrex + width / 2.0 * mp) + "," + noDecimals(centrey + height / 2.0 * mp) +
                    "&WIDTH=" + std::to_string(width) + "&HEIGHT=" + std::to_string(height) + "&FORMAT=image/" + format;
  if (!wms->fhttp) wms->fhttp = std::make_unique<Thttp>();
  return wms->fhttp->saveimage(url, filename);
}

bool TwmsImage2::Hit(Tview& view, const std::string& EPSGcode, int pixelx, int pixely) {
  if (!wms->fhitable) return false;
  std::string system = "EPSG:" + EPSGcode, names;
  for (const std::string& n : list)
    for (const auto& [ln, l] : wms->flayerNames) {
      if (ln != n || !l->queryable) continue;
      bool knows = std::any_of(wms->root->projections.begin(), wms->root->projections.end(),
                               [&](auto& p) { return p.first == system; });
      bool inScale = l->dropIn <= view.scale() && view.scale() < l->dropOut;
      if (knows && inScale) names += (names.empty() ? "" : ",") + urlEncode(n);
    }
  if (names.empty()) return false;
  std::string map = mapRequest(view, std::atoi(EPSGcode.c_str()));
  if (map.empty()) return false;
  size_t at = map.find("&REQUEST=GetMap");
  auto f6 = [](double v) { return Tos::DoubleToStrUK(6, v); };
  std::string url = map.substr(0, at) + "&REQUEST=GetFeatureInfo&QUERY_LAYERS=" + names +
                    map.substr(map.find("&LAYERS=")) + "&X=" + f6(pixelx) + "&Y=" + f6(pixely) + "&I=" + f6(pixelx) +
                    "&J=" + f6(pixely) + "&FORMAT=text/plain&INFO_FORMAT=text/xml";
  if (tempfile.empty()) tempfile = tempFolder() + "wmshit" + std::to_string(processId()) + ".txt";
  wms->fhttp->saveimage(url, tempfile);
  return false;
}
