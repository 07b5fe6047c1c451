// The drawing-file writer. A file is written beside its target and renamed over it only
// when every record is in place, so a failed or aborted write never costs the user the
// file that was there.
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "services/r_base_ini.h"
#include "services/r_base_stream.h"
#include "storage/r_dbase.h"
#include "vector/r_Dra.h"
#include "vector/r_Dra_codes.h"
#include "vector/r_Dra_file.h"
#include "vector/r_Dra_file_internal.h"
#include "vector/r_Dra_symbols.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace {
// puts a finished file in place of the old one in one step (rename replaces the target)
bool replaceByRename(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  return !ec;
}
constexpr uint8_t recordMarker = 0xF0;
}  // namespace

bool realToBytes6(double value, uint8_t* bytes) {
  std::memset(bytes, 0, 6);
  // a value that is no number has no magnitude to write: it cannot be written, like one too large
  if (std::isnan(value)) return false;
  double m = std::fabs(value);
  if (m >= std::ldexp(1.0, 127)) return false;
  if (m < std::ldexp(1.0, -128)) return true;
  int e2 = 0;
  double fr = std::frexp(m, &e2);   // m = fr * 2^e2, fr in [0.5, 1)
  // m = (1 + f / 2^39) * 2^(e2 - 1)
  int exponent = e2 - 1;
  double mant = fr * 2.0;           // [1, 2)
  uint64_t f = static_cast<uint64_t>(std::nearbyint((mant - 1.0) * std::ldexp(1.0, 39)));
  if (f >= (uint64_t(1) << 39)) {   // rounded up to the next power of two
    f = 0;
    ++exponent;
  }
  int biased = exponent + 129;
  if (biased > 255) return false;
  if (biased < 1) return true;
  bytes[0] = static_cast<uint8_t>(biased);
  for (int i = 0; i < 4; ++i) bytes[1 + i] = static_cast<uint8_t>(f >> (8 * i));
  bytes[5] = static_cast<uint8_t>((f >> 32) & 0x7F);
  if (value < 0) bytes[5] |= 0x80;
  return true;
}

double bytes6ToReal(const uint8_t* b) {
  if (b[0] == 0) return 0;
  uint64_t f = 0;
  for (int i = 0; i < 4; ++i) f |= uint64_t(b[1 + i]) << (8 * i);
  f |= uint64_t(b[5] & 0x7F) << 32;
  double v = std::ldexp(1.0 + std::ldexp(static_cast<double>(f), -39), b[0] - 129);
  return (b[5] & 0x80) ? -v : v;
}

