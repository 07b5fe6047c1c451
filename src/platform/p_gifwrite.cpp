#include "platform/p_gifwrite.h"

#include "platform/p_canvas.h"
#include "platform/p_filereplace.h"
#include "platform/p_files.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace {

struct FramePalette {
  std::vector<GifColorType> colours;   // a power of two in length, as the format needs
  std::vector<GifByteType> indices;    // one a pixel, rows top-down
};

// Colours binned at 6 bits a channel, the bins split by median cut (always the box that
// holds the largest squared error, across its widest channel), then the palette refined by
// two rounds of moving each colour to the mean of the bins nearest to it.
void medianCut(const TDIBSection& f, FramePalette& out) {
  const int w = f.width(), h = f.height();
  struct Bin {
    uint32_t count = 0;
    uint64_t sum[3] = {0, 0, 0};
    double mean[3] = {0, 0, 0};
    uint8_t index = 0;
  };
  std::vector<Bin> bins(1 << 18);
  std::vector<uint32_t> used;
  auto binOf = [](const uint8_t* p) { return (p[2] >> 2) << 12 | (p[1] >> 2) << 6 | (p[0] >> 2); };
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = f.scanLine(y);
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = row + 3 * x;
      Bin& b = bins[binOf(p)];
      if (b.count++ == 0) used.push_back(binOf(p));
      b.sum[0] += p[2], b.sum[1] += p[1], b.sum[2] += p[0];
    }
  }
  for (uint32_t i : used)
    for (int c = 0; c < 3; ++c) bins[i].mean[c] = static_cast<double>(bins[i].sum[c]) / bins[i].count;

  struct Box {
    size_t begin, end;
    double error = 0;
    int axis = 0;
  };
  auto measure = [&](Box& box) {
    double n = 0, s[3] = {0, 0, 0}, q[3] = {0, 0, 0};
    for (size_t k = box.begin; k < box.end; ++k) {
      const Bin& b = bins[used[k]];
      n += b.count;
      for (int c = 0; c < 3; ++c) s[c] += b.mean[c] * b.count, q[c] += b.mean[c] * b.mean[c] * b.count;
    }
    box.error = 0;
    double widest = -1;
    for (int c = 0; c < 3; ++c) {
      double v = q[c] - s[c] * s[c] / n;
      box.error += v;
      if (v > widest) widest = v, box.axis = c;
    }
    if (box.end - box.begin < 2) box.error = 0;
  };
  std::vector<Box> boxes{{0, used.size()}};
  measure(boxes[0]);
  while (boxes.size() < 256) {
    size_t pick = 0;
    for (size_t k = 1; k < boxes.size(); ++k)
      if (boxes[k].error > boxes[pick].error) pick = k;
    Box box = boxes[pick];
    if (box.error <= 0) break;
    int axis = box.axis;
    std::sort(used.begin() + box.begin, used.begin() + box.end,
              [&](uint32_t a, uint32_t b) { return bins[a].mean[axis] < bins[b].mean[axis]; });
    uint64_t total = 0, half = 0;
    for (size_t k = box.begin; k < box.end; ++k) total += bins[used[k]].count;
    size_t cut = box.begin + 1;
    for (size_t k = box.begin; k + 1 < box.end; ++k) {
      half += bins[used[k]].count;
      cut = k + 1;
      if (2 * half >= total) break;
    }
    Box a{box.begin, cut}, b{cut, box.end};
    measure(a);
    measure(b);
    boxes[pick] = a;
    boxes.push_back(b);
  }
  std::vector<std::array<double, 3>> palette(boxes.size());
  for (size_t k = 0; k < boxes.size(); ++k) {
    double n = 0, s[3] = {0, 0, 0};
    for (size_t i = boxes[k].begin; i < boxes[k].end; ++i) {
      const Bin& b = bins[used[i]];
      n += b.count;
      for (int c = 0; c < 3; ++c) s[c] += b.mean[c] * b.count;
    }
    for (int c = 0; c < 3; ++c) palette[k][c] = s[c] / n;
  }
  auto assign = [&] {
    for (uint32_t i : used) {
      Bin& b = bins[i];
      double best = 1e300;
      for (size_t k = 0; k < palette.size(); ++k) {
        double d0 = b.mean[0] - palette[k][0], d1 = b.mean[1] - palette[k][1], d2 = b.mean[2] - palette[k][2];
        double d = d0 * d0 + d1 * d1 + d2 * d2;
        if (d < best) best = d, b.index = static_cast<uint8_t>(k);
      }
    }
  };
  for (int round = 0; round < 2; ++round) {
    assign();
    std::vector<std::array<double, 4>> acc(palette.size(), {0, 0, 0, 0});
    for (uint32_t i : used) {
      const Bin& b = bins[i];
      auto& a = acc[b.index];
      for (int c = 0; c < 3; ++c) a[c] += b.mean[c] * b.count;
      a[3] += b.count;
    }
    for (size_t k = 0; k < palette.size(); ++k)
      if (acc[k][3] > 0)
        for (int c = 0; c < 3; ++c) palette[k][c] = acc[k][c] / acc[k][3];
  }
  assign();
  out.colours.assign(256, GifColorType{0, 0, 0});
  for (size_t k = 0; k < palette.size(); ++k)
    out.colours[k] = GifColorType{static_cast<GifByteType>(std::lrint(palette[k][0])),
                                  static_cast<GifByteType>(std::lrint(palette[k][1])),
                                  static_cast<GifByteType>(std::lrint(palette[k][2]))};
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = f.scanLine(y);
    for (int x = 0; x < w; ++x) out.indices[static_cast<size_t>(y) * w + x] = bins[binOf(row + 3 * x)].index;
  }
}

