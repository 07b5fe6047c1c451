/*
 * Reads the capabilities of a WMS map service into a tree of layers and paints the service's map
 * pictures into a view. A table shared by the whole program keeps, by base URL, the fetched
 * capabilities, the last picture and the failures of a service, while each `Twms2` owns its own
 * tree. `Draw` does not wait: it turns the view into a request URL, paints the kept picture when
 * that answers the same URL, and otherwise asks for it in the background; the arrival is announced
 * so that the view can draw again. `setCapabilities`, `saveImage` and `Hit` fetch directly and
 * hold up their caller. A service must be set by `setUrl` or `loadfromfile` first, because without
 * a tree there is no map request.
 */
#include "basemap/r_wms2.h"

#include "basemap/r_Http.h"
#include "basemap/r_tileFetch.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "platform/p_fetch.h"
#include "platform/p_http.h"
#include "platform/p_imageio.h"
#include "raster/r_base_bitmap.h"
#include "services/r_base_ini.h"
#include "services/r_wait.h"
#include "storage/r_xmlLite.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

// What the map keeps of one service between draws: its capabilities, its last map picture,
// the request under way and whether it answers at all. Lives on the user-interface thread.
struct TwmsService {
  std::string name;                     // the host, for the log and the user
  std::map<std::string, std::string> caps;    // capabilities by their request
  std::set<std::string> capsWaiting;
  std::string pictureUrl;               // the request the kept picture answers
  std::unique_ptr<TDIBSection> picture;
  std::string pendingUrl, wantedUrl;    // under way, and the latest wish while one is
  int wantedWidth = 0, wantedHeight = 0;
  // Map and capabilities requests share this table, each under its full URL with the tick of its
  // refusal. An entry blocks its URL for `tileBackOffMs` only.
  std::map<std::string, uint32_t> refusedAt;   // requests answered with something unusable
  bool down = false;
  uint32_t downAt = 0;
};

// Built on first use. A std::map does not move its entries, so a reference from `wmsService` stays
// good while other services are added and ends only with `forgetWmsServices`.
std::map<std::string, TwmsService>& wmsServices() {
  static std::map<std::string, TwmsService> all;
  return all;
}

// The cast to a signed 64-bit value keeps the comparison with the int `ms` from being made in
// unsigned arithmetic.
bool since(uint32_t tick, int ms) { return static_cast<int64_t>(getTickCount() - tick) >= ms; }

// The first request for a base creates its entry. The base must be in the form `wmsBase` gives, as
// another spelling of the same address would get a second entry with its own pictures and
// back-off.
TwmsService& wmsService(const std::string& base) {
  TwmsService& s = wmsServices()[base];
  if (s.name.empty()) s.name = hostOf(base);
  return s;
}

// After the back-off a service may be tried again although `down` is still set; only a reply
// clears it.
bool wmsReachable(const TwmsService& s) { return !s.down || since(s.downAt, tileFetchTiming().serviceBackOffMs); }

// true when a reply came at all; a service that gave none is left alone for the back-off
bool wmsAnswered(TwmsService& s, const ThttpResult& r) {
  // Any HTTP status, even 404 or 500, shows that the service is there; what the reply is worth is
  // judged by the caller.
  if (r.reply.status != 0) {
    s.down = false;
    return true;
  }
  // Logged only on the change from answering to silent, so a retry that fails after the back-off
  // starts a new back-off without a second log line.
  if (!s.down) ::log("map service " + s.name + " cannot be reached (" + std::to_string(r.reply.errorCode) + " " + r.reply.error + ")");
  s.down = true;
  s.downAt = getTickCount();
  tellServiceUnreachable(s.name);
  return false;
}

ThttpRequest wmsRequest(const std::string& url) {
  ThttpRequest rq;
  rq.url = url;
  rq.userAgent = "InetURL/1.0";
  // At least one second, even when the setting is zero or negative.
  rq.connectTimeoutSeconds = std::max(1, tileFetchTiming().connectTimeoutSeconds);
  rq.timeoutMs = tileFetchTiming().timeoutMs;
  return rq;
}

// Declared ahead because the two functions call each other: an answer starts the request that
// waited behind it.
void askPicture(const std::string& base, const std::string& url, int width, int height);

