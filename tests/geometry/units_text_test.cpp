/*
 * Checks the texts Tunits makes and reads: unit names, definition strings and ini sections,
 * grouped numbers and scales, lengths, areas, angles and coordinates. The fixture gives each test
 * a fresh Tunits and switches the shared os object to UK separators, putting the old setting back
 * afterwards. Within a test the one Tunits is changed step by step, so later expectations depend
 * on the settings made above them. Several checks confirm that a formatting call with its own unit
 * or decimals leaves the stored settings alone.
 */
#include "geometry/r_base_units.h"
#include "platform/p_strings.h"
#include "services/r_base.h"
#include "services/r_base_ini.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {
// UTF-8 bytes written as escapes, so the expected texts do not depend on the encoding of the
// source file.
const std::string deg = "\xC2\xB0";
const std::string sq = "\xC2\xB2";
const std::string q = "\"";

class UnitTexts : public ::testing::Test {
protected:
  void SetUp() override {
    saved = os->UKformatDecimals;
    os->UKformatDecimals = true;   // '.' and ',' whatever the machine's locale
  }
  // Runs even when an ASSERT has left the test early, so the shared flag does not leak into other
  // tests.
  void TearDown() override { os->UKformatDecimals = saved; }
  bool saved = false;
  Tunits u;
};
}  // namespace

TEST_F(UnitTexts, Names) {
  EXPECT_EQ(u.shortUnitName(53), "ft");
  EXPECT_EQ(u.shortUnitName(62), "survey ft");
  EXPECT_EQ(u.shortUnitName(58), "miles and yards");
  EXPECT_EQ(u.shortUnitName(202), "degrees, minutes, and seconds");
  EXPECT_EQ(u.shortUnitName(200), deg);
  EXPECT_EQ(u.shortUnitName(102), "ha");
  EXPECT_EQ(u.LongUnitsName(1002), "per metre");
  // Code 80 has a raw long name, but neither this form nor LongUnitName below shows it; both
  // return an empty text.
  EXPECT_EQ(u.LongUnitsName(1080), "");
  EXPECT_EQ(u.LongUnitsName(52), "yards");
  EXPECT_EQ(u.LongUnitName(80), "");
  EXPECT_EQ(u.LongUnitName(1), "Kilometre");
  EXPECT_EQ(u.LongUnitName(999), "");
  EXPECT_EQ(u.LinearUnitStr(), "m");
  EXPECT_EQ(u.PaperUnitStr(), "mm");
  EXPECT_DOUBLE_EQ(u.LinearValue("12.5"), 12.5);
  // Input is read in the current unit and returned in metres or square metres: 2 hectares are
  // 20000.
  EXPECT_DOUBLE_EQ(u.AreaValue("2"), 20000);
  EXPECT_DOUBLE_EQ(u.PaperValue("3"), 0.003);
  // Unreadable text gives 0, so a caller cannot tell it from an entered zero.
  EXPECT_EQ(u.LinearValue("abc"), 0);
  // font sizes are read in their own unit, millimetres at first, and follow a change of it
  EXPECT_DOUBLE_EQ(u.FontValue("4"), 0.004);
  EXPECT_EQ(u.FontValue("big"), 0);
  u.FontUnits = 2;
  EXPECT_DOUBLE_EQ(u.FontValue("4"), 4);
  u.FontUnits = 4;
}

