// Positions turned into three-word addresses and back through the three-word-address
// service, version 3. The user's API key lives in a file only the user can read.
#pragma once
#include "services/r_base.h"

#include <string>

class Twhat3words : public TObject {
public:
  Twhat3words();
  ~Twhat3words() override;
  const char* className() const override { return "Twhat3words"; }
  const char* unitName() const override { return "r_what3words"; }

  std::string key;
  // the file that holds the key: "w3w.key" in the configuration folder
  static std::string keyFile();
  // keeps a new key in the key file; false when it could not be written
  static bool storeKey(const std::string& key);

  // "" without a key or when the reply names no words
  std::string getThreeWords(double lat, double lon);
  bool getCoords(const std::string& threewords, double& lon, double& lat);
  bool getCoords(const std::string& threewords, double& lon, double& lat, std::string& nearestPlace);
  // the next item of s up to a separator outside double quotes and braces, taken off s
  static std::string getNext(std::string& s, char separator);
};
