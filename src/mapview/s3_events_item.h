// The pop-out of a map tool in the tools panel: the tool's help text and, for the polygon,
// cutter and brush tools, the controls of their options, which act on the dispatcher's tool
// objects at once and are stored in the program's settings (group "tools").
#pragma once
#include "controls/r_base_control.h"

#include <memory>
#include <string>

class Ts3Events;
class TcheckBox;
class TcomboBox;
class TsliderLite2;
class TwordWrapLite;
class TDIBSection;

class TtoolItem : public TQVcontrol {
public:
  TtoolItem(TWinControl* owner, Ts3Events* as3e);
  ~TtoolItem() override;
  const char* className() const override { return "TtoolItem"; }

  Ts3Events* s3e = nullptr;
  std::string caption;   // "||" marks a line break
  std::unique_ptr<TwordWrapLite> ww;
  int32_t ftool = 0;
  int32_t y0 = 0;
  TcheckBox* guideBox = nullptr;    // owned by the pop-out as their parent
  TcheckBox* islandBox = nullptr;
  TcheckBox* clipBox = nullptr;
  TcomboBox* bufferBox = nullptr;   // the buffer list of the cutter, the clip list of the add brush
  TcomboBox* shapeBox = nullptr;
  TsliderLite2* bufferEdit = nullptr;

  int32_t tool() const { return ftool; }
  void settool(int32_t code);
  void doClick(TObject* sender);
  void doResize(TWinControl* sender = nullptr);
  void paint(TCanvas& canvas) override;

private:
  std::unique_ptr<TDIBSection> measure;   // the canvas the help text is laid out with
  std::vector<std::unique_ptr<TWinControl>> owned;
  void clearControls();
  void fillLists();
};

// the help text of a tool code; empty for codes without one
std::string toolHelp(int32_t code);
