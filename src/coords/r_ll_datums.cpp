/*
 * Builds the table of geodetic datums and moves coordinates between them by way of WGS 84. The
 * Tdatums constructor writes the built-in rows as text lines, adds custom lines from the
 * configuration folder, and parses each line into a Tdatum whose axes come from the ellipsoid
 * list. Lookups by name, number or index then give pointers that the table goes on owning. A
 * conversion runs from source to WGS 84 to target, and the transform flag of a record picks the
 * Molodensky increments or a seven-parameter step through earth-centred coordinates. Angles are
 * radians and lengths metres, except in transformdegrees.
 */
#include "coords/r_ll_datums.h"

#include "coords/r_ll_env.h"

#include "platform/p_files.h"
#include "platform/p_strings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;
// The WGS 84 axes are the reference side of the differences: rowLine derives da and df as the WGS
// 84 value minus the local one, the sign that molodensky expects.
constexpr double wgsA = 6378137.0;
constexpr double wgsRf = 298.257223563;

// The name is the key by which datum rows refer to an ellipsoid. It is compared exactly, case and
// brackets included, so a renamed row needs the same change in each datum row that uses it.
struct EllipsoidRow {
  const char* name;
  // Semi-major axis in metres and inverse flattening. The minor axis is not stored but follows as
  // a * (1 - 1 / rf).
  double a, rf;
};

// The constructor also writes these rows into the ellipsoid list as text, with 3 decimals for a
// and 9 for rf. A value with more decimals than that would be rounded on the way.
const EllipsoidRow ellipsoidTable[] = {
    {"Airy 1830", 6377563.396, 299.3249646},
    {"Australian National", 6378160, 298.25},
    {"Bessel 1841", 6377397.155, 299.1528128},
    {"Bessel 1841 (Namibia)", 6377483.865, 299.1528128},
    {"Clarke 1866", 6378206.4, 294.9786982},
    {"Clarke 1880", 6378249.145, 293.465},
    {"Clarke 1880 IGN", 6378249.200, 293.4660213},
    {"Everest", 6377298.556, 300.8017},
    {"Everest 1830", 6377276.345, 300.8017},
    {"Everest 1956 (India and Nepal)", 6377301.243, 300.8017},
    {"Everest (Pakistan)", 6377309.613, 300.8017},
    {"Everest 1948 (W. Malaysia and Singapore)", 6377304.063, 300.8017},
    {"Everest 1969 (W. Malaysia)", 6377295.664, 300.8017},
    {"GRS 67", 6378160, 298.247167427},
    {"GRS 80", 6378137, 298.257222101},
    {"Helmert 1906", 6378200, 298.3},
    {"Hough 1960", 6378270, 297},
    {"Indonesian 1974", 6378160, 298.247},
    {"International 1924", 6378388, 297},
    {"Krassovsky 1940", 6378245, 298.3},
    {"Modified Airy", 6377340.189, 299.3249646},
    {"Modified Fischer 1960", 6378155, 298.3},
    {"South American 1969", 6378160, 298.25},
    {"WGS 1960", 6378165, 298.3},
    {"WGS 1966", 6378145, 298.25},
    {"WGS 1972", 6378135, 298.26},
    {"WGS 1984", 6378137, 298.257223563},
};

// Short names of the ellipsoids the datum rows use.
constexpr const char* CD = "Clarke 1880";
constexpr const char* IN = "International 1924";
constexpr const char* KA = "Krassovsky 1940";
constexpr const char* CC = "Clarke 1866";
constexpr const char* AN = "Australian National";
constexpr const char* BR = "Bessel 1841";
constexpr const char* EA = "Everest 1830";
constexpr const char* RF = "GRS 80";
constexpr const char* SA = "South American 1969";

// One built-in datum row: MapInfo number (0 none), name, ellipsoid, shift to WGS 84 in metres.
// df and da follow from the ellipsoid unless the row gives them; `extra` holds ppm, rx, ry, rz.
struct DatumRow {
  int mif;
  // The name may hold commas, because the line is cut at its first '=' before the fields are
  // split. An '=' inside the name would end it too early.
  const char* name;
  const char* ellipsoid;
  // Metres to add to earth-centred local coordinates to reach WGS 84. They are written with 3
  // decimals, so anything finer than a millimetre is lost.
  double dx, dy, dz;
  // Flattening difference times 10000, kept as text so that a given value goes into the line
  // unchanged; nullptr asks rowLine to derive it.
  const char* df = nullptr;
  const char* da = nullptr;
  const char* extra = nullptr;
};

