// The drawing-file reader: one pass over the record headers builds the index, objects are
// decoded when first asked for, and an idle timer closes the file in between.
#include "geometry/r_Geom.h"
#include "geometry/r_base_hits.h"
#include "geometry/r_base_trig.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"
#include "services/r_Data.h"
#include "services/r_base_filekinds.h"
#include "services/r_base_ini.h"
#include "services/r_base_stream.h"
#include "vector/r_Dra.h"
#include "vector/r_Dra_codes.h"
#include "vector/r_Dra_file.h"
#include "vector/r_Dra_file_internal.h"
#include "vector/r_Dra_symbols.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace {
bool isObjectType(int32_t t) {
  return t == obPoint || t == obLine || t == obPolygon || t == obMultiline || t == obText;
}

int32_t typeOfCode(uint8_t code) {
  // Several codes share one object type. Codes of other known records are returned unchanged,
  // which lets getgob recognise an attribute record by its obType. 0 means that the code is
  // unknown.
  switch (code) {
    case recPoint:
    case recPointOther: return obPoint;
    case recLine:
    case recLineOther:
    case recLineThird: return obLine;
    case recPolygon: return obPolygon;
    case recMultiline: return obMultiline;
    case recText: return obText;
    case recOlder5: return 21;
    case recOlder12: return 22;
    case recAttributes:
    case recOlder63:
    case recIni:
    case recFileList:
    case recAttachment:
    case recIniPointer:
    case recVersion: return code;
    default: return 0;
  }
}

// bounds-checked reads from one record; a read past its end throws, leaving the object
// with what was decoded before
struct Record {
  // Points into a buffer owned elsewhere, so a Record is good only until that buffer is refilled
  // or resized.
  const uint8_t* p;
  int64_t size;
  void need(int64_t at, int64_t n) const {
    // Computed in 64 bits, so a damaged 32-bit length cannot wrap round. In a record of 100 bytes,
    // four bytes at 97 end at 101 and throw.
    if (at < 0 || n < 0 || at + n > size) throw std::out_of_range("record too short");
  }
  uint8_t u8(int64_t at) const { need(at, 1); return p[at]; }
  // Fields stand at odd offsets, so they are copied out instead of being read through a cast
  // pointer.
  int16_t i16(int64_t at) const { need(at, 2); int16_t v; std::memcpy(&v, p + at, 2); return v; }
  uint16_t u16(int64_t at) const { need(at, 2); uint16_t v; std::memcpy(&v, p + at, 2); return v; }
  int32_t i32(int64_t at) const { need(at, 4); int32_t v; std::memcpy(&v, p + at, 4); return v; }
  uint32_t u32(int64_t at) const { need(at, 4); uint32_t v; std::memcpy(&v, p + at, 4); return v; }
  double f64(int64_t at) const { need(at, 8); double v; std::memcpy(&v, p + at, 8); return v; }
  double real6(int64_t at) const { need(at, 6); return bytes6ToReal(p + at); }
  std::string bytes(int64_t at, int64_t n) const { need(at, n); return std::string(reinterpret_cast<const char*>(p + at), static_cast<size_t>(n)); }
};

// Bytes that are valid UTF-8 are kept, plain ASCII among them; others are converted. A lone byte
// E9 is not valid UTF-8 and so goes through the conversion.
std::string ansiText(const std::string& bytes) { return isValidUtf8(bytes) ? bytes : cp1252ToUtf8(bytes); }

std::string cleanCaption(std::string s) {
  // A carriage return becomes a bar and a line feed is dropped, so a, CR, LF, b gives a|b. Text
  // without a carriage return is left alone, line feeds included.
  if (s.find('\r') == std::string::npos) return s;
  std::string out;
  for (char c : s) {
    if (c == '\n') continue;
    out += c == '\r' ? '|' : c;
  }
  return out;
}

int32_t hjustifyOf(int32_t j) {
  // Codes not listed, 1 and 4 among them, give 6.
  switch (j) {
    case 0: return 0;
    case 2: return 2;
    case 3:
    case 5:
    case 6: return 32;
    default: return 6;
  }
}

// the index-relevant bytes of a record header
struct Head {
  uint8_t code = 0;
  int32_t size = 0;
  int32_t box[4] = {};
  uint16_t extra = 0;
  uint8_t b10 = 0;
};
// Needs 24 readable bytes: the code at 1, the length at 2, four box values in hundredths from 6,
// and the extra size at 22.
Head parseHead(const uint8_t* h) {
  Head r;
  r.code = h[1];
  std::memcpy(&r.size, h + 2, 4);
  std::memcpy(r.box, h + 6, 16);
  std::memcpy(&r.extra, h + 22, 2);
  // Byte 10 is also the first byte of the second box value; a version record carries its number
  // there.
  r.b10 = h[10];
  return r;
}
}  // namespace

