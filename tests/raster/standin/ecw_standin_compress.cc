// A stand-in for the outside ECW compressor library, built for the tests only: it exports the
// compressor entries the writer binds and writes pictures uncompressed in the layout of
// ecw_standin.h.
#include "ecw_standin.h"
#include "raster/r_ecw.h"

#include <cmath>
#include <cstdio>
#include <vector>

extern "C" {

__attribute__((visibility("default"))) TecwCompressClient* NCSEcwCompressAllocClient() {
  return new TecwCompressClient;
}

__attribute__((visibility("default"))) int NCSEcwCompressFreeClient(TecwCompressClient* client) {
  delete client;
  return 0;
}

// pictures under 8 pixels either way are refused as too small, as a real compressor may
__attribute__((visibility("default"))) int NCSEcwCompressOpen(TecwCompressClient* client, int) {
  if (!client || !client->readLine || client->inputBands != 3) return 1;
  if (client->width < 8 || client->height < 8) return ecwErrorTooSmall;
  return 0;
}

__attribute__((visibility("default"))) int NCSEcwCompress(TecwCompressClient* client) {
  TstandinHeader head;
  head.width = client->width;
  head.height = client->height;
  head.outputType = client->outputType;
  head.cellX = client->cellIncrementX;
  head.cellY = client->cellIncrementY;
  head.originX = client->originX;
  head.originY = client->originY;
  head.compression = client->targetCompression;
  std::vector<float> bands(3 * static_cast<size_t>(client->width));
  float* lines[3] = {bands.data(), bands.data() + client->width, bands.data() + 2 * client->width};
  std::vector<uint8_t> pixels(3 * static_cast<size_t>(client->width) * client->height);
  for (uint32_t y = 0; y < client->height; ++y) {
    if (client->cancel && client->cancel(client)) return 50;
    if (client->readLine(client, y, lines) != 0) return 51;
    uint8_t* row = pixels.data() + 3 * static_cast<size_t>(y) * client->width;
    for (uint32_t x = 0; x < client->width; ++x)
      for (int b = 0; b < 3; ++b) row[3 * x + 2 - b] = static_cast<uint8_t>(std::lround(lines[b][x]));
  }
  std::FILE* f = std::fopen(client->outputName, "wb");
  if (!f) return 52;
  bool ok = std::fwrite(&head, sizeof head, 1, f) == 1 && std::fwrite(pixels.data(), pixels.size(), 1, f) == 1;
  return std::fclose(f) == 0 && ok ? 0 : 52;
}

__attribute__((visibility("default"))) int NCSEcwCompressClose(TecwCompressClient*) { return 0; }
}
