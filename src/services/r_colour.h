// Colour names, colour texts and the colour library. A colour text is one of 23 names, a
// decimal colour value or red,green,blue, optionally followed by ":" and an intensity in
// percent that fades the colour toward white. Colours hold red in the lowest byte; -1 is
// no colour.
#pragma once
#include "platform/p_types.h"

#include <cstdint>
#include <memory>
#include <string>

class TQVini;
class TStringList;

// A colour with intensity, packed as r + 256 g + 65536 b + 16777216 p.
struct Trgbp {
  uint8_t r = 0, g = 0, b = 0, p = 100;
  uint32_t packed() const { return r + 256u * g + 65536u * b + 16777216u * p; }
  static Trgbp unpack(uint32_t v) {
    return Trgbp{static_cast<uint8_t>(v & 255), static_cast<uint8_t>((v >> 8) & 255),
                 static_cast<uint8_t>((v >> 16) & 255), static_cast<uint8_t>((v >> 24) & 255)};
  }
};

int colourCodeFromName(const std::string& name);           // 2001 .. 2023; 2004 for anything else
std::string colourNameFromCode(int code);                   // "light gray" outside the table
TColor colourFromCode(int code);
// a colour number: only decimal digits after an optional sign; false for anything else
bool colourNumber(const std::string& s, int32_t& v);
// the colour faded by its intensity; the unfaded colour and the intensity come back too
TColor colourFromName(const std::string& name, TColor& baseColour, int& intensity);
TColor colourFromName(const std::string& name);
std::string colourNameFromRGB(TColor rgb);
TColor colourFromRGBP(uint32_t rgbp);
uint32_t RGBPfromName(const std::string& name);
std::string colourNameFromRGBP(TColor rgb, int percent);

struct TquickRec {
  TColor colour = 0;          // already faded by its intensity
  int32_t fillType = 0;
};

// The user's named colours and quick colours, kept in "colours.ini" in the configuration folder.
class TcolourLibrary {
public:
  TcolourLibrary();
  virtual ~TcolourLibrary();
  TcolourLibrary(const TcolourLibrary&) = delete;
  TcolourLibrary& operator=(const TcolourLibrary&) = delete;

  TStringList& getList();
  TStringList& colours() { return getList(); }
  int getcount();
  int count() { return getcount(); }
  int add(const std::string& name, TColor colour, int percent);
  void deleteAt(int index);
  uint32_t getcolour(int index);
  TColor colourI(int index);
  void setcolour(int index, uint32_t value);
  std::string getname(int index);
  void setname(int index, const std::string& value);
  // the colour (packed with its intensity) and the name of a line, read and written
  uint32_t colour(int index) { return getcolour(index); }
  void colour(int index, uint32_t value) { setcolour(index, value); }
  std::string name(int index) { return getname(index); }
  void name(int index, const std::string& value) { setname(index, value); }
  bool getQuickColour(int index, TColor& rgb, std::string& name, int& fillType, int& intensity);
  bool getQuickColour(int index, TColor& rgb, std::string& name, int& fillType);
  void refreshQuickList();
  std::string quickColourName(TColor colour, int fillType);
  void exportQuickColours(const std::string& filename);
  bool importQuickColours(const std::string& filename);

  std::unique_ptr<TQVini> ini;
  std::unique_ptr<TStringList> quick;

private:
  void clearQuick();
};

extern std::unique_ptr<TcolourLibrary> colourLibrary;

class TObject;
// The macro recorder and the function-key table of the services. Nothing in the program
// sets them; they start empty and whatever they hold is freed at program end.
extern std::unique_ptr<TObject> macrorec;
extern std::unique_ptr<TObject> fkeys;
