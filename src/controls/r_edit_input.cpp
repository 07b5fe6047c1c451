#include "controls/r_edit_input.h"

#include "controls/r_edit_button.h"
#include "controls/r_edit_date.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_modal.h"
#include "controls/r_edit_slider.h"
#include "platform/p_strings.h"
#include "raster/r_Font.h"

#include <algorithm>
#include <cmath>

namespace {
int gp(double v) { return os->gp(v); }
int defSize() { return os->fontsize(); }
}  // namespace

Tinput::Tinput() : TCustomControl(nullptr, Unparented{}) { init(); }

Tinput::Tinput(TWinControl* owner) : TCustomControl(nullptr, Unparented{}) {
  if (owner) {
    TPoint a = owner->clientToScreen(TPoint{0, 0});
    t = Bounds(a.x, a.y, owner->width(), owner->height());
    box = &t;
  }
  init();
}

Tinput::Tinput(const TRect& abox) : TCustomControl(nullptr, Unparented{}) {
  box = &abox;
  init();
}

void Tinput::init() {
  fmagnify = 1;
  setBounds(0, 0, gp(300), gp(40));
  ftType = 1;
  ed = std::make_unique<Tedit>(this);
  ed->onChange = [this](TObject* s) { doChange(s); };
  onClick = [this](TWinControl*) {
    if (ftType == ftBoolean) doChange(this);
  };
}

Tinput::~Tinput() {
  if (timer) timer->setEnabled(false);
  if (ed) {
    ed->onChange = nullptr;
    ed->onReturn = nullptr;
  }
  if (ded) ded->onChange = nullptr;
  if (memo) memo->onTextChanged = nullptr;
}

int Tinput::d(int design) const { return gp(design * fmagnify); }

void Tinput::setmag(double v) {
  fmagnify = v;
  setBounds(left(), top(), gp(300 * v), gp(40 * v));
  ed->setMag(v);
}

void Tinput::setOptionButton(const std::string& cap, TNotifyEvent handler) {
  foptCaption = cap;
  fOnThird = std::move(handler);
}

bool Tinput::textValid(const std::string& text) const {
  if (text.empty() && !emptyAllowed) return false;
  if (ftType == ftInteger) {
    int32_t i = 0;
    if (!Tos::StrToInt(Tos::Trim(text), i)) return false;
  }
  if (ftType == ftDouble) {
    double v = 0;
    bool ok = os->StrToDouble(Tos::Trim(text), v);
    if (!ok || Tos::Trim(text).empty()) return false;
  }
  if (prohibited && prohibited->indexOf(Tos::Trim(text)) >= 0) return false;
  return true;
}

// Shows the dialog, taller by up to ten lines for a list of predefined answers; answers
// how it closed (1 OK, 6 Yes).
int Tinput::runDialog() {
  if (predefined && predefined->count() > 0)
    setBounds(left(), top(), width(), height() + std::min(predefined->count(), 10) * d(16));
  dlg->setCaption(caption);
  dlg->onPreShow = [this](TObject*) { doShow(); };
  if (box) return dlg->showModal(*box, this);
  return dlg->showModal(this);
}

// The text with a number or a percentage: the text's edit above the second control (made by
// the caller), and on OK or Yes the text read back, trimmed where names are prohibited.
int Tinput::runTwoValues(std::string& v) {
  setBounds(left(), top(), width(), d(68));
  dlg = std::make_unique<TQVdlg>();
  int r = runDialog();
  if (r == 1 || r == 6) {
    v = ed->text();
    if (prohibited) v = Tos::Trim(v);
  }
  return r;
}

// the dialog closed: its timer stopped and the dialog let go
void Tinput::endDialog() {
  if (timer) timer->setEnabled(false);
  dlg.reset();
}

