#include "platform/p_imageio.h"

#include "platform/p_canvas.h"
#include "platform/p_filereplace.h"
#include "platform/p_files.h"
#include "platform/p_qt.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>
#include <unistd.h>

std::string imageSignature(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  if (size >= 8 && std::memcmp(p, "\x89PNG\r\n\x1A\n", 8) == 0) return "png";
  if (size >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return "jpg";
  // classic TIFF and BigTIFF (libtiff reads both)
  if (size >= 4 && (std::memcmp(p, "II*\0", 4) == 0 || std::memcmp(p, "MM\0*", 4) == 0 ||
                    std::memcmp(p, "II+\0", 4) == 0 || std::memcmp(p, "MM\0+", 4) == 0))
    return "tif";
  if (size >= 2 && p[0] == 'B' && p[1] == 'M') return "bmp";
  if (size >= 4 && std::memcmp(p, "GIF8", 4) == 0) return "gif";
  return "";
}

namespace {
thread_local std::string lastRefusal;

// The most pixels a byte of a picture of this kind can honestly hold, at twice its format's
// tightest packing, from its first bytes: every 8 x 8 block of a Huffman-coded JPEG takes a
// bit (512 pixels a byte); deflate packs a PNG row of a bit a pixel at most 1032 to 1 (8256
// pixels a byte); an uncompressed BMP takes a bit a pixel at the least. Arithmetic-coded
// JPEGs, run-length BMPs, GIFs and TIFFs are held to the general figure of a blank fax page.
constexpr int64_t generalPacking = 65536;
int64_t packingOf(const uint8_t* head, size_t n) {
  const std::string kind = imageSignature(head, n);
  if (kind == "png") return 16384;
  if (kind == "bmp") {
    if (n < 34) return generalPacking;
    const uint32_t compression = uint32_t(head[30]) | uint32_t(head[31]) << 8 | uint32_t(head[32]) << 16 | uint32_t(head[33]) << 24;
    return compression == 0 || compression == 3 ? 16 : generalPacking;
  }
  if (kind == "jpg") {
    // the frame header's marker says how the scans are coded; segments are walked to it
    for (size_t at = 2; at + 4 <= n;) {
      if (head[at] != 0xFF) return generalPacking;
      const uint8_t m = head[at + 1];
      if (m == 0xFF) {
        ++at;
        continue;
      }
      if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) return m >= 0xC9 ? generalPacking : 1024;
      if (m == 0xDA || m == 0xD9) return generalPacking;
      at += 2 + (size_t(head[at + 2]) << 8 | head[at + 3]);
    }
  }
  return generalPacking;
}

// A header may claim any size. A picture whose pixels its bytes could not hold even at the
// tightest packing its codec reaches is refused before anything of its size is asked for; a
// picture of up to 4 million pixels always passes.
bool claimFits(int64_t width, int64_t height, int64_t bytes, int64_t pixelsPerByte = generalPacking) {
  constexpr int64_t smallPixels = 4 << 20;
  const int64_t pixels = width * height;
  if (pixels <= smallPixels || pixels / pixelsPerByte <= bytes) return true;
  lastRefusal = "its header claims " + std::to_string(width) + " x " + std::to_string(height) + " pixels, more than its " +
                std::to_string(bytes) + " bytes can hold";
  return false;
}
}  // namespace

const std::string& TimageReader::refusal() { return lastRefusal; }

namespace {
// The size a header claims, as the platform's reader gives it: a BMP stored top-down gives its
// height negative, which is still the claim of so many rows.
QSize claimedSize(QImageReader& reader) {
  const QSize s = reader.size();
  if (s.width() == 0 || s.height() == 0 || s.width() == INT_MIN || s.height() == INT_MIN) return s;
  return QSize(std::abs(s.width()), std::abs(s.height()));
}
}  // namespace

bool TimageReader::claimHolds(int64_t bytes) const {
  lastRefusal.clear();
  return claimFits(width_, height_, bytes, packing);
}

