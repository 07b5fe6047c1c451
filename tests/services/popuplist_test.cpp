/*
 * Checks how the popup list passes menu messages on. Loop messages go to the active form as CM_
 * messages, and the close of a menu is told to the window registered in TPopupListEx::win.
 * Messages are fed straight into WndProc, and recording forms keep what reaches them.
 */
#include "platform/p_window.h"
#include "services/r_PopUpList.h"
#include "services/r_base.h"
#include "services_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// Keeps messages from CM_BASE up and lets the base class handle the rest, so the form can still be
// shown and focused.
class RecordingForm : public TForm {
public:
  void wndProc(TMsg& msg) override {
    if (msg.message >= CM_BASE) seen.push_back(msg);
    else TForm::wndProc(msg);
  }
  std::vector<TMsg> seen;
};

TMsg message(uint32_t code, uint32_t wParam, uint32_t lParam) {
  TMsg m;
  m.message = code;
  m.wParam = wParam;
  m.lParam = lParam;
  return m;
}
}  // namespace

TEST_F(ServicesTest, PopupMenusReportTheirLoopsToTheActiveForm) {
  startServices();
  RecordingForm form, watcher;
  // no active form and no window registered: nothing is sent or posted
  TMsg enter = message(WM_ENTERMENULOOP, 1, 2), closed = message(WM_MENUSELECT, 0xFFFF0000u, 0),
       exitLoop = message(WM_EXITMENULOOP, 3, 4);
  if (!Application.activeForm()) {
    PopupList().WndProc(enter);
    PopupList().WndProc(closed);
    Application.processMessages();
    EXPECT_TRUE(form.seen.empty());
  }
  form.show();
  form.setFocus();
  // Activation may take several rounds of the message queue, so up to 20 are allowed.
  for (int i = 0; i < 20 && Application.activeForm() != &form; ++i) Application.processMessages();
  if (Application.activeForm() != &form) GTEST_SKIP() << "no window can be made active here";
  PopupList().WndProc(enter);
  PopupList().WndProc(exitLoop);
  ASSERT_EQ(form.seen.size(), 2u);
  EXPECT_EQ(form.seen[0].message, CM_ENTERMENULOOP);
  EXPECT_EQ(form.seen[0].wParam, 1u);
  EXPECT_EQ(form.seen[0].lParam, 2u);
  EXPECT_EQ(form.seen[1].message, CM_EXITMENULOOP);

  // a registered window hears of the next close, once
  TPopupListEx::win = &watcher;
  // A high word of 0xFFFF with lParam 0 marks the close; here the high word is 1, so the
  // registration stays.
  TMsg selected = message(WM_MENUSELECT, 0x00010005u, 0);
  PopupList().WndProc(selected);                // a choice, not the close
  EXPECT_EQ(TPopupListEx::win, &watcher);
  PopupList().WndProc(closed);
  EXPECT_EQ(TPopupListEx::win, nullptr);
  PopupList().WndProc(closed);
  for (int i = 0; i < 5; ++i) Application.processMessages();
  ASSERT_EQ(watcher.seen.size(), 1u);
  EXPECT_EQ(watcher.seen[0].message, CM_POPUPCLOSED);
}
