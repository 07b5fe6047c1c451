// The shade levels of a row of nodes of the terrain drawing, four at a time.
#include "terrain3d/r_TerLite_shade.h"

#include "terrain3d/r_Geom3D.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_TerLite_rows.h"
#include "platform/p_cpu.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define SILVANTA_SHADE_AVX2 1
#endif

namespace {
// A row's level is worked out without branches from slope and bearing found with polynomial arc
// tangents (within 2e-8 rad, as quickArcTan): the level before rounding is then within about
// 1.3e-7 × intensity of the exact rule's (the shade rises at most 1.4 per degree of slope and
// 0.18 per degree of bearing). A node whose level lies within the margin of a half, or that
// the quick steps cannot judge, is handed back to be worked out in full.
//
// With ground rising gx east and gy north, the ground falls towards the bearing of (-gx, -gy);
// the rule shades by |a|, the angle between that bearing and the north-east (bearing + 45°
// turned into -180..180), which is the angle of the vector (-gx - gy, gx - gy) from north:
// |a| = atan2(|gx + gy|, gx - gy).
constexpr double kDegrees = 180 / M_PI;
const double kTan35 = std::tan(35 * M_PI / 180);
// a hair under the square of the gradient of 1.5 degrees: below it the rule leaves the ground
// white whatever its arc tangents give (as shadeOf)
const double kFlat2 = std::pow(std::tan(1.5 * M_PI / 180) * (1 - 1e-6), 2);

constexpr double c1 = -0.3333314528, c2 = 0.1999355085, c3 = -0.1420889944, c4 = 0.1065626393, c5 = -0.0752896400,
                 c6 = 0.0429096138, c7 = -0.0161657367, c8 = 0.0028662257;

inline double atanUnit(double t) {
  const double t2 = t * t;
  return t * (1 + t2 * (c1 + t2 * (c2 + t2 * (c3 + t2 * (c4 + t2 * (c5 + t2 * (c6 + t2 * (c7 + t2 * c8))))))));
}

struct Steps {
  double k, cap, margin;
  explicit Steps(double intensity)
      : k((0.9 * 3 / 500) * (intensity / 35) * 2.55),
        cap(std::min(60.0, 25 * (intensity / 35)) * 2.55),
        margin(1e-6 * (8 + intensity)) {}
};

// levels from i on, one node at a time; the nodes to work out in full go to redo
int levelsPlain(int i, int n, const double* gx, const double* gy, const Steps& st, uint8_t* out, int* redo) {
  int nr = 0;
  for (; i < n; ++i) {
    const double x = gx[i], y = gy[i];
    const double g2 = x * x + y * y;
    if (!(g2 < 1e300)) {
      redo[nr++] = i;
      continue;
    }
    const double s = std::min(35.0, atanUnit(std::min(std::sqrt(g2), kTan35)) * kDegrees);
    const double p = std::fabs(x + y), q = x - y, aq = std::fabs(q);
    double r = atanUnit(std::min(p, aq) / std::max(std::max(p, aq), 1e-300));
    r = p > aq ? M_PI / 2 - r : r;
    r = q < 0 ? M_PI - r : r;
    const double darker = std::max(0.0, std::min(st.cap, st.k * (r * kDegrees + 80) * (s - 1.5)));
    const double level = 255 - darker;
    const int whole = static_cast<int>(level + 0.5);
    const bool flat = g2 <= kFlat2;
    out[i] = flat ? 255 : static_cast<uint8_t>(whole);
    const bool near = std::fabs(level - static_cast<int>(level) - 0.5) < st.margin;
    redo[nr] = i;
    nr += near && !flat;
  }
  return nr;
}

#ifdef SILVANTA_SHADE_AVX2
__attribute__((target("avx2,fma"))) inline __m256d atanUnit4(__m256d t) {
  const __m256d t2 = _mm256_mul_pd(t, t);
  __m256d r = _mm256_set1_pd(c8);
  for (double c : {c7, c6, c5, c4, c3, c2, c1, 1.0}) r = _mm256_fmadd_pd(r, t2, _mm256_set1_pd(c));
  return _mm256_mul_pd(r, t);
}

// levels of the first nodes, four at a time; answers where it stopped
__attribute__((target("avx2,fma"))) int levelsAvx2(int n, const double* gx, const double* gy, const Steps& st,
                                                    uint8_t* out, int* redo, int& nr) {
  const __m256d sign = _mm256_set1_pd(-0.0), zero = _mm256_setzero_pd();
  const __m256d tan35 = _mm256_set1_pd(kTan35), deg = _mm256_set1_pd(kDegrees), top = _mm256_set1_pd(35);
  const __m256d tiny = _mm256_set1_pd(1e-300), quarter = _mm256_set1_pd(M_PI / 2), half = _mm256_set1_pd(M_PI);
  const __m256d k = _mm256_set1_pd(st.k), cap = _mm256_set1_pd(st.cap), eighty = _mm256_set1_pd(80),
                slopeFrom = _mm256_set1_pd(1.5), white = _mm256_set1_pd(255), pointFive = _mm256_set1_pd(0.5),
                margin = _mm256_set1_pd(st.margin), flat2 = _mm256_set1_pd(kFlat2), huge = _mm256_set1_pd(1e300);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d x = _mm256_loadu_pd(gx + i), y = _mm256_loadu_pd(gy + i);
    const __m256d g2 = _mm256_fmadd_pd(x, x, _mm256_mul_pd(y, y));
    const __m256d flat = _mm256_cmp_pd(g2, flat2, _CMP_LE_OQ);
    if (_mm256_movemask_pd(flat) == 0xF) {
      // four nodes on ground the rule leaves white, as below
      std::memset(out + i, 255, 4);
      continue;
    }
    const __m256d g = _mm256_min_pd(_mm256_sqrt_pd(g2), tan35);
    const __m256d s = _mm256_min_pd(top, _mm256_mul_pd(atanUnit4(g), deg));
    const __m256d p = _mm256_andnot_pd(sign, _mm256_add_pd(x, y)), q = _mm256_sub_pd(x, y),
                  aq = _mm256_andnot_pd(sign, q);
    const __m256d t = _mm256_div_pd(_mm256_min_pd(p, aq), _mm256_max_pd(_mm256_max_pd(p, aq), tiny));
    __m256d r = atanUnit4(t);
    r = _mm256_blendv_pd(r, _mm256_sub_pd(quarter, r), _mm256_cmp_pd(p, aq, _CMP_GT_OQ));
    r = _mm256_blendv_pd(r, _mm256_sub_pd(half, r), _mm256_cmp_pd(q, zero, _CMP_LT_OQ));
    const __m256d shade = _mm256_mul_pd(_mm256_mul_pd(k, _mm256_fmadd_pd(r, deg, eighty)), _mm256_sub_pd(s, slopeFrom));
    const __m256d level = _mm256_sub_pd(white, _mm256_max_pd(zero, _mm256_min_pd(cap, shade)));
    const __m256d fraction = _mm256_sub_pd(level, _mm256_floor_pd(level));
    const __m256d near =
        _mm256_cmp_pd(_mm256_andnot_pd(sign, _mm256_sub_pd(fraction, pointFive)), margin, _CMP_LT_OQ);
    const __m256d odd = _mm256_andnot_pd(flat, _mm256_or_pd(near, _mm256_cmp_pd(g2, huge, _CMP_NLT_UQ)));
    const __m128i whole = _mm256_cvttpd_epi32(_mm256_blendv_pd(_mm256_add_pd(level, pointFive), white, flat));
    // the four levels as bytes (a lane out of 0..255, which only a node handed back can hold,
    // saturates)
    const __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(whole, whole), _mm_setzero_si128());
    const int32_t four = _mm_cvtsi128_si32(bytes);
    std::memcpy(out + i, &four, 4);
    int mask = _mm256_movemask_pd(odd);
    while (mask) {
      const int j = __builtin_ctz(static_cast<unsigned>(mask));
      redo[nr++] = i + j;
      mask &= mask - 1;
    }
  }
  return i;
}

