// The drawing object: its data, type, bounds, area, length and copies.
#include "vector/r_Dra.h"

#include "geometry/r_Geom.h"
#include "platform/p_strings.h"
#include "vector/r_Dra_symbols.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>

std::string defaultProjectionDef;

void finalizeDrawings() {
  customSymbols.reset();
  defaultProjectionDef.clear();
}

// An unlisted code, including the 0 that clear() leaves, gives an empty string.
std::string ObTypeStr(int32_t code) {
  switch (code) {
    case obPoint: return "point";
    case obLine: return "line";
    case obPolygon: return "polygon";
    case obMultipoint: return "multipoint";
    case obMultiline: return "multiline";
    case obMultipolygon: return "multipolygon";
    case obText: return "text";
    case obLink: return "link";
    case obNode: return "node";
    case obSpoke: return "spoke";
    default: return "";
  }
}

Tfilerec::~Tfilerec() {
  attach.clear();
  att.clear();
}

// Deletes the images the list's entries point to, then empties the list. Each pointer is nulled
// once its image is gone, so no entry refers to a freed image.
void freeFileImages(TStringList& list) {
  for (int i = 0; i < list.count(); ++i) {
    delete static_cast<TfileImage*>(list.objects(i));
    list.setObject(i, nullptr);
  }
  list.clear();
}

// ---------------------------------------------------------------------------------------------
// Tgob

namespace {

template <class F>
void eachPoint(const Tgob& g, F f) {
  // The type decides where the coordinates are: a multipolygon's are in polyxy, those of the other
  // types in xy. fobtype must therefore be right before the points are visited.
  if (g.fobtype == obMultipolygon) {
    for (const TpolyXyValues& poly : g.polyxy)
      for (const Txyvalues& ring : poly)
        for (const xyrec& p : ring) f(p);
  } else {
    for (const Txyvalues& part : g.xy)
      for (const xyrec& p : part) f(p);
  }
}

}  // namespace

// The less common fields of an object, held apart so that an object using none of them carries
// only a null pointer. extras() makes the block on first need.
struct TgobExtras {
  std::string notes, category, lastStyleName;
  Txyvalues validTimes;
  std::unique_ptr<TsymbolElements> symbolElements;
  std::unique_ptr<TStringList> attachments;
  std::unique_ptr<Tfilerec> filerec;   // nothing makes one yet
};

namespace {
// The getters return references, so these constants stand in when an object has no extras.
const std::string noText;
const Txyvalues noTimes;
}  // namespace

Tgob::Tgob() = default;

Tgob::~Tgob() {
  // a delayed event may still name the object as its sender
  forgetOnProcStack(this);
  if (!extras_) return;
  // the other members free themselves and cannot fail; freeing the attached files' images
  // is the one stage that can, and it is reported by its step marker
  try {
    if (extras_->attachments) freeFileImages(*extras_->attachments);
  } catch (const std::exception&) {
    ::log("Tgob.destroy b");
  }
}

TgobExtras& Tgob::extras() {
  if (!extras_) extras_ = std::make_unique<TgobExtras>();
  return *extras_;
}

const std::string& Tgob::notes() const { return extras_ ? extras_->notes : noText; }
void Tgob::setNotes(const std::string& value) {
  // An empty value makes no extras, since the getter returns empty text without them. Once they
  // exist it must be written, or the old text would stay.
  if (extras_ || !value.empty()) extras().notes = value;
}
const std::string& Tgob::category() const { return extras_ ? extras_->category : noText; }
void Tgob::setCategory(const std::string& value) {
  if (extras_ || !value.empty()) extras().category = value;
}
const std::string& Tgob::lastStyleName() const { return extras_ ? extras_->lastStyleName : noText; }
void Tgob::setLastStyleName(const std::string& value) {
  if (extras_ || !value.empty()) extras().lastStyleName = value;
}
const Txyvalues& Tgob::validTimes() const { return extras_ ? extras_->validTimes : noTimes; }
void Tgob::setValidTimes(const Txyvalues& value) {
  if (extras_ || !value.empty()) extras().validTimes = value;
}
TsymbolElements* Tgob::symbolElements() const { return extras_ ? extras_->symbolElements.get() : nullptr; }
TsymbolElements& Tgob::makeSymbolElements() {
  TgobExtras& e = extras();
  if (!e.symbolElements) e.symbolElements = std::make_unique<TsymbolElements>();
  return *e.symbolElements;
}
TStringList* Tgob::attachments() const { return extras_ ? extras_->attachments.get() : nullptr; }
Tfilerec* Tgob::filerec() const { return extras_ ? extras_->filerec.get() : nullptr; }
TStringList& Tgob::makeAttachments() {
  TgobExtras& e = extras();
  if (!e.attachments) e.attachments = std::make_unique<TStringList>();
  return *e.attachments;
}

