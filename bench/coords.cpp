// Converting longitude and latitude on WGS 84 to the British National Grid through the
// converter, as the program does for every vertex it imports or exports. Without the OSTN15
// library this is the EPSG definition: the seven-parameter shift and the transverse Mercator.
#include "coords/r_ll.h"
#include "services_main.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_Wgs84ToNationalGrid(benchmark::State& state) {
  constexpr int count = 1000000;
  std::vector<double> lon(count), lat(count);
  for (int i = 0; i < count; ++i) {
    lon[i] = -6.0 + 7.5 * (i % 1000) / 1000.0;
    lat[i] = 50.0 + 8.5 * (i / 1000) / 1000.0;
  }
  TlatLong2 converter;
  double sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      double x = 0, y = 0;
      converter.getXY(lon[i], lat[i], x, y);
      sum += x + y;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * count);
  finalizeCoordinates();
}
BENCHMARK(BM_Wgs84ToNationalGrid)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// the converter opens its definitions database as the program does, below the services
int main(int argc, char** argv) { return runWithServices(argc, argv); }
