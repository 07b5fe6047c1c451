// File-type codes by extension, their canonical extensions, classes and filter texts, and
// the field data-type codes of data columns.
#include "platform/p_filehandle.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_base.h"

#include <array>
#include <map>
#include <string>

namespace {
// One slot of the 256-entry table, indexed by type code. A slot that none of the lists below
// mentions keeps these defaults, so its class reads as 0 and getEXT reports it as "*".
struct TfileTypeRow {
  bool present = false;
  std::string ext;          // canonical extension
  std::string text;         // filter text, empty when built from the extension
  int fileClass = 0;
};

// code:extensions, the first extension of a row being its canonical one unless the
// canonical table below says otherwise
const char* const kExtensions =
    "1:dra,dr$;2:loc;3:bmp;4:tiff,tif;5:jpg,jpeg;6:shp;7:dxf;8:mif;9:ntf;10:htm;11:ter;12:rst;13:doq;14:ecw,ncm;"
    "15:dbf;16:mdb;17:geo;18:emf;19:rtf;20:txt;21:mpk;22:xy;23:stl;24:xls;25:zip;26:pmf;27:csv;28:ntf_ll;"
    "29:ntf_contours;30:ntf_dtm;31:adf,arcinfo;32:doc;33:pdf;34:wpt;35:dll;36:elk;37:clp;38:rub;39:syb;40:qvs;"
    "41:ntf_oscar;42:log;43:mtx;44:grd;45:srf;46:ap_csv;47:exe;48:e00;49:dlg;50:grs;51:ini;52:rt1;53:vxp;54:qve;"
    "55:gwb;56:trk;57:mst;58:mtk;59:tra;60:mas;61:xyz;62:dem;63:ddf;64:tri;65:smp;66:lin;68:nes;69:ses;70:sws;"
    "71:nws;72:gpl;73:gml;74:svg;75:bna;76:dat;77:apr;78:img;79:hgt;80:ptp;81:mat;82:act;83:sfb;85:xml;89:sdf;"
    "100:jp2;104:styles;105:projection;106:textpanel;107:scalebar;108:north;109:title;110:legend;111:word;"
    "112:image;113:page;114:ps;115:eps;116:vector;119:multi;120:surface;121:palette;122:dsn;123:datalink;"
    "124:picklist;125:kml;126:kmz;127:featurelist;128:symbol;129:symbols;130:qvcolour;131:sid;132:html;133:view;"
    "135:topo;136:qvxml;137:mdf;138:myd;139:oracle;140:png;141:time;142:avi;143:db3;144:ado;145:qvform;146:gpx;"
    "147:qvbits;148:qvter;149:qvstyle;150:qvtemplate;152:qvlayer;153:qvsymbol;154:asc;155:qvrange;156:qvnotes;"
    "157:qvdatum;158:qvproj;159:qvlist;160:docx;161:gif;162:xlsx;163:accdb;164:qvproject;165:vml;166:wms;167:mp3;"
    "168:mov;169:qt;170:qvtokens;171:qvlingua;172:qvwebmap;173:qvprojection;174:qvsight;175:qvbands;"
    "176:qvcontext;177:qvnet;178:qvnal;179:qvwms;180:swf;182:osm;183:qvlegend;184:qvcollar;185:qvpage;186:qvweb;"
    "187:tab;188:qvscript;189:qvtri;190:wmf;191:qvtree;192:silvanta;193:views;194:qvroad;195:pz;196:camera;"
    "197:ukbase;198:landform;199:template;200:tokens;201:prj;202:basemap;203:gaz;204:obj;205:script;206:colours;"
    "207:shortcuts;208:criteria;209:gz;210:j2k;211:gpkg;212:analysis;213:terstyle;214:geojson;215:qvtiles;"
    "216:locations;217:wmts;218:wkt;219:trees;220:silvantadb;221:terdb;222:db;224:fields;225:dradb";

// These entries change the way from code to extension and leave the way back alone. Code 28 is
// still found by "ntf_ll" but reports "ntf", while the extension "ntf" itself finds code 9. Lookup
// uses lower case, so the mixed-case spellings here matter only for output: "qvcolour" finds 130,
// and 130 gives "QVcolour".
const std::map<int, std::string> kCanonical = {
    {28, "ntf"}, {29, "ntf"}, {30, "ntf"}, {41, "ntf"}, {46, "csv"}, {143, "db"}, {84, "asc"}, {21, "*"}, {62, "*"},
    {4, "tif"}, {130, "QVcolour"}, {145, "QVform"}, {147, "QVbits"}, {148, "QVter"},
    {149, "QVstyle"}, {150, "QVtemplate"}, {152, "QVlayer"}, {153, "QVsymbol"}, {155, "QVrange"},
    {156, "QVnotes"}, {157, "QVdatum"}, {158, "QVproj"}, {159, "QVlist"}, {164, "QVproject"}, {170, "QVtokens"},
    {171, "QVlingua"}, {172, "QVwebmap"}, {173, "QVprojection"}, {174, "QVsight"}, {175, "QVbands"},
    {176, "QVcontext"}, {177, "QVnet"}, {178, "QVnal"}, {179, "QVwms"}, {186, "QVweb"}, {189, "QVtri"},
    {191, "QVtree"}, {194, "QVroad"}, {215, "QVtiles"}, {192, "Silvanta"}, {193, "Views"}};

// Codes absent from this map get a text built by fileDescription. The keys index rows without a
// range check, so they must stay within 0 to 255.
const std::map<int, std::string> kTexts = {
    {0, "Any file (*.*)"}, {255, "Any file (*.*)"}, {1, "Tarnwick Drawing file (*.dra)"},
    {3, "Windows bitmap (*.bmp)"}, {4, "Tagged Image File Format (*.tif)"}, {5, "JPEG Image (*.jpg)"},
    {6, "ArcView Shape file (*.shp)"}, {10, "Web page (*.htm)"}, {11, "Tarnwick 3 Terrain (*.ter)"},
    {13, "USGS Digital Orthoquad (*.doq)"}, {14, "Enhanced Compression Wavelet (*.ecw)"},
    {15, "dBase/FoxPro data file (*.dbf)"}, {20, "ASCII text file (*.txt)"}, {24, "Excel spreadsheet (*.xls)"},
    {25, "Compressed data (*.zip)"}, {27, "Comma separated variables (*.csv)"}, {33, "Adobe Acrobat (*.pdf)"},
    {44, "Arc Grid (*.grd)"}, {130, "Tarnwick colours (*.QVcolour)"}, {140, "Portable Network Graphics (*.png)"},
    {143, "SQLite database (*.db)"}, {222, "SQLite database (*.db)"}, {154, "Arc Grid (*.asc)"},
    {156, "Tarnwick notes (*.QVnotes)"}, {161, "Graphics Interchange Format (*.gif)"},
    {162, "Excel 2007 workbook (*.xlsx)"}, {201, "Projection definition (*.prj)"}, {209, "g-Zipped file (*.gz)"},
    {211, "GeoPackage (*.gpkg)"}, {214, "GeoJSON (*.geojson)"}, {220, "Tarnwick Silvanta (*.silvantadb)"},
    {221, "Tarnwick terrain (*.terdb)"}, {225, "Tarnwick Drawing 2 (*.draDb)"}, {254, "directory"}};

// Holds both directions of the mapping: rows goes from code to extension, text and class, and
// byExt from lower-case extension to code.
struct Tables {
  std::array<TfileTypeRow, 256> rows;
  std::map<std::string, int> byExt;
  Tables() {
    std::string all = kExtensions;
    size_t pos = 0;
    // Each pass takes one row up to the next semicolon; the last row has none, so the end of the
    // string closes it. "4:tiff,tif" makes both extensions find code 4 and stores "tiff" as its
    // extension, which kCanonical later replaces by "tif".
    while (pos < all.size()) {
      size_t semi = all.find(';', pos);
      if (semi == std::string::npos) semi = all.size();
      std::string row = all.substr(pos, semi - pos);
      pos = semi + 1;
      size_t colon = row.find(':');
      // A row must start with a number below 256: stoi throws on anything else that is not a
      // number, and the code is used as an index unchecked.
      int code = std::stoi(row.substr(0, colon));
      std::string exts = row.substr(colon + 1);
      TfileTypeRow& r = rows[static_cast<size_t>(code)];
      r.present = true;
      size_t p = 0;
      // The last extension has no comma after it, so p ends one past the length and stops the
      // loop. For "dra,dr$", 7 characters long, p runs 0, 4, 8. A trailing comma in a row would
      // register an empty extension.
      while (p <= exts.size()) {
        size_t comma = exts.find(',', p);
        if (comma == std::string::npos) comma = exts.size();
        std::string e = exts.substr(p, comma - p);
        if (r.ext.empty()) r.ext = e;
        byExt[e] = code;   // a later row wins
        p = comma + 1;
      }
    }
    // These three codes have no row in kExtensions, so they are marked here. Without the mark
    // getEXT would answer "*" for 84 instead of its canonical "asc".
    rows[84].present = true;
    rows[254].present = true;
    rows[255].present = true;
    rows[255].ext = "*";
    // A plain assignment, so it replaces whatever extension the parse stored. Codes 21 and 62
    // become "*" this way, although "mpk" and "xy" still find them.
    for (const auto& [code, ext] : kCanonical) rows[static_cast<size_t>(code)].ext = ext;
    for (const auto& [code, text] : kTexts) rows[static_cast<size_t>(code)].text = text;
    // Codes in none of these lists, such as 20, stay in class 0. A code entered in two lists would
    // take the class of the later one.
    const std::pair<int, std::vector<int>> classes[] = {
        {1, {1, 2, 6, 7, 8, 9, 28, 48, 49, 50, 52, 53, 73, 75, 114, 115, 116, 125, 126, 146, 165, 182, 187, 211, 214, 219}},
        {2, {3, 4, 5, 12, 13, 14, 100, 131, 140, 147, 166, 179, 210, 215}},
        {3, {15, 16, 24, 27, 137, 138, 139, 143, 222}},
        {4, {11, 30, 44, 61, 62, 79, 120, 148, 154, 189, 204, 221}},
        {5, {10, 142, 152, 167, 168, 169, 170, 171, 172, 173, 174, 175, 176, 177, 178, 180, 183, 184, 185, 188, 191,
             192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 205, 206, 207, 208, 209, 212, 213, 216, 217,
             218, 220, 224}},
        {6, {186}}};
    for (const auto& [cls, codes] : classes)
      for (int c : codes) rows[static_cast<size_t>(c)].fileClass = cls;
  }
};

// Built once, on the first call; threads arriving during that call wait for it. The build reads
// kCanonical and kTexts, which are filled at program start, so a static initialiser in another
// source file must not call this.
const Tables& tables() {
  static const Tables t;
  return t;
}

// Changes just the bytes a to z, so the bytes of a multi-byte UTF-8 character pass through intact
// and the locale plays no part.
std::string upperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}
}  // namespace

