// Wind turbines of the 3D views: a wind-farm layer's turbine settings, the geometry of one
// turbine from its height, and the renderer of towers, nacelles and turning rotors into a
// rendered view, depth-tested against the view's depth buffer.
//
// Rotor angles are whole degrees kept in 0..119: three blades look the same after a third
// of a turn, so 40 frames of 3 degrees make an animation that loops without a jump.
#pragma once
#include "platform/p_types.h"
#include "services/r_base.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

class Tbm24;
class Tdepth1;
class Tdepth8;
class TgobArray;
class Tgradient;
class Trgn;
class TlineRgn;

// The geometry of one turbine, derived from its total height.
class TturbineData : public TObject {
public:
  TturbineData();
  ~TturbineData() override;
  TturbineData(const TturbineData&) = delete;
  TturbineData& operator=(const TturbineData&) = delete;
  const char* className() const override { return "TturbineData"; }

  // total height: hub height plus rotor radius; setting it derives the three below
  double height() const { return fheight; }
  void setHeight(double value);

  double x = 0, y = 0, z = 0;
  double radius = 0;             // 0.4 of the height
  double hubHeight = 0;          // 0.6 of the height
  double apronRadius = 0;        // a fifth of the height
  // screen state of the sprite renderer
  int32_t basex = 0, basey = 0;
  int32_t huby = 0, pixelHt = 0;
  TRect diskBox;
  double planRotation = 0;       // rotor plane against the line of sight, radians in -pi..pi
  double distance = 0;
  double rotorAngle = 0;         // radians
  std::unique_ptr<Tbm24> bm, savedBm;
  std::unique_ptr<Tdepth8> buf;
  double winddirection = 0;      // bearing, degrees
  double windspeed = 3;          // rotor step per animation frame, degrees

private:
  double fheight = 0;
};

// The settings of one wind-farm layer, kept as option text, and the older sprite renderer
// of flat turbine pictures.
class Tturbine : public TObject {
public:
  Tturbine();
  ~Tturbine() override;
  Tturbine(const Tturbine&) = delete;
  Tturbine& operator=(const Tturbine&) = delete;
  const char* className() const override { return "Tturbine"; }

  TNotifyEvent onNeedZ;          // fills pendingZ, pendingDistance, pendingXi, pendingYi, pendingOK
  TNotifyEvent onMaskOK;         // may clear pendingOK for the pixel pendingCol, pendingRow
  std::unique_ptr<Tbm24> bm;     // scratch sprite
  Tbm24* bm24 = nullptr;         // target; not owned
  Tdepth8* depth = nullptr;      // target depth; not owned
  double height = 100;
  double apronradius = 20;
  bool pendingOK = false;
  int32_t pendingCol = 0, pendingRow = 0, pendingXi = 0, pendingYi = 0;
  double pendingDepth = 0, pendingDistance = 0, pendingX = 0, pendingY = 0, pendingZ = 0;
  double degreesperPixel = 0.1;
  double windDirection = 0;

  // "height", "hub", "apron", "direction" or "all" (the four as key=value pairs); '.' decimals
  std::string getOption(const std::string& key) const;
  // the four keys; an unreadable number gives 0 and other keys are ignored
  void setOption(const std::string& key, const std::string& value);
  double hubFraction() const { return f; }
  void clear();
  int32_t count() const { return static_cast<int32_t>(a.size()); }
  TturbineData* item(int32_t index) const { return a[static_cast<size_t>(index)].get(); }

  // ---- the sprite renderer
  // one turbine record per object of g, seen from (ox, oy)
  void load(double ox, double oy, double winddirection, TgobArray& g);
  // the sprite renderer's passes, run in this order over every turbine
  enum Tpass : int32_t {
    passTower = 0,     // ground height asked, sprite sized, tower and head painted and stamped
    passKeepDisk = 1,  // the target's pixels and depths under the rotor disk kept
    passPutBack = 2,   // the kept disk box put back
    passBlades = 3,    // the three blades painted, the rotor turned on, the disk stamped
  };
  // one pass over every turbine
  void draw(int32_t pass, TgobArray& g);
  // one stand-alone turbine sprite of a pixel height, rotor turned by rotation (radians)
  void draw(int32_t pixelHt, double rotation);

private:
  void paintSprite(TturbineData& t, bool withTower);
  void place(TturbineData& t, const TRect& box, int32_t leftx, int32_t topy);
  void replace(TturbineData& t);
  std::vector<std::unique_ptr<TturbineData>> a;
  double f = 0.62;
  std::unique_ptr<Tgradient> grad;
};

struct rotorRec {
  double x = 0, y = 0, z = 0;    // base and ground height
  double hub = 0;                // hub height above the ground
  double radius = 0;             // blade length
  double apron = 0;
  int32_t angle = 0;             // whole degrees, 0..119
};

// Towers, nacelles and rotors of all visible turbines drawn into a rendered view. The owner
// projects through onWantXY: before each call pendingx, pendingy, pendingz hold the world
// point; the handler answers pendingXd, pendingYd, their rounding in pendingxi, pendingyi,
// and in pendingD a distance comparable with the depth buffer's values.
class TwindRender : public TqvObject {
public:
  TwindRender();
  ~TwindRender() override;
  TwindRender(const TwindRender&) = delete;
  TwindRender& operator=(const TwindRender&) = delete;
  const char* className() const override { return "TwindRender"; }
  const char* unitName() const override { return "r_windBase"; }

  TNotifyEvent onWantXY;
  int32_t pendingxi = 0, pendingyi = 0;
  double pendingx = 0, pendingy = 0, pendingz = 0;
  double pendingD = 0;
  double pendingXd = 0, pendingYd = 0;
  std::vector<rotorRec> rotor;
  std::unique_ptr<TgobArray> g;  // turbine points with the columns "height" and "apron"
  double pixelsPerRadian = 0;
  bool supressRotors = false;
  bool directDraw = false;
  TColor colour = 16777215;
  std::unique_ptr<Tbm24> topbm;  // the scene plus the rotors of the current frame
  Tdepth1* usedBuf = nullptr;    // not owned; drawn pixels are marked 2
  // Depth cells per frame pixel across and down. Rotors drawn into a frame scaled from the
  // image the depth buffer belongs to are tested at the cell under each pixel's centre; the
  // depth is then only read.
  double depthScaleX = 1, depthScaleY = 1;

  // degrees; stores its sine and cosine
  void setWindDirection(double degrees);
  // rotor records from the point objects of g, at random angles
  void getRotors();
  void DrawTowers(Tbm24& bm, Tdepth8& depth);
  // the depth buffer the rotors are tested against, without drawing towers
  void testAgainst(Tdepth8& value) { depth = &value; }
  void DrawRotors(Tbm24& sourceBm);
  void DrawRotors();
  void simpleDraw(Tbm24& bm, Tdepth8& depth, double d, int32_t xi, int32_t yi, int32_t hi, double radius,
                  double angle);
  // the seed of the rotors' starting angles
  void seed(uint32_t value) { rng.seed(value); }

private:
  void want(double x, double y, double z);
  void rotorPixel(int32_t x, int32_t y, double u);
  double cosb = 0, sinb = 1;
  std::unique_ptr<Trgn> rgn;
  std::unique_ptr<TlineRgn> lineRgn;
  Tbm24* bm = nullptr;           // of the last DrawTowers; not owned
  Tdepth8* depth = nullptr;      // of the last DrawTowers; not owned
  double d1 = 0, d2 = 0;
  std::minstd_rand rng;
};