bool decodeImage(const void* data, size_t size, TDIBSection& out) {
  lastRefusal.clear();
  std::string format = imageSignature(data, size);
  if (format.empty()) return false;
  {
    // the size the header claims, read before the pixels are
    QByteArray head = QByteArray::fromRawData(static_cast<const char*>(data), static_cast<int>(size));
    QBuffer buf(&head);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf, format == "jpg" ? "JPG" : format.c_str());
    const QSize claimed = claimedSize(reader);
    if (claimed.isValid() &&
        !claimFits(claimed.width(), claimed.height(), static_cast<int64_t>(size), packingOf(static_cast<const uint8_t*>(data), size)))
      return false;
  }
  QImage img;
  if (!img.loadFromData(static_cast<const uchar*>(data), static_cast<int>(size), format == "jpg" ? "JPG" : format.c_str()))
    return false;
  if (img.isNull()) return false;
  imageToRaster(img, out);
  return !out.empty();
}

namespace {
// writes the image into a file beside the target and puts it in the target's place only once
// whole, so an existing file is replaced by a complete one or not at all
bool writeWhole(const QImage& image, const std::string& fileName, const std::string& format, int quality) {
  std::string side = nativePath(fileName) + ".part";
  {
    QImageWriter w(QString::fromStdString(side), QByteArray(format == "tif" ? "tiff" : format.c_str()));
    if (quality >= 0) w.setQuality(quality);
    if (!w.write(image)) {
      deleteFile(side);
      return false;
    }
  }
  if (!moveFileReplacing(side, fileName)) {
    deleteFile(side);
    return false;
  }
  return true;
}
}  // namespace

bool encodeImage(const TDIBSection& image, const std::string& fileName, const std::string& format, int quality) {
  if (image.empty()) return false;
  return writeWhole(wrapRasterConst(image), fileName, format, quality);
}

bool transcodeImage(const std::string& bytes, const std::string& fileName, const std::string& format) {
  QImage image;
  if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size())) || image.isNull())
    return false;
  return writeWhole(image, fileName, format, -1);
}

bool encodeImageToBytes(const TDIBSection& image, const std::string& format, std::string& bytes, int quality) {
  bytes.clear();
  if (image.empty()) return false;
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter w(&buffer, QByteArray(format == "tif" ? "tiff" : format.c_str()));
  if (quality >= 0) w.setQuality(quality);
  if (!w.write(wrapRasterConst(image))) return false;
  bytes.assign(data.constData(), static_cast<size_t>(data.size()));
  return !bytes.empty();
}

