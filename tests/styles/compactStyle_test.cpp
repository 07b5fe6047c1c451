// Compact style records: values set by code, defaults, resets and the routing of codes.
#include "raster/r_Font.h"
#include "styles/r_fancyStyle_data.h"

#include <gtest/gtest.h>

#include <climits>

using namespace r_fancyStyle;

TEST(CompactStyle, NewLineAndItsReplacedZeroes) {
  TLineData l;
  EXPECT_EQ(l.linetype, 20);
  EXPECT_DOUBLE_EQ(l.width, 0.2);
  EXPECT_DOUBLE_EQ(l.dash, 2.0);
  EXPECT_DOUBLE_EQ(l.gap, 1.0);
  EXPECT_DOUBLE_EQ(l.dot, 0.5);
  EXPECT_DOUBLE_EQ(l.spacing, 3.0);
  EXPECT_EQ(l.dotcolour, -1);
  l.setProperty(10005, 250);
  EXPECT_DOUBLE_EQ(l.spacing, 2.5);
  l.setProperty(10005, 0);
  EXPECT_DOUBLE_EQ(l.spacing, 3.0);
  l.setProperty(10005, -100);   // only a 0 stands for the default
  EXPECT_DOUBLE_EQ(l.spacing, -1.0);
  l.setDefaultType(25);
  l.setProperty(10000, 21);
  l.clear();
  EXPECT_EQ(l.linetype, 25);
  EXPECT_EQ(l.getDefault(10000), 25);
}

TEST(CompactStyle, ReplacedValuesAndClamping) {
  TSymbolData s;
  s.setProperty(8102, 25);
  EXPECT_DOUBLE_EQ(s.size, 4.0);
  s.setProperty(8102, 31);
  EXPECT_DOUBLE_EQ(s.size, 0.31);
  s.setProperty(8110, 'A');
  EXPECT_EQ(s.ch, "A");
  s.setProperty(8101, 999);
  EXPECT_NE(s.symbolElements, nullptr);
  s.clear();
  EXPECT_EQ(s.symbolElements, nullptr);
  EXPECT_EQ(s.ch, " ");

  TFontData f;
  f.setProperty(7210, 0);
  EXPECT_DOUBLE_EQ(f.height, 2.0);
  EXPECT_EQ(f.getDefault(7209), 3);
  EXPECT_DOUBLE_EQ(f.outlinewidth, 3.0);
  f.setProperty(7201, TfontMan::fontIdOf("Arial"));
  EXPECT_EQ(f.font, "Arial");
  EXPECT_EQ(f.getDefault(7201), TfontMan::fontIdOf("Arial"));

  TFillData fill;
  fill.setProperty(602, 150);
  EXPECT_EQ(fill.opacity, 100);
  fill.setProperty(602, -5);
  EXPECT_EQ(fill.opacity, 0);
  fill.setProperty(617, 0);
  EXPECT_FALSE(fill.hassecondsymbol);
  fill.setProperty(617, 1);
  EXPECT_TRUE(fill.hassecondsymbol);
  fill.setProperty(3001, 40);   // the second hatch
  EXPECT_DOUBLE_EQ(fill.hatch2->width, 0.4);
  EXPECT_DOUBLE_EQ(fill.hatch->width, 0.2);
  fill.setProperty(5101, 3);    // the second symbol
  EXPECT_EQ(fill.symbol2->symbolType, 3);
  fill.clear();
  EXPECT_EQ(fill.hatch2->linetype, 19);
  EXPECT_EQ(fill.symbol2->symbolType, 1000);
  EXPECT_EQ(fill.opacity, 60);
}

TEST(CompactStyle, FillColoursFadeWhileTheOpacitySettingIsBelowAHundred) {
  TFillData fill;
  fill.setProperty(603, 0);
  EXPECT_EQ(fill.colour, 0);
  fillOpacity = 50;
  fill.setProperty(603, 0);
  fillOpacity = 100;
  EXPECT_EQ(fill.colour, Tos::FadeColour(clWhite, 0, 50));
  EXPECT_NE(fill.colour, 0);
}

TEST(CompactStyle, PanelAndCaptionRouting) {
  TpanelData p;
  EXPECT_EQ(p.getDefault(1021), 20);
  EXPECT_EQ(p.getDefault(1304), 80);
  p.setProperty(1021, 50);
  EXPECT_DOUBLE_EQ(p.linedata->width, 0.5);
  p.clear();   // only the border changed: the panel is unchanged and keeps it
  EXPECT_DOUBLE_EQ(p.linedata->width, 0.5);
  p.setProperty(1301, 2);   // the panel's own code marks it changed: its clear resets the border
  p.clear();
  EXPECT_DOUBLE_EQ(p.linedata->width, 0.2);
  EXPECT_EQ(p.backType, 1);
  TpanelData q;
  q.setProperty(-1, 7);   // every remainder below 300 is the border's, a negative one too
  EXPECT_FALSE(q.changed);
  EXPECT_TRUE(q.linedata->changed);

  TcaptionData c;
  EXPECT_EQ(c.symbol->symbolType, 1000);
  c.setProperty(1501, 60);
  EXPECT_DOUBLE_EQ(c.lineJustify, 60);
  c.setProperty(1210, 300);
  EXPECT_DOUBLE_EQ(c.font->height, 3.0);
  c.setProperty(1220, 1);   // the hidden flag reaches the font at offset 0 and sets nothing
  EXPECT_FALSE(c.font->hidden);
  c.setProperty(1402, 255);
  EXPECT_EQ(c.arrow->colour, 255);
  c.setProperty(1302, 5);
  EXPECT_EQ(c.panel->colour, 5);
  c.clear();
  EXPECT_DOUBLE_EQ(c.lineJustify, 50);
  EXPECT_DOUBLE_EQ(c.font->height, 2.0);
  EXPECT_EQ(c.panel->colour, 16777215);
}

