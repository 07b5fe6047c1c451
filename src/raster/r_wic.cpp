/*
 * Decodes rectangles of an image file or an in-memory image into one shared byte buffer, and
 * draws, copies, samples or saves what lies there. A Twic holds the image's size, depth and world
 * box, and opens its Twic2 decoder at the first extract; each extract leaves rows in
 * wicBase().buf, with wid, hei and rowL in the Twic telling how to read them. Because the buffer
 * and the returned bitmaps are shared by all Twic objects, a result must be used before the next
 * extract. TwicDir lists a folder's georeferenced images and gives decoders to those in view.
 */
#include "raster/r_wic.h"

#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "platform/p_imageio.h"
#include "raster/r_BitBase.h"
#include "raster/r_BitBase_georef.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_bitmapRaw.h"
#include "raster/r_bmSmooth.h"
#include "raster/r_ecw.h"
#include "services/r_base.h"
#include "services/r_base_filekinds.h"
#include "services/r_base_stream.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace {
// Built by the first wicBase() call and freed by releaseWicBase(); it holds the buffer, bitmaps
// and smoother that the extracts share.
std::unique_ptr<TwicBase> fwicBase;

// An empty name means a type that cannot be written: BMsave then falls back to BMP, while saving
// to a stream refuses.
std::string formatOf(int type) {
  switch (type) {
    case 3: return "bmp";
    case 4: return "tif";
    case 5: return "jpg";
    case 140: return "png";
    default: return "";
  }
}

// nearbyint follows the current rounding mode, by default halves to the even neighbour: 2.5 gives
// 2 and 3.5 gives 4.
int32_t rnd(double v) { return static_cast<int32_t>(std::nearbyint(v)); }
}  // namespace

// The file-type table decides for types 3, 4 and 5; whatever else it answers, a name ending in
// .png in either case gives 140, and the rest give 0.
int imageFileType(const std::string& filename) {
  int t = getfiletype(filename);
  if (t == 3 || t == 4 || t == 5) return t;
  std::string e = extractFileExt(filename);
  // tolower is undefined for negative values, which a plain char above 127 can be, hence the step
  // through unsigned char.
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e == ".png" ? 140 : 0;
}

// Every save replaces an existing file only once the new one is complete: a save that fails
// keeps the old file rather than deleting it first.
bool BMsave(const TDIBSection& bm, const std::string& filename) {
  std::string f = formatOf(imageFileType(filename));
  // A name with an unknown extension is still saved, as BMP data under the name as given.
  if (f.empty()) f = "bmp";
  return encodeImage(bm, filename, f);
}

bool BMsave(Tbm24& bm, const std::string& filename) {
  // For BMP the bitmap's own bytes are written directly; the other formats go through the encoder.
  if (imageFileType(filename) == 3) {
    std::string bytes = bm.saveToBytes();
    return !bytes.empty() && writeFileAtomic(filename, bytes);
  }
  return BMsave(bm.bitmap(), filename);
}

bool BMsave(TbitmapMono& bm, const std::string& filename) {
  // a mask without bits makes no file
  if (!bm.hasBits()) return false;
  TMemoryStream mem;
  bm.saveToMem(mem);
  if (imageFileType(filename) == 3) return writeFileAtomic(filename, mem.asString());
  // the 1-bit BMP is encoded by the name's type as it stands: PNG and TIFF stay 1-bit
  std::string f = formatOf(imageFileType(filename));
  if (f.empty()) f = "bmp";
  return transcodeImage(mem.asString(), filename, f);
}

bool BMload(Tbm24& bm, const std::string& filename) {
  auto reader = TimageReader::open(filename);
  // the whole picture is decoded at its full size: its claim must fit its bytes
  if (!reader || !reader->claimHolds(fileSize(filename))) {
    // A refusal text is logged when the reader left one; otherwise the failure shows only in the
    // result.
    if (!TimageReader::refusal().empty()) ::log(filename + " refused: " + TimageReader::refusal());
    return false;
  }
  // Decoded into a bitmap of its own first, so that a failed decode leaves the caller's bm as it
  // was, size included.
  Tbm24 fresh;
  fresh.setsize(reader->width(), reader->height());
  if (!fresh.hasPixels()) return false;
  if (!reader->extract(TRect{0, 0, reader->width(), reader->height()}, fresh.rowPt(0), fresh.rowL)) return false;
  bm.setsize(reader->width(), reader->height());
  for (int r = 0; r < bm.height(); ++r) std::memcpy(bm.rowPt(r), fresh.rowPt(r), static_cast<size_t>(bm.rowL));
  return true;
}