bool Tinput::getstr(const std::string& acaption, const std::string& aprompt, std::string& v) {
  prompt = aprompt;
  caption = acaption;
  if (!emptyAllowed && v.empty()) v = "?";
  value = v;
  if (ftType == ftDate || ftType == ftTime || ftType == ftDateTime) {
    pickDate = std::make_unique<TpickDate>();
    pickDate->asDate = ftType == ftDate;
    pickDate->setstamp(value);
    bool ok = box ? pickDate->execute(*box) : pickDate->execute(TRect{100, 100, 100, 100});
    if (ok) v = pickDate->getstamp();
    pickDate.reset();
    return ok;
  }
  if (multiline) {
    if (!memo) memo = std::make_unique<Tmemo>(this);
    setBounds(left(), top(), width(), d(100));
  }
  dlg = std::make_unique<TQVdlg>();
  if (ftType == ftBoolean) {
    setBounds(left(), top(), d(120), height());
    if (value.empty()) value = "no";
  }
  bool ok = runDialog() == 1;
  if (ok) {
    v = multiline ? memo->text() : ed->text();
    if (prohibited) v = Tos::Trim(v);
    value = v;
  }
  endDialog();
  return ok;
}

bool Tinput::getStrAndDouble(const std::string& acaption, const std::string& prompt1, const std::string& aprompt2,
                             std::string& v, double& number) {
  prompt = prompt1;
  prompt2 = aprompt2;
  caption = acaption;
  value = v;
  valueD = number;
  ded = std::make_unique<Tedit>(this);
  ded->onChange = [this](TObject* s) { doChange(s); };
  int r = runTwoValues(v);
  if (r == 1 || r == 6) {
    double n = 0;
    bool read = os->StrToDouble(Tos::Trim(ded->text()), n);
    number = read ? n : 0;
  }
  endDialog();
  return r == 1;
}

bool Tinput::getStrAndPercent(const std::string& acaption, const std::string& prompt1, const std::string& aprompt2,
                              std::string& v, int32_t& percent, double min, double max) {
  prompt = prompt1;
  prompt2 = aprompt2;
  caption = acaption;
  value = v;
  valuei = percent;
  percentSlider = std::make_unique<Tslider>(this);
  percentSlider->min = min;
  percentSlider->max = max;
  percentSlider->units = "%";
  percentSlider->setpos(percent);
  percentSlider->onChange = [this](TObject* s) { doChange(s); };
  int r = runTwoValues(v);
  if (r == 1 || r == 6) {
    percent = static_cast<int32_t>(std::nearbyint(percentSlider->getpos()));
  }
  endDialog();
  return r == 1;
}

void Tinput::doShow() {
  TCanvas& c = raster().canvas();
  c.font.name = os->fontname();
  setFontSize(c.font, defSize());
  int pw = c.textWidth(prompt);
  if (ded || percentSlider) pw = std::max(pw, c.textWidth(prompt2));
  if (ftType == ftBoolean || multiline) ed->hide();
  if (multiline) {
    memo->setBounds(d(8), d(10), width() - d(16), d(80));
    memo->setText(value);
    Application.processMessages();
    memo->onTextChanged = [this](TEditControl*) { doChange(memo.get()); };
  } else {
    ed->setBounds(d(12) + pw, d(10), width() - pw - d(16), ed->naturalHeight());
    if (predefined && predefined->count() > 0) {
      preBox = std::make_unique<TlistBox>(this);
      for (int i = 0; i < predefined->count(); ++i) preBox->add((*predefined)[i], i);
      preBox->onListClick = [this](TObject* s) { doChange(s); };
      int h = predefined->count() < 11 ? preBox->NaturalHeight() : 10 * d(16);
      preBox->setBounds(ed->left(), ed->top() + ed->height(), ed->width(), h);
    }
    ed->settext(value);
    if (ded) {
      int y = height() - d(24);
      ded->setBounds(d(12) + pw, y, d(80), d(20));
      ded->settext(os->DoubleToString(4, valueD));
    }
    if (percentSlider) percentSlider->setBounds(d(12) + pw, height() - d(24), width() - pw - d(16), d(16));
    ed->setSelStart(static_cast<int>(ed->text().size()));
    ed->onReturn = [this](TObject*) { doFinish(); };
    // the edit also gives its return event when the focus leaves it after a change, as it
    // does when Cancel is clicked: only the Return key itself may end the run
    if (!returnHooked_) {
      returnHooked_ = true;
      auto keyed = ed->onKeyPressed;
      ed->onKeyPressed = [this, keyed](TEditControl* s, int vk) {
        returnKey_ = vk == VK_RETURN;
        if (keyed) keyed(s, vk);
        returnKey_ = false;
      };
    }
  }
  invalidate();
  timer = std::make_unique<TTimer>();
  timer->setInterval(100);
  timer->onTimer = [this](TTimer*) { doChange(nullptr); };
  timer->setEnabled(true);
}

