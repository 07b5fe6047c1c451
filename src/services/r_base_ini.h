// The program's own ini files: named sections of key=value lines kept in file order.
#pragma once
#include "services/r_base.h"

#include <string>
#include <vector>

class TQVini : public TObject {
public:
  explicit TQVini(const std::string& filename);
  ~TQVini() override;
  const char* className() const override { return "TQVini"; }
  TQVini(const TQVini&) = delete;
  TQVini& operator=(const TQVini&) = delete;

  const std::string& filename() const { return fname; }
  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  void WriteString(const std::string& section, const std::string& key, const std::string& value);

  std::string fname;
  bool changed = false;

private:
  struct Section {
    std::string name;
    std::vector<std::string> lines;
  };
  std::vector<Section> sec_;
};