// The shifts are those of the published WGS 84 datum tables for the datum and region named.
const DatumRow datumTable[] = {
    {1, "ADINDAN: MEAN FOR Ethiopia, Sudan", CD, -166, -15, 204},
    {0, "ADINDAN: Burkina Faso", CD, -118, -14, 218},
    {0, "ADINDAN: Cameroon", CD, -134, -2, 210},
    {0, "ADINDAN: Ethiopia", CD, -165, -11, 206},
    {0, "ADINDAN: Mali", CD, -123, -20, 220},
    {0, "ADINDAN: Senegal", CD, -128, -18, 224},
    {0, "ADINDAN: Sudan", CD, -161, -14, 205},
    {2, "AFGOOYE: Somalia", KA, -43, -163, 45},
    {3, "AIN EL ABD 1970: Bahrain Island", IN, -150, -250, -1},
    {0, "AIN EL ABD 1970: Saudi Arabia", IN, -143, -236, 7},
    {0, "AMERICAN SAMOA 1962: American Samoa Islands", CC, -115, 118, 426},
    {4, "ANNA 1 ASTRO 1965: Cocos Islands", AN, -491, -22, 435},
    {0, "ANTIGUA ISLAND ASTRO 1943: Antigua, Leeward Islands", CD, -270, 13, 62},
    {5, "ARC 1950: MEAN FOR Botswana, Lesotho, Malawi, Swaziland, Zaire, Zambia, Zimbabwe", CD, -143, -90, -294},
    {0, "ARC 1950: Botswana", CD, -138, -105, -289},
    {0, "ARC 1950: Burundi", CD, -153, -5, -292},
    {0, "ARC 1950: Lesotho", CD, -125, -108, -295},
    {0, "ARC 1950: Malawi", CD, -161, -73, -317},
    {0, "ARC 1950: Swaziland", CD, -134, -105, -295},
    {0, "ARC 1950: Zaire", CD, -169, -19, -278},
    {0, "ARC 1950: Zambia", CD, -147, -74, -283},
    {0, "ARC 1950: Zimbabwe", CD, -142, -96, -293},
    {6, "ARC 1960: MEAN FOR Kenya, Tanzania", CD, -160, -6, -302},
    {0, "ARC 1960: Kenya", CD, -157, -2, -299},
    {0, "ARC 1960: Tanzania", CD, -175, -23, -303},
    {7, "ASCENSION ISLAND 1958: Ascension Island", IN, -205, 107, 53},
    {8, "ASTRO BEACON E 1945: Iwo Jima", IN, 145, 75, -272},
    {10, "ASTRO DOS 71/4: St. Helena Island", IN, -320, 550, -494},
    {9, "ASTRO TERN ISLAND (FRIG); 61: Tern Island", IN, 114, -116, -333},
    {11, "ASTRONOMICAL STATION 1952: Marcus Island", IN, 124, -234, -25},
    {12, "AUSTRALIAN GEODETIC 1966: Australia, Tasmania", AN, -133, -48, 148},
    {13, "AUSTRALIAN GEODETIC 1984: Australia, Tasmania", AN, -134, -48, 149},
    {33, "AUSTRALIAN GEODETIC DATUM: Australia", RF, -117.783, -51.510, 139.061, "0", "0", "-0.191,0.292,0.443,0.277"},
    {0, "AYABELLE LIGHTHOUSE: Djibouti", CD, -79, -129, 145},
    {14, "BELLEVUE (IGN);: Efate and Erromango Islands", IN, -127, -769, 472},
    {15, "BERMUDA 1957: Bermuda Islands", CC, -73, 213, 296},
    {0, "BISSAU: Guinea-Bissau", IN, -173, 253, 27},
    {16, "BOGOTA OBSERVATORY: Colombia", IN, 307, 304, -318},
    {0, "BUKIT RIMPAH: Bangka and Belitung Islands (Indonesia)", BR, -384, 664, -48},
    {0, "CAMP AREA ASTRO: Camp McMurdo Area (Antarctica)", IN, -104, -129, 239},
    {17, "CAMPO INCHAUSPE 1969: Argentina", IN, -148, 136, 90},
    {18, "CANTON ASTRO 1966: Phoenix Islands", IN, 298, -304, -375},
    {19, "CAPE: South Africa", CD, -136, -108, -292},
    {20, "CAPE CANAVERAL: Florida, Bahamas", CC, -2, 151, 181},
    {0, "CAPE CANAVERAL: Bahamas, Florida", CC, -2, 151, 181},
    {21, "CARTHAGE: Tunisia", CD, -263, 6, 431},
    {22, "CHATHAM ISLAND ASTRO 1971: Chatham Island (New Zealand)", IN, 175, -38, 113},
    {23, "CHUA ASTRO: Paraguay", IN, -134, 229, -29},
    {0, "COORD SYSTEM 1937 OF ESTONIA: Estonia", BR, 374, 150, 588, "0.100375", "739.850"},
    {24, "CORREGO ALEGRE: Brazil", IN, -206, 172, -6},
    {0, "DABOLA: Guinea", CD, -83, 37, 124},
    {0, "DECEPTION ISLAND: Deception Island (Antarctica)", CD, 260, 12, -147},
    {25, "DJAKARTA (BATAVIA);: Sumatra (Indonesia)", BR, -377, 681, -50},
    {26, "DOS 1968: Gizo Island (New Georgia Islands)", IN, 230, -199, -752},
    {27, "EASTER ISLAND 1967: Easter Island", IN, 211, 147, 111},
    {0, "EUROPEAN 1950: Egypt", IN, -130, -117, -151},
    {0, "EUROPEAN 1950: Tunisia", IN, -112, -77, -145},
    {0, "EUROPEAN 1950: Iran", IN, -117, -132, -164},
    {0, "EUROPEAN 1950: Iraq, Israel, Jordan, Kuwait, Lebanon, Saudi Arabia, Syria", IN, -103, -106, -141},
    {28, "EUROPEAN 1950: MEAN FOR Austria, Belgium, Denmark, Finland, France, Federal Republic of Germany (Prior to 1 January 1993);, Gibraltar, Greece, Italy, Luxembourg, Netherlands, Norway, Portugal, Spain, Sweden, Switzerland", IN, -87, -98, -121},
    {0, "EUROPEAN 1950: MEAN FOR Austria, Denmark, France, Federal Republic of Germany (Prior to 1 January 1993);, Netherlands, Switzerland", IN, -87, -96, -120},
    {0, "EUROPEAN 1950: Cyprus", IN, -104, -101, -140},
    {0, "EUROPEAN 1950: England, Channel Islands, Scotland, Shetland Islands", IN, -86, -96, -120},
    {0, "EUROPEAN 1950: England, Ireland, Scotland, Shetland Islands", IN, -86, -96, -120},
    {0, "EUROPEAN 1950: Greece", IN, -84, -95, -130},
    {0, "EUROPEAN 1950: Sardinia (Italy)", IN, -97, -103, -120},
    {0, "EUROPEAN 1950: Sicily (Italy)", IN, -97, -88, -135},
    {0, "EUROPEAN 1950: Malta", IN, -107, -88, -149},
    {0, "EUROPEAN 1950: Norway, Finland", IN, -87, -95, -120},
    {0, "EUROPEAN 1950: Portugal, Spain", IN, -84, -107, -120},
    {29, "EUROPEAN 1979: MEAN FOR Austria, Finland, Netherlands, Norway, Spain, Sweden, Switzerland", IN, -86, -98, -119},
    {0, "FORT THOMAS 1955: Nevis, St. Kitts, Leeward Islands", CD, -7, 215, 225},
    {30, "GAN 1970: Republic of Maldives", IN, -133, -321, 50},
    {31, "GEODETIC DATUM 1949: New Zealand", IN, 84, -22, 209},
    {95, "GRACIOSA BASE SW 1948: Faial, Graciosa, Pico, Sao Jorge, Terceira Islands (Azores)", IN, -104, 167, -38},
    {34, "GUAM 1963: Guam", CC, -100, -248, 259},
    {0, "GUNUNG SEGARA: Kalimantan (Indonesia)", BR, -403, 684, 41},
    {0, "GUX l ASTRO: Guadalcanal Island", IN, 252, -209, -751},
    {0, "HERAT NORTH: Afghanistan", IN, -333, -222, 114},
    {0, "HERMANNSKOGEL: Yugoslavia (Prior to 1990);, Slovenia, Croatia, Bosnia and Herzegovina, Serbia", BR, 682, -203, 480},
    {37, "HJORSEY 1955: Iceland", IN, -73, 46, -86},
    {38, "HONG KONG 1963: Hong Kong", IN, -156, -271, -189},
    {39, "HU-TZU-SHAN: Taiwan", IN, -637, -549, -203},
    {41, "INDIAN: Bangladesh", EA, 282, 726, 254},
    {0, "INDIAN: India, Nepal", "Everest 1956 (India and Nepal)", 295, 736, 257},
    {0, "INDIAN: Pakistan", "Everest", 283, 682, 231},
    {40, "INDIAN 1954: Thailand", EA, 217, 823, 299},
    {0, "INDIAN 1960: Vietnam (near 16\xC2\xB0N)", EA, 198, 881, 317},
    {0, "INDIAN 1960: Con Son Island (Vietnam)", EA, 182, 915, 344},
    {0, "INDIAN 1975: Thailand", EA, 209, 818, 290},
    {0, "INDIAN 1975: Thailand", EA, 210, 814, 289},
    {0, "INDONESIAN 1974: Indonesia", "Indonesian 1974", -24, -15, 5},
    {0, "INDONESIAN 1974: Indonesia", "Indonesian 1974", -24, -15, 5},
    {42, "IRELAND 1965: Ireland", "Modified Airy", 506, -122, 611, "0.119600", "796.811"},
    {0, "ISTS 061 ASTRO 1968: South Georgia Island", IN, -794, 119, -298},
    {43, "ISTS 073 ASTRO 1969: Diego Garcia", IN, 208, -435, -229},
    {43, "JOHNSTON ISLAND 1961: Johnston Island", IN, 189, -79, -202},
    {45, "KANDAWALA: Sri Lanka", EA, -97, 787, 86},
    {46, "KERGUELEN ISLAND 1949: Kerguelen Island", IN, 145, -187, 103},
    {47, "KERTAU 1948: West Malaysia, Singapore", "Everest 1948 (W. Malaysia and Singapore)", -11, 851, 5},
    {0, "KOREAN GEODETIC SYSTEM 1995: South Korea", "WGS 1984", 0, 0, 0},
    {0, "KUSAIE ASTRO 1951: Caroline Islands, Federal States of Micronesia", IN, 647, 1777, -1124},
    {48, "L. C. 5 ASTRO 1961: Cayman Brac Island", CC, 42, 124, 147},
    {0, "LEIGON: Ghana", CD, -130, 29, 364},
    {49, "LIBERIA 1964: Liberia", CD, -90, 40, 88},
    {50, "LUZON: Philippines (Excluding Mindanao Island)", CC, -133, -77, -51},
    {51, "LUZON: Mindanao Island", CC, -133, -79, -72},
    {0, "M'PORALOKO: Gabon", CD, -74, -130, 42},
    {52, "MAHE 1971: Mahe Island", CD, 41, -220, -134},
    {54, "MASSAWA: Eritrea", BR, 639, 405, 60},
    {55, "MERCHICH: Morocco", CD, 31, 146, 47},
    {56, "MIDWAY ASTRO 1961: Midway Islands", IN, 912, -58, 1227},
    {0, "MINNA: Cameroon", CD, -81, -84, 115},
    {57, "MINNA: Nigeria", CD, -92, -93, 122},
    {0, "MONTSERRAT ISLAND ASTRO 1958: Montserrat, Leeward Islands", CD, 174, 359, 365},
    {58, "NAHRWAN: Masirah Island (Oman)", CD, -247, -148, 369},
    {59, "NAHRWAN: United Arab Emirates", CD, -249, -156, 381},
    {60, "NAHRWAN: Saudi Arabia", CD, -243, -192, 477},
    {61, "NAPARIMA, BWI: Trinidad and Tobago", IN, -10, 375, 165},
    {62, "NORTH AMERICAN 1927: MEAN FOR (CONUS)", CC, -8, 160, 176},
    {0, "NORTH AMERICAN 1927: MEAN FOR Arizona, Arkansas, California, Colorado, Idaho, Iowa, Kansas, Montana, Nebraska, Nevada, New Mexico, North Dakota, Oklahoma, Oregon, South Dakota, Texas, Utah, Washington, Wyoming", CC, -8, 159, 175},
    {73, "NORTH AMERICAN 1927: MEAN FOR Alabama, Connecticut, Delaware, District of Columbia, Florida, Georgia, Illinois, Indiana, Kentucky, Louisiana, Maine, Maryland, Massachusetts, Michigan, Minnesota, Mississippi, Missouri, New Hampshire, New Jersey, New York, North Carolina, Ohio", CC, -9, 161, 179},
    {63, "NORTH AMERICAN 1927: Alaska (Excluding Aleutian Islands)", CC, -5, 135, 172},
    {0, "NORTH AMERICAN 1927: Aleutian Islands (East of 180\xC2\xB0W)", CC, -2, 152, 149},
    {0, "NORTH AMERICAN 1927: Aleutian Islands (West of 180\xC2\xB0W)", CC, 2, 204, 105},
    {64, "NORTH AMERICAN 1927: Bahamas (Excluding San Salvador Island)", CC, -4, 154, 178},
    {65, "NORTH AMERICAN 1927: San Salvador Island", CC, 1, 140, 165},
    {66, "NORTH AMERICAN 1927: MEAN FOR Canada (Including Newfoundland)", CC, -10, 158, 187},
    {0, "NORTH AMERICAN 1927: Alberta, British Columbia", CC, -7, 162, 188},
    {0, "NORTH AMERICAN 1927: MEAN FOR Newfoundland, New Brunswick, Nova Scotia, Quebec", CC, -22, 160, 190},
    {0, "NORTH AMERICAN 1927: Manitoba, Ontario", CC, -9, 157, 184},
    {0, "NORTH AMERICAN 1927: Northwest Territories, Saskatchewan", CC, 4, 159, 188},
    {0, "NORTH AMERICAN 1927: Yukon", CC, -7, 139, 181},
    {67, "NORTH AMERICAN 1927: Canal Zone", CC, 0, 125, 201},
    {68, "NORTH AMERICAN 1927: MEAN FOR Antigua Island, Barbados, Barbuda, Caicos Islands, Cuba, Dominican Republic, Grand Cayman, Jamaica, Turks Islands", CC, -3, 142, 183},
    {69, "NORTH AMERICAN 1927: MEAN FOR Belize, Costa Rica, El Salvador, Guatemala, Honduras, Nicaragua", CC, 0, 125, 194},
    {70, "NORTH AMERICAN 1927: Cuba", CC, -9, 152, 178},
    {71, "NORTH AMERICAN 1927: Greenland (Hayes Peninsula)", CC, 11, 114, 195},
    {72, "NORTH AMERICAN 1927: Mexico", CC, -12, 130, 190},
    {0, "NORTH AMERICAN 1983: Alaska (Excluding Aleutian Islands)", RF, 0, 0, 0},
    {0, "NORTH AMERICAN 1983: Aleutian Islands", RF, -2, 0, 4},
    {0, "NORTH AMERICAN 1983: Canada", RF, 0, 0, 0},
    {74, "NORTH AMERICAN 1983: CONUS", RF, 0, 0, 0},
    {0, "NORTH AMERICAN 1983: Hawaii", RF, 1, 1, -1},
    {0, "NORTH AMERICAN 1983: Mexico, Central America", RF, 0, 0, 0},
    {0, "NORTH SAHARA 1959: Algeria", CD, -186, -93, 310},
    {0, "NTF: France", "Clarke 1880 IGN", -168, -60, 320, "-0.547507", "-112.2"},
    {75, "OBSERVAT. METEOROLOGICO 1939: Corvo and Flores Islands (Azores)", IN, -425, -169, 81},
    {76, "OLD EGYPTIAN 1907: Egypt", "Helmert 1906", -130, 110, -13},
    {77, "OLD HAWAIIAN: MEAN FOR Hawaiian Islands", CC, 61, -285, -181},
    {0, "OLD HAWAIIAN: Hawaii", CC, 89, -279, -183},
    {0, "OLD HAWAIIAN: Kauai", CC, 45, -290, -172},
    {0, "OLD HAWAIIAN: Maui", CC, 65, -290, -190},
    {0, "OLD HAWAIIAN: Oahu", CC, 58, -283, -182},
    {78, "OMAN: Oman", CD, -346, -1, 224},
    {79, "ORD SURV OF GREAT BRITAIN 36: MEAN FOR England, Isle of Man, Scotland, Shetland Islands, Wales", "Airy 1830", 375, -111, 431, "0.119600", "573.604"},
    {0, "ORD SURV OF GREAT BRITAIN 36: England", "Airy 1830", 371, -112, 434, "0.119600", "573.604"},
    {0, "ORD SURV OF GREAT BRITAIN 36: England, Isle of Man, Wales", "Airy 1830", 371, -111, 434, "0.119600", "573.604"},
    {0, "ORD SURV OF GREAT BRITAIN 36: Scotland, Shetland Islands", "Airy 1830", 384, -111, 425, "0.119600", "573.604"},
    {0, "ORD SURV OF GREAT BRITAIN 36: Wales", "Airy 1830", 370, -108, 434, "0.119600", "573.604"},
    {80, "PICO DE LAS NIEVES: Canary Islands", IN, -307, -92, 127},
    {81, "PITCAIRN ASTRO 1967: Pitcairn Island", IN, 185, 165, 42},
    {0, "POINT 58: Burkina Faso, Niger", CD, -106, -129, 165},
    {0, "POINTE NOIRE 1948: Congo", CD, -148, 51, -291},
    {94, "PORTO SANTO 1936: Porto Santo, Madeira Islands", IN, -499, -249, 314},
    {82, "PROVISIONAL S. AMERICAN 1956: MEAN FOR Bolivia, Chile, Colombia, Ecuador, Guyana, Peru, Venezuela", IN, -288, 175, -376},
    {0, "PROVISIONAL S. AMERICAN 1956: Bolivia", IN, -270, 188, -388},
    {0, "PROVISIONAL S. AMERICAN 1956: Northern Chile (near 19\xC2\xB0S)", IN, -270, 183, -390},
    {0, "PROVISIONAL S. AMERICAN 1956: Southern Chile (near 43\xC2\xB0S)", IN, -305, 243, -442},
    {0, "PROVISIONAL S. AMERICAN 1956: Colombia", IN, -282, 169, -371},
    {0, "PROVISIONAL S. AMERICAN 1956: Ecuador", IN, -278, 171, -367},
    {0, "PROVISIONAL S. AMERICAN 1956: Guyana", IN, -298, 159, -369},
    {0, "PROVISIONAL S. AMERICAN 1956: Peru", IN, -279, 175, -379},
    {0, "PROVISIONAL S. AMERICAN 1956: Venezuela", IN, -295, 173, -371},
    {36, "PROVISIONAL S. CHILEAN 1963: Southern Chile (near 53\xC2\xB0S)", IN, 16, 196, 93},
    {83, "PUERTO RICO: Puerto Rico, Virgin Islands", CC, 11, 72, -101},
    {0, "PULKOVO 1942: Russia", KA, 28, -130, -95},
    {84, "QATAR NATIONAL: Qatar", IN, -128, -283, 22},
    {85, "QORNOQ: South Greenland", IN, 164, 138, -189},
    {86, "REUNION: Mascarene Islands", IN, 94, -948, -1262},
    {0, "RGF93: France", RF, 0, 0, 0, "0", "0"},
    {87, "ROME 1940: Sardinia", IN, -225, -65, 9},
    {0, "S-42 (PULKOVO 1942);: Hungary", KA, 28, -121, -77},
    {0, "S-42 (PULKOVO 1942);: Poland", KA, 23, -124, -82},
    {0, "S-42 (PULKOVO 1942);: Czechoslovakia (Prior to 1 January 1993)", KA, 26, -121, -78},
    {0, "S-42 (PULKOVO 1942);: Latvia", KA, 24, -124, -82},
    {0, "S-42 (PULKOVO 1942);: Kazakhstan", KA, 15, -130, -84},
    {0, "S-42 (PULKOVO 1942);: Albania", KA, 24, -130, -92},
    {0, "S-42 (PULKOVO 1942);: Romania", KA, 28, -121, -77},
    {0, "S-JTSK: Czechoslovakia (Prior to 1 January 1993)", BR, 589, 76, 480},
    {88, "SANTO (DOS); 1965: Espirito Santo Island", IN, 170, 42, 84},
    {89, "SAO BRAZ: Sao Miguel, Santa Maria Islands (Azores)", IN, -203, 141, 53},
    {90, "SAPPER HILL 1943: East Falkland Island", IN, -355, 21, 72},
    {91, "SCHWARZECK: Namibia", "Bessel 1841 (Namibia)", 616, 97, -251},
    {53, "SELVAGEM GRANDE 1938: Salvage Islands", IN, -289, -124, 60},
    {0, "SIERRA LEONE 1960: Sierra Leone", CD, -88, 4, 101},
    {0, "SIRGAS: South America", RF, 0, 0, 0, "0", "0"},
    {92, "SOUTH AMERICAN 1969: MEAN FOR Argentina, Bolivia, Brazil, Chile, Colombia, Ecuador, Guyana, Paraguay, Peru, Trinidad and Tobago, Venezuela", SA, -57, 1, -41},
    {0, "SOUTH AMERICAN 1969: Argentina", SA, -62, -1, -37},
    {0, "SOUTH AMERICAN 1969: Bolivia", SA, -61, 2, -48},
    {0, "SOUTH AMERICAN 1969: Brazil", SA, -60, -2, -41},
    {0, "SOUTH AMERICAN 1969: Chile", SA, -75, -1, -44},
    {0, "SOUTH AMERICAN 1969: Colombia", SA, -44, 6, -36},
    {0, "SOUTH AMERICAN 1969: Ecuador (Excluding Galapagos Islands)", SA, -48, 3, -44},
    {0, "SOUTH AMERICAN 1969: Baltra, Galapagos Islands", SA, -47, 26, -42},
    {0, "SOUTH AMERICAN 1969: Guyana", SA, -53, 3, -47},
    {0, "SOUTH AMERICAN 1969: Paraguay", SA, -61, 2, -33},
    {0, "SOUTH AMERICAN 1969: Peru", SA, -58, 0, -44},
    {0, "SOUTH AMERICAN 1969: Trinidad and Tobago", SA, -45, 12, -33},
    {0, "SOUTH AMERICAN 1969: Venezuela", SA, -45, 8, -33},
    {93, "SOUTH ASIA: Singapore", "Modified Fischer 1960", 7, -10, -26},
    {0, "TANANARIVE OBSERVATORY 1925: Madagascar", IN, -189, -242, -91},
    {96, "TIMBALAI 1948: Brunei, East Malaysia (Sarawak and Sabah)", "Everest", -679, 669, -48},
    {97, "TOKYO: MEAN FOR Japan, Okinawa, South Korea", BR, -148, 507, 685},
    {0, "TOKYO: Japan", BR, -148, 507, 685},
    {0, "TOKYO: Okinawa", BR, -158, 507, 676},
    {0, "TOKYO: South Korea", BR, -146, 507, 687},
    {0, "TOKYO: South Korea", BR, -147, 506, 687},
    {98, "TRISTAN ASTRO 1968: Tristan da Cunha", IN, -632, 438, -609},
    {99, "VITI LEVU 1916: Viti Levu Island (Fiji Islands)", CD, 51, 391, -36},
    {0, "VOIROL 1874: Tunisia, Algeria", CD, -73, -247, 227},
    {0, "VOIROL 1960: Algeria", CD, -123, -206, 219},
    {0, "WAKE ISLAND ASTRO 1952: Wake Atoll", IN, 276, -57, 149},
    {100, "WAKE-ENIWETOK 1960: Marshall Islands", "Hough 1960", 102, 52, -38},
    {105, "YACARE: Uruguay", IN, -155, 171, 37},
    {106, "ZANDERIJ: Suriname", IN, -265, 120, -358},
};