// Derives the code from the name alone, except for the header test near the end. An empty name
// gives 0 whatever Default is, and an unknown extension gives Default. "Roads.TIF" becomes "tif"
// and gives 4; a name without a dot counts as an extension itself, so "bmp" gives 3.
int Tos::getFileTypeEx(const std::string& name, int Default) {
  if (name.empty()) return 0;
  std::string lower = lowerAscii(name);
  // The order of the tests matters. The trailing separator comes first, so "maps.old/" is a folder
  // and not a file of type "old/". The http test comes before the last dot is used, so
  // "http_tiles.png" is a web page, code 10, and not a png.
  std::string ext;
  // a folder name ends in the path separator: '/' on Linux, as well as the backslash
  if (lower.back() == '\\' || lower.back() == '/') ext = "\\";
  else if (lower.find('.') == std::string::npos) ext = lower;
  else if (lower.compare(0, 4, "http") == 0) ext = "htm";
  else ext = lower.substr(lower.rfind('.') + 1);
  int code = Default;
  // The folder mark and the asterisk are not in byExt and are settled here, to 254 and 255. Both
  // "*" and "*.*" reach 255.
  if (ext == "\\") code = 254;
  else if (ext == "*") code = 255;
  else {
    auto it = tables().byExt.find(ext);
    if (it != tables().byExt.end()) code = it->second;
  }
  // No row has code 0, so this runs just when the extension is unknown and Default is 0; a caller
  // passing another Default never causes the file to be opened. The name is used as given, not in
  // lower case, because file names on Linux are case-sensitive.
  if (code == 0 && name.find('.') != std::string::npos && fileExists(name)) {
    // a digital orthoquad image without its usual extension; only its header is read
    static const std::string header = "BEGIN_USGS_DOQ_HEADER";
    // The header text has 21 characters, so it fits. The comparison below is given its length and
    // needs no terminating zero.
    char head[32] = {};
    int h = fileHandleOpen(name, false);
    if (h >= 0) {
      int64_t n = fileHandleRead(h, head, static_cast<int64_t>(header.size()));
      fileHandleClose(h);
      // A file shorter than the header gives a smaller count and is not matched. A failed open or
      // read leaves the code at 0 as well.
      if (n == static_cast<int64_t>(header.size()) && header.compare(0, header.size(), head, header.size()) == 0) code = 13;
    }
  }
  return code;
}

