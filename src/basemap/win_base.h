// The clip state of a drawing context: saved, narrowed to the context's current path, and
// restored; and the window unit's start-up state.
#pragma once
#include "platform/p_types.h"
#include "services/r_base.h"

#include <memory>
#include <string>

class TCanvas;

class Tclip : public TObject {
public:
  Tclip() = default;
  ~Tclip() override = default;
  const char* className() const override { return "Tclip"; }
  const char* unitName() const override { return "win_base"; }
  bool hasclip = false;
  // remembers the context and its clip
  void save(TCanvas& dc);
  // the context's closed path becomes its clip, within the saved clip when there was one
  bool selectPath();
  // the saved clip back, or none when there was none
  void restore();
  // the context's closed path taken out of its clip
  bool excludePath();
  // a polygon region (parts by point counts, alternate filling) as the clip, within the saved
  // clip when there was one
  bool selectRgn(const TPoint* points, const int* counts, int parts);
  // the clip narrowed to a rectangle, or a rectangle taken out of it
  void selectBox(const TRect& box);
  void excludeBox(const TRect& box);

private:
  TCanvas* fdc = nullptr;
  int level = 0;
};

// the one shared clip state, made on first use and kept by the window unit's state (fclip)
Tclip& clip();

struct TwinBase {
  TwinBase();
  ~TwinBase();   // frees the clip state and the two settings objects
  std::string appName, ftempdir;
  int modalCount = 0;
  std::unique_ptr<Tclip> fclip;
  std::unique_ptr<TObject> fsettings, fcommonSettings;   // none until a user hands them over
  double fmagnify = 0;
};
// Made on first use with empty texts, no clip state, no settings and no magnifier; making it
// also sets the decimal separator of aBase from the user's locale. Released at the end: the
// clip state and the settings objects are freed and the texts cleared.
TwinBase& winBase();
void releaseWinBase();
// The separator as one character: the first of the locale's, '.' when it gives none or its
// first character takes several bytes.
char decimalSeparatorOf(const std::string& localeSeparator);