// Ends one picture request: frees the slot, keeps or refuses the picture, then starts the waiting
// wish. The slot must be free first, or `askPicture` would only queue the wish again.
void pictureAnswered(const std::string& base, const std::string& url, int width, int height, const ThttpResult& r) {
  // Looked up without creating: `forgetWmsServices` may have emptied the table while the request
  // was under way, and a late reply must not bring the service back.
  auto found = wmsServices().find(base);
  if (found == wmsServices().end()) return;
  TwmsService& s = found->second;
  // Compared first, since a service forgotten and asked anew may already be waiting for another
  // URL, which this older reply must not clear.
  if (s.pendingUrl == url) s.pendingUrl.clear();
  if (wmsAnswered(s, r)) {
    std::string why;
    auto picture = std::make_unique<TDIBSection>();
    // The first check that fails gives the reason, and an empty `why` means the picture is good.
    // The order matters: the size can be compared only after `decodeImage` has filled the picture.
    if (r.reply.status != 200) why = "status " + std::to_string(r.reply.status);
    else if (!r.reply.complete) why = "incomplete after " + std::to_string(r.body.size()) + " bytes";
    // servers answer in JPEG or, for maps with sharp lines and clear areas, PNG
    else if (const std::string kind = imageSignature(r.body.data(), r.body.size()); kind != "jpg" && kind != "png")
      why = "neither a JPEG nor a PNG picture";
    else if (!decodeImage(r.body.data(), r.body.size(), *picture)) why = "a broken picture";
    // drawn unscaled at the box's corner, a picture of another size would lie askew on the map
    else if (picture->width() != width || picture->height() != height)
      why = "a picture of " + std::to_string(picture->width()) + " x " + std::to_string(picture->height()) + " pixels";
    // Picture and URL change together, so the URL always tells what the kept picture shows. A
    // refused reply leaves the earlier pair in place.
    if (why.empty()) {
      s.pictureUrl = url;
      s.picture = std::move(picture);
      announceTilesArrived();
    } else {
      s.refusedAt[url] = getTickCount();
      ::log("map service " + s.name + " picture not kept: " + why);
    }
  }
  // The wish is copied and cleared before it is asked, because `askPicture` takes its URL by
  // reference and may write `wantedUrl` itself. If the service has just gone silent the wish is
  // dropped there, and a later draw has to ask again.
  if (!s.wantedUrl.empty()) {
    std::string next = s.wantedUrl;
    s.wantedUrl.clear();
    askPicture(base, next, s.wantedWidth, s.wantedHeight);
  }
}

// Keeps one picture request per service under way. With A on its way, wishes for B and then C
// leave only C waiting, and C is asked when A is answered; B is never fetched.
void askPicture(const std::string& base, const std::string& url, int width, int height) {
  TwmsService& s = wmsService(base);
  // A view drawn again while its picture is on the way asks for the same URL and starts nothing
  // new.
  if (s.pendingUrl == url || !wmsReachable(s)) return;
  auto refused = s.refusedAt.find(url);
  if (refused != s.refusedAt.end()) {
    if (!since(refused->second, tileFetchTiming().tileBackOffMs)) return;
    s.refusedAt.erase(refused);
  }
  if (!s.pendingUrl.empty()) {
    // one picture at a time; while it comes only the latest wish waits
    s.wantedUrl = url;
    s.wantedWidth = width;
    s.wantedHeight = height;
    return;
  }
  // Set before the fetch starts, so `pictureAnswered` finds it however soon the reply comes. The
  // lambda copies its values because the caller's strings may be gone by then.
  s.pendingUrl = url;
  httpFetch(wmsRequest(url), [base, url, width, height](const ThttpResult& r) {
    pictureAnswered(base, url, width, height, r);
  });
}

std::string tempFolder() { return programTempFolder(); }

// Text that is not a number counts as 0, so a damaged value in the capabilities does not stop the
// reading.
double number(const std::string& s) {
  double d = 0;
  return Tos::StrToDoubleUK(Tos::Trim(s), d) ? d : 0;
}

// The corners of either box may come in any order, and touching counts as meeting: spans 0 to 10
// and 10 to 20 intersect.
bool boxesIntersect(double ax1, double ay1, double ax2, double ay2, double bx1, double by1, double bx2, double by2) {
  return std::max(ax1, ax2) >= std::min(bx1, bx2) && std::min(ax1, ax2) <= std::max(bx1, bx2) &&
         std::max(ay1, ay2) >= std::min(by1, by2) && std::min(ay1, ay2) <= std::max(by1, by2);
}

