// The sample species database "species.db": species with yield models, full densities, a
// growth table per species and tree pictures drawn here in code. Everything is synthetic:
// smooth growth curves shaped to look like British forestry, and simple painted trees.
// Shared by the maker program and the tests that check what it writes.
#pragma once
#include "raster/r_bitmapRaw.h"
#include "services/r_base.h"
#include "services/r_base_stream.h"
#include "storage/r_sqlite.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace sample_species {

struct Species {
  const char* abbreviation;
  int code;          // the program's species code
  int minClass, maxClass, maxAge;
  double k, p;       // shape of the height curve (1 − e^(−k·age))^p
  double h50a, h50b; // height at age 50 = h50a + h50b × yield class, metres
  int fullDensity;   // stems per hectare of a fully stocked young stand
  double thinStart;  // age of the first thinning at yield class 0; falls with class
  double thinClass;
};

// the yield-class ranges are the program's own for these species
inline const std::vector<Species>& species() {
  static const std::vector<Species> list = {
      {"SS", 1, 6, 24, 80, 0.035, 1.5, 9.0, 0.90, 2500, 40, 0.8},
      {"SP", 2, 4, 14, 100, 0.030, 1.4, 8.0, 1.00, 2500, 42, 0.9},
      {"NS", 5, 6, 22, 90, 0.033, 1.5, 9.0, 0.85, 2500, 40, 0.8},
      {"EL", 6, 4, 12, 90, 0.045, 1.3, 8.0, 1.10, 2500, 35, 0.9},
      {"DF", 8, 10, 24, 90, 0.034, 1.5, 8.0, 0.95, 2200, 40, 0.8},
      {"OK", 13, 4, 8, 200, 0.020, 1.3, 10.0, 1.50, 3100, 45, 1.0},
      {"BI", 15, 4, 12, 70, 0.050, 1.2, 9.0, 1.10, 2500, 30, 0.8},
      {"MB", 256, 4, 10, 150, 0.025, 1.3, 10.0, 1.30, 3000, 42, 1.0},
      {"MC", 294, 6, 24, 90, 0.034, 1.5, 9.0, 0.85, 2500, 40, 0.8},
  };
  return list;
}

// top height in metres
inline double heightAt(const Species& s, int yieldClass, int age) {
  if (age <= 0) return 0;
  auto g = [&](double a) { return std::pow(1 - std::exp(-s.k * a), s.p); };
  return (s.h50a + s.h50b * yieldClass) * g(age) / g(50);
}

// stocking as a fraction of full density, in 1/10000: full until the first thinning, then a
// sixth or so removed every five years, never below 4 percent
inline int stockingAt(const Species& s, int yieldClass, int age) {
  double first = s.thinStart - s.thinClass * yieldClass;
  if (age < first) return 10000;
  int thinnings = static_cast<int>((age - first) / 5) + 1;
  return std::max(400, static_cast<int>(std::lround(10000 * std::pow(0.85, thinnings))));
}

// full density of a yield class: faster-growing stands carry slightly fewer stems
inline int fullDensityOf(const Species& s, int yieldClass) { return s.fullDensity - 20 * (yieldClass - s.minClass); }

// ---------------------------------------------------------------- pictures

constexpr int cellW = 100, cellH = 200, cells = 4;
// the drawn part of a cell: its right 8 columns are a blank margin
constexpr int drawnW = cellW - 8;
constexpr int trunkX = drawnW / 2;

struct Rgb {
  double r, g, b;
};

class Painter {
public:
  Painter() : px_(static_cast<size_t>(cellW * cells * cellH), Rgb{255, 255, 255}), set_(px_.size(), 0) {}
  int cell = 0;
  std::mt19937 rng{1};