void Tgob::clear() {
  try {
    fdataList.clear();
    polyxy.clear();
    xy.clear();
    microstyle.clear();
    // Of the extras only the valid times go; notes, category, last style name, symbol elements and
    // attachments survive a clear. So do uid, dataid and the bounds.
    if (extras_) extras_->validTimes.clear();
    fobtype = 0;
    styleNumber = 0;
    state = gsNormal;
    textheight = 5.0;
    textrotation = 0;
    labelRotation = 0;
    labelFactor = 1.0;
    labelJustify = 0;
    fHjustify = 6;
    fVjustify = 6;
    justifyFlags = 0;
    tipType = 0;
    tipx = tipy = 0;
    symbolMultiply = 100;
    fcaption.clear();
    fid.clear();
    farea = flength = 0;
    seedx = unsetSeed;
    z = 0;
  } catch (const std::exception&) {
  }
}

void Tgob::setType(int32_t code) {
  fobtype = code;
  // A point, line or polygon gets its number once, and only when g is set: with highestDataId at
  // 41 it becomes 42, and so does dataid. A later change of type keeps a number already given.
  if ((code == obPoint || code == obLine || code == obPolygon) && dataid == 0 && g) {
    ++g->highestDataId;
    dataid = g->highestDataId;
  }
  // Overwrites both values for a line, so code that restores them must do so after setType, as
  // assign does.
  if (code == obLine) {
    tipx = 50.0;
    symbolMultiply = 0;
  }
}

int Tgob::dataCount() const { return fdataList.count(); }

// microstyle holds pairs, the code in x and its value in y. Replacing an existing pair keeps a
// code from being entered twice by this method.
void Tgob::updateStyle(int32_t code, int32_t value) {
  for (TPoint& p : microstyle)
    if (p.x == code) {
      p.y = value;
      return;
    }
  microstyle.push_back(TPoint{code, value});
}

void Tgob::updateStyle(int32_t code, int32_t value, int32_t Default) {
  if (value != Default) {
    updateStyle(code, value);
    return;
  }
  // A default is stored as the absence of the code, so styleValue then returns whatever Default
  // its caller passes.
  microstyle.erase(std::remove_if(microstyle.begin(), microstyle.end(), [code](const TPoint& p) { return p.x == code; }),
                   microstyle.end());
}

int32_t Tgob::styleValue(int32_t code, int32_t Default) const {
  for (const TPoint& p : microstyle)
    if (p.x == code) return p.y;
  return Default;
}

void Tgob::updateBounds(bool changeLabel) {
  bool first = true;
  // Starting from the present bounds leaves them as they are when the object has no points; the
  // first point found replaces all four.
  double a1 = x1, b1 = y1, a2 = x2, b2 = y2;
  eachPoint(*this, [&](const xyrec& p) {
    if (first) {
      a1 = a2 = p.x;
      b1 = b2 = p.y;
      first = false;
    } else {
      a1 = std::min(a1, p.x);
      a2 = std::max(a2, p.x);
      b1 = std::min(b1, p.y);
      b2 = std::max(b2, p.y);
    }
  });
  x1 = a1;
  y1 = b1;
  x2 = a2;
  y2 = b2;
  if (changeLabel) seedx = unsetSeed;
  // Zero marks the cached area and length as unknown, so getarea and getlength work them out
  // again. Call this after changing coordinates, or they may return the old figures.
  farea = 0;
  flength = 0;
}

void Tgob::setHjustify(int32_t value) {
  // Both -1 and 99 go back to the default 6 and clear bit 1 of the flags; the vertical setter
  // takes only -1 that way and uses bit 2.
  if (value == -1 || value == 99) {
    justifyFlags &= ~1;
    fHjustify = 6;
  } else {
    justifyFlags |= 1;
    fHjustify = value;
  }
}

void Tgob::setVjustify(int32_t value) {
  if (value == -1) {
    justifyFlags &= ~2;
    fVjustify = 6;
  } else {
    justifyFlags |= 2;
    fVjustify = value;
  }
}

