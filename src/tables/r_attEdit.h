// The pop-up that sets one column of many rows at once: each row's new value is built from
// terms (nothing, a running number, a constant, an object property or another column) joined
// as text, or for a numeric column two terms combined by one arithmetic operator.
#pragma once
#include "controls/r_edit_modal.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class Tcolumns;
class TcomboBox;
class Tdata;
class Tedit;
class Tgob;
class TgobArray;
class TmicroStyle;

// term choices carried as combo item ids; column numbers are 0 and up
constexpr int32_t aeNone = -99, aeSerial = -98, aeConstant = -97;
// operators of a numeric column
constexpr int32_t aeAdd = 1, aeSubtract = 2, aeMultiply = 3, aeDivide = 4;

class TattEdit : public TmodalControl {
public:
  TattEdit(TgobArray* g, Tcolumns* columns, int32_t index, TmicroStyle* ms);
  ~TattEdit() override;
  const char* className() const override { return "TattEdit"; }
  const char* unitName() const override { return "r_dataTable"; }
  TattEdit(const TattEdit&) = delete;
  TattEdit& operator=(const TattEdit&) = delete;

  TmicroStyle* ms = nullptr;     // not owned
  std::string name;
  TgobArray* g = nullptr;        // not owned
  Tcolumns* columns = nullptr;   // not owned
  int32_t index = 0;
  int32_t decplaces = 0;
  int32_t ftType = 1;
  int32_t w2 = 0;
  std::array<std::unique_ptr<Tedit>, 6> edit;
  std::array<std::unique_ptr<TcomboBox>, 6> combos;
  std::string value;

  // the number of term rows the result type shows
  int rowCount() const;
  bool numeric() const { return ftType == ftInteger || ftType == ftDouble; }
  // a row's choice changed: shows, fills or hides its edit box and checks the OK button
  void choose(int row);
  bool okEnabled() const;

  void apply(TgobArray& list, bool selectedOnly);
  void apply(TgobArray& list) { apply(list, false); }
  void apply(Tgob& gob, int32_t visibleRow);
  void apply(Tdata& data, int32_t visibleRow, int32_t row);
  void paint(TCanvas& canvas) override;

private:
  int32_t choice(int row) const;
  std::string serial(int row, int64_t position) const;
  std::string gobTerm(Tgob& gob, int row, int64_t position);
  std::string combine(const std::string& t1, const std::string& t2) const;
  void layout();
};