  double rnd() { return std::uniform_real_distribution<double>(0, 1)(rng); }
  // a pixel of the current cell; the margin and the outside are never painted
  void dot(int x, int y, Rgb c) {
    if (x < 0 || x >= drawnW || y < 0 || y >= cellH) return;
    size_t i = static_cast<size_t>(y) * cellW * cells + cell * cellW + x;
    px_[i] = c;
    set_[i] = 1;
  }
  // leaf texture: each dot a little lighter or darker
  void leaf(int x, int y, Rgb c, double vary = 0.25) {
    double f = 1 + vary * (rnd() - 0.5) * 2;
    dot(x, y, Rgb{c.r * f, c.g * f, c.b * f});
  }
  void disc(double cx, double cy, double rx, double ry, Rgb c, double holes = 0) {
    for (int y = static_cast<int>(cy - ry) - 1; y <= cy + ry + 1; ++y)
      for (int x = static_cast<int>(cx - rx) - 1; x <= cx + rx + 1; ++x) {
        double dx = (x - cx) / rx, dy = (y - cy) / ry;
        if (dx * dx + dy * dy > 1) continue;
        if (holes > 0 && rnd() < holes) continue;
        // light from the upper right
        double shade = 1 + 0.25 * (dx - dy) / 2;
        leaf(x, y, Rgb{c.r * shade, c.g * shade, c.b * shade});
      }
  }
  void line(double x0, double y0, double x1, double y1, double width, Rgb c) {
    int n = static_cast<int>(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) * 2 + 1;
    for (int i = 0; i <= n; ++i) {
      double t = static_cast<double>(i) / n;
      double x = x0 + (x1 - x0) * t, y = y0 + (y1 - y0) * t;
      int h = static_cast<int>(width / 2);
      for (int dy = -h; dy <= h; ++dy)
        for (int dx = -h; dx <= h; ++dx) dot(static_cast<int>(std::lround(x)) + dx, static_cast<int>(std::lround(y)) + dy, c);
    }
  }
  // the trunk from a row down to the foot, tapering; its lowest 24 rows are always trunk
  void trunk(int top, double widthTop, double widthFoot, Rgb c) {
    for (int y = top; y < cellH; ++y) {
      double t = static_cast<double>(y - top) / std::max(1, cellH - 1 - top);
      double w = widthTop + (widthFoot - widthTop) * t;
      for (int x = static_cast<int>(std::floor(trunkX - w / 2)); x <= trunkX + w / 2; ++x) {
        double side = (x - trunkX) / std::max(1.0, w / 2);
        double f = 0.85 + 0.2 * side;
        leaf(x, y, Rgb{c.r * f, c.g * f, c.b * f}, 0.08);
      }
    }
  }
  // bare branches rising from the stem, forking twice
  void branches(double x, double y, double angle, double length, double width, int depth, Rgb c) {
    double x1 = x + std::sin(angle) * length, y1 = y - std::cos(angle) * length;
    line(x, y, x1, y1, width, c);
    if (depth == 0) return;
    double spread = 0.35 + 0.2 * rnd();
    branches(x1, y1, angle - spread, length * 0.7, std::max(1.0, width - 1), depth - 1, c);
    branches(x1, y1, angle + spread, length * 0.7, std::max(1.0, width - 1), depth - 1, c);
  }

  // the strip as a 24-bit BMP file; white stays for the transparent background only
  std::string bmpBytes() {
    TrawBitmap24 bm;
    bm.setsize(cellW * cells, cellH);
    bm.fillWhite();
    for (int y = 0; y < cellH; ++y)
      for (int x = 0; x < cellW * cells; ++x) {
        size_t i = static_cast<size_t>(y) * cellW * cells + x;
        if (!set_[i]) continue;
        auto ch = [](double v) { return static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(v)), 0, 250)); };
        bm.setPixel(x, y, ch(px_[i].r), ch(px_[i].g), ch(px_[i].b));
      }
    return bm.saveToBytes();
  }

private:
  std::vector<Rgb> px_;
  std::vector<uint8_t> set_;
};

// a cone of tiered branches from near the top down over the upper trunk
inline void cone(Painter& p, double top, double base, double halfWidth, int tiers, Rgb c, double droop) {
  for (int y = static_cast<int>(top); y <= base; ++y) {
    double t = (y - top) / (base - top);
    double tier = std::fmod(t * tiers, 1.0);
    // each tier widens downward, then steps back in: the saw-tooth outline of a spruce
    double w = halfWidth * t * (0.65 + 0.35 * tier) + 1;
    double lean = droop * tier * tier;
    for (int x = static_cast<int>(trunkX - w); x <= trunkX + w; ++x) {
      double edge = std::fabs(x - trunkX) / w;
      if (edge > 0.85 && p.rnd() < 0.4) continue;
      double shade = 0.85 + 0.3 * (x - trunkX) / (2 * w) + 0.15 * (1 - tier);
      p.leaf(x, static_cast<int>(y + lean * edge), Rgb{c.r * shade, c.g * shade, c.b * shade});
    }
  }
}

