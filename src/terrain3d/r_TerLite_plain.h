// Heights of the terrain model that several threads may read at once.
#pragma once

#include <vector>

class TterLite2;
class TterSet;

// The heights TterLite2::ViewZ(x, y, z) gives, read without changing the model, for the points
// whose answering dataset works them out straight from the posts of one tile (the model's
// quickest way, taken for most points). For any other point it answers false and the model
// must be asked, one thread at a time. It reads the tiles the model has loaded: valid while no
// tile is loaded or closed (no StartView) and the model's settings stay as they were.
class TterPlainHeights {
public:
  explicit TterPlainHeights(const TterLite2& model);
  // true with the height ViewZ gives at (x, y), to the bit; false where only ViewZ can tell
  bool height(double x, double y, double& z) const;

private:
  // the datasets in the order the model tries them, finest first
  std::vector<const TterSet*> sets;
  // for each, whether its heights read from one tile are the same whatever it read before
  std::vector<bool> plain;
};