namespace {

void quietTiff(const char*, const char*, va_list) {}

class TtiffReader : public TimageReader {
public:
  explicit TtiffReader(TIFF* t) : tif(t) {
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    width_ = static_cast<int>(w);
    height_ = static_cast<int>(h);
  }
  ~TtiffReader() override { TIFFClose(tif); }
  bool extract(const TRect& r, uint8_t* out, int rowL) override {
    if (r.isEmpty() || r.left < 0 || r.top < 0 || r.right > width_ || r.bottom > height_) return false;
    char emsg[1024] = {0};
    TIFFRGBAImage img;
    if (!TIFFRGBAImageOK(tif, emsg) || !TIFFRGBAImageBegin(&img, tif, 0, emsg)) return false;
    img.req_orientation = ORIENTATION_TOPLEFT;
    img.row_offset = r.top;
    img.col_offset = r.left;
    int w = r.width(), h = r.height();
    // only the strips or tiles that meet the rectangle are decoded, into a buffer of its size
    std::vector<uint32_t> raster(static_cast<size_t>(w) * h);
    int ok = TIFFRGBAImageGet(&img, raster.data(), static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    TIFFRGBAImageEnd(&img);
    if (!ok) return false;
    for (int y = 0; y < h; ++y) {
      uint8_t* d = out + static_cast<size_t>(y) * rowL;
      const uint32_t* s = raster.data() + static_cast<size_t>(y) * w;
      for (int x = 0; x < w; ++x) {
        d[3 * x] = static_cast<uint8_t>(TIFFGetB(s[x]));
        d[3 * x + 1] = static_cast<uint8_t>(TIFFGetG(s[x]));
        d[3 * x + 2] = static_cast<uint8_t>(TIFFGetR(s[x]));
      }
    }
    return true;
  }

private:
  TIFF* tif;
};

struct TjpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};
void jpegFail(j_common_ptr c) { longjmp(reinterpret_cast<TjpegError*>(c->err)->jump, 1); }
void jpegQuiet(j_common_ptr, int) {}
// Errors of the codec jump back to the caller's setjmp (which must stay in the caller's own
// frame) and its warnings are not printed.
void quietErrors(jpeg_decompress_struct& c, TjpegError& err) {
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  err.mgr.emit_message = jpegQuiet;
}

class TjpegReader : public TimageReader {
public:
  TjpegReader(std::string file, std::vector<uint8_t> bytes) : file_(std::move(file)), bytes_(std::move(bytes)) {}
  bool probe() {
    jpeg_decompress_struct c;
    TjpegError err;
    fp_ = nullptr;
    quietErrors(c, err);
    if (setjmp(err.jump)) {
      endDecoding(c);
      return false;
    }
    if (!openHeader(c)) return false;
    width_ = static_cast<int>(c.image_width);
    height_ = static_cast<int>(c.image_height);
    endDecoding(c);
    return width_ > 0 && height_ > 0;
  }
  bool extract(const TRect& r, uint8_t* out, int rowL) override {
    if (r.isEmpty() || r.left < 0 || r.top < 0 || r.right > width_ || r.bottom > height_) return false;
    jpeg_decompress_struct c;
    TjpegError err;
    fp_ = nullptr;
    std::vector<uint8_t> line;
    quietErrors(c, err);
    if (setjmp(err.jump)) {
      endDecoding(c);
      return false;
    }
    if (!openHeader(c)) return false;
    // A file of several scans is held whole by the codec as coefficients of the size its
    // frame claims (a single scan streams row by row): the claim must fit its bytes.
    if (jpeg_has_multiple_scans(&c) &&
        !claimFits(width_, height_, bytes_.empty() ? fileSize(file_) : static_cast<int64_t>(bytes_.size()), packing)) {
      endDecoding(c);
      return false;
    }
    c.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&c);
    // columns cut to the rectangle (widened to whole blocks) and rows above it skipped
    JDIMENSION xoff = static_cast<JDIMENSION>(r.left), cw = static_cast<JDIMENSION>(r.width());
    jpeg_crop_scanline(&c, &xoff, &cw);
    if (r.top > 0) jpeg_skip_scanlines(&c, static_cast<JDIMENSION>(r.top));
    line.resize(static_cast<size_t>(c.output_width) * 3);
    int shift = r.left - static_cast<int>(xoff);
    for (int y = 0; y < r.height(); ++y) {
      JSAMPROW row = line.data();
      if (jpeg_read_scanlines(&c, &row, 1) != 1) break;
      std::memcpy(out + static_cast<size_t>(y) * rowL, line.data() + 3 * shift, static_cast<size_t>(r.width()) * 3);
    }
    jpeg_abort_decompress(&c);
    endDecoding(c);
    return true;
  }

private:
  // Makes the decoder on the file or bytes and reads the header; false, the decoder gone,
  // when the file cannot be opened. It runs under the caller's setjmp: an error of the codec
  // jumps back there.
  bool openHeader(jpeg_decompress_struct& c) {
    jpeg_create_decompress(&c);
    if (!source(c, fp_)) {
      jpeg_destroy_decompress(&c);
      return false;
    }
    jpeg_read_header(&c, TRUE);
    return true;
  }
  // ends a decoding, the file it read closed
  void endDecoding(jpeg_decompress_struct& c) {
    jpeg_destroy_decompress(&c);
    if (fp_) std::fclose(fp_);
    fp_ = nullptr;
  }
  bool source(jpeg_decompress_struct& c, FILE*& f) {
    if (!bytes_.empty()) {
      jpeg_mem_src(&c, bytes_.data(), static_cast<unsigned long>(bytes_.size()));
      return true;
    }
    f = fopenRegularFile(file_);
    if (!f) return false;
    jpeg_stdio_src(&c, f);
    return true;
  }
  std::string file_;
  std::vector<uint8_t> bytes_;
  FILE* fp_ = nullptr;   // a member, so that a jump out of the decoder finds it
};

