// The clip state of a drawing context: saved, narrowed to the context's current path, and
// restored.
#pragma once

class TCanvas;

class Tclip {
public:
  Tclip() = default;
  ~Tclip() = default;
  bool hasclip = false;
  // remembers the context and its clip
  void save(TCanvas& dc);
  // the context's closed path becomes its clip, within the saved clip when there was one
  bool selectPath();
  // the saved clip back, or none when there was none
  void restore();

private:
  TCanvas* fdc = nullptr;
  int level = 0;
};

// the one shared clip state
Tclip& clip();