// =============================================================================== TreadDra2

TreadDra2::TreadDra2()
    : timer(std::make_unique<TTimer>()), gobmem(std::make_unique<TMemoryStream>()), g(std::make_unique<TgobArray>()) {
  // The list calls back into this reader to fill an empty slot and to report a removal, which is
  // why the destructor takes both handlers off again.
  g->onGetItem = [this](TObject* s) { doGetItem(s); };
  g->onDelete = [this](TObject* s) { doDelete(s); };
  // The timer stays off until getgob has decoded an object; after 100 ms without another one it
  // closes the file.
  timer->setEnabled(false);
  timer->setInterval(100);
  timer->onTimer = [this](TTimer*) { doTimer(); };
  theLineMan();
}

TreadDra2::~TreadDra2() {
  try {
    // Unsaved changes go back to the reader's own file. An exception must not leave a destructor,
    // so a failed save is swallowed.
    if (g && g->fchanged && !fname.empty()) SaveTo(fname);
  } catch (const std::exception&) {
  }
  // The timer goes first, so no tick can reach a reader that is half destroyed.
  timer.reset();
  if (g) {
    g->onGetItem = nullptr;
    g->onDelete = nullptr;
  }
}

void TreadDra2::closeFile() {
  // Only the streams go. The record index stays, so a later getgob can reopen the file and read on
  // from the stored positions.
  mem.reset();
  mem2.reset();
  if (timer) timer->setEnabled(false);
}

// Called before each read, because the idle timer may have closed the file since the last one.
bool TreadDra2::reopen() {
  if (mem) return true;
  try {
    mem = std::make_unique<Treadstream>(fname);
  } catch (const std::exception& e) {
    log(std::string("TreadDra2: ") + e.what());
    return false;
  }
  return true;
}

