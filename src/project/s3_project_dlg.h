// The dialogs that collect what a new project is built from: the four files of the forestry
// management system, and the column mapping and defaults of a polygon file.
#pragma once
#include "controls/r_edit_modal.h"

#include <array>
#include <memory>
#include <string>

class TopenFileButton;
class TcomboBox;
class Tedit;
class TstaticData;
class Tcolumns;

class TforesterWebDlg : public TmodalControl {
public:
  TforesterWebDlg();
  ~TforesterWebDlg() override;
  const char* className() const override { return "TforesterWebDlg"; }

  std::unique_ptr<TopenFileButton> but1, but2, but3, but4;
  // the chosen files; the caller may preset them before showing the dialog
  std::string componentsDbf, compartmentsShp, managementShp, restockShp;

  // OK only with all four files; the buttons' files into the fields
  void doClick(TObject* sender);
  // presets the buttons from the fields that name existing files, and places them
  void layOut();
  void paint(TCanvas& canvas) override;

private:
  std::array<TopenFileButton*, 4> buttons() const { return {but1.get(), but2.get(), but3.get(), but4.get()}; }
};

// The combo boxes of the static dialog by index: 0 default species, 1 spacing format, then
// per component species, height (yield class), spacing (density), 14 open ground,
// 15 propagation, 16-19 plant years, 20 felling year, 21 compartment, 22 sub-compartment,
// 23 felling code, 24 age code.
class TstaticDlg : public TmodalControl {
public:
  TstaticDlg(const std::string& original, bool asTemporal);
  ~TstaticDlg() override;
  const char* className() const override { return "TstaticDlg"; }

  static constexpr int comboCount = 25;
  std::unique_ptr<TstaticData> sd;
  std::unique_ptr<Tcolumns> columns;
  std::string original;
  bool istemporal = false;
  bool lastwasrecent = false;
  std::unique_ptr<Tedit> heightEdit, spaceEdit, plantEdit;
  std::array<std::unique_ptr<TcomboBox>, comboCount> cb;

  // the mapping and defaults as the form shows them; owned by the dialog
  TstaticData& getSd();
  void setSd(const TstaticData& mapping);
  // the spacing format's combo sets the default spacing of its unit
  void doClick(TObject* sender);
  // Before a build: only a stale "new.silvantadb" of the temporary folder goes; the working
  // copy is replaced only once the build has made a project.
  void doOk();
  // the field name chosen in a combo; empty for "none" or a combo not made
  std::string fieldOf(int index) const;
  void layOut();
  void paint(TCanvas& canvas) override;
  // an item of the species list: recent ones on a tint, a dotted line after the last of them
  void dodrawItem(TCanvas& canvas, int index, const TRect& rect, bool selected, bool inList);
  // the unit written beside the default spacing: "metres" or "stems per Ha"
  std::string spacingUnit() const;
  // the caption painted beside combo `index`: the field each component's column fills
  std::string caption(int index) const;

private:
  void makeCombo(int index);
  void fillFields(int index);
  void guess();
  void selectField(int index, const std::string& name);
};