bool haveAvx2() { return cpuWideAvx2Fma(); }
#endif
}  // namespace

namespace {
// levels of the n nodes by the quick steps; answers how many nodes went to redo
int quickLevels(int n, const double* gx, const double* gy, const Steps& st, uint8_t* out, int* redo, bool wide) {
  int from = 0, nr = 0;
#ifdef SILVANTA_SHADE_AVX2
  if (wide && haveAvx2()) from = levelsAvx2(n, gx, gy, st, out, redo, nr);
#else
  (void)wide;
#endif
  return nr + levelsPlain(from, n, gx, gy, st, out, redo + nr);
}
}  // namespace

void shadeLevels(int n, const double* gx, const double* gy, double intensity, uint8_t* out, bool wide) {
  if (n <= 0) return;
  if (!(intensity > 0 && intensity < 1e6)) {
    // no intensity leaves the shade white wherever it is a number
    for (int i = 0; i < n; ++i)
      out[i] = intensity <= 0 && gx[i] * gx[i] + gy[i] * gy[i] < 1e300 ? 255 : shadeLevelInFull(gx[i], gy[i], intensity);
    return;
  }
  const Steps st(intensity);
  thread_local std::vector<int> redo, onPosts;
  if (redo.size() < static_cast<size_t>(n)) redo.resize(static_cast<size_t>(n));
  const int nr = quickLevels(n, gx, gy, st, out, redo.data(), wide);
  for (int j = 0; j < nr; ++j) {
    const int i = redo[static_cast<size_t>(j)];
    out[i] = shadeLevelInFull(gx[i], gy[i], intensity);
  }
}

