// 200 MB read through the buffered read stream in 4-byte reads and written through the
// buffered write stream in 8-byte writes, beside the C library's fread and fwrite doing the
// same. Rates are bytes per second (bytes_per_second); compare each pair.
#include "controls/r_base_lender.h"
#include "platform/p_files.h"
#include "services/r_base_stream.h"
#include "scratch_folder.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Divisible by both 4 and 8, so the loops end exactly on the last byte: 50,000,000 reads or
// 25,000,000 writes in each pass.
constexpr int64_t total = 200LL * 1000 * 1000;

std::string scratchFile() { return scratchFolder("streams") + "stream.bin"; }

// a file of total bytes to read, made once
const std::string& sourceFile() {
  // The static's initializer runs on the first call only; later calls return the same name without
  // touching the file.
  static const std::string name = [] {
    std::string n = scratchFile();
    std::FILE* f = std::fopen(n.c_str(), "wb");
    std::string block(1 << 20, '\0');
    // 31 is odd, so the bytes run through all 256 values before the pattern repeats.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31);
    // The last write is cut to what remains: 190 full blocks make 199,229,440 bytes, leaving
    // 770,560 for the 191st. The counter then passes the total, which ends the loop.
    for (int64_t done = 0; done < total; done += static_cast<int64_t>(block.size()))
      std::fwrite(block.data(), 1, static_cast<size_t>(std::min<int64_t>(block.size(), total - done)), f);
    std::fclose(f);
    return n;
  }();
  return name;
}

void BM_ReadStream4(benchmark::State& state) {
  // Called ahead of the loop, so that making the file is never timed. Opening the stream, by
  // contrast, is timed in each pass.
  const std::string& name = sourceFile();
  for (auto _ : state) {
    Treadstream rs(name);
    uint32_t v = 0, sum = 0;
    for (int64_t i = 0; i < total; i += 4) {
      rs.read(&v, 4);
      sum += v;
    }
    // Using the sum keeps the compiler from dropping the additions. It is unsigned, so it simply
    // wraps on overflow.
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * total);
}

void BM_Fread4(benchmark::State& state) {
  const std::string& name = sourceFile();
  for (auto _ : state) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    uint32_t v = 0, sum = 0;
    for (int64_t i = 0; i < total; i += 4) {
      // A short read ends the pass early instead of adding the old value again.
      if (std::fread(&v, 4, 1, f) != 1) break;
      sum += v;
    }
    std::fclose(f);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * total);
}

void BM_WriteStream8(benchmark::State& state) {
  // A separate name, so that the source file the read benchmarks share is left alone.
  std::string name = scratchFile() + ".out";
  for (auto _ : state) {
    TwriteStream ws(name);
    for (int64_t i = 0; i < total; i += 8) ws.write(&i, 8);
    // The commit is inside the timed loop, and a failed one marks the benchmark as an error with
    // the stream's own message.
    if (!ws.commit()) state.SkipWithError(ws.error().c_str());
  }
  state.SetBytesProcessed(state.iterations() * total);
  deleteFile(name);
}

void BM_Fwrite8(benchmark::State& state) {
  std::string name = scratchFile() + ".out";
  for (auto _ : state) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    for (int64_t i = 0; i < total; i += 8) std::fwrite(&i, 8, 1, f);
    // Closing flushes what the C library still holds in its buffer, so that cost belongs in the
    // timing.
    std::fclose(f);
  }
  state.SetBytesProcessed(state.iterations() * total);
  deleteFile(name);
}

}  // namespace

BENCHMARK(BM_ReadStream4)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Fread4)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteStream8)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Fwrite8)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  lendToServices();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The folder is worked out first, then the file is deleted before its folder. If no read
  // benchmark was selected, this call is the first and creates the file.
  std::string folder = extractFilePath(sourceFile());
  deleteFile(sourceFile());
  removeDir(folder);
  return 0;
}
