// The photo-montage store: the project's photographs with their masks and parameter records
// in the table "photos", named lens corrections in "photo transforms", and the coarse terrain
// mesh over the selected photograph's field of view.
#pragma once
#include "landscape/r_bmBarrel.h"
#include "services/r_base.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TliteDB;
class Tgaz2;
class Twic;
class TbitmapMono;
class TMemoryStream;
class TStringList;
class TplaneMin;

// the export rectangle, photograph pixels with y upward: Top is the lower edge
struct TphotoBox {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// One photograph's parameters, stored as a 128-byte little-endian record.
struct photoParams {
  static constexpr int32_t recordSize = 128;
  int32_t size = recordSize;
  int32_t width = 0, height = 0;
  bool isPanoramic = false;
  int32_t season = 2;              // 0 winter, 1 spring, 2 summer, 3 autumn
  TphotoBox imageBox;
  int32_t photoIntensity = 100, treeSaturation = 100, windGrey = 100;
  double x = 0, y = 0, observerHeight = 0, bearing = 0, tilt = 0, fov = 0;
  double frot = 0, fh = 1, fv = 1, fsqueeze = 1;
};
// the record as stored
std::array<uint8_t, photoParams::recordSize> photoParamsBytes(const photoParams& p);
// A stored record read over the defaults: only the fields that lie wholly within the bytes
// are taken, whatever the record's own size field claims, and size is 128 afterwards.
photoParams photoParamsFrom(const uint8_t* bytes, size_t length);

struct nodeRec {
  double x = 0, y = 0, z = 0;
  int32_t xi = 0, yi = 0;
};

// The terrain over a field of view as a mesh of 101 bearings by 200 distances growing
// exponentially outward, from which ground heights are taken by triangle planes.
class TfovDepth : public TqvObject {
public:
  TfovDepth();
  ~TfovDepth() override;
  const char* className() const override { return "TfovDepth"; }
  const char* unitName() const override { return "s3_photo"; }

  std::vector<nodeRec> a;
  std::unique_ptr<TplaneMin> pm;
  int32_t cols = 101, rows = 200;
  int32_t lastb = -1, lastc = -1, lastd = -1;
  double fxo = 0, fyo = 0, fmin = 0, fmax = 0, fbear = 0, ffov = 0, fslope = 0;
  std::vector<double> distance;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  double zo = 0;

  double slope() const { return fslope; }
  // true until the first setView: the mesh's box is empty
  bool empty() const { return x1 == x2 && y1 == y2; }
  void setScope(double min, double max);
  // bearing and field of view in degrees; heights from the global terrain model (0 without)
  void setView(double xo, double yo, double bearing, double fov);
  double getZ(double x, double y, double& slope);
  double getZ(double x, double y) {
    double s;
    return getZ(x, y, s);
  }
  bool inView(double x, double y, double& dist) const;
  nodeRec& getItem(int32_t col, int32_t row) { return a[static_cast<size_t>(col + row * cols)]; }
  void loadPlane(int32_t b, int32_t c, int32_t d);
};

class Tmontage : public TqvObject {
public:
  explicit Tmontage(TliteDB* db);
  ~Tmontage() override;
  const char* className() const override { return "Tmontage"; }
  const char* unitName() const override { return "s3_photo"; }

  static constexpr int32_t maxSide = 4000;

  bool changed = false;
  TliteDB* db = nullptr;                  // not owned
  Tgaz2* viewPoints = nullptr;            // not owned
  std::array<std::unique_ptr<TMemoryStream>, 3> mem;   // image, mask, params
  barrelParams bp;
  TNotifyEvent onLoad;
  std::unique_ptr<TStringList> list;      // names, each with its uid as the item's object
  std::string name, fname;
  int32_t uid = -1;
  int32_t format = 0;
  std::unique_ptr<Twic> wic;
  std::unique_ptr<TbitmapMono> mask;
  std::unique_ptr<TbmBarrel> bb;
  std::unique_ptr<TfovDepth> fd;
  photoParams p;

  int32_t listUid(int index) const;
  void initTable();
  // adds a BMP, TIFF or JPEG file and selects it; false, with a message, when it is already
  // in the project or cannot be read as an image
  bool add(const std::string& filename);
  bool select(int32_t id);
  void update(int32_t id);
  bool Delete(int32_t id);
  bool saveRawimage(const std::string& filename);
  void saveTransform(const std::string& transformName);
  bool loadTransform(const std::string& transformName);
  // the photograph's mask as its stored blob: a whole 1-bit BMP file
  void maskToStream(TMemoryStream& stream);

private:
  void readParams();
};