namespace {
// The rates of rise of nodes from the posts west, east, south and north of each. The rise over
// two posts in millimetres times scale: the row lookup divides metres, and its rates differ
// from these by up to the unit in the last place of a height over the rise, relatively, which
// for heights within 10 km (kTame millimetres) and rises of at least a millimetre is under
// 2e-9, moving a level by under 1e-8 × intensity: the quick steps' margin takes it in. tame
// turns false where a post lies beyond.
constexpr int32_t kTame = 10000000;

void quickRates(const int32_t* west, const int32_t* east, const int32_t* south, const int32_t* north, int n,
                double scale, double* gx, double* gy, bool& tame) {
  auto far = [](int32_t m) { return m < -kTame || m > kTame; };
  bool beyond = false;
  for (int k = 0; k < n; ++k) {
    gx[k] = (static_cast<double>(east[k]) - west[k]) * scale;
    gy[k] = (static_cast<double>(north[k]) - south[k]) * scale;
    beyond = beyond || far(west[k]) || far(east[k]) || far(north[k]) || far(south[k]);
  }
  tame = tame && !beyond;
}

#ifdef SILVANTA_SHADE_AVX2
__attribute__((target("avx2"))) int quickRatesAvx2(const int32_t* west, const int32_t* east, const int32_t* south,
                                                   const int32_t* north, int n, double scale, double* gx, double* gy,
                                                   bool& tame) {
  const __m256d by = _mm256_set1_pd(scale);
  auto load = [](const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  // the posts' distance from 0 as unsigned, so that INT32_MIN counts as far
  __m128i most = _mm_setzero_si128();
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m128i e = load(east + k), w = load(west + k), no = load(north + k), so = load(south + k);
    most = _mm_max_epu32(most, _mm_max_epu32(_mm_max_epu32(_mm_abs_epi32(e), _mm_abs_epi32(w)),
                                             _mm_max_epu32(_mm_abs_epi32(no), _mm_abs_epi32(so))));
    _mm256_storeu_pd(gx + k, _mm256_mul_pd(_mm256_sub_pd(_mm256_cvtepi32_pd(e), _mm256_cvtepi32_pd(w)), by));
    _mm256_storeu_pd(gy + k, _mm256_mul_pd(_mm256_sub_pd(_mm256_cvtepi32_pd(no), _mm256_cvtepi32_pd(so)), by));
  }
  alignas(16) uint32_t m[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(m), most);
  tame = tame && std::max({m[0], m[1], m[2], m[3]}) <= static_cast<uint32_t>(kTame);
  return k;
}
#endif

// shadeLevel of n nodes for the rates of rise the row lookup gives them from the posts west,
// east, south and north of each, in millimetres
void risesLevels(const int32_t* west, const int32_t* east, const int32_t* south, const int32_t* north, int n,
                 double cellsize, double intensity, uint8_t* out) {
  if (n <= 0) return;
  thread_local std::vector<double> gx, gy;
  thread_local std::vector<int> redo;
  const size_t len = static_cast<size_t>(n);
  if (gx.size() < len) gx.resize(len), gy.resize(len), redo.resize(len);
  const double scale = 1 / (2000 * cellsize);
  int k = 0;
  bool tame = true;
#ifdef SILVANTA_SHADE_AVX2
  if (haveAvx2()) k = quickRatesAvx2(west, east, south, north, n, scale, gx.data(), gy.data(), tame);
#endif
  quickRates(west + k, east + k, south + k, north + k, n - k, scale, gx.data() + k, gy.data() + k, tame);
  // otherwise every node by the rule in full
  const bool shades = tame && intensity > 0 && intensity < 1e6;
  const int nr = shades ? quickLevels(n, gx.data(), gy.data(), Steps(intensity), out, redo.data(), true) : n;
  for (int j = 0; j < nr; ++j) {
    // near a half, the rule decides from the rates as the row lookup works them out
    const int q = shades ? redo[static_cast<size_t>(j)] : j;
    const double ex = (east[q] / 1000.0 - west[q] / 1000.0) / 2 / cellsize;
    const double ey = (north[q] / 1000.0 - south[q] / 1000.0) / 2 / cellsize;
    out[q] = shadeLevelInFull(ex, ey, intensity);
  }
}
}  // namespace

