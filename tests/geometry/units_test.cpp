/*
 * Checks the numeric side of Tunits: default settings, unit names and codes, conversion to and
 * from metric, Ordnance Survey grid references, and the rounding of scales, grids and decimals to
 * neat values. Unit codes are grouped by hundreds, with lengths below 100, areas from 100 and
 * angles from 200; within a group the metric codes lie below 50, and adding 1000 means "per" that
 * unit. Codes 0, 50, 100 and 150 ask for an automatic choice, which the conversion leaves in
 * defaultUnit for the caller to read.
 */
#include "geometry/r_base_units.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Units, Defaults) {
  Tunits units;
  EXPECT_EQ(units.LinearUnits, 2);
  EXPECT_EQ(units.LinearDecPlaces, 3);
  EXPECT_EQ(units.AreaUnits, 102);
  EXPECT_EQ(units.areaDecPlaces, 2);
  EXPECT_EQ(units.angleUnits, 200);
  EXPECT_EQ(units.latlongUnits, 200);
  EXPECT_EQ(units.angleDecPlaces, 2);
  EXPECT_EQ(units.latlongDecPlaces, 6);
  EXPECT_EQ(units.PaperUnits, 4);
  EXPECT_EQ(units.FontUnits, 4);
  EXPECT_EQ(units.altitudeUnits, 2);
  EXPECT_EQ(units.altitudeDecPlaces, 3);
  EXPECT_EQ(units.osdigits, 8);
  EXPECT_TRUE(units.fixedDecimal);
  EXPECT_EQ(units.coordinateFormat, 0);
  // getdef lists just the settings that differ from their defaults, so an untouched object gives
  // an empty text.
  EXPECT_EQ(units.getdef(), "");
  units.AreaUnits = 152;
  units.LinearDecPlaces = 1;
  // The order is fixed and not that of the assignments: the area unit was changed first but is
  // written last.
  EXPECT_EQ(units.getdef(), "linear places=1\narea=acres");
}

TEST(Units, NamesToCodes) {
  Tunits units;
  // An empty name means metres, but an unknown one gives -1000. The singular "metre" is unknown by
  // itself and is accepted after "per ", which adds 1000; hence "per furlong" comes out as -1000 +
  // 1000 = 0, the same number as automatic lengths. A leading "Linear:" and outer blanks are
  // dropped, yet "Linear:" with nothing after it is an error, not metres.
  struct Case {
    const char* name;
    int code;
  } cases[] = {{"", 2},           {"M", 2},           {"Metres", 2},
               {"metre", -1000},  {"Linear: Hectares ", 102}, {"per metre", 1002},
               {"per foot", 1053}, {"per square foot", 1154}, {"per furlong", 0},
               {"per hectare", 1102}, {"chains", 63}, {"US Survey Feet", 62},
               {"'", 53},         {"\"", 54},         {"none", 250},
               {"Linear:", -1000}};
  for (const auto& c : cases) EXPECT_EQ(units.unitNameToCode(c.name), c.code) << c.name;
  // every plural name reads back to its code
  for (int code : {0, 1, 3, 7, 50, 51, 56, 61, 62, 80, 84, 100, 101, 107, 150, 156, 200, 202, 203, 206, 207, 250})
    EXPECT_EQ(units.unitNameToCode(units.rawLongUnitsName(code)), code) << code;
  EXPECT_EQ(units.rawLongUnitsName(80), "uk national grid - km");
  EXPECT_EQ(units.rawLongUnitsName(202), "degrees, minutes and seconds");
  EXPECT_EQ(units.rawLongUnitsName(8), "");
  // custom names read back whatever their case, also after "per "
  units.customLengthUnit = "Paces";
  units.customAreaUnit = "Fields";
  EXPECT_EQ(units.unitNameToCode("Paces"), 79);
  // The singular is derived from the custom plural: "pace" matches "Paces", and 79 + 1000 gives
  // 1079.
  EXPECT_EQ(units.unitNameToCode("per pace"), 1079);
  EXPECT_EQ(units.unitNameToCode("FIELDS"), 199);
}