// ---------------------------------------------------------------- shared base

TwicBase::TwicBase()
    : smooth(std::make_unique<TbmSmooth>()), bm(std::make_unique<TDIBSection>()), mono(std::make_unique<TbitmapMono>()) {}
TwicBase::~TwicBase() {
  log("wicbase detroying");
  // freeing the drawer and pictures raises nothing here (destructors do not throw), so there
  // is no failure to log between the two lines
  smooth.reset();
  bm.reset();
  mono.reset();
  log("wicbase destroyed");
}

// The reference holds until releaseWicBase(); a later call builds a new base with an empty buffer.
TwicBase& wicBase() {
  if (!fwicBase) fwicBase = std::make_unique<TwicBase>();
  return *fwicBase;
}
// Each Twic keeps a pointer to the smoother's mask in this base, so release it only when no Twic
// will use that pointer again.
void releaseWicBase() { fwicBase.reset(); }

// ---------------------------------------------------------------- Twic2

Twic2::Twic2(const std::string& filename) : wi(TimageReader::open(filename)) {
  // Without a reader the object still exists, and getExtract and whole answer 0 or false.
  if (!wi) return;
  int32_t w = 0, h = 0;
  fPixelFormat = 24;
  int type = imageFileType(filename);
  // Only BMP and TIFF headers are asked for their depth; other types stay at 24. The size read
  // along with it is dropped, as the reader knows its own.
  if (type == fileBmp) GetBmpSize(filename, w, h, fPixelFormat);
  else if (type == fileTiff) GetTifSize(filename, w, h, fPixelFormat);
}

Twic2::Twic2(TMemoryStream& mem) : wi(TimageReader::open(mem.memory(), static_cast<size_t>(mem.size()))) {
  if (!wi) return;
  int32_t w = 0, h = 0, depth = 24;
  // The probes read from the start of the stream, so its position is set to 0 before each and the
  // caller's position is put back afterwards.
  int64_t at = mem.position;
  mem.position = 0;
  if (!GetBmpSize(mem, w, h, depth)) {
    mem.position = 0;
    // Set again because the failed BMP probe may have changed it.
    depth = 24;
    if (!GetTifSize(mem, w, h, depth)) depth = 24;
  }
  mem.position = at;
  fPixelFormat = depth > 0 ? depth : 24;
}
Twic2::~Twic2() = default;

// Fills the shared buffer with the rectangle and returns the bytes per row, or 0 when there is no
// reader, the rectangle is empty or decoding fails. The rectangle is not cut to the image here;
// Twic::extract does that before calling.
int Twic2::getExtract(int left, int top, int right, int bottom, bool mono) {
  if (!wi || right <= left || bottom <= top) return 0;
  int w = right - left, h = bottom - top;
  auto& buf = wicBase().buf;
  if (!mono) {
    // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and so a row of 16.
    int rowL = ((w * 3) + 3) & ~3;
    size_t need = static_cast<size_t>(rowL) * h;
    // The buffer is enlarged here but not shrunk, so its size says nothing about the extract: go
    // by the returned row length and the height.
    if (buf.size() < need) buf.resize(need);
    if (!wi->extract(TRect{left, top, right, bottom}, buf.data(), rowL)) return 0;
    return rowL;
  }
  // decoded in colour, then packed: a pixel is white when its brightness is at least half
  int rowL = ((w + 7) / 8 + 3) & ~3;
  int colourL = ((w * 3) + 3) & ~3;
  // The colour rows get memory of their own, since the packed rows go into the shared buffer.
  std::vector<uint8_t> colour(static_cast<size_t>(colourL) * h);
  if (!wi->extract(TRect{left, top, right, bottom}, colour.data(), colourL)) return 0;
  size_t need = static_cast<size_t>(rowL) * h;
  if (buf.size() < need) buf.resize(need);
  for (int r = 0; r < h; ++r) {
    const uint8_t* p = colour.data() + static_cast<size_t>(r) * colourL;
    uint8_t* q = buf.data() + static_cast<size_t>(r) * rowL;
    // Only white pixels set a bit below, so the bits of an earlier extract must be cleared first.
    std::memset(q, 0, static_cast<size_t>(rowL));
    // Bytes come as blue, green, red. The weights add up to 1000, so 128000 stands for a
    // brightness of 128. The leftmost pixel takes the highest bit: column 10 sets 0x20 in byte 1.
    for (int c = 0; c < w; ++c, p += 3)
      if (114 * p[0] + 587 * p[1] + 299 * p[2] >= 128000) q[c >> 3] |= static_cast<uint8_t>(0x80 >> (c & 7));
  }
  return rowL;
}