// The result has no leading dot. A code out of range or without a row, such as 67, gives "*",
// while 254, a directory, gives an empty string.
std::string Tos::getEXT(int ftype) {
  if (ftype < 0 || ftype > 255) return "*";
  const TfileTypeRow& r = tables().rows[static_cast<size_t>(ftype)];
  if (ftype == 254) return std::string();
  return r.present && !r.ext.empty() ? r.ext : std::string("*");
}

// A code without its own text gets one from its extension: 7 becomes "DXF file (*.dxf)" and 145
// "QVFORM file (*.QVform)". A code out of range becomes "* file (*.*)".
std::string Tos::fileDescription(int code) {
  std::string text;
  if (code >= 0 && code <= 255) text = tables().rows[static_cast<size_t>(code)].text;
  if (text.empty()) {
    std::string ext = getEXT(code);
    text = upperAscii(ext) + " file (*." + ext + ")";
  }
  // Built texts and table texts both go through wd as whole phrases, extension included.
  return wd("file types", text);
}

// A result of 0 means either a code out of range or one in none of the class lists.
int Tos::FileClass(int fType) {
  if (fType < 0 || fType > 255) return 0;
  return tables().rows[static_cast<size_t>(fType)].fileClass;
}

// Classes 3, 5 and 6 are assigned in the table but have no name here, so a caller must expect an
// empty string for them as well as for 0.
std::string Tos::fileclassName(int value) {
  switch (value) {
    case 1: return "vector";
    case 2: return "bitmap";
    case 4: return "terrain";
    default: return std::string();
  }
}