TEST_F(UnitTexts, DefinitionsAndIniSections) {
  // An empty unit falls back to metres, but decimals that are no number become 0, not the default
  // 3. That is why getdef below lists "linear places=0" and leaves the linear unit out.
  u.setdef("linear=\nlinear places=x\narea=acres\nangle places=4");
  EXPECT_EQ(u.LinearUnits, 2);
  EXPECT_EQ(u.LinearDecPlaces, 0);
  EXPECT_EQ(u.AreaUnits, 152);
  EXPECT_EQ(u.angleDecPlaces, 4);
  EXPECT_TRUE(u.fixedDecimal);
  EXPECT_EQ(u.getdef(), "linear places=0\narea=acres\nangle places=4");
  Tunits back;
  back.setdef(u.getdef());
  EXPECT_EQ(back.getdef(), u.getdef());
  // setdef starts from the defaults each time: an empty definition clears the acres taken over
  // just before.
  back.setdef("");
  EXPECT_EQ(back.getdef(), "");

  TStringList lines;
  u.saveToList(lines);
  // One heading, fifteen settings and a closing blank line. Unlike getdef, this form also writes
  // settings that still have their default value.
  ASSERT_EQ(lines.count(), 17);
  EXPECT_EQ(lines[0], "[units]");
  EXPECT_EQ(lines[1], "linear=metres");
  EXPECT_EQ(lines[3], "area=acres");
  EXPECT_EQ(lines[15], "OS digits=8");
  EXPECT_EQ(lines[16], "");

  auto ini = TQVini::createEmpty();
  u.saveToIni(*ini);
  Tunits read;
  read.loadFromIni(*ini);
  EXPECT_EQ(read.getdef(), u.getdef());
  auto empty = TQVini::createEmpty();
  // Loading from an ini without the section resets the object; the values read just before do not
  // survive.
  read.loadFromIni(*empty);
  EXPECT_EQ(read.getdef(), "");
}

TEST_F(UnitTexts, NumbersAndScales) {
  // A minus sign does not count as a digit when grouping, so "-12" stays whole, and the digits
  // after the point are left ungrouped.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"1234567.891", "1,234,567.891"}, {"-1234", "-1,234"}, {"999", "999"},
               {"-12", "-12"},                   {"0.12345", "0.12345"}, {"12", "12"}};
  for (const auto& c : cases) EXPECT_EQ(u.commaize(c.in), c.out) << c.in;
  EXPECT_EQ(u.scalestr(0.25), "1: 0.25");
  EXPECT_EQ(u.scalestr(2.5), "1: 2.5");
  EXPECT_EQ(u.scalestr(1250), "1: 1,250");
  // Scales are rounded to two decimals and trailing zeros are dropped, as 2.5 and 1,250 above
  // show.
  EXPECT_EQ(u.scalestr(12.3456), "1: 12.35");
  EXPECT_EQ(u.scalestr(25000), "1: 25,000");
  EXPECT_EQ(u.scalestr(1.5), "1: 1.5");
}

