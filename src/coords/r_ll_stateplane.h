// The built-in table of US State Plane zones (NAD83, metres). Selecting a zone fills the
// projection parameters and fires onSelect.
#pragma once
#include "services/r_base.h"

#include <cstdint>
#include <memory>

class TStringList;

class TstatePlane : public TObject {
public:
  TstatePlane();
  ~TstatePlane() override;
  const char* className() const override { return "TstatePlane"; }
  const char* unitName() const override { return "r_LL"; }

  int32_t fcount = 0;
  int32_t findex = -1;
  TNotifyEvent onSelect;
  bool isTransverse = false;
  double reflong = 0, reflat = 0;   // degrees, east and north positive
  double parallel2 = 0;             // the row's first standard parallel
  double parallel1 = 0;             // the row's second standard parallel
  double refeasting = 0, refnorthing = 0;
  double scaling = 1;
  std::unique_ptr<TStringList> usList;

  int32_t count() const { return fcount; }
  int32_t index() const { return findex; }
  // A negative index only stores it; an index at or beyond count selects nothing and
  // leaves the selection as it was. Answers whether a zone was selected.
  bool setIndex(int32_t value);
};
