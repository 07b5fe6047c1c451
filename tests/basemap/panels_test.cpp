#include "basemap/r_baseMap4.h"
#include "basemap/r_baseMap4_panels.h"
#include "controls/r_edit_button.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_list.h"
#include "platform/p_canvas.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"
#include "vector/r_Dra.h"
#include "storage/r_recent2.h"
#include "basemap_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class LayerEditors : public BasemapTest {
protected:
  void TearDown() override {
    commonData.reset();
    recent2.reset();
    BasemapTest::TearDown();
  }
};

}  // namespace

TEST_F(LayerEditors, AddressesArePickedAndTheListExtended) {
  getCommonData().setFile(5, "Roads|http://a/{z}/{x}/{y}.png|\nHills|http://b/{z}/{x}/{y}.png|\n"
                             "Roads again|HTTP://A/{z}/{x}/{y}.png|\n");
  {
    TurlEdit e(5);
    ASSERT_EQ(e.listBox->count(), 3);
    // an address listed twice shows the later title
    e.setUrl("http://a/{z}/{x}/{y}.png");
    EXPECT_EQ(e.nameEdit->gettext(), "Roads again");
    EXPECT_EQ(e.edit->gettext(), "http://a/{z}/{x}/{y}.png");
    // picking an entry fills both edits and disables the add button
    e.listBox->setItemIndex(1);
    e.doClick(e.listBox.get());
    EXPECT_EQ(e.nameEdit->gettext(), "Hills");
    EXPECT_EQ(e.edit->gettext(), "http://b/{z}/{x}/{y}.png");
    EXPECT_FALSE(e.recentBut->enabled());
    EXPECT_EQ(e.listBox->itemIndex(), -1);
    EXPECT_FALSE(e.changed);
  }
  // unchanged lists are not written back
  EXPECT_EQ(getCommonData().dataFile(5).substr(0, 5), "Roads");
  {
    TurlEdit e(5);
    e.nameEdit->settext("Mine");
    e.edit->settext("http://c/{z}/{x}/{y}.png");
    e.doClick(e.recentBut.get());
    EXPECT_TRUE(e.changed);
  }
  TStringList lines;
  lines.setText(getCommonData().dataFile(5));
  ASSERT_EQ(lines.count(), 4);
  EXPECT_EQ(lines[0], "Roads|http://a/{z}/{x}/{y}.png|");
  EXPECT_EQ(lines[3], "Mine|http://c/{z}/{x}/{y}.png|");
  // every line of the file is an entry, an empty one too, and goes back to the file as it was
  getCommonData().setFile(5, "Roads|http://a/{z}/{x}/{y}.png|\n\nHills|http://b/{z}/{x}/{y}.png|\n");
  {
    TurlEdit e(5);
    EXPECT_EQ(e.listBox->count(), 3);
    e.doClick(e.recentBut.get());
  }
  lines.setText(getCommonData().dataFile(5));
  ASSERT_EQ(lines.count(), 4);
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "Hills|http://b/{z}/{x}/{y}.png|");
}

// The address editor's list takes clicks only, so Enter in the editor is OK and Esc is Cancel.
TEST_F(LayerEditors, TheAddressEditorTakesEnterAsOkAndEscAsCancel) {
  getCommonData().setFile(5, "Roads|http://a/{z}/{x}/{y}.png|\n");
  for (int vk : {VK_RETURN, VK_ESCAPE}) {
    SCOPED_TRACE(vk);
    TurlEdit e(5);
    os->delay(60, [&e, vk, life = e.lifeline()](TObject*) {
      if (life->freed) return;
      e.edit->setFocus();
      e.edit->settext("http://c/{z}/{x}/{y}.png");
      Application.simulateKey(WM_KEYDOWN, vk);
      Application.simulateKey(WM_KEYUP, vk);
      // a key the editor did not take leaves it open: end it so the test goes on
      os->delay(40, [&e, life](TObject*) {
        if (!life->freed && e.visible()) e.modalResult = TModalResult::mrAbort;
      });
    });
    const int result = e.execute(10, 10);
    EXPECT_EQ(result, static_cast<int>(vk == VK_RETURN ? TModalResult::mrOk : TModalResult::mrCancel));
    // the Esc that answered is spent: long work polling for a cancel next does not see it
    EXPECT_EQ(Application.getAsyncKeyState(VK_ESCAPE) & 1, 0);
  }
}

