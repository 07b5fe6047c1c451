// The base-map side panel, the layer control of an opened item, the style panels of vector
// layers with their label pop-out, and the attribute editor, driven on a window of their own.
#include "basemap/r_VecDraw4.h"
#include "basemap/r_baseMap4.h"
#include "basemap/r_baseMap4_control.h"
#include "basemap/r_baseMap4_panels.h"
#include "basemap/r_baseMap4_style.h"
#include "paint_counting.h"
#include "controls/r_edit_button.h"
#include "controls/r_edit_check.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_menu.h"
#include "controls/r_edit_popout.h"
#include "controls/r_edit_quick.h"
#include "controls/r_edit_sidemenu.h"
#include "controls/r_edit_slider.h"
#include "controls/r_edit_subsidebar.h"
#include "platform/p_filedialog.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "services/r_base_filekinds.h"
#include "storage/r_recent2.h"

#include <unistd.h>
#include "tables/r_Table2.h"
#include "tables/r_dataTable.h"
#include "styles/r_edit_colour.h"
#include "terrain3d/r_TerLite.h"
#include "vector/r_Dra.h"
#include "vector/r_shp.h"
#include "basemap_fixture.h"
#include "loopback_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace r_VecDraw4;

namespace {

class LayerPanel : public BasemapTest {
protected:
  void SetUp() override {
    BasemapTest::SetUp();
    form = std::make_unique<TForm>();
    form->setBounds(40, 40, 700, 700);
    form->show();
    Application.setMainForm(form.get());
    Application.processMessages();
  }
  void TearDown() override {
    TlayerControl::onUrlEdit = nullptr;
    TlayerControl::onAttributeEdit = nullptr;
    TcolourButton::onPick = nullptr;
    Application.setMainForm(nullptr);
    form.reset();
    Application.releaseCapture();
    releaseObDraw();
    commonData.reset();
    recent2.reset();
    BasemapTest::TearDown();
  }
  static void click(TWinControl* c, int x, int y) {
    TPoint p = c->clientToScreen(TPoint{x, y});
    Application.simulateMouse(WM_MOUSEMOVE, p);
    Application.simulateMouse(WM_LBUTTONDOWN, p);
    Application.simulateMouse(WM_LBUTTONUP, p);
    Application.processMessages();
  }
  static void clickBox(TsubSideItem* it, const TRect& box) { click(it, (box.left + box.right) / 2, (box.top + box.bottom) / 2); }
  static Txyvalues square(double x, double y, double side) {
    return Txyvalues{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}};
  }
  // a vector-file layer of a drawing file: two polygons and a text
  void vectorLayer(TbaseMapRec& r, bool withText) {
    r.setType(1000);
    r.ftype = 1;
    r.fileClass = 1;
    auto g = std::make_unique<TgobArray>();
    for (double x : {0.0, 100.0}) g->item(g->add(obPolygon, TpolyXyValues{square(x, 0, 50)}))->updateBounds();
    if (withText) {
      int t = g->add(obText, TpolyXyValues{Txyvalues{{20, 20}}});
      g->item(t)->fcaption = "Wood";
      g->item(t)->updateBounds();
    }
    g->getColumns().Add(1, "owner");
    r.fname = drawingFile(*g, "woods.dra");
    r.vecDraw = std::make_unique<TvecDraw4>();
    r.vecDraw->setFilename(r.fname);
    r.polyOpt = std::make_unique<TstyleOpt>(6);
    if (withText) r.textOpt = std::make_unique<TstyleOpt>(20);
    r.vecDraw->polyOpt = r.polyOpt.get();
    r.vecDraw->textOpt = r.textOpt.get();
  }
  std::unique_ptr<TForm> form;
};

}  // namespace

