// Custom point symbols: drawings composed of elements (lines, polygons, circles, ellipses,
// rectangles, texts, other symbols, bitmaps and metafiles) in the symbol's own coordinate
// space, their one-line definition text, and lists of symbols kept by code, such as the
// user's own list in "custom symbols.txt".
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TStringList;
class TQVini;
class TrawBitmap24;
class TMemoryStream;

// element kinds
constexpr int32_t elSymbol = 1, elLine = 2, elPolygon = 6, elText = 20, elCircle = 24, elRectangle = 25,
                  elEllipse = 27, elBitmap = 70, elMetafile = 71;

class TelementRec : public TObject {
public:
  TelementRec();
  ~TelementRec() override;
  const char* className() const override { return "TelementRec"; }
  const char* unitName() const override { return "r_Dra"; }
  TelementRec(const TelementRec&) = delete;
  TelementRec& operator=(const TelementRec&) = delete;

  int32_t obType = 0;
  bool transparent = false, bold = false, italic = false;
  bool selected = false;          // an editing mark; not part of the text form
  int32_t symbol = 0;             // the code a symbol element draws
  TColor colour = -1;
  int32_t anchorx = -100, anchory = -100;
  TColor fillColour = -1;
  double cx = 0, cy = 0;
  double radius = 0;
  double linewidth = 2.5;         // for texts the font height
  double width = 0, height = 0;
  std::string textstr, fontname;
  Txyvalues xy;
  std::unique_ptr<TrawBitmap24> bm;
  // Linux has no metafile format: a metafile element keeps the bytes it was given
  std::unique_ptr<TMemoryStream> emf;
  std::string emfDef;

  // copies every field but selected, with copies of the points, bitmap and metafile
  void assign(const TelementRec& source);
  void setProperty(const std::string& key, const std::string& value);
  // the element's part of a definition text, starting with ';'; empty when it has none
  std::string getdef();
};

class TsymbolElements : public TObject {
public:
  // an empty symbol with a new random code
  TsymbolElements();
  ~TsymbolElements() override;
  const char* className() const override { return "TsymbolElements"; }
  const char* unitName() const override { return "r_Dra"; }
  TsymbolElements(const TsymbolElements&) = delete;
  TsymbolElements& operator=(const TsymbolElements&) = delete;

  std::vector<std::unique_ptr<TelementRec>> a;
  double insertx = 0, inserty = 0;
  std::string name;
  int32_t code = 0;

  void clear();
  // copies name, insertion point and elements; the code is left at 0
  void assign(const TsymbolElements& source);
  int add();
  void deleteAt(int index);
  void swap(int i, int j);
  int indexof(const TelementRec* element) const;
  TelementRec* getitem(int index) const { return a.at(static_cast<size_t>(index)).get(); }
  int getcount() const { return static_cast<int>(a.size()); }
  int count() const { return getcount(); }
  void setcount(int n);
  bool getHasLines() const;

  std::string getdef();
  void setdef(const std::string& text);
};

// A list of custom symbols, one line per symbol: code, "=" and definition text. Lines are
// parsed on first use. A list with a file saves itself back when freed if it changed.
class TcustomSymbols : public TObject {
public:
  // the user's list: "custom symbols.txt" in the configuration folder
  TcustomSymbols();
  // a list read from an ini file of symbols or a text file of lines
  explicit TcustomSymbols(const std::string& filename);
  // an empty list without a file
  static std::unique_ptr<TcustomSymbols> createEmpty();
  ~TcustomSymbols() override;
  const char* className() const override { return "TcustomSymbols"; }
  const char* unitName() const override { return "r_Dra"; }
  TcustomSymbols(const TcustomSymbols&) = delete;
  TcustomSymbols& operator=(const TcustomSymbols&) = delete;

  TsymbolElements* se = nullptr;   // the definition getItem parsed last; held by the list
  std::string fname;
  bool changed = false;
  bool readonly = false;

private:
  struct Line {
    std::string text;
    std::unique_ptr<TsymbolElements> parsed;   // made from the text when first asked for
  };
  // one line per symbol: code, "=" and definition
  std::vector<Line> list;
  // the code of each line as text, in the order of list
  std::vector<std::string> names;
  // The user's list: each symbol's line as it was read, by code. Another copy of the program
  // keeps the same file; at its close the list takes in what that copy saved meanwhile.
  bool sharedFile_ = false;
  std::map<std::string, std::string> read_;
  void takeInOthersSymbols();

public:
  int getcount() const { return static_cast<int>(list.size()); }
  int count() const { return getcount(); }
  const std::string& line(int index) const { return list.at(static_cast<size_t>(index)).text; }
  const std::string& name(int index) const { return names.at(static_cast<size_t>(index)); }

  // true when code is a custom code; otherwise code becomes a new random one
  static bool checkCode(int32_t& code);

  void loadFromTextFile(const std::string& filename);
  void loadFromFile(const std::string& filename);
  void loadfromini(TQVini& ini);
  void addfromini(TQVini& ini);
  void savetoIni(TQVini& ini);
  void saveToFile(const std::string& filename);

  TsymbolElements* getItem(int index);
  TsymbolElements* find(int32_t code);
  TsymbolElements* FindOrAdd(int32_t code);
  bool exists(int32_t code) const;
  int indexOf(const TsymbolElements* definition) const;

  bool add(const std::string& name, const std::string& definition);
  int add(const std::string& definition);
  int32_t insert(int index, const std::string& definition);
  void add(const TsymbolElements& definition);
  void append(TcustomSymbols& other);
  TsymbolElements* New();
  void deleteAt(int index);
  void swap(int a, int b);
  int copy(TcustomSymbols& source, int32_t code);
  void update(int32_t code);
  void update(TsymbolElements* definition);
  void update();
  void clear();
  void doChange() { changed = true; }

private:
  TcustomSymbols(int);   // the empty list
  void addLine(const std::string& text, const std::string& code);
  // line and code taken out together
  void removeLine(int index);
  TsymbolElements* parse(int index);
  void saveOnClose();
};

// the user's list, made on first use; freed at program end (saving itself when changed)
extern std::unique_ptr<TcustomSymbols> customSymbols;
TcustomSymbols& theCustomSymbols();
// a new random custom code: 1,000,000 plus a number below 2,000,000,000
int32_t newSymbolCode(bool reseed);