bool TreadDra2::Open(const std::string& filename, double cx1, double cy1, double cx2, double cy2) {
  closeFile();
  const int64_t fileSizeNow = fileSize(filename);
  flargefile = fileSizeNow > 10000000;
  // The clip rectangle counts only when it is not empty and the file is larger than 10,000,000
  // bytes; otherwise every object is indexed.
  fclipping = cx2 > cx1 && cy2 > cy1 && flargefile;
  fname = filename;
  a.clear();
  obList.clear();
  fObCount = 0;
  draVersion = 0;
  // objects decoded from a file opened before would otherwise stay in the new file's slots
  g->clearObjects();
  g->onGetItem = [this](TObject* s) { doGetItem(s); };
  if (!reopen()) {
    g->fchanged = false;
    return false;
  }
  const int64_t size = mem->size();
  uint8_t h[40];
  // Zeroed so that a file shorter than its header gives a box of zeros instead of leftover bytes.
  std::memset(h, 0, sizeof h);
  mem->setPos(0);
  mem->read(h, 24);
  Head file = parseHead(h);
  // Header boxes are whole numbers in hundredths: 12345 stands for 123.45.
  x1 = file.box[0] / 100.0;
  y1 = file.box[1] / 100.0;
  x2 = file.box[2] / 100.0;
  y2 = file.box[3] / 100.0;
  g->x1 = x1; g->y1 = y1; g->x2 = x2; g->y2 = y2;
  // A rectangle around the whole drawing leaves nothing out, so the test of each object is saved.
  if (fclipping && cx1 <= x1 && cy1 <= y1 && cx2 >= x2 && cy2 >= y2) fclipping = false;

  damagedStretches = 0;
  damagedBytes = 0;
  emptyLeftOut = 0;
  // A record is taken where its header starts with the marker, gives a length that stays in
  // the file, and the record after it starts where it ends (or the file ends there). Past a
  // record that is not, the pass looks for the next record that is: the stretch between is
  // damaged and passed over, counted for the message.
  auto headerAt = [&](int64_t at, Head& r, bool known) {
    uint8_t b[24];
    if (at < 24 || at + 24 > size) return false;
    mem->setPos(at);
    if (mem->read(b, 24) != 24 || b[0] != 0xF0) return false;
    r = parseHead(b);
    // With known set, the code must also be one that typeOfCode knows. The search for the next
    // record asks for this, as a chance 0xF0 inside data could pass for a header; the normal walk
    // accepts unknown codes and steps over them by their length.
    return r.size >= 24 && at + r.size <= size && (!known || typeOfCode(r.code) != 0);
  };
  auto sound = [&](int64_t at, bool known) {
    Head r, next;
    return headerAt(at, r, known) && (at + r.size == size || headerAt(at + r.size, next, false));
  };
  // the first sound record from `from` on, starting before `until`; `until` when none
  auto resynchronise = [&](int64_t from, int64_t until) {
    std::vector<uint8_t> chunk(1 << 16);
    for (int64_t at = from; at < until && at + 24 <= size;) {
      const int64_t n = std::min<int64_t>(static_cast<int64_t>(chunk.size()), std::min(size, until + 23) - at);
      // sound() moves the stream while it checks a candidate, so each chunk sets its own position.
      mem->setPos(at);
      if (mem->read(chunk.data(), n) != n) break;
      for (int64_t k = 0; k < n; ++k) {
        // Only bytes equal to the marker get the full check, which needs reads of its own.
        if (chunk[static_cast<size_t>(k)] != 0xF0) continue;
        if (at + k < until && sound(at + k, true)) return at + k;
      }
      at += n;
    }
    return until;
  };
  // a record whose header reads is taken when the record after it reads too, or when no sound
  // record starts inside it (the damage then begins after it)
  auto taken = [&](int64_t at) {
    Head r, next;
    if (!headerAt(at, r, false)) return false;
    if (at + r.size == size || headerAt(at + r.size, next, false)) return true;
    // For a record at 1000 with size 500 and no readable header at 1500, the bytes from 1001 to
    // 1499 are searched. If no sound record starts there the result is 1500 and the record is
    // taken; otherwise its length is taken as damaged.
    return resynchronise(at + 1, at + r.size) >= at + r.size;
  };
  int64_t offset = 24;
  while (offset < size) {
    if (offset + 24 > size || !taken(offset)) {
      // When nothing sound follows, next is the file size, so the rest counts as one damaged
      // stretch and the loop ends.
      const int64_t next = resynchronise(offset + 1, size);
      ++damagedStretches;
      damagedBytes += next - offset;
      log("TreadDra2: damaged record at " + std::to_string(offset) + ", " + std::to_string(next - offset) +
          " bytes passed over in " + filename);
      offset = next;
      continue;
    }
    // The checks above moved the stream, so the header is read again from its own place.
    mem->setPos(offset);
    mem->read(h, 24);
    Head r = parseHead(h);
    DraRecord e;
    e.position = offset;
    e.size = r.size;
    e.obType = typeOfCode(r.code);
    try {
      if (r.code == recVersion) draVersion = r.b10;
      if (isObjectType(e.obType)) {
        e.x1 = r.box[0] / 100.0;
        e.y1 = r.box[1] / 100.0;
        e.x2 = r.box[2] / 100.0;
        e.y2 = r.box[3] / 100.0;
        // an object record too short for one vertex gives no object: a file of many such
        // records is no list of many objects
        const int64_t body = int64_t(r.size) - 24 - r.extra;
        // Vertices take 13 bytes each, and objects other than texts end with one more entry that
        // is no vertex. A line with 26 bytes gives 2 - 1 = 1 and stays; with 13 it gives 0 and is
        // left out. A text needs only the 13.
        if (body / 13 - (e.obType == obText ? 0 : 1) <= 0) {
          ++emptyLeftOut;
          // The record keeps its place in the index with type 0. Without it, an attribute record
          // that follows would stand right behind the object before and be decoded as that
          // object's.
          a.push_back(DraRecord{offset, r.size, 0});
          offset += r.size;
          continue;
        }
        if (fclipping && !Ttrig::BoxesIntersect(e.x1, e.y1, e.x2, e.y2, cx1, cy1, cx2, cy2)) {
          offset += r.size;
          continue;
        }
        // Maps the object number to its record, whose place is the present size as it is pushed
        // below. For the records version, line, attributes, point, obList holds 1 and 3.
        obList.push_back(static_cast<int32_t>(a.size()));
        ++fObCount;
      } else if (r.code == recAttributes && r.size >= 40) {
        // The stream stands just behind the header, so these 16 bytes continue h, which is why h
        // has room for 40.
        mem->read(h + 24, 16);
        std::memcpy(&e.dataid, h + 28, 4);
        std::memcpy(&e.style, h + 36, 4);
      } else if (r.code == recIni && r.size >= 28) {
        gobmem->setSize(r.size - 28);
        mem->setPos(offset + 28);
        mem->read(gobmem->memory(), r.size - 28);
        gobmem->position = 0;
        g->fini = std::make_unique<TQVini>(gobmem.get());
        TQVini& ini = *g->fini;
        g->getColumns().loadFromIni(ini);
        g->fcolumns->setname = filename;
        g->HaDecPlaces = ini.readInteger("settings", "hectare dec places", 2);
        g->areaDecPlaces = ini.readInteger("settings", "area dec places", 2);
        g->linearDecPlaces = ini.readInteger("settings", "linear dec places", 2);
        // Borrowed from g, which keeps ownership; the pointer is good only as long as g keeps
        // these columns.
        fcolumns = g->fcolumns.get();
        if (TStringList* symbols = ini.getSection("symbols")) {
          TcustomSymbols& cs = theCustomSymbols();
          for (int i = 0; i < symbols->count(); ++i) {
            std::string name = Tos::Trim(symbols->names(i));
            if (name.empty()) continue;
            bool known = false;
            for (int k = 0; k < cs.getcount() && !known; ++k) known = cs.name(k) == name;
            // The symbol list is shared, and a name already in it keeps its definition: a file
            // adds symbols but replaces none.
            if (!known) cs.add(name, symbols->valueFromIndex(i));
          }
        }
      }
    } catch (const std::exception&) {
      log("TreadDra2 ERROR pos=" + std::to_string(offset) + " " + std::to_string(e.obType));
    }
    a.push_back(e);
    offset += r.size;
  }
  a.shrink_to_fit();
  // With clipping the box shrinks to the objects taken. When none was taken the box from the
  // header stays.
  if (fclipping && fObCount > 0) {
    for (int i = 0; i < fObCount; ++i) {
      const DraRecord& e = a[static_cast<size_t>(obList[static_cast<size_t>(i)])];
      if (i == 0 || e.x1 < x1) x1 = e.x1;
      if (i == 0 || e.y1 < y1) y1 = e.y1;
      if (i == 0 || e.x2 > x2) x2 = e.x2;
      if (i == 0 || e.y2 > y2) y2 = e.y2;
    }
    g->x1 = x1; g->y1 = y1; g->x2 = x2; g->y2 = y2;
  }
  // Only empty slots are made here; getItem has each one filled by doGetItem when it is first
  // asked for.
  g->setlengthOfArray(fObCount);
  // Emptying the list above marked it as changed. Left set, the flag would make the destructor
  // write the file back though nothing was edited.
  g->fchanged = false;
  // False also stands for a file that was read but holds no objects; ReadDra therefore ignores the
  // result.
  return fObCount > 0;
}