TEST_F(LayerPanel, LayerControlWritesEverySettingIntoTheLayer) {
  TbaseMapRec r;
  r.setType(2);
  TlayerControl c(form.get());
  c.setBounds(0, 0, 300, 200);
  int changes = 0;
  c.onChanged = [&](TObject*) { ++changes; };
  c.setBmr(&r);
  EXPECT_TRUE(c.greyBox->visible());
  EXPECT_FALSE(c.colourBut->visible());
  EXPECT_TRUE(c.dirBut->visible());
  EXPECT_EQ(c.naturalHeight(), 130);
  // the raster files' folder comes from the folder picker beside the button
  const std::string folder = includeTrailingSlash(specialFolder(TspecialFolder::temp)) + "rasterpick" + std::to_string(::getpid());
  forceDirectories(folder);
  int asked = 0;
  onFileDialog = [&](const TfileDialogRequest& rq) {
    ++asked;
    EXPECT_EQ(rq.kind, TfileDialogKind::folder);
    return std::vector<std::string>{folder};
  };
  c.doClick(c.dirBut.get());
  onFileDialog = nullptr;
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(excludeTrailingSlash(r.fname), excludeTrailingSlash(folder));
  removeDir(folder);
  EXPECT_EQ(changes, 1);
  changes = 0;
  // the intensity slider runs from "dark" to "light": 50 to 175 in the layer
  struct Case {
    double slider;
    int32_t intensity;
  } cases[] = {{-50, 50}, {75, 175}, {0, 100}};
  for (const Case& k : cases) {
    c.intensityBox->setPos(k.slider);
    c.doClick(c.intensityBox.get());
    EXPECT_EQ(r.intensity, k.intensity) << k.slider;
  }
  EXPECT_EQ(changes, 3);
  EXPECT_TRUE(r.changed);
  // grey drawing enables its tint; the grey box is driven by a click on it
  EXPECT_FALSE(c.greyBut->isEnabled());
  click(c.greyBox.get(), 6, c.greyBox->height() / 2);
  waitFor([&] { return r.grey; });
  EXPECT_TRUE(r.grey);
  EXPECT_TRUE(c.greyBut->isEnabled());
  // a colour chosen in the picker becomes the tint
  TcolourButton::onPick = [](TcolourPick& p) {
    p.setcolour(RGB(90, 60, 30));
    p.setintensity(100);
    return 1;
  };
  c.greyBut->doExecute(c.greyBut.get());
  EXPECT_EQ(r.blackColour, RGB(90, 60, 30));
  // the visibility caption follows the scales the pop-out wrote
  struct Vis {
    uint32_t in, out;
    std::string text;
  } vis[] = {{0, 10000000, "visible at all scales"},
             {25000, 10000000, "visible at or above 1:25000"},
             {0, 50000, "visible below 1:50000"},
             {10000, 50000, "visible between 1:10000 and 1:50000"}};
  for (const Vis& v : vis) {
    c.visPopOut->inEdit->settext(std::to_string(v.in));
    c.visPopOut->doClick(c.visPopOut->inEdit.get());
    c.visPopOut->OutEdit->settext(std::to_string(v.out));
    c.visPopOut->doClick(c.visPopOut->OutEdit.get());
    EXPECT_EQ(c.visibilityText(), v.text);
  }
}

// A mask's control treats the inside and the outside of its shapes apart.
TEST_F(LayerPanel, MaskControlsSetTheInsideAndTheOutside) {
  TbaseMapRec r;
  r.setType(3000);
  r.extGrey = true;
  r.extOpacity = 40;
  TlayerControl c(form.get());
  c.setBounds(0, 0, 300, 200);
  int changes = 0;
  c.onChanged = [&](TObject*) { ++changes; };
  c.setBmr(&r);
  ASSERT_NE(c.extGreyBox, nullptr);
  EXPECT_EQ(c.greyBox->caption(), "Areas inside mask in grayscale");
  EXPECT_EQ(c.extGreyBox->caption(), "Areas outside mask in grayscale");
  EXPECT_TRUE(c.extGreyBox->visible());
  EXPECT_TRUE(c.extGreyBox->checked());
  EXPECT_TRUE(c.extGreyBut->isEnabled());
  EXPECT_EQ(c.extOpacityBox->getPosi(), 40);
  EXPECT_FALSE(c.colourBut->visible());
  EXPECT_EQ(c.naturalHeight(), 134);
  c.extOpacityBox->setPos(70);
  c.doClick(c.extOpacityBox.get());
  EXPECT_EQ(r.extOpacity, 70);
  c.extGreyBox->setchecked(false);
  c.doClick(c.extGreyBox.get());
  EXPECT_FALSE(r.extGrey);
  EXPECT_FALSE(c.extGreyBut->isEnabled());
  c.opacityBox->setPos(30);
  c.doClick(c.opacityBox.get());
  EXPECT_EQ(r.opacity, 30);
  EXPECT_EQ(r.extOpacity, 70);
  EXPECT_EQ(changes, 3);
  EXPECT_TRUE(r.changed);
}

TEST_F(LayerPanel, TerrainContoursFollowTheirOpacity) {
  TbaseMapRec r;
  r.setType(6);
  ASSERT_NE(r.terLiteDraw, nullptr);  // a terrain layer has its drawer from its type on
  TterLiteDraw& ter = *r.terLiteDraw;
  ter.contourIntensity = 0;
  // the button shows the layer's colour, which the drawer takes when it draws
  r.colour = RGB(10, 20, 30);
  ter.contourColour = RGB(200, 0, 0);
  TlayerControl c(form.get());
  c.setBounds(0, 0, 300, 200);
  c.setBmr(&r);
  ASSERT_TRUE(c.spaceBox && c.altBox);
  EXPECT_EQ(c.colourBut->colourI(), RGB(10, 20, 30));
  EXPECT_EQ(c.naturalHeight(), 160);
  EXPECT_EQ(c.intensityBox->min, 0);
  EXPECT_FALSE(c.colourBut->isEnabled());
  EXPECT_FALSE(c.spaceBox->fenabled);
  c.opacityBox->setPos(40);
  c.doClick(c.opacityBox.get());
  EXPECT_EQ(ter.contourIntensity, 40);
  EXPECT_TRUE(c.colourBut->isEnabled());
  EXPECT_TRUE(c.spaceBox->fenabled);
  // the list's ids are tenths of a metre
  c.spaceBox->setIndex(c.spaceBox->items().indexOf("25 metre"));
  c.doClick(c.spaceBox.get());
  EXPECT_DOUBLE_EQ(ter.contourSpacing, 25);
  c.UpdateButtons();
  EXPECT_EQ(c.spaceBox->itemId(), 250);
}