// Takes over style, label settings, caption, ids and times, but not type, coordinates, bounds or
// dataid. The area and length are zeroed because they belong to this object's own geometry.
void Tgob::inherit(const Tgob& source, bool withdata) {
  uid = source.uid;
  styleNumber = source.styleNumber;
  textheight = source.textheight;
  textrotation = source.textrotation;
  labelRotation = source.labelRotation;
  labelFactor = source.labelFactor;
  labelJustify = source.labelJustify;
  setHjustify(source.fHjustify);
  setVjustify(source.fVjustify);
  fcaption = source.fcaption;
  fid = source.fid;
  farea = 0;
  flength = 0;
  z = source.z;
  if (withdata) {
    // value by value, so that a value holding a line break stays one value
    fdataList = source.fdataList;
  }
  microstyle = source.microstyle;
  setValidTimes(source.validTimes());
}

void Tgob::assign(const Tgob& source) {
  // from itself: clearing first would empty the very object to be copied
  if (&source == this) return;
  clear();
  setType(source.fobtype);
  // Written after setType, which may have given out a new number, so that the copy ends with the
  // source's.
  dataid = source.dataid;
  x1 = source.x1;
  y1 = source.y1;
  x2 = source.x2;
  y2 = source.y2;
  z = source.z;
  inherit(source, true);
  labelx = source.labelx;
  labely = source.labely;
  tipx = source.tipx;
  tipy = source.tipy;
  tipType = source.tipType;
  symbolMultiply = source.symbolMultiply;
  seedx = unsetSeed;
  // Put back after inherit has zeroed it. The length is left at 0 and summed when next asked for.
  farea = source.farea;
  if (source.fobtype == obMultipolygon)
    polyxy = source.polyxy;
  else
    xy = source.xy;
  styleNumber = source.styleNumber;
}

// Outer rings come out clockwise and holes anticlockwise, reversed in place where needed. A
// ring is a hole when it lies inside an odd number of the other rings, whatever its place in
// the list: a polygon of two separate outer rings sums both.
double Tgob::ringSum(TpolyXyValues& rings, bool& reversed) {
  TlineMan& lm = theLineMan();
  const size_t n = rings.size();
  std::vector<double> areas(n);
  for (size_t i = 0; i < n; ++i) areas[i] = lm.area(rings[i]);
  std::vector<std::array<double, 4>> boxes(n);
  if (n > 1)
    for (size_t i = 0; i < n; ++i) lm.bounds(boxes[i][0], boxes[i][1], boxes[i][2], boxes[i][3], rings[i]);
  double sum = 0;
  // For a ring of area 100 holding one of 16 that holds one of 4, the smallest lies inside two
  // rings and so is no hole: the sum is 100 - 16 + 4 = 88.
  for (size_t i = 0; i < n; ++i) {
    bool hole = false;
    if (n > 1 && !rings[i].empty()) {
      // One point stands for the whole ring, which relies on the rings not crossing one another.
      const xyrec& p = rings[i][0];
      for (size_t k = 0; k < n; ++k) {
        // Only a ring of larger area can contain this one, so the others are passed over, as are
        // those of equal area. The box test next spares most of the costly inLoop calls.
        if (k == i || !(std::fabs(areas[i]) < std::fabs(areas[k]))) continue;
        if (p.x < boxes[k][0] || p.x > boxes[k][2] || p.y < boxes[k][1] || p.y > boxes[k][3]) continue;
        if (lm.inLoop(p.x, p.y, rings[k])) hole = !hole;
      }
    }
    double a = areas[i];
    bool wrong = !hole ? (a < 0 || std::isnan(a)) : (a > 0 || std::isnan(a));
    if (wrong) {
      std::reverse(rings[i].begin(), rings[i].end());
      a = -a;
      // Set but never cleared here, so getarea can gather one flag over all parts of a
      // multipolygon.
      reversed = true;
    }
    sum += a;
  }
  return sum;
}

double Tgob::getarea() {
  theLineMan();
  if (fobtype != obPolygon && fobtype != obMultipolygon) return 0;
  // A cached area returns at once, without looking at ring directions; they are put right only
  // when the area is worked out.
  if (farea > 0) return farea;
  bool reversed = false;
  double a = 0;
  if (fobtype == obPolygon) {
    a = ringSum(xy, reversed);
  } else {
    for (TpolyXyValues& poly : polyxy) a += ringSum(poly, reversed);
  }
  // Reversing a ring alters the stored coordinates, so asking for an area can mark g as changed.
  if (reversed && g) g->setChanged(true);
  // Only a positive area is cached; any other result is returned as it is and worked out again
  // next time.
  farea = a > 0 ? a : 0;
  return a;
}

