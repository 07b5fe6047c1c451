// The desktop's bell and the program's wave sounds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Rings the bell of the window system; nothing happens without a display or a sound device,
// and nothing is reported.
void desktopBell();
// How often the bell has been rung in this run, display or not: a bell cannot be heard by a test.
uint32_t desktopBellsRung();

// The samples of a PCM wave file, as the sound device takes them.
struct WaveSound {
  enum class Sample { u8, s16, s24, s32, f32 };
  Sample sample = Sample::s16;
  unsigned channels = 0;
  unsigned rate = 0;             // frames a second
  unsigned bytesPerFrame = 0;
  std::vector<uint8_t> data;     // interleaved frames, little-endian
};

// Reads a RIFF wave file of integer or float PCM samples. A file that is not one, or whose
// header lies, gives false and says why in `why` (the file named); a data chunk that runs past
// the end of the file is cut to what is there, as players do.
bool readWaveFile(const std::string& path, WaveSound& out, std::string* why = nullptr);

enum class SoundPlay { played, noDevice, unreadable };

// Plays a wave file on the default sound device. With `wait` the call returns when the sound
// has played; without, it plays on a thread of its own. A machine without a sound device
// answers noDevice and stays silent; a file that cannot be read answers unreadable with the
// reason in `why`. Never shows anything.
SoundPlay playWaveFile(const std::string& path, bool wait, std::string* why = nullptr);