// The view's own canvas goes before its bitmaps. The result is null when the view has none of the
// three, so callers must test it.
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
  // Copied before the layer's own elements are read, so a scale limit given by the layer itself
  // replaces the inherited one.
  if (parent) {
    level = parent->level + 1;
    dropIn = parent->dropIn;
    dropOut = parent->dropOut;
    // the systems its parent holds as it is read; later systems collect at the root alone
    projections = parent->projections;
  }
}

TwmsLayer2::~TwmsLayer2() = default;

// Joins the titles from the outermost layer inwards and leaves out the root, which stands for no
// layer of the service: "Main" inside "Roads" gives "Roads|Main".
std::string TwmsLayer2::fullTitle() const {
  std::string s = title;
  for (const TwmsLayer2* p = fparent; p && p->fparent; p = p->fparent) s = p->title + "|" + s;
  return s;
}

// An unknown system leaves the four values unchanged. A known one without a box still writes them
// but answers false, so the result must be tested before they are used.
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

// `flayerNames` holds bare pointers into the tree that `root` owns, so both must go together.
// `furl` and `fparam` stay, which lets callers set them before the tree is rebuilt.
void Twms2::clear() {
  flayerNames.clear();
  fprojIndex.clear();
  fwarning.clear();
  root.reset();
  fhitable = false;
}

// The layer belongs to the tree, and the pointer is good only until the next `clear`. An index out
// of range gives null.
TwmsLayer2* Twms2::getItem(int index) const {
  if (index < 0 || index >= static_cast<int>(flayerNames.size())) return nullptr;
  return flayerNames[static_cast<size_t>(index)].second;
}

// Titles need not be unique; the first in document order wins, and -1 means none.
int Twms2::LayerFromTitle(const std::string& t) const {
  for (size_t i = 0; i < flayerNames.size(); ++i)
    if (flayerNames[i].second->title == t) return static_cast<int>(i);
  return -1;
}

void Twms2::setUrl(const std::string& value) {
  std::string rest = value;
  std::string url = Tos::GetnextEx(rest, '?', true);
  // Must be set before `setCapabilities`, which sends this remainder, when it is not empty, in
  // place of the standard GetCapabilities query.
  fparam = rest;
  setCapabilities(url, "");
}

void Twms2::setUrl(const std::string& value, const std::string& capabilities) {
  std::string rest = value;
  std::string url = Tos::GetnextEx(rest, '?', true);
  fparam = rest;
  // `setCapabilities` takes an empty string as the order to fetch, so an empty document is passed
  // as one blank to keep this call off the network.
  setCapabilities(url, capabilities.empty() ? std::string(" ") : capabilities);
}

namespace {
// the service URL as the client keeps it, ending in '?' or '&'
std::string wmsBase(const std::string& value) {
  // Takes the same steps as `setUrl` and `setCapabilities`, so the result equals `furl` and both
  // find the same table entry. "host/wms" gets the http prefix and a final "?", and an address
  // that already has parameters gets a final "&".
  std::string rest = value;
  std::string url = Tos::GetnextEx(rest, '?', true);
  std::string base = url.rfind("http", 0) == 0 ? url : "http://" + url;
  size_t q = base.find('?');
  if (q == std::string::npos) base += "?";
  else if (q != base.size() - 1 && base.back() != '&') base += "&";
  return base;
}
}  // namespace

std::string Twms2::capabilitiesRequest(const std::string& value) {
  std::string rest = value;
  Tos::GetnextEx(rest, '?', true);
  return wmsBase(value) + (rest.empty() ? std::string("SERVICE=WMS&REQUEST=GetCapabilities") : rest);
}