// Decodes the full picture straight into out, which is resized first, so out's former picture is
// gone even when the decode fails.
bool Twic2::whole(TDIBSection& out) {
  if (!wi || wi->width() <= 0 || wi->height() <= 0) return false;
  if (!out.setSize(wi->width(), wi->height()) || out.empty()) return false;
  return wi->extract(TRect{0, 0, wi->width(), wi->height()}, out.bits(), out.stride());
}

bool Twic2::SaveAs(const std::string& filename) {
  TDIBSection picture;
  return whole(picture) && BMsave(picture, filename);
}

bool Twic2::SaveAs(TMemoryStream& mem, int ftype) {
  const std::string f = formatOf(ftype);
  TDIBSection picture;
  std::string bytes;
  if (f.empty() || !whole(picture) || !encodeImageToBytes(picture, f, bytes)) return false;
  // The stream is emptied only after the encoding has succeeded, so a failure leaves its content
  // alone; on success it stands at 0, ready to be read.
  mem.clear();
  mem.write(bytes.data(), static_cast<int64_t>(bytes.size()));
  mem.position = 0;
  return true;
}

// ---------------------------------------------------------------- Twic

Twic::Twic(const std::string& filename) {
  fmask = &wicBase().smooth->mask();
  if (!filename.empty()) changeFile(filename);
}

// The stream is kept by pointer and read again whenever a decoder is opened, so the caller must
// keep it alive as long as this object may extract from it.
Twic::Twic(TMemoryStream& mem, int fileType) {
  fmask = &wicBase().smooth->mask();
  changeMem(mem, fileType);
}

Twic::Twic(const TrawBitmap24& bm) {
  fmask = &wicBase().smooth->mask();
  fbmMem = std::make_unique<TMemoryStream>();
  // The pixels are copied as a BMP into a stream this object owns, so the bitmap need not outlive
  // the constructor. The cast is there because saveToBytes is not a const method.
  std::string bytes = const_cast<TrawBitmap24&>(bm).saveToBytes();
  fbmMem->write(bytes.data(), static_cast<int64_t>(bytes.size()));
  fbmMem->position = 0;
  useMem(*fbmMem, 3);
}

Twic::Twic(const TDIBSection& bm) {
  fmask = &wicBase().smooth->mask();
  fbmMem = std::make_unique<TMemoryStream>();
  std::string bytes;
  if (encodeImageToBytes(bm, "bmp", bytes)) fbmMem->write(bytes.data(), static_cast<int64_t>(bytes.size()));
  fbmMem->position = 0;
  useMem(*fbmMem, 3);
}

Twic::Twic(TbitmapMono& bm) {
  fmask = &wicBase().smooth->mask();
  fbmMem = std::make_unique<TMemoryStream>();
  if (bm.hasBits()) {
    bm.saveToMem(*fbmMem);
    useMem(*fbmMem, 3);
  }
  // Set after useMem, which takes the depth from the header, and also for a mask without bits,
  // where useMem is not called.
  fdepth = 1;
  mono = true;
}

Twic::~Twic() = default;

void Twic::release() {
  // The decoder goes before the stream, as it may have been opened on that stream.
  wic2.reset();
  // the next extract decodes the image again from its file or the caller's stream; the copy
  // of a bitmap given at creation goes, and the image with it rather than pointing at it
  if (fmem == fbmMem.get()) fmem = nullptr;
  fbmMem.reset();
}

