// Compressed aerial images read through an outside ECW library, loaded at run time on first
// need from the program folder, then from the system's library folders (never from a folder
// the user writes to). Without the library every ECW operation does nothing.
#pragma once
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TDIBSection;
class TdynLib;
class Tview;
class TStringList;

// the library's file information as the reader uses it
struct TViewInfo {
  uint32_t nSizeX = 0, nSizeY = 0;
  uint16_t nBands = 0;
  uint32_t eCellSizeUnits = 0;          // 3 feet, else metres
  double fCellIncrementX = 0, fCellIncrementY = 0;
  double fOriginX = 0, fOriginY = 0;
  const char* szDatum = nullptr;
  const char* szProjection = nullptr;   // "RAW": not georeferenced
  double fCWRotationDegrees = 0;
  uint32_t eColorSpace = 0, eCellType = 0;
  void* pBands = nullptr;
  uint8_t nFormatVersion = 0, eCompressionHint = 0;
  uint8_t bitDepth = 0;                 // 32: lines are read with four bytes per pixel
  double fTargetCompression = 0;
  const char* metadata[10] = {};
};

// The cell window and output size that prepareView asks the library for.
struct TecwWindow {
  int32_t left = 0, top = 0, right = 0, bottom = 0;   // cells
  int32_t xindent = 0, yindent = 0;                    // output pixels left blank before the file starts
  int32_t wid = 0, hei = 0;                            // output size
  double factorx = 1, factory = 1;
};
// The window of a file for an output of width × height pixels of mp metres whose bottom-left
// corner is (x1, y1); false when the file and the window do not overlap or it is empty.
bool ecwWindow(const TViewInfo& info, int32_t width, int32_t height, double x1, double y1, double mp, TecwWindow& w);
// The full-resolution window of a band of rows y to y + rows − 1 and columns xleft to xright
// of a file of that many cells, cut to the file; yindent is the band rows above the file.
// False when nothing of the band lies in the file.
bool ecwBandWindow(int32_t fileWidth, int32_t fileHeight, int32_t xleft, int32_t xright, int32_t y, int32_t rows,
                   TecwWindow& w);
// The file's ground box (left, bottom, right, top) and metres per cell from its information.
void ecwBounds(const TViewInfo& info, double& x1, double& y1, double& x2, double& y2, double& mp);

// the library's file name on this system
extern const char* const ecwLibraryName;
// The writer loads a pair of its own from this folder under each library folder: the
// library (ecwLibraryName) and, bound against it, the compressor library.
extern const char* const ecwWriteFolder;
extern const char* const ecwCompressorName;
// true once the library has been loaded
bool ecwLibraryPresent();
// The folders the library is looked for in before the system's own (the program folder until
// set). Setting them frees the bounds register and unloads a library loaded before, so no
// reader may be open then; the next reader or writer loads it again.
void setEcwLibraryFolders(std::vector<std::string> folders);

// The compressor's client record, allocated by the library and filled in by the writer.
struct TecwCompressClient {
  char outputName[1024] = {};           // ANSI, ends with a zero
  double targetCompression = 0;         // the size ratio aimed at
  uint32_t format = 0;                  // 4: three colour bands
  uint32_t outputType = 0;              // 0 ECW, 100 JPEG 2000
  uint32_t width = 0, height = 0;
  uint32_t inputBands = 0;
  double cellIncrementX = 0, cellIncrementY = 0;
  double originX = 0, originY = 0;      // ground position of the top-left corner
  // Asked for each line top first: fills lines[band][0 .. width − 1]; 0 on success.
  int (*readLine)(TecwCompressClient* client, uint32_t line, float** lines) = nullptr;
  // Asked between lines: nonzero stops the compression.
  int (*cancel)(TecwCompressClient* client) = nullptr;
  void* clientData = nullptr;
};
// what opening the compressor answers when the picture is too small to compress
constexpr int ecwErrorTooSmall = 60;

// Writes pictures as ECW files through the library's compressor.
class TecwCompress : public TObject {
public:
  TecwCompress();
  ~TecwCompress() override;
  const char* className() const override { return "TecwCompress"; }
  const char* unitName() const override { return "r_ecw"; }

  // The picture as a file whose bottom-left corner is at (leftx, bottomy), mp metres a pixel;
  // a name ending in ".jp2" asks for JPEG 2000. A picture the compressor finds too small is
  // enlarged 2, 3, ... times with mp divided alike. False, with error set, when the pair is
  // missing or the compressor refuses or was stopped.
  bool NewCalibratedFile(const std::string& filename, const TDIBSection& bm, double leftx, double bottomy, double mp);

  bool present = false;            // the pair is loaded and the five compressor entries bound
  int32_t width = 0, height = 0;   // of the picture being written
  int32_t lineNumber = 0;          // the line being handed over
  int error = 0;                   // the library's code of the last failure, -1 without the library
  double compressionRatio = 10;
  TecwCompressClient* client = nullptr;   // the compressor's client record while writing
  TNotifyEvent onFillLine;         // after each line is handed over
  TNotifyEvent onContinue;         // between lines; may set abort
  bool abort = false;
  double topY = 0, leftX = 0, mp = 1;

private:
  // the writer's own pair, loaded with it and unloaded when it goes
  std::unique_ptr<TdynLib> ecwLib, compressLib;
  TecwCompressClient* (*allocClient)() = nullptr;
  int (*freeClient)(TecwCompressClient* client) = nullptr;
  int (*compressOpen)(TecwCompressClient* client, int calculateSizesOnly) = nullptr;
  int (*compress)(TecwCompressClient* client) = nullptr;
  int (*compressClose)(TecwCompressClient* client) = nullptr;
  static int fillLine(TecwCompressClient* client, uint32_t line, float** lines);
  static int cancelled(TecwCompressClient* client);
  const TDIBSection* bm = nullptr;
};

