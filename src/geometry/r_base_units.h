// Tunits: the user's measurement units, their conversions and texts, grid references and
// neat numbers. Unit codes: lengths 0..79 (base metre), grid reference formats 80..87,
// areas 100..199 (base square metre), angles 200..207 (base degree), 250 objects; a code
// above 1000 means "per" the unit of code - 1000.
#pragma once
#include <cstdint>
#include <string>

// The unit choices.
class TunitsRec {
public:
  TunitsRec() { clear(); }
  virtual ~TunitsRec() = default;

  int32_t LinearUnits = 2;
  int32_t LinearDecPlaces = 3;
  int32_t PaperUnits = 4;
  int32_t FontUnits = 4;
  int32_t FontDecplaces = 2;
  int32_t PaperDecplaces = 2;
  int32_t AreaUnits = 102;
  int32_t areaDecPlaces = 2;
  int32_t angleUnits = 200;
  int32_t angleDecPlaces = 2;
  int32_t latlongUnits = 200;
  int32_t latlongDecPlaces = 6;
  int32_t altitudeUnits = 2;
  int32_t altitudeDecPlaces = 3;
  int32_t osdigits = 8;

  // the defaults
  void clear();
};

class Tunits : public TunitsRec {
public:
  Tunits();
  ~Tunits() override = default;

  int32_t defaultUnit = 0;           // the concrete unit the last automatic conversion chose
  bool wantdecplaces = false;        // the caller's decimals also hold for automatic kilometres
  bool fixedDecimal = true;          // lengths keep trailing zeros
  int32_t coordinateFormat = 0;      // format code of coordinate texts
  double customLengthFactor = 0;     // custom units per metre
  double customAreaFactor = 0;       // custom units per square metre
  std::string customLengthUnit;
  std::string customAreaUnit;

  // ---- names
  // the plural name as settings store it, untranslated; empty for codes not in the table
  std::string rawLongUnitsName(int32_t code) const;
  // -1000 for a name not known; "per x" gives the code of x plus 1000
  int32_t unitNameToCode(const std::string& name) const;

  // ---- conversions between a unit and its base
  double ToMetric(double value, int32_t code) const;
  // automatic codes (0, 50, 100, 150) first choose a concrete unit into defaultUnit
  double FromMetric(double value, int32_t code);
  double unitfactor(int32_t code) { return FromMetric(1, code); }
  bool isMetric(int32_t code) const { return code % 100 < 50; }
  bool LinearMetric() const { return LinearUnits >= 0 && LinearUnits <= 10; }
  // a neat unit (metres, kilometres or millimetres) and decimals for showing a length
  void appropriateLengthUnits(double metres, int32_t& code, int32_t& decimals) const;

  // ---- definition text: key=value lines of the choices that differ from the defaults
  std::string getdef() const;

  // ---- national grid references (formats 80..87)
  std::string OrdnanceSurveyStr(double x, double y, int32_t format) const;
  // true when the text is a reference; x, y the south-west corner of its cell
  bool OrdnanceSurveyToXY(const std::string& text, double& x, double& y) const;

  // ---- neat numbers
  // the smallest neat scale not below scale; roundUp -1 the one before, 1 the one after
  static double NeatScale(double scale, int roundUp = 0);
  static double NextNeatScale(double currentNeatScale, bool goingUp);
  static double NeatNumber(double number, int NeatOption);
  // grid spacing in metres whose drawn size at scale is at most maxmm, with subdivisions
  static double appropriateGrid(double scale, double maxmm, int32_t& subdivs);
  static double appropriateGrid(double scale, double maxmm) {
    int32_t subdivs;
    return appropriateGrid(scale, maxmm, subdivs);
  }
  static int32_t appropriateSubDivs(double step);
  int32_t appropriateDecPlaces(double scale, bool fine = false) const;
};