TEST(Units, ConversionsAndAutomaticChoice) {
  Tunits units;
  EXPECT_DOUBLE_EQ(units.ToMetric(1, 63), 20.1168);
  EXPECT_DOUBLE_EQ(units.ToMetric(3, 56), 0.9144);
  // Angles have degrees as their base, so one radian becomes 57.29... and 400 grads become 360.
  EXPECT_DOUBLE_EQ(units.ToMetric(1, 203), 57.29577951308232);
  EXPECT_DOUBLE_EQ(units.ToMetric(400, 206), 360);
  EXPECT_DOUBLE_EQ(units.FromMetric(1, 107), 1e18);
  EXPECT_EQ(units.ToMetric(7, 2), 7);
  // An unknown code passes the value through unchanged instead of failing.
  EXPECT_EQ(units.ToMetric(7, 999), 7);
  EXPECT_EQ(units.FromMetric(7, 84), 7);
  EXPECT_EQ(units.FromMetric(7, 79), 0);   // no custom factor set

  // automatic codes: value in, expected code and converted value
  struct Case {
    // The rows sit on both sides of the switching points. Metres give way to kilometres at exactly
    // 1000. Yards give way to miles between 1924.75 and 1924.7594 m, about 1.196 miles, so 1800 m
    // is still in yards although it exceeds a mile; inches give way to feet at about 1.196 ft.
    // Zero selects no unit and leaves code 0.
    double value;
    int code, chosen;
    double result;
  } cases[] = {
      {999.999, 0, 2, 999.999}, {1000, 0, 1, 1},        {0.5, 0, 4, 500},        {0, 0, 0, 0},
      {1e-12, 0, 7, 1},         {9999.9, 100, 103, 9999.9}, {1e4, 100, 102, 1},  {1e-7, 100, 106, 1e5},
      {1e6, 100, 101, 1},       {1800, 50, 52, 1800 / 0.9144}, {1924.7594050743658, 50, 51, 1924.7594050743658 / 1609.344},
      {1924.75, 50, 52, 1924.75 / 0.9144}, {0.3645, 50, 54, 0.3645 * 36 / 0.9144},
      {0.3646, 50, 53, 0.3646 * 3 / 0.9144}, {5000, 150, 153, 5000 / 0.83612736},
      {1e4, 150, 152, 1e4 / (4840 * 0.83612736)}};
  for (const auto& c : cases) {
    // Reset before each conversion, so that a choice left by the previous row cannot satisfy the
    // check.
    units.defaultUnit = -1;
    EXPECT_DOUBLE_EQ(units.FromMetric(c.value, c.code), c.result) << c.value << " " << c.code;
    EXPECT_EQ(units.defaultUnit, c.chosen) << c.value << " " << c.code;
  }

  // units per base unit, and the metric tests (angles count as metric: code mod 100 below 50)
  EXPECT_DOUBLE_EQ(units.unitfactor(52), 1 / 0.9144);
  EXPECT_DOUBLE_EQ(units.unitfactor(102), 1e-4);
  EXPECT_EQ(units.unitfactor(0), 1);   // automatic: one metre is shown in metres
  // unitfactor records its choice as well: the loop above ended with 152 here.
  EXPECT_EQ(units.defaultUnit, 2);
  for (int code : {0, 2, 7, 102, 200, 203}) EXPECT_TRUE(units.isMetric(code)) << code;
  for (int code : {50, 52, 63, 152, 250}) EXPECT_FALSE(units.isMetric(code)) << code;
  EXPECT_TRUE(units.LinearMetric());
  EXPECT_EQ(units.fontUnitStr(), "mm");
  units.LinearUnits = 52;
  units.FontUnits = 55;
  EXPECT_FALSE(units.LinearMetric());
  EXPECT_EQ(units.fontUnitStr(), "pt");
}