TEST_F(LayerPanel, AddressesOfTileLayersComeFromTheUrlEditor) {
  TbaseMapRec xyz;
  xyz.setType(5);
  TlayerControl c(form.get());
  c.setBounds(0, 0, 300, 200);
  c.setBmr(&xyz);
  EXPECT_TRUE(c.urlBut->visible());
  EXPECT_FALSE(c.serviceBox->visible());
  int shown = 0;
  TlayerControl::onUrlEdit = [&](TurlEdit& e) {
    ++shown;
    e.nameEdit->settext("Hills");
    e.edit->settext("http://127.0.0.1:1/{z}/{x}/{y}.png");
    return 1;
  };
  c.doClick(c.urlBut.get());
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(xyz.fname, "http://127.0.0.1:1/{z}/{x}/{y}.png");
  EXPECT_EQ(xyz.ftitle, "Hills");
  EXPECT_TRUE(xyz.changed);
  EXPECT_EQ(c.cursor(), crDefault);   // the wait pointer goes once the source is taken
  // a WMS address that answers with no layers leaves the source as it was
  TbaseMapRec wms;
  wms.setType(4);
  wms.fname = "http://127.0.0.1:1/old";
  TlayerControl w(form.get());
  w.setBounds(0, 0, 300, 200);
  int laidOut = 0;
  w.onChanged = [&](TObject*) { ++laidOut; };
  w.setBmr(&wms);
  // laying the control out read the service: the layer is marked changed and the change told,
  // also when the service gave no layers
  EXPECT_TRUE(wms.changed);
  EXPECT_EQ(laidOut, 1);
  EXPECT_EQ(w.serviceBox->count(), 0);
  EXPECT_FALSE(w.serviceBox->fenabled);
  w.onChanged = nullptr;
  wms.changed = false;
  TlayerControl::onUrlEdit = [&](TurlEdit& e) {
    e.edit->settext("http://127.0.0.1:1/wms");
    return 1;
  };
  std::vector<std::string> said;
  onMessageBox = [&](Tyo*, const std::string& text) {
    said.push_back(text);
    return 0;
  };
  w.doClick(w.urlBut.get());
  onMessageBox = nullptr;
  EXPECT_EQ(wms.fname, "http://127.0.0.1:1/old");
  EXPECT_FALSE(w.serviceBox->fenabled);
  EXPECT_FALSE(wms.changed);
  EXPECT_EQ(w.cursor(), crDefault);
  // and the user is told why, naming the service
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].rfind("The map service 127.0.0.1:1 could not be read: ", 0), 0u) << said[0];
  // cancelling changes nothing
  TlayerControl::onUrlEdit = [&](TurlEdit& e) {
    e.edit->settext("http://elsewhere/{z}/{x}/{y}.png");
    return 2;
  };
  c.doClick(c.urlBut.get());
  EXPECT_EQ(xyz.fname, "http://127.0.0.1:1/{z}/{x}/{y}.png");
}

// A WMS layer's list is filled from the service when it is laid out; a layer naming a layer
// the service lacks takes the first, which the list shows and the map draws. A new address
// from the URL editor takes the service's first layer.
TEST_F(LayerPanel, WmsLayerListsComeFromTheService) {
  const std::string caps =
      "<?xml version=\"1.0\"?>\n<WMS_Capabilities version=\"1.3.0\"><Service><Title>T</Title></Service>"
      "<Capability><Layer><Title>Root</Title><Layer><Name>r</Name><Title>Roads</Title></Layer>"
      "<Layer><Name>w</Name><Title>Woods</Title></Layer></Layer></Capability></WMS_Capabilities>\n";
  TloopbackServer server([&](TloopbackConnection& c) { c.reply(200, caps, "text/xml"); });
  struct Case {
    const char* kept;
    const char* shown;
    int index;
  };
  for (const Case& k : {Case{"Woods", "Woods", 1}, Case{"Gone", "Roads", 0}}) {
    SCOPED_TRACE(k.kept);
    TbaseMapRec wms;
    wms.setType(4);
    wms.fname = server.url(std::string("/wms") + k.kept);
    wms.fservice = k.kept;
    TlayerControl c(form.get());
    int changes = 0;
    c.onChanged = [&](TObject*) { ++changes; };
    c.setBounds(0, 0, 300, 200);
    c.setBmr(&wms);
    ASSERT_EQ(c.serviceBox->count(), 2);
    EXPECT_EQ(c.serviceBox->items().strings(0), "Roads");
    EXPECT_EQ(c.serviceBox->items().strings(1), "Woods");
    EXPECT_EQ(c.serviceBox->itemIndex(), k.index);
    EXPECT_EQ(wms.fservice, k.shown);
    EXPECT_TRUE(c.serviceBox->fenabled);
    EXPECT_TRUE(wms.changed);
    EXPECT_GE(changes, 1);
  }
  TbaseMapRec wms;
  wms.setType(4);
  TlayerControl c(form.get());
  c.setBounds(0, 0, 300, 200);
  c.setBmr(&wms);
  EXPECT_EQ(c.serviceBox->count(), 0);
  TlayerControl::onUrlEdit = [&](TurlEdit& e) {
    e.edit->settext(server.url("/new"));
    return 1;
  };
  c.doClick(c.urlBut.get());
  EXPECT_EQ(wms.fname, server.url("/new"));
  EXPECT_EQ(wms.fservice, "Roads");
  EXPECT_EQ(c.serviceBox->count(), 2);
  EXPECT_EQ(c.serviceBox->itemIndex(), 0);
  EXPECT_TRUE(c.serviceBox->fenabled);
}

