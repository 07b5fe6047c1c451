// A small GeoPackage written by the test itself: layers on the national grid whose rows hold
// geometry blobs (the standard header without an envelope, then little-endian well-known
// binary), and attribute tables without geometry listed in the contents table as such.
#pragma once
#include "storage/r_sqlite.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

struct SmallGpkgLayer {
  std::string name;
  std::string type;   // "POINT", "LINESTRING" or "POLYGON" (one ring)
  std::vector<std::vector<std::pair<double, double>>> features;
};

inline std::string smallGpkgBlobHex(const std::string& type, const std::vector<std::pair<double, double>>& pts) {
  std::string b = "GP";
  auto u8 = [&](uint8_t v) { b += static_cast<char>(v); };
  auto u32 = [&](uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
  auto f64 = [&](double v) { b.append(reinterpret_cast<const char*>(&v), 8); };
  u8(0);      // version
  u8(0x01);   // little endian, no envelope
  u32(27700);
  u8(1);
  if (type == "POINT") {
    u32(1);
    f64(pts.at(0).first);
    f64(pts.at(0).second);
  } else {
    u32(type == "LINESTRING" ? 2 : 3);
    if (type == "POLYGON") u32(1);
    u32(static_cast<uint32_t>(pts.size()));
    for (const auto& [x, y] : pts) f64(x), f64(y);
  }
  static const char* digits = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char c : b) hex += std::string{digits[c >> 4], digits[c & 15]};
  return hex;
}

inline std::string smallGpkgQuoted(const std::string& name) {
  std::string q = "\"";
  for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// false when the file could not be made; each feature gets "NAME" = layer name + its number
inline bool makeSmallGeoPackage(const std::string& file, const std::vector<SmallGpkgLayer>& layers,
                                const std::vector<std::string>& attributeTables) {
  TliteDB db;
  db.setfile(file);
  if (!db.valid()) return false;
  bool ok = db.ExecSQL("PRAGMA application_id = 1196444487") && db.ExecSQL("PRAGMA user_version = 10300") &&
            db.ExecSQL("CREATE TABLE gpkg_contents (table_name TEXT PRIMARY KEY, data_type TEXT, identifier TEXT, "
                       "min_x REAL, min_y REAL, max_x REAL, max_y REAL, srs_id INTEGER)") &&
            db.ExecSQL("CREATE TABLE gpkg_geometry_columns (table_name TEXT, column_name TEXT, geometry_type_name "
                       "TEXT, srs_id INTEGER, z TINYINT, m TINYINT)");
  for (const SmallGpkgLayer& l : layers) {
    ok = ok && db.ExecSQLwith("INSERT INTO gpkg_contents VALUES (?, 'features', ?, NULL, NULL, NULL, NULL, 27700)",
                              {l.name, l.name}) &&
         db.ExecSQLwith("INSERT INTO gpkg_geometry_columns VALUES (?, 'geom', ?, 27700, 0, 0)", {l.name, l.type}) &&
         db.ExecSQL("CREATE TABLE " + smallGpkgQuoted(l.name) + " (fid INTEGER PRIMARY KEY, geom BLOB, NAME TEXT)");
    for (size_t i = 0; i < l.features.size(); ++i)
      ok = ok && db.ExecSQLwith("INSERT INTO " + smallGpkgQuoted(l.name) + " (geom, NAME) VALUES (X'" +
                                    smallGpkgBlobHex(l.type, l.features[i]) + "', ?)",
                                {l.name + std::to_string(i + 1)});
  }
  for (const std::string& t : attributeTables)
    ok = ok && db.ExecSQLwith("INSERT INTO gpkg_contents VALUES (?, 'attributes', ?, NULL, NULL, NULL, NULL, 0)", {t, t}) &&
         db.ExecSQL("CREATE TABLE " + smallGpkgQuoted(t) + " (id INTEGER PRIMARY KEY, code TEXT, latin TEXT)") &&
         db.ExecSQL("INSERT INTO " + smallGpkgQuoted(t) + " (code, latin) VALUES ('OK', 'Quercus robur')");
  return ok;
}