// The global rows, inserted at the front in this order so that WGS84 ends up first.
const DatumRow globalRows[] = {
    {32, "GRS67: Global", "GRS 67", 0, 0, 0, "0", "0"},
    {0, "GRS80: Global", "GRS 80", 0, 0, 0, "0", "0"},
    {101, "WGS60: Global", "WGS 1960", 0, 0, 0, "0", "0"},
    {102, "WGS66: Global", "WGS 1966", 0, 0, 0, "0", "0"},
    {103, "WGS72: Global", "WGS 1972", 0, 0, 0, "0", "0"},
    {104, "WGS84: Global", "WGS 1984", 0, 0, 0, "0", "0"},
};

// Searches the compiled-in table and not the ellipsoid list, because rowLine runs before the
// constructor has filled that list. An unknown name gives nullptr.
const EllipsoidRow* builtInEllipsoid(const char* name) {
  for (const auto& e : ellipsoidTable)
    if (std::strcmp(e.name, name) == 0) return &e;
  return nullptr;
}

// Unlike doubleToStringDot this keeps trailing zeros, so a derived df has its full count of
// decimals unless it is zero.
std::string fixed(double v, int decimals) {
  if (!std::isfinite(v)) return "0";
  // The longest case fits: a sign, 309 integer digits, the point and the 150 decimals allowed by
  // the clamp make 461 characters.
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, std::clamp(decimals, 0, 150));
  std::string s = r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
  // A text made only of zeros, sign and point becomes a plain "0", so "-0.000000" leaves no stray
  // minus sign in the line.
  if (s == "-0" || s.find_first_not_of("-0.") == std::string::npos) s = "0";
  return s;
}