std::string TreadDra2::damageNote() const {
  // Empty when nothing was passed over, which callers use as the sign that there is nothing to
  // show.
  if (damagedStretches == 0 && emptyLeftOut == 0) return "";
  std::string note = fname + ": " + std::to_string(fObCount) + " object" + (fObCount == 1 ? " was" : "s were") + " read";
  if (damagedStretches > 0)
    note += "; the rest of the file is damaged: " + std::to_string(damagedBytes) + " bytes in " +
            std::to_string(damagedStretches) + (damagedStretches == 1 ? " place were" : " places were") + " passed over";
  if (emptyLeftOut > 0)
    note += "; " + std::to_string(emptyLeftOut) + " object record" + (emptyLeftOut == 1 ? " holds" : "s hold") +
            " no point and " + (emptyLeftOut == 1 ? "was" : "were") + " left out";
  return note;
}

void TreadDra2::doGetItem(TObject*) {
  // The event's sender is the list, so the wanted slot comes through pendingIndex. A slot already
  // filled is left alone.
  const int index = g->pendingIndex;
  if (index < 0 || index >= g->getcount() || g->slot(index)) return;
  // add() would announce a new object and mark the list as changed, but decoding is neither. So
  // onAdd is taken off for the call and the flag is put back afterwards.
  const bool changed = g->fchanged;
  auto onAdd = std::move(g->onAdd);
  g->onAdd = nullptr;
  g->add(index);
  g->onAdd = std::move(onAdd);
  g->fchanged = changed;
  Tgob* gob = g->slot(index);
  if (!gob) return;
  gob->g = g.get();
  gob->index = static_cast<uint32_t>(index);
  if (index < static_cast<int>(obList.size())) getgob(*gob, obList[static_cast<size_t>(index)]);
}

Tgob* TreadDra2::getOb(int index) {
  if (index < 0 || index >= g->getcount()) return nullptr;
  return g->getItem(index);
}

