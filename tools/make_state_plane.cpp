// Writes the table of US State Plane zones that the program carries ("src/coords/
// r_ll_stateplane_zones.inc"): 129 rows of a state's name, "=" and nine fields, in the
// program's order of states, a state's zones in EPSG order. The zones are the NAD83 metre
// definitions of the EPSG data in the proj-data package's database; the program never reads
// that database. Angles are written as degrees, a point and two digits of minutes.
//
//   make_state_plane [output file]
#include "controls/r_base_lender.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* protoDb = "/usr/share/proj/proj.db";

struct State {
  const char* name;
  std::vector<int> zones;   // EPSG numbers; 0 a row given verbatim below
};

// Rows that stand as the program has always stored them. A state whose later NAD27 zones
// were merged in NAD83 repeats its merged zone (Montana, Nebraska, South Carolina and the
// seventh Californian zone, which became part of zone 5); American Samoa has no NAD83 zone.
const char* const samoaRow = "Samoa=1,,0,170.00,0.00,609601.22,0.00,-14.16,-14.16";
const char* const coloradoNorthRow = "Colorado=1,,0,105.30,39.20,914401.83,304800.61,40.47,39.43";

const std::vector<State> transverse = {
    {"Alabama", {26929, 26930}},
    {"Alaska", {26932, 26933, 26934, 26935, 26936, 26937, 26938, 26939}},
    {"Arizona", {26948, 26949, 26950}},
    {"Delaware", {26957}},
    {"Florida", {26958, 26959}},
    {"Georgia", {26966, 26967}},
    {"Hawaii", {26961, 26962, 26963, 26964, 26965}},
    {"Idaho", {26968, 26969, 26970}},
    {"Illinois", {26971, 26972}},
    {"Indiana", {26973, 26974}},
    {"Maine", {26983, 26984}},
    {"Mississippi", {26994, 26995}},
    {"Missouri", {26996, 26997, 26998}},
    {"Nevada", {32107, 32108, 32109}},
    {"New Hampshire", {32110}},
    {"New Jersey", {32111}},
    {"New Mexico", {32112, 32113, 32114}},
    {"New York", {32115, 32116, 32117}},
    {"Rhode Island", {32130}},
    {"Vermont", {32145}},
    {"Wyoming", {32155, 32156, 32157, 32158}},
};

const std::vector<State> lambert = {
    {"Alaska", {26940}},
    {"Arkansas", {26951, 26952}},
    {"California", {26941, 26942, 26943, 26944, 26945, 26946, 26945}},
    {"Colorado", {-1, 26954, 26955}},
    {"Connecticut", {26956}},
    {"Florida", {26960}},
    {"Iowa", {26975, 26976}},
    {"Kansas", {26977, 26978}},
    {"Kentucky", {2205, 26980}},
    {"Lousiana", {26981}},
    {"Louisiana", {26982, 32199}},
    {"Maryland", {26985}},
    {"Massachusetts", {26986, 26987}},
    {"Michigan", {26988, 26989, 26990}},
    {"Minnesota", {26991, 26992, 26993}},
    {"Montana", {32100, 32100, 32100}},
    {"Nebraska", {32104, 32104}},
    {"New York", {32118}},
    {"North Carolina", {32119}},
    {"North Dakota", {32120, 32121}},
    {"Ohio", {32122, 32123}},
    {"Oklahoma", {32124, 32125}},
    {"Oregon", {32126, 32127}},
    {"Pennsylvania", {32128, 32129}},
    {"Puerto Rico", {32161}},
    {"Virgin Islands", {32161}},
    {"Samoa", {0}},
    {"South Carolina", {32133, 32133}},
    {"South Dakota", {32134, 32135}},
    {"Tennessee", {32136}},
    {"Texas", {32137, 32138, 32139, 32140, 32141}},
    {"Utah", {32142, 32143, 32144}},
    {"Virginia", {32146, 32147}},
    {"Washington", {32148, 32149}},
    {"West Virginia", {32150, 32151}},
    {"Wisconsin", {32152, 32153, 32154}},
};

