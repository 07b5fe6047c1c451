// Woodland statistics: the compartments summed into legend records for the render option,
// and the report text of the map page.
#include "project/s3_woodland.h"

#include "platform/p_strings.h"
#include "project/s3_treebase.h"

#include <algorithm>
#include <cmath>

// Sums the compartments of a woodland into legend records, one for each code of the current render
// option, and turns them into captions and report text. refresh rebuilds the records from the
// woodland, gives each its share in percent and, for most options, sorts them. saveToList and
// legendCaption only read what refresh left behind, so refresh has to run first. The density
// option also depends on a band width, which is set from the densest compartment and shared by the
// banding and the band names.
std::string percentText(double p) {
  // Small shares get more decimals so that they do not print as 0: 0.05 has three, 0.5 two, 2.5
  // one, and 3 or more none.
  int decimals = p < 0.1 ? 3 : p < 1 ? 2 : p < 3 ? 1 : 0;
  return Tos::DoubleToStrUK(decimals, p);
}

// Returns an index rather than a reference because adding a record can move the others in memory.
// Both codes are compared as unsigned, so a negative code finds its own record again.
int TwoodStats::findOrAdd(int code) {
  for (int i = 0; i < getcount(); ++i)
    if (a[static_cast<size_t>(i)].code == static_cast<uint32_t>(code)) return i;
  legendRec r;
  r.code = code;
  a.push_back(r);
  return getcount() - 1;
}

void TwoodStats::refreshDensityBand() {
  double most = 0;
  if (woodland)
    for (const auto& c : woodland->a) most = std::max(most, c->fstemsPerHectare);
  // The cap keeps the rounded density within 32 bits.
  fmaxDensity = static_cast<int32_t>(std::min(2e9, std::nearbyint(most)));
  // The width is chosen so that the densest compartment falls in band 8 at the highest: 449 by 50,
  // 899 by 100 and 2000 by 250 all give 8. A maximum of 1200 gives a width of 250.
  fdensityBand = fmaxDensity <= 449 ? 50 : fmaxDensity <= 899 ? 100 : fmaxDensity <= 2000 ? 250 : 500;
}

int TwoodStats::densityBandOf(double stemsPerHectare) const {
  // the width is set with the compartments; a width never set still bands by 50
  const double w = fdensityBand > 0 ? fdensityBand : 50;
  // Capping at eight widths before dividing makes band 8 the open top band and keeps huge
  // densities within an int. With a width of 250, 1200 stems per hectare give 4.8 and so band 4.
  return static_cast<int>(std::trunc(std::min(stemsPerHectare, 8 * w) / w));
}

// Choice 0 puts the most stems first, 1 the lowest code, and anything else the largest percent,
// which must be worked out beforehand. The sorts are stable, so equal records keep the order in
// which they were first met.
void TwoodStats::orderBy(int choice) {
  switch (choice) {
    case 0:
      std::stable_sort(a.begin(), a.end(), [](const legendRec& x, const legendRec& y) { return x.quantity > y.quantity; });
      break;
    case 1:
      std::stable_sort(a.begin(), a.end(), [](const legendRec& x, const legendRec& y) { return x.code < y.code; });
      break;
    default:
      std::stable_sort(a.begin(), a.end(), [](const legendRec& x, const legendRec& y) { return x.percent > y.percent; });
      break;
  }
}