bool TreadDra2::getgob(Tgob& gob, int32_t recordIndex) {
  if (!reopen()) return false;
  // Stopped while decoding and started again at the end, so the 100 ms count from the latest
  // object.
  timer->setEnabled(false);
  gob.clear();
  if (recordIndex < 0 || recordIndex >= static_cast<int32_t>(a.size())) return false;
  const DraRecord& e = a[static_cast<size_t>(recordIndex)];
  if (!isObjectType(e.obType)) return false;
  // One buffer serves every record, getAttribute's too, so its contents last only until the next
  // decode.
  if (gobmem->size() != e.size) gobmem->setSize(e.size);
  mem->setPos(e.position);
  mem->read(gobmem->memory(), e.size);
  // The box from the index serves as a fallback; the vertices below replace it with exact values.
  gob.x1 = e.x1; gob.y1 = e.y1; gob.x2 = e.x2; gob.y2 = e.y2;
  gob.setType(e.obType);
  try {
    Record rec{gobmem->memory(), e.size};
    const bool text = e.obType == obText;
    const bool pointKind = e.obType == obPoint;
    // Texts and points have one more byte before the caption length than the other types.
    const int64_t P = (text || pointKind) ? 35 : 34;
    // For objects other than texts, 254 is no style number but says that a 32-bit one stands at
    // 26.
    const uint8_t marker = rec.u8(24);
    if (text) {
      gob.styleNumber = marker;
      // the text flags' low byte is written here: it is read back, not lost
      gob.flags = rec.u8(25);
    } else if (marker == 254) {
      gob.styleNumber = rec.i32(26);
      // the data id stands here too: an object whose attribute record is gone keeps it
      gob.dataid = rec.u32(30);
    } else {
      gob.styleNumber = marker;
    }
    const uint8_t B = rec.u8(P);
    // In these cases the caption and id are in the attribute record that follows, so they are not
    // read here.
    const bool attributesCarry = draVersion >= 1 && ((!text && marker == 254) || B == 254);
    if (!attributesCarry && B < 254) {
      // The long form: 254 in place of the first character, a 32-bit length at P + 6 and the text
      // from P + 10.
      if (rec.u8(P + 1) == 254) {
        int32_t c = rec.i32(P + 6);
        gob.fcaption = cleanCaption(ansiText(rec.bytes(P + 10, c)));
      } else {
        gob.fcaption = cleanCaption(ansiText(rec.bytes(P + 1, B)));
      }
      if (!text) {
        // The id follows the caption with its own length byte. With P = 34 and B = 5 the caption
        // fills 35 to 39, the id's length is at 40 and its text starts at 41.
        uint8_t n = rec.u8(P + B + 1);
        gob.fid = ansiText(rec.bytes(P + B + 2, n));
      }
    }
    // vertices and parts
    const int64_t F = rec.u16(22);
    const int64_t body = e.size - 24 - F;
    int64_t entries = body > 0 ? body / 13 : 0;
    // The last entry holds the label's placement and is no vertex; texts have no such entry.
    if (!text && entries > 0) --entries;
    const int64_t first = 24 + F;
    // first pass: the parts and their sizes, so that each part is allocated once
    TpolyXyValues parts(1);
    {
      size_t n = 0;
      for (int64_t i = 0; i < entries; ++i) {
        const uint8_t flag = rec.u8(first + 13 * i + 12);
        if (!(flag & 0x40)) ++n;
        // Flag 0x80 ends a part. On the last entry it is ignored, as it would open an empty part.
        // The flags 00, 80, 00, 80 give two parts of two vertices.
        if ((flag & 0x80) && i + 1 < entries) {
          parts.back().reserve(n);
          parts.emplace_back();
          n = 0;
        }
      }
      parts.back().reserve(n);
    }
    size_t part = 0;
    for (int64_t i = 0; i < entries; ++i) {
      const int64_t at = first + 13 * i;
      const uint8_t flag = rec.u8(at + 12);
      // An entry is x in 6 bytes, y in 6 bytes and the flag. One with flag 0x40 holds no vertex,
      // but its 0x80 still ends the part.
      if (!(flag & 0x40)) parts[part].push_back(xyrec{rec.real6(at), rec.real6(at + 6)});
      if ((flag & 0x80) && i + 1 < entries) ++part;
    }
    if (entries > 0) {
      gob.xy = std::move(parts);
      if (e.obType == obPolygon) {
        for (Txyvalues& ring : gob.xy) {
          if (ring.empty()) continue;
          const double eq = trig ? trig->equality : 1e-9;
          // Every ring must end exactly on its first point. An end within the tolerance is set to
          // it, any other ring gets the first point added.
          if (Ttrig::equal(ring.front().x, ring.back().x, eq) && Ttrig::equal(ring.front().y, ring.back().y, eq))
            ring.back() = ring.front();
          else
            ring.push_back(ring.front());
        }
      }
      // The index box is rounded to hundredths, so the first vertex overwrites it instead of being
      // compared with it.
      bool any = false;
      for (const Txyvalues& p : gob.xy)
        for (const xyrec& v : p) {
          if (!any || v.x < gob.x1) gob.x1 = v.x;
          if (!any || v.y < gob.y1) gob.y1 = v.y;
          if (!any || v.x > gob.x2) gob.x2 = v.x;
          if (!any || v.y > gob.y2) gob.y2 = v.y;
          any = true;
        }
    }
    if (text) {
      gob.textheight = rec.real6(27) * 1.3;
      // Before version 5 the height is halved: a stored 10 gives 13 and then 6.5.
      if (draVersion < 5) gob.textheight /= 2;
      gob.textrotation = rec.i16(33) / 10.0;
      gob.labelJustify = rec.u8(26);
      gob.setHjustify(hjustifyOf(gob.labelJustify));
      gob.setVjustify(draVersion < 5 ? 24 : 6);
    } else if (e.size >= 24 + 13 && (rec.u8(e.size - 1) & 0x40)) {
      // The label entry is the last 13 bytes: x and y in hundredths, the rotation in tenths with
      // its sign turned, the justification, and the factor in hundredths, so 150 means 1.5.
      const int64_t at = e.size - 13;
      gob.labelx = rec.i32(at) / 100.0;
      gob.labely = rec.i32(at + 4) / 100.0;
      gob.labelRotation = -rec.i16(at + 8) / 10.0;
      gob.labelJustify = rec.u8(at + 10);
      gob.labelFactor = rec.u8(at + 11) / 100.0;
      gob.setHjustify(hjustifyOf(gob.labelJustify));
      gob.setVjustify(6);
    }
    // An object's attributes stand in the record right behind it. They are read last because they
    // override values set above and because getAttribute refills the buffer that rec points into.
    if (recordIndex + 1 < static_cast<int32_t>(a.size()) &&
        a[static_cast<size_t>(recordIndex) + 1].obType == recAttributes)
      getAttribute(gob, recordIndex + 1);
  } catch (const std::exception&) {
  }
  // Reached also when a short record cut the decoding off; the object then keeps what was read and
  // the result is still true.
  timer->setEnabled(true);
  return true;
}