// Never waits. False means the document is on its way, was refused a short while ago, or the
// service is in its back-off; the caller asks again later, for instance after
// `announceTilesArrived`.
bool wmsCapabilitiesAtHand(const std::string& value, std::string& document) {
  std::string base = wmsBase(value), request = Twms2::capabilitiesRequest(value);
  TwmsService& s = wmsService(base);
  auto ready = s.caps.find(request);
  if (ready != s.caps.end()) {
    document = ready->second;
    return true;
  }
  // `capsWaiting` keeps repeated calls from sending the same request twice while the first is
  // open.
  if (s.capsWaiting.count(request) || !wmsReachable(s)) return false;
  auto refused = s.refusedAt.find(request);
  if (refused != s.refusedAt.end() && !since(refused->second, tileFetchTiming().tileBackOffMs)) return false;
  s.capsWaiting.insert(request);
  httpFetch(wmsRequest(request), [base, request](const ThttpResult& r) {
    auto found = wmsServices().find(base);
    if (found == wmsServices().end()) return;
    TwmsService& s = found->second;
    // Taken off before the reply is judged, since a request left in the set could never be sent
    // again.
    s.capsWaiting.erase(request);
    if (!wmsAnswered(s, r)) return;
    if (r.reply.status == 200 && r.reply.complete && !r.body.empty()) {
      s.caps[request] = r.body;
      announceTilesArrived();
    } else {
      s.refusedAt[request] = getTickCount();
      ::log("wms capabilities failed " + maskUrlKeys(request) + " status " + std::to_string(r.reply.status));
    }
  });
  return false;
}

// Ends every reference into the table. Replies still under way find no entry and are dropped,
// unless their service has been asked again meanwhile.
void forgetWmsServices() { wmsServices().clear(); }

void Twms2::setCapabilities(const std::string& url, const std::string& str) {
  fhttp.reset();
  furl = url.rfind("http", 0) == 0 ? url : "http://" + url;
  size_t q = furl.find('?');
  if (q == std::string::npos) furl += "?";
  else if (q != furl.size() - 1 && furl.back() != '&') furl += "&";
  fhttp = std::make_unique<Thttp>();
  // Clears the old warning as well, so the failure text further down has to be set after this.
  clear();
  std::string file = tempFolder() + "wms.txt";
  // an old document must never stand in for a fetch that failed
  deleteFile(file);
  if (!str.empty()) {
    // A given document goes through the same file as a fetched one, so a single reader serves
    // both.
    writeFileAtomic(file, str);
  } else {
    std::string request = furl + (fparam.empty() ? std::string("SERVICE=WMS&REQUEST=GetCapabilities") : fparam);
    fhttp->slow = true;
    // the window waits for the document: its size and time are bounded, and Esc stops it
    fhttp->maxBytes = capabilitiesMaxBytes;
    fhttp->timeoutMs = capabilitiesTimeoutMs;
    fhttp->cancellable = true;
    waitWithAbort("Reading the map service's capabilities", 0);
    const bool saved = fhttp->saveimage(request, file);
    waitHide();
    if (!saved) {
      ::log("wms capabilities failed " + maskUrlKeys(request));
      fwarning = "The map service " + hostOf(furl) + " could not be read: " + fhttp->lastError;
      // The cancel has been dealt with here; an abort flag left raised would reach the next work
      // that looks at it.
      if (fhttp->lastError == "it was cancelled") os->setabort(false);
      // The tree stays empty without a root, so `mapRequest` gives "" and `Draw` fills the view
      // with white.
      return;
    }
  }
  if (fileExists(file)) setCapabilities(file);
}

void Twms2::setCapabilities(const std::string& filename) {
  clear();
  // An artificial node above the service's outermost layers. Its `projections` collect the
  // coordinate systems of the whole document.
  root = std::make_unique<TwmsLayer2>(this, nullptr);
  TxmlLite x;
  try {
    x.setname(filename);
  } catch (const std::exception&) {
    return;
  }
  std::string s;
  bool capability = false;
  // The first pass takes title, abstract and version and stops at the Capability element; the
  // second goes on from there with the layers.
  while (!capability && x.readNext(s)) {
    if (x.xmlType() != TxmlLite::xmlStart) continue;
    std::string path = x.dotLevel(2);
    if (path == "Service.Title" || path == "Service.Abstract") {
      std::string text;
      x.readNext(text);
      (path == "Service.Title" ? title : description) = text;
      continue;
    }
    if (s.rfind("<WMS_Capabilities", 0) == 0 || s.rfind("<WMT_MS_Capabilities", 0) == 0)
      fversion = Tos::ReadS(x.attributes(), "version", "");
    // by the element's name: a Capability start tag with attributes opens the layers too
    if (s == "<Capability>" || x.tag() == "Capability") capability = true;
  }
  while (x.readNext(s)) {
    // `readLayer` reads up to the end tag of its layer, nested layers included, so this loop meets
    // only the outermost ones.
    if (x.xmlType() == TxmlLite::xmlStart && s.rfind("<Layer", 0) == 0) readLayer(x, root.get(), s, 1);
    else if (x.xmlType() == TxmlLite::xmlEnd) x.setTag("");
  }
  // The index serves the reading alone; its positions refer to the root's list.
  fprojIndex.clear();
  if (!fwarning.empty()) tellServiceNotice(fwarning);
}