void postLevels(const int32_t* below, const int32_t* at, const int32_t* above, int n, double cellsize,
                double intensity, uint8_t* out) {
  risesLevels(at - 1, at + 1, below, above, n, cellsize, intensity, out);
}


namespace {
// a point on a post's column or row to a hair of rounding, and how far into the cell before it
// the surface is asked when the cell after it has no height (as TterSet's lookups do)
bool onPostLine(double f) { return std::fabs(f - std::nearbyint(f)) < 1e-7; }
constexpr double intoCellBefore = 2e-7;
}  // namespace

struct TpostRows::state {
  explicit state(TterSet& s) : set(s) {}
  TterSet& set;
  // The posts of rows row - 1 .. row + 3 and columns c0 .. c0 + span - 1, each read once a
  // row of nodes: as the row lookup reads a block across tiles (held: the post of the tile
  // whose half-open box holds it, where that is a height) and as the dataset's surface is
  // given it (metres: the tile inTile finds, else holdingTile's, through gridZ; -999 for none).
  // Both rules name one tile only where no two tiles about the rows overlap and every tile lies
  // in the dataset's box: otherwise nodes off the runs are left to the lookup.
  int row = 0, c0 = 0, span = 0;
  std::vector<uint32_t> stamp;
  uint32_t now = 0;
  std::vector<int32_t> held, holder;
  std::vector<uint8_t> heldOk, metresRead;
  std::vector<double> metres;
  // The surface of the nodes the posts do not answer, asked for its posts one at a time as the
  // dataset's is; outside: it asked for a post beyond those kept
  std::unique_ptr<TgridGeom3> surface;
  bool outside = false;
  double reachX1 = 0, reachY1 = 0, reachX2 = -1, reachY2 = -1;

  // the tiles that may hold a post of the rows kept, and the one that held the last post
  std::vector<int> near;
  double nearX1 = 0, nearY1 = 0, nearX2 = -1, nearY2 = -1;   // the box of them all
  int lastHolder = -1;
  // the post's index among those kept, read as the row lookup reads it
  size_t post(int c, int r) {
    const size_t k = static_cast<size_t>(r - (row - 1)) * static_cast<size_t>(span) + static_cast<size_t>(c - c0);
    if (stamp[k] != now) read(k, c, r);
    return k;
  }
  __attribute__((noinline)) void read(size_t k, int c, int r) {
    stamp[k] = now;
    metresRead[k] = 0;
    int32_t m = 0;
    heldOk[k] = heldPost(c, r, m);
    held[k] = m;
    holder[k] = lastHolder;
  }
  // the post of the one tile whose half-open box holds it (as inTile finds it), where that is
  // a height
  bool heldPost(int c, int r, int32_t& m) {
    const double px = c * set.cellsize, py = r * set.cellsize;
    auto holds = [&](int t) {
      const terTile& q = set.a[static_cast<size_t>(t)];
      return q.x1 <= px && px < q.x2 && q.y1 <= py && py < q.y2;
    };
    if (lastHolder < 0 || !holds(lastHolder)) {
      lastHolder = -1;
      for (int t : near)
        if (holds(t)) {
          lastHolder = t;
          break;
        }
    }
    return lastHolder >= 0 && set.a[static_cast<size_t>(lastHolder)].postAt(c, r, m);
  }
  // the tiles whose half-open box holds row row + j, for j = 0 .. 3
  std::vector<int> rowTiles[4];
  void findRowTiles() {
    for (int j = 0; j < 4; ++j) {
      rowTiles[j].clear();
      const double py = (row + j) * set.cellsize;
      for (int t : near) {
        const terTile& q = set.a[static_cast<size_t>(t)];
        if (q.y1 <= py && py < q.y2) rowTiles[j].push_back(t);
      }
    }
  }
  // heldPost of the posts c .. c + count - 1 of row row + j into m and ok
  void heldRow(int c, int j, int count, int32_t* m, uint8_t* ok) {
    const int r = row + j;
    const terTile* q = nullptr;
    for (int k = 0; k < count; ++k) {
      const double px = (c + k) * set.cellsize;
      if (!q || !(q->x1 <= px && px < q->x2)) {
        q = nullptr;
        for (int t : rowTiles[j]) {
          const terTile& h = set.a[static_cast<size_t>(t)];
          if (h.x1 <= px && px < h.x2) {
            q = &h;
            break;
          }
        }
      }
      int32_t v = 0;
      ok[k] = q && q->postAt(c + k, r, v);
      m[k] = v;
    }
  }
  // the post as the dataset's surface is given it: metres, -999 for none
  double surfacePost(int c, int r) {
    const size_t k = post(c, r);
    if (!metresRead[k]) {
      metresRead[k] = 1;
      // A height of the tile whose half-open box holds the post is the one gridZ reads there:
      // the tile is the one inTile finds, and its blob's column and row of the post are worked
      // out by the same rule.
      if (heldOk[k]) return metres[k] = held[k] / 1000.0;
      // else the tile holdingTile finds: the one whose half-open box holds the post, or else
      // the first whose box holds it, which is among the tiles about the rows kept
      const double px = c * set.cellsize, py = r * set.cellsize;
      int h = holder[k];
      const bool inBox = nearX1 <= px && px <= nearX2 && nearY1 <= py && py <= nearY2;
      for (size_t i = 0; h < 0 && inBox && i < near.size(); ++i) {
        const terTile& q = set.a[static_cast<size_t>(near[i])];
        if (q.x1 <= px && px <= q.x2 && q.y1 <= py && py <= q.y2) h = near[i];
      }
      double z = -999;
      if (h >= 0 && !set.gridZ(h, px, py, z)) z = -999;
      metres[k] = z;
    }
    return metres[k];
  }
  bool kept(int c, int r) const { return r >= row - 1 && r <= row + 3 && c >= c0 && c < c0 + span; }