TEST(CompactStyle, ClearKeepsValuesOfAnUnchangedRecord) {
  TeffectData e;
  e.width = 9;   // not through setProperty: the record is not marked changed
  e.clear();
  EXPECT_DOUBLE_EQ(e.width, 9);
  e.setProperty(15902, 700);
  e.clear();
  EXPECT_DOUBLE_EQ(e.width, 6);
  TeffectData copy;
  e.setProperty(15906, 10);
  e.setProperty(15902, 100);
  copy.assign(&e);
  EXPECT_DOUBLE_EQ(copy.width, 1.0);
  EXPECT_EQ(copy.opacity, 100);   // opacity is not copied
  copy.clear();   // a copy is not a change made by code: the record keeps it
  EXPECT_DOUBLE_EQ(copy.width, 1.0);
  // a fill's tints are its own fields: kept while unchanged, reset once a fill code is set
  TFillData fill;
  fill.tint = fill.dottint = 40;
  fill.clear();
  EXPECT_EQ(fill.tint, 40);
  EXPECT_EQ(fill.dottint, 40);
  fill.setProperty(602, 50);
  fill.clear();
  EXPECT_EQ(fill.tint, 100);
  EXPECT_EQ(fill.dottint, 100);
}

TEST(CompactStyle, LoadRoutesCodesAndRewritesTheOldAlignmentCode) {
  TFancyStyleData d;
  std::vector<std::pair<int32_t, int32_t>> values = {{1, 77}, {801, 2}, {20004, 1}, {10001, 50}, {601, 3},
                                                     {7210, 400}, {8102, 600}, {1502, 4}, {12201, 3},
                                                     {15901, 7}, {802, 5}};
  d.load(2, values);
  EXPECT_EQ(d.uid, 77u);
  EXPECT_EQ(d.lineD->symbol->alignment, 2);
  EXPECT_TRUE(d.asMetres());
  EXPECT_EQ(values[1].first, 18111);
  EXPECT_DOUBLE_EQ(d.lineD->base->width, 0.5);
  EXPECT_EQ(d.fillD->filltype, 3);
  EXPECT_DOUBLE_EQ(d.textD->height, 4.0);
  EXPECT_DOUBLE_EQ(d.symbolD->size, 6.0);
  EXPECT_EQ(d.captionD->location, 4);
  EXPECT_EQ(d.lineD->finishEnd->endType, 3);
  EXPECT_EQ(d.lineD->righteffect->effectType, 7);
  EXPECT_EQ(d.obType(), 2);

  EXPECT_EQ(d.getDefault(10001), 20);
  EXPECT_EQ(d.getDefault(603), 14483455);
  EXPECT_EQ(d.getDefault(1501), 50);
  EXPECT_EQ(d.getDefault(802), 0);   // a line code below 1000 reaches the fill
  EXPECT_EQ(d.getDefault(20004), 0);
  EXPECT_EQ(d.getDefault(50), 0);

  d.loadCaption(1, {{1502, 2}, {8102, 800}, {10001, 90}});
  EXPECT_EQ(d.captionD->location, 2);
  EXPECT_DOUBLE_EQ(d.symbolD->size, 8.0);
  EXPECT_DOUBLE_EQ(d.lineD->base->width, 0.5);   // other codes are ignored
  EXPECT_FALSE(d.asMetres());
  d.clear();
  EXPECT_EQ(d.uid, 0u);
  EXPECT_DOUBLE_EQ(d.lineD->base->width, 0.2);
  EXPECT_EQ(d.obType(), 1);
}

TEST(CompactStyle, ExtremeCodesAndValuesNeverFail) {
  for (int32_t v : {INT32_MIN, INT32_MAX}) {
    TFancyStyleData d;
    std::vector<std::pair<int32_t, int32_t>> values;
    for (int32_t code = 0; code < 21000; ++code) values.push_back({code, v});
    values.push_back({INT32_MIN, v});
    values.push_back({INT32_MAX, v});
    d.load(6, values);
    for (auto [code, value] : values) (void)d.getDefault(code);
    d.loadCaption(1, values);
    EXPECT_GE(d.fillD->opacity, 0);
    EXPECT_LE(d.fillD->opacity, 100);
  }
}
