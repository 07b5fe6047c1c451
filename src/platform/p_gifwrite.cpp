#include "platform/p_gifwrite.h"

#include "platform/p_canvas.h"
#include "platform/p_filereplace.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdio>
#include <unordered_map>

namespace {

struct FramePalette {
  std::vector<GifColorType> colours;   // a power of two in length, as the format needs
  std::vector<GifByteType> indices;    // one a pixel, rows top-down
};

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
  std::vector<GifByteType> r(n), g(n), b(n);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = f.scanLine(y);
    for (int x = 0; x < w; ++x) {
      size_t i = static_cast<size_t>(y) * w + x;
      b[i] = row[3 * x], g[i] = row[3 * x + 1], r[i] = row[3 * x + 2];
    }
  }
  int size = 256;
  out.colours.assign(256, GifColorType{0, 0, 0});
  if (GifQuantizeBuffer(w, h, &size, r.data(), g.data(), b.data(), out.indices.data(), out.colours.data()) !=
      GIF_OK)
    return false;
  return true;
}

bool putLoopExtension(GifFileType* gif) {
  static const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  static const GifByteType loop[] = {1, 0, 0};   // sub-block 1, loop count 0: endless
  return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof app, app) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof loop, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
}

bool writeFrames(GifFileType* gif, const std::vector<const TDIBSection*>& frames, int delay, std::string& error) {
  int sw = 0, sh = 0;
  for (const TDIBSection* f : frames) sw = std::max(sw, f->width()), sh = std::max(sh, f->height());
  EGifSetGifVersion(gif, true);
  if (EGifPutScreenDesc(gif, sw, sh, 8, 0, nullptr) != GIF_OK) return false;
  for (size_t k = 0; k < frames.size(); ++k) {
    const TDIBSection& f = *frames[k];
    FramePalette p;
    if (!paletteOf(f, p)) {
      error = "the colours of a frame could not be reduced";
      return false;
    }
    if (k == 0 && !putLoopExtension(gif)) return false;
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = delay;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    size_t len = EGifGCBToExtension(&gcb, ext);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext) != GIF_OK) return false;
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(p.colours.size()), p.colours.data());
    if (!map) {
      error = "out of memory";
      return false;
    }
    bool ok = EGifPutImageDesc(gif, 0, 0, f.width(), f.height(), false, map) == GIF_OK;
    GifFreeMapObject(map);
    for (int y = 0; ok && y < f.height(); ++y)
      ok = EGifPutLine(gif, p.indices.data() + static_cast<size_t>(y) * f.width(), f.width()) == GIF_OK;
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
  GifFileType* gif = EGifOpenFileName(part.c_str(), false, &err);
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