  void ensureSurface() {
    const int steps = set.surface() ? set.surface()->steps() : 10;
    if (!surface) {
      surface = std::make_unique<TgridGeom3>([this](TObject* sender) {
        auto* g = static_cast<TgridGeom3*>(sender);
        if (!kept(g->requestedcol, g->requestedrow)) {
          outside = true;
          g->requestedZ = -999;
          return;
        }
        g->requestedZ = surfacePost(g->requestedcol, g->requestedrow);
      });
      surface->setsteps(steps);
    } else if (surface->steps() != steps) {
      surface->setsteps(steps);
    }
  }

  // The rates of rise at a node on a post whose cell east and north of it has its four posts:
  // there the surface's rates are the central differences of the posts beside the node, a post
  // west or south without a height made up as the surface makes it (twice the node's less the
  // one beyond). Worked out from the same metres, they differ from the surface's only by the
  // rounding of a few steps on heights within 10 km: under 2e-11 per rate with cells of a metre
  // or more, which moves a level by under 2e-9 × intensity on ground steeper than the rule
  // leaves white: inside the quick steps' margin. False where the node is not such a one.
  bool postRates(double x, double y, double& gx, double& gy) {
    const double cellsize = set.cellsize;
    const double col = x / cellsize, prow = y / cellsize;
    if (!(cellsize >= 1 && col == std::trunc(col) && prow == std::trunc(prow) && std::fabs(col) < 1e9 &&
          std::fabs(prow) < 1e9))
      return false;
    const int c = static_cast<int>(col), r = static_cast<int>(prow);
    if (!kept(c - 1, r - 1) || !kept(c + 1, r + 1)) return false;
    const double on = surfacePost(c, r), east = surfacePost(c + 1, r), north = surfacePost(c, r + 1);
    if (on == -999 || east == -999 || north == -999 || surfacePost(c + 1, r + 1) == -999) return false;
    double west = surfacePost(c - 1, r), south = surfacePost(c, r - 1);
    if (west == -999) west = 2 * on - east;
    if (south == -999) south = 2 * on - north;
    for (double h : {on, east, north, west, south})
      if (!(std::fabs(h) <= 10000)) return false;
    gx = (east - west) / 2 / cellsize;
    gy = (north - south) / 2 / cellsize;
    return true;
  }

  // TterSet::getZgradient at (x, y) from the surface: 1 with the rates, 0 for no height, -1
  // where it asked for a post not kept
  int gradient(double x, double y, double& dzdx, double& dzdy) {
    dzdx = dzdy = 0;
    const double cellsize = set.cellsize;
    if (set.shortHeights && !(reachX1 - cellsize < x && x < reachX2 + cellsize && reachY1 - cellsize < y &&
                              y < reachY2 + cellsize))
      return 0;
    outside = false;
    double dc = 0, dr = 0;
    auto look = [&](double c, double r) {
      // A cell without a height at one of its own four posts has none anywhere: the surface
      // need not be asked (what it answers does not hang on the cells asked before).
      const double ci = std::trunc(c), ri = std::trunc(r);
      if (std::fabs(ci) < 1e9 && std::fabs(ri) < 1e9) {
        const int i = static_cast<int>(ci), j = static_cast<int>(ri);
        if (kept(i, j) && kept(i + 1, j + 1) &&
            (surfacePost(i, j) == -999 || surfacePost(i + 1, j) == -999 || surfacePost(i, j + 1) == -999 ||
             surfacePost(i + 1, j + 1) == -999))
          return -999.0;
      }
      const double h = surface->getZgradient(c, r, dc, dr);
      return surface->valid ? h : -999;
    };
    double z = look(x / cellsize, y / cellsize);
    if (z == -999) {
      const double col = x / cellsize, prow = y / cellsize;
      const bool onCol = onPostLine(col), onRow = onPostLine(prow);
      const double c = onCol ? std::nearbyint(col) : col, r = onRow ? std::nearbyint(prow) : prow;
      // the cells about the point in turn: west, south, south-west
      if (onCol) z = look(c - intoCellBefore, r);
      if (z == -999 && onRow) z = look(c, r - intoCellBefore);
      if (z == -999 && onCol && onRow) z = look(c - intoCellBefore, r - intoCellBefore);
    }
    if (outside) {
      // the cell it kept holds a made-up post: never read again
      surface->lastCol = surface->lastRow = INT_MIN;
      return -1;
    }
    if (z == -999) return 0;
    dzdx = dc / cellsize;
    dzdy = dr / cellsize;
    return 1;
  }
};

