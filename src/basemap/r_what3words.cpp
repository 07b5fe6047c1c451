#include "basemap/r_what3words.h"

#include "basemap/r_Http.h"
#include "platform/p_files.h"
#include "platform/p_http.h"
#include "platform/p_secret.h"
#include "services/r_base_ini.h"

namespace {
std::string host() { return serviceSetting("w3w host", "https://api.what3words.com"); }

std::string dropEnds(const std::string& s) { return s.size() >= 2 ? s.substr(1, s.size() - 2) : std::string(); }
// the value of a member, without the blanks JSON may set round it (the quotes are then its ends)
std::string afterColon(const std::string& s) {
  size_t p = s.find(':');
  return p == std::string::npos ? std::string() : Tos::Trim(s.substr(p + 1));
}
std::string fixed6(double v) { return Tos::DoubleToStrUK(6, v); }
}  // namespace

std::string Twhat3words::keyFile() {
  // beside the program's settings; never a folder relative to wherever the program runs
  std::string folder = os ? os->configdir() : std::string();
  if (folder.empty() && os) folder = settings().dir();
  if (folder.empty()) folder = specialFolder(TspecialFolder::config);
  return includeTrailingSlash(folder) + "w3w.key";
}

bool Twhat3words::storeKey(const std::string& k) { return writePrivateFile(keyFile(), k); }

Twhat3words::Twhat3words() {
  std::string bytes;
  if (fileExists(keyFile()) && readFileBytes(keyFile(), bytes)) {
    key = Tos::Trim(bytes);
    return;
  }
  // a key kept in the clear in the ini file moves into the private key file
  std::string old = settings().readString("settings", "w3w key", "");
  if (!old.empty() && storeKey(old)) settings().EraseValue("settings", "w3w key");
  key = old;
}

Twhat3words::~Twhat3words() = default;

std::string Twhat3words::getNext(std::string& s, char separator) {
  bool quoted = false;
  int braces = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') quoted = !quoted;
    else if (!quoted && c == '{') ++braces;
    else if (!quoted && c == '}') --braces;
    else if (!quoted && braces <= 0 && c == separator) {
      std::string item = s.substr(0, i);
      s.erase(0, i + 1);
      return item;
    }
  }
  std::string item = s;
  s.clear();
  return item;
}

std::string Twhat3words::getThreeWords(double lat, double lon) {
  if (key.empty()) return "";
  std::string reply = getRequest(host(), "v3/convert-to-3wa?coordinates=" + fixed6(lat) + "%2C" + fixed6(lon) +
                                             "&key=" + urlEncode(key));
  std::string s = dropEnds(Tos::Trim(reply));
  while (!s.empty()) {
    std::string item = Tos::Trim(getNext(s, ','));
    if (item.rfind("\"words\"", 0) == 0) return dropEnds(afterColon(item));
  }
  return "";
}

bool Twhat3words::getCoords(const std::string& threewords, double& lon, double& lat) {
  std::string place;
  return getCoords(threewords, lon, lat, place);
}

bool Twhat3words::getCoords(const std::string& threewords, double& lon, double& lat, std::string& nearestPlace) {
  nearestPlace.clear();
  if (key.empty()) return false;
  // the words are the user's: encoded, an "&" or "=" in them cannot add to the request
  std::string reply =
      getRequest(host(), "v3/convert-to-coordinates?words=" + urlEncode(threewords) + "&key=" + urlEncode(key));
  std::string s = dropEnds(Tos::Trim(reply));
  while (!s.empty()) {
    std::string item = Tos::Trim(getNext(s, ','));
    if (item.rfind("\"nearestPlace\"", 0) == 0) nearestPlace = dropEnds(afterColon(item));
    if (item.rfind("\"coordinates\"", 0) == 0) {
      // coordinates that are not two numbers are no position: false, rather than success with
      // whatever the caller's variables held
      size_t a = item.find('{'), b = item.rfind('}');
      if (a == std::string::npos || b == std::string::npos || b <= a) return false;
      std::string inner = item.substr(a + 1, b - a - 1);
      std::string first = getNext(inner, ','), second = getNext(inner, ',');
      if (!Tos::StrToDoubleUK(afterColon(first), lon) || !Tos::StrToDoubleUK(afterColon(second), lat)) return false;
      return true;
    }
  }
  return false;
}