bool TreadDra2::getAttribute(Tgob& gob, int32_t recordIndex) {
  if (recordIndex < 0 || recordIndex >= static_cast<int32_t>(a.size())) return false;
  const DraRecord& e = a[static_cast<size_t>(recordIndex)];
  if (e.obType != recAttributes) return false;
  if (!reopen()) return false;
  if (gobmem->size() != e.size) gobmem->setSize(e.size);
  mem->setPos(e.position);
  mem->read(gobmem->memory(), e.size);
  Record rec{gobmem->memory(), e.size};
  const bool text = gob.obType() == obText;
  const bool old = draVersion < 5;
  auto text16 = [&rec](int64_t& pos) {
    int32_t n = rec.i32(pos);
    if (n < 0) throw std::out_of_range("negative text length");
    // Checked before the string is made, so a damaged length throws instead of asking for a huge
    // block. A text of 3 units moves pos on by 4 + 6 = 10 bytes.
    rec.need(pos + 4, 2 * int64_t(n));
    std::u16string w(static_cast<size_t>(n), u'\0');
    std::memcpy(w.data(), rec.p + pos + 4, 2 * static_cast<size_t>(n));
    pos += 4 + 2 * int64_t(n);
    return w;
  };
  try {
    int64_t pos = 24;
    // The record is a run of tags, each followed by its value. A tag's number decides the size of
    // the value, so one that is not handled can still be stepped over if it lies in a known range.
    while (pos + 4 <= e.size) {
      const int32_t tag = rec.i32(pos);
      pos += 4;
      // Tags 1 to 19 carry four bytes; those from 20 to 39 carry eight, apart from tagSkipped.
      if (tag >= 1 && tag <= 19) {
        const int32_t v = rec.i32(pos);
        pos += 4;
        switch (tag) {
          case tagDataId: gob.dataid = static_cast<uint32_t>(v); break;
          case tagStyle: gob.styleNumber = v; break;
          case tagHjustify:
            // Files before version 5 used other codes: 1 becomes 0, 2 stays 2, 1000 becomes 32 and
            // the rest 6. In an old text only 1000 counts, and otherwise the value set by getgob
            // stays.
            if (!old) gob.fHjustify = v;
            else if (text) { if (v == 1000) gob.fHjustify = 32; }
            else gob.fHjustify = v == 1 ? 0 : v == 2 ? 2 : v == 1000 ? 32 : 6;
            break;
          case tagVjustify:
            // Old codes are translated here as well: 0 to 6, 100 to 24 and 500 to 0. An old text
            // keeps what getgob set.
            if (!old) gob.fVjustify = v;
            else if (!text) gob.fVjustify = v == 0 ? 6 : v == 100 ? 24 : v == 500 ? 0 : v;
            break;
          case tagTipType: gob.tipType = v; break;
          case tagSymbolMultiply: gob.symbolMultiply = v; break;
          case tagUid: gob.uid = static_cast<uint32_t>(v); break;
          case tagParentUid: gob.parentuid = static_cast<uint32_t>(v); break;
          case tagJustifyFlags: gob.justifyFlags = v; break;
          default: break;
        }
      } else if (tag >= 20 && tag <= 39 && tag != tagSkipped) {
        const double v = rec.f64(pos);
        pos += 8;
        switch (tag) {
          case tagTextRotation: gob.textrotation = v; break;
          case tagTipX: gob.tipx = v; break;
          case tagTipY: gob.tipy = v; break;
          case tagZ: gob.z = v; break;
          default: break;
        }
      } else if (tag == tagSkipped) {
        const int32_t n = rec.i32(pos);
        // A negative count gives no place to go on from; this break leaves the while loop and so
        // ends the record.
        if (n < 0) break;
        pos += 4 + 16 * int64_t(n);
      } else if (tag == tagMicrostyle) {
        const int32_t n = rec.i32(pos);
        if (n < 0) break;
        // The whole block is checked before the present microstyle is cleared, so a damaged count
        // leaves it as it was.
        rec.need(pos + 4, 8 * int64_t(n));
        gob.microstyle.clear();
        for (int32_t i = 0; i < n; ++i)
          gob.microstyle.push_back(TPoint{rec.i32(pos + 4 + 8 * i), rec.i32(pos + 8 + 8 * i)});
        pos += 4 + 8 * int64_t(n);
      } else if (tag == tagCaption || tag == tagId || tag == tagValues || tag == tagSymbol || tag == tagNotes ||
                 tag == tagCategory) {
        std::u16string w = text16(pos);
        switch (tag) {
          case tagId: {
            // An id is kept only when it has fewer than 256 units, all of them up to 255;
            // otherwise it is set empty.
            bool fits = w.size() < 256;
            for (char16_t c : w) fits = fits && c <= 255;
            gob.fid = fits ? dra::utf8(w.data(), w.size()) : std::string();
            break;
          }
          case tagCaption: gob.fcaption = cleanCaption(dra::utf8(w.data(), w.size())); break;
          case tagValues: {
            std::string all = dra::utf8(w.data(), w.size());
            TgobValues& values = gob.getDataList();
            values.clear();
            size_t from = 0;
            // Values are separated by CR LF. An empty value in the middle is kept, while a
            // separator at the very end adds none: a, CR LF, CR LF, b gives three values, and a,
            // CR LF gives one.
            while (from < all.size()) {
              size_t end = all.find("\r\n", from);
              if (end == std::string::npos) {
                values.add(all.substr(from));
                break;
              }
              values.add(all.substr(from, end - from));
              from = end + 2;
            }
            break;
          }
          case tagSymbol:
            gob.makeSymbolElements().setdef(dra::utf8(w.data(), w.size()));
            break;
          case tagNotes: gob.setNotes(dra::utf8(w.data(), w.size())); break;
          case tagCategory: gob.setCategory(dra::utf8(w.data(), w.size())); break;
          default: break;
        }
      }
      // any other tag carries no value: the next four bytes are the next tag
    }
  } catch (const std::exception&) {
  }
  return true;
}

