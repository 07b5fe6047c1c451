// The woodland's compartment rings filled with the platform canvas's plain polygon call, each
// in a colour of its own: the yardstick the woodland's own drawing is measured against.
#pragma once
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "project/s3_woodland.h"
#include "vector/r_Dra.h"

#include <vector>

// pts and counts are scratch lists the caller keeps, so that repeated calls allocate nothing
inline void platformFillCompartments(Twoodland& w, Tview& v, TCanvas& dc, Tpoints& pts, TiList& counts) {
  for (int i = 0; i < w.getCount(); ++i) {
    Tcompartment& c = *w.getComp(i);
    pts.clear();
    counts.clear();
    if (!v.screenXY(c.gob->xy, pts, counts)) continue;
    dc.brush.color = static_cast<TColor>(i * 2654435761u & 0xFFFFFF);
    dc.pen.color = clBlack;
    std::vector<int> rings(counts.begin(), counts.end());
    dc.polyPolygon(pts.data(), rings.data(), static_cast<int>(rings.size()));
  }
}
