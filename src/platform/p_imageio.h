// Image files decoded and encoded through the platform's codecs. Extracts of large files
// decode only what they need: TIFF strips or tiles that meet the rectangle, JPEG rows from
// the rectangle's top to its bottom, cropped to its columns.
#pragma once
#include "platform/p_types.h"

#include <cstdint>
#include <memory>
#include <string>

class TDIBSection;

// Decodes an image held in memory, its type known by its contents; false when it is none.
bool decodeImage(const void* data, size_t size, TDIBSection& out);
// Encodes the raster into a file of the given format ("bmp", "png", "jpg", "tif"), written
// beside the target and moved over it only when complete; false when anything failed.
bool encodeImage(const TDIBSection& image, const std::string& fileName, const std::string& format, int quality = -1);
// Decodes an image held in memory (a BMP, say) and encodes it, in the pixel format it came
// in, into a file of the given format, written beside the target and moved over it only when
// complete: a 1-bit picture stays 1-bit where the format can hold it. False when anything
// failed.
bool transcodeImage(const std::string& bytes, const std::string& fileName, const std::string& format);
// The same into bytes held in memory; false when encoding failed.
bool encodeImageToBytes(const TDIBSection& image, const std::string& format, std::string& bytes, int quality = -1);
// The width and height an image file's header announces, read without decoding the pixels;
// false when the file is not an image that can be read.
bool imageFileSize(const std::string& fileName, int& width, int& height);
// Decodes an image file reduced to width × height by averaging the source pixels under each
// target pixel. JPEG is decoded at a fraction of its size by the codec itself, TIFF strip by
// strip and uncompressed 24-bit BMP band by band, so that a large file never needs a picture
// of its full size. False when the file cannot be decoded (not an image, truncated, or beyond
// the codec's memory limit), and when it is not a regular file or its header claims more
// pixels than its bytes could hold: TimageReader::refusal() then says so.
bool decodeImageFileScaled(const std::string& fileName, int width, int height, TDIBSection& out);
// The format a file's first bytes announce: "png", "jpg", "tif", "bmp", "gif" or "".
std::string imageSignature(const void* data, size_t size);

// An open image from which rectangles are decoded at full resolution.
class TimageReader {
public:
  virtual ~TimageReader() = default;
  // nothing when the file cannot be opened or is not an image
  static std::unique_ptr<TimageReader> open(const std::string& fileName);
  static std::unique_ptr<TimageReader> open(const void* data, size_t size);
  // why the last open (or decodeImage, or decodeImageFileScaled) of this thread refused a
  // file that is not a regular file or a picture whose header claims more pixels than its
  // bytes can hold; "" when it refused for no such reason
  static const std::string& refusal();
  // whether the size claimed could be held in that many bytes of the picture's file (a
  // picture of up to 4 million pixels always can); else refusal() says why
  bool claimHolds(int64_t bytes) const;
  int width() const { return width_; }
  int height() const { return height_; }
  // Rows of the rectangle (inside the image) as blue-green-red bytes, top row first, rowL
  // bytes apart; false when decoding failed.
  virtual bool extract(const TRect& r, uint8_t* out, int rowL) = 0;

  // the most pixels a byte of this picture's format can honestly hold, set as it is opened
  int64_t packing = 65536;

protected:
  int width_ = 0, height_ = 0;
};
