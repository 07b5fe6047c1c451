/*
 * Keeps a project's photographs in its database, each with an image, a mask and a fixed-layout
 * parameter record, and models the ground before the camera as a fan of triangles. Tmontage holds
 * one selected photograph at a time: select loads its three blobs into shared streams, and edits
 * marked by changed are written back before another is selected or the montage is destroyed. The
 * record functions turn the parameters into bytes and back. TfovDepth needs setScope for its row
 * distances, then setView for its nodes, before getZ can give heights.
 */
#include "landscape/s3_photo.h"

#include "geometry/r_base_trig.h"
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "platform/p_imageio.h"
#include "platform/p_strings.h"
#include "project/r_gaz2.h"
#include "raster/r_BitBase.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_wic.h"
#include "services/r_base_stream.h"
#include "storage/r_sqlite.h"
#include "terrain3d/r_Geom3D.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_geomBase.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>
#include <cstring>
#include <fstream>

// ---------------------------------------------------------------------------- the record

namespace {

// The caller must keep offset plus the size of T within the record, as nothing is checked here.
template <class T>
void put(uint8_t* out, size_t offset, T v) {
  uint8_t b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  // the record is little-endian whatever the machine
  if constexpr (std::endian::native == std::endian::big) std::reverse(b, b + sizeof(T));
  std::memcpy(out + offset, b, sizeof(T));
}

template <class T>
void take(const uint8_t* in, size_t length, size_t offset, T& v) {
  // A field that does not lie wholly inside the data leaves v alone, so a short record keeps the
  // defaults for what it lacks. With 50 bytes, the double at 48 would need 56 and is skipped.
  if (offset + sizeof(T) > length) return;
  uint8_t b[sizeof(T)];
  std::memcpy(b, in + offset, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) std::reverse(b, b + sizeof(T));
  std::memcpy(&v, b, sizeof(T));
}

}  // namespace

std::array<uint8_t, photoParams::recordSize> photoParamsBytes(const photoParams& p) {
  std::array<uint8_t, photoParams::recordSize> out{};
  uint8_t* o = out.data();
  put<int32_t>(o, 0, photoParams::recordSize);
  put<int32_t>(o, 4, p.width);
  put<int32_t>(o, 8, p.height);
  // The flag takes one byte and the next field starts at 16; bytes 13 to 15 stay zero from the
  // array's initialisation.
  o[12] = p.isPanoramic ? 1 : 0;
  put<int32_t>(o, 16, p.season);
  put<int32_t>(o, 20, p.imageBox.Left);
  put<int32_t>(o, 24, p.imageBox.Top);
  put<int32_t>(o, 28, p.imageBox.Right);
  put<int32_t>(o, 32, p.imageBox.Bottom);
  put<int32_t>(o, 36, p.photoIntensity);
  put<int32_t>(o, 40, p.treeSaturation);
  put<int32_t>(o, 44, p.windGrey);
  // The ten doubles run from offset 48 to 128, so the record must be at least that long. Their
  // order is part of the stored format and must match the pointer list in photoParamsFrom.
  const double d[10] = {p.x, p.y, p.observerHeight, p.bearing, p.tilt, p.fov, p.frot, p.fh, p.fv, p.fsqueeze};
  for (int i = 0; i < 10; ++i) put<double>(o, 48 + 8 * i, d[i]);
  return out;
}

photoParams photoParamsFrom(const uint8_t* in, size_t length) {
  photoParams p;
  // Null data counts as an empty record and gives the defaults throughout. A record longer than
  // recordSize is read only up to that size, and the size stored in its first four bytes is not
  // consulted.
  if (!in) length = 0;
  length = std::min<size_t>(length, photoParams::recordSize);
  take(in, length, 4, p.width);
  take(in, length, 8, p.height);
  if (length > 12) p.isPanoramic = in[12] != 0;
  take(in, length, 16, p.season);
  take(in, length, 20, p.imageBox.Left);
  take(in, length, 24, p.imageBox.Top);
  take(in, length, 28, p.imageBox.Right);
  take(in, length, 32, p.imageBox.Bottom);
  take(in, length, 36, p.photoIntensity);
  take(in, length, 40, p.treeSaturation);
  take(in, length, 44, p.windGrey);
  double* d[10] = {&p.x, &p.y, &p.observerHeight, &p.bearing, &p.tilt, &p.fov, &p.frot, &p.fh, &p.fv, &p.fsqueeze};
  for (int i = 0; i < 10; ++i) take(in, length, 48 + 8 * i, *d[i]);
  p.size = photoParams::recordSize;
  return p;
}

