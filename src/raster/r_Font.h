// The font manager: the installed fonts with their ids, the sans-serif font of the user
// interface, and the proportions of each font measured once against Arial.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TStringList;
class TCanvas;
class TDIBSection;

// The measurements of one font, per point of font size.
struct TfontRec {
  double top = 0;           // top of the capital "A" below the top of the text cell, reference pixels
  double baseline = 0;      // bottom of the capital "A" below the top of the cell, reference pixels
  double pttomm = 0;        // height of the capital "A" in millimetres
  double pttommLower = 0;   // height of the lower-case "m" in millimetres
  double height = 1;        // the font factor: Arial's capital height over this font's
};

class TfontMan {
public:
  TfontMan();
  virtual ~TfontMan();
  TfontMan(const TfontMan&) = delete;
  TfontMan& operator=(const TfontMan&) = delete;

  const TStringList& fonts() const { return *ffonts; }
  const std::string& SansSerif() const { return fsans; }

  static int32_t fontIdOf(const std::string& name);
  int32_t fontID(const std::string& fontname) const;
  std::string getFontName(const std::string& name) const;
  bool installed(const std::string& name) const;

  double fontfactor(const std::string& fontname, double& topgap, double& pttommLower, double& pttomm,
                    double& baseline);
  double fontfactor(const std::string& fontname, double& topgap);
  double fontfactor(const std::string& fontname);
  // the text from x, vertically centred on the integer mean of y1 and y2
  void VCentredText(TCanvas& canvas, int x, const std::string& text, int y1, int y2);

  int dpi = 96;
  bool opaque = false;
  bool includeLowerHt = false;
  int32_t arialID = 0;
  bool antiAlias = true;

private:
  TfontRec measure(const std::string& fontname);
  std::unique_ptr<TStringList> ffonts;
  std::vector<int32_t> ffontId;
  std::vector<std::unique_ptr<TfontRec>> recs_;      // owned measurements, one per listed font
  std::string fsans;
  std::unique_ptr<TDIBSection> refbm;
};

extern std::unique_ptr<TfontMan> fontman;