// the row as its line is written: "(n)name=ellipsoid,df,dx,dy,dz,da[,ppm,rx,ry,rz]"
std::string rowLine(const DatumRow& r) {
  // As an example, Campo Inchauspe gives "(17)CAMPO INCHAUSPE 1969: Argentina=International
  // 1924,-0.141927,-148,136,90,-251". This is the field order that loaddatum reads back, so the
  // two must change together.
  std::string line;
  if (r.mif > 0) line = "(" + std::to_string(r.mif) + ")";
  line += r.name;
  line += "=";
  line += r.ellipsoid;
  const EllipsoidRow* e = builtInEllipsoid(r.ellipsoid);
  // With an ellipsoid that is not in the table the WGS 84 axes stand in, and both derived
  // differences come out as 0.
  double a = e ? e->a : wgsA, rf = e ? e->rf : wgsRf;
  // For Bessel 1841 this is (1 / 298.257223563 - 1 / 299.1528128) * 10000 = 0.100375. The factor
  // keeps useful digits within six decimals; loaddatum divides it out again.
  std::string df = r.df ? r.df : fixed((1.0 / wgsRf - 1.0 / rf) * 10000.0, 6);
  // For Bessel 1841 this is 6378137 - 6377397.155 = 739.845 metres.
  std::string da = r.da ? r.da : doubleToStringDot(wgsA - a, 3);
  line += "," + df + "," + doubleToStringDot(r.dx, 3) + "," + doubleToStringDot(r.dy, 3) + "," +
          doubleToStringDot(r.dz, 3) + "," + da;
  if (r.extra) line += std::string(",") + r.extra;
  return line;
}