TEST_F(UnitTexts, Lengths) {
  EXPECT_EQ(u.LengthStrEx(1234.5, 3, true), "1,234.500 m");
  EXPECT_EQ(u.LengthStrEx(-2, 1, false), "-2.0");
  // With an automatic code the number of decimals passed in gives way to one that suits the size:
  // 1500 m with 1 asked for is "1.500 km", and 250000 m has none. Zero gives an empty text.
  // Compound units split the value: 1.5 m is 4.9213 ft, thus 4 ft and 0.9213 * 12 = 11.06 inches;
  // 2000 m is 2187 yards, thus 1 mile and 427.
  struct Case {
    double metres;
    int code, places;
    std::string text;
  } cases[] = {
      {999.9, 0, 1, "999.9 m"},       {1500, 0, 1, "1.500 km"},        {250000, 0, 1, "250 km"},
      {0.0025, 0, 1, "2.5 mm"},        {0, 0, 1, ""},                   {1000, 50, 2, "1,093.61 yds"},
      {10, 50, 2, "32.81 ft"},         {0.2, 50, 1, "7.9 " + q},         {1.5, 56, 2, "4 ft 11.06 " + q},
      {2000, 58, 0, "1 miles 427 yd"}, {1.5, 57, 1, "1 yd 23.1" + q},   {1, 53, 2, "3.28 ft"},
      {20.1168, 63, 1, "1.0 chains"},  {1609.344, 60, 1, "1 miles 0 ft 0.0" + q},
      {1000, 1, 2, "1.00 km"},         {0.01, 3, 0, "1 cm"},            {5, 207, 1, "5.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(u.LengthStrEx(c.metres, c.places, c.code, true), c.text) << c.metres << " " << c.code;
  EXPECT_EQ(u.LengthStrEx(2000, 2, 50, true).substr(0, 4), "1.24");   // 2000 / 1609.344 miles
  // Without unit words the parts of a compound length are joined by a colon.
  EXPECT_EQ(u.LengthStrEx(1.5, 2, 56, false), "4:11.06");
  EXPECT_EQ(u.LengthStrEx(2000, 0, 58, false), "1:427");
  // This flag makes the automatic unit honour the decimals asked for, "1.5 km" instead of "1.500
  // km". It stays set until cleared, hence the reset for the checks that follow.
  u.wantdecplaces = true;
  EXPECT_EQ(u.LengthStrEx(1500, 1, 0, true), "1.5 km");
  u.wantdecplaces = false;

  EXPECT_EQ(u.LengthStrLeast(12.5, true), "12.5 m");
  // This form writes "Km" with a capital, unlike the "km" of LengthStrEx.
  EXPECT_EQ(u.LengthStrLeast(5000, true), "5 Km");
  EXPECT_EQ(u.LengthStrLeast(12, false), "12");
  EXPECT_EQ(u.LinearDim(12.5, 3, true), "12.5");
  // The last argument drops trailing zeros; without it the three default decimals are kept, as in
  // "12.500" below.
  EXPECT_EQ(u.LinearDim(12, 3, true), "12");
  EXPECT_EQ(u.LinearDim(12.5), "12.500");
  EXPECT_EQ(u.AppropriateLinearDim(2500, 2, true), "2.50km");
  // The better unit is used for that one text; the user's chosen unit must be unchanged
  // afterwards.
  EXPECT_EQ(u.LinearUnits, 2);
  EXPECT_EQ(u.AppropriateAreaDim(25000, 2, true), "2.50ha");
  EXPECT_EQ(u.AreaUnits, 102);
  EXPECT_EQ(u.PaperDim(0.0125), "12.50");
  EXPECT_EQ(u.altitudeStr(123.4567, true), "123.457 m");
  EXPECT_EQ(u.altitudeStr(12.34567, 1, false), "12.3");
  EXPECT_EQ(u.FontDim(0.0035), "3.50");
  EXPECT_EQ(u.imperialDim(5), "");
  // the custom unit: its factor, area-style decimals and its word after a blank, even an empty one
  u.customLengthFactor = 2;
  u.customLengthUnit = "paces";
  EXPECT_EQ(u.LengthStrEx(1234.5, -1, 79, true), "2,469.00 paces");
  u.customLengthUnit.clear();
  EXPECT_EQ(u.LengthStrEx(3, 1, 79, true), "6.0 ");
  EXPECT_EQ(u.LengthStrEx(3, 1, 79, false), "6.0");

  // angle codes given to the length text: 200 .. 202 take radians, 203 and 206 the value as it is
  EXPECT_EQ(u.LengthStrEx(std::numbers::pi / 2, 1, 200, true), "90.00" + deg);
  EXPECT_EQ(u.LengthStrEx(-45, 1, 206, true), "-45.00" + deg);

  // plain numbers: a negative count of decimals asks for what the value needs, at most 2
  EXPECT_EQ(u.simplelengthStrEx(1234.5, -1), "1,234.5");
  EXPECT_EQ(u.simpleareaStrEx(1234.5, -1), "1,234.50");
  u.fixedDecimal = false;
  // With fixedDecimal off, three is an upper limit and not a fixed width, so 2.500 is shortened to
  // 2.5.
  EXPECT_EQ(u.simplelengthStrEx(2.5, 3), "2.5");
  u.fixedDecimal = true;

  // the separators of the user's locale when the UK forms are off
  os->UKformatDecimals = false;
  // The fixture restores just the UK flag, so the test must save these separators and put them
  // back itself.
  const char dec = os->decimalseparator, thou = os->thousandseparator;
  os->decimalseparator = ',';
  os->thousandseparator = '.';
  EXPECT_EQ(u.LengthStrEx(1234.5, 2, true), "1.234,50 m");
  // The input is read with the same decimal separator: the comma here marks the fraction, and the
  // points are inserted.
  EXPECT_EQ(u.commaize("-1234567,25"), "-1.234.567,25");
  os->decimalseparator = dec;
  os->thousandseparator = thou;
  os->UKformatDecimals = true;
}

TEST_F(UnitTexts, Areas) {
  EXPECT_EQ(u.areaStrEx(25000, 2, true), "2.50 ha");
  EXPECT_EQ(u.areaStr(25000, false), "2.50");
  u.AreaUnits = 100;
  // Automatic metric areas: 123.46 square kilometres lose their decimals while 2.50 keep them, and
  // half a square metre moves to square centimetres. Zero and negative areas find no unit and give
  // an empty text.
  struct Case {
    double value;
    std::string text;
  } cases[] = {{123456789, "123 km" + sq}, {2500000, "2.50 km" + sq}, {500, "500.00 m" + sq},
               {0.5, "5,000.00 cm" + sq},  {0, ""},                   {-5, ""},
               {5000, "0.50 ha"}};
  for (const auto& c : cases) EXPECT_EQ(u.areaStrEx(c.value, 2, true), c.text) << c.value;
  u.AreaUnits = 150;
  EXPECT_EQ(u.areaStrEx(10000, 2, true), "2.47 acres");
  EXPECT_EQ(u.areaStrEx(0.5, 2, true), "5.38 ft" + sq);
  u.AreaUnits = 152;
  // With a unit chosen by the user a negative area keeps its sign; the empty text above belongs to
  // the automatic choice.
  EXPECT_EQ(u.areaStrEx(-10000, 2, true), "-2.47 acres");
  // A code below the area codes gives an empty text, not a number without a unit.
  u.AreaUnits = 99;
  EXPECT_EQ(u.areaStrEx(10000, 2, true), "");

  // each chosen unit with its own word
  struct Fixed {
    // The values are multiples of each unit's size in square metres, so the numbers can be checked
    // by eye: 0.83612736 is one square yard, which is 9 square feet or 9 * 144 = 1,296 square
    // inches.
    int32_t code;
    double value;
    std::string text;
  } fixed[] = {{101, 2.5e6, "2.50 km" + sq},          {102, 25000, "2.50 ha"},
               {103, 500, "500.00 m" + sq},           {104, 0.5, "5,000.00 cm" + sq},
               {105, 5e-4, "500.00 mm" + sq},         {106, 2.5e-12, "2.50 \xC2\xB5m" + sq},
               {107, 2.5e-18, "2.50 nm" + sq},        {151, 2 * 2589988.110336, "2.00 mile" + sq},
               {153, 3 * 0.83612736, "3.00 yd" + sq}, {154, 0.83612736, "9.00 ft" + sq},
               {155, 0.83612736, "1,296.00 inch" + sq}, {156, 4 * 0.092903411, "4.00 ft" + sq + " US"}};
  for (const auto& c : fixed) {
    u.AreaUnits = c.code;
    EXPECT_EQ(u.areaStrEx(c.value, 2, true), c.text) << c.code;
  }
}

TEST_F(UnitTexts, AnglesAndCoordinates) {
  EXPECT_EQ(u.anglestr(52.5, 0, true, 202), "52" + deg + " 30' 0" + q);
  // 10.99999 degrees is 10 degrees 59 minutes 59.964 seconds. At one decimal the seconds round to
  // 60.0, which must carry through the minutes into the degrees and not appear as 60.
  EXPECT_EQ(u.anglestr(10.99999, 1, true, 202), "11" + deg + " 00' 0.0" + q);
  EXPECT_EQ(u.anglestr(-1.5, 1, false, 201), "-1:30.0");
  // The value is given in degrees whatever unit is written: 180 becomes 3.142 radians and 90
  // becomes 100 grads.
  EXPECT_EQ(u.anglestr(180, 3, true, 203), "3.142 radians");
  EXPECT_EQ(u.anglestr(90, 1, true, 206), "100.0 grads");
  EXPECT_EQ(u.anglestr(45, 0, true, 200), "45" + deg);
  EXPECT_EQ(u.anglestr(0.99999, 2, true, 201), "1" + deg + "0.00'");
  // The sign turns into the letter, so the number itself is written without a minus.
  EXPECT_EQ(u.EastWestStr(-1.25), "1.250000" + deg + " W");
  EXPECT_EQ(u.NorthSouthStr(52.5, 200, 1, true), "52.5" + deg + " North");
  EXPECT_EQ(u.angleUnits, 200);
  EXPECT_EQ(u.EastWestStr(-1.25, 2), "1.25" + deg + " W");
  EXPECT_EQ(u.NorthSouthStr(-52.5), "52.500000" + deg + " S");
  EXPECT_EQ(u.NorthSouthStr(52.5, 1), "52.5" + deg + " N");
  EXPECT_EQ(u.angleStr(52.5, 1, false), "52.5");
  EXPECT_EQ(u.anglestr(52.5, true), "52.50" + deg);

  EXPECT_EQ(u.CoordStr(412345, 298765, 81, true), "SP123988");   // 987.65 hundred metres round to 988
  // The values are written as degrees without a range check, so map metres pass straight through.
  EXPECT_EQ(u.CoordStr(412345, 298765, 0.0, 200, true, 2), "412345.00" + deg + " E,  298765.00" + deg + " N");
  // The type and number of the arguments select the form: a lone integer is a count of decimals,
  // an integer followed by a flag is a format, and the floating-point third argument below is a
  // scale.
  EXPECT_EQ(u.CoordStr(412345.25, 298765.5, 0), "412,345 m, 298,766 m");   // the map centre
  EXPECT_EQ(u.CoordStr(1.5, 2.25, 25000.0, 0, false), "2, 2");          // coarse decimals at 1:25000
  EXPECT_EQ(u.CoordStr(1.5, 2.25, 2), "1.50 m, 2.25 m");
  // The calls above brought their own decimals and formats; none of that may remain in the
  // settings.
  EXPECT_EQ(u.LinearDecPlaces, 3);
  EXPECT_EQ(u.latlongUnits, 200);
  EXPECT_EQ(u.latlongDecPlaces, 6);
  EXPECT_FALSE(u.wantdecplaces);

  // the forms in the user's coordinate format
  EXPECT_EQ(u.CoordStr(1.5, 2.25), "1.500 m, 2.250 m");
  // A bool in third place switches the unit words off. Writing 0 here would select the form with
  // no decimals instead.
  EXPECT_EQ(u.CoordStr(1.5, 2.25, false), "1.500, 2.250");
  u.coordinateFormat = 83;
  EXPECT_EQ(u.CoordStr(412345, 298765), "SP1234598765");
  // the decimals asked for are the lengths': latitude and longitude get the general form's none
  u.coordinateFormat = 200;
  // The 2 is not applied to degrees. With no decimals 1.25 becomes 1 and 52.5 becomes 52, the half
  // going to the even number. The x value is the longitude and comes first.
  EXPECT_EQ(u.CoordStr(-1.25, 52.5, 2), "1" + deg + " W,  52" + deg + " N");
  EXPECT_EQ(u.latlongDecPlaces, 6);
}