// Points into the root's list, so it must not be kept past the next system added there.
TwmsProj* Twms2::findProjection(const std::string& name) {
  auto found = fprojIndex.find(name);
  return found == fprojIndex.end() ? nullptr : &root->projections[found->second].second;
}

void Twms2::readLayer(TxmlLite& x, TwmsLayer2* parent, const std::string& startTag, int depth) {
  if (depth > maxLayerDepth) {
    // the layer and everything in it are passed over, walking without recursion
    int open = 1;
    std::string s;
    // `open` starts at 1 for the start tag already read. One layer nested inside takes it to 2 and
    // back to 1, and the skipped layer's own end tag brings it to 0.
    while (open > 0 && x.readNext(s)) {
      if (x.xmlType() == TxmlLite::xmlStart && x.tag() == "Layer") ++open;
      else if (x.xmlType() == TxmlLite::xmlEnd && x.tag() == "Layer") --open;
    }
    if (fwarning.empty())
      fwarning = "The map service " + hostOf(furl) + " nests its layers more than " + std::to_string(maxLayerDepth) +
                 " deep: the deeper layers are left out";
    return;
  }
  // The parent owns the layer through a pointer of its own, so its address holds while `items`
  // grows and may be kept in `flayerNames`.
  parent->items.push_back(std::make_unique<TwmsLayer2>(this, parent));
  TwmsLayer2* layer = parent->items.back().get();
  if (startTag.find("queryable") != std::string::npos) {
    layer->queryable = true;
    fhitable = true;
  }
  // Paths are taken from this layer's level, so the name of a nested Style comes as "Style.Name"
  // and is not mistaken for the layer's own.
  int top = x.currentLevel();
  bool scaleRead = false;
  std::string s;
  while (x.readNext(s)) {
    int type = x.xmlType();
    // Nested layers use up their end tags in the recursion, so the first one seen here closes this
    // layer.
    if (type == TxmlLite::xmlEnd && x.tag() == "Layer") break;
    if (type == TxmlLite::xmlStart && s.rfind("<Layer", 0) == 0) {
      readLayer(x, layer, s, depth + 1);
      continue;
    }
    if (type == TxmlLite::xmlText) {
      std::string path = x.dotLevel(top);
      if (path == "Name") {
        layer->name = s;
        // Only layers with a name can be requested from a service, so a group with just a title is
        // in the tree but not in this list.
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
        // The position is taken before the system is appended: the first gets 0, the second 1. A
        // system repeated by a nested layer is not inserted and adds nothing.
        if (fprojIndex.emplace(name, list.size()).second) {
          TwmsProj p;
          size_t colon = name.find(':');
          int32_t code = 0;
          // "EPSG:27700" gives 27700. A name without a number after the colon keeps the default
          // code of `TwmsProj`.
          if (colon != std::string::npos && Tos::StrToInt(name.substr(colon + 1), code)) p.code = code;
          list.emplace_back(name, p);
        }
      }
    } else if (type == TxmlLite::xmlEmptyElement) {
      if (s.rfind("<BoundingBox ", 0) == 0) {
        TStringList& a = x.attributes();
        std::string system = Tos::ReadS(a, "CRS", "");
        if (system.empty()) system = Tos::ReadS(a, "SRS", "");
        // Equal `minx` and `maxx` mark a box not yet filled. The first box read for a system is
        // kept, and a box for a system not listed before it is passed over.
        if (TwmsProj* p = findProjection(system); p && p->minx == p->maxx) {
          p->minx = Tos::ReadDUK(a, "minx", 0);
          p->maxx = Tos::ReadDUK(a, "maxx", 0);
          p->miny = Tos::ReadDUK(a, "miny", 0);
          p->maxy = Tos::ReadDUK(a, "maxy", 0);
        }
      } else if (s.rfind("<LatLonBoundingBox ", 0) == 0 || s.rfind("<LatLongBoundingBox ", 0) == 0) {
        // services of version 1.1 write the element "LatLonBoundingBox"; both spellings are read
        TStringList& a = x.attributes();
        layer->minLong = Tos::ReadDUK(a, "minx", 0);
        layer->maxLong = Tos::ReadDUK(a, "maxx", 0);
        layer->minLat = Tos::ReadDUK(a, "miny", 0);
        layer->maxLat = Tos::ReadDUK(a, "maxy", 0);
      } else if (s.rfind("<ScaleHint", 0) == 0) {
        TStringList& a = x.attributes();
        // A scale hint is the ground length of a pixel's diagonal, so dividing by the root of 2
        // gives its side. With `fppmm` at 4, a hint of 1.4142136 becomes a limit of 4000.
        layer->dropIn = Tos::ReadDUK(a, "min", 0) / 1.4142136 * os->fppmm * 1000;
        layer->dropOut = Tos::ReadDUK(a, "max", 0) / 1.4142136 * os->fppmm * 1000;
      }
    }
  }
  // Added after the loop, because an Abstract that follows the scale elements would overwrite it.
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
  // The file holds one layer, the first in the image's list. The list has names while the file
  // stores the title, hence the lookup.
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
  TQVini ini(filename, true);
  // Reads the capabilities from the service, so this may wait; the stored title can be checked
  // only afterwards.
  setUrl(ini.readString("wms", "url", ""));
  std::string wanted = ini.readString("wms", "layer", "");
  t = LayerFromTitle(wanted) >= 0 ? wanted : "";
  // Tells that the service offered layers, not that the stored one was among them; in that case
  // `t` comes back empty.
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

// Builds the GetMap URL for the layers of `list` that have something to show, or "" when none has.
// If the service lists no system with the code, the scale alone decides and the name "EPSG:" with
// the code is sent.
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
    // The upper limit is excluded: of two layers, one ending and one starting at 50000, only the
    // second shows at exactly 1:50000.
    bool inScale = layer->dropIn <= scale && scale < layer->dropOut;
    bool wanted = inScale;
    if (found) {
      // The service's own spelling of the system is sent back, as it may differ from the one built
      // from the code.
      system = found->first;
      const TwmsProj& p = found->second;
      // The root's box of the system is in map units like the view; the layer's geographic box
      // steps in only when that one was never filled.
      bool inView = p.minx != p.maxx
                        ? boxesIntersect(p.minx, p.miny, p.maxx, p.maxy, view.leftx(), view.bottomy(), view.rightx(), view.topy())
                        : boxesIntersect(layer->minLong, layer->minLat, layer->maxLong, layer->maxLat, view.leftx(),
                                         view.bottomy(), view.rightx(), view.topy());
      wanted = inView && inScale;
    }
    // encoded: a name from the service holding "&", "=" or blanks would change the request
    if (wanted) names += (names.empty() ? "" : ",") + urlEncode(n);
  }
  if (names.empty()) return "";
  auto f6 = [](double v) { return Tos::DoubleToStrUK(6, v); };
  // Version 1.1 services read SRS and version 1.3 services CRS, so both are sent. The text is also
  // the key of the kept picture, and `Hit` cuts it at "&REQUEST=GetMap" and "&LAYERS=", so those
  // parts must keep their form.
  return wms->furl + "service=wms&version=" + wms->fversion + "&REQUEST=GetMap&LAYERS=" + names + "&STYLES=" +
         "&SRS=" + system + "&CRS=" + system + "&BBOX=" + f6(view.leftx()) + "," + f6(view.bottomy()) + "," +
         f6(view.rightx()) + "," + f6(view.topy()) + "&WIDTH=" + std::to_string(view.width()) +
         "&HEIGHT=" + std::to_string(view.height()) + "&FORMAT=image/jpeg";
}