std::string run(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

[[noreturn]] void fail(const std::string& s) {
  std::cerr << "make_state_plane: " << s << "\n";
  std::exit(1);
}

// degrees and whole minutes as "DD.MM" from a sexagesimal (9110) or decimal (9102) value
std::string angle(double v, int uom, bool absolute) {
  const bool negative = v < 0 && !absolute;
  v = std::fabs(v);
  double deg = std::floor(v + 1e-9), minutes = 0;
  if (uom == 9110) minutes = (v - deg) * 100;
  else if (uom == 9102) minutes = (v - deg) * 60;
  else fail("unit " + std::to_string(uom));
  if (std::fabs(minutes - std::nearbyint(minutes)) > 1e-6) fail("an angle with seconds");
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%.0f.%02.0f", negative ? "-" : "", deg, std::nearbyint(minutes));
  return buf;
}

// metres with two decimals, or as many as the definition has
std::string metres(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  if (std::fabs(std::strtod(buf, nullptr) - v) > 1e-9) std::snprintf(buf, sizeof buf, "%.4f", v);
  return buf;
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream ss(line);
  std::string f;
  while (std::getline(ss, f, '|')) out.push_back(f);
  return out;
}

std::string zoneRow(const std::string& state, int epsg, bool transverseZone) {
  const std::string q =
      "sqlite3 -separator '|' " + std::string(protoDb) +
      " \"select c.method_code, c.param1_value, c.param1_uom_code, c.param2_value, c.param2_uom_code, "
      "c.param3_value, c.param3_uom_code, c.param4_value, c.param4_uom_code, c.param5_value, c.param6_value "
      "from projected_crs p join conversion_table c on c.auth_name = p.conversion_auth_name and c.code = "
      "p.conversion_code where p.auth_name = 'EPSG' and p.code = " +
      std::to_string(epsg) + "\"";

  auto f = fields(run(q));
  if (f.size() < 10) fail("no definition for EPSG " + std::to_string(epsg));
  f.resize(11);
  auto num = [&](size_t i) { return std::strtod(f[i].c_str(), nullptr); };
  auto uom = [&](size_t i) { return std::atoi(f[i].c_str()); };
  if (transverseZone) {
    if (f[0] != "9807") fail("EPSG " + std::to_string(epsg) + " is not transverse Mercator");
    const double k = num(5);
    const double s = k == 1 ? 0 : std::nearbyint(1 / (1 - k));
    return state + "=0," + angle(num(3), uom(4), true) + "," + std::to_string(static_cast<long>(s)) + ",," +
           angle(num(1), uom(2), false) + "," + metres(num(7)) + "," + metres(num(9)) + ",,";
  }
  if (f[0] != "9802") fail("EPSG " + std::to_string(epsg) + " is not Lambert conic");
  return state + "=1,,0," + angle(num(3), uom(4), true) + "," + angle(num(1), uom(2), false) + "," +
         metres(num(9)) + "," + metres(num(10)) + "," + angle(num(5), uom(6), false) + "," +
         angle(num(7), uom(8), false);
}

}  // namespace

int main(int argc, char** argv) {
  lendToServices();
  const std::string out = argc > 1 ? argv[1] : "src/coords/r_ll_stateplane_zones.inc";
  std::vector<std::string> rows;
  for (const auto& s : transverse)
    for (int z : s.zones) rows.push_back(zoneRow(s.name, z, true));
  for (const auto& s : lambert)
    for (int z : s.zones)
      rows.push_back(z == 0 ? samoaRow : z == -1 ? coloradoNorthRow : zoneRow(s.name, z, false));
  if (rows.size() != 129) fail("expected 129 rows, made " + std::to_string(rows.size()));
  FILE* f = std::fopen(out.c_str(), "w");
  if (!f) fail("cannot write " + out);
  std::fprintf(f, "// Written by tools/make_state_plane.cpp from the EPSG NAD83 State Plane definitions of\n"
                  "// the proj-data package; one zone per line, in the program's order.\n");
  for (const auto& r : rows) std::fprintf(f, "\"%s\",\n", r.c_str());
  std::fclose(f);
  std::cout << "wrote " << rows.size() << " zones to " << out << "\n";
  return 0;
}