// Drops the old decoder, then reads size, depth and calibration anew. The decoder for the new file
// is opened by the first extract.
void Twic::changeFile(const std::string& filename) {
  release();
  // the image is the file from now on: a stream held before is not read again, as its
  // owner may free it
  fmem = nullptr;
  fname = filename;
  ftype = imageFileType(filename);
  fwidth = fheight = 0;
  // The JPEG and PNG probes report no depth, so 24 stands for them.
  fdepth = 24;
  if (ftype == fileBmp) GetBmpSize(filename, fwidth, fheight, fdepth);
  else if (ftype == fileTiff) GetTifSize(filename, fwidth, fheight, fdepth);
  else if (ftype == fileJpeg) GetJPGSize(filename, fwidth, fheight);
  else if (ftype == filePng) GetPNGSize(filename, fwidth, fheight);
  if (fwidth <= 0 || fheight <= 0) {
    // a header the probes cannot read (a file whose name gives another type than its content)
    // is asked of the decoder: with no size every extract would be empty and an image the
    // decoder reads would never be drawn
    fwidth = fheight = 0;
    getImageSize(filename, fwidth, fheight);
    if (fwidth <= 0 || fheight <= 0) {
      if (auto r = TimageReader::open(filename)) {
        fwidth = r->width();
        fheight = r->height();
      }
    }
  }
  mono = fdepth == 1;
  // A calibrated file gets its world box and pixel size here; saving then writes a world file
  // beside the picture.
  fcalibrated = getCalibration(filename, x1, y1, x2, y2, fmp);
}

void Twic::changeMem(TMemoryStream& mem, int fileType) {
  release();
  useMem(mem, fileType);
}

// Shared by changeMem and the constructors. The constructors that fill fbmMem call it directly,
// because release() would free the stream they have just written.
void Twic::useMem(TMemoryStream& mem, int fileType) {
  // The name is cleared because decoder() prefers a file name to a stream.
  fname.clear();
  fmem = &mem;
  fmem->position = 0;
  ftype = fileType;
  fwidth = fheight = 0;
  fdepth = 24;
  if (fileType == fileBmp) GetBmpSize(*fmem, fwidth, fheight, fdepth);
  else if (fileType == fileTiff) GetTifSize(*fmem, fwidth, fheight, fdepth);
  else if (fileType == fileJpeg) GetJPGSize(*fmem, fwidth, fheight);
  else if (fileType == filePng) GetPNGSize(*fmem, fwidth, fheight);
  mono = fdepth == 1;
  fcalibrated = false;
  // A stream carries no calibration, so its world is its own pixels: size 1, from (0, 0) to
  // (width, height). Draw(view) can then work as for a placed image.
  fmp = 1;
  x1 = y1 = 0;
  x2 = fwidth;
  y2 = fheight;
}

// Opened at first need and kept until release(). One that could not open its image is kept too, so
// it is not tried again before then.
Twic2& Twic::decoder() {
  if (!wic2) wic2 = !fname.empty() || !fmem ? std::make_unique<Twic2>(fname) : std::make_unique<Twic2>(*fmem);
  return *wic2;
}

// Cuts the rectangle to the image, decodes it, and records in wid, hei and rowL what the buffer
// now holds. Callers must use these and not the size they asked for: columns -10 to 50 give wid
// 50, and column 0 of the extract is column 0 of the image.
bool Twic::extract(int left, int top, int right, int bottom, bool asMono) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, fwidth);
  bottom = std::min(bottom, fheight);
  wid = right - left;
  hei = bottom - top;
  if (wid <= 0 || hei <= 0) return false;
  int r = decoder().getExtract(left, top, right, bottom, asMono);
  if (r <= 0) {
    // the decoder could not give the rectangle: there is no extract whose pixels could be read
    wid = hei = 0;
    return false;
  }
  rowL = r;
  monoExtract = asMono;
  return true;
}

bool Twic::getBuf(int left, int top, int right, int bottom) { return extract(left, top, right, bottom, false); }
bool Twic::getMonoBuf(int left, int top, int right, int bottom) { return extract(left, top, right, bottom, true); }

