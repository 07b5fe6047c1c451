// Month-calendar pickers: the pop-up of the pages with a year box and optional hour and
// minute boxes, and the older picker of the input box that also offers "always" and
// "forever" and hour, minute and second lists.
#pragma once
#include "controls/r_edit.h"
#include "controls/r_edit_modal.h"

#include <memory>
#include <string>
#include <vector>

class Tedit;
class TcomboBox;
class TcheckBox;
class TlongTime;

// Draws the six-by-seven month grid, Monday first, into a bitmap: weekday initials in the
// empty cells of the first and last rows, weekend columns grey, the highlighted day pink.
// Answers the day cells, one per day of the month, in bitmap coordinates.
std::vector<TRect> drawMonthGrid(TCanvas& c, int year, int month, int highlight, int top, int dx, int dy);
// the column of a day, Monday 0 .. Sunday 6
int weekdayColumn(int year, int month, int day);

class Tpickdate2 : public TmodalControl {
public:
  Tpickdate2();
  ~Tpickdate2() override;
  const char* className() const override { return "Tpickdate2"; }

  double fdate = 0;
  std::vector<TRect> days;   // in calendar-bitmap coordinates
  TDIBSection bm;
  std::unique_ptr<Tedit> yrBox, hrBox, minBox;
  int32_t year = 2000, month = 1, day = 1, hour = 12, minute = 0;
  int32_t over = -1;
  std::unique_ptr<TcomboBox> monBox;
  std::unique_ptr<Tbutton> yrplus, yrminus, monPlus, monMinus;
  bool withTime = false;
  bool withYear = true;

  void setDate(double value);
  double getDate() const;
  double date() const { return getDate(); }
  // where the calendar bitmap is drawn on the pop-up
  TPoint calendarOrigin() const;
  void redraw();
  void stepYear(int d);
  void stepMonth(int d);
  void paint(TCanvas& canvas) override;

private:
  void keepDay();
  void readYear();
  void readTime(Tedit* box, int32_t& target, int top);
};

class TpickDate : public TCustomControl {
public:
  TpickDate();
  ~TpickDate() override;
  const char* className() const override { return "TpickDate"; }

  std::vector<TRect> days;   // in control coordinates
  std::unique_ptr<TlongTime> ftime;
  std::unique_ptr<TcheckBox> withTimeBox, alwaysBox;
  TDIBSection bm;
  std::unique_ptr<TcomboBox> hrcombo, mincombo, seccombo;
  std::unique_ptr<Tedit> yrBox;
  std::unique_ptr<Tbutton> yrplus, yrminus, monPlus, monMinus;
  bool asDate = false;
  bool withAlways = false;
  bool alwaysForward = false;
  bool wantTime = false;
  bool alwaysWantTime = false;

  std::string getstamp() const;
  void setstamp(const std::string& value);
  std::string dateStamp() const { return getstamp(); }
  TlongTime getLong() const;
  TlongTime longTime() const;
  void setLong(const TlongTime& value);
  double getJD() const;
  double JulianDate() const { return getJD(); }
  void setJD(double value);
  double getDT() const;
  void setDT(double value);
  bool execute(const TRect& owner);
  bool execute(TWinControl* control);
  void doShow();
  void UpdateButtons();
  void redraw();
  void stepYear(int d);
  void stepMonth(int d);
  void paint(TCanvas& canvas) override;

private:
  void makeDated();
  void keepDay();
  std::unique_ptr<TQVdlg> dlg_;
};