// Closing loses nothing, as the next getgob reopens the file.
void TreadDra2::doTimer() { closeFile(); }

void TreadDra2::doDelete(TObject*) {
  // the list's position goes from the object index; the records stay, so every later
  // object still decodes from its own record
  const int index = g->pendingIndex;
  if (index < 0 || index >= fObCount || index >= static_cast<int>(obList.size())) return;
  // The list erases its slot after this event, so dropping the same entry here keeps slot i and
  // obList[i] in step: 1, 3, 5 without object 1 becomes 1, 5.
  obList.erase(obList.begin() + index);
  --fObCount;
}

bool TreadDra2::Read(TgobArray& target, const std::string& filename) {
  target.clear();
  // Open also returns false for a file without objects; the target then stays empty and gets
  // neither columns nor decimal places.
  if (!Open(filename)) return false;
  target.HaDecPlaces = g->HaDecPlaces;
  target.areaDecPlaces = g->areaDecPlaces;
  target.linearDecPlaces = g->linearDecPlaces;
  // The columns come before the objects, since add() fills in the defaults of the columns it
  // finds.
  if (fcolumns && fcolumns->getcount() > 0) target.getColumns().assign(*fcolumns);
  target.setlengthOfArray(fObCount);
  for (int i = 0; i < fObCount; ++i) {
    target.add(i);
    Tgob* source = getOb(i);
    Tgob* copy = target.slot(i);
    if (!source || !copy) continue;
    copy->assign(*source);
    // what assign leaves to the caller, so that an object comes back whole
    copy->uid = source->uid;
    copy->parentuid = source->parentuid;
    copy->flags = source->flags;
    copy->fHjustify = source->fHjustify;
    copy->fVjustify = source->fVjustify;
    copy->justifyFlags = source->justifyFlags;
    copy->setNotes(source->notes());
    copy->setCategory(source->category());
    if (source->symbolElements()) copy->makeSymbolElements().setdef(source->symbolElements()->getdef());
  }
  // The box is built from the decoded vertices, not taken from the file's header.
  target.updateBounds();
  return true;
}