// ---------------------------------------------------------------------------- TfovDepth

TfovDepth::TfovDepth()
    : a(static_cast<size_t>(101 * 200)), pm(std::make_unique<TplaneMin>()), distance(200, 0.0) {}

TfovDepth::~TfovDepth() = default;

void TfovDepth::setScope(double min, double max) {
  fmin = min;
  fmax = max;
  // Spaces the rows by an exponential plus 10 a row, dense near the camera and sparse far off. Row
  // 0 comes to min and the last row to max. For 10 to 20000 with 200 rows, a0 is 9, row 1 lies at
  // about 20.05 and the last at 18001 + 1990 + 9 = 20000. The logarithm needs a positive argument,
  // so max must exceed min by more than 1989.
  const double a0 = min - 1;
  const double k = std::log(max - a0 - (rows - 1) * 10.0) / (rows - 1);
  for (int i = 0; i < rows; ++i) distance[static_cast<size_t>(i)] = std::exp(k * i) + i * 10.0 + a0;
}

// Lays the nodes out for a camera position, with bearing and field of view in degrees, and fetches
// their heights. The distances must already have been set by setScope.
void TfovDepth::setView(double xo, double yo, double bearing, double fov) {
  fbear = bearing * M_PI / 180;
  ffov = fov * M_PI / 180;
  fxo = xo;
  fyo = yo;
  // The bounding box starts at the camera and not at the first node, so the terrain prepared below
  // also covers the point where zo is read.
  x1 = x2 = xo;
  y1 = y2 = yo;
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < cols; ++col) {
      // Columns run from the left edge of the view to the right. With a bearing of 90, a field of
      // 40 and 101 columns, column 0 looks along 70 degrees, column 50 along 90 and column 100
      // along 110. Bearings turn clockwise from north, hence sine for x and cosine for y.
      double b = col * ffov / (cols - 1) + (fbear - ffov / 2);
      nodeRec& n = getItem(col, row);
      n.x = xo + distance[static_cast<size_t>(row)] * std::sin(b);
      n.y = yo + distance[static_cast<size_t>(row)] * std::cos(b);
      x1 = std::min(x1, n.x);
      x2 = std::max(x2, n.x);
      y1 = std::min(y1, n.y);
      y2 = std::max(y2, n.y);
    }
  zo = 0;
  if (GBter && GBter->StartView(x1, y1, x2, y2)) zo = GBter->getZ(xo, yo);
  if (GBter) {
    // the nodes' heights asked for together: the far rows' nodes lie cells apart
    std::vector<double> xs(a.size()), ys(a.size()), zs(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
      xs[i] = a[i].x;
      ys[i] = a[i].y;
    }
    GBter->getZs(static_cast<int>(a.size()), xs.data(), ys.data(), zs.data());
    for (size_t i = 0; i < a.size(); ++i) a[i].z = zs[i];
  } else {
    for (nodeRec& n : a) n.z = 0;
  }
  if (!std::isfinite(zo)) zo = 0;
  // the nodes moved: a triangle of the same three indices is another piece of ground, and its
  // plane kept from the view before would give the heights of that ground
  lastb = lastc = lastd = -1;
}

void TfovDepth::loadPlane(int32_t b, int32_t c, int32_t d) {
  // Neighbouring queries often fall in the same triangle, so its plane is kept until other indices
  // are asked for. The indices are compared in order, so callers must name a triangle's corners in
  // the same order each time to gain from this.
  if (b == lastb && c == lastc && d == lastd) return;
  const nodeRec& p = a[static_cast<size_t>(b)];
  const nodeRec& q = a[static_cast<size_t>(c)];
  const nodeRec& r = a[static_cast<size_t>(d)];
  // laid relative to the camera: in national-grid metres the plane's coefficients cancel to
  // metres of error in the small triangles near it
  pm->init(p.x - fxo, p.y - fyo, p.z, q.x - fxo, q.y - fyo, q.z, r.x - fxo, r.y - fyo, r.z);
  // fslope is held in degrees, whereas getZ hands out the plane's own slope unconverted.
  fslope = pm->slope() * 180 / M_PI;
  lastb = b, lastc = c, lastd = d;
}