namespace dra {

int32_t centimetres(double metres) {
  double v = std::trunc(metres * 100.0);
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (v > 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

int32_t roundedInt32(double v) {
  v = std::nearbyint(v);
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (v > 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

std::u16string utf16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    int n;
    if (c < 0x80) { cp = c; n = 1; }
    else if ((c >> 5) == 6) { cp = c & 0x1F; n = 2; }
    else if ((c >> 4) == 14) { cp = c & 0x0F; n = 3; }
    else if ((c >> 3) == 30) { cp = c & 0x07; n = 4; }
    else { out += static_cast<char16_t>(0xFFFD); ++i; continue; }
    if (i + n > s.size()) { out += static_cast<char16_t>(0xFFFD); break; }
    bool ok = true;
    for (int k = 1; k < n; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) { ok = false; break; }
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) { out += static_cast<char16_t>(0xFFFD); ++i; continue; }
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string utf8(const char16_t* p, size_t n) { return utf8FromUtf16(p, n); }

}  // namespace dra

namespace {
struct Bytes {
  std::vector<uint8_t>& b;
  void u8(uint8_t v) { b.push_back(v); }
  void i16(int16_t v) { raw(&v, 2); }
  void u16(uint16_t v) { raw(&v, 2); }
  void i32(int32_t v) { raw(&v, 4); }
  void u32(uint32_t v) { raw(&v, 4); }
  void f64(double v) { raw(&v, 8); }
  void raw(const void* p, size_t n) {
    const uint8_t* s = static_cast<const uint8_t*>(p);
    b.insert(b.end(), s, s + n);
  }
  void real6(double v) {
    uint8_t r[6];
    if (!realToBytes6(v, r)) throw std::range_error("value out of range of the 6-byte real");
    raw(r, 6);
  }
  void text16(int32_t tag, const std::string& s) {
    std::u16string w = dra::utf16(s);
    i32(tag);
    i32(static_cast<int32_t>(w.size()));
    raw(w.data(), w.size() * 2);
  }
  void put32(size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }
  void put16(size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); }
};

// the caption block; a caption longer than the block holds is cut there (between
// characters): the attribute record keeps it whole. `room` is what the record's fixed part
// (16-bit length F) leaves for the caption's bytes: past it the vertices would be read from
// the wrong place.
void captionBlock(Bytes& out, std::string caption, size_t room = 65517) {
  if (caption.size() > std::min<size_t>(65517, room)) {
    size_t n = std::min<size_t>(65517, room);
    while (n > 0 && (static_cast<unsigned char>(caption[n]) & 0xC0) == 0x80) --n;
    caption.resize(n);
  }
  const int32_t c = static_cast<int32_t>(caption.size());
  const int32_t L = c + 18;
  if (L < 254) {
    out.u8(static_cast<uint8_t>(L));
    out.u8(254);
  } else {
    out.u8(254);
    out.u16(static_cast<uint16_t>(L));
  }
  out.i32(1);
  out.i32(c);
  out.raw(caption.data(), caption.size());
  out.i32(2);
  out.i32(0);
  if (L < 254) out.u8(0);
}

// the bytes a caption may take when the rest of the fixed part takes `others`
size_t fixedRoom(size_t others) { return others < 65535 ? 65535 - others : 0; }

void idBlock(Bytes& out, const std::string& id) {
  out.u8(static_cast<uint8_t>(id.size() & 0xFF));
  out.raw(id.data(), id.size());
  out.u8(0);
}

void vertices(Bytes& out, const TpolyXyValues& parts, double multiply) {
  for (size_t p = 0; p < parts.size(); ++p) {
    const Txyvalues& part = parts[p];
    for (size_t i = 0; i < part.size(); ++i) {
      out.real6(part[i].x * multiply);
      out.real6(part[i].y * multiply);
      uint8_t flag = 0;
      if (i == 0 || i + 1 == part.size()) flag = 0x10;
      if (i + 1 == part.size() && p + 1 < parts.size()) flag |= 0x80;
      out.u8(flag);
    }
  }
}

void labelEntry(Bytes& out, const Tgob& gob) {
  out.i32(dra::roundedInt32(gob.labelx * 100));
  out.i32(dra::roundedInt32(gob.labely * 100));
  out.i16(static_cast<int16_t>(dra::roundedInt32(gob.labelRotation * -10)));
  out.u8(static_cast<uint8_t>(gob.labelJustify & 0xFF));
  out.u8(static_cast<uint8_t>(dra::roundedInt32(gob.labelFactor * 100) & 0xFF));
  out.u8(0x40);
}

bool geometryFits(const Tgob& gob, uint8_t& code) {
  const TpolyXyValues& xy = gob.xy;
  switch (gob.obType()) {
    case obPoint:
      code = recPoint;
      return xy.size() == 1 && xy[0].size() == 1;
    case obLine:
      code = recLine;
      return xy.size() == 1 && xy[0].size() >= 2;
    case obPolygon:
      code = recPolygon;
      for (const Txyvalues& p : xy)
        if (p.size() < 4) return false;
      return true;
    case obMultiline:
      code = recMultiline;
      for (const Txyvalues& p : xy)
        if (p.size() < 2) return false;
      return true;
    case obText:
      code = recText;
      return xy.size() == 1 && !xy[0].empty();
    default: return false;
  }
}

std::string fileBytes(const std::string& filename) {
  std::string bytes;
  if (!readFileBytes(filename, bytes)) throw std::runtime_error("cannot read " + filename);
  return bytes;
}
}  // namespace

// =============================================================================== TwriteDra

TwriteDra::TwriteDra() = default;

TwriteDra::~TwriteDra() {
  // an unfinished file is never left beside the target
  if (mem) {
    mem.reset();
    if (!partName_.empty()) deleteFile(partName_);
  }
}

bool TwriteDra::write(TgobArray& g, const std::string& filename) {
  anystate = true;
  bool ok = writeState(g, filename, nullptr, 0);
  anystate = false;
  return ok;
}

bool TwriteDra::writeState(TgobArray& g, const std::string& filename, int32_t state) {
  return writeState(g, filename, nullptr, state);
}

namespace {
// the upper corner of a box one centimetre out, held in range like the coordinates themselves
int32_t centimetreAbove(int32_t v) { return v == INT32_MAX ? v : v + 1; }
}  // namespace

void TwriteDra::header(uint8_t code, int32_t length, bool withRunningBox) {
  buf.assign(24, 0);
  buf[0] = recordMarker;
  buf[1] = code;
  std::memcpy(buf.data() + 2, &length, 4);
  if (withRunningBox) {
    int32_t box[4] = {dra::centimetres(x1), dra::centimetres(y1), centimetreAbove(dra::centimetres(x2)),
                      centimetreAbove(dra::centimetres(y2))};
    std::memcpy(buf.data() + 6, box, 16);
  }
}

void TwriteDra::start(const std::string& filename) {
  fname = filename;
  blankheader();
}

void TwriteDra::blankheader() {
  // written beside the target; finish puts it in place
  partName_ = fname + ".part";
  mem = std::make_unique<TwriteStream>(partName_);
  header(recFileHeader, 24, false);
  mem->write(buf.data(), 24);
  obcnt = 0;
  writeVersion();
}

void TwriteDra::writeVersion() {
  header(recVersion, 24, false);
  int32_t at = static_cast<int32_t>(mem->getPos());
  std::memcpy(buf.data() + 6, &at, 4);
  buf[10] = 5;
  mem->write(buf.data(), 24);
}

bool TwriteDra::writeState(TgobArray& g, const std::string& filename, const std::vector<int32_t>* indices,
                           int32_t state) {
  log("writedra: d1 " + filename);
  setpercent(1);
  abort = false;
  log("writedra: d2");
  bool invalidFound = false;
  TStringList symbols;
  start(filename);
  log("writedra: d2a");
  const int count = indices ? static_cast<int>(indices->size()) : g.getcount();
  for (int i = 0; i < count && !abort; ++i) {
    setpercent(static_cast<int32_t>(std::nearbyint(i * 80.0 / count + 1)));
    int n = indices ? (*indices)[static_cast<size_t>(i)] : i;
    // a position the list does not have names no object: it is passed over
    if (n < 0 || n >= g.getcount()) continue;
    Tgob* gob = g.getItem(n);
    if (!gob) continue;
    if (!anystate && gob->state != state) continue;
    if (gob->xy.empty()) continue;
    if (!writeGob(*gob)) {
      gob->state = gsInvalid;
      invalidFound = true;
      continue;
    }
    // the custom symbols the object uses travel with the file
    if (!gob->microstyle.empty()) {
      std::vector<int32_t> codes;
      switch (gob->obType()) {
        case obPoint: codes = {8113}; break;
        case obLine: codes = {18113, 19113}; break;
        case obPolygon: codes = {4113, 5113}; break;
        default: break;
      }
      for (int32_t code : codes) {
        for (const TPoint& p : gob->microstyle) {
          if (p.x != code) continue;
          int32_t symbol = p.y;
          if (Tos::ListIndexOfID(symbols, symbol) < 0) {
            TcustomSymbols& cs = theCustomSymbols();
            for (int k = 0; k < cs.getcount(); ++k)
              if (cs.name(k) == std::to_string(symbol)) {
                Tos::addListID(symbols, cs.line(k), symbol);
                break;
              }
          }
          break;
        }
      }
    }
  }
  log(std::string("writedra: d3 ") + (abort ? "yes" : "no"));
  bool written = false;
  if (!abort) {
    // a file of the list's file list that cannot be read, or a file that cannot be completed,
    // ends the write as failed: the caller is told by the answer rather than by an exception
    // it may not expect, and the old file stays as it was
    try {
      log(std::string("writedra: columns ") + (g.hasColumns() ? "yes" : "no"));
      log(std::string("writedra: ini ") + (g.fini ? "yes" : "no"));
      if (symbols.count() > 0 || g.fini) {
        TQVini& ini = g.getIni();
        ini.EraseSection("symbols");
        if (symbols.count() > 0) ini.WriteSection("symbols", &symbols);
      }
      writeColumns(g);
      log("writedra: d4b");
      written = finish();
      log("writedra: d4c");
      setpercent(93);
      log("writedra: d5");
      if (written && wantDBF) writeCompanionTable(g, indices, state);
    } catch (const std::exception& e) {
      log(std::string("TwriteDra error ") + e.what());
      abort = true;
    }
  }
  if (!written) {
    mem.reset();
    deleteFile(partName_);
  }
  log("writedra: d6");
  if (invalidFound)
    for (int i = g.getcount() - 1; i >= 0; --i)
      if (Tgob* gob = g.slot(i); gob && gob->state == gsInvalid) g.Delete(i);
  setpercent(0);
  os->doPercent(this);
  log("writedra: d7");
  log("writedra: d8");
  log("writedra: d9");
  return written && !abort;
}

bool TwriteDra::writeGob(Tgob& gob) {
  if (abort || gob.xy.empty()) return false;
  setproc("writeGob");
  uint8_t code = 0;
  // every procedure opened here is closed again: an entry left on the services' procedure stack
  // per object would grow it by one for each object of a save, and every object freed later
  // scans that stack (a save of thousands of objects then took minutes to free)
  if (!geometryFits(gob, code)) {
    setproc("");
    return false;
  }
  try {
    err = "a";
    gob.updateBounds();
    const double m = multiply;
    if (obcnt == 0 || gob.x1 * m < x1) x1 = gob.x1 * m;
    if (obcnt == 0 || gob.y1 * m < y1) y1 = gob.y1 * m;
    if (obcnt == 0 || gob.x2 * m > x2) x2 = gob.x2 * m;
    if (obcnt == 0 || gob.y2 * m > y2) y2 = gob.y2 * m;
    ++obcnt;
    err = "a1";
    const std::string caption = gob.getcaption();
    std::string id = gob.getid();
    if (id.empty()) id = std::to_string(gob.uid);
    const int32_t style = gob.styleNumber % 10000;
    buf.assign(24, 0);
    buf[0] = recordMarker;
    buf[1] = code;
    int32_t box[4] = {dra::centimetres(gob.x1 * m), dra::centimetres(gob.y1 * m),
                      centimetreAbove(dra::centimetres(gob.x2 * m)), centimetreAbove(dra::centimetres(gob.y2 * m))};
    std::memcpy(buf.data() + 6, box, 16);
    Bytes out{buf};
    size_t fixedStart = 24, vertexStart = 0;
    err = "b";
    if (code == recText) {
      err = "text " + std::to_string(caption.size());
      out.u8(style <= 255 ? static_cast<uint8_t>(style & 0xFF) : 0);
      out.u8(static_cast<uint8_t>(gob.flags & 0xFF));
      out.u8(static_cast<uint8_t>(gob.labelJustify & 0xFF));
      out.real6(gob.textheight / 1.3);
      out.i16(static_cast<int16_t>(dra::roundedInt32(gob.textrotation * 10)));
      // the fixed part so far and the long caption block's own 19 bytes
      captionBlock(out, caption, fixedRoom(buf.size() - fixedStart + 19));
      vertexStart = buf.size();
      err = "e1";
      vertices(out, gob.xy, m);
    } else {
      err = code == recPoint ? "point" : "d";
      out.u8(254);
      out.u8(0);
      out.i32(style);
      out.u32(gob.dataid);
      if (code == recPoint) out.u8(1);
      // the id block (its length byte, the id, a 0) follows the caption in the fixed part
      captionBlock(out, caption, fixedRoom(buf.size() - fixedStart + 19 + id.size() + 2));
      idBlock(out, id);
      vertexStart = buf.size();
      err = "d1";
      vertices(out, gob.xy, m);
      err = "d2";
      labelEntry(out, gob);
    }
    err = "e";
    out.put32(2, static_cast<int32_t>(buf.size()));
    out.put16(22, static_cast<uint16_t>(vertexStart - fixedStart));
    mem->write(buf.data(), static_cast<int64_t>(buf.size()));
    err = "e2";
    writeAttributes(gob);
    err = "e3";
    writeAttachments(gob);
    err = "e5";
  } catch (const std::exception&) {
    log("TwriteDra error " + err);
    abort = true;
  }
  setproc("");
  return true;
}

void TwriteDra::writeAttributes(Tgob& gob) {
  setproc("writeAttributes");
  header(recAttributes, 0, true);
  Bytes out{buf};
  seterr("f5");
  out.i32(tagDataId); out.u32(gob.dataid);
  out.i32(tagStyle); out.i32(gob.styleNumber);
  out.i32(tagHjustify); out.i32(gob.fHjustify);
  out.i32(tagVjustify); out.i32(gob.fVjustify);
  out.i32(tagTextRotation); out.f64(gob.textrotation);
  out.i32(tagTipX); out.f64(gob.tipx);
  out.i32(tagTipY); out.f64(gob.tipy);
  out.i32(tagTipType); out.i32(gob.tipType);
  out.i32(tagSymbolMultiply); out.i32(gob.symbolMultiply);
  out.i32(tagZ); out.f64(gob.z);
  out.i32(tagUid); out.u32(gob.uid);
  out.i32(tagParentUid); out.u32(gob.parentuid);
  out.i32(tagJustifyFlags); out.i32(gob.justifyFlags);
  seterr("f6");
  out.text16(tagId, gob.fid);
  seterr("f7");
  out.text16(tagCaption, gob.fcaption);
  seterr("f8");
  std::string values;
  const TgobValues& list = gob.getDataList();
  for (int i = 0; i < list.count(); ++i) values += list[i] + "\r\n";
  out.text16(tagValues, values);
  seterr("f9");
  if (!gob.microstyle.empty()) {
    out.i32(tagMicrostyle);
    out.i32(static_cast<int32_t>(gob.microstyle.size()));
    for (const TPoint& p : gob.microstyle) {
      out.i32(p.x);
      out.i32(p.y);
    }
  }
  seterr("f10");
  if (gob.symbolElements() && gob.symbolElements()->getcount() > 0) out.text16(tagSymbol, gob.symbolElements()->getdef());
  seterr("f11");
  if (!gob.notes().empty()) out.text16(tagNotes, gob.notes());
  if (!gob.category().empty()) out.text16(tagCategory, gob.category());
  seterr("f12");
  out.put32(2, static_cast<int32_t>(buf.size()));
  mem->write(buf.data(), static_cast<int64_t>(buf.size()));
  setproc("");
}

void TwriteDra::writeAttachments(Tgob& gob) {
  TStringList* attachments = gob.attachments();
  if (!attachments) return;
  for (int i = 0; i < attachments->count(); ++i) {
    auto* image = static_cast<TfileImage*>(attachments->objects(i));
    writeFile(recAttachment, (*attachments)[i], nullptr, image ? image->original : std::string());
  }
}

void TwriteDra::writeFile(uint8_t code, const std::string& filename, const TMemoryStream* content,
                          const std::string& name) {
  std::u16string w = dra::utf16(name);
  // A record's length is 32 bits: a longer one would be written with a wrapped length and
  // every record after it read from the wrong place, so it is a failed write. A file is
  // measured before it is read, so that one too large is never taken into memory.
  const int64_t overhead = 24 + 4 + 2 * int64_t(w.size());
  auto recordLength = [&](int64_t size) {
    if (size + overhead > INT32_MAX) throw std::length_error("file too large for a record: " + filename);
    return static_cast<int32_t>(size + overhead);
  };
  if (!content) recordLength(fileSize(filename));
  std::string bytes = content ? content->asString() : fileBytes(filename);
  header(code, recordLength(int64_t(bytes.size())), true);
  Bytes out{buf};
  out.i32(static_cast<int32_t>(w.size()));
  out.raw(w.data(), w.size() * 2);
  mem->write(buf.data(), static_cast<int64_t>(buf.size()));
  mem->write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TwriteDra::writeColumns(TgobArray& g) {
  TQVini& ini = g.getIni();
  if (g.hasColumns()) g.fcolumns->saveToIni(ini);
  else ini.EraseSection("columns");
  setpercent(85);
  // the list's version in the user's number form (nothing reads it back)
  ini.writestring("settings", "version",
                  g.version > 0 ? os->DoubleToStr(6, g.version) : std::string("3"));
  ini.writestring("settings", "highest id", std::to_string(g.highestDataId));
  if (!g.projectionDef.empty()) ini.writestring("context", "projection", g.projectionDef);
  if (g.HaDecPlaces != 2) ini.writeInteger("settings", "hectare dec places", g.HaDecPlaces);
  if (g.areaDecPlaces != 2) ini.writeInteger("settings", "area dec places", g.areaDecPlaces);
  if (g.linearDecPlaces != 2) ini.writeInteger("settings", "linear dec places", g.linearDecPlaces);
  setpercent(90);
  if (g.fileList) {
    const int n = g.fileList->count();
    for (int a = 0; a < n; ++a) {
      setpercent(static_cast<int32_t>(std::nearbyint(a * 100.0 / n)));
      os->doPercent(this);
      auto* image = static_cast<TfileImage*>(g.fileList->objects(a));
      writeFile(recFileList, (*g.fileList)[a], nullptr, image ? image->original : std::string());
    }
  }
  if (g.fini) writeIni(*g.fini);
}

void TwriteDra::writeIni(TQVini& ini) {
  ini.save();
  int64_t k = mem->getPos();
  if (!ini.fname.empty()) {
    // the ini's own file, as it was just saved
    writeFile(recIni, ini.fname, nullptr, std::string());
  } else {
    TStringList lines;
    ini.saveToList(lines);
    std::string text;
    for (int i = 0; i < lines.count(); ++i) text += lines[i] + "\r\n";
    TMemoryStream m;
    m.write(text.data(), static_cast<int64_t>(text.size()));
    writeFile(recIni, std::string(), &m, std::string());
  }
  header(recIniPointer, 24, false);
  int32_t at = static_cast<int32_t>(k);
  std::memcpy(buf.data() + 6, &at, 4);
  const uint8_t tail[4] = {0xF0, 0x44, 0xF0, 0x44};
  std::memcpy(buf.data() + 20, tail, 4);
  mem->write(buf.data(), 24);
}

bool TwriteDra::finish() {
  if (!mem) return false;
  mem->setPos(6);
  const int32_t box[4] = {dra::centimetres(x1), dra::centimetres(y1), dra::centimetres(x2), dra::centimetres(y2)};
  mem->write(box, 16);
  uint16_t n = static_cast<uint16_t>(obcnt & 0xFFFF);
  mem->write(&n, 2);
  // committing flushes and closes the file; nothing holds it afterwards, so no wait follows
  bool ok = mem->commit();
  if (!ok) log("TwriteDra error " + mem->error());
  mem.reset();
  if (ok) ok = replaceByRename(partName_, fname);
  if (!ok) {
    deleteFile(partName_);
    log("TwriteDra error: could not write " + fname);
  }
  partName_.clear();
  return ok;
}

void TwriteDra::saveToMem(TgobArray& g, TMemoryStream& target) {
  std::string name = os->tempfilename("dra");
  writeState(g, name, nullptr, 0);
  target.loadFromFile(name);
  deleteFile(name);
}

void TwriteDra::writeCompanionTable(TgobArray& g, const std::vector<int32_t>* indices, int32_t state) {
  std::string name = database;
  if (name.empty()) name = fname.substr(0, fname.size() >= 3 ? fname.size() - 3 : 0) + "dbf";
  const int columns = g.hasColumns() ? g.fcolumns->getcount() : 0;
  const int count = indices ? static_cast<int>(indices->size()) : g.getcount();
  auto valueOf = [&g](Tgob& gob, int c) {
    // the value alone: the list's quotes around a value holding a comma are not part of it
    if (c < gob.fdataList.count()) return plainValue(gob.fdataList[c]);
    return g.fcolumns->getitem(c)->Default;
  };
  std::vector<size_t> widths(static_cast<size_t>(columns), 0);
  for (int i = 0; i < g.getcount(); ++i) {
    Tgob* gob = g.getItem(i);
    if (!gob) continue;
    for (int c = 0; c < columns; ++c) widths[static_cast<size_t>(c)] = std::max(widths[static_cast<size_t>(c)], valueOf(*gob, c).size());
  }
  TdbfMake make;
  const bool addId = !g.hasColumns() || g.fcolumns->indexOf("QV_ID") < 0;
  if (addId) make.add("QV_ID", 'N', 4, 0);
  for (int c = 0; c < columns; ++c) make.add(g.fcolumns->getName(c), 'C', static_cast<int>(widths[static_cast<size_t>(c)] + 4), 0);
  if (!make.save(name)) return;
  Tdbf table;
  table.setfname(name);
  const int first = addId ? 1 : 0;
  for (int i = 0; i < count; ++i) {
    int n = indices ? (*indices)[static_cast<size_t>(i)] : i;
    // a position the list does not have names no object: it is passed over
    if (n < 0 || n >= g.getcount()) continue;
    Tgob* gob = g.getItem(n);
    if (!gob || gob->state == gsInvalid || (!anystate && gob->state != state)) continue;
    int32_t row = table.addrow();
    if (row < 0) break;
    if (addId) table.setIntegerValue(0, row, n);
    for (int c = 0; c < columns; ++c) table.setStringValue(c + first, row, valueOf(*gob, c));
  }
}

bool SaveDraFile(TgobArray& g, const std::string& filename) {
  TwriteDra w;
  return w.write(g, filename);
}