// The frame's own colours when it has 256 or fewer, else median cut to 256.
bool paletteOf(const TDIBSection& f, FramePalette& out) {
  const int w = f.width(), h = f.height();
  const size_t n = static_cast<size_t>(w) * h;
  out.indices.assign(n, 0);
  std::unordered_map<uint32_t, int> seen;
  std::vector<uint32_t> order;
  bool exact = true;
  for (int y = 0; y < h && exact; ++y) {
    const uint8_t* row = f.scanLine(y);
    for (int x = 0; x < w; ++x) {
      uint32_t key = row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16);
      auto it = seen.find(key);
      if (it == seen.end()) {
        if (order.size() == 256) {
          exact = false;
          break;
        }
        it = seen.emplace(key, static_cast<int>(order.size())).first;
        order.push_back(key);
      }
      out.indices[static_cast<size_t>(y) * w + x] = static_cast<GifByteType>(it->second);
    }
  }
  if (exact) {
    size_t size = 2;
    while (size < order.size()) size *= 2;
    out.colours.assign(size, GifColorType{0, 0, 0});
    for (size_t i = 0; i < order.size(); ++i)
      out.colours[i] = GifColorType{static_cast<GifByteType>(order[i] >> 16),
                                    static_cast<GifByteType>((order[i] >> 8) & 255),
                                    static_cast<GifByteType>(order[i] & 255)};
    return true;
  }
  medianCut(f, out);
  return true;
}

bool putLoopExtension(GifFileType* gif) {
  static const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  static const GifByteType loop[] = {1, 0, 0};   // sub-block 1, loop count 0: endless
  return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof app, app) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof loop, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
}

// One frame as written: the part of the source frame that differs from the frame before it
// (the whole frame first, or when the sizes differ), shown for delay hundredths of a second.
struct OutFrame {
  const TDIBSection* source = nullptr;
  TRect box;
  int delay = 0;
};

// the smallest box holding every pixel in which the two frames differ; empty when none does
TRect changedBox(const TDIBSection& before, const TDIBSection& now) {
  const int w = now.width(), h = now.height();
  int left = w, right = -1, top = h, bottom = -1;
  for (int y = 0; y < h; ++y) {
    const uint8_t* a = before.scanLine(y);
    const uint8_t* b = now.scanLine(y);
    if (std::memcmp(a, b, static_cast<size_t>(3) * w) == 0) continue;
    int x0 = 0, x1 = w - 1;
    while (std::memcmp(a + 3 * x0, b + 3 * x0, 3) == 0) ++x0;
    while (std::memcmp(a + 3 * x1, b + 3 * x1, 3) == 0) --x1;
    left = std::min(left, x0), right = std::max(right, x1);
    top = std::min(top, y), bottom = y;
  }
  return right < 0 ? TRect{0, 0, 0, 0} : TRect{left, top, right + 1, bottom + 1};
}

