// The control base: its colour and background, progress range, error context, clicks and
// the hint window.
#include "controls/r_base_control.h"
#include "controls/r_edit.h"
#include "controls_fixture.h"
#include "platform/p_monitors.h"
#include "platform/p_strings.h"
#include "services/r_log.h"

#include <vector>

namespace {
struct Window {
  TForm form;
  Window() {
    form.setBounds(50, 50, 300, 200);
    form.show();
    Application.processMessages();
  }
};
}  // namespace

TEST_F(ControlsTest, AControlStandsOnItsOwnerInTheDialogColour) {
  Window w;
  TQVcontrol c(&w.form);
  EXPECT_EQ(c.parent(), &w.form);
  EXPECT_TRUE(c.visible());
  EXPECT_EQ(c.colour, dlgColour);
  EXPECT_EQ(dlgColour, Tos::FadeColour(RGB(172, 200, 234), clWhite, 70));
  EXPECT_EQ(c.finishPC, 100);
  EXPECT_TRUE(c.logging);
  EXPECT_FALSE(c.withBackground);
  EXPECT_EQ(QVcontrolOf(&c), &c);
  EXPECT_EQ(QVcontrolOf(&w.form), nullptr);
  TCustomControl light(&w.form);
  EXPECT_EQ(light.parent(), &w.form);
  EXPECT_EQ(TCustomControl::createUnparented(&w.form)->parent(), nullptr);
}

// Controls are made by the hundred as pages build: their creation writes no line to the run log.
TEST_F(ControlsTest, ACreatedControlWritesNoLogLine) {
  Window w;
  ASSERT_TRUE(r_log::log);
  auto logText = [] {
    std::string text = r_log::log->list ? r_log::log->list->text() : std::string();
    text += r_log::log->temp ? r_log::log->temp->text() : std::string();
    if (!r_log::log->filename().empty()) text += Tos::ReadTextFile(r_log::log->filename());
    return text;
  };
  auto creates = [&] {
    std::string text = logText();
    int n = 0;
    for (size_t p = text.find("TQVcontrol.create"); p != std::string::npos; p = text.find("TQVcontrol.create", p + 1)) ++n;
    return n;
  };
  int before = creates();
  TQVcontrol c(&w.form);
  c.log("painted");
  EXPECT_EQ(creates(), before);
  EXPECT_NE(logText().find("TQVcontrol.painted"), std::string::npos);
}

TEST_F(ControlsTest, PercentIsMappedIntoTheRange) {
  Window w;
  TQVcontrol c(&w.form);
  int fired = 0;
  c.onPercent = [&](TObject* s) { fired += s == &c; };
  c.setPercent(50);
  EXPECT_EQ(c.percent(), 50);
  c.startPc = 20;
  c.finishPC = 60;
  c.setPercent(50);
  EXPECT_EQ(c.percent(), 40);
  c.setPercent(100);
  EXPECT_EQ(c.percent(), 60);
  EXPECT_EQ(fired, 3);
}

TEST_F(ControlsTest, TheBackgroundIsFilledAroundVisibleChildrenOnly) {
  Window w;
  TQVcontrol c(&w.form);
  c.setBounds(0, 0, 200, 100);
  TQVcontrol child(&c), hidden(&c);
  child.setBounds(50, 20, 50, 40);
  hidden.setBounds(120, 20, 50, 40);
  hidden.hide();
  int postPaints = 0;
  std::string fontSeen;
  c.onPostPaint = [&](TObject*) { ++postPaints; };
  c.onPaint = [&](TWinControl*, TCanvas& canvas) { fontSeen = canvas.font.name; };
  c.raster().setSize(200, 100);
  c.raster().fill(clBlack);
  c.repaint();
  // without the switch nothing is filled
  EXPECT_EQ(c.raster().pixel(10, 10), clBlack);
  EXPECT_EQ(postPaints, 1);
  EXPECT_EQ(fontSeen, os->fontname());

  c.withBackground = true;
  c.colour = clRed;
  c.repaint();
  EXPECT_EQ(c.raster().pixel(10, 10), clRed);
  EXPECT_EQ(c.raster().pixel(140, 40), clRed);   // under the hidden child
  EXPECT_EQ(c.raster().pixel(70, 40), clBlack);  // the visible child's place is left alone
  EXPECT_EQ(postPaints, 2);
}

TEST_F(ControlsTest, AControlWithoutSizePaintsNothing) {
  Window w;
  TQVcontrol c(&w.form);
  c.withBackground = true;
  int postPaints = 0;
  c.onPostPaint = [&](TObject*) { ++postPaints; };
  c.setBounds(10, 10, 0, 0);
  c.repaint();
  w.form.repaint();
  EXPECT_EQ(postPaints, 0);
  EXPECT_TRUE(Application.grab(&c).empty());
}

