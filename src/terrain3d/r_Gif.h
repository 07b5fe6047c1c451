// Bitmaps collected as the frames of an endlessly looping animated GIF.
#pragma once
#include "services/r_base.h"

#include <memory>
#include <string>
#include <vector>

class TDIBSection;
class TrawBitmap24;

class TanimatedGif : public TObject {
public:
  TanimatedGif();
  ~TanimatedGif() override;
  TanimatedGif(const TanimatedGif&) = delete;
  TanimatedGif& operator=(const TanimatedGif&) = delete;
  const char* className() const override { return "TanimatedGif"; }

  int32_t interval = 10;         // delay of every frame, hundredths of a second
  int32_t count() const { return static_cast<int32_t>(frames.size()); }
  // a copy of the bitmap as the next frame; a bitmap without pixels is refused (false)
  bool add(TrawBitmap24& bm);
  // a 24-bit bitmap file as the next frame; false when it cannot be read
  bool add(const std::string& filename);
  // Writes the file beside its name and moves it over an existing one only when complete;
  // false, the old file untouched and the reason in error, when anything failed.
  bool savetofile(const std::string& filename);
  std::string error;

private:
  std::vector<std::unique_ptr<TDIBSection>> frames;
};
