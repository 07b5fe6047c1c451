// The object type codes of drawn objects, shared by the hit tests, the clipper and every
// reader, writer, table and tool of vector objects.
#pragma once
#include <cstdint>

// An object's type by its stored number (`fobtype`); the words are the names `ObTypeStr`
// gives them. Drawing files, GeoPackage tables and style records store these numbers; they
// never change.
enum TobType : int32_t {
  obNone = 0,            // no type: a cleared or invalid object
  obPoint = 1,           // "point": one part holding one point
  obLine = 2,            // "line": one part of two or more points
  obPolygon = 6,         // "polygon": rings, ring 0 the outer one, later rings holes
  obMultipoint = 10,     // "multipoint": several parts of points
  obMultiline = 11,      // "multiline": several line parts
  obMultipolygon = 12,   // "multipolygon": a list of polygons, each a list of rings
  obText = 20,           // "text": an anchor point, or the points the text runs along
  obLink = 55,           // "link": a network link
  obNode = 56,           // "node": a network node
  obSpoke = 57,          // "spoke": a network spoke
  obPolygonLike = 101,   // a polygon-like type: hit as a polygon, never by a line
  // the hit records' names of the same codes
  o_point = obPoint,
  o_line = obLine,
  o_polyGon = obPolygon,
  o_text = obText,
};