void TwoodStats::refresh() {
  a.clear();
  haschanged = true;
  if (!woodland) return;
  // The option is copied so that saveToList describes these records even if the woodland's option
  // changes later.
  foption = woodland->foption;
  // the band width follows the compartments as they stand, as the drawing sets it: a legend
  // refreshed after a change and before the next drawing would otherwise band the densities
  // by the width of the map drawn last (or by none before the first drawing)
  if (foption == woDensity) refreshDensityBand();
  // The unit depends on the option: stems for the species pictures, hectares for felling,
  // schematic, forester and density.
  double total = 0;
  double agedArea = 0;   // age option: the area of the components in the age bands
  // The reference holds only until the next call, which may add a record and move the rest.
  auto rec = [this](int code) -> legendRec& { return a[static_cast<size_t>(findOrAdd(code))]; };
  // A temporal woodland works out ages from its components, with the five age bands added first so
  // that they stand in order even when empty. A static one uses the age code held by the
  // compartment.
  if (woodland->isTemporal()) {
    if (foption == woAge)
      for (int band = 0; band <= 4; ++band) findOrAdd(band);
    for (const auto& cp : woodland->a) {
      Tcompartment& c = *cp;
      switch (foption) {
        case woFelling: rec(c.fellingPhase).hectares += c.hectares, total += c.hectares; break;
        case woSchematic: {
          legendRec& r = rec(c.schematicCode);
          r.hectares += c.hectares;
          r.quantity += c.fstems;
          total += c.hectares;
          break;
        }
        case woForester: rec(c.foresterCode).hectares += c.hectares, total += c.hectares; break;
        case woDensity:
          if (c.fstemsPerHectare > 0) {
            rec(densityBandOf(c.fstemsPerHectare)).hectares += c.hectares;
            if (c.fstems > 0) total += c.hectares;
          }
          break;
        case woAge:
          // the total sums the compartments' hectares and the components' stems; it only
          // decides whether the records stay, the percentages share the aged area
          total += c.hectares;
          for (auto& comp : c.a) {
            // The age and band are written back into the component, so refreshing the legend
            // changes the woodland's data too. Planted in 1985 and shown for 2020, a component is
            // 35 years old.
            comp->age = woodland->fyear - comp->planted;
            comp->ageband = defAgeBand(comp->age);
            // A component outside the five bands adds neither to a record nor to the aged area, so
            // it does not lower the other shares.
            if (comp->ageband < 0 || comp->ageband > 4) continue;
            legendRec& r = rec(comp->ageband);
            r.quantity += comp->stems;
            // A component holding 40 percent of a 5 hectare compartment counts as 2 hectares.
            r.hectares += comp->percent / 100 * c.hectares;
            total += comp->stems;
            agedArea += comp->percent / 100 * c.hectares;
          }
          break;
        case woLandUse:
          if (c.a.empty()) rec(c.fisClearFell ? speciesClearFelled : speciesOpenGround);
          break;
        default:
          if (c.a.empty()) {
            // This record carries no stems, so it sorts to the end and is dropped again below.
            rec(c.fisClearFell ? speciesClearFelled : speciesOpenGround);
          } else {
            for (auto& comp : c.a) {
              rec(comp->fcode).quantity += comp->stems;
              total += comp->stems;
            }
          }
          break;
      }
    }
  } else {
    for (const auto& cp : woodland->a) {
      Tcompartment& c = *cp;
      switch (foption) {
        case woAge: {
          legendRec& r = rec(c.staticAge);
          r.hectares += c.hectares;
          r.quantity += c.fstems;
          total += c.hectares;
          break;
        }
        case woFelling:
        case woSchematic: {
          legendRec& r = rec(foption == woFelling ? c.fellingPhase : c.schematicCode);
          r.hectares += c.hectares;
          r.quantity += c.fstems;
          total += c.hectares;
          break;
        }
        case woDensity:
          if (c.fstemsPerHectare > 0) {
            rec(densityBandOf(c.fstemsPerHectare)).hectares += c.hectares;
            total += c.hectares;
          }
          break;
        // Neither option makes records for a static woodland, so the legend ends empty.
        case woLandUse:
        case woForester: break;
        default:
          if (c.a.empty()) {
            rec(c.fisClearFell ? speciesClearFelled : speciesOpenGround).hectares += c.hectares;
          } else {
            for (auto& comp : c.a) {
              rec(comp->fcode).quantity += comp->stems;
              total += comp->stems;
            }
          }
          break;
      }
    }
  }
  // Leaving here keeps the divisions below from a zero total; written this way, the test also
  // catches a total that is not a number.
  if (a.empty() || !(total > 0)) {
    a.clear();
    return;
  }
  switch (foption) {
    case woWinter:
    case woSpring:
    case woSummer:
    case woAutumn:
    case woSpecies:
      for (auto& r : a) r.percent = r.quantity * 100 / total;
      // Falling order gathers the records without stems at the end, where the loop can take them
      // off.
      orderBy(0);
      while (!a.empty() && a.back().quantity == 0) a.pop_back();
      break;
    case woFelling:
    case woDensity:
      for (auto& r : a) r.percent = r.hectares * 100 / total;
      // Ordering by code lists the bands from low to high, whatever their area.
      orderBy(1);
      break;
    case woSchematic:
    case woForester:
      for (auto& r : a) r.percent = r.hectares * 100 / total;
      orderBy(2);
      break;
    case woAge:
      // the share of the aged woodland's area in each band (a static woodland's total is
      // that area); no aged area leaves every share at 0
      if (!woodland->isTemporal()) agedArea = total;
      if (agedArea > 0)
        for (auto& r : a) r.percent = r.hectares * 100 / agedArea;
      break;
    default: break;
  }
}