// Other formats through the platform's readers, clipped by the reader where it can.
class TqtReader : public TimageReader {
public:
  TqtReader(std::string file, QByteArray bytes) : file_(std::move(file)), bytes_(std::move(bytes)) {}
  bool probe() {
    QBuffer buf(&bytes_);
    QImageReader reader;
    if (bytes_.isEmpty()) reader.setFileName(QString::fromStdString(file_));
    else reader.setDevice(&buf);
    QSize s = claimedSize(reader);
    if (!s.isValid()) {
      QImage img = reader.read();
      s = img.size();
    }
    width_ = s.width();
    height_ = s.height();
    return width_ > 0 && height_ > 0;
  }
  bool extract(const TRect& r, uint8_t* out, int rowL) override {
    if (r.isEmpty() || r.left < 0 || r.top < 0 || r.right > width_ || r.bottom > height_) return false;
    QBuffer buf(&bytes_);
    QImageReader reader;
    if (bytes_.isEmpty()) reader.setFileName(QString::fromStdString(file_));
    else reader.setDevice(&buf);
    QRect want(r.left, r.top, r.width(), r.height());
    bool clipped = reader.supportsOption(QImageIOHandler::ClipRect);
    if (clipped) reader.setClipRect(want);
    // a reader that cannot clip decodes the whole picture: its claim must fit its bytes
    else if (!claimFits(width_, height_, bytes_.isEmpty() ? fileSize(file_) : bytes_.size(), packing)) return false;
    QImage img = reader.read();
    if (img.isNull()) return false;
    if (!clipped) img = img.copy(want);
    img = img.convertToFormat(QImage::Format_BGR888);
    if (img.width() < r.width() || img.height() < r.height()) return false;
    for (int y = 0; y < r.height(); ++y)
      std::memcpy(out + static_cast<size_t>(y) * rowL, img.constScanLine(y), static_cast<size_t>(r.width()) * 3);
    return true;
  }

private:
  std::string file_;
  QByteArray bytes_;
};

std::unique_ptr<TimageReader> openChecked(const std::string& file, const uint8_t* data, size_t size);
std::unique_ptr<TimageReader> openKind(const std::string& kind, const std::string& file, const uint8_t* data, size_t size);

std::unique_ptr<TimageReader> openAny(const std::string& file, const uint8_t* data, size_t size) {
  lastRefusal.clear();
  return openChecked(file, data, size);
}

std::unique_ptr<TimageReader> openChecked(const std::string& file, const uint8_t* data, size_t size) {
  // enough of the start for the signature and, in a JPEG, the segments before its frame (a
  // frame beyond them is held to the general figure)
  std::vector<uint8_t> head(65536 + 1024);
  size_t n = 0;
  if (data) {
    n = std::min(head.size(), size);
    std::memcpy(head.data(), data, n);
  } else {
    if (notARegularFile(file)) {
      lastRefusal = notARegularFileWhy;
      return nullptr;
    }
    FILE* f = fopenRegularFile(file);
    if (!f) return nullptr;
    n = std::fread(head.data(), 1, head.size(), f);
    std::fclose(f);
  }
  std::string kind = imageSignature(head.data(), n);
  std::unique_ptr<TimageReader> r = openKind(kind, file, data, size);
  if (r) r->packing = packingOf(head.data(), n);
  return r;
}

std::unique_ptr<TimageReader> openKind(const std::string& kind, const std::string& file, const uint8_t* data, size_t size) {
  if (kind == "tif") {
    TIFFSetWarningHandler(quietTiff);
    TIFFSetErrorHandler(quietTiff);
    if (data) {
      // libtiff reads memory through a temporary file of our own
      return nullptr;
    }
    // through a descriptor of a regular file, which libtiff closes with the TIFF
    const int fd = openRegularFile(file);
    if (fd < 0) return nullptr;
    TIFF* t = TIFFFdOpen(fd, file.c_str(), "r");
    if (!t) {
      ::close(fd);
      return nullptr;
    }
    auto r = std::make_unique<TtiffReader>(t);
    if (r->width() <= 0 || r->height() <= 0) return nullptr;
    // a TIFF decodes whole strips or tiles of the size it claims: the claim must fit its bytes
    if (!claimFits(r->width(), r->height(), fileSize(file))) return nullptr;
    return r;
  }
  if (kind == "jpg") {
    auto r = std::make_unique<TjpegReader>(file, data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>());
    if (!r->probe()) return nullptr;
    return r;
  }
  if (kind.empty()) return nullptr;
  auto r = std::make_unique<TqtReader>(file, data ? QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size))
                                                  : QByteArray());
  if (!r->probe()) return nullptr;
  return r;
}

}  // namespace

std::unique_ptr<TimageReader> TimageReader::open(const std::string& fileName) {
  return openAny(nativePath(fileName), nullptr, 0);
}

