// Heights of the terrain model that several threads may read at once.
#include "terrain3d/r_TerLite_plain.h"

#include "terrain3d/r_Geom3D.h"
#include "terrain3d/r_TerLite.h"

#include <algorithm>

TterPlainHeights::TterPlainHeights(const TterLite2& model) {
  if (model.ts.empty() || !model.ts.front()) return;
  // ViewZ asks the finest dataset holding the point first; the base dataset alone without the
  // fine ones
  if (model.useFineSets) {
    for (auto s = model.ts.rbegin(); s != model.ts.rend(); ++s)
      if (*s) sets.push_back(s->get());
  } else {
    sets.push_back(model.ts.front().get());
  }
  for (const TterSet* s : sets) {
    // A dataset reads a height straight from a tile's posts, whatever it read before, where no
    // two of its tiles' half-open boxes overlap: then one tile at most holds a cell's block.
    std::vector<const terTile*> t;
    for (const terTile& k : s->a) t.push_back(&k);
    std::sort(t.begin(), t.end(), [](const terTile* p, const terTile* q) { return p->x1 < q->x1; });
    bool apart = true;
    for (size_t i = 0; i < t.size() && apart; ++i)
      for (size_t j = i + 1; j < t.size() && t[j]->x1 < t[i]->x2 && apart; ++j)
        if (t[j]->x1 < t[i]->x2 && t[i]->x1 < t[j]->x2 && t[i]->y1 < t[j]->y2 && t[j]->y1 < t[i]->y2) apart = false;
    plain.push_back(apart && s->shortHeights && s->cellsize > 0);
  }
}

bool TterPlainHeights::height(double x, double y, double& z) const {
  for (size_t i = 0; i < sets.size(); ++i) {
    const TterSet& s = *sets[i];
    if (plain[i]) {
      // The tile whose quick range holds the cell's block of posts: then it holds the point
      // (a cell inside its box), so this dataset is the one ViewZ asks, and it reads the
      // height from those posts.
      const double col = x / s.cellsize, row = y / s.cellsize;
      if (col >= 0 && row >= 0 && col < 1e9 && row < 1e9) {
        const int c0 = static_cast<int>(col) - 1, r0 = static_cast<int>(row) - 1;
        const int t = s.inTile((c0 + 1) * s.cellsize, r0 * s.cellsize);
        if (t >= 0 && s.a[static_cast<size_t>(t)].quickHolds(c0, r0)) {
          const terTile& k = s.a[static_cast<size_t>(t)];
          const size_t stride = static_cast<size_t>(k.cols);
          const int32_t* p = k.posts() + static_cast<size_t>(r0 + k.rowShift) * stride + (c0 + k.colShift);
          double mm;
          if (!TgridGeom3::cellHeightOfRows(p, stride, -999000, col - (c0 + 1), row - (r0 + 1), mm)) return false;
          z = mm / 1000.0;
          return true;
        }
      }
    }
    // a dataset holding the point answers it through its surface (or passes it on when it has
    // no height there): the model's to tell
    if (sets.size() == 1 || s.holdingTile(x, y) >= 0) return false;
  }
  // no dataset holds it: the base dataset is asked all the same
  return false;
}