TEST_F(LayerPanel, VectorLayersShowAStylePanelPerKindAndTheirAttributes) {
  TbaseMapRec r;
  vectorLayer(r, true);
  TlayerControl c(form.get());
  c.setBounds(0, 0, 360, 400);
  c.setBmr(&r);
  ASSERT_TRUE(c.polyPanel && c.textPanel);
  EXPECT_FALSE(c.linePanel || c.pointPanel);
  EXPECT_LT(c.polyPanel->top(), c.textPanel->top());
  EXPECT_TRUE(c.withDatatable);
  ASSERT_TRUE(c.menu);
  EXPECT_TRUE(c.polyPanel->withLabels);
  EXPECT_FALSE(c.textPanel->withLabels);
  EXPECT_EQ(c.naturalHeight(),
            130 + c.polyPanel->NaturalHeight() + c.textPanel->NaturalHeight() + c.menu->naturalHeight());
  c.setBounds(0, 0, 360, c.naturalHeight());
  Application.processMessages();
  std::filesystem::create_directories("gallery");
  EXPECT_TRUE(Application.grab(&c).saveImage("gallery/basemap_vector_layer.png"));
  // the attribute editor works on a copy: cancel leaves the objects, OK writes them back
  TgobArray* g = r.vecDraw->g();
  ASSERT_NE(g, nullptr);
  TlayerControl::onAttributeEdit = [&r](TattributeEdit& e) {
    EXPECT_EQ(e.filename, r.fname);
    EXPECT_FALSE(e.okbut->isEnabled());
    e.fg->item(2)->fcaption = "Copse";
    return 2;
  };
  c.menu->forceclick(1);
  EXPECT_EQ(g->item(2)->fcaption, "Wood");
  TlayerControl::onAttributeEdit = [](TattributeEdit& e) {
    e.fg->item(2)->fcaption = "Copse";
    e.doChanged();
    EXPECT_TRUE(e.okbut->isEnabled());
    return 1;
  };
  c.menu->forceclick(1);
  EXPECT_EQ(g->item(2)->fcaption, "Copse");
  EXPECT_EQ(g->count(), 3);
  EXPECT_TRUE(r.changed);
}

TEST_F(LayerPanel, PolygonStylePanelEnablesByFillType) {
  TbaseMapRec r;
  vectorLayer(r, false);
  r.polyOpt->filltype = 0;
  TstylePanel p(form.get());
  p.setBounds(0, 0, 360, 200);
  p.fbmr = &r;
  p.withStyle = true;
  p.withLabels = true;
  int changes = 0;
  p.onChange = [&](TObject*) { ++changes; };
  p.setType(6);
  EXPECT_EQ(p.NaturalHeight(), 4 + 40 + 4 * 30 + 18);
  EXPECT_EQ(p.colour, dlgColour);
  ASSERT_EQ(p.combo->count(), 9);
  EXPECT_EQ(p.combo->id(8), -1);
  struct Case {
    int fill;
    bool colour, hatch, opacity;
  } cases[] = {{0, false, false, false}, {1, true, false, true}, {7, true, true, true}};
  for (const Case& k : cases) {
    p.combo->setselid(k.fill);
    p.doClick(p.combo.get());
    EXPECT_EQ(r.polyOpt->filltype, k.fill);
    EXPECT_EQ(p.colourBut->isEnabled(), k.colour) << k.fill;
    EXPECT_EQ(p.opacitySlider->enabled(), k.opacity) << k.fill;
    EXPECT_EQ(p.colour2but->isEnabled(), k.hatch) << k.fill;
    EXPECT_EQ(p.spaceSlider->enabled(), k.hatch) << k.fill;
    EXPECT_EQ(p.lineslider->enabled(), k.hatch) << k.fill;
  }
  EXPECT_EQ(changes, 3);
  // the border button shows and sets the line colour
  EXPECT_EQ(p.borderBut->colourI(), r.polyOpt->linecolour);
  TcolourButton::onPick = [](TcolourPick& pick) {
    pick.setcolour(RGB(200, 0, 0));
    pick.setintensity(100);
    return 1;
  };
  p.borderBut->doExecute(p.borderBut.get());
  EXPECT_EQ(r.polyOpt->linecolour, RGB(200, 0, 0));
  // the border is drawn in the swatches of the list
  p.combo->setselid(1);
  TDIBSection bm(200, 36);
  bm.canvas().brush.color = clWhite;
  bm.canvas().fillRect(TRect{0, 0, 200, 36});
  r.polyOpt->linewidthmm = 1;
  p.doDrawItem(bm.canvas(), 1, TRect{0, 0, 200, 36});
  int red = 0;
  for (int y = 0; y < 36; ++y)
    for (int x = 0; x < 100; ++x)
      if (bm.canvas().pixel(x, y) == RGB(200, 0, 0)) ++red;
  EXPECT_GT(red, 100);
}