std::unique_ptr<TimageReader> TimageReader::open(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  if (imageSignature(p, size) == "tif") {
    // TIFF in memory goes through a temporary file, removed once it is open
    std::string tmp = specialFolder(TspecialFolder::temp) + "silvanta-" + std::to_string(processId()) + "-mem.tif";
    if (!writeFileAtomic(tmp, std::string_view(reinterpret_cast<const char*>(p), size))) return nullptr;
    auto r = openAny(tmp, nullptr, 0);
    deleteFile(tmp);
    return r;
  }
  return openAny("", p, size);
}

bool imageFileSize(const std::string& fileName, int& width, int& height) {
  width = height = 0;
  auto r = TimageReader::open(fileName);
  if (!r) return false;
  width = r->width();
  height = r->height();
  return width > 0 && height > 0;
}

namespace {

// rows [top, top + rows) of a source picture srcW × srcH pixels, rowL bytes apart
struct SourceRows {
  const uint8_t* bits;
  int rowL, top, rows;
  int srcW, srcH;
};

// the rows of a band averaged into the target rows they cover
void averageBand(const SourceRows& src, TDIBSection& out, int outTop, int outBottom) {
  const uint8_t* const band = src.bits;
  const int bandRowL = src.rowL, bandTop = src.top, bandRows = src.rows, srcW = src.srcW, srcH = src.srcH;
  const int w = out.width(), h = out.height();
  std::vector<double> sum(static_cast<size_t>(w) * 3);
  for (int oy = outTop; oy < outBottom; ++oy) {
    int r0 = static_cast<int>(static_cast<int64_t>(oy) * srcH / h);
    int r1 = std::max(r0 + 1, static_cast<int>(static_cast<int64_t>(oy + 1) * srcH / h));
    std::fill(sum.begin(), sum.end(), 0.0);
    uint8_t* o = out.scanLine(oy);
    for (int ox = 0; ox < w; ++ox) {
      int c0 = static_cast<int>(static_cast<int64_t>(ox) * srcW / w);
      int c1 = std::max(c0 + 1, static_cast<int>(static_cast<int64_t>(ox + 1) * srcW / w));
      double s[3] = {0, 0, 0};
      for (int r = r0; r < r1; ++r) {
        if (r - bandTop < 0 || r - bandTop >= bandRows) continue;
        const uint8_t* p = band + static_cast<size_t>(r - bandTop) * bandRowL;
        for (int c = c0; c < c1; ++c)
          for (int ch = 0; ch < 3; ++ch) s[ch] += p[c * 3 + ch];
      }
      double n = static_cast<double>(r1 - r0) * (c1 - c0);
      for (int ch = 0; ch < 3; ++ch) o[ox * 3 + ch] = static_cast<uint8_t>(std::min(255.0, s[ch] / n + 0.5));
    }
  }
}

}  // namespace

namespace {

// An uncompressed 24-bit BMP read a band of rows at a time, so that a large file is never
// held whole; false for any other kind of BMP (the platform's reader takes those).
struct TbmpBands {
  FILE* f = nullptr;
  int w = 0, h = 0, rowL = 0;
  bool bottomUp = true;
  uint32_t offset = 0;
  ~TbmpBands() {
    if (f) std::fclose(f);
  }
  bool open(const std::string& file) {
    f = fopenRegularFile(file);
    if (!f) return false;
    uint8_t hd[54];
    if (std::fread(hd, 1, 54, f) != 54 || hd[0] != 'B' || hd[1] != 'M') return false;
    auto u32 = [&](int o) { return uint32_t(hd[o]) | uint32_t(hd[o + 1]) << 8 | uint32_t(hd[o + 2]) << 16 | uint32_t(hd[o + 3]) << 24; };
    offset = u32(10);
    const int32_t bw = static_cast<int32_t>(u32(18)), bh = static_cast<int32_t>(u32(22));
    const int bits = hd[28] | hd[29] << 8;
    if (u32(14) < 40 || bits != 24 || u32(30) != 0 || bw <= 0 || bh == 0 || bh == INT32_MIN) return false;
    w = bw;
    bottomUp = bh > 0;
    h = bottomUp ? bh : -bh;
    rowL = static_cast<int>((static_cast<int64_t>(w) * 3 + 3) & ~int64_t(3));
    // every row must be in the file
    if (std::fseek(f, 0, SEEK_END) != 0) return false;
    const long size = std::ftell(f);
    return size >= 0 && static_cast<int64_t>(size) >= offset + static_cast<int64_t>(rowL) * h;
  }
  // rows top..bottom (from the top of the picture) as blue-green-red, top first
  bool rows(int top, int bottom, uint8_t* out) {
    for (int r = top; r < bottom; ++r) {
      const int64_t fileRow = bottomUp ? h - 1 - r : r;
      if (std::fseek(f, static_cast<long>(offset + fileRow * rowL), SEEK_SET) != 0) return false;
      if (std::fread(out + static_cast<size_t>(r - top) * rowL, 1, static_cast<size_t>(rowL), f) != static_cast<size_t>(rowL))
        return false;
    }
    return true;
  }
};

}  // namespace

