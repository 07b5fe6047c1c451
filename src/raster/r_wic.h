// Image files read and written through the platform's codecs: bitmaps saved and loaded by
// file type; one georeferenced image decoded one rectangle at a time into a buffer that all
// images share and drawn smoothly into views; and all georeferenced images of a folder.
#pragma once
#include "platform/p_types.h"
#include "raster/r_ColourBase.h"
#include "services/r_base.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Tbm24;
class TbitmapMono;
class TrawBitmap24;
class TDIBSection;
class TCanvas;
class TbmSmooth;
class TMemoryStream;
class TimageReader;
class Tview;
class Tecw;
class TecwDraw;
class TmaskBase;

// The type of an image file by name: 3 BMP, 4 TIFF, 5 JPEG, 140 PNG, else 0.
int imageFileType(const std::string& filename);

// Saves by the name's type, written beside the file and moved over it only when complete;
// false (any old file kept) when it could not be written.
bool BMsave(Tbm24& bm, const std::string& filename);
bool BMsave(const TDIBSection& bm, const std::string& filename);
bool BMsave(TbitmapMono& bm, const std::string& filename);
// false (the bitmap unchanged) when the file is not an image that can be read
bool BMload(Tbm24& bm, const std::string& filename);

class TwicBase : public TqvObject {
public:
  TwicBase();
  ~TwicBase() override;
  const char* className() const override { return "TwicBase"; }
  const char* unitName() const override { return "r_wic"; }
  std::vector<uint8_t> buf;               // the rows of the last extract of any image, top first
  std::unique_ptr<TbmSmooth> smooth;
  std::unique_ptr<TDIBSection> bm;        // the picture an extract is copied into
  std::unique_ptr<TbitmapMono> mono;      // the picture a monochrome extract is copied into
};
TwicBase& wicBase();
void releaseWicBase();

// One decoded image.
class Twic2 : public TqvObject {
public:
  explicit Twic2(const std::string& filename);
  explicit Twic2(TMemoryStream& mem);
  ~Twic2() override;
  bool valid() const { return wi != nullptr; }
  // The rectangle into the shared buffer, as blue-green-red bytes or, when mono, one bit a
  // pixel (the leftmost pixel in the highest bit, a set bit white); its row length, a
  // multiple of 4, or 0 when decoding failed.
  int getExtract(int left, int top, int right, int bottom, bool mono = false);
  // the whole decoded picture encoded by the file type of the name (BMP for other names), or
  // by a type code (3, 4, 5 or 140) into a stream; false when decoding or writing failed
  bool SaveAs(const std::string& filename);
  bool SaveAs(TMemoryStream& mem, int ftype);

  // the pixel format of the image as stored, in bits per pixel (the header's depth for BMP
  // and TIFF, 24 for the rest), recorded as it is opened; 0 when it could not be opened
  int32_t fPixelFormat = 0;

private:
  // the whole picture as blue-green-red rows; false when it cannot be decoded
  bool whole(TDIBSection& out);
  // the decoded image (the image reader standing in for the platform's imaging component)
  std::unique_ptr<TimageReader> wi;
};

class Twic : public TqvObject {
public:
  explicit Twic(const std::string& filename);
  Twic(TMemoryStream& mem, int fileType);
  // a picture held in memory: type 3, one unit per pixel, its pixel box as georeference
  explicit Twic(const TrawBitmap24& bm);
  explicit Twic(const TDIBSection& bm);
  // the same for a 1-bit picture: depth 1 and mono
  explicit Twic(TbitmapMono& bm);
  ~Twic() override;
  const char* className() const override { return "Twic"; }
  const char* unitName() const override { return "r_wic"; }

  // the mask of the shared smoothed drawer, lent to every image
  TmaskBase& mask() const { return *fmask; }
  bool calibrated() const { return fcalibrated; }
  void setCalibrated(bool value) { fcalibrated = value; }
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool forceActualSize = false;
  bool mono = false;                      // the image is 1-bit
  int rowL = 0;

  // the pixel width on the ground; pixelHeight the height, which a world file may give apart
  double mp() const { return fmp; }
  double pixelHeight() const { return fheight > 0 && y2 > y1 ? (y2 - y1) / fheight : fmp; }
  int width() const { return fwidth; }
  int height() const { return fheight; }
  int depth() const { return fdepth; }
  int format() const { return ftype; }
  int extractWidth() const { return wid; }
  int extractHeight() const { return hei; }
  const std::string& filename() const { return fname; }

