// The map preview: opening renders a draft preview, an unchanged viewpoint renders nothing,
// and woodland edits wait for "Refresh preview".
#include "landscape_fixture.h"
#include "controls/r_edit_button.h"
#include "landscape/silvanta3main_panel.h"
#include "landscape/silvanta3main_preview.h"
#include "platform/p_files.h"
#include "platform/p_window.h"

#include <functional>

namespace {
void pumpUntil(const std::function<bool()>& done, int ms) {
  const uint32_t start = getTickCount();
  while (!done() && getTickCount() - start < static_cast<uint32_t>(ms)) Application.processMessages();
}
}  // namespace

TEST_F(LandscapeTest, ThePreviewRendersADraftWhenOpenedAndWhenTheViewpointMoves) {
  TForm form;
  form.setBounds(10, 10, 600, 400);
  form.show();
  Tpreview preview(&form, land.get());
  preview.project = project.get();
  preview.landscapePanel->depth = map->depth.get();
  preview.landscapePanel->idDepth = map->idDepth.get();
  int opened = 0;
  preview.onOpen = [&](TObject*) { ++opened; };
  look(320, 60);
  land->page = 2;
  preview.setBounds(0, 0, 300, 200);
  // closed: nothing renders
  preview.doResize();
  preview.reenter();
  EXPECT_EQ(preview.landscapePanel->timer, nullptr);

  preview.doClick(&preview);
  EXPECT_TRUE(preview.open);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(land->page, 1);
  EXPECT_TRUE(map->isPreview);
  pumpUntil([&] { return preview.landscapePanel->renders > 0; }, 10000);
  ASSERT_EQ(preview.landscapePanel->renders, 1);
  EXPECT_TRUE(land->draft);
  EXPECT_EQ(land->width, 298);

  // the same viewpoint again: no render; a new bearing: the render is asked for
  preview.lastx = project->viewPoints->fobx;
  preview.lasty = project->viewPoints->foby;
  preview.lastoh = project->viewPoints->falt;
  preview.lastfov = project->viewPoints->ffov;
  preview.lastbearing = project->viewPoints->fbear;
  preview.lastTilt = project->viewPoints->ftilt;
  preview.landscapePanel->checkCnt = getTickCount() - 5000;
  preview.reenter();
  pumpUntil([] { return false; }, 600);
  EXPECT_EQ(preview.landscapePanel->renders, 1);
  project->viewPoints->setbearing(300);
  preview.reenter();
  EXPECT_EQ(preview.lastbearing, 300);
  pumpUntil([&] { return preview.landscapePanel->renders > 1; }, 10000);
  EXPECT_EQ(preview.landscapePanel->renders, 2);

  // an edit shows the refresh button until the preview is redrawn
  preview.redrawNeeded();
  EXPECT_TRUE(preview.refreshBut->visible());
  preview.doClick(preview.refreshBut.get());
  EXPECT_FALSE(preview.refreshBut->visible());
  EXPECT_FALSE(preview.changed);
}
