// Packing 2,000 small files into one archive and unpacking it again, through the program's
// zip writer and guarded extractor beside the zip and unzip commands doing the same (the
// commands' runs are skipped where they are not installed). Compare each pair.
#include "controls/r_base_lender.h"
#include "platform/p_files.h"
#include "platform/p_zipread.h"
#include "platform/p_zipwrite.h"
#include "scratch_folder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int files = 2000;

// The static is filled on the first call, which writes the source files; later calls return the
// same path. File i holds 40 rows numbered from i * 40, so f1.csv starts at row 40 and ends at row
// 79.
const std::string& folder() {
  static const std::string f = [] {
    std::string d = scratchFolder("zip");
    forceDirectories(d + "src/parts");
    for (int i = 0; i < files; ++i) {
      std::string text;
      for (int k = 0; k < 40; ++k) text += "row " + std::to_string(i * 40 + k) + ",oak,12.5,1995\n";
      writeFileAtomic(d + "src/parts/f" + std::to_string(i) + ".csv", text);
    }
    return d;
  }();
  return f;
}

bool haveCommand(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

void clearFolder(const std::string& d) {
  std::system(("rm -rf '" + d + "'").c_str());
  forceDirectories(d);
}

// Pairs each path on disk with its name inside the archive, parts/f0.csv and so on, the same names
// the zip command produces when run from src.
std::vector<TzipEntry> entries() {
  std::vector<TzipEntry> list;
  for (int i = 0; i < files; ++i) {
    std::string name = "parts/f" + std::to_string(i) + ".csv";
    list.push_back({folder() + "src/" + name, name});
  }
  return list;
}

void BM_ZipFiles(benchmark::State& state) {
  const std::vector<TzipEntry> list = entries();
  for (auto _ : state) {
    std::string error;
    if (!zipFileList(list, folder() + "ours.zip", &error)) state.SkipWithError(error.c_str());
  }
  state.SetItemsProcessed(state.iterations() * files);
}

void BM_ZipCommand(benchmark::State& state) {
  if (!haveCommand("zip")) {
    state.SkipWithError("no zip command");
    return;
  }
  for (auto _ : state) {
    // zip adds to an archive that is already there, so the file of the round before is removed and
    // each round packs from nothing.
    deleteFile(folder() + "theirs.zip");
    std::system(("cd '" + folder() + "src' && zip -qr ../theirs.zip parts").c_str());
  }
  state.SetItemsProcessed(state.iterations() * files);
}

void BM_UnzipFiles(benchmark::State& state) {
  std::string error;
  // A filter can run this benchmark without BM_ZipFiles, so a missing archive is made here, before
  // the timed loop.
  if (!fileExists(folder() + "ours.zip")) zipFileList(entries(), folder() + "ours.zip");
  for (auto _ : state) {
    // Emptying the output folder is kept out of the measured time, and every round unpacks into an
    // empty folder.
    state.PauseTiming();
    clearFolder(folder() + "out");
    state.ResumeTiming();
    if (!unzipArchive(folder() + "ours.zip", folder() + "out", error)) state.SkipWithError(error.c_str());
  }
  // Three iterations of 2,000 files count as 6,000 items, so the rate reported is files per
  // second.
  state.SetItemsProcessed(state.iterations() * files);
}

void BM_UnzipCommand(benchmark::State& state) {
  if (!haveCommand("unzip")) {
    state.SkipWithError("no unzip command");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    clearFolder(folder() + "out");
    state.ResumeTiming();
    std::system(("unzip -qo '" + folder() + "ours.zip' -d '" + folder() + "out'").c_str());
  }
  state.SetItemsProcessed(state.iterations() * files);
}

}  // namespace

BENCHMARK(BM_ZipFiles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ZipCommand)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UnzipFiles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UnzipCommand)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  lendToServices();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::system(("rm -rf '" + folder() + "'").c_str());
  return 0;
}