// a leading "(n)" is cut off the line; n is answered, 0 without brackets
int cutMifNumber(std::string& line) {
  // A line that does not start with a bracket, or whose bracket is never closed, is left as it
  // was.
  if (line.empty() || line[0] != '(') return 0;
  size_t close = line.find(')');
  if (close == std::string::npos) return 0;
  // The text between the brackets goes through atoi, so "(17)" gives 17 and brackets without a
  // leading number give 0. The brackets are removed in either case.
  int n = std::atoi(line.substr(1, close - 1).c_str());
  line.erase(0, close + 1);
  return n;
}

// Takes all that follows the first '=', which leaves later '=' signs in the value. A line without
// '=' gives an empty text.
std::string valuePart(const std::string& line) {
  size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

// The semi-major axis is taken first; an inverse flattening of 0 then gives no minor axis,
// and b, e2 and n keep what the record held.
void takeAxes(TdatumParam& p, double a, double rf) {
  p.a = a;
  if (rf == 0) return;
  // For WGS 84 this gives b = 6356752.314, e2 = 0.00669438 and n = 0.00167922. The three belong
  // together, and the conversions below use b and e2 side by side, so they must come from the same
  // a and rf.
  p.b = a * (1 - 1 / rf);
  p.e2 = (p.a * p.a - p.b * p.b) / (p.a * p.a);
  p.n = (p.a - p.b) / (p.a + p.b);
}

// Appends the lines of the file behind what the list already holds. A missing or unreadable file
// leaves the list unchanged and is not reported, so the custom files are optional.
void addFileLines(TStringList& list, const std::string& fileName) {
  if (fileName.empty() || !fileExists(fileName)) return;
  TStringList lines;
  if (!lines.loadFromFile(fileName)) return;
  for (int i = 0; i < lines.count(); ++i) list.add(lines[i]);
}

}  // namespace

