/*
 * Rings the desktop bell and plays RIFF wave files on the default ALSA device. A play goes through
 * three steps: the whole file is read and checked into a WaveSound, the device is opened and set
 * for that format, and the frames are written in a loop that ends by closing the device. That last
 * step runs on the caller's thread or on a detached one that holds the samples and the handle
 * itself. An unreadable file or a missing device is therefore known when the call returns, while
 * an error during the writing is not reported.
 */
#include "platform/p_sound.h"

#include <alsa/asoundlib.h>

#include <QApplication>
#include <cstring>
#include <thread>

#include "platform/p_bytes.h"
#include "platform/p_files.h"

namespace {
uint32_t bellsRung = 0;
}

uint32_t desktopBellsRung() { return bellsRung; }

void desktopBell() {
  ++bellsRung;
  // The cast gives null without an application object, or with one that is no QApplication; the
  // ring has been counted by then.
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
}

namespace {

// Returns false in every case, so a caller can refuse and return in one statement.
bool refuse(std::string* why, const std::string& path, const std::string& what) {
  if (why) *why = path + ": " + what;
  return false;
}

// WAVE_FORMAT_PCM, WAVE_FORMAT_IEEE_FLOAT and WAVE_FORMAT_EXTENSIBLE (whose sub-format's first
// two bytes say which of the other two it holds)
constexpr uint16_t kPcm = 1, kFloat = 3, kExtensible = 0xFFFE;

snd_pcm_format_t alsaFormat(WaveSound::Sample s) {
  switch (s) {
    case WaveSound::Sample::u8: return SND_PCM_FORMAT_U8;
    case WaveSound::Sample::s16: return SND_PCM_FORMAT_S16_LE;
    case WaveSound::Sample::s24: return SND_PCM_FORMAT_S24_3LE;
    case WaveSound::Sample::s32: return SND_PCM_FORMAT_S32_LE;
    case WaveSound::Sample::f32: return SND_PCM_FORMAT_FLOAT_LE;
  }
  return SND_PCM_FORMAT_UNKNOWN;
}

// The sound library writes its complaints (no card, no configuration) to the standard error;
// a machine without sound is normal here, so they are dropped.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

// The default device set up for the sound, or null where the machine has none that takes it.
snd_pcm_t* openDevice(const WaveSound& w) {
  // The static's initialiser runs once, before the first device is opened.
  static const bool quiet = (snd_lib_error_set_handler(quietAlsa), true);
  (void)quiet;
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) return nullptr;
  if (snd_pcm_set_params(pcm, alsaFormat(w.sample), SND_PCM_ACCESS_RW_INTERLEAVED, w.channels, w.rate,
                         1 /* resample */, 500000 /* us of latency */) < 0) {
    // The caller sees only null, so the handle must be closed here.
    snd_pcm_close(pcm);
    return nullptr;
  }
  return pcm;
}

void playAndClose(snd_pcm_t* pcm, const WaveSound& w) {
  // Needs a bytesPerFrame above zero, which readWaveFile ensures; 176400 bytes at 4 a frame are
  // 44100 frames.
  const snd_pcm_uframes_t frames = w.data.size() / w.bytesPerFrame;
  snd_pcm_uframes_t done = 0;
  while (done < frames) {
    snd_pcm_sframes_t n = snd_pcm_writei(pcm, w.data.data() + done * w.bytesPerFrame, frames - done);
    // A repaired underrun or suspend gives 0, so the same frames are tried again; an error that
    // stays negative ends the loop.
    if (n < 0) n = snd_pcm_recover(pcm, int(n), 1);
    if (n < 0) break;
    done += snd_pcm_uframes_t(n);
  }
  // Waits for the frames still queued in the device; closing at once would cut off the end.
  snd_pcm_drain(pcm);
  snd_pcm_close(pcm);
}

}  // namespace

bool readWaveFile(const std::string& path, WaveSound& out, std::string* why) {
  std::string b;
  if (!readFileBytes(path, b)) return refuse(why, path, "cannot be read");
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0)
    return refuse(why, path, "not a RIFF wave file");
  bool haveFormat = false;
  uint16_t format = 0, channels = 0, bits = 0, align = 0;
  uint32_t rate = 0;
  size_t at = 12;
  while (at + 8 <= b.size()) {
    const std::string id = b.substr(at, 4);
    const uint64_t size = le32(&b[at + 4]);
    const size_t body = at + 8;
    if (id == "fmt ") {
      // Both the declared size and the bytes really there must cover the 16 bytes read below.
      if (size < 16 || body + 16 > b.size()) return refuse(why, path, "format chunk too short");
      format = le16(&b[body]);
      channels = le16(&b[body + 2]);
      rate = le32(&b[body + 4]);
      align = le16(&b[body + 12]);
      bits = le16(&b[body + 14]);
      if (format == kExtensible) {
        if (size < 40 || body + 40 > b.size()) return refuse(why, path, "extensible format chunk too short");
        format = le16(&b[body + 24]);
      }
      haveFormat = true;
    } else if (id == "data") {
      // The samples can only be judged by a format already read, so the order of the chunks
      // matters.
      if (!haveFormat) return refuse(why, path, "data before the format chunk");
      WaveSound::Sample s;
      if (format == kPcm && bits == 8) s = WaveSound::Sample::u8;
      else if (format == kPcm && bits == 16) s = WaveSound::Sample::s16;
      else if (format == kPcm && bits == 24) s = WaveSound::Sample::s24;
      else if (format == kPcm && bits == 32) s = WaveSound::Sample::s32;
      else if (format == kFloat && bits == 32) s = WaveSound::Sample::f32;
      else
        return refuse(why, path, "samples of format " + std::to_string(format) + " with " + std::to_string(bits) +
                                     " bits cannot be played");
      if (channels < 1 || channels > 8) return refuse(why, path, std::to_string(channels) + " channels");
      if (rate < 1000 || rate > 384000) return refuse(why, path, "a rate of " + std::to_string(rate) + " a second");
      const unsigned frame = channels * (bits / 8u);
      // Two channels of 16 bits must give 4; 24-bit stereo samples stored in 4 bytes each give 8
      // against 6 and are refused.
      if (align != frame) return refuse(why, path, "frames of " + std::to_string(align) + " bytes, not " +
                                                       std::to_string(frame));
      // Cut first to the file's end, then to whole frames: 10 bytes at 4 a frame keep 8.
      const size_t have = std::min<uint64_t>(size, b.size() - body);
      // `out` is written only after every check, so a refused file leaves it as it was.
      out.sample = s;
      out.channels = channels;
      out.rate = rate;
      out.bytesPerFrame = frame;
      out.data.assign(b.begin() + long(body), b.begin() + long(body + have - have % frame));
      return true;
    }
    at = body + size + (size & 1);  // chunks are padded to even sizes
  }
  return refuse(why, path, haveFormat ? "no sound data" : "no format chunk");
}

SoundPlay playWaveFile(const std::string& path, bool wait, std::string* why) {
  WaveSound w;
  if (!readWaveFile(path, w, why)) return SoundPlay::unreadable;
  // A file without a whole frame counts as played, even on a machine with no device.
  if (w.data.empty()) return SoundPlay::played;
  snd_pcm_t* pcm = openDevice(w);
  if (!pcm) return SoundPlay::noDevice;
  // Either way playAndClose closes the handle; the thread takes the samples by move, as `w` ends
  // with this call.
  if (wait)
    playAndClose(pcm, w);
  else
    std::thread([pcm, w = std::move(w)] { playAndClose(pcm, w); }).detach();
  return SoundPlay::played;
}
