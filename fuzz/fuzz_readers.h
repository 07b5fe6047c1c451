// The readers of files that come from outside, each driven by raw bytes: by the libFuzzer
// targets beside this file, and by the test that replays every reproducer and damages the
// smallest valid file of each reader byte by byte. A reader must refuse what it cannot read:
// no crash, no hang, no allocation far beyond the size of its input.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TfuzzReader {
  const char* name;   // the target's name, and the folder of its seeds and reproducers
  const char* what;   // what the bytes are taken as
  // a binary format: no bytes, or text of another kind, are never taken as a file of it
  bool binary;
  // reads the bytes; true when the reader took them as a whole file of its kind
  bool (*read)(const std::string& bytes);
  // small valid inputs, made by the program's own writers
  std::vector<std::string> (*seeds)();
};

const std::vector<TfuzzReader>& fuzzReaders();
const TfuzzReader* fuzzReader(const std::string& name);

// Readers of two files (a shapefile and its index) take one input: four bytes (little-endian)
// giving the length of the first file, the first file, then the second.
std::string joinParts(const std::string& first, const std::string& second);

// Makes the services object once, over folders of this process below the temporary folder
// (message boxes answered at once, the run log kept in memory).
void fuzzServices();
// reads the bytes with the named reader (after fuzzServices); whether the reader took them
bool fuzzRead(const std::string& reader, const uint8_t* data, size_t size);
// the folder of this process's scratch files
const std::string& fuzzScratch();
// for the libFuzzer targets: the platform's application object, off screen
int fuzzInitialize(int* argc, char*** argv);