std::string lowerText(std::string s) {
  // The cast is needed because tolower is defined only for unsigned char values and EOF. The bytes
  // of the degree sign in some datum names, C2 B0, would be negative where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Reads a number with either a point or a comma as decimal sign, so "12,5" gives 12.5. Text that
// is empty or not a number as a whole gives 0, which the caller cannot tell from a real zero.
double strToDoubleDot(const std::string& text) {
  std::string s = trimBlanks(text);
  for (char& c : s)
    if (c == ',') c = '.';
  // from_chars does not accept a leading plus sign, so without this step "+5" would read as 0.
  if (!s.empty() && s[0] == '+') s.erase(0, 1);
  if (s.empty()) return 0;
  // from_chars reads '.' whatever the C library's locale says
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // The number has to use up the whole text: "12m" gives 0, and so does "1,234.5", which has
  // become "1.234.5" and stops at its second point. The finite test turns away "inf" and "nan",
  // which from_chars accepts.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return 0;
  return v;
}

// Writes at most n decimals and drops the ones that carry nothing: with n = 3, 739.845 stays as it
// is and -251 comes out as "-251" and not "-251.000". The point is used whatever the locale, so
// strToDoubleDot can read the text back.
std::string doubleToStringDot(double v, int n) {
  if (!std::isfinite(v)) return "0";
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, std::clamp(n, 0, 150));
  std::string s = r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
  // Zeros are stripped only behind a decimal point; without this test a whole number such as 100
  // written with n = 0 would shrink to "1".
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    // Once all the decimals are gone the point itself is left at the end and goes too.
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  // A small negative value rounds to "-0.000" and is stripped to "-0" above; the sign is dropped
  // here.
  if (s == "-0") s = "0";
  return s;
}

// The comma is the field separator, so numbers inside a row have to use the point. A decimal comma
// would split one number into two fields and move all the later ones along.
std::vector<std::string> splitFields(const std::string& s) {
  std::vector<std::string> out = splitAt(s, ',');
  for (std::string& f : out) f = trimBlanks(f);
  return out;
}

// Checks before it writes: with an inverse flattening of 0 or a value that is not finite it
// answers false and leaves the record untouched. takeAxes differs in storing the semi-major axis
// even when rf is 0.
bool setAxes(TdatumParam& p, double a, double rf) {
  if (rf == 0 || !std::isfinite(a) || !std::isfinite(rf)) return false;
  p.a = a;
  p.b = a * (1 - 1 / rf);
  p.e2 = (p.a * p.a - p.b * p.b) / (p.a * p.a);
  p.n = (p.a - p.b) / (p.a + p.b);
  return true;
}

// Keeps a second set of axes multiplied by the factor, while param stays unscaled. The copy is
// taken from param at the moment the factor changes, so param has to be filled first, as the
// constructor does.
void Tdatum::setfactor(double value) {
  if (value == sfactor) return;
  sfactor = value;
  scaled = param;
  scaled.a *= value;
  // Both axes get the same factor, so the shape of the ellipsoid, and with it e2 and n, stays that
  // of param.
  scaled.b *= value;
  // a datum without axes (an ellipsoid row of a = 0) would give 0 / 0 here, a failure in the
  // middle of building the table: its scaled copy keeps the eccentricity it has
  if (scaled.a != 0) scaled.e2 = (scaled.a * scaled.a - scaled.b * scaled.b) / (scaled.a * scaled.a);
}

