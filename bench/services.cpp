// Reading long texts field by field and decoding character references, as symbol lines and
// web texts of some hundreds of kilobytes are read: both must grow with the text's length.
#include "services/r_base.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

namespace {

std::string numberLine(int64_t bytes) {
  std::string s;
  for (int i = 0; static_cast<int64_t>(s.size()) < bytes; ++i) s += std::to_string(i % 100000) + ".25,";
  return s;
}

void BM_FieldsOfALongLine(benchmark::State& state) {
  const std::string line = numberLine(state.range(0));
  for (auto _ : state) {
    std::string_view rest = line;
    int fields = 0;
    while (!rest.empty()) {
      benchmark::DoNotOptimize(Tos::getnext(rest));
      ++fields;
    }
    benchmark::DoNotOptimize(fields);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FieldsOfALongLine)->Arg(50 << 10)->Arg(500 << 10);

void BM_DecodeReferences(benchmark::State& state) {
  std::string text;
  while (static_cast<int64_t>(text.size()) < state.range(0)) text += "&#233;t&eacute;&lt;&amp;lt;x";
  for (auto _ : state) benchmark::DoNotOptimize(Tos::decodeFromHTML(text));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodeReferences)->Arg(20 << 10)->Arg(200 << 10);

}  // namespace

BENCHMARK_MAIN();