double Tgob::getlength() {
  switch (fobtype) {
    case obLine:
    case obPolygon:
    case obMultiline: {
      // Zero means not yet known, so a true length of zero is summed on each call. For polygons
      // the sum takes in the holes' rings too.
      if (flength != 0) return flength;
      TlineMan& lm = theLineMan();
      double sum = 0;
      for (const Txyvalues& part : xy) sum += lm.linelength(part);
      flength = sum;
      return sum;
    }
    case obMultipolygon: {
      if (flength != 0) return flength;
      TlineMan& lm = theLineMan();
      double sum = 0;
      for (const TpolyXyValues& poly : polyxy)
        for (const Txyvalues& ring : poly) sum += lm.linelength(ring);
      flength = sum;
      return sum;
    }
    default: return 0;
  }
}

bool gobOK(Tgob& g) {
  bool ok = !g.xy.empty();
  if (ok) {
    switch (g.fobtype) {
      case obPoint: ok = g.xy.size() == 1 && g.xy[0].size() == 1; break;
      case obLine: ok = g.xy.size() == 1 && g.xy[0].size() >= 2; break;
      case obText: ok = g.xy.size() == 1 && !g.xy[0].empty(); break;
      case obPolygon:
        for (const Txyvalues& ring : g.xy)
          if (ring.size() < 4) ok = false;
        break;
      // Multi-part types, links, nodes and spokes are refused whatever their coordinates.
      default: ok = false;
    }
  }
  if (!ok) {
    // A failed object loses its type but keeps its coordinates.
    g.setType(0);
    g.state = gsInvalid;
  }
  return ok;
}

// ---------------------------------------------------------------------------------------------
// TgobValues

namespace {
// Writes seven bits a byte, lowest first, the high bit telling that another byte follows: 300
// becomes 0xAC 0x02. Zero still takes one byte, so an empty value leaves a trace in the block.
void putLength(std::string& out, size_t n) {
  do {
    unsigned char b = n & 0x7F;
    n >>= 7;
    if (n) b |= 0x80;
    out.push_back(static_cast<char>(b));
  } while (n);
}

// Must agree with putLength, because setString and deleteAt step back by this many bytes to reach
// a value's prefix: 127 takes one byte, 128 two.
size_t lengthSize(size_t n) {
  size_t k = 1;
  while (n >>= 7) ++k;
  return k;
}

// one value as stored: its length, then its bytes
std::string encoded(std::string_view s) {
  std::string out;
  out.reserve(lengthSize(s.size()) + s.size());
  putLength(out, s.size());
  out.append(s);
  return out;
}
}  // namespace

namespace {
// the length at p, p moved past it
size_t getLength(std::string_view bytes, size_t& p) {
  // p must stand on the first byte of a length. 0xAC 0x02 gives 44 + (2 << 7) = 300.
  size_t n = 0;
  for (int shift = 0;; shift += 7) {
    const unsigned char b = static_cast<unsigned char>(bytes[p++]);
    n |= size_t(b & 0x7F) << shift;
    if (!(b & 0x80)) return n;
  }
}

// the block's header: the byte count and the value count
constexpr size_t headerSize = 2 * sizeof(uint32_t);
}  // namespace

std::string_view TgobValues::bytes() const {
  if (!block_) return {};
  uint32_t n;
  std::memcpy(&n, block_, sizeof n);
  // The view points into the block, so it ends with the next put or assign.
  return std::string_view(block_ + headerSize, n);
}

int TgobValues::count() const {
  if (!block_) return 0;
  uint32_t n;
  std::memcpy(&n, block_ + sizeof(uint32_t), sizeof n);
  return static_cast<int>(n);
}

void TgobValues::put(std::string_view bytes, int count) {
  char* next = nullptr;
  // No bytes means no values, and then no block is kept at all.
  if (!bytes.empty()) {
    if (bytes.size() > UINT32_MAX) throw std::length_error("Values too long");
    next = new char[headerSize + bytes.size()];
    const uint32_t n = static_cast<uint32_t>(bytes.size()), k = static_cast<uint32_t>(count);
    std::memcpy(next, &n, sizeof n);
    std::memcpy(next + sizeof n, &k, sizeof k);
    std::memcpy(next + headerSize, bytes.data(), bytes.size());
  }
  // The old block goes only after the new one is filled, so the bytes passed in may lie in it, and
  // a throw above leaves the values untouched.
  delete[] block_;
  block_ = next;
}