// The order of steps matters. The built-in rows are sorted before the global rows go in front and
// the custom rows behind, and the ellipsoid list is complete, custom rows included, before the
// first datum line is parsed.
Tdatums::Tdatums() : default_(std::make_unique<Tdatum>()) {
  const std::string configdir = llConfigFolder();
  for (const auto& r : datumTable) {
    std::string line = rowLine(r);
    // The number is cut off before the line enters the list; otherwise the sort would order the
    // rows by "(17)" and the like, and a search by plain name would not match.
    int mif = cutMifNumber(line);
    // The object slot holds the bare number for now, not an address. It must not be used as a
    // Tdatum until the last loop has replaced it.
    datums.add(line, reinterpret_cast<void*>(static_cast<intptr_t>(mif)));
  }
  datums.sort();
  for (const auto& r : globalRows) {
    std::string line = rowLine(r);
    int mif = cutMifNumber(line);
    // Each insert at position 0 pushes the earlier ones down, so the table begins WGS84, WGS72,
    // WGS66, WGS60, GRS80, GRS67, the reverse of globalRows.
    datums.insert(0, line, reinterpret_cast<void*>(static_cast<intptr_t>(mif)));
  }
  // custom rows are taken verbatim: a bracketed number stays part of the name
  if (!configdir.empty()) addFileLines(datums, configdir + "custom datums.txt");

  for (const auto& e : ellipsoidTable) ellipsoids.add(std::string(e.name) + "=" + doubleToStringDot(e.a, 3) + "," + doubleToStringDot(e.rf, 9));
  if (!configdir.empty()) addFileLines(ellipsoids, configdir + "custom ellipsoids.txt");

  TdatumParam work;
  for (int i = 0; i < datums.count(); ++i) {
    auto d = std::make_unique<Tdatum>();
    // The number has to be read here, before setObject below overwrites the slot with the pointer
    // to the datum.
    d->mifcode = static_cast<int32_t>(reinterpret_cast<intptr_t>(datums.objects(i)));
    loaddatum(work, valuePart(datums[i]));
    d->param = work;
    // Fills the scaled axes of the record; for WGS 84 the semi-major axis becomes 6378137 * 0.9996
    // = 6375585.7452.
    d->setfactor(0.9996);
    datums.setObject(i, d.get());
    // The list holds only the raw pointer, and owned_ keeps the object alive. Moving the
    // unique_ptr does not move the Tdatum, so the pointer stored above stays valid.
    owned_.push_back(std::move(d));
  }
  // This has to wait for the loop, since find answers with what the object slot holds. toWGS84 and
  // fromWGS84 read wgs84 without a test for null.
  wgs84 = find("WGS84: Global");
}

// The datums go with owned_, so a pointer obtained from find, findMif or datumAt must not outlive
// the table.
Tdatums::~Tdatums() = default;

// An index outside the list gives nullptr, which also lets find pass on the result of a failed
// name search without a test of its own.
Tdatum* Tdatums::datumAt(int i) const {
  if (i < 0 || i >= datums.count()) return nullptr;
  return static_cast<Tdatum*>(datums.objects(i));
}

Tdatum* Tdatums::find(const std::string& name) const { return datumAt(datums.indexOfName(name)); }

// Answers the first row with the number. 0 means that a row has none and is shared by many rows,
// so a search for 0 gives the first of them, "GRS80: Global", and is no proof of a match.
Tdatum* Tdatums::findMif(int32_t mifcode) const {
  for (int i = 0; i < datums.count(); ++i)
    if (datumAt(i)->mifcode == mifcode) return datumAt(i);
  return nullptr;
}

// Compares addresses and not contents, so a copy of a datum has no name here. The default datum is
// not in the list either and gives an empty text.
std::string Tdatums::nameOf(const Tdatum* d) const {
  for (int i = 0; i < datums.count(); ++i)
    if (datums.objects(i) == d) return datums.names(i);
  return {};
}

// Reads the part behind '=' in the order ellipsoid name, df times 10000, dx, dy, dz, da, then
// optionally ppm and three rotations in arc seconds. The ellipsoid is looked up in the list, so
// custom ellipsoids work here as well as built-in ones.
void Tdatums::loaddatum(TdatumParam& datum, const std::string& def) const {
  std::vector<std::string> f = splitFields(def);
  // A field that is absent reads as 0, just like one that is not a number, so a short row simply
  // has no shift in the fields it leaves out.
  auto num = [&](size_t i) { return i < f.size() ? strToDoubleDot(f[i]) : 0.0; };
  int e = ellipsoids.indexOfName(f[0]);
  if (e >= 0) {
    std::vector<std::string> ar = splitFields(ellipsoids.valueFromIndex(e));
    double a = strToDoubleDot(ar[0]);
    double rf = ar.size() > 1 ? strToDoubleDot(ar[1]) : 0;
    takeAxes(datum, a, rf);
  }
  // Undoes the scaling of the text: -0.141927 for International 1924 becomes a flattening
  // difference of -0.0000141927.
  datum.df = num(1) / 10000.0;
  datum.dx = num(2);
  datum.dy = num(3);
  datum.dz = num(4);
  datum.da = num(5);
  // Reset for each row, so that a row of six fields or fewer is converted with the Molodensky
  // increments whatever the record held before.
  datum.transform = 0;
  if (f.size() > 6) {
    datum.ppm = num(6);
    if (datum.ppm > 0) {
      datum.transform = 1;
      // 206265 is the number of arc seconds in a radian, so a rotation of 1 second is stored as
      // about 0.000004848. toWGS84 and fromWGS84 use the rotations directly as small angles in
      // radians.
      datum.rx = num(7) / 206265.0;
      datum.ry = num(8) / 206265.0;
      datum.rz = num(9) / 206265.0;
    }
  }
}

// Here f is the inverse flattening, as in takeAxes, not the flattening itself. The default datum
// uses a factor of 1, where the table rows use 0.9996.
void Tdatums::setDefault(double a, double f) {
  takeAxes(default_->param, a, f);
  default_->setfactor(1);
}

// Geographic position in radians, with height in metres, to earth-centred coordinates. N is the
// radius of curvature in the prime vertical. On the equator at longitude 0 and height 0 the result
// is (a, 0, 0); at the pole z comes to b.
void geoToXYZ(double Long, double lat, double h, double& x, double& y, double& z, const TdatumParam& p) {
  double sl = std::sin(lat), cl = std::cos(lat);
  double N = p.a / std::sqrt(1 - p.e2 * sl * sl);
  x = (N + h) * cl * std::cos(Long);
  y = (N + h) * cl * std::sin(Long);
  // The factor 1 - e2 equals b * b / (a * a) and accounts for the flattening along the polar axis.
  // The height is added outside it, because it is measured along the normal.
  z = ((1 - p.e2) * N + h) * sl;
}