std::string TwoodStats::densityName(int band) const {
  // The fallback width must match the one in densityBandOf, or names and bands would part. With a
  // width of 100, band 3 reads "300 to 399" and band 8 "800+".
  const int w = fdensityBand > 0 ? fdensityBand : 50;
  if (band == 8) return std::to_string(8 * w) + "+ stems per hectare";
  return std::to_string(band * w) + " to " + std::to_string((band + 1) * w - 1) + " stems per hectare";
}

// A non-empty caption from the tree manager wins over the built-in name for age, felling and
// forester codes. Options without a case of their own are named as density bands.
std::string legendCaption(int option, int code, const TwoodStats& stats) {
  std::string s;
  auto& tm = treeManager();
  switch (option) {
    case woAge: {
      if (tm.getDataCaption("age", code, s) && !s.empty()) return s;
      static const char* names[] = {"0 to 9 years", "10 to 19 years", "20 to 39 years", "40 to 59 years",
                                    "60 years and older"};
      return code >= 0 && code <= 4 ? names[code] : "";
    }
    case woFelling: {
      if (tm.getDataCaption("felling", code, s) && !s.empty()) return s;
      static const char* names[] = {"0 to 4 years",   "5 to 9 years",   "10 to 14 years",
                                    "15 to 19 years", "20 to 24 years", "25 to 29 years",
                                    "30 to 34 years", "35 to 39 years", "40 years or more"};
      // Codes 0 to 8 are five-year steps, the last one open; 27 and 31 are states rather than
      // periods, and other codes have no caption.
      if (code >= 0 && code <= 8) return names[code];
      if (code == 27) return "already felled";
      if (code == 31) return "not for clear felling";
      return "";
    }
    case woSchematic: return tm.schematicCaption(code);
    case woForester:
      if (tm.getDataCaption("forester", code, s) && !s.empty()) return s;
      return ForesterName(code);
    default: return stats.densityName(code);
  }
}

void TwoodStats::saveToList(TStringList& list) {
  list.clear();
  if (woodland && woodland->isTemporal()) {
    list.add("temporal map");
    list.add("current year: " + std::to_string(woodland->fyear));
  } else {
    list.add("static map");
  }
  list.add("");
  for (const legendRec& r : a) {
    // Options from woAge to woDensity are reported in hectares and the rest in stems, so this
    // relies on their order in the enumeration.
    if (foption >= woAge && foption <= woDensity) {
      list.add(legendCaption(foption, r.code, *this) + "   " + Tos::DoubleToStrUK(2, r.hectares) + " hectares  " +
               percentText(r.percent) + "%");
    } else {
      // Open ground and clear felled land have no stems to report.
      if (r.code == speciesOpenGround || r.code == speciesClearFelled) continue;
      list.add(FullNamefromCode(r.code) + "    " + std::to_string(static_cast<int64_t>(std::nearbyint(r.quantity))) +
               " stems  " + percentText(r.percent) + "%");
    }
  }
}