TpostRows::TpostRows(TterSet& set) : st(std::make_unique<state>(set)) {}
TpostRows::~TpostRows() = default;

void TpostRows::levels(double x0, double y, double dx, int n, double intensity, uint8_t* level, uint8_t* done,
                       bool edges) {
  std::fill(done, done + n, uint8_t{0});
  TterSet& set = st->set;
  const double cellsize = set.cellsize;
  const std::vector<terTile>& a = set.a;
  if (cellsize <= 0 || n <= 0 || a.empty()) return;
  // The nodes TterSet::postRowGradient reads along the posts, found as it finds them: the
  // post row of the cell the row lies in, each node's post column from its x, the tile whose
  // quick range holds the cell's block of posts, and no node beside posts without a height.
  int row, pr;
  if (!onPost(y / cellsize, row, pr)) return;
  // node i's column of posts, as the row lookup works it out
  auto column = [&](int i) { return (x0 + i * dx) / cellsize; };
  // With a whole number of metres for the cell, the step and the first node's x, every x is
  // whole and exact, and a node on post column c has the node k places on at column c + k
  // exactly: the columns of a run need not be worked out.
  const bool wholeSteps = dx == cellsize && cellsize == std::trunc(cellsize) && x0 == std::trunc(x0) &&
                          std::fabs(x0) + (n + 1.0) * cellsize < 1e15;
  // the tiles, in order, that are not empty and whose quick range holds the blocks from this
  // row: the first of them whose quick range holds a block's column is the first of all tiles
  thread_local std::vector<int> quickTiles;
  quickTiles.clear();
  for (size_t k = 0; k < a.size(); ++k)
    if (!a[k].empty && a[k].quickHolds(a[k].quickC0, row)) quickTiles.push_back(static_cast<int>(k));
  // the nodes on posts off the runs: node, first post column of its block, its post in its cell
  struct off {
    int i, col, pc;
  };
  thread_local std::vector<off> offRuns;
  offRuns.clear();
  // a run of nodes on posts one after another of one tile's row, shaded together
  struct run {
    const int32_t *below = nullptr, *at = nullptr, *above = nullptr;
    int from = 0, bc = 0, len = 0;
  } r;
  auto finish = [&] {
    if (r.len == 0) return;
    postLevels(r.below + r.bc, r.at + r.bc, r.above + r.bc, r.len, cellsize, intensity, level + r.from);
    std::fill(done + r.from, done + r.from + r.len, uint8_t{1});
    r.len = 0;
  };
  int t = -1;
  const int32_t *below = nullptr, *at = nullptr, *above = nullptr;
  int shift = 0;
  bool checkNoData = false;
  size_t stride = 0;
  for (int i = 0; i < n; ++i) {
    const double cc = column(i);
    int col, pc;
    if (!onPost(cc, col, pc)) continue;
    if (t < 0 || !a[static_cast<size_t>(t)].quickHolds(col, row)) {
      t = -1;
      for (int k : quickTiles)
        if (a[static_cast<size_t>(k)].quickHolds(col, row)) {
          t = k;
          break;
        }
      if (t < 0) {
        offRuns.push_back(off{i, col, pc});
        continue;
      }
      const terTile& k = a[static_cast<size_t>(t)];
      stride = static_cast<size_t>(k.cols);
      below = k.posts() + static_cast<size_t>(row + k.rowShift + pr) * stride;
      at = below + stride;
      above = at + stride;
      shift = k.colShift;
      checkNoData = k.anyNoData;
    }
    const int bc = col + shift + 1 + pc;
    if (checkNoData && blockHasNoData(below - static_cast<size_t>(pr) * stride + (col + shift), stride)) {
      offRuns.push_back(off{i, col, pc});
      continue;
    }
    if (r.len > 0 && r.at == at && i == r.from + r.len && bc == r.bc + r.len) {
      ++r.len;
    } else {
      finish();
      r = run{below, at, above, i, bc, 1};
    }
    // On a whole post column, the nodes after it on the posts after it, up to the end of the
    // tile's quick range, join the run without being looked at one by one: each stands on a
    // post (a whole column), its block lies in the same tile's quick range, and a tile without
    // holes needs no check of its posts.
    if (!checkNoData && cc == std::trunc(cc) && std::fabs(cc) + n < 1e9) {
      const int last = std::min(n - 1, i + (a[static_cast<size_t>(t)].quickC1 - col));
      int j = i + 1;
      if (wholeSteps) j = std::max(j, last + 1);
      while (j <= last && column(j) == cc + (j - i)) ++j;
      r.len += j - i - 1;
      i = j - 1;
    }
  }
  finish();
  if (offRuns.empty()) return;

  // The nodes off the runs. Every tile that may hold a post of rows row - 1 .. row + 3 must
  // lie in the dataset's box and overlap no other, so that each post has one tile to come from.
  const double yLow = (row - 1) * cellsize, yHigh = (row + 3) * cellsize;
  state& s = *st;
  std::vector<int>& near = s.near;
  near.clear();
  s.lastHolder = -1;
  s.nearX1 = s.nearY1 = 0;
  s.nearX2 = s.nearY2 = -1;
  for (size_t k = 0; k < a.size(); ++k) {
    const terTile& q = a[k];
    if (q.y1 > yHigh || q.y2 < yLow) continue;
    if (!(set.x1 <= q.x1 && q.x2 <= set.x2 && set.y1 <= q.y1 && q.y2 <= set.y2)) return;
    for (int j : near) {
      const terTile& p = a[static_cast<size_t>(j)];
      if (p.x1 < q.x2 && q.x1 < p.x2 && p.y1 < q.y2 && q.y1 < p.y2) return;
    }
    s.nearX1 = near.empty() ? q.x1 : std::min(s.nearX1, q.x1);
    s.nearY1 = near.empty() ? q.y1 : std::min(s.nearY1, q.y1);
    s.nearX2 = near.empty() ? q.x2 : std::max(s.nearX2, q.x2);
    s.nearY2 = near.empty() ? q.y2 : std::max(s.nearY2, q.y2);
    near.push_back(static_cast<int>(k));
  }
  int cMin = offRuns.front().col, cMax = cMin;
  for (const off& o : offRuns) cMin = std::min(cMin, o.col), cMax = std::max(cMax, o.col);
  s.row = row;
  s.findRowTiles();
  s.c0 = cMin - 1;
  s.span = cMax + 3 - s.c0 + 1;
  const size_t size = 5 * static_cast<size_t>(s.span);
  if (s.stamp.size() < size) {
    s.stamp.assign(size, 0);
    s.held.resize(size);
    s.holder.resize(size);
    s.heldOk.resize(size);
    s.metresRead.resize(size);
    s.metres.resize(size);
    s.now = 0;
  }
  if (++s.now == 0) {
    std::fill(s.stamp.begin(), s.stamp.end(), 0u);
    s.now = 1;
  }
  // A node whose block of posts lies across tiles takes each post from the tile whose half-open
  // box holds it; all the block's posts but its corners must be heights.
  thread_local std::vector<int> across, bySurface;
  thread_local std::vector<int32_t> acrossWest, acrossEast, acrossSouth, acrossNorth;
  thread_local std::vector<uint8_t> found;
  thread_local std::vector<double> gx, gy;
  thread_local std::vector<int> redo, onPosts;
  across.clear();
  bySurface.clear();
  for (auto* v : {&acrossWest, &acrossEast, &acrossSouth, &acrossNorth}) v->clear();
  // Off-run nodes one after another on posts one after another share their blocks' posts: the
  // four rows of posts of such a group are read once.
  thread_local std::vector<int32_t> groupPosts;
  thread_local std::vector<uint8_t> groupOk;
  const int br = 1 + pr;
  for (size_t g = 0; g < offRuns.size();) {
    size_t e = g + 1;
    while (e < offRuns.size() && offRuns[e].i == offRuns[e - 1].i + 1 && offRuns[e].col == offRuns[e - 1].col + 1 &&
           offRuns[e].pc == offRuns[g].pc)
      ++e;
    const int first = offRuns[g].col, count = static_cast<int>(e - g), width = count + 3;
    const size_t w = static_cast<size_t>(width);
    if (groupPosts.size() < 4 * w) groupPosts.resize(4 * w), groupOk.resize(4 * w);
    for (int j = 0; j < 4; ++j)
      s.heldRow(first, j, width, groupPosts.data() + static_cast<size_t>(j) * w,
                groupOk.data() + static_cast<size_t>(j) * w);
    const uint8_t *ok0 = groupOk.data(), *ok1 = ok0 + w, *ok2 = ok1 + w, *ok3 = ok2 + w;
    for (int q = 0; q < count; ++q) {
      const off& o = offRuns[g + static_cast<size_t>(q)];
      // every post of the block but its corners
      const bool all = ok0[q + 1] & ok0[q + 2] & ok3[q + 1] & ok3[q + 2] & ok1[q] & ok1[q + 1] & ok1[q + 2] &
                       ok1[q + 3] & ok2[q] & ok2[q + 1] & ok2[q + 2] & ok2[q + 3];
      if (!all) {
        bySurface.push_back(o.i);
        continue;
      }
      const int32_t* at = groupPosts.data() + static_cast<size_t>(br) * w + static_cast<size_t>(q + 1 + o.pc);
      across.push_back(o.i);
      acrossWest.push_back(at[-1]);
      acrossEast.push_back(at[1]);
      acrossSouth.push_back(at[-static_cast<ptrdiff_t>(w)]);
      acrossNorth.push_back(at[w]);
    }
    g = e;
  }
  const int m = static_cast<int>(across.size());
  found.resize(std::max(across.size(), bySurface.size()));
  risesLevels(acrossWest.data(), acrossEast.data(), acrossSouth.data(), acrossNorth.data(), m, cellsize, intensity,
              found.data());
  for (int k = 0; k < m; ++k) {
    level[across[static_cast<size_t>(k)]] = found[static_cast<size_t>(k)];
    done[across[static_cast<size_t>(k)]] = 1;
  }
  if (!edges || bySurface.empty()) return;
  // The rest as the dataset's surface answers them, over the same posts.
  s.reachX1 = s.reachY1 = 0;
  s.reachX2 = s.reachY2 = -1;
  for (size_t k = 0; k < a.size(); ++k) {
    const terTile& q = a[k];
    s.reachX1 = k ? std::min(s.reachX1, q.x1) : q.x1;
    s.reachY1 = k ? std::min(s.reachY1, q.y1) : q.y1;
    s.reachX2 = k ? std::max(s.reachX2, q.x2) : q.x2;
    s.reachY2 = k ? std::max(s.reachY2, q.y2) : q.y2;
  }
  s.ensureSurface();
  // the cell the surface holds may be one of posts read before the tiles were loaded again
  s.surface->lastCol = s.surface->lastRow = INT_MIN;
  int answered = 0;
  gx.resize(bySurface.size());
  gy.resize(bySurface.size());
  redo.resize(bySurface.size());
  onPosts.resize(bySurface.size());
  if (intensity > 0 && intensity < 1e6) {
    // the nodes on posts whose cell has its posts, by the quick steps; near a half, and every
    // other node, from the surface
    size_t quick = 0, slow = 0;
    for (int i : bySurface) {
      double rx, ry;
      if (!s.postRates(x0 + i * dx, y, rx, ry)) {
        bySurface[slow++] = i;
        continue;
      }
      onPosts[quick] = i;
      gx[quick] = rx;
      gy[quick] = ry;
      ++quick;
    }
    const int nr = quickLevels(static_cast<int>(quick), gx.data(), gy.data(), Steps(intensity), found.data(),
                               redo.data(), true);
    for (int k = 0, j = 0; k < static_cast<int>(quick); ++k) {
      const int i = onPosts[static_cast<size_t>(k)];
      if (j < nr && redo[static_cast<size_t>(j)] == k) {
        bySurface[slow++] = i;
        ++j;
        continue;
      }
      level[i] = found[static_cast<size_t>(k)];
      done[i] = 1;
    }
    bySurface.resize(slow);
  }
  for (int i : bySurface) {
    double rx, ry;
    const int got = s.gradient(x0 + i * dx, y, rx, ry);
    if (got < 0) continue;
    if (got == 0) {
      done[i] = 2;
      continue;
    }
    bySurface[static_cast<size_t>(answered)] = i;
    gx[static_cast<size_t>(answered)] = rx;
    gy[static_cast<size_t>(answered)] = ry;
    ++answered;
  }
  shadeLevels(answered, gx.data(), gy.data(), intensity, found.data());
  for (int k = 0; k < answered; ++k) {
    level[bySurface[static_cast<size_t>(k)]] = found[static_cast<size_t>(k)];
    done[bySurface[static_cast<size_t>(k)]] = 1;
  }
}
