// Tunits: the user's measurement units, their conversions and texts, grid references and
// neat numbers. Unit codes: lengths 0..79 (base metre), grid reference formats 80..87,
// areas 100..199 (base square metre), angles 200..207 (base degree), 250 objects; a code
// above 1000 means "per" the unit of code - 1000.
#pragma once
#include "services/r_base.h"

#include <cstdint>
#include <string>

class TQVini;
class TStringList;

// The unit choices.
class TunitsRec : public TObject {
public:
  TunitsRec() { clear(); }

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

  int32_t defaultUnit = 0;           // the concrete unit the last automatic conversion chose
  bool changed = false;              // declared, never read or written
  bool wantdecplaces = false;        // the caller's decimals also hold for automatic kilometres
  bool fixedDecimal = true;          // lengths keep trailing zeros
  int32_t coordinateOption = 0;      // declared, never read or written
  int32_t coordinateFormat = 0;      // format code of coordinate texts
  bool coordinateXplus = false, coordinateYplus = false, isUK = false, showTapeAngle = false;   // never read or written
  double customLengthFactor = 0;     // custom units per metre
  double customAreaFactor = 0;       // custom units per square metre
  std::string customLengthUnit;
  std::string customAreaUnit;

  // ---- names; unit words pass through the wording service with the group "units"
  std::string shortUnitName(int32_t code) const;
  // the singular name; empty for codes not in the table and for grid reference formats
  std::string LongUnitName(int32_t code) const;
  // the plural name as settings store it, untranslated; empty for codes not in the table
  std::string rawLongUnitsName(int32_t code) const;
  // the plural name; above 1000 "per " and the singular name of code - 1000
  std::string LongUnitsName(int32_t code) const;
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

  std::string LinearUnitStr() const { return shortUnitName(LinearUnits); }
  std::string PaperUnitStr() const { return shortUnitName(PaperUnits); }
  std::string fontUnitStr() const { return shortUnitName(FontUnits); }
  // a number typed by the user in the unit of its kind, in the base unit; 0 when no number
  double LinearValue(const std::string& text) const;
  double AreaValue(const std::string& text) const;
  double PaperValue(const std::string& text) const;
  double FontValue(const std::string& text) const;

  // ---- definition text: key=value lines of the choices that differ from the defaults
  std::string getdef() const;
  void setdef(const std::string& definition);
  // the section "units" of an ini file
  void loadFromIni(TQVini& ini);
  void saveToIni(TQVini& ini) const;
  void saveToList(TStringList& list) const;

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

  // ---- texts in the user's units, with the separators of the services object
  std::string commaize(const std::string& text) const;
  std::string scalestr(double scale) const;
  std::string simplelengthStrEx(double value, int32_t decplaces) const;
  std::string simpleareaStrEx(double value, int32_t decplaces) const;
  // a length in metres in any length unit
  std::string LengthStrEx(double value, int32_t decPlaces, int32_t linearUnits, bool withunits);
  std::string LengthStrEx(double value, int32_t decPlaces, bool withUnits) {
    return LengthStrEx(value, decPlaces, LinearUnits, withUnits);
  }
  std::string LengthStr(double value, bool withUnits) { return LengthStrEx(value, LinearDecPlaces, LinearUnits, withUnits); }
  // LengthStr without superfluous zeros
  std::string LengthStrLeast(double value, bool withUnits);
  std::string areaStrEx(double value, int32_t decplaces, bool withUnits) const;
  std::string areaStr(double value, bool withUnits) const { return areaStrEx(value, areaDecPlaces, withUnits); }
  // an angle in degrees in any angle unit
  std::string anglestr(double value, int32_t decplaces, bool withUnits, int32_t angleUnitsCode) const;
  std::string angleStr(double value, int32_t decplaces, bool withUnits) const {
    return anglestr(value, decplaces, withUnits, angleUnits);
  }
  std::string anglestr(double value, bool withUnits) const { return anglestr(value, angleDecPlaces, withUnits, angleUnits); }
  std::string EastWestStr(double value, int32_t latLongUnits, int32_t decplaces, bool longformat);
  std::string EastWestStr(double value) { return EastWestStr(value, latlongUnits, latlongDecPlaces, false); }
  std::string EastWestStr(double value, int32_t decplaces) { return EastWestStr(value, latlongUnits, decplaces, false); }
  std::string NorthSouthStr(double value, int32_t latLongUnits, int32_t decplaces, bool longformat);
  std::string NorthSouthStr(double value) { return NorthSouthStr(value, latlongUnits, latlongDecPlaces, false); }
  std::string NorthSouthStr(double value, int32_t decplaces) {
    return NorthSouthStr(value, latlongUnits, decplaces, false);
  }
  std::string altitudeStr(double value, bool withunits) {
    return LengthStrEx(value, altitudeDecPlaces, altitudeUnits, withunits);
  }
  std::string altitudeStr(double value, int32_t decplaces, bool withunits) {
    return LengthStrEx(value, decplaces, altitudeUnits, withunits);
  }
  // a coordinate pair in a format: grid references (80 .. 87), latitude and longitude
  // (200 .. 202) or lengths (anything else)
  std::string CoordStr(double x, double y, double scale, int32_t format, bool withunits, int32_t decplaces);
  std::string CoordStr(double x, double y, double scale, int32_t format, bool withunits) {
    return CoordStr(x, y, scale, format, withunits, 0);
  }
  std::string CoordStr(double x, double y, int32_t format, bool withunits) { return CoordStr(x, y, 0.0, format, withunits, 0); }
  std::string CoordStr(double x, double y, bool withunits = true) { return CoordStr(x, y, 0.0, coordinateFormat, withunits, 0); }
  std::string CoordStr(double x, double y, int32_t decplaces);
  std::string LinearDim(double metres) { return LinearDim(metres, LinearDecPlaces, false); }
  std::string LinearDim(double metres, int32_t decplaces) { return LinearDim(metres, decplaces, false); }
  std::string LinearDim(double metres, int32_t decplaces, bool trim);
  std::string PaperDim(double metres) { return LengthStrEx(metres, PaperDecplaces, PaperUnits, false); }
  std::string FontDim(double metres) { return LengthStrEx(metres, FontDecplaces, FontUnits, false); }
  std::string AppropriateLinearDim(double metres, int32_t decplaces, bool withUnits);
  std::string AppropriateAreaDim(double squareMetres, int32_t decplaces, bool withUnits);
  std::string imperialDim(double) const { return std::string(); }

private:
  std::string word(const std::string& w) const;
  std::string unitText(const std::string& number, const std::string& unit, bool withUnits) const;
  char decimalSeparator() const;
  char thousandsSeparator() const;
  std::string toStr(int32_t decplaces, double value) const;
  std::string toString(int32_t most, double value) const;
};