// A change of label content in the pop-out repaints the panel, whose arrow caption carries the
// pop-out's description.
TEST_F(LayerPanel, LabelContentChangeRepaintsTheStylePanel) {
  TbaseMapRec r;
  vectorLayer(r, false);
  PaintCounting<TstylePanel> p(form.get());
  p.setBounds(0, 0, 360, 200);
  p.fbmr = &r;
  p.withLabels = true;
  p.setType(6);
  ASSERT_NE(p.labelPopout, nullptr);
  p.show();
  Application.processMessages();
  p.paints = 0;
  p.labelPopout->chooseAvailable(p.labelPopout->listBox1->items().indexOf("area"));
  Application.processMessages();
  EXPECT_EQ(p.labelPopout->getDesc(), "area");
  EXPECT_GT(p.paints, 0);
}

TEST_F(LayerPanel, LabelPopOutEditsTheLabelContentInOrder) {
  TbaseMapRec r;
  vectorLayer(r, false);
  TlabelPopOut l(form.get());
  l.fbmr = &r;
  int content = 0;
  l.onChangeContent = [&](TObject*) { ++content; };
  l.setStyleOpt(r.polyOpt.get());
  EXPECT_EQ(l.getDesc(), "None");
  // the polygon list, with the file's column last
  ASSERT_GE(l.listBox1->count(), 5);
  EXPECT_EQ(l.listBox1->items()[l.listBox1->count() - 1], "data: owner");
  EXPECT_EQ(l.listBox1->id(l.listBox1->count() - 1), 100);
  EXPECT_FALSE(l.fp->fenabled);
  // a click in the available list reaches the pop-out's click handler
  for (const char* word : {"area", "default caption"}) {
    l.listBox1->setItemIndex(l.listBox1->items().indexOf(word));
    l.doClick(l.listBox1.get());
  }
  EXPECT_EQ(l.listBox1->itemIndex(), -1);
  EXPECT_EQ(l.getDesc(), "default caption, area");
  EXPECT_EQ(r.polyOpt->contentCode(1), 3);
  EXPECT_TRUE(l.fp->fenabled);
  l.chooseAvailable(l.listBox1->count() - 1);
  EXPECT_EQ(content, 3);
  // removing the last of three selects the new last
  EXPECT_EQ(l.getDesc(), "data: owner, default caption, area");
  l.listBox2->setItemIndex(2);
  l.doClick(l.delBut.get());
  EXPECT_EQ(l.listBox2->itemIndex(), 1);
  EXPECT_EQ(l.getDesc(), "data: owner, default caption");
  l.doClick(l.upBut.get());
  EXPECT_EQ(l.getDesc(), "default caption, data: owner");
  EXPECT_EQ(l.listBox2->itemIndex(), 0);
  EXPECT_FALSE(l.upBut->isEnabled());
  // given an option that already has labels, a new pop-out keeps its controls as made until
  // its chosen list is clicked
  {
    TlabelPopOut again(form.get());
    again.fbmr = &r;
    again.setStyleOpt(r.polyOpt.get());
    EXPECT_EQ(again.listBox2->count(), 2);
    EXPECT_FALSE(again.fp->fenabled);
    again.doClick(again.listBox2.get());
    EXPECT_TRUE(again.fp->fenabled);
  }
  // the chosen entry lies on the program's selection colour; an attribute's entry is blue
  {
    TDIBSection rows(200, 40);
    l.dodrawItem(l.listBox2.get(), rows.canvas(), 0, TRect{0, 0, 200, 20});
    l.dodrawItem(l.listBox2.get(), rows.canvas(), 1, TRect{0, 20, 200, 40});
    EXPECT_EQ(rows.canvas().pixel(1, 1), os->selColour);
    EXPECT_EQ(rows.canvas().pixel(1, 21), TColor(clWhite));
    int blue = 0;
    for (int y = 20; y < 40; ++y)
      for (int x = 0; x < 200; ++x) {
        const uint32_t c = rows.canvas().pixel(x, y);
        blue += (c >> 16 & 0xFF) > 150 && (c & 0xFF) < 100 && (c >> 8 & 0xFF) < 100;
      }
    EXPECT_GT(blue, 3);
  }
  // a split circle takes no bold or italic
  EXPECT_TRUE(l.boldbox->fenabled);
  l.backBox->setselid(3);
  l.doClick(l.backBox.get());
  EXPECT_EQ(r.polyOpt->labelBack, 3);
  EXPECT_FALSE(l.boldbox->fenabled);
  EXPECT_FALSE(l.italicbox->fenabled);
  // a panel's margin slider, the font size and the opacity are each captioned to their left,
  // clear of the colour button of their row
  l.backBox->setselid(4);
  l.doClick(l.backBox.get());
  EXPECT_TRUE(l.marginBox->fenable);
  l.setBounds(0, 0, 800, 400);
  l.show();
  Application.processMessages();
  {
    TDIBSection shot = Application.grab(&l);
    for (TsliderLite* s : {l.marginBox.get(), l.sizeBox.get(), l.opacityBox.get()}) {
      const TRect m = s->boundsRect();
      EXPECT_GE(m.left - 60, l.colourBut->boundsRect().right);
      int ink = 0;
      for (int y = m.top; y < m.bottom && y < shot.height(); ++y)
        for (int x = std::max(0, m.left - 60); x < m.left - 2; ++x) {
          const uint8_t* p = shot.scanLine(y) + 3 * x;
          ink += p[0] + p[1] + p[2] < 300;
        }
      EXPECT_GT(ink, 5);
    }
  }
  EXPECT_EQ(l.sizeBox->units, "mm");
  // scales only as whole numbers
  l.inEdit->settext("5000");
  l.doClick(l.inEdit.get());
  l.outEdit->settext("lots");
  l.doClick(l.outEdit.get());
  EXPECT_EQ(r.polyOpt->labelVisIn, 5000);
  EXPECT_EQ(r.polyOpt->labelVisOut, 100000000);
}

