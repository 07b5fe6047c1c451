// The map tool codes: which tool of the map view takes the pointer's events.
#pragma once
#include <cstdint>

// A map tool by its code. A code is kept in the project as its current tool and doubles as the
// number of the screen cursor the tool shows (the services object registers the tool cursors
// under these numbers), so the numbers are stored and never change.
enum TtoolCode : int32_t {
  handTool = -21,          // the hand cursor while the pointer rests on a handle of the viewpoint
                           // arc: no tool receives events then
  toolNone = 0,            // no tool
  toolPan = 1,             // pan
  toolZoom = 2,            // the stored default: selects no tool, shows the zoom cursor
  toolPolygon = 6,         // polygon
  toolLine = 7,            // the polygon tool drawing a line, offered by no panel
  toolPoint = 8,           // the polygon tool taking a single click, offered by no panel
  toolEdit = 12,           // edit shape
  toolTape = 15,           // tape measure
  toolCutter = 16,         // cutter
  toolAttributes = 21,     // attributes: a click picks a compartment to edit
  toolSizeWE = 43,         // the west-east sizing cursor
  toolSizeNS = 44,         // the north-south sizing cursor
  toolSizeNESW = 45,       // the north-east/south-west sizing cursor
  toolSizeNWSE = 46,       // the north-west/south-east sizing cursor
  toolSnap = 55,           // snap polygons
  toolJoin = 56,           // join polygons
  toolBrush = 61,          // polygon brush
  toolEraser = 62,         // polygon erase brush
  toolModify = 63,         // polygon modify brush
};