// Frames cropped to what changed since the frame before, and a frame that changes nothing
// merged into the one before by adding its delay; the screen keeps every frame's pixels
// (no disposal), so the cropped frames draw the same pictures.
std::vector<OutFrame> optimisedFrames(const std::vector<const TDIBSection*>& frames, int delay) {
  std::vector<OutFrame> out;
  for (size_t k = 0; k < frames.size(); ++k) {
    const TDIBSection& f = *frames[k];
    TRect box{0, 0, f.width(), f.height()};
    if (k > 0 && frames[k - 1]->width() == f.width() && frames[k - 1]->height() == f.height()) {
      box = changedBox(*frames[k - 1], f);
      if (box.isEmpty() && out.back().delay + delay <= 65535) {
        out.back().delay += delay;
        continue;
      }
      // a frame needs at least one pixel
      if (box.isEmpty()) box = TRect{0, 0, 1, 1};
    }
    out.push_back(OutFrame{&f, box, delay});
  }
  return out;
}

bool writeFrames(GifFileType* gif, const std::vector<const TDIBSection*>& frames, int delay, std::string& error) {
  int sw = 0, sh = 0;
  for (const TDIBSection* f : frames) sw = std::max(sw, f->width()), sh = std::max(sh, f->height());
  EGifSetGifVersion(gif, true);
  if (EGifPutScreenDesc(gif, sw, sh, 8, 0, nullptr) != GIF_OK) return false;
  const std::vector<OutFrame> out = optimisedFrames(frames, delay);
  for (size_t k = 0; k < out.size(); ++k) {
    const OutFrame& o = out[k];
    const TRect& b = o.box;
    // the box's pixels as a raster of their own, so that its palette holds their colours only
    TDIBSection part(b.width(), b.height());
    for (int y = 0; y < b.height(); ++y)
      std::memcpy(part.scanLine(y), o.source->scanLine(b.top + y) + 3 * b.left, static_cast<size_t>(3) * b.width());
    FramePalette p;
    if (!paletteOf(part, p)) {
      error = "the colours of a frame could not be reduced";
      return false;
    }
    if (k == 0 && !putLoopExtension(gif)) return false;
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = o.delay;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    size_t len = EGifGCBToExtension(&gcb, ext);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext) != GIF_OK) return false;
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(p.colours.size()), p.colours.data());
    if (!map) {
      error = "out of memory";
      return false;
    }
    bool ok = EGifPutImageDesc(gif, b.left, b.top, b.width(), b.height(), false, map) == GIF_OK;
    GifFreeMapObject(map);
    for (int y = 0; ok && y < b.height(); ++y)
      ok = EGifPutLine(gif, p.indices.data() + static_cast<size_t>(y) * b.width(), b.width()) == GIF_OK;
    if (!ok) return false;
  }
  return true;
}
}  // namespace

bool writeAnimatedGif(const std::string& fileName, const std::vector<const TDIBSection*>& frames, int delay,
                      std::string& error) {
  error.clear();
  if (frames.empty()) {
    error = "no frames to write";
    return false;
  }
  for (const TDIBSection* f : frames)
    if (!f || f->empty()) {
      error = "a frame has no pixels";
      return false;
    }
  const std::string part = fileName + ".part";
  int err = 0;
  // giflib's own open makes the file 0600: the file is opened here with the user's usual mode
  // (0666 less the umask), or the mode of the file it replaces, as every other output is
  const int keep = fileMode(fileName);
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd >= 0 && keep >= 0) ::fchmod(fd, static_cast<mode_t>(keep));
  GifFileType* gif = fd >= 0 ? EGifOpenFileHandle(fd, &err) : nullptr;
  if (fd < 0) err = E_GIF_ERR_OPEN_FAILED;
  else if (!gif) ::close(fd);
  if (!gif) {
    const char* why = GifErrorString(err);
    error = "cannot write " + fileName + ": " + (why ? why : "unknown error");
    return false;
  }
  bool ok = writeFrames(gif, frames, std::clamp(delay, 0, 65535), error);
  if (!ok && error.empty()) {
    const char* why = GifErrorString(gif->Error);
    error = "writing " + fileName + " failed: " + (why ? why : "unknown error");
  }
  int closeErr = 0;
  if (EGifCloseFile(gif, &closeErr) != GIF_OK && ok) {
    const char* why = GifErrorString(closeErr);
    error = "writing " + fileName + " failed: " + (why ? why : "unknown error");
    ok = false;
  }
  if (ok && !moveFileReplacing(part, fileName)) {
    error = "cannot replace " + fileName;
    ok = false;
  }
  if (!ok) std::remove(part.c_str());
  return ok;
}