TEST_F(LayerPanel, SidePanelListsAddsHidesAndRemovesLayers) {
  TbaseMap4 base;
  TbaseMapPanel p(form.get(), nullptr);
  p.setBounds(0, 0, 320, 600);
  p.setBase(&base);
  EXPECT_FALSE(p.menu->find(2)->isEnabled());
  // two layers: plain colour below water
  base.add("plain colour");
  base.getItem(0)->setFormat(0);
  base.getItem(0)->bmr->colour = RGB(230, 200, 120);
  base.add("rivers");
  base.getItem(1)->setFormat(1);
  base.getItem(1)->bmr->dropOut = 50000;
  p.setBase(&base);
  ASSERT_EQ(p.count(), 2);
  EXPECT_TRUE(p.menu->find(2)->isEnabled());
  EXPECT_EQ(p.getItem(1)->caption(), "rivers");
  // a new layer goes on top of the list and of the panel, opened
  int redraws = 0;
  p.onNeedRedraw = [&](TObject*) { ++redraws; };
  ASSERT_TRUE(p.addLayer(0, ""));
  ASSERT_EQ(base.count(), 3);
  EXPECT_EQ(base.getItem(0)->format(), 0);
  EXPECT_EQ(p.getItem(0)->caption(), BaseTypeName(0));
  EXPECT_TRUE(p.getItem(0)->open());
  ASSERT_NE(p.control(0), nullptr);
  EXPECT_EQ(p.control(0)->bmr, base.getItem(0)->bmr.get());
  EXPECT_EQ(redraws, 1);
  // a layer of a data source is given an empty source: the street map takes its template from
  // the register each time it is drawn
  getCommonData().setFile(52, "/maps/openmap.db");
  ASSERT_TRUE(p.addLayer(52, ""));
  EXPECT_EQ(base.getItem(0)->format(), 52);
  EXPECT_EQ(base.getItem(0)->bmr->fname, "");
  p.getItem(0)->click();
  p.getItem(0)->hit = subHitRemove;
  p.doReorder(p.getItem(0));
  ASSERT_EQ(base.count(), 3);
  // at 1:200,000 the water layer has dropped out
  p.setscale(200000);
  EXPECT_EQ(p.getItem(2)->colour, TbaseMapPanel::hiddenColour);
  EXPECT_EQ(p.getItem(2)->fontcolour, TbaseMapPanel::hiddenFontColour);
  EXPECT_EQ(p.getItem(1)->colour, TbaseMapPanel::visibleColour());
  Application.processMessages();
  // hiding by its box
  base.setChanged(false);
  TsubSideItem* water = p.getItem(2);
  click(water, 5, 5);
  Application.processMessages();
  clickBox(water, water->hideBox);
  EXPECT_FALSE(base.getItem(2)->bmr->visible);
  EXPECT_TRUE(base.changed());
  clickBox(water, water->hideBox);
  EXPECT_TRUE(base.getItem(2)->bmr->visible);
  // moving up exchanges entries and items
  clickBox(water, water->upBox);
  EXPECT_EQ(base.getItem(1)->name, "rivers");
  EXPECT_EQ(p.getItem(1)->caption(), "rivers");
  // a change in a layer control marks the base map changed
  base.setChanged(false);
  int change2 = 0;
  p.onChange2 = [&](TObject*) { ++change2; };
  TlayerControl* top = p.control(0);
  top->opacityBox->setPos(50);
  top->doClick(top->opacityBox.get());
  EXPECT_EQ(base.getItem(0)->bmr->opacity, 50);
  EXPECT_EQ(change2, 1);
  EXPECT_TRUE(base.changed());
  // a look at the panel as the user sees it
  p.setscale(25000);
  Application.processMessages();
  std::filesystem::create_directories("gallery");
  EXPECT_TRUE(Application.grab(&p).saveImage("gallery/basemap_side_panel.png"));
  // removing by its cross, after the short delay of the item
  TsubSideItem* first = p.getItem(0);
  clickBox(first, first->closeBox);
  waitFor([&] { return base.count() == 2; });
  EXPECT_EQ(base.count(), 2);
  EXPECT_EQ(p.count(), 2);
  // clear all layers
  p.menu->forceclick(2);
  EXPECT_EQ(base.count(), 0);
  EXPECT_EQ(p.count(), 0);
  EXPECT_FALSE(p.menu->find(2)->isEnabled());
}