TEST(Units, GridReferencesBothWays) {
  Tunits units;
  const double x = 412345, y = 298765;
  // Formats 80 to 83 write 2 to 5 digits per axis, and 85 to 87 repeat 81 to 83 with blanks. For
  // x, 412345 lies 12345 m into its square: format 81 rounds 123.45 to 123, while 98765 gives
  // 987.65 and so 988. Format 84 has no letters, just the hundreds and tens digits of each axis,
  // 34 and 76.
  struct Out {
    int format;
    const char* text;
  } outs[] = {{83, "SP1234598765"}, {81, "SP123988"}, {80, "SP1299"}, {82, "SP12349876"},
              {85, "SP 123 988"},   {86, "SP 1234 9876"}, {87, "SP 12345 98765"}, {84, "3476"}};
  for (const auto& o : outs) EXPECT_EQ(units.OrdnanceSurveyStr(x, y, o.format), o.text) << o.format;
  EXPECT_EQ(units.OrdnanceSurveyStr(550000, 550000, 83), "OV5000050000");
  // the offsets are rounded to the nearest cell, halves to even: a run that rounds up to the
  // next power of ten keeps its extra digit, and the letters are not carried
  EXPECT_EQ(units.OrdnanceSurveyStr(99999.6, 0, 83), "SV10000000000");
  // 99.6 km rounds to 100 while 50 km stays "50", so the text has five digits, no longer an equal
  // number for each axis.
  EXPECT_EQ(units.OrdnanceSurveyStr(99600, 50000, 80), "SV10050");
  EXPECT_EQ(units.OrdnanceSurveyStr(651409.903, 313177.270, 83), "TG5141013177");
  EXPECT_EQ(units.OrdnanceSurveyStr(412399.99, 298799.5, 81), "SP124988");
  EXPECT_EQ(units.OrdnanceSurveyStr(412250, 298350, 81), "SP122984");   // 122.5 and 983.5 to even
  EXPECT_EQ(units.OrdnanceSurveyStr(0, 1200000, 81), "HL000000");   // 200 km into H
  EXPECT_EQ(units.OrdnanceSurveyStr(500000, 0, 80), "TV0000");            // square edge
  EXPECT_EQ(units.OrdnanceSurveyStr(499999, 499999, 83), "SE9999999999");

  // Blanks and letter case are ignored and the characters after the letters are halved; an odd
  // last one is dropped, so SU12345 reads as SU1234. A half that is no clean number counts by its
  // leading whole digits: "12x" is 12 hundreds of metres, 1200, and ".5x" is 0. A plain "1.5" is
  // taken whole, giving 150. One, two or twelve digits are refused, ten are accepted.
  struct In {
    const char* text;
    bool ok;
    double x, y;
  } ins[] = {
      {"su 123 456", true, 412300, 145600},  {"SU1234", true, 412000, 134000},
      {"SU12345", true, 412000, 134000},     {"SU1", false, 0, 0},
      {"SU123456789012", false, 0, 0},       {"   ", false, 0, 0},
      {"", false, 0, 0},                     {"SI1234", true, 12000, 34000},
      {"SU12x456", true, 401200, 145600},    {"SU1.5456", true, 400150, 145600},
      {"SU.5x.5x", true, 400000, 100000},    {"SU1.5x4567", true, 400010, 145670},
      {"OV1234", false, 0, 0},               // O and J are no first letters of a reference
      {"JA1234", false, 0, 0},               {"OB 5000 5000", false, 0, 0},
      {"SP1234598765", true, 412345, 298765}, {"HV00", false, 0, 0},
      {"TV0000", true, 500000, 0},
      {"NZ 99 99", true, 499000, 599000},    {"hp1010", true, 410000, 1210000},
  };
  for (const auto& c : ins) {
    // The outputs are compared on success alone; nothing is promised about them after a refusal.
    double rx = -1, ry = -1;
    EXPECT_EQ(units.OrdnanceSurveyToXY(c.text, rx, ry), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(rx, c.x) << c.text;
      EXPECT_EQ(ry, c.y) << c.text;
    }
  }
  // a written reference reads back to the corner of the cell nearest the point, in the squares
  // whose first letter the reader knows
  const double points[][2] = {{412345.7, 298765.2}, {651409.903, 313177.270}, {0.4, 1200000.8}, {250321.4, 740599.6}};
  for (const auto& p : points)
    for (int format : {80, 81, 82, 83, 85, 86, 87}) {
      // Cell size in metres for each format; the spaced forms share the size of their unspaced
      // twins.
      const double cell =
          format == 80 ? 1000 : (format == 81 || format == 85) ? 100 : (format == 82 || format == 86) ? 10 : 1;
      const std::string ref = units.OrdnanceSurveyStr(p[0], p[1], format);
      double rx = -1, ry = -1;
      ASSERT_TRUE(units.OrdnanceSurveyToXY(ref, rx, ry)) << ref;
      // nearbyint rounds halves to even in the default rounding mode, as the writer does. With
      // 1000 m cells 298765.2 reads back as 299000, so the corner can lie beyond the point.
      EXPECT_EQ(rx, std::nearbyint(p[0] / cell) * cell) << ref;
      EXPECT_EQ(ry, std::nearbyint(p[1] / cell) * cell) << ref;
    }
}

