// Image files probed without decoding them: their type by name, their pixel size and bit
// depth from the header, and where they lie on the ground (metres of the national grid)
// from a world file, a national-grid tile name, GeoTIFF tags or a calibration trailer.
#pragma once
#include <cstdint>
#include <string>

class TMemoryStream;

// 4 TIFF, 5 JPEG, 3 BMP, 100 "jp2", 210 "j2k", 14 ECW, 215 "les", 0 anything else (PNG too)
int getfiletype(const std::string& filename);
bool isJpeg(const std::string& filename);
bool isPNG(const std::string& filename);

// Sizes from the headers. The file forms of the BMP and TIFF probes leave the outputs unchanged
// when the file cannot be opened (the TIFF form gives -1, -1); those of the JPEG and PNG probes
// throw EFOpenError then. The stream forms answer whether a size was found.
void GetJPGSize(const std::string& filename, int32_t& width, int32_t& height);
// from the stream's start; the stream is left after the frame header, or at 0 without one
bool GetJPGSize(TMemoryStream& stream, int32_t& width, int32_t& height);
// a big-endian 16-bit word at the stream's position, which moves past it (0 at the end)
uint16_t ReadMWord(TMemoryStream& stream);
void GetTifSize(const std::string& filename, int32_t& width, int32_t& height);
void GetTifSize(const std::string& filename, int32_t& width, int32_t& height, int32_t& depth);
bool GetTifSize(TMemoryStream& stream, int32_t& width, int32_t& height, int32_t& depth);
int32_t getTiffDepth(const std::string& filename);
// the header's whole 32-bit width and height
void GetPNGSize(const std::string& filename, int32_t& width, int32_t& height);
bool GetPNGSize(TMemoryStream& stream, int32_t& width, int32_t& height);
void GetBmpSize(const std::string& filename, int32_t& width, int32_t& height);
void GetBmpSize(const std::string& filename, int32_t& width, int32_t& height, int32_t& depth);
bool GetBmpSize(TMemoryStream& stream, int32_t& width, int32_t& height, int32_t& depth);

// What a world file says: the outer top-left corner (x0, y0), the pixel width sx and height sy
// (both above 0 for an image drawn north up), the rotation terms (0 once placed), the centre
// of the top-left pixel as written (cx, cy), and the system its projection file names when
// that is not the national grid.
struct TworldFile {
  double x0 = 0, y0 = 0, sx = 0, sy = 0, rx = 0, ry = 0, cx = 0, cy = 0;
  std::string system;
};
enum class TworldRead {
  none,      // no world file
  placed,    // national-grid metres (a projection file in national-grid feet is converted)
  foreign,   // placed in the system its projection file names (why says which)
  refused    // not a world file the program can place the image by (why says what is wrong)
};
// Reads a world file and the projection file beside it. Refused: fewer than six numbers, a
// line that is not a finite number, a pixel size of 0, columns running westwards or rows
// northwards, or rotation terms.
TworldRead readWorldFile(const std::string& worldfilename, TworldFile& w, std::string& why);
// the projection file beside a world file, "" when there is none
std::string worldFilePrj(const std::string& worldfilename);
// x, y the top-left corner, mp the pixel width; false unless the world file places the image
// on the grid
bool getWorldFile(const std::string& worldfilename, double& x, double& y, double& mp);
// The square a national-grid tile name covers (left, bottom, right, top); mp from the image
// size (read from the file when width is 0), 0 when the size is unknown.
bool OScalibration(const std::string& filename, double& x1, double& y1, double& x2, double& y2, double& mp);
bool OScalibration(const std::string& filename, double& x1, double& y1, double& x2, double& y2);
bool OScalibration(const std::string& filename, int32_t width, int32_t height, double& x1, double& y1, double& x2,
                   double& y2, double& mp);
// the calibration trailer: x the left edge, y the top edge
bool getQVcalibration(const std::string& filename, double& x, double& y, double& mp);
// throws EFOpenError when the file cannot be opened
bool GetGeoTiff(const std::string& filename, double& x1, double& y1, double& x2, double& y2, double& mp,
                int32_t& width, int32_t& height);
// The same with why saying what is wrong with tags the program cannot place the image by
// (rotated, not finite, a pixel size of 0, rows running northwards); mp is the pixel width,
// and y1 follows the pixel height when the two differ.
bool GetGeoTiff(const std::string& filename, double& x1, double& y1, double& x2, double& y2, double& mp,
                int32_t& width, int32_t& height, std::string& why);
// The coordinate system a GeoTIFF's keys name when it is not the national grid ("EPSG:4326",
// "geographic coordinates"), "" otherwise; such an image is not placed by its keys.
std::string geoTiffForeignSystem(const std::string& filename);
// A GeoTIFF's own georeference, whatever its system: its size, the model position of the
// top-left corner of the top-left pixel (a raster of points already moved by half a pixel),
// the pixel sizes along x and y in the model's units, the EPSG code of its system (0 when
// its keys name none) and whether that system is geographic (degrees). system names it as
// geoTiffForeignSystem does ("" for the national grid). False without a georeference.
struct TgeoTiffModel {
  int32_t width = 0, height = 0;
  double x0 = 0, y0 = 0, sx = 0, sy = 0;
  int32_t epsg = 0;
  bool geographic = false;
  std::string system;
};
bool geoTiffModel(const std::string& filename, TgeoTiffModel& m);
// the georeference by world file, tile name, GeoTIFF tags, trailer; false (the pixel box, mp
// 1) when none gives one. The JPEG, PNG and GeoTIFF probes on the way throw EFOpenError for a
// file that cannot be opened.
bool getCalibration(const std::string& filename, double& x1, double& y1, double& x2, double& y2, double& mp);
bool getCalibration(const std::string& filename, double& x1, double& y1, double& x2, double& y2);
// The same with why naming what keeps the image off the map when a source is there but cannot
// place it: a world file refused, a projection file beside it naming another system (such an
// image can still be warped onto the grid), GeoTIFF tags refused. mp is the pixel width; the
// box follows the pixel height when the two differ.
bool getCalibration(const std::string& filename, double& x1, double& y1, double& x2, double& y2, double& mp,
                    std::string& why);
bool getCalibration(const std::string& filename, double& x1, double& y1, double& x2, double& y2, std::string& why);
// the world file of an image whose bottom-left corner is (x, y), its pixels mp wide and mpY
// high (mp when 0); nothing for a name without a world-file type; throws EInOutError when it
// cannot be written
void MakeWorldFile(const std::string& filename, int32_t width, int32_t height, double x, double y, double mp,
                   double mpY = 0);
// MakeWorldFile for callers that count an image without its world file as not saved: false
// when the world file cannot be written
bool writeWorldFile(const std::string& filename, int32_t width, int32_t height, double x, double y, double mp);
// the world file name of an image ("" for types without one)
std::string worldFileName(const std::string& filename);
// the pixel size by the file's header, whatever its type (BMP, TIFF, JPEG, PNG); false when none
bool getImageSize(const std::string& filename, int32_t& width, int32_t& height);