TEST_F(ControlsTest, ErrorContextFollowsTheProcedureStack) {
  Window w;
  TQVcontrol a(&w.form), b(&w.form);
  a.setproc("paint");
  ASSERT_EQ(os->procnames->count(), 1);
  EXPECT_EQ((*os->procnames)[0], "r_base.TQVcontrol.paint");
  EXPECT_EQ(os->procnames->objects(0), static_cast<TObject*>(&a));
  a.seterr("step 2");
  EXPECT_EQ(os->err, "step 2");
  b.setproc("inner");
  EXPECT_EQ(os->procnames->count(), 2);
  // a takes the context back: what b left open is closed
  a.seterr("step 3");
  EXPECT_EQ(os->procnames->count(), 1);
  EXPECT_EQ(os->procOb, static_cast<TObject*>(&a));
  a.setproc("");
  EXPECT_EQ(os->procnames->count(), 0);
  EXPECT_EQ(os->err, "");
  EXPECT_EQ(a.ferr, "step 3");   // the control keeps its last step mark
  EXPECT_EQ(a.fprocname, "");
  b.fprocname.clear();
  b.seterr("loose");
  EXPECT_EQ(b.ferr, "r_base.TQVcontrol.loose");
  // a procedure that closes hands the stack back: the caller's mark keeps the caller's entry
  a.setproc("paint");
  b.setproc("inner");
  b.setproc("");
  EXPECT_EQ(os->procOb, static_cast<TObject*>(&a));
  a.seterr("step 4");
  ASSERT_EQ(os->procnames->count(), 1);
  EXPECT_EQ(os->getProc(), "r_base.TQVcontrol.paint [step 4]]");
  a.setproc("");
}

TEST_F(ControlsTest, ClicksComeAfterTheEventCodes) {
  Window w;
  TQVcontrol c(&w.form);
  c.setBounds(10, 10, 100, 50);
  std::vector<std::string> seen;
  c.onMouseEvent = [&](TObject*) { seen.push_back("code " + std::to_string(c.mouseEvent)); };
  c.onClick = [&](TWinControl*) { seen.push_back("click"); };
  c.onDblClick = [&](TWinControl*) { seen.push_back("double"); };
  TPoint p = c.clientToScreen({20, 20});
  Application.simulateMouse(WM_LBUTTONDOWN, p);
  Application.simulateMouse(WM_LBUTTONUP, p);
  EXPECT_EQ(seen, (std::vector<std::string>{"code 7", "code 2", "code 3", "click"}));
  seen.clear();
  // the second press of a double click gives the double click and no second click
  Application.simulateMouse(WM_LBUTTONDBLCLK, p);
  Application.simulateMouse(WM_LBUTTONUP, p);
  EXPECT_EQ(seen, (std::vector<std::string>{"double", "code 3"}));
  seen.clear();
  // released outside the control: no click
  Application.simulateMouse(WM_LBUTTONDOWN, p);
  Application.simulateMouse(WM_LBUTTONUP, c.clientToScreen({150, 20}));
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "click"), 0);
  // takeMouse presses and releases with the control's own handlers detached
  seen.clear();
  c.takeMouse();
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(c.onClick != nullptr);
}

TEST_F(ControlsTest, TheHintWindowFitsItsText) {
  TQVhintWindow hint;
  hint.ActivateHint(Bounds(100, 100, 10, 10), "");
  EXPECT_EQ(hint.width(), 1);
  EXPECT_EQ(hint.height(), 1);
  hint.setcaption("A helpful hint");
  EXPECT_GT(hint.width(), 40);
  EXPECT_EQ(hint.left(), 100);
  hint.repaint();
  TDIBSection shot = Application.grab(&hint);
  ASSERT_FALSE(shot.empty());
  EXPECT_EQ(shot.pixel(shot.width() / 2, 0), RGB(128, 128, 128));   // the grey frame
  int dark = 0;
  for (int x = 0; x < shot.width(); ++x)
    for (int y = 1; y < shot.height() - 1; ++y) dark += GetRValue(shot.pixel(x, y)) < 100;
  EXPECT_GT(dark, 10);   // the text is drawn
  // a hint opened at the right and bottom edges of the work area moves back inside it
  TRect work;
  for (const TmonitorInfo& m : enumerateMonitors())
    if (m.primary) work = m.workArea;
  ASSERT_FALSE(work.isEmpty());
  hint.ActivateHint(Bounds(work.right - 5, work.bottom - 3, 10, 10), "A helpful hint");
  EXPECT_LE(hint.boundsRect().right, work.right);
  EXPECT_LE(hint.boundsRect().bottom, work.bottom);
  EXPECT_GT(hint.width(), 40);
}

TEST_F(ControlsTest, CursorFlagsAndExtraLogLines) {
  Window w;
  TQVcontrol c(&w.form);
  c.sethand(true);
  EXPECT_TRUE(c.fhand);
  EXPECT_EQ(c.cursor(), crHandPoint);
  c.sethand(false);
  EXPECT_EQ(c.cursor(), crDefault);
  // the light base: a wait cursor wanted clears the hand, and the hand clears the wait
  TCustomControl light(&w.form);
  light.sethand(true);
  light.setwait(true);
  EXPECT_TRUE(light.fwait);
  EXPECT_FALSE(light.fhand);
  EXPECT_EQ(light.cursor(), crHandPoint);   // setwait leaves the cursor alone
  light.sethand(true);
  EXPECT_TRUE(light.fhand);
  EXPECT_FALSE(light.fwait);

  // extra lines only while extraLogging is on; ending a procedure context turns it off
  auto logged = [](const std::string& line) {
    std::string text = r_log::log->list ? r_log::log->list->text() : std::string();
    text += r_log::log->temp ? r_log::log->temp->text() : std::string();
    if (!r_log::log->filename().empty()) text += Tos::ReadTextFile(r_log::log->filename());
    return text.find(line) != std::string::npos;
  };
  ASSERT_TRUE(r_log::log);
  c.logEx("quiet detail 1");
  EXPECT_FALSE(logged("quiet detail 1"));
  c.extraLogging = true;
  c.logEx("loud detail 2");
  EXPECT_TRUE(logged("TQVcontrol.loud detail 2"));
  c.setproc("step");
  c.setproc("");
  EXPECT_FALSE(c.extraLogging);
  c.logEx("quiet detail 3");
  EXPECT_FALSE(logged("quiet detail 3"));
}
