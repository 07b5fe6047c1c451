// libFuzzer target: a drawing file, mutated with its record layout in view as well as byte by
// byte. The layout's own mutations (a record's length made wrong, a record repeated, dropped or
// cut, its marker or code changed, runs of empty records put in) reach the reader's passing
// over of damage far sooner than byte changes do.
#include "fuzz_readers.h"

#include <cstring>
#include <random>
#include <vector>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

// the records after the file's header: offset and length, as far as their lengths hold
std::vector<std::pair<size_t, size_t>> records(const uint8_t* data, size_t size) {
  std::vector<std::pair<size_t, size_t>> out;
  size_t at = 24;
  while (at + 24 <= size) {
    int32_t length = 0;
    std::memcpy(&length, data + at + 2, 4);
    if (length < 24 || at + static_cast<size_t>(length) > size) break;
    out.emplace_back(at, static_cast<size_t>(length));
    at += static_cast<size_t>(length);
  }
  return out;
}

size_t mutateLayout(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
  std::minstd_rand random(seed);
  const auto recs = records(data, size);
  if (recs.empty() || size < 48) return LLVMFuzzerMutate(data, size, maxSize);
  const auto [at, length] = recs[random() % recs.size()];
  std::vector<uint8_t> bytes(data, data + size);
  switch (random() % 6) {
    case 0: {   // a length that is wrong: off by a little, negative, or past the file
      const int32_t lengths[] = {static_cast<int32_t>(length) + static_cast<int32_t>(random() % 9) - 4, -1, 0, 23,
                                 static_cast<int32_t>(size), 0x7fffffff};
      const int32_t v = lengths[random() % 6];
      std::memcpy(bytes.data() + at + 2, &v, 4);
      break;
    }
    case 1:   // the record repeated
      bytes.insert(bytes.begin() + static_cast<long>(at + length), bytes.begin() + static_cast<long>(at),
                   bytes.begin() + static_cast<long>(at + length));
      break;
    case 2:   // the record dropped
      bytes.erase(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + length));
      break;
    case 3:   // the file cut inside the record
      bytes.resize(at + random() % length);
      break;
    case 4:   // its marker or its code changed
      bytes[at + (random() % 2)] = static_cast<uint8_t>(random());
      break;
    default: {   // a run of object records of no point
      uint8_t empty[24] = {0xF0, static_cast<uint8_t>(1 + random() % 4), 24};
      const size_t n = 1 + random() % 4096;
      std::vector<uint8_t> run;
      for (size_t i = 0; i < n; ++i) run.insert(run.end(), empty, empty + 24);
      bytes.insert(bytes.begin() + static_cast<long>(at), run.begin(), run.end());
      break;
    }
  }
  if (bytes.size() > maxSize) bytes.resize(maxSize);
  std::memcpy(data, bytes.data(), bytes.size());
  return bytes.size();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return fuzzInitialize(argc, argv); }
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzRead("dra", data, size);
  return 0;
}
// half the mutations follow the layout, half are libFuzzer's own
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  if (seed % 2 == 0) return LLVMFuzzerMutate(data, size, maxSize);
  return mutateLayout(data, size, maxSize, seed);
}