bool TreadDra2::SaveTo(const std::string& filename) {
  // Every object is decoded before writing, because an empty slot exists only in the file, which
  // may be the one about to be overwritten.
  for (int i = 0; i < g->getcount(); ++i)
    if (!g->slot(i)) g->getItem(i);
  // The reader must let go of its own file before it can be written over.
  if (sameText(filename, fname)) closeFile();
  TwriteDra w;
  bool ok = w.write(*g, filename);
  // The stream is gone after the close above, or when the idle timer had closed it. The stored
  // positions may no longer fit the file, so the index is built afresh. Pointers obtained from
  // getOb do not survive this.
  if (!mem) {
    g->clearObjectsButNotArray();
    Open(fname);
  }
  return ok;
}

void TreadDra2::appendTo(TgobArray& target) {
  for (int i = 0; i < fObCount; ++i) {
    Tgob* source = getOb(i);
    if (!source) continue;
    int k = target.add();
    // Unlike Read, this leaves the uid as add() gave it, so the new objects are numbered by their
    // slots in the target.
    target.slot(k)->assign(*source);
  }
  target.updateBounds();
}

int32_t TreadDra2::getType(int index) const {
  if (index < 0 || index >= fObCount) return 0;
  // Answered from the index, so the object is not decoded.
  return a[static_cast<size_t>(obList[static_cast<size_t>(index)])].obType;
}

// Tests the box in the index without decoding, so it knows nothing of a hidden state, which
// TgobArray::inView does respect.
bool TreadDra2::inView(int index, double vx1, double vy1, double vx2, double vy2) const {
  if (index < 0 || index >= fObCount) return false;
  const DraRecord& e = a[static_cast<size_t>(obList[static_cast<size_t>(index)])];
  return isObjectType(e.obType) && Ttrig::BoxesIntersect(e.x1, e.y1, e.x2, e.y2, vx1, vy1, vx2, vy2);
}

ThitList& TreadDra2::getHitList() {
  if (!fHitList) fHitList = std::make_unique<ThitList>();
  return *fHitList;
}

// The position is not kept when the file closes, so set it again before reading after a pause.
int64_t TreadDra2::getpos() const { return mem ? mem->position() : 0; }
void TreadDra2::setpos(int64_t position) {
  if (reopen()) mem->setPos(position);
}
int64_t TreadDra2::read(void* buffer, int64_t count) { return reopen() ? mem->read(buffer, count) : 0; }

namespace {
// Whether the file begins with the header record every drawing file starts with (0xF0, code 8,
// length 24); the reason for the run log when not, so that a file of another kind that only
// carries the extension is refused instead of being read as a drawing without objects.
bool drawingFileHeader(const std::string& filename) {
  // Tested before the file is opened, as opening a pipe, for one, can block.
  if (notARegularFile(filename)) return false;
  std::ifstream in(filename, std::ios::binary);
  unsigned char h[6] = {};
  const bool read = in && in.read(reinterpret_cast<char*>(h), sizeof h) && in.gcount() == sizeof h;
  const int64_t size = fileSize(filename);
  // The length 24 is compared byte by byte, lowest first, so the test does not depend on the
  // machine's byte order.
  if (read && size >= 24 && h[0] == 0xF0 && h[1] == recFileHeader && h[2] == 24 && h[3] == 0 && h[4] == 0 && h[5] == 0)
    return true;
  std::string why;
  if (size < 0) why = "it cannot be opened";
  else if (size < 24) why = "it holds " + std::to_string(size) + " bytes, less than a drawing file's header";
  else why = "it does not begin with a drawing file's header";
  ::log("drawing file " + filename + " refused: " + why);
  return false;
}
}  // namespace

bool ReadDra(TgobArray& g, const std::string& filename) {
  // Both checks come before g is cleared, so a refused file leaves the caller's list as it was.
  if (Tos::getFileType(filename) != fileDrawing) return false;
  if (!drawingFileHeader(filename)) return false;
  g.clear();
  TreadDra2 reader;
  // a file without objects is read
  reader.Read(g, filename);
  if (const std::string note = reader.damageNote(); !note.empty()) yo(note);
  // True says that the file is a drawing and was read, even when it holds no objects or damaged
  // stretches were passed over.
  return true;
}

bool ReadDraFile(std::unique_ptr<TgobArray>& g, const std::string& filename) {
  if (Tos::getFileType(filename) != fileDrawing) return false;
  if (!drawingFileHeader(filename)) return false;
  // The caller's old list is replaced only once both checks have passed.
  g = std::make_unique<TgobArray>();
  TreadDra2 reader;
  reader.Read(*g, filename);
  if (const std::string note = reader.damageNote(); !note.empty()) yo(note);
  return true;
}
