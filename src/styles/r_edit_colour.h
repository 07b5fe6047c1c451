// Colours chosen by the user: the colour button and the colour picker, and the picker's
// arithmetic (the 125-colour palette, the colour as RGB and hex text, and colour files with
// one section "unnamed colour" of red, green, blue and intensity).
#pragma once
#include "controls/r_edit_button.h"
#include "services/r_base.h"

#include <functional>
#include <memory>
#include <string>

// the palette cell in column c (0..24) and row r (0..4), faded toward white by whiteness and
// then toward black by blackness percent
TColor paletteColour(int c, int r, int whiteness, int blackness);
// the channel a colour slider at that percentage gives
int sliderChannel(double percent);
// "128:64:128" and "804080" (red first) of a painted colour
std::string rgbText(TColor painted);
std::string hexText(TColor painted);
// three numbers 0..255 joined by ':'; exactly three hex pairs, red first; false leaves
// the colour as it was
bool parseRgbText(const std::string& text, TColor& colour);
bool parseHexText(const std::string& text, TColor& colour);
// Written beside the file and then put in its place, so that a failed write leaves an
// existing file as it was.
bool saveColourFile(const std::string& path, TColor base, int intensity);
// False, with the user told why, when a channel or the intensity is not a number in range.
bool loadColourFile(const std::string& path, TColor& base, int& intensity);

// ---------------------------------------------------------------- the button and the picker


class Tcolour;
class Tslider;
class TsliderLite;
class Tedit;
class TcheckBox;
class TopenFileButton;
class TsaveFileButton;
class TQVdlg;
class TlistBox;

// The colour field of the style panels: a button with a round swatch of its colour at the
// right end; a click opens the colour picker and a chosen colour raises onSelect.
class TcolourButton : public TQVbutton {
public:
  explicit TcolourButton(TWinControl* owner);
  ~TcolourButton() override;
  const char* className() const override { return "TcolourButton"; }

  TColor selectedColour = 0;
  int32_t selectedTint = 50;
  std::unique_ptr<Tcolour> fcol;
  std::string fstr;
  bool fvarious = false;
  std::string fcaption;
  bool withNoColour = false;
  bool returnCursor = true;
  TNotifyEvent onSelect;
  // answers the picker in place of running it, for tests: given the picker, returns its
  // modal result
  static std::function<int(class TcolourPick& picker)> onPick;

  // the colour and tint as one record; it hides the control's background field, which the
  // button's own code reaches as TQVcontrol::colour
  Tcolour& colour();
  void setcol(const Tcolour& value);
  TColor getcolI() const;
  TColor colourI() const { return getcolI(); }
  void setcoli(TColor value);
  void setcolour(TColor colour, int32_t tint);
  const std::string& colourstr() const { return fstr; }
  void setstr(const std::string& text);
  bool various() const { return fvarious; }
  void setVarious(bool on);
  void doExecute(TObject* sender);
  void paint(TCanvas& canvas) override;
};

// The colour picker: a 125-colour palette with its whiteness and blackness, red, green,
// blue and intensity sliders, RGB and hex entry, the selected and previous colours, and
// colour files; run in the modal dialog host.
class TcolourPick : public TQVcontrol {
public:
  explicit TcolourPick(TWinControl* owner);
  ~TcolourPick() override;
  const char* className() const override { return "TcolourPick"; }

  TColor fcolour = 0;
  int32_t fintensity = 100;
  bool fNoColour = false;
  TColor oldColour = -1;
  int32_t oldIntensity = 100;
  int32_t whiteness = 0, blackness = 0;
  int32_t spotx = -1, spoty = 5;
  bool supress = false;
  bool withNoColour = false;
  TQVdlg* dlg = nullptr;
  TNotifyEvent onChange;
  std::unique_ptr<TsliderLite> whiteSlider, blackSlider;
  std::unique_ptr<Tslider> redSlider, greenSlider, blueSlider, intensitySlider;
  std::unique_ptr<Tedit> rgbEdit, hexEdit;
  std::unique_ptr<Tbutton> lighterBut, darkerBut;
  std::unique_ptr<TopenFileButton> loadBut;
  std::unique_ptr<TsaveFileButton> saveBut;
  std::unique_ptr<TcheckBox> noColourBox;
  std::unique_ptr<TlistBox> savedList;   // the colour library's colours, when it holds any
  bool withFillstyle = false;            // offer the fill style; fillBox shows only then
  int32_t fillStyle = 1;                 // 1 solid, 2 .. 7 the hatches
  std::unique_ptr<TlistBox> fillBox;
  std::unique_ptr<Tbutton> saveAsBut;
  std::unique_ptr<TDIBSection> bm;
  // the picker is composed here and then put on the control around its children
  std::unique_ptr<TDIBSection> basebm;
  TRect palBox, selbox, oldBox;

  // the base colour; it hides the control's background field, which the picker's own code
  // reaches as TQVcontrol::colour
  TColor colour() const { return fcolour; }
  void setcolour(TColor value);
  int32_t intensity() const { return fintensity; }
  void setintensity(int32_t value);
  bool NoColour() const { return fNoColour; }
  void setNoColour(bool on);
  uint32_t getRGBP() const;
  uint32_t RGBP() const { return getRGBP(); }
  void setrgbp(uint32_t value);
  std::string getstr() const;
  void setstr(const std::string& text);
  std::string colourStr() const { return getstr(); }
  // the colour as painted: white faded toward the base by the intensity; -1 for none
  TColor painted() const;

  bool execute(const TRect& ownerRect);
  bool execute(TWinControl* control);
  bool execute();

  // the user's actions, as the controls deliver them
  void paletteClick(int x, int y);
  void doSlider(TObject* sender);
  void doRgbEdit();
  void doHexEdit();
  void doLighter(bool lighter);
  void doWhiteness(TObject* sender);
  void loadFile(const std::string& file);
  // the library colour of that row becomes the colour
  void pickSaved(int index);
  // adds the colour to the library under a name; the list shows and the picker grows
  void saveAs(const std::string& name);
  void paint(TCanvas& canvas) override;

private:
  void drawPalette();
  void findSpot();
  void changed();
  void showTexts();
  void fillSavedList();
  void drawFillEntry(int index, const TRect& r);
};