// The way back uses Bowring's closed formula: one pass through the auxiliary angle u, with no
// iteration. The record must be that of the ellipsoid wanted for the result, and its a, b and e2
// must agree with each other.
void xyzToGeo(double x, double y, double z, double& Long, double& lat, double& h, const TdatumParam& p) {
  double pr = std::sqrt(x * x + y * y);
  // u is the reduced latitude, with tan u = z * a / (pr * b), where pr is the distance from the
  // polar axis.
  double u = Ttrig::arcTan(z * p.a, pr * p.b);
  double ep2 = p.e2 / (1 - p.e2);
  Long = Ttrig::arcTan(y, x);
  double su = std::sin(u), cu = std::cos(u);
  lat = Ttrig::arcTan(z + ep2 * p.b * su * su * su, pr - p.e2 * p.a * cu * cu * cu);
  double sl = std::sin(lat);
  // N depends on the latitude just found, so the height can only be worked out last. On the
  // equator this reduces to h = pr - a.
  double N = p.a / std::sqrt(1 - p.e2 * sl * sl);
  h = pr / std::cos(lat) - N;
}

namespace {

// the Molodensky increments of the datum p at (lat, Long, h)
void molodensky(const TdatumParam& p, double Long, double lat, double h, double& dLat, double& dLong, double& dh) {
  // The sine of one arc second, pi / 648000 radians. Dividing by it puts dphi and dlam in arc
  // seconds, which the last two lines turn back into radians.
  const double sin1 = std::sin(pi / 648000.0);
  double sl = std::sin(lat), cl = std::cos(lat), sg = std::sin(Long), cg = std::cos(Long);
  double W = std::sqrt(1 - p.e2 * sl * sl);
  // M is the radius of curvature along the meridian and N the one across it. A shift north is
  // divided by M + h, a shift east by the radius of the parallel, (N + h) * cl.
  double M = p.a * (1 - p.e2) / (W * W * W);
  double N = p.a / W;
  double dphi = (-p.dx * sl * cg - p.dy * sl * sg + p.dz * cl + p.da * (N * p.e2 * sl * cl) / p.a +
                 p.df * (M * p.a / p.b + N * p.b / p.a) * sl * cl) /
                ((M + h) * sin1);
  double dlam = (-p.dx * sg + p.dy * cg) / ((N + h) * cl * sin1);
  // At latitude 0 and longitude 0 this leaves dx - da. For the first European 1950 mean row, with
  // dx = -87 and da = -251, the height rises by 164 metres.
  dh = p.dx * cl * cg + p.dy * cl * sg + p.dz * sl - p.da * (p.a / N) + p.df * (p.b / p.a) * N * sl * sl;
  dLat = dphi / 3600.0 * pi / 180.0;
  dLong = dlam / 3600.0 * pi / 180.0;
}

}  // namespace

void Tdatums::toWGS84(const TdatumParam& p, double& Long, double& lat, double& h) const {
  if (p.transform == 0) {
    double a, b, c;
    // All three increments are worked out from the position as it came in, before any coordinate
    // is changed; they depend on each other's inputs, so updating one earlier would alter the
    // rest.
    molodensky(p, Long, lat, h, a, b, c);
    lat += a;
    Long += b;
    h += c;
    return;
  }
  double x, y, z;
  // The source ellipsoid is used on the way into earth-centred coordinates and the WGS 84 one on
  // the way out, so the change of ellipsoid needs neither da nor df on this path.
  geoToXYZ(Long, lat, h, x, y, z, p);
  double s = p.ppm / 1e6;
  // Rotation by small angles, with the sines replaced by the angles, then scale, then shift. A
  // positive rz turns the x axis towards y, hence -rz * y here and +rz * x in the next line.
  // fromWGS84 has to keep the matching signs.
  double X = (1 + s) * (x - p.rz * y + p.ry * z) + p.dx;
  double Y = (1 + s) * (p.rz * x + y - p.rx * z) + p.dy;
  double Z = (1 + s) * (-p.ry * x + p.rx * y + z) + p.dz;
  xyzToGeo(X, Y, Z, Long, lat, h, wgs84->param);
}

void Tdatums::fromWGS84(const TdatumParam& p, double& Long, double& lat, double& h) const {
  if (p.transform == 0) {
    double a, b, c;
    // The increments are taken with the local datum's record but at the WGS 84 position, and then
    // subtracted. The two positions lie so close that this nearly undoes toWGS84, though a round
    // trip need not return the very same digits.
    molodensky(p, Long, lat, h, a, b, c);
    lat -= a;
    Long -= b;
    h -= c;
    return;
  }
  double X, Y, Z;
  geoToXYZ(Long, lat, h, X, Y, Z, wgs84->param);
  double s = p.ppm / 1e6;
  // The rotations and the scale change sign against toWGS84 and the shift is subtracted. This
  // inverts that step to first order, leaving out products of the small terms.
  double x = (1 - s) * (X + p.rz * Y - p.ry * Z) - p.dx;
  double y = (1 - s) * (-p.rz * X + Y + p.rx * Z) - p.dy;
  double z = (1 - s) * (p.ry * X - p.rx * Y + Z) - p.dz;
  xyzToGeo(x, y, z, Long, lat, h, p);
}

// Changes the three coordinates in place, in radians and metres, using the unscaled axes in param.
// Both datum pointers are read without a test and must not be null.
void Tdatums::transform(const Tdatum* source, const Tdatum* target, double& Long, double& lat, double& altitude) const {
  // The test is on the address, so only the table's own WGS84 row skips a half. Equal source and
  // target other than that row still go there and back.
  if (source != wgs84) toWGS84(source->param, Long, lat, altitude);
  if (target != wgs84) fromWGS84(target->param, Long, lat, altitude);
}

// The same conversion for degrees at height 0. The height that comes out is dropped, so a point
// with a known altitude should go through transform instead.
void Tdatums::transformdegrees(const Tdatum* source, const Tdatum* target, double& Long, double& lat) const {
  double lo = Long * pi / 180, la = lat * pi / 180, h = 0;
  transform(source, target, lo, la, h);
  Long = lo * 180 / pi;
  lat = la * 180 / pi;
}