// Finds the triangle under a point from its angle and distance, then reads height and slope from
// that triangle's plane. The clamping affects only which triangle is chosen: a point outside the
// fan gets the height of the nearest chosen plane extended to its real position.
double TfovDepth::getZ(double x, double y, double& slopeOut) {
  double angle = Ttrig::inPi(Ttrig::arcTan(x - fxo, y - fyo) - fbear);
  angle = std::clamp(angle, -ffov / 2, ffov / 2);
  double dist = std::clamp(getdistance(x - fxo, y - fyo), fmin, fmax);
  // g is the position across the columns: with 101 columns the centre line gives 50. A field of
  // view of zero would divide by zero and uses column 0 instead.
  double g = ffov > 0 ? (cols - 1) * (angle / ffov + 0.5) : 0;
  // a point on the right edge of the view (g = cols - 1) lies in the last column of triangles:
  // its second column of nodes must be one the mesh has
  int col = std::clamp(static_cast<int>(g), 0, cols - 2);
  double fc = g - col;
  // The search gives the first row at or beyond dist, and the step back gives the row in front of
  // it. With rows at 10 and 20.05, a distance of 15 finds row 1, steps back to row 0 and gives fr
  // of about 0.5. A distance exactly on a later row gives fr = 1 in the cell before it.
  int row = static_cast<int>(std::lower_bound(distance.begin(), distance.end(), dist) - distance.begin());
  if (row >= rows) row = rows - 1;
  if (row > 0) --row;
  row = std::min(row, rows - 2);
  double fr = (dist - distance[static_cast<size_t>(row)]) /
              (distance[static_cast<size_t>(row) + 1] - distance[static_cast<size_t>(row)]);
  auto idx = [this](int c, int r) { return c + r * cols; };
  // Each cell is split along the diagonal where fc + fr = 1. With fc 0.3 and fr 0.5 the point lies
  // in the near left triangle, with 0.7 and 0.6 in the far right one.
  if (fc + fr <= 1)
    loadPlane(idx(col, row), idx(col, row + 1), idx(col + 1, row));
  else
    loadPlane(idx(col, row + 1), idx(col + 1, row + 1), idx(col + 1, row));
  slopeOut = pm->slope();
  // The plane was laid relative to the camera, so it must be asked with relative coordinates too.
  return pm->z(x - fxo, y - fyo);
}

// dist is written only once the angle has passed, so it means nothing after a refusal by angle.
// The near limit is not tested: a point closer than fmin still counts as in view.
bool TfovDepth::inView(double x, double y, double& dist) const {
  double angle = Ttrig::inPi(Ttrig::arcTan(x - fxo, y - fyo) - fbear);
  if (std::fabs(angle) > ffov / 2) return false;
  dist = getdistance(x - fxo, y - fyo);
  return dist < fmax;
}

// ---------------------------------------------------------------------------- Tmontage

namespace {

// A JPEG cut short still decodes, its missing rows grey: it must end with its end-of-image
// marker (trailing zero bytes allowed).
bool jpegComplete(const std::string& filename) {
  if (notARegularFile(filename)) return false;
  std::ifstream in(filename, std::ios::binary | std::ios::ate);
  if (!in) return false;
  std::streamoff size = in.tellg();
  // Only the last 4096 bytes are read, so a file with a longer run of trailing zeros counts as cut
  // short.
  std::streamoff n = std::min<std::streamoff>(size, 4096);
  std::string tail(static_cast<size_t>(n), '\0');
  in.seekg(size - n);
  in.read(tail.data(), n);
  while (!tail.empty() && tail.back() == '\0') tail.pop_back();
  return tail.size() >= 2 && static_cast<uint8_t>(tail[tail.size() - 2]) == 0xFF &&
         static_cast<uint8_t>(tail.back()) == 0xD9;
}

}  // namespace

Tmontage::Tmontage(TliteDB* database)
    : db(database), list(std::make_unique<TStringList>()), mask(std::make_unique<TbitmapMono>()),
      bb(std::make_unique<TbmBarrel>()), fd(std::make_unique<TfovDepth>()) {
  fd->setScope(10, 20000);
  // The three streams hold, by index, the image, the mask and the parameter record, in the column
  // order that select reads.
  for (auto& m : mem) m = std::make_unique<TMemoryStream>();
  initTable();
}

Tmontage::~Tmontage() {
  // an error leaving a destructor would end the program: a failed write-back is logged
  try {
    if (changed && uid >= 0) update(uid);
  } catch (const std::exception& e) {
    log(std::string("photo-montage: the selected photograph could not be written back: ") + e.what());
  }
}