// Returns the shared bitmap, not a copy: the caller does not own it, and the next getImage of any
// Twic overwrites it.
TDIBSection* Twic::getImage(int left, int top, int right, int bottom) {
  if (!getBuf(left, top, right, bottom)) return nullptr;
  TDIBSection& bm = *wicBase().bm;
  // Unless the exact size is forced, the bitmap only grows: one of 200 by 100 asked to hold 150 by
  // 300 becomes 200 by 300. Only its top left wid by hei pixels belong to the extract.
  if (forceActualSize) {
    if (bm.width() != wid || bm.height() != hei) bm.setSize(wid, hei);
  } else if (bm.width() < wid || bm.height() < hei) {
    bm.setSize(std::max(wid, bm.width()), std::max(hei, bm.height()));
  }
  const auto& buf = wicBase().buf;
  // Copied row by row, pixels only, since the bitmap may be wider than the extract and so have
  // longer rows.
  for (int r = 0; r < hei; ++r)
    std::memcpy(bm.scanLine(r), buf.data() + static_cast<size_t>(r) * rowL, static_cast<size_t>(wid) * 3);
  return &bm;
}

TDIBSection* Twic::getImage() {
  // An earlier extract may have left the shared bitmap larger; setting the size first makes the
  // result exactly the image's size.
  wicBase().bm->setSize(fwidth, fheight);
  return getImage(0, 0, fwidth, fheight);
}

// The 1-bit counterpart of getImage, with the same sharing and growing; a colour image is turned
// to black and white by getExtract.
TbitmapMono* Twic::getMonoImage(int left, int top, int right, int bottom) {
  if (!getMonoBuf(left, top, right, bottom)) return nullptr;
  TbitmapMono& bm = *wicBase().mono;
  if (forceActualSize) {
    if (bm.width() != wid || bm.height() != hei) bm.setSize(wid, hei);
  } else if (bm.width() < wid || bm.height() < hei) {
    bm.setSize(std::max(wid, bm.width()), std::max(hei, bm.height()));
  }
  const auto& buf = wicBase().buf;
  for (int r = 0; r < hei; ++r) {
    const uint8_t* q = buf.data() + static_cast<size_t>(r) * rowL;
    for (int c = 0; c < wid; ++c) bm.setPixel(c, r, (q[c >> 3] & (0x80 >> (c & 7))) != 0);
  }
  return &bm;
}

TbitmapMono* Twic::getMonoImage() {
  wicBase().mono->setSize(fwidth, fheight);
  return getMonoImage(0, 0, fwidth, fheight);
}

// Column and row count from the top left of the last extract, not of the image. After a failed or
// empty extract wid or hei is 0 or less, so every position is refused.
bool Twic::getPixel(int col, int row, uint8_t& r, uint8_t& g, uint8_t& b) const {
  if (col < 0 || row < 0 || col >= wid || row >= hei) return false;
  const auto& buf = wicBase().buf;
  // Guards against reading past a buffer that was released and built anew since the extract. It
  // compares sizes only, so it does not notice another image's pixels.
  if (buf.size() < static_cast<size_t>(rowL) * static_cast<size_t>(hei)) return false;
  if (monoExtract) {
    size_t at = static_cast<size_t>(row) * rowL + static_cast<size_t>(col >> 3);
    r = g = b = (buf[at] & (0x80 >> (col & 7))) ? 255 : 0;
    return true;
  }
  size_t at = static_cast<size_t>(row) * rowL + 3 * static_cast<size_t>(col);
  b = buf[at];
  g = buf[at + 1];
  r = buf[at + 2];
  return true;
}

bool Twic::getPixel(int col, int row, Tbgr& c) const {
  // The colour form is for colour extracts; the form with three bytes also reads 1-bit ones, as 0
  // or 255.
  if (monoExtract) return false;
  return getPixel(col, row, c.red, c.green, c.blue);
}

void Twic::getPixelD(double col, double row, uint8_t& r, uint8_t& g, uint8_t& b) const {
  Tbgr c;
  getPixelD(col, row, c);
  r = c.red;
  g = c.green;
  b = c.blue;
}