// True only when the picture was painted. White is filled in when there is nothing to ask for;
// while a picture is awaited the view is left as it is.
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
  // the picture comes in the background; a view asks for it and is drawn again when it is in
  TwmsService& s = wmsService(wms->furl);
  // The URL holds box, size, layers and system, so a picture made for another view can never
  // match.
  if (s.picture && s.pictureUrl == url) {
    if (!cv) return false;
    cv->draw(view.box.left, view.box.top, *s.picture);
    return true;
  }
  askPicture(wms->furl, url, view.width(), view.height());
  return false;
}

bool TwmsImage2::saveImage(const std::string& layerName, int32_t EPSGcode, double centrex, double centrey, double mp,
                           int width, int height, const std::string& filename) {
  if (layerName.empty()) return false;
  std::string ext = extractFileExt(filename);
  // The cast matters: `std::tolower` is undefined for negative values, which a plain char may hold
  // in names outside ASCII.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string format = (ext == ".tif" || ext == ".tiff") ? "tiff" : (ext == ".jpg" || ext == ".jpeg") ? "jpeg" : "";
  std::string code = std::to_string(EPSGcode);
  // `mp` is the map units per pixel: centre 1000, width 200 and 5 units give 500 to 1500. The
  // bounds are written without decimals, so the box is exact only to a whole unit.
  std::string url = wms->furl + "service=wms&version=" + wms->fversion + "&REQUEST=GetMap&LAYERS=" +
                    urlEncode(layerName) + "&STYLES=&SRS=EPSG:" + code + "&CRS=EPSG:" + code + "&BBOX=" +
                    noDecimals(centrex - width / 2.0 * mp) + "," + noDecimals(centrey - height / 2.0 * mp) + "," +
                    noDecimals(centrex + width / 2.0 * mp) + "," + noDecimals(centrey + height / 2.0 * mp) +
                    "&WIDTH=" + std::to_string(width) + "&HEIGHT=" + std::to_string(height) + "&FORMAT=image/" + format;
  if (!wms->fhttp) wms->fhttp = std::make_unique<Thttp>();
  return wms->fhttp->saveimage(url, filename);
}

