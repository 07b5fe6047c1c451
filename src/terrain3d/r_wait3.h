// The progress window of terrain imports: a caption, a progress bar with a moving animation
// and a percentage, and the hint that Escape aborts. It repaints on the user-interface thread
// whenever its percentage changes.
#pragma once
#include "platform/p_window.h"

#include <memory>
#include <string>

class Tbm24;

class Twait3 : public TForm {
public:
  Twait3();
  ~Twait3() override;
  const char* className() const override { return "Twait3"; }

  void show();
  int percent() const { return fpercent; }
  void setpercent(int value);
  const std::string& caption() const { return fcaption; }
  void setcaption(const std::string& value);
  void doResize();
  void redraw();
  void paint(TCanvas& canvas) override;

  std::unique_ptr<Tbm24> bm, rb, progress;
  TRect box;
  int cnt = 0;

private:
  std::string fcaption = "processing";
  int fpercent = -1;
};