bool decodeImageFileScaled(const std::string& fileName, int width, int height, TDIBSection& out) {
  lastRefusal.clear();
  if (width <= 0 || height <= 0) return false;
  std::string file = nativePath(fileName);
  if (notARegularFile(file)) {
    lastRefusal = notARegularFileWhy;
    return false;
  }
  uint8_t head[8] = {0};
  size_t n = 0;
  if (FILE* f = fopenRegularFile(file)) {
    n = std::fread(head, 1, 8, f);
    std::fclose(f);
  }
  std::string kind = imageSignature(head, n);
  if (kind.empty()) return false;
  TbmpBands bmp;
  if (kind == "bmp" && bmp.open(file)) {
    const int W = bmp.w, H = bmp.h;
    if (!out.setSize(width, height)) return false;
    int outRows = std::max(1, static_cast<int>((16 << 20) / std::max<int64_t>(1, static_cast<int64_t>(bmp.rowL) * H / height + bmp.rowL)));
    std::vector<uint8_t> band;
    for (int oy = 0; oy < height; oy += outRows) {
      int oy1 = std::min(height, oy + outRows);
      int r0 = static_cast<int>(static_cast<int64_t>(oy) * H / height);
      int r1 = std::min(H, std::max(r0 + 1, static_cast<int>(static_cast<int64_t>(oy1) * H / height)));
      band.assign(static_cast<size_t>(bmp.rowL) * (r1 - r0), 0);
      if (!bmp.rows(r0, r1, band.data())) return false;
      averageBand({band.data(), bmp.rowL, r0, r1 - r0, W, H}, out, oy, oy1);
    }
    return true;
  }
  if (kind == "tif") {
    auto reader = TimageReader::open(fileName);
    if (!reader) return false;
    const int W = reader->width(), H = reader->height();
    if (!out.setSize(width, height)) return false;
    const int rowL = TDIBSection::strideFor(W);
    // about 16 MB of source rows at a time, whole target rows each
    int outRows = std::max(1, static_cast<int>((16 << 20) / std::max<int64_t>(1, static_cast<int64_t>(rowL) * H / height + rowL)));
    std::vector<uint8_t> band;
    for (int oy = 0; oy < height; oy += outRows) {
      int oy1 = std::min(height, oy + outRows);
      int r0 = static_cast<int>(static_cast<int64_t>(oy) * H / height);
      int r1 = std::min(H, std::max(r0 + 1, static_cast<int>(static_cast<int64_t>(oy1) * H / height)));
      band.assign(static_cast<size_t>(rowL) * (r1 - r0), 0);
      if (!reader->extract(TRect{0, r0, W, r1}, band.data(), rowL)) return false;
      averageBand({band.data(), rowL, r0, r1 - r0, W, H}, out, oy, oy1);
    }
    return true;
  }
  QImageReader reader(QString::fromStdString(file));
  QSize s = claimedSize(reader);
  if (!s.isValid()) return false;
  // The platform's reader decodes a PNG (or a GIF) whole and a JPEG at an eighth of its size
  // at the least, and the codecs fill what a file lacks: a few bytes claiming 65500 x 65500
  // pixels would cost gigabytes and minutes. The claim must be one the file's bytes could
  // hold in its format (packingOf); an honest picture of any size passes.
  auto probe = TimageReader::open(fileName);
  if (!probe || !probe->claimHolds(fileSize(file))) return false;
  reader.setScaledSize(QSize(width, height));
  reader.setQuality(100);   // smooth scaling where the codec scales after decoding
  QImage img = reader.read();
  if (img.isNull()) return false;
  if (img.width() != width || img.height() != height)
    img = img.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  imageToRaster(img, out);
  return !out.empty();
}
