// A small borderless stay-on-top window beside a point of the screen with a word-wrapped
// text, a picture, or a picture with a caption under it. It never takes the focus, and
// stays up until its owner hides it.
#pragma once
#include "platform/p_window.h"
#include "services/r_base.h"

#include <memory>
#include <string>

class TPopHint : public TForm, public TObject {
public:
  explicit TPopHint(TWinControl* owner = nullptr);
  ~TPopHint() override;
  const char* className() const override { return "TPopHint"; }
  const char* unitName() const override { return "r_edit"; }

  std::string caption;                 // empty while hidden
  std::unique_ptr<TWinControl> lab;    // the label; its caption is the text shown
  int32_t fwidth = 0;
  const TDIBSection* jpeg = nullptr;   // not owned
  bool withborder = false;
  bool closeOnMouse = false;
  bool rightaligned = false;
  const TDIBSection* bm = nullptr;     // not owned
  // the owner's press on the hint (a clickable picture hint)
  std::function<void(TWinControl* sender, TMouseButton button, uint32_t keys, int x, int y)> onHintDown;

  void show(int x, int y, const std::string& caption, const TDIBSection* picture = nullptr);
  void show(const TRect& box, const std::string& caption, const TDIBSection* picture);
  void show(TWinControl* owner, int x, int y, const std::string& caption);
  void show(const TRect& box, const TDIBSection* bitmap);
  void showBelow(int x, int y, const TDIBSection* bitmap, const std::string& caption);
  void showBelow(int x, int y, const TDIBSection* bitmap);
  void hide();
  void setCap(const std::string& text);
  void showFixedwidth(int x, int y, int width, const std::string& caption);
  void showAutoWidth(int x, int y, const std::string& caption);
  // the window's alpha blending: percent × 255 / 100
  void setOpacity(int percent);
  int opacity() const { return opacity_; }
  void doMouseLeave();
  void doMouseMove();
  void paint(TCanvas& canvas) override;

  // the label's layout: left and top in the hint, the wrapped lines and the font
  int labelWidth() const { return lab->width(); }
  int labelHeight() const { return lab->height(); }

private:
  // the label sized to the text wrapped at width (or unwrapped when wrap is false)
  void layoutLabel(const std::string& text, int width, double sizeFactor, bool wrap);
  static std::string cut(const std::string& s);
  int opacity_ = 255;
  int labelSize_ = 8;
  std::vector<std::string> lines_;
};

class TTimer;
class TQVhintWindow;

// Shows the hint of the control under the pointer in the program's hint window once the
// pointer has rested on it half a second, and hides it when the pointer leaves that control
// or its hint is switched off. The main window owns one.
class ThintShower {
public:
  ThintShower();
  ~ThintShower();
  ThintShower(const ThintShower&) = delete;
  ThintShower& operator=(const ThintShower&) = delete;

  int32_t restTicks = 5;   // 100 ms ticks the pointer rests before the hint shows
  // the control whose hint shows, or none
  TWinControl* shownFor() const { return shownFor_; }
  const std::string& shownText() const;
  // the hint window, once a hint has been shown
  const TQVhintWindow* window() const { return window_.get(); }
  // one look at the pointer; the timer calls it every 100 ms
  void tick();
  void hideHint();
  // hides the hint and waits for a new rest before showing it again
  void cancelHint();
  // cancels the hint of the program's hint shower (the first one made), when there is one
  static void cancelApplicationHint();

private:
  std::unique_ptr<TTimer> timer_;
  std::unique_ptr<TQVhintWindow> window_;
  TWinControl* over_ = nullptr;
  TWinControl* shownFor_ = nullptr;
  TPoint lastPos_{-1, -1};
  int rested_ = 0;
};