class Tecw : public TObject {
public:
  Tecw();
  ~Tecw() override;
  const char* className() const override { return "Tecw"; }
  const char* unitName() const override { return "r_ecw"; }

  bool present() const { return fpresent; }
  const std::string& filename() const { return fname; }
  void setFilename(const std::string& name);
  void clear();
  const TViewInfo* header() const { return FileInfo; }
  int32_t width() const { return fwidth; }
  int32_t height() const { return fheight; }
  double x1() const { return fx1; }
  double y1() const { return fy1; }
  double x2() const { return fx2; }
  double y2() const { return fy2; }
  double mp() const { return fmperp; }
  void setMp(double v) { fmperp = v; }
  bool calibrated = false;
  double kx1 = 0, ky1 = 0, kx2 = 0, ky2 = 0, kmp = 0;

  bool prepareView(int32_t width, int32_t height, double x1, double y1, double mp);
  // the cell window into a buffer whose lowest row is at target, rows rowL bytes apart upwards
  int32_t GetExtract(uint8_t* target, int32_t rowL, int32_t leftx, int32_t topRow, int32_t rightX, int32_t bottomRow,
                     double targetMp);
  // the same with rows of round((rightX − leftx) × mp / targetMp) × 3 bytes rounded up to 4
  int32_t GetExtract(uint8_t* target, int32_t leftx, int32_t topRow, int32_t rightX, int32_t bottomRow,
                     double targetMp);
  // The band of rows y to y + rows − 1, columns xleft to xright, at full resolution into a
  // buffer of rows rows of rowLength() bytes whose first byte is the band's lowest row, each
  // line at column xleft as blue-green-red pixels; false (nothing written) when the file is
  // not open, the band misses it or the library refuses the view.
  bool GetBand(int32_t xleft, int32_t xright, int32_t y, int32_t rows, uint8_t* pt);
  uint32_t rowLength() const { return BMProwL; }
  // the file's view opened again with its information, or closed; the name is kept
  bool refreshView();
  void finishView();
  // writes a picture as a new ECW file (TecwCompress); false when it cannot
  bool NewCalibratedFile(const std::string& filename, const TDIBSection& bm, double leftx, double bottomy, double mp);
  // the output size and resolution GetExtract reads for that window
  bool extractSize(int32_t leftx, int32_t topRow, int32_t rightX, int32_t bottomRow, double targetMp, int32_t& tw,
                   int32_t& th, double& r) const;

  // the library's handle, shared by all readers; nothing when it is not loaded
  void* h() const;

private:
  std::string fname;
  void* info = nullptr;   // not used
  void* view = nullptr;
  const TViewInfo* FileInfo = nullptr;
  uint32_t bandList[3] = {0, 1, 2};
  uint32_t BMProwL = 0;
  int32_t bitdepth = 0;
  int32_t fBuflength = 0;   // not used
  int32_t fwidth = 0, fheight = 0, fRowL = 0;
  bool fpresent = false;
  // the window of the last prepareView: output pixels left blank before the file starts, the
  // output size and the output pixels per cell
  int32_t xindent = 0, yindent = 0, wid = 0, hei = 0;
  double fx1 = 0, fy1 = 0, fx2 = 0, fy2 = 0, fmperp = 0;
  double factorx = 1, factory = 1;
  std::vector<uint8_t> rowBuf;
  void keepWindow(const TecwWindow& w);
};

class TecwMan : public TObject {
public:
  TecwMan();
  ~TecwMan() override;
  bool present() const { return fpresent; }
  bool getBounds(const std::string& filename, double& x1, double& y1, double& x2, double& y2, double& mp);
  Tecw* add(const std::string& filename);
  // a kept file by its name, or nothing
  Tecw* getitem(const std::string& filename) const;
  void close(Tecw* id);
  void close(const std::string& filename);

private:
  std::unique_ptr<Tecw> fecw;
  bool fpresent = false;
  std::vector<std::pair<std::string, std::unique_ptr<Tecw>>> files;
};

bool getBounds(const std::string& filename, double& x1, double& y1, double& x2, double& y2);
bool getBounds(const std::string& filename, double& x1, double& y1, double& x2, double& y2, double& mp);
// frees the register and unloads the library, at the end of the program
void releaseEcw();

class TecwDraw : public TObject {
public:
  TecwDraw();
  ~TecwDraw() override;
  void setFilename(const std::string& name);
  // the part of the file that overlaps the view; nothing when they do not meet
  void Draw(Tecw& ecw, Tview& view);
  void Draw(Tecw& ecw, Tview& view, int opacity);
  // the same with the drawer's own file
  void Draw(Tview& view);
  void Draw(Tview& view, int opacity);
  std::unique_ptr<Tecw> ecw;
  TRect target;   // the screen rectangle of the last drawing

private:
  std::string fname;
  std::unique_ptr<TDIBSection> temp, temp2;
};