void Tinput::doChange(TObject* sender) {
  if (!dlg) return;
  if (sender == this) {
    bool yes = Tos::StrAsBool(ed->text());
    ed->settext(Tos::BoolAsStr(!yes));
    invalidate();
    return;
  }
  if (sender == ed.get()) {
    bool ok = textValid(ed->text());
    dlg->okbut->setEnabled(ok);
    ed->setBrushColour(ok ? RGB(240, 255, 240) : RGB(255, 240, 240));
    ed->setFontColour(ok ? RGB(0, 160, 0) : RGB(180, 0, 0));
    return;
  }
  if (memo && sender == memo.get()) {
    dlg->okbut->setEnabled(true);
    return;
  }
  if (sender == nullptr) {   // the timer, once the dialog shows
    // its one job is done: stopped now and freed from the message loop, not inside its own
    // handler
    if (timer) {
      timer->setEnabled(false);
      os->unassign(timer, 0);
    }
    if (multiline && memo)
      memo->setFocus();
    else if (ed->visible())
      ed->setFocus();
    else
      invalidate();
    dlg->okbut->setEnabled(!value.empty());
    if (onShown) onShown(this);
    return;
  }
  if (preBox && sender == preBox.get()) {
    int i = preBox->itemIndex();
    if (i >= 0 && i < preBox->count()) ed->settext(preBox->items()[i]);
    // the edit's own setter keeps its change event quiet; the picked text is checked and
    // coloured as the platform's change event on a new text would have it
    ed->ForceChange();
    preBox->setItemIndex(-1);
  }
}

void Tinput::doFinish() {
  // Return chooses only what OK may choose: with OK disabled the text is one the box refuses
  // (empty, prohibited, not a number of the asked type), and taking it would hand the caller
  // a value its own check has just turned down
  if (returnKey_ && dlg && dlg->okbut->isEnabled()) dlg->modalResult = TModalResult::mrOk;
}

void Tinput::paint(TCanvas& c) {
  c.brush.color = dlgColour;
  c.brush.style = TBrushStyle::bsSolid;
  c.fillRect(clientRect());
  if (ftType == ftBoolean) {
    bool yes = Tos::StrAsBool(ed->text());
    c.font.color = yes ? RGB(0, 128, 0) : RGB(128, 0, 0);   // green and maroon
    setFontSize(c.font, os->fontsize(15));
    c.setBkMode(TRANSPARENT);
    c.setTextAlign(TA_CENTER | TA_TOP);
    int h = c.textHeight("A");
    symbolOut(c, "Wingdings", yes ? 0xFE : 0xFD, width() / 2, (height() - h) / 2);
    return;
  }
  c.font.name = os->fontname();
  setFontSize(c.font, defSize());
  c.font.color = clBlack;
  c.font.styles = 0;
  if (ed->visible()) fontman->CaptionL(c, ed.get(), prompt);
  if (ded) {
    fontman->CaptionL(c, ded.get(), prompt2);
    fontman->CaptionR(c, ded.get(), unitStr);
  }
  if (percentSlider) {
    fontman->CaptionL(c, percentSlider.get(), prompt2);
    fontman->CaptionR(c, percentSlider.get(), unitStr);
  }
}

bool Input(TWinControl* owner, const std::string& caption, const std::string& prompt, std::string& text) {
  Tinput in(owner);
  in.prohibited = nullptr;
  return in.getstr(caption, prompt, text);
}

void done() { doDone(true, RGB(0, 180, 0)); }

std::function<void(bool success)> onDoneSignal;

void doDone(bool success, TColor) {
  if (onDoneSignal) onDoneSignal(success);
}