intptr_t Tos::getIcon(int, bool) {
  // the desktop offers no icons by file type to the program
  return 0;
}

// An unknown code gives an empty string. Some names are shared, "string" by 1 and 24 and
// "coordinates" by 61 and 67, so a name does not always lead back to its code.
std::string Tos::dataTypeStr(int ftType) {
  static const std::map<int, std::string> names = {
      {1, "string"},       {2, "smallint"},          {3, "integer"},     {4, "word"},
      {5, "boolean"},      {6, "double"},            {7, "cardinal"},    {9, "date"},
      {10, "time"},        {11, "datetime"},         {15, "blob"},       {16, "memo"},
      {17, "image"},       {19, "multi-line string"}, {21, "coordinate"}, {24, "string"},
      {26, "linear dimension"}, {27, "area"},        {28, "paper dimension"}, {29, "notes"},
      {51, "colour"},      {52, "percent"},          {54, "filename"},   {59, "long-lat"},
      {61, "coordinates"}, {67, "coordinates"},      {62, "jpeg image"}, {66, "fuzzy"},
      {69, "filepath"},    {101, "group"}};
  auto it = names.find(ftType);
  return it == names.end() ? std::string() : it->second;
}

// Reverses just part of dataTypeStr, matching exactly and with regard to case. Any other text
// counts as a string, so code 2 goes out as "smallint" and comes back as 1.
int Tos::dataTypeFromStr(const std::string& s) {
  if (s == "multi-line string") return 19;
  if (s == "datetime") return 11;
  if (s == "date") return 9;
  if (s == "double") return 6;
  if (s == "boolean") return 5;
  if (s == "integer") return 3;
  return 1;
}

// Reduces a field type to one of four basic kinds. A type without a case here is treated as
// ftString, so a new numeric or binary type has to be added to its group.
int Tos::genericType(int ftType) {
  switch (ftType) {
    case ftSmallint: case ftInteger: case ftWord: case ftcardinal: case ftPercent: return ftInteger;
    case ftDouble: case ftLinear: case ftArea: case ftPaperLinear: return ftDouble;
    case ftBlob: case ftGraphic: case ftNotes: case ftFile: case ftXYvalues: case ftPolyXYvalues: return ftBlob;
    default: return ftString;
  }
}