TEST_F(LayerEditors, VisibilityScalesAreNumbersUpToTenMillion) {
  TbaseMapRec r;
  TvisPopOut p(nullptr);
  int changes = 0;
  p.onChange = [&](TObject*) { ++changes; };
  p.setBmr(&r);
  EXPECT_EQ(p.OutEdit->gettext(), "10000000");
  struct Case {
    bool out;
    const char* text;
    uint32_t dropIn, dropOut;
    int changes;
  } cases[] = {{true, "20000000", 0, 10000000, 1},  {true, "50000", 0, 50000, 2},   {true, "fifty", 0, 50000, 2},
               {false, "2500", 2500, 50000, 3},     {false, "-4", 2500, 50000, 3},  {false, "99999999999", 2500, 50000, 3},
               {false, "", 2500, 50000, 3},         {false, " 700", 2500, 50000, 3}, {false, "700 ", 2500, 50000, 3}};
  for (const Case& c : cases) {
    Tedit& e = c.out ? *p.OutEdit : *p.inEdit;
    e.settext(c.text);
    p.doClick(&e);
    EXPECT_EQ(r.dropIn, c.dropIn) << c.text;
    EXPECT_EQ(r.dropOut, c.dropOut) << c.text;
    EXPECT_EQ(changes, c.changes) << c.text;
  }
}

namespace {
// dark pixels of a grabbed control inside a box
int inkIn(const TDIBSection& shot, const TRect& box) {
  int n = 0;
  for (int y = std::max(0, box.top); y < std::min(box.bottom, shot.height()); ++y)
    for (int x = std::max(0, box.left); x < std::min(box.right, shot.width()); ++x) {
      const uint8_t* p = shot.scanLine(y) + 3 * x;
      n += p[0] + p[1] + p[2] < 300;
    }
  return n;
}
}  // namespace

// Each editor shows its captions beside its edits, and the URL editor its entries in columns.
TEST_F(LayerEditors, EditorsShowTheirCaptionsAndEntries) {
  getCommonData().setFile(5, "Roads|http://a/{z}/{x}/{y}.png|\n");
  TForm form;
  form.setBounds(20, 20, 800, 700);
  form.show();
  Application.processMessages();

  TurlEdit e(5);
  e.show();
  Application.processMessages();
  TDIBSection url = Application.grab(&e);
  const TRect title = e.nameEdit->boundsRect(), address = e.edit->boundsRect(), list = e.listBox->boundsRect();
  EXPECT_GT(inkIn(url, TRect{0, title.top, title.left, title.bottom}), 5) << "title";
  EXPECT_GT(inkIn(url, TRect{0, address.top, address.left, address.bottom}), 5) << "URL";
  EXPECT_GT(inkIn(url, TRect{list.left, list.top - 20, list.right, list.top}), 5) << "predefined URLs";
  // the entry's title in the first column and its address from the second on
  const int rowTop = list.top + 1, rowBottom = list.top + 18;
  EXPECT_GT(inkIn(url, TRect{list.left, rowTop, list.left + 146, rowBottom}), 5);
  EXPECT_GT(inkIn(url, TRect{list.left + 150, rowTop, list.left + 546, rowBottom}), 5);

  TbaseMapRec r;
  TvisPopOut p(&form);
  p.setBmr(&r);
  p.setBounds(0, 0, 300, 60);
  p.show();
  Application.processMessages();
  TDIBSection vis = Application.grab(&p);
  for (const Tedit* edit : {p.inEdit.get(), p.OutEdit.get()}) {
    const TRect b = edit->boundsRect();
    EXPECT_GT(inkIn(vis, TRect{0, b.top, b.left, b.bottom}), 5);
  }

  TattributeEdit a;
  a.filename = "woods.dra";
  TgobArray none;
  a.setG(&none);
  a.show();
  Application.processMessages();
  TDIBSection attributes = Application.grab(&a);
  int blue = 0;
  for (int y = 0; y < 18 && y < attributes.height(); ++y)
    for (int x = 0; x < 120 && x < attributes.width(); ++x) {
      const uint8_t* q = attributes.scanLine(y) + 3 * x;
      blue += q[0] > 150 && q[1] < 100 && q[2] < 100;
    }
  EXPECT_GT(blue, 3) << "the file's name in blue";
}
