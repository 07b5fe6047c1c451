// Small modal pickers asked at a screen point: the pop-up list, the yes-or-no question and
// key=value list, string and number edits, the name and scale pickers, and the coordinate
// picker and panel that keep the grid reference in step with easting and northing.
#pragma once
#include "controls/r_base_control.h"
#include "controls/r_edit.h"
#include "controls/r_edit_modal.h"

#include <memory>
#include <string>

// Declared by name alone because the classes below hold them just by pointer. A std::unique_ptr
// can delete its object only where the type is complete, so each class that owns one declares its
// destructor here and leaves the body to a source file that includes the full types. Defaulting
// one of those destructors in this header would fail to compile wherever these names are still
// incomplete.
class TlistBox;
class Tedit;
class TeditPlus;
class TTimer;
class TStringList;

class TPopList2 : public TForm, public TObject {
public:
  explicit TPopList2(TWinControl* owner);
  TPopList2(int x, int y);
  ~TPopList2() override;
  const char* className() const override { return "TPopList2"; }

  std::unique_ptr<TlistBox> lb;
  TRect t;
  std::string caption;
  bool totheright = false;
  bool above = false;
  TNotifyEvent onCheckListClick;

  // Lends the list box without giving it up: lb still owns it, so a caller must not delete the
  // pointer or keep it after the form is gone.
  TlistBox* listBox() const { return lb.get(); }
  bool execute();
  bool execute(TWinControl* button);
  void paint(TCanvas& canvas) override;

private:
  void init();
  void layout();
};

class TpopMessage2 : public TmodalControl {
public:
  TpopMessage2();
  const char* className() const override { return "TpopMessage2"; }

  // Null until a list is set. The list it points to must outlive every use made of it here,
  // painting included.
  const TStringList* list = nullptr;   // not owned
  int32_t x1 = 0;
  std::string title;
  std::string caption;
  TColor fontcolour = clBlack;

  bool areYouSure(int x, int y, const std::string& text);
  bool areYouSure(TWinControl* control, const std::string& text);
  bool question(int x, int y, const std::string& text);
  bool question(TWinControl* control, const std::string& text);
  void showKeyValueList(int x, int y, const TStringList& lines);
  void paint(TCanvas& canvas) override;

private:
  bool ask(int x, int y, const std::string& text, bool withTitle);
};

// Takes just a point and the text, so a caller that needs its own title, caption or font colour
// has to go through a TpopMessage2 object.
bool AreYouSure(int x, int y, const std::string& question);

class TstrEdit : public TForm, public TObject {
public:
  TstrEdit();
  ~TstrEdit() override;
  const char* className() const override { return "TstrEdit"; }

  std::unique_ptr<TeditPlus> edit;
  std::unique_ptr<Tedit> simpleEdit;
  std::unique_ptr<Tbutton> okbut, cancelBut;
  std::string caption;
  bool simple = false;
  bool rightaligned = false;

  // The text travels both ways through one reference, so the call can change the caller's string.
  // Copy it first if the old text is still needed.
  bool execute(std::string& text, int x, int y);
  bool execute(std::string& text, TWinControl* control);
  void layout();
  void paint(TCanvas& canvas) override;
};

class TvalueEdit2 : public TForm, public TObject {
public:
  TvalueEdit2();
  ~TvalueEdit2() override;
  const char* className() const override { return "TvalueEdit2"; }

  std::unique_ptr<Tedit> edit;
  std::unique_ptr<Tbutton> okbut, cancelBut;
  std::string caption;

  // As with the string edit, the caller's own variable is passed by reference and can be
  // overwritten, so a constant or a temporary cannot be passed.
  bool execute(double& value, int x, int y);
  bool execute(double& value, TWinControl* control);
  void layout();
  void paint(TCanvas& canvas) override;
};

class TpickStr : public TmodalControl {
public:
  TpickStr();
  ~TpickStr() override;
  const char* className() const override { return "TpickStr"; }

  std::string fvalue;
  std::unique_ptr<Tedit> edit;
  std::string title;
  std::unique_ptr<TStringList> prohibited;

  // Returns a reference to fvalue and not a copy: it follows later changes and dangles once the
  // picker is destroyed. Copy the string to keep it longer.
  const std::string& value() const { return fvalue; }
  void setValue(const std::string& v);
  void paint(TCanvas& canvas) override;
};

class TpickScale : public TmodalControl {
public:
  TpickScale();
  ~TpickScale() override;
  const char* className() const override { return "TpickScale"; }

  double fscale = 10000;
  std::unique_ptr<Tedit> edit;
  int32_t decplaces = 0;

  // Reads the stored number as it stands: 10000 on a new picker unless the constructor changes it.
  // Assigning fscale directly bypasses setscale().
  double scale() const { return fscale; }
  void setscale(double value);
  void paint(TCanvas& canvas) override;
};

class TpickCoord : public TmodalControl {
public:
  TpickCoord();
  ~TpickCoord() override;
  const char* className() const override { return "TpickCoord"; }

  double fx = 0, fy = 0;
  double fw = 1000, fh = 1000;
  std::unique_ptr<Tedit> xedit, yedit, wEdit, hEdit, ngEdit;
  // Plain switches: assigning withNG or withExtent runs no code, so a layout made earlier does not
  // react to the change by itself.
  bool withNG = false;
  bool withExtent = false;
  int32_t decplaces = 0;

  double x() const { return fx; }
  double y() const { return fy; }
  double wid() const { return fw; }
  double hei() const { return fh; }
  void setx(double value);
  void sety(double value);
  void setw(double value);
  void seth(double value);
  void layout();
  void doClick(TObject* sender);
  void paint(TCanvas& canvas) override;
};

// Unlike the pickers above, this is an ordinary child control with an owner and not a modal one,
// so it has no closing answer to wait for and offers onChange instead.
class TcoordPanel : public TQVcontrol {
public:
  explicit TcoordPanel(TWinControl* owner);
  ~TcoordPanel() override;
  const char* className() const override { return "TcoordPanel"; }

  // Its enabled state is what editing() reports, and a missing timer counts as not editing.
  // Running it for any other purpose would make the panel claim a typed position is pending.
  std::unique_ptr<TTimer> timer;
  double fx = 0, fy = 0;
  // The position is held twice, as text here and as numbers in fx and fy. Writing one field
  // directly leaves the other stale.
  std::string fgridRef;
  std::unique_ptr<Tedit> xedit, yedit, ngEdit;
  TNotifyEvent onChange;
  bool withNG = false;
  int32_t decplaces = 0;
  std::string eastingCap, northingCap;

  double x() const { return fx; }
  double y() const { return fy; }
  const std::string& gridRef() const { return fgridRef; }
  // a typed position waits for the pause that commits it
  bool editing() const { return timer && timer->enabled(); }
  int NaturalHeight() const;
  void setx(double value);
  void sety(double value);
  void setGridRef(const std::string& text);
  void layout();
  void doClick(TObject* sender);
  void paint(TCanvas& canvas) override;

private:
  void schedule();
};

// the six-figure grid reference of a point, as the coordinate pickers show it
std::string sixFigureRef(double x, double y);