int32_t Tmontage::listUid(int index) const {
  // The list's object slot carries the uid itself, cast to a pointer. It points at nothing and
  // must not be dereferenced or freed.
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(list->objects(index)));
}

void Tmontage::initTable() {
  list->clear();
  // The uid column has no key or uniqueness constraint; distinct numbers come from the way add()
  // picks them.
  db->ExecSQL(
      "CREATE TABLE IF NOT EXISTS `photos` (`uid` INTEGER, `name` TEXT, `filename` TEXT, `format` INTEGER, "
      "`image` BLOB, `mask` BLOB, `params` BLOB)");
  TSQLiteStmt s = db->start("SELECT `uid`,`name` FROM `photos`");
  while (db->getnext(s)) list->add(db->getstr(s, 1), reinterpret_cast<void*>(static_cast<intptr_t>(db->getint(s, 0))));
  db->finish(s);
  db->ExecSQL(
      "CREATE TABLE IF NOT EXISTS `photo transforms` (`name` TEXT, `fov` DOUBLE, `rot` DOUBLE, `squeeze` DOUBLE, "
      "`h` DOUBLE, `v` DOUBLE)");
}

void Tmontage::maskToStream(TMemoryStream& stream) { mask->saveToMem(stream); }

// Checks and reads the file completely before anything is stored, then inserts the row, lists it
// and selects it. Refusals tell the user why and return false, while a database error is thrown on
// to the caller.
bool Tmontage::add(const std::string& filename) {
  {
    TSQLiteStmt s = db->cached("SELECT `uid` FROM `photos` WHERE `filename` = ?", {filename});
    bool there = s && db->getnext(s);
    if (s) db->release(s);
    if (there) {
      yo("\"" + filename + "\" is already in the project");
      return false;
    }
  }
  const int fmt = Tos::getFileType(filename);
  int w = 0, h = 0;
  // The formats accepted are 3 for BMP, 4 for TIFF and 5 for JPEG, the same numbers that choose
  // the encoder's extension below.
  if ((fmt != 3 && fmt != 4 && fmt != 5) || !imageFileSize(filename, w, h)) {
    if (!TimageReader::refusal().empty()) yo("\"" + filename + "\" could not be read: " + TimageReader::refusal());
    else yo("\"" + filename + "\" is not a BMP, TIFF or JPEG image that can be read");
    return false;
  }
  if (fmt == 5 && !jpegComplete(filename)) {
    yo("\"" + filename + "\" could not be read: the image is damaged");
    return false;
  }
  TMemoryStream image;
  if (w > maxSide || h > maxSide) {
    // reduced as it is decoded, so that a large file never needs a picture of its full size
    int tw = maxSide, th = maxSide;
    // The longer side becomes maxSide and the other follows in proportion: a picture twice as wide
    // as high gets half of maxSide as its height. The lower limit of 1 keeps a very narrow strip
    // from rounding to nothing.
    if (w > h) th = std::max(1, static_cast<int>(std::nearbyint(static_cast<double>(h) / w * maxSide)));
    else if (h > w) tw = std::max(1, static_cast<int>(std::nearbyint(static_cast<double>(w) / h * maxSide)));
    TDIBSection small;
    std::string bytes;
    const char* ext = fmt == 3 ? "bmp" : fmt == 4 ? "tif" : "jpg";
    if (!decodeImageFileScaled(filename, tw, th, small) || !encodeImageToBytes(small, ext, bytes, fmt == 5 ? 90 : -1)) {
      const std::string& why = TimageReader::refusal();
      yo("\"" + filename + "\" could not be read: " + (why.empty() ? "the image is damaged or too large" : why));
      return false;
    }
    image.write(bytes.data(), static_cast<int64_t>(bytes.size()));
    // The mask and the parameters made below must have the size of the stored picture, not that of
    // the file.
    w = tw;
    h = th;
  } else {
    if (!image.loadFromFile(filename)) {
      yo("\"" + filename + "\" could not be read");
      return false;
    }
    // a damaged file is refused now rather than failing each time it is shown
    Twic probe(image, fmt);
    Tbm24 all;
    if (probe.width() != w || probe.height() != h || !probe.getAsBm(all)) {
      yo("\"" + filename + "\" could not be read: the image is damaged");
      return false;
    }
  }
  image.position = 0;

  // The mask object is shared with the selected photograph and is overwritten below. Its edits are
  // therefore saved first, and changed is cleared so that the new white mask cannot be written to
  // the old row.
  if (uid >= 0 && changed) update(uid);
  changed = false;
  int32_t newUid = 0;
  {
    // MAX over an empty table still returns a row, holding NULL, so getvalid is tested and the
    // first photograph gets 0. Uids 0, 1 and 4 give 5; the number of a deleted last photograph is
    // used again.
    TSQLiteStmt s = db->start("SELECT MAX(`uid`) FROM `photos`");
    if (db->getnext(s) && db->getvalid(s, 0)) newUid = db->getint(s, 0) + 1;
    db->finish(s);
  }
  std::string display = Tos::UniqueName(*list, Tos::ExtractFileName(filename));

  mask->setSize(w, h);
  mask->fillWhite();
  TMemoryStream maskStream, paramStream;
  mask->saveToMem(maskStream);
  photoParams np;
  np.width = w;
  np.height = h;
  np.imageBox = TphotoBox{0, 0, w, h};
  if (viewPoints) {
    np.x = viewPoints->obx();
    np.y = viewPoints->oby();
    np.observerHeight = viewPoints->alt();
    np.bearing = viewPoints->bearing();
    np.fov = viewPoints->fov();
  }
  auto rec = photoParamsBytes(np);
  paramStream.write(rec.data(), static_cast<int64_t>(rec.size()));

  // every outside value is bound: the path and name as texts, the three blobs as blobs
  bool own = db->beginUpdate();
  try {
    db->ExecSQLwith("INSERT INTO `photos` (`uid`,`name`,`filename`,`format`) VALUES (" + std::to_string(newUid) +
                        ", ?, ?, " + std::to_string(fmt) + ")",
                    {display, filename});
    db->ExecSQL("UPDATE `photos` SET `image` = ?, `mask` = ?, `params` = ? WHERE `uid` = " + std::to_string(newUid),
                std::vector<const TMemoryStream*>{&image, &maskStream, &paramStream});
  } catch (...) {
    // The transaction is ended only if it was begun here; otherwise that is left to the caller
    // that opened it. The failure is reported before the end, and the exception goes on either
    // way.
    if (own) {
      db->statementFailed();
      db->endUpdate();
    }
    throw;
  }
  if (own) db->endUpdate();
  // The list gains its entry only after the database work has succeeded, so a failed insert leaves
  // no name without a row.
  list->add(display, reinterpret_cast<void*>(static_cast<intptr_t>(newUid)));
  uid = -1;
  return select(newUid);
}

