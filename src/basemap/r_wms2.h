// A client of an OGC Web Map Service: its capabilities read into a tree of layers with their
// scale ranges and coordinate systems, and one map image per view requested and drawn.
#pragma once
#include "services/r_base.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class Thttp;
class Tview;
class TxmlLite;
class Twms2;

class TwmsProj : public TObject {
public:
  int32_t code = 0;
  double minx = 0, miny = 0, maxx = 0, maxy = 0;
  void assign(const TwmsProj& o) { *this = o; }
};

class TwmsLayer2 : public TObject {
public:
  TwmsLayer2(Twms2* owner, TwmsLayer2* parent);
  ~TwmsLayer2() override;
  const char* className() const override { return "TwmsLayer2"; }

  Twms2* wms = nullptr;
  TwmsLayer2* fparent = nullptr;
  std::vector<std::unique_ptr<TwmsLayer2>> items;
  std::string name, title, description;
  bool queryable = false;
  int level = 0;
  double dropIn = 0, dropOut = 1000000000;
  double minLat = 0, minLong = 0, maxLat = 0, maxLong = 0;
  // the systems of the service: the root collects every layer's CRS/SRS with its first box;
  // any other layer holds the copies of its parent's list made when it was created
  std::vector<std::pair<std::string, TwmsProj>> projections;

  int childCount() const { return static_cast<int>(items.size()); }
  std::string fullTitle() const;
  // the box the topmost ancestor holds for that system
  bool bounds(const std::string& projection, double& x1, double& y1, double& x2, double& y2) const;
};

class TwmsImage2 : public TObject {
public:
  explicit TwmsImage2(Twms2* owner);
  ~TwmsImage2() override;
  const char* className() const override { return "TwmsImage2"; }

  Twms2* wms = nullptr;
  std::vector<std::string> list;      // names of the layers to request, in order
  std::string tempfile;
  // the reader of the last feature-information reply, open on tempfile
  std::unique_ptr<TxmlLite> xml;
  int hitcount() const { return 0; }

  void clear() { list.clear(); }
  void addLayer(const std::string& name) { list.push_back(name); }
  // Draws the map picture of the view when it is at hand, else asks for it in the background
  // (the view is drawn again when it comes) and draws nothing; false when nothing was drawn.
  bool Draw(Tview& view, int32_t EPSGcode);
  bool saveImage(const std::string& layerName, int32_t EPSGcode, double centrex, double centrey, double mp, int width,
                 int height, const std::string& filename);
  // Asks the queryable requested layers for what lies at the pixel of the view: the reply is
  // saved into tempfile and opened with xml. Always false (no hits are kept).
  bool Hit(Tview& view, const std::string& EPSGcode, int pixelx, int pixely);
  // the map request of the view, as Draw sends it; "" when no layer is requested
  std::string mapRequest(Tview& view, int32_t EPSGcode);
};

class Twms2 : public TObject {
public:
  Twms2();
  ~Twms2() override;
  const char* className() const override { return "Twms2"; }
  const char* unitName() const override { return "r_wms2"; }

  std::unique_ptr<TwmsLayer2> root;
  std::string title, description, layerTitle;

  bool hasHitableLayers() const { return fhitable; }
  TwmsImage2& image() { return *fimage; }
  const std::string& version() const { return fversion; }
  const std::string& serverURL() const { return furl; }
  void setUrl(const std::string& value);
  // the same with the capabilities document at hand: nothing is fetched
  void setUrl(const std::string& value, const std::string& capabilities);
  // the request of the capabilities of a layer's URL, as setUrl sends it
  static std::string capabilitiesRequest(const std::string& value);
  const std::string& param() const { return fparam; }
  const std::string& filename() const { return fname; }
  const std::vector<std::pair<std::string, TwmsLayer2*>>& layers() const { return flayerNames; }

  void setCapabilities(const std::string& url, const std::string& str);
  void setCapabilities(const std::string& filename);
  void clear();
  TwmsLayer2* getItem(int index) const;
  int LayerFromTitle(const std::string& title) const;
  bool savetofile(const std::string& filename, const std::string& layerTitle);
  bool savetofile(const std::string& filename);
  bool loadfromfile(const std::string& filename, std::string& layerTitle);
  bool loadfromfile(const std::string& filename);
  Thttp& http() { return *fhttp; }

  // Layers nested deeper than this below the root are left out (with their own layers), and
  // the user is told once: real services nest a few levels, and the tree is walked by
  // recursion here and wherever it is shown.
  static constexpr int maxLayerDepth = 32;
  // A capabilities document is fetched while the window waits: larger than this, or longer
  // than this in coming, it is refused (capabilitiesWarning says why).
  static inline int64_t capabilitiesMaxBytes = 8 << 20;
  static inline int capabilitiesTimeoutMs = 8000;
  // what was left out of the last capabilities read, naming the service; "" when nothing
  const std::string& capabilitiesWarning() const { return fwarning; }

private:
  friend class TwmsImage2;
  void readLayer(TxmlLite& x, TwmsLayer2* parent, const std::string& startTag, int depth);
  TwmsProj* findProjection(const std::string& name);
  bool fhitable = false;
  std::unique_ptr<Thttp> fhttp;
  std::unique_ptr<TwmsImage2> fimage;
  std::string fversion, furl, fparam, fname;
  std::vector<std::pair<std::string, TwmsLayer2*>> flayerNames;
  // the index of each system's name in root->projections, while the capabilities are read
  std::unordered_map<std::string, size_t> fprojIndex;
  std::string fwarning;
};

// The capabilities of a layer's URL when they are at hand; else they are asked for in the
// background (unless asked already or the service is backing off) and false is returned.
// Each service's document is fetched once in a run.
bool wmsCapabilitiesAtHand(const std::string& value, std::string& document);
// forgets every service's capabilities, pictures and back-offs (at the end of the program)
void forgetWmsServices();
