// The level a node of the terrain drawing's hill shading paints.
#pragma once
#include <cstdint>
#include <memory>

// The red of white faded towards black by min(60, shade / 35 × intensity) percent, where shade
// is TterLiteDraw::shadeOf(gx, gy) of ground rising gx and gy metres per metre east and north:
// 255 for ground left unshaded. It is worked out with quick arc tangents and, only where their
// error could tip the rounding to a whole level, with the exact ones, so it is always the level
// the exact rule gives.
uint8_t shadeLevel(double gx, double gy, double intensity);
// the same level worked out from shadeOf itself
uint8_t shadeLevelInFull(double gx, double gy, double intensity);
// shadeLevel of the n nodes (gx[i], gy[i]) into out[i], several at a time where the processor
// can (wide); without wide, one at a time as on a processor that cannot
void shadeLevels(int n, const double* gx, const double* gy, double intensity, uint8_t* out, bool wide = true);

// shadeLevel of n nodes on posts one after another along a row of a dataset's posts, for the
// rates of rise the row lookup gives them: at[k] is the post (in millimetres) node k stands on,
// at[-1] and at[n] the posts west and east of the row, below[k] and above[k] those south and
// north of node k; cellsize the dataset's. The rates come from the posts with one
// multiplication, and only where a level lies near a half are they worked out as the row
// lookup works them out.
void postLevels(const int32_t* below, const int32_t* at, const int32_t* above, int n, double cellsize,
                double intensity, uint8_t* out);

class TterSet;
// The shade levels of rows of nodes x0 + i·dx (i < n) at y of one dataset, for the rates of rise
// the model's row lookup (TterLite2::ViewRowGradient over that dataset alone) gives them:
// level[i] with done[i] = 1 where the lookup has a height, done[i] = 2 where it has none, and
// done[i] = 0 for a node left to be looked up (between posts, or beside tiles that overlap).
// Nodes the row lookup reads straight from the posts, in one tile or across tiles, are shaded
// from the posts as postLevels shades them; the rest (on the data's edges, beside holes) from
// the rates the dataset's surface gives them: the central differences of the posts beside a
// node whose cell has its four posts, unless its level lies near a half, and otherwise those
// of a surface of the same kind over the same posts, asked as the dataset's own is asked.
// Posts are read from the dataset's tiles, which must stay loaded while it is used.
class TpostRows {
public:
  explicit TpostRows(TterSet& set);
  ~TpostRows();
  TpostRows(const TpostRows&) = delete;
  TpostRows& operator=(const TpostRows&) = delete;
  // with edges false, only the nodes read from the posts are shaded; the rest keep done[i] = 0
  void levels(double x0, double y, double dx, int n, double intensity, uint8_t* level, uint8_t* done,
              bool edges = true);

private:
  struct state;
  std::unique_ptr<state> st;
};
