// Quick reads of drawing files: objects in one pass without building them, the ini and
// columns, the box and the kinds of objects. A damaged length ends a scan where it stands.
#include "geometry/r_base_obtypes.h"
#include "platform/p_filehandle.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "services/r_base_ini.h"
#include "services/r_base_stream.h"
#include "vector/r_Dra_codes.h"
#include "vector/r_Dra_file.h"

#include <cstring>

namespace {
int32_t quickType(uint8_t code) {
  switch (code) {
    case recLine:
    case recLineOther:
    case recLineThird: return obLine;
    case recPolygon: return obPolygon;
    case recPoint:
    case recPointOther: return obPoint;
    case recMultiline: return obMultiline;
    default: return -1;
  }
}
}  // namespace

TveryFastDra::TveryFastDra(const std::string& filename) : f(std::make_unique<Treadstream>(filename)) {
  uint8_t h[24] = {};
  f->read(h, 24);
  int32_t box[4];
  std::memcpy(box, h + 6, 16);
  x1 = box[0] / 100.0;
  y1 = box[1] / 100.0;
  x2 = box[2] / 100.0;
  y2 = box[3] / 100.0;
  f->setPos(24);
}

TveryFastDra::~TveryFastDra() = default;

bool TveryFastDra::getnext() {
  obType = -1;
  const int64_t size = f->size();
  for (;;) {
    const int64_t p = f->position();
    if (p >= size - 24) return false;
    f->read(buf, 24);
    int32_t length;
    std::memcpy(&length, buf + 2, 4);
    // a record running past the end of the file would be decoded from bytes it does not hold
    if (length < 24 || p + length > size) {
      log("TveryFastDra: damaged record at " + std::to_string(p));
      f->setPos(size);
      return false;
    }
    const int32_t type = quickType(buf[1]);
    if (type > 0) {
      uint16_t F;
      std::memcpy(&F, buf + 22, 2);
      const int64_t n = length - 24 - int64_t(F);
      xy.clear();
      xy.emplace_back();
      // an object without vertices has an empty box, not the box of the object before it
      ox1 = oy1 = ox2 = oy2 = 0;
      if (n > 0) {
        if (static_cast<int64_t>(mem.size()) < n) mem.resize(static_cast<size_t>(n));
        f->setPos(p + 24 + F);
        f->read(mem.data(), n);
        const int64_t entries = n / 13 - 1;
        bool any = false;
        for (int64_t i = 0; i < entries; ++i) {
          const uint8_t* e = mem.data() + 13 * i;
          const uint8_t flag = e[12];
          if (!(flag & 0x40)) {
            xyrec v{bytes6ToReal(e), bytes6ToReal(e + 6)};
            xy.back().push_back(v);
            if (!any || v.x < ox1) ox1 = v.x;
            if (!any || v.y < oy1) oy1 = v.y;
            if (!any || v.x > ox2) ox2 = v.x;
            if (!any || v.y > oy2) oy2 = v.y;
            any = true;
          }
          if ((flag & 0x80) && i + 1 < entries) xy.emplace_back();
        }
      }
      obType = type;
    }
    f->setPos(p + length);
    if (obType > 0) return true;
  }
}

TreadDraIni::TreadDraIni() = default;
TreadDraIni::~TreadDraIni() = default;

void TreadDraIni::setname(const std::string& filename) {
  fname = filename;
  fini.reset();
  fcolumns.reset();
  int h = fileHandleOpen(filename, false);
  if (h < 0) return;
  const int64_t size = fileHandleSeek(h, 0, 2);
  int64_t offset = 24;
  while (offset < size - 12 && !fini) {
    uint8_t head[24];
    if (fileHandleSeek(h, offset, 0) != offset || fileHandleRead(h, head, 24) != 24) break;
    int32_t length;
    std::memcpy(&length, head + 2, 4);
    // a record running past the end of the file is cut short: an ini read from it would hold
    // bytes the file does not have
    if (length < 24 || offset + length > size) break;
    if (head[1] == recIni && length >= 28) {
      TMemoryStream m;
      m.setSize(length - 28);
      fileHandleSeek(h, offset + 28, 0);
      if (fileHandleRead(h, m.memory(), length - 28) == length - 28) fini = std::make_unique<TQVini>(&m);
    }
    offset += length;
  }
  fileHandleClose(h);
  if (fini) {
    fcolumns = std::make_unique<Tcolumns>();
    fcolumns->loadFromIni(*fini);
  }
}

bool DraBounds(const std::string& filename, double& x1, double& y1, double& x2, double& y2) {
  x1 = y1 = x2 = y2 = 0;
  int h = fileHandleOpen(filename, false);
  if (h < 0) return false;
  uint8_t head[24];
  bool ok = fileHandleRead(h, head, 24) == 24;
  fileHandleClose(h);
  // a file shorter than its header has no box to give
  if (!ok) return false;
  int32_t box[4];
  std::memcpy(box, head + 6, 16);
  x1 = box[0] / 100.0;
  y1 = box[1] / 100.0;
  x2 = box[2] / 100.0;
  y2 = box[3] / 100.0;
  return x1 <= x2 && y1 <= y2;
}

void DRAtypes(const std::string& filename, bSet& types) {
  types.reset();
  Treadstream f(filename);
  const int64_t size = f.size();
  int64_t offset = 24;
  int total = 0;
  while (total < 10 && offset < size) {
    uint8_t h[6];
    f.setPos(offset);
    if (f.read(h, 6) != 6) break;
    int32_t length;
    std::memcpy(&length, h + 2, 4);
    if (length < 24) break;
    int type = h[1] == 1 ? 2 : h[1] == 2 ? 6 : h[1] == 3 ? 1 : h[1] == 4 ? 20 : 0;
    if (type > 0 && !types.test(static_cast<size_t>(type))) {
      types.set(static_cast<size_t>(type));
      total += h[1];
    }
    offset += length;
  }
}

bool DraColumns(const std::string& filename, TStringList& list) {
  TreadDraIni r;
  r.setname(filename);
  if (!r.fcolumns || r.fcolumns->getcount() == 0) return false;
  list.clear();
  for (int i = 0; i < r.fcolumns->getcount(); ++i)
    Tos::addListID(list, r.fcolumns->getitem(i)->name, r.fcolumns->getitem(i)->fttype);
  return true;
}