// seasons: 0 winter, 1 spring, 2 summer, 3 autumn
inline std::string paint(const std::string& kind, int season) {
  Painter p;
  p.rng.seed(static_cast<uint32_t>(std::hash<std::string>{}(kind) % 100000 + season * 7919));
  const Rgb bark{95, 70, 50}, greyBark{105, 100, 95};
  for (int cell = 0; cell < cells; ++cell) {
    p.cell = cell;
    double v = 0.9 + 0.2 * p.rnd();     // each variant a little wider or narrower
    if (kind == "SS" || kind == "NS" || kind == "DF") {
      p.trunk(60, 3, 7, bark);
      Rgb c = kind == "SS" ? Rgb{40, 78, 72} : kind == "NS" ? Rgb{30, 68, 40} : Rgb{52, 92, 50};
      double half = (kind == "DF" ? 42 : kind == "SS" ? 36 : 32) * v;
      cone(p, p.rnd() * 2, cellH - 20, std::min(half, trunkX - 1.0), kind == "DF" ? 7 : 9, c, kind == "NS" ? 3 : 1);
    } else if (kind == "SP") {
      // a long bare orange-brown stem, the crown a flat-topped cap
      p.trunk(20, 4, 7, Rgb{150, 90, 55});
      p.line(trunkX, 60, trunkX - 18 * v, 35, 2, Rgb{140, 85, 55});
      p.line(trunkX, 55, trunkX + 20 * v, 32, 2, Rgb{140, 85, 55});
      for (int i = 0; i < 9; ++i) {
        double x = trunkX + (p.rnd() - 0.5) * 60 * v, y = 10 + p.rnd() * 30;
        p.disc(x, y, 14 * v, 9, Rgb{45, 85, 45}, 0.1);
      }
    } else if (kind == "CLEAR") {
      // stumps and brash lying on the ground, no crown
      for (int i = 0; i < 3; ++i) {
        int x = static_cast<int>(10 + p.rnd() * (drawnW - 20)), h = static_cast<int>(5 + p.rnd() * 6);
        for (int y = cellH - h; y < cellH; ++y)
          for (int dx = -3; dx <= 3; ++dx) p.leaf(x + dx, y, Rgb{120, 90, 60}, 0.1);
      }
      for (int i = 0; i < 40; ++i) {
        double x = p.rnd() * drawnW, y = cellH - 1 - p.rnd() * 10;
        p.line(x, y, x + (p.rnd() - 0.5) * 16, y - p.rnd() * 4, 1, Rgb{110 + 30 * p.rnd(), 95, 70});
      }
      // the middle stump stands where the others' trunks stand
      for (int y = cellH - 9; y < cellH; ++y)
        for (int dx = -4; dx <= 4; ++dx) p.leaf(trunkX + dx, y, Rgb{135, 100, 65}, 0.1);
    } else if (kind == "EL") {
      p.trunk(40, 3, 6, bark);
      if (season == 0) {
        for (int y = 12; y < cellH - 30; y += 9) {
          double w = 38 * v * (y - 8) / (cellH - 30.0);
          p.line(trunkX, y, trunkX - w, y + 6, 1, Rgb{120, 100, 85});
          p.line(trunkX, y + 4, trunkX + w, y + 10, 1, Rgb{120, 100, 85});
        }
        p.line(trunkX, 8, trunkX, cellH - 24, 2, bark);
      } else {
        Rgb c = season == 1 ? Rgb{150, 200, 90} : season == 2 ? Rgb{85, 140, 60} : Rgb{215, 160, 50};
        cone(p, 1, cellH - 26, std::min(40.0 * v, trunkX - 1.0), 7, c, 2);
      }
    } else if (kind == "OK") {
      p.trunk(105, 8, 13, greyBark);
      if (season == 0) {
        for (int i = -2; i <= 2; ++i) p.branches(trunkX, 112, i * 0.42, 42 * v, 5, 3, Rgb{90, 80, 70});
      } else {
        Rgb c = season == 1 ? Rgb{140, 185, 70} : season == 2 ? Rgb{50, 95, 40} : Rgb{170, 110, 40};
        double holes = season == 1 ? 0.15 : season == 3 ? 0.08 : 0.02;
        // a broad rounded crown of overlapping lobes
        for (int i = 0; i < 16; ++i) {
          double a = p.rnd() * 2 * M_PI, r = p.rnd() * 28;
          p.disc(trunkX + std::cos(a) * r * 1.1 * v, 62 + std::sin(a) * r * 1.3, 22 * v, 24, c, holes);
        }
      }
    } else if (kind == "BI") {
      // slender: a pale stem marked dark, a narrow weeping crown
      p.trunk(30, 3, 5, Rgb{225, 222, 215});
      for (int y = 40; y < cellH; y += 7) p.line(trunkX - 2, y, trunkX + 1, y, 1, Rgb{60, 55, 50});
      if (season == 0) {
        for (int y = 140; y > 20; y -= 22)
          for (int i = -1; i <= 1; i += 2) p.branches(trunkX, y, i * 0.5, 16 * v, 1, 2, Rgb{110, 70, 80});
      } else {
        Rgb c = season == 1 ? Rgb{165, 205, 95} : season == 2 ? Rgb{95, 150, 65} : Rgb{225, 195, 60};
        for (int i = 0; i < 22; ++i) {
          double y = 10 + p.rnd() * 130;
          double reach = 6 + 14 * std::sin(M_PI * (y - 5) / 145);
          p.disc(trunkX + (p.rnd() - 0.5) * 2 * reach * v, y, 9 * v, 13, c, season == 1 ? 0.2 : 0.06);
        }
      }
    }
  }
  return p.bmpBytes();
}