// Asks the service what lies at a pixel, for those listed layers that are queryable and visible in
// the view, and leaves the answer in `xml` for the caller.
bool TwmsImage2::Hit(Tview& view, const std::string& EPSGcode, int pixelx, int pixely) {
  if (!wms->fhitable || !wms->root) return false;
  const std::string system = "EPSG:" + EPSGcode;
  const double scale = view.scale();
  std::string names;
  for (const std::string& n : list)
    for (const auto& [ln, l] : wms->flayerNames) {
      if (ln != n || !l->queryable) continue;
      // the systems are collected at the root, with their boxes; a layer lies in the view by
      // the root's box of the system, else by its geographic box
      bool knows = std::any_of(wms->root->projections.begin(), wms->root->projections.end(),
                               [&](const auto& p) { return p.first == system; });
      double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      // `bounds` answers false for a system without a box, and then the layer's geographic box
      // decides.
      bool inView = l->bounds(system, x1, y1, x2, y2) && x1 != x2
                        ? boxesIntersect(x1, y1, x2, y2, view.leftx(), view.bottomy(), view.rightx(), view.topy())
                        : boxesIntersect(l->minLong, l->minLat, l->maxLong, l->maxLat, view.leftx(), view.bottomy(),
                                         view.rightx(), view.topy());
      bool inScale = l->dropIn <= scale && scale < l->dropOut;
      if (knows && inView && inScale) names += (names.empty() ? "" : ",") + urlEncode(n);
      // One entry per listed name is enough; going on could put the same name into the query
      // twice.
      break;
    }
  if (names.empty()) return false;
  std::string map = mapRequest(view, std::atoi(EPSGcode.c_str()));
  if (map.empty()) return false;
  auto f6 = [](double v) { return Tos::DoubleToStrUK(6, v); };
  // the map request of the view with the feature-information request in place of GetMap
  std::string url = map.substr(0, map.find("&REQUEST=GetMap")) + "&REQUEST=GetFeatureInfo&QUERY_LAYERS=" + names +
                    map.substr(map.find("&LAYERS=")) + "&X=" + f6(pixelx) + "&Y=" + f6(pixely) + "&I=" + f6(pixelx) +
                    "&J=" + f6(pixely) + "&FORMAT=text/plain&INFO_FORMAT=text/xml";
  // The name is chosen once and each later hit writes over the same file, which the destructor
  // deletes.
  if (tempfile.empty()) tempfile = os->tempfilename("txt");
  if (!wms->fhttp) wms->fhttp = std::make_unique<Thttp>();
  // Dropped before the fetch, so a request that fails does not leave the answer of an earlier hit
  // behind.
  xml.reset();
  if (!wms->fhttp->saveimage(url, tempfile)) return false;
  try {
    // Handed to `xml` only once the file has opened, so `xml` is either null or a reader that can
    // be used.
    auto reader = std::make_unique<TxmlLite>();
    reader->setname(tempfile);
    xml = std::move(reader);
  } catch (const std::exception&) {
    ::log("feature information not readable: " + tempfile);
  }
  return false;
}