  void changeFile(const std::string& filename);
  void changeMem(TMemoryStream& mem, int fileType);
  void release();
  bool getBuf(int left, int top, int right, int bottom);
  // the same as one bit a pixel, black and white by the pixels' brightness
  bool getMonoBuf(int left, int top, int right, int bottom);
  bool extractIsMono() const { return monoExtract; }
  // the extract as a picture, or nothing when the rectangle is empty or decoding failed
  TDIBSection* getImage(int left, int top, int right, int bottom);
  TDIBSection* getImage();
  // the same as a 1-bit picture in the shared mono picture
  TbitmapMono* getMonoImage(int left, int top, int right, int bottom);
  TbitmapMono* getMonoImage();
  // A pixel of this image's last extract, relative to its top-left corner: of a monochrome
  // extract 255 in all three channels for white and 0 for black; false outside the extract
  // or when the shared buffer is shorter than it.
  bool getPixel(int col, int row, uint8_t& r, uint8_t& g, uint8_t& b) const;
  // the same as one blue-green-red record, of a 24-bit extract only
  bool getPixel(int col, int row, Tbgr& c) const;
  // the colour at a real position of the last extract, from the neighbours it has; white
  // when it has none
  void getPixelD(double col, double row, Tbgr& c) const;
  void getPixelD(double col, double row, uint8_t& r, uint8_t& g, uint8_t& b) const;
  bool Draw(Tview& view);
  void DrawExtract(Tbm24& bm24, const TRect& target, const TRect& source);
  void DrawExtract(TDIBSection& bm, const TRect& target, const TRect& source);
  bool SaveAs(const std::string& filename);
  // the rectangle saved by the name's type, with its world file when calibrated
  bool SaveAs(const std::string& filename, int left, int top, int right, int bottom);
  // the whole image encoded into a stream in a file type (3, 4, 5 or 140)
  bool SaveAs(TMemoryStream& mem, int format);
  bool getAsBm(Tbm24& bm);
  // the whole image as one bit a pixel: a 1-bit image's own black and white, any other by
  // the pixels' brightness; false when it cannot be decoded
  bool getAsBm(TbitmapMono& bm);
  // the clipped rectangle; false when it is empty
  bool getAsBm(Tbm24& bm, int left, int top, int right, int bottom);
  // the source rectangle drawn smoothed into the target rectangle of a canvas
  void Draw(TCanvas& canvas, const TRect& source, const TRect& target);
  // the rectangle copied unscaled onto the canvas at its origin
  void DrawExtract(TCanvas& canvas, int left, int top, int right, int bottom);
  TRect BitmapToBox(TCanvas& canvas, const TRect& box);

private:
  Twic2& decoder();
  std::unique_ptr<Twic2> wic2;
  std::string loadedName;                 // not used
  // the image held in memory: the caller's stream, which must outlive its use here, or
  // fbmMem
  TMemoryStream* fmem = nullptr;
  std::unique_ptr<TMemoryStream> fbmMem;   // owned BMP copy of a bitmap given at creation
  TmaskBase* fmask = nullptr;              // the shared drawer's mask, not owned
  std::string fname;
  bool fcalibrated = false;
  double fmp = 1;
  int wid = 0, hei = 0, ftype = 0, fdepth = 24, fwidth = 0, fheight = 0;
  bool monoExtract = false;
  bool extract(int left, int top, int right, int bottom, bool asMono);
  // the stream becomes the image: size and depth from its probes by type, no georeference
  void useMem(TMemoryStream& mem, int fileType);
};

struct TwicItem {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::unique_ptr<Twic> wic;
  std::unique_ptr<Tecw> ecw;
  // georeferenced in another system: drawn from its copy warped onto the grid
  bool warped = false;
  // its warped copy could not be made: not drawn
  bool unusable = false;
  TwicItem();
  ~TwicItem();
};

class TwicDir : public TqvObject {
public:
  TwicDir();
  ~TwicDir() override;
  const char* className() const override { return "TwicDir"; }
  const char* unitName() const override { return "r_wic"; }
  void clear();
  // true when at least one georeferenced image of the type lies in the folder
  bool load(const std::string& directory, int fileType);
  void Draw(Tview& view);
  int count() const { return static_cast<int>(list.size()); }
  const std::string& name(int i) const { return list[static_cast<size_t>(i)].first; }
  TwicItem& item(int i) { return *list[static_cast<size_t>(i)].second; }

  // Images georeferenced in another coordinate system than the grid: onGridBox answers the
  // grid box such an image covers once warped (false, with why naming the reason, when the
  // image cannot be placed; false with why empty when it has no georeference of its own), and
  // onGridCopy the file of its copy warped onto the grid ("" with why when it cannot be made).
  // Set them before load; without them such images are left out.
  std::function<bool(const std::string& file, double& x1, double& y1, double& x2, double& y2, std::string& why)>
      onGridBox;
  std::function<std::string(const std::string& file, std::string& why)> onGridCopy;
  // the images load left out because they could not be placed, each "file: why"
  std::vector<std::string> notPlaced;

private:
  int ftype = 0;
  // the folder's georeferenced images: each full file name with its item
  std::vector<std::pair<std::string, std::unique_ptr<TwicItem>>> list;
  std::unique_ptr<TecwDraw> ecwDraw;
};
