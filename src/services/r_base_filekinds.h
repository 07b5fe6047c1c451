// The file-type codes that code compares or switches on, by the number `Tos::getFileType` gives.
#pragma once
#include <cstdint>

// A file's type by its code in the file-type table (`Tos::getFileType`, `Tos::getEXT`); the words
// are the type's extension or its filter text. Only the codes the program tests for are named
// here; the table holds the rest. The numbers are stored (recent files, column sets) and never change.
enum TfileKind : int32_t {
  fileNone = 0,          // no type: an extension the table lacks
  fileDrawing = 1,       // "dra": the program's own drawing file
  fileBmp = 3,           // "bmp": Windows bitmap
  fileTiff = 4,          // "tif": Tagged Image File Format
  fileJpeg = 5,          // "jpg": JPEG image
  fileShapefile = 6,     // "shp": shape file
  fileTer = 11,          // "ter": terrain of the earlier kind
  fileDoq = 13,          // "doq": digital orthoquad
  fileEcw = 14,          // "ecw": Enhanced Compression Wavelet
  fileDbase = 15,        // "dbf": dBase data file
  fileMdb = 16,          // "mdb": Access database
  fileGeo = 17,          // "geo"
  fileTxt = 20,          // "txt": ASCII text file
  fileXls = 24,          // "xls": Excel spreadsheet
  fileZip = 25,          // "zip": compressed data
  fileCsv = 27,          // "csv": comma separated variables
  fileStyles = 104,      // "styles"
  fileSymbols = 129,     // "symbols"
  fileColours = 130,     // "QVcolour": the program's colours
  filePng = 140,         // "png": Portable Network Graphics
  fileSqlite = 143,      // "db", "db3": SQLite database
  fileArcGrid = 154,     // "asc": Arc Grid
  fileGif = 161,         // "gif": Graphics Interchange Format
  fileXlsx = 162,        // "xlsx": Excel 2007 workbook
  fileAccdb = 163,       // "accdb": Access database
  fileSilvanta = 192,    // "Silvanta": a project of the earlier program, taken in by import
  fileViews = 193,       // "Views": a viewpoint list the viewpoint panel exports and imports
  fileGeoPackage = 211,  // "gpkg": GeoPackage
  fileSilvantaDb = 220,  // "silvantadb": "Tarnwick Silvanta (*.silvantadb)", the project file
  fileTerrainDb = 221,   // "terdb": the terrain database
  fileDb = 222,          // "db": SQLite database, the extension's own later row
  fileFolder = 254,      // a folder: a name that ends in a path delimiter
  fileAny = 255,         // any file ("*")
};