// Mixes the four pixels around the position by their distance. Neighbours outside the extract are
// skipped and the rest divided by the weight that remains: at column 9.25 of an extract 10 wide,
// on a whole row, column 9 weighs 0.75 and column 10 is missing, so the result is column 9's own
// colour.
void Twic::getPixelD(double col, double row, Tbgr& c) const {
  int i = static_cast<int>(std::trunc(row)), j = static_cast<int>(std::trunc(col));
  double fx = col - j, fy = row - i;
  const int dj[4] = {0, 1, 0, 1}, di[4] = {0, 0, 1, 1};
  const double wt[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
  double sum = 0, sr = 0, sg = 0, sb = 0;
  for (int k = 0; k < 4; ++k) {
    uint8_t r, g, b;
    if (!getPixel(j + dj[k], i + di[k], r, g, b)) continue;
    sum += wt[k];
    sr += wt[k] * r;
    sg += wt[k] * g;
    sb += wt[k] * b;
  }
  // No neighbour with any weight lies in the extract: the position counts as white paper.
  if (sum == 0) {
    c = whiteBgr;
    return;
  }
  c.red = static_cast<uint8_t>(std::min(255, rnd(sr / sum)));
  c.green = static_cast<uint8_t>(std::min(255, rnd(sg / sum)));
  c.blue = static_cast<uint8_t>(std::min(255, rnd(sb / sum)));
}

// The whole extract is stretched over target. Where source reaches past the image it is cut but
// target is not, so a caller that wants the scale kept must cut both, as Draw(view) does.
void Twic::DrawExtract(Tbm24& bm24, const TRect& target, const TRect& source) {
  if (!getBuf(source.left, source.top, source.right, source.bottom)) return;
  wicBase().smooth->Draw(bm24, target, wicBase().buf.data(), rowL, wid, hei);
}

void Twic::DrawExtract(TDIBSection& bm, const TRect& target, const TRect& source) {
  if (!getBuf(source.left, source.top, source.right, source.bottom)) return;
  wicBase().smooth->Draw(bm, target, wicBase().buf.data(), rowL, wid, hei);
}

bool Twic::Draw(Tview& view) {
  // The part common to view and image, in world units; it gives both the target on the screen and
  // the source in the image.
  double ix1 = std::max(view.leftx(), x1), iy1 = std::max(view.bottomy(), y1);
  double ix2 = std::min(view.rightx(), x2), iy2 = std::min(view.topy(), y2);
  // a pixel size of 0 or below gives no source rectangle (it would divide by zero)
  if (ix1 >= ix2 || iy1 >= iy2 || fmp <= 0) return false;
  int32_t tx1, ty1, tx2, ty2;
  // World y grows upwards and screen rows downwards, so the top left corner pairs the smallest x
  // with the largest y.
  view.screenXY(ix1, iy2, tx1, ty1);
  view.screenXY(ix2, iy1, tx2, ty2);
  TRect target{tx1, ty1, tx2, ty2};
  // pixels may be higher than wide: each axis by its own pixel size
  const double my = pixelHeight();
  // Columns count from the left edge x1 and rows from the top edge y2. With x1 1000, y2 5000 and
  // pixels of 2 by 2, x 1100 is column 50 and y 4900 is row 50.
  TRect source{rnd((ix1 - x1) / fmp), rnd((y2 - iy2) / my), rnd((ix2 - x1) / fmp), rnd((y2 - iy1) / my)};
  if (view.fbm24) {
    DrawExtract(*view.fbm24, target, source);
  } else if (view.fbm) {
    DrawExtract(*view.fbm, target, source);
  } else if (view.canvas) {
    // The shared bitmap may be larger than the extract, so the source is given as wid by hei and
    // not as the bitmap's size.
    if (TDIBSection* p = getImage(source.left, source.top, source.right, source.bottom))
      view.canvas->stretchDraw(target, *p, TRect{0, 0, wid, hei}, false);
  }
  // True says that image and view overlap; an extract that failed is not reported.
  return true;
}

bool Twic::SaveAs(const std::string& filename) {
  if (!decoder().SaveAs(filename)) return false;
  if (fcalibrated) MakeWorldFile(filename, fwidth, fheight, x1, y1, fmp, pixelHeight());
  return true;
}

bool Twic::SaveAs(const std::string& filename, int left, int top, int right, int bottom) {
  TDIBSection* p = getImage(left, top, right, bottom);
  if (!p) return false;
  // Copied into a bitmap of exactly the extract's size, as the shared one may be larger and would
  // be saved with its surplus.
  TDIBSection part(wid, hei);
  for (int r = 0; r < hei; ++r) std::memcpy(part.scanLine(r), p->scanLine(r), static_cast<size_t>(wid) * 3);
  if (!BMsave(part, filename)) return false;
  // The world file gets the part's lower left corner: with x1 1000, y2 5000 and pixels of 2 by 2,
  // a part with left 50 and bottom 300 starts at (1100, 4400).
  if (fcalibrated) MakeWorldFile(filename, wid, hei, x1 + fmp * left, y2 - pixelHeight() * bottom, fmp, pixelHeight());
  return true;
}

bool Twic::SaveAs(TMemoryStream& mem, int format) {
  return decoder().SaveAs(mem, format);
}

// bm is resized only after the extract has succeeded, so on failure it keeps its picture.
bool Twic::getAsBm(Tbm24& bm, int left, int top, int right, int bottom) {
  if (!getBuf(left, top, right, bottom)) return false;
  bm.setsize(wid, hei);
  const auto& buf = wicBase().buf;
  for (int r = 0; r < hei; ++r)
    std::memcpy(bm.rowPt(r), buf.data() + static_cast<size_t>(r) * rowL, static_cast<size_t>(wid) * 3);
  return true;
}

// Takes source before target, the reverse of the DrawExtract forms above.
void Twic::Draw(TCanvas& canvas, const TRect& source, const TRect& target) {
  if (!getBuf(source.left, source.top, source.right, source.bottom)) return;
  wicBase().smooth->Draw(canvas.target(), target, wicBase().buf.data(), rowL, wid, hei);
}

// Draws at the canvas's origin without scaling, one image pixel to one canvas pixel.
void Twic::DrawExtract(TCanvas& canvas, int left, int top, int right, int bottom) {
  if (TDIBSection* p = getImage(left, top, right, bottom)) canvas.stretchDraw(TRect{0, 0, wid, hei}, *p, TRect{0, 0, wid, hei}, false);
}

bool Twic::getAsBm(Tbm24& bm) {
  if (!getBuf(0, 0, fwidth, fheight)) return false;
  bm.setsize(wid, hei);
  const auto& buf = wicBase().buf;
  for (int r = 0; r < hei; ++r)
    std::memcpy(bm.rowPt(r), buf.data() + static_cast<size_t>(r) * rowL, static_cast<size_t>(wid) * 3);
  return true;
}

bool Twic::getAsBm(TbitmapMono& bm) {
  if (!getMonoBuf(0, 0, fwidth, fheight)) return false;
  bm.setSize(wid, hei);
  const auto& buf = wicBase().buf;
  for (int r = 0; r < hei; ++r) {
    const uint8_t* q = buf.data() + static_cast<size_t>(r) * rowL;
    for (int c = 0; c < wid; ++c) bm.setPixel(c, r, (q[c >> 3] & (0x80 >> (c & 7))) != 0);
  }
  return true;
}

// Fits the whole image into box, centred and in proportion, and returns the rectangle it takes. A
// box under 20 pixels either way gives an empty rectangle and no drawing.
TRect Twic::BitmapToBox(TCanvas& canvas, const TRect& box) {
  // an image of no size has no proportions to keep (they would divide by zero)
  if (box.width() < 20 || box.height() < 20 || fwidth <= 0 || fheight <= 0) return TRect{};
  double a = static_cast<double>(fwidth) / fheight;
  TRect r = box;
  // The box is wider in proportion than the image, so the sides are moved in: a square image in a
  // box of 200 by 100 leaves 50 free on each side. Otherwise top and bottom are moved in the same
  // way.
  if (static_cast<double>(box.width()) / box.height() >= a) {
    int in = rnd((box.width() - box.height() * a) / 2);
    r.left += in;
    r.right -= in;
  } else {
    int in = rnd((box.height() - box.width() / a) / 2);
    r.top += in;
    r.bottom -= in;
  }
  if (getBuf(0, 0, fwidth, fheight))
    wicBase().smooth->Draw(canvas.target(), r, wicBase().buf.data(), rowL, wid, hei);
  // Returned even when the extract failed and nothing was drawn.
  return r;
}

// ---------------------------------------------------------------- folders

TwicItem::TwicItem() = default;
TwicItem::~TwicItem() = default;

TwicDir::TwicDir() = default;
TwicDir::~TwicDir() = default;

void TwicDir::clear() {
  list.clear();
  notPlaced.clear();
}

// Replaces the list with the folder's images that can be placed, and returns whether there are
// any. No decoder is kept here; Draw opens them as they come into view.
bool TwicDir::load(const std::string& directory, int fileType) {
  clear();
  if (!directoryExists(directory)) return false;
  ftype = fileType;
  // every extension that the file-type table gives the type, not only its canonical one: a
  // folder of ".tiff" or ".jpeg" tiles is a folder of TIFF or JPEG images
  std::vector<std::string> masks;
  switch (fileType) {
    case fileBmp: masks = {"*.bmp"}; break;
    case fileTiff: masks = {"*.tif", "*.tiff"}; break;
    case fileJpeg: masks = {"*.jpg", "*.jpeg"}; break;
    case filePng: masks = {"*.png"}; break;
    case fileEcw: masks = {"*.ecw"}; break;
    default: masks = {"*." + Tos::getEXT(fileType)}; break;
  }
  std::string folder = includeTrailingSlash(nativePath(directory));
  for (const auto& m : masks)
    for (const auto& e : listFolder(folder, m)) {
      if (e.attr & faDirectory) continue;
      std::string f = folder + e.name;
      auto it = std::make_unique<TwicItem>();
      double mp;
      std::string refused;
      // ECW files give their own bounds; the others need a calibration, and refused can say why it
      // was not accepted.
      bool georef = fileType == fileEcw ? getBounds(f, it->x1, it->y1, it->x2, it->y2, mp)
                                   : getCalibration(f, it->x1, it->y1, it->x2, it->y2, mp, refused);
      std::string why;
      if (!georef && fileType != fileEcw && onGridBox) {
        // placed by its own system's georeference, drawn warped onto the grid
        georef = it->warped = onGridBox(f, it->x1, it->y1, it->x2, it->y2, why);
      }
      // The reason from the grid placement goes before the one from the calibration. A file for
      // which neither gave a reason is left out without a note.
      if (!georef && (!why.empty() || !refused.empty())) notPlaced.push_back(f + ": " + (why.empty() ? refused : why));
      if (georef) list.emplace_back(f, std::move(it));
    }
  return !list.empty();
}

// Images are drawn in list order, so where they overlap a later one lies over an earlier one.
void TwicDir::Draw(Tview& view) {
  for (auto& [file, it] : list) {
    // Strict comparisons: an image that only touches the view's edge does not count as in view.
    bool meets = it->x1 < view.rightx() && it->x2 > view.leftx() && it->y1 < view.topy() && it->y2 > view.bottomy();
    if (!meets) {
      // only images in view keep their decoders
      it->wic.reset();
      it->ecw.reset();
      continue;
    }
    if (ftype == fileEcw) {
      if (!it->ecw) {
        it->ecw = std::make_unique<Tecw>();
        it->ecw->setFilename(file);
      }
      // One drawer serves all the ECW images of the folder and is kept between draws.
      if (!ecwDraw) ecwDraw = std::make_unique<TecwDraw>();
      ecwDraw->Draw(*it->ecw, view);
    } else {
      // Set when no warped copy could be had, so that neither the attempt nor its log line is
      // repeated at each redraw. load() builds new items and so clears it.
      if (it->unusable) continue;
      if (!it->wic) {
        std::string drawn = file;
        if (it->warped) {
          std::string why;
          // An image placed through onGridBox is not drawn from its own file but from the copy
          // that onGridCopy names; an empty name means there is none.
          drawn = onGridCopy ? onGridCopy(file, why) : std::string();
          if (drawn.empty()) {
            // said once; the image stays out of the picture
            log(file + ": " + (why.empty() ? std::string("no warped copy") : why));
            it->unusable = true;
            continue;
          }
        }
        // Reads the drawn file's own calibration, and Draw places the image by that; the item's
        // box above only decides whether it is in view.
        it->wic = std::make_unique<Twic>(drawn);
      }
      it->wic->Draw(view);
    }
  }
}