TEST(Units, NeatNumbers) {
  EXPECT_EQ(Tunits::NeatScale(2400), 2500);
  EXPECT_EQ(Tunits::NeatScale(2500), 2500);
  // Rounding goes up, not to the nearest: 10001 becomes 12500, and 9450 becomes 10000 although
  // 9000 is nearer.
  EXPECT_EQ(Tunits::NeatScale(10001), 12500);
  EXPECT_EQ(Tunits::NeatScale(0.0005), 0.001);
  // The second argument moves one step from the neat value: 2400 gives 2500, whose neighbours are
  // 3000 and 2000.
  EXPECT_EQ(Tunits::NeatScale(2400, 1), 3000);
  EXPECT_EQ(Tunits::NeatScale(2400, -1), 2000);
  EXPECT_EQ(Tunits::NeatScale(9450), 10000);

  // The step is taken even from a value that is already neat, and its size changes at a power of
  // ten: 10 goes up by 2.5, 1 goes down by 0.1.
  EXPECT_DOUBLE_EQ(Tunits::NextNeatScale(7.5, true), 8);
  EXPECT_DOUBLE_EQ(Tunits::NextNeatScale(9, true), 10);
  EXPECT_DOUBLE_EQ(Tunits::NextNeatScale(10, true), 12.5);
  EXPECT_DOUBLE_EQ(Tunits::NextNeatScale(1.25, false), 1);
  EXPECT_DOUBLE_EQ(Tunits::NextNeatScale(1, false), 0.9);

  EXPECT_DOUBLE_EQ(Tunits::NeatNumber(0.03, 2), 0.05);
  EXPECT_DOUBLE_EQ(Tunits::NeatNumber(0.06, 2), 0.1);
  EXPECT_DOUBLE_EQ(Tunits::NeatNumber(3, 3), 2.5);
  EXPECT_DOUBLE_EQ(Tunits::NeatNumber(3, 4), 2.5);
  EXPECT_DOUBLE_EQ(Tunits::NeatNumber(700, 1), 750);
  // A mode that is not known gives 0.001, not the number passed in.
  EXPECT_DOUBLE_EQ(Tunits::NeatNumber(700, 9), 0.001);

  int32_t subdivs = 0;
  // The second argument is the spacing on paper in millimetres: 500 m at 1:25000 is 20 mm, as are
  // 200 m at 1:10000 and 1000 m at 1:50000.
  EXPECT_EQ(Tunits::appropriateGrid(25000, 20, subdivs), 500);
  EXPECT_EQ(subdivs, 5);
  EXPECT_EQ(Tunits::appropriateGrid(10000, 20, subdivs), 200);
  EXPECT_EQ(subdivs, 4);
  EXPECT_EQ(Tunits::appropriateGrid(50000, 20, subdivs), 1000);
  EXPECT_EQ(subdivs, 10);
  EXPECT_EQ(Tunits::appropriateGrid(50000, -1, subdivs) >= 0, true);   // ends even when nothing fits
  EXPECT_EQ(Tunits::appropriateGrid(10000, 20), 200);   // the spacing alone

  // The parts should be round themselves: 0.25 splits into five of 0.05 and 3000 into three of
  // 1000, while 7 is left whole.
  EXPECT_EQ(Tunits::appropriateSubDivs(0.25), 5);
  EXPECT_EQ(Tunits::appropriateSubDivs(3000), 3);
  EXPECT_EQ(Tunits::appropriateSubDivs(7), 1);

  Tunits units;
  EXPECT_EQ(units.appropriateDecPlaces(50, false), 2);
  units.LinearUnits = 1;
  // A kilometre is 1000 metres, so the same precision needs three more decimals, 2 + 3 = 5.
  // Millimetres would need 2 - 3, and the count stops at 0.
  EXPECT_EQ(units.appropriateDecPlaces(50), 5);
  units.LinearUnits = 4;
  EXPECT_EQ(units.appropriateDecPlaces(50), 0);
  units.LinearUnits = 0;
  EXPECT_EQ(units.appropriateDecPlaces(50000, true), 3);

  int32_t code, dec;
  units.appropriateLengthUnits(25, code, dec);
  EXPECT_EQ(code, 2);
  EXPECT_EQ(dec, 2);
  units.appropriateLengthUnits(75000, code, dec);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(dec, 1);
  units.appropriateLengthUnits(0.07, code, dec);
  EXPECT_EQ(code, 4);
  EXPECT_EQ(dec, 1);
}