// Saves pending edits, then loads the photograph with this uid. A negative id clears the selection
// and returns false. If the row is not found it also returns false, but the previous photograph
// stays selected.
bool Tmontage::select(int32_t id) {
  if (uid >= 0 && changed) update(uid);
  changed = false;
  if (id < 0) {
    uid = -1;
    return false;
  }
  TSQLiteStmt s = db->cached("SELECT `uid`,`name`,`filename`,`format`,`image`,`mask`,`params` FROM `photos` WHERE `uid` = ?",
                             {static_cast<int64_t>(id)});
  if (!s) return false;
  if (!db->getnext(s)) {
    db->release(s);
    return false;
  }
  uid = db->getint(s, 0);
  name = db->getstr(s, 1);
  fname = db->getstr(s, 2);
  format = db->getint(s, 3);
  for (int i = 0; i < 3; ++i) {
    mem[i]->clear();
    db->getBlob(s, 4 + i, *mem[i]);
    mem[i]->position = 0;
  }
  db->release(s);
  // The reader works on mem[0], so the stream is filled and rewound first. readParams follows
  // because it takes the picture's size from the reader.
  if (!wic) wic = std::make_unique<Twic>(*mem[0], format);
  else wic->changeMem(*mem[0], format);
  readParams();
  // a mask that is damaged or of another size than the picture is started again, all white
  mask->LoadFromMem(*mem[1]);
  if (!mask->hasBits() || mask->width() != wic->width() || mask->height() != wic->height()) {
    if (mem[1]->size() > 0) log("photo-montage: the mask of \"" + name + "\" could not be read and is cleared");
    mask->setSize(std::max(1, wic->width()), std::max(1, wic->height()));
    mask->fillWhite();
  }
  return true;
}