void TgobValues::locate(int i, size_t& at, size_t& length) const {
  const std::string_view b = bytes();
  if (i >= 0 && i < count()) {
    // There is no index, so the walk goes from the first value, hopping over each by its length.
    // On return, at is the value's first byte, just past its prefix.
    size_t p = 0;
    for (int k = 0;; ++k) {
      const size_t n = getLength(b, p);
      if (k == i) {
        at = p;
        length = n;
        return;
      }
      p += n;
    }
  }
  throw std::out_of_range("Value index out of bounds");
}

// Replaces the bytes from up to but not including to, and changes the count by added. Both ends
// must fall on value boundaries, prefix included, or later lengths would be misread.
void TgobValues::splice(size_t from, size_t to, std::string_view with, int added) {
  const std::string_view b = bytes();
  std::string next;
  next.reserve(b.size() - (to - from) + with.size());
  next.append(b.substr(0, from));
  next.append(with);
  next.append(b.substr(to));
  put(next, count() + added);
}

std::string TgobValues::operator[](int i) const {
  size_t at, length;
  locate(i, at, length);
  return std::string(bytes().substr(at, length));
}

void TgobValues::setString(int i, const std::string& s) {
  size_t at, length;
  locate(i, at, length);
  // readers set every value they put in place: an unchanged value costs nothing
  if (bytes().substr(at, length) == s) return;
  // The prefix is replaced with the value because its size can change: growing from 100 to 200
  // bytes takes it from one byte to two.
  splice(at - lengthSize(length), at + length, encoded(s), 0);
}

void TgobValues::add(const std::string& s) {
  const size_t end = bytes().size();
  splice(end, end, encoded(s), 1);
}

void TgobValues::deleteAt(int i) {
  size_t at, length;
  locate(i, at, length);
  // Removing the last remaining value leaves no bytes, so put frees the block.
  splice(at - lengthSize(length), at + length, {}, -1);
}

void TgobValues::exchange(int a, int b) {
  if (a == b) {
    size_t at, length;
    // Called only for its range check, so that a bad index throws here as it does for two
    // different ones.
    locate(a, at, length);
    return;
  }
  // Both values are copied out before either is written, so a bad index throws with nothing
  // changed, and the first write cannot spoil the second.
  const std::string va = (*this)[a], vb = (*this)[b];
  setString(a, vb);
  setString(b, va);
}

void TgobValues::clear() { put({}, 0); }

void TgobValues::assign(const TStringList& list) {
  size_t total = 0;
  for (int i = 0; i < list.count(); ++i) total += lengthSize(list[i].size()) + list[i].size();
  // Each value, even an empty one, costs at least one length byte, so a total of zero can only be
  // an empty list.
  if (total == 0) {
    clear();
    return;
  }
  if (total > UINT32_MAX) throw std::length_error("Values too long");
  // written straight into the new block
  char* next = new char[headerSize + total];
  const uint32_t n = static_cast<uint32_t>(total), k = static_cast<uint32_t>(list.count());
  std::memcpy(next, &n, sizeof n);
  std::memcpy(next + sizeof n, &k, sizeof k);
  char* p = next + headerSize;
  for (int i = 0; i < list.count(); ++i) {
    const std::string& s = list[i];
    size_t length = s.size();
    // The same encoding as putLength, written in place; the two must stay alike, as getLength
    // reads both.
    do {
      unsigned char b = length & 0x7F;
      length >>= 7;
      if (length) b |= 0x80;
      *p++ = static_cast<char>(b);
    } while (length);
    std::memcpy(p, s.data(), s.size());
    p += s.size();
  }
  delete[] block_;
  block_ = next;
}

// Ends each value with a line break, the last included: x and y give "x\ny\n". A value holding a
// break itself looks like two lines, so the values cannot always be recovered from the text.
std::string TgobValues::text() const {
  const std::string_view b = bytes();
  std::string out;
  for (size_t p = 0; p < b.size();) {
    const size_t n = getLength(b, p);
    out.append(b.substr(p, n)).push_back('\n');
    p += n;
  }
  return out;
}