TEST_F(LayerPanel, AddMenuListsTypesFilesAndFolders) {
  TbaseMap4 base;
  TbaseMapPanel p(form.get(), nullptr);
  p.setBounds(0, 0, 320, 400);
  p.setBase(&base);
  Tsidemenuitem* add = p.menu->find(1);
  ASSERT_NE(add, nullptr);
  p.doPopulate(add);
  TmenuItem3& m = *add->menu;
  std::vector<intptr_t> codes;
  for (int i = 0; i < m.count(); ++i) codes.push_back(m.getMi(i)->id);
  for (intptr_t banned : {2, 8, 9, 53}) EXPECT_EQ(std::count(codes.begin(), codes.end(), banned), 0) << banned;
  EXPECT_NE(std::count(codes.begin(), codes.end(), 1), 0);
  TmenuItem3* file = nullptr;
  TmenuItem3* dir = nullptr;
  for (int i = 0; i < m.count(); ++i) {
    if (m.getMi(i)->caption == "File") file = m.getMi(i);
    if (m.getMi(i)->caption == "Directory of files") dir = m.getMi(i);
  }
  ASSERT_TRUE(file && dir);
  // the two families only open their submenus: choosing one adds no layer
  for (TmenuItem3* family : {file, dir}) {
    p.menu->doClick(family);
    pump(100);   // held: nothing is to be added
    EXPECT_EQ(base.count(), 0) << family->caption;
  }
  // choosing "rivers, lakes, and sea" in the menu adds a water layer
  TmenuItem3* water = nullptr;
  for (int i = 0; i < m.count(); ++i)
    if (m.getMi(i)->id == 1) water = m.getMi(i);
  ASSERT_NE(water, nullptr);
  p.menu->doClick(water);
  waitFor([&] { return base.count() == 1; });
  ASSERT_EQ(base.count(), 1);
  EXPECT_EQ(base.getItem(0)->format(), 1);
  EXPECT_EQ(p.getItem(0)->caption(), BaseTypeName(1));
  p.menu->forceclick(2);
  EXPECT_EQ(base.count(), 0);
  std::vector<intptr_t> fileCodes;
  for (int i = 0; i < file->count(); ++i) fileCodes.push_back(file->getMi(i)->id);
  EXPECT_EQ(fileCodes, (std::vector<intptr_t>{1004, 1005, 1003, 1014, 1001, 1006, 1211, 1146, 1125, 3001, 3006}));
  EXPECT_EQ(dir->count(), 6);
  EXPECT_EQ(dir->getMi(0)->id, 2004);
  // a cancelled picker adds nothing; a mask file without polygons is refused without a message
  std::string chosen;
  onFileDialog = [&](const TfileDialogRequest&) {
    return chosen.empty() ? std::vector<std::string>{} : std::vector<std::string>{chosen};
  };
  EXPECT_FALSE(p.addLayer(2004, ""));
  EXPECT_FALSE(p.addLayer(1004, ""));
  chosen = data->path() + "notes.dra";
  { std::ofstream(chosen) << "no objects here"; }
  EXPECT_FALSE(p.addLayer(3001, ""));
  // a folder of TIFF files becomes a folder layer named by its type
  chosen = data->path();
  ASSERT_TRUE(p.addLayer(2004, ""));
  ASSERT_EQ(base.count(), 1);
  EXPECT_EQ(base.getItem(0)->format(), 2004);
  EXPECT_EQ(base.getItem(0)->name, BaseTypeName(2004));
  // a file chosen through the program's picker is then among the recent files of "File"
  chosen = data->path() + "copse.shp";
  {
    TgobArray g;
    g.add(6, Txyvalues{{299100, 700100}, {299300, 700100}, {299300, 700250}, {299100, 700100}});
    TwriteSHP writer;
    ASSERT_TRUE(writer.Write(g, chosen));
  }
  ASSERT_TRUE(p.addLayer(int(baseFile) + fileShapefile, ""));
  onFileDialog = nullptr;
  EXPECT_EQ(base.getItem(0)->name, "copse");
  p.doPopulate(add);
  file = nullptr;
  for (int i = 0; i < m.count(); ++i)
    if (m.getMi(i)->caption == "File") file = m.getMi(i);
  ASSERT_NE(file, nullptr);
  bool listed = false;
  for (int i = 0; i < file->count(); ++i)
    listed = listed || (file->getMi(i)->id == menuRecentFile && file->getMi(i)->caption == chosen);
  EXPECT_TRUE(listed);
  // a recent file taken again is a layer of its file's type, named by the file
  ASSERT_TRUE(p.addLayer(menuRecentFile, chosen));
  EXPECT_EQ(base.getItem(0)->format(), int(baseFile) + fileShapefile);
  EXPECT_EQ(base.getItem(0)->name, "copse");
  // a recent folder: the folder before the brackets, the type of the extension between them
  ASSERT_TRUE(p.addLayer(menuRecentFolder, data->path() + " [tif]"));
  EXPECT_EQ(base.getItem(0)->format(), int(baseFolder) + fileTiff);
  EXPECT_EQ(base.getItem(0)->bmr->fname, data->path());
}