void Tmontage::readParams() {
  p = photoParamsFrom(mem[2]->memory(), static_cast<size_t>(mem[2]->size()));
  // the size is the stored picture's: a short or damaged record must not size the per-pixel
  // buffers of the panels otherwise than the picture they are read against
  if (wic && wic->width() > 0) {
    p.width = wic->width();
    p.height = wic->height();
  }
  // The vertical value is passed before the horizontal one here, while the stored record has fh
  // before fv.
  bp = barrelParams{p.frot, p.fv, p.fh, p.fsqueeze};
}

// Writes the current parameters and mask to the given row, so id must be the photograph they were
// loaded from. The image is left alone. Both columns go in one transaction, and changed is cleared
// only at the end, so after a failure the edits still count as unsaved.
void Tmontage::update(int32_t id) {
  p.size = photoParams::recordSize;
  auto rec = photoParamsBytes(p);
  mem[2]->clear();
  mem[2]->write(rec.data(), static_cast<int64_t>(rec.size()));
  mask->saveToMem(*mem[1]);
  bool own = db->beginUpdate();
  try {
    db->ExecSQL("UPDATE `photos` SET `params` = ? WHERE `uid` = " + std::to_string(id),
                std::vector<const TMemoryStream*>{mem[2].get()});
    db->ExecSQL("UPDATE `photos` SET `mask` = ? WHERE `uid` = " + std::to_string(id),
                std::vector<const TMemoryStream*>{mem[1].get()});
  } catch (...) {
    if (own) {
      db->statementFailed();
      db->endUpdate();
    }
    throw;
  }
  if (own) db->endUpdate();
  changed = false;
}

bool Tmontage::Delete(int32_t id) {
  if (!db->ExecSQL("DELETE FROM `photos` WHERE `uid` = " + std::to_string(id))) return false;
  for (int i = 0; i < list->count(); ++i)
    if (listUid(i) == id) {
      list->deleteAt(i);
      break;
    }
  // Without this the next select or the destructor would try to write edits back to a row that is
  // gone.
  if (id == uid) {
    uid = -1;
    changed = false;
  }
  return true;
}

bool Tmontage::saveRawimage(const std::string& filename) {
  if (uid < 0 || !wic) return false;
  return wic->SaveAs(filename);
}

void Tmontage::saveTransform(const std::string& transformName) {
  // The numbers are bound as text with two decimals and cast back to REAL in the statement, so a
  // field of view of 39.597 is kept as 39.6. The name comes last in values because both statements
  // take it as their last parameter.
  auto two = [](double v) { return Tos::DoubleToStrUK(2, v); };
  const std::vector<std::string> values = {two(p.fov), two(p.frot), two(p.fsqueeze), two(p.fh), two(p.fv), transformName};
  TSQLiteStmt s = db->cached("SELECT `name` FROM `photo transforms` WHERE `name` = ?", {transformName});
  bool there = s && db->getnext(s);
  if (s) db->release(s);
  if (there)
    db->ExecSQLwith(
        "UPDATE `photo transforms` SET `fov` = CAST(? AS REAL), `rot` = CAST(? AS REAL), `squeeze` = CAST(? AS REAL), "
        "`h` = CAST(? AS REAL), `v` = CAST(? AS REAL) WHERE `name` = ?",
        values);
  else
    db->ExecSQLwith(
        "INSERT INTO `photo transforms` (`fov`,`rot`,`squeeze`,`h`,`v`,`name`) VALUES (CAST(? AS REAL), CAST(? AS REAL), "
        "CAST(? AS REAL), CAST(? AS REAL), CAST(? AS REAL), ?)",
        values);
}

// Replaces only the field of view and the four distortion values; position, bearing and the rest
// of the parameters stay. bp is rebuilt to match p, and onLoad runs after the statement has been
// released. An unknown name changes nothing and returns false.
bool Tmontage::loadTransform(const std::string& transformName) {
  TSQLiteStmt s = db->cached("SELECT `name`,`fov`,`rot`,`squeeze`,`h`,`v` FROM `photo transforms` WHERE `name` = ?",
                             {transformName});
  if (!s) return false;
  bool found = db->getnext(s);
  if (found) {
    p.fov = db->getdouble(s, 1);
    p.frot = db->getdouble(s, 2);
    p.fsqueeze = db->getdouble(s, 3);
    p.fh = db->getdouble(s, 4);
    p.fv = db->getdouble(s, 5);
    bp = barrelParams{p.frot, p.fv, p.fh, p.fsqueeze};
  }
  db->release(s);
  if (found && onLoad) onLoad(this);
  return found;
}