// the picture names that the program asks for
inline std::vector<std::pair<std::string, std::string>> pictures() {
  std::vector<std::pair<std::string, std::string>> list;
  for (const char* k : {"SS", "SP", "NS", "DF", "CLEAR"}) list.push_back({k, paint(k, 2)});
  for (const char* k : {"EL", "OK", "BI"})
    for (int s = 0; s < 4; ++s) list.push_back({std::string(k) + "WPSA"[s], paint(k, s)});
  return list;
}

// writes the whole database, replacing any file of that name; false with a reason on failure
inline bool write(const std::string& fileName, std::string& error) {
  std::remove(fileName.c_str());
  TliteDB db;
  db.suppressErrorMessages = true;
  db.setfile(fileName);
  if (!db.valid()) {
    error = "cannot create " + fileName;
    return false;
  }
  auto exec = [&](const std::string& sql) {
    if (!db.ExecSQL(sql)) throw ESQLiteException(db.lastError);
  };
  try {
    db.beginUpdate();
    exec("CREATE TABLE `species` (`name` TEXT, `min class` INTEGER, `max class` INTEGER, `max age` INTEGER)");
    exec("CREATE TABLE `density` (`name` TEXT, `class` INTEGER, `full density` INTEGER)");
    exec("CREATE TABLE `images` (`name` TEXT, `image` BLOB)");
    for (const auto& s : species()) {
      std::string n = s.abbreviation;
      exec("INSERT INTO `species` VALUES ('" + n + "', " + std::to_string(s.minClass) + ", " +
           std::to_string(s.maxClass) + ", " + std::to_string(s.maxAge) + ")");
      exec("CREATE TABLE `" + n + "` (`class` INTEGER, `age` INTEGER, `height` INTEGER, `density` INTEGER)");
      for (int c = s.minClass; c <= s.maxClass; ++c) {
        exec("INSERT INTO `density` VALUES ('" + n + "', " + std::to_string(c) + ", " +
             std::to_string(fullDensityOf(s, c)) + ")");
        for (int age = 0; age <= s.maxAge; ++age)
          exec("INSERT INTO `" + n + "` VALUES (" + std::to_string(c) + ", " + std::to_string(age) + ", " +
               std::to_string(std::lround(heightAt(s, c, age) * 1000)) + ", " + std::to_string(stockingAt(s, c, age)) +
               ")");
      }
      exec("CREATE INDEX `" + n + " class age` ON `" + n + "` (`class`, `age`)");
    }
    for (const auto& [name, bytes] : pictures()) {
      TMemoryStream m;
      m.write(bytes.data(), static_cast<int64_t>(bytes.size()));
      if (!db.ExecSQL("INSERT INTO `images` (`name`, `image`) VALUES ('" + name + "', ?)", &m))
        throw ESQLiteException(db.lastError);
    }
    db.endUpdate();
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  return true;
}

}  // namespace sample_species