// A shapefile added through "Add layer" > "File" opens its settings across the whole width of
// its item, the polygon style panel too, so that the captions left of the controls have their
// room and no part of the item is left unpainted; a wider bar widens them with it.
TEST_F(LayerPanel, AFileLayersSettingsTakeTheWholeWidthOfItsItem) {
  const std::string shp = data->path() + "copse.shp";
  {
    TgobArray g;
    g.add(6, Txyvalues{{299100, 700100}, {299300, 700100}, {299300, 700250}, {299100, 700100}});
    TwriteSHP writer;
    ASSERT_TRUE(writer.Write(g, shp));
  }
  TbaseMap4 base;
  TbaseMapPanel p(form.get(), nullptr);
  p.setBounds(0, 0, 320, 600);
  p.setBase(&base);
  Tsidemenuitem* add = p.menu->find(1);
  p.doPopulate(add);
  TmenuItem3* shapefile = nullptr;
  for (int i = 0; i < add->menu->count(); ++i)
    if (add->menu->getMi(i)->caption == "File")
      for (int k = 0; k < add->menu->getMi(i)->count(); ++k)
        if (add->menu->getMi(i)->getMi(k)->id == 1006) shapefile = add->menu->getMi(i)->getMi(k);
  ASSERT_NE(shapefile, nullptr);
  onFileDialog = [&](const TfileDialogRequest&) { return std::vector<std::string>{shp}; };
  // the menu acts on its click after a short delay
  p.menu->doClick(shapefile);
  waitFor([&] { return base.count() == 1; });
  onFileDialog = nullptr;
  ASSERT_EQ(base.count(), 1);
  Application.processMessages();
  TsubSideItem& item = *p.getItem(0);
  ASSERT_TRUE(item.open());
  TlayerControl* c = p.control(0);
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->polyPanel, nullptr);
  EXPECT_GT(item.width(), 250);
  EXPECT_EQ(c->width(), item.width());
  EXPECT_EQ(c->polyPanel->width(), item.width());
  std::filesystem::create_directories("gallery");
  EXPECT_TRUE(Application.grab(&p).saveImage("gallery/basemap_file_layer.png"));
  // a wider bar widens the open layer's settings with it
  p.setBounds(0, 0, 400, 600);
  Application.processMessages();
  EXPECT_EQ(c->width(), p.getItem(0)->width());
  EXPECT_GT(c->width(), 320);
}

// The attribute editor is a modal form over the main window: the menus of its table (the
// corner menu and a column's menu) open inside it, where the pointer can reach them.
TEST_F(LayerPanel, TheAttributeTablesMenusOpenInsideTheEditor) {
  TbaseMapRec r;
  vectorLayer(r, false);
  TattributeEdit e;
  e.filename = r.fname;
  e.setG(r.vecDraw->g());
  std::vector<std::string> hosts;
  auto hostOf = [&](TquickMenu* m) {
    if (!m) return std::string("no menu");
    if (m->topLevel() == static_cast<TWinControl*>(&e)) return std::string("editor");
    if (m->topLevel() == static_cast<TWinControl*>(form.get())) return std::string("main window");
    return std::string("elsewhere");
  };
  // the menus are tried once the editor's loop runs and its table has laid out the corner and
  // the first column's menu boxes, however long a slow build takes to get there
  const uint32_t began = getTickCount();
  auto laidOut = [&] {
    if (static_cast<TWinControl*>(Application.modalForm()) != static_cast<TWinControl*>(&e)) return false;
    if (!e.ftable || !e.ftable->tb || !e.ftable->tb->colList || e.ftable->tb->colList->menuRect.isEmpty()) return false;
    TgridCol* gc = e.ftable->tb->g->col(e.ftable->tb->g->leftcol);
    return gc && !gc->menuBox.isEmpty();
  };
  std::function<void()> whenLaidOut;
  whenLaidOut = [&] {
    if (!laidOut()) {
      if (getTickCount() - began < 60000) os->delay(20, [&](TObject*) { whenLaidOut(); });
      else {
        ADD_FAILURE() << "the editor's table was not laid out within a minute";
        e.modalResult = TModalResult::mrCancel;
      }
      return;
    }
    TcolList& cl = *e.ftable->tb->colList;
    const TRect corner = cl.menuRect;
    Application.simulateMouse(WM_MOUSEMOVE, cl.clientToScreen(TPoint{(corner.left + corner.right) / 2,
                                                                     (corner.top + corner.bottom) / 2}));
    Application.processMessages();
    hosts.push_back(hostOf(cl.qm.get()));
    Application.simulateMouse(WM_MOUSEMOVE, cl.clientToScreen(TPoint{cl.width() - 2, cl.height() / 2}));
    Application.processMessages();
    cl.qm.reset();
    TgridCol* gc = e.ftable->tb->g->col(e.ftable->tb->g->leftcol);
    if (gc) {
      const TRect b = gc->menuBox;
      Application.simulateMouse(WM_MOUSEMOVE, cl.clientToScreen(TPoint{(b.left + b.right) / 2, (b.top + b.bottom) / 2}));
      Application.processMessages();
      hosts.push_back(hostOf(cl.qm.get()));
      cl.qm.reset();
    }
    e.modalResult = TModalResult::mrCancel;
  };
  os->delay(20, [&](TObject*) { whenLaidOut(); });
  e.execute(form.get());
  EXPECT_EQ(hosts, (std::vector<std::string>{"editor", "editor"}));
}
