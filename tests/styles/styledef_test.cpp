// Style definition parts, style definitions and records, and the property schema.
#include "platform/p_canvas.h"
#include "platform/p_strings.h"
#include "styles/r_style.h"
#include "styles/r_style_set.h"
#include "styles_env.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace r_style;

// Tests style definitions from single parts up to the property schema. Parts take text through
// setProperty, and slideProperty moves a number or colour toward a target by a percentage. Several
// parts are built with a null definition so they can be tried alone, and a Tstyledef then reaches
// the same kinds of part through dotted keys. Parts can come into being when a key first names
// them, so the tests use a key before they follow the pointer. The later tests record changes in
// thisdef, merge it with modifiers and basedondef, and ask the shared style manager for defaults.
TEST(StyleParts, LineFloorsAndSlides) {
  TLineData l(nullptr);
  struct Case {
    const char* key;
    const char* value;
    // A pointer to member lets one loop check a different field for each row.
    double TLineData::*field;
    double expected;
  };
  // Values that are too small or unreadable come back as a usable size, which differs by key: 0.1
  // for width and dot, 1.5 for gap, 3 for dash, 2 for spacing. A comma is read as a decimal point.
  // The back extra width has no such floor and keeps -1.
  const Case cases[] = {{"width", "0", &TLineData::width, 0.1},     {"width", "-2", &TLineData::width, 0.1},
                        {"width", "abc", &TLineData::width, 0.1},   {"width", "0,5", &TLineData::width, 0.5},
                        {"dot", "0.05", &TLineData::dot, 0.1},      {"gap", "0", &TLineData::gap, 1.5},
                        {"dash", "0", &TLineData::dash, 3},         {"spacing", "0", &TLineData::spacing, 2},
                        {"back extra width", "-1", &TLineData::backextrawidth, -1}};
  for (const Case& c : cases) {
    l.setProperty(c.key, c.value);
    EXPECT_EQ(l.*c.field, c.expected) << c.key << "=" << c.value;
  }
  l.width = 1;
  // The step is a share of the distance to the target: 1 + (3 - 1) * 0.5 = 2.
  l.slideProperty("width", 3, 50);
  EXPECT_EQ(l.width, 2);
  l.width = 1;
  // Above 100 percent a measure runs past its target: 1 + (3 - 1) * 1.5 = 4.
  l.slideProperty("width", 3, 150);
  EXPECT_EQ(l.width, 4);
  l.width = 1;
  l.slideProperty("width", 3, 1e9);   // no bound on the percentage, and no failure
  EXPECT_TRUE(std::isfinite(l.width));
  l.colour = 0;
  // 16777215 is white, so each channel goes halfway from 0 to 255; 127.5 is rounded up to 128.
  l.slideProperty("colour", 16777215, 50);
  EXPECT_EQ(l.colour, RGB(128, 128, 128));
  l.colour = 0;
  // Unlike a measure, a colour stops at the target here, since a channel cannot hold more than
  // 255.
  l.slideProperty("colour", 16777215, 150);
  EXPECT_EQ(l.colour, 16777215);
  l.colour = 0;
  // The main colour must still be 0 after these two calls, which shows that the longer keys are
  // not taken for plain "colour".
  l.slideProperty("back colour", 255, 100);
  l.slideProperty("dot colour", 255, 100);
  EXPECT_EQ(l.colour, 0);
  EXPECT_EQ(l.backcolour, 255);
  EXPECT_EQ(l.dotcolour, 255);
  // A negative target is not blended: even at 20 percent the colour becomes -1, which stands for
  // no colour.
  l.slideProperty("colour", -5, 20);
  EXPECT_EQ(l.colour, -1);
}

TEST(StyleParts, RoutingOfDottedKeys) {
  Tstyledef def;
  // Naming the arrow is enough to create both the caption and its arrow, yet the arrow does not
  // take "curved". The line below does take it.
  def.setProperty("caption.arrow.curved", "YES");
  // The assertion ends the test here if either pointer is null, before the next line follows them.
  ASSERT_TRUE(def.cap && def.cap->arrow);
  EXPECT_FALSE(def.cap->arrow->curved);
  def.setProperty("line.curved", "YES");
  def.setProperty("fill.edge out", "YES");
  EXPECT_TRUE(def.Line->curved);
  EXPECT_TRUE(def.Fill->edgeout);

  Tstyledef f;
  // Choosing the symbol type creates the symbol part too, for a fill as for a line, so code that
  // sees the type can rely on the part.
  f.setProperty("fill.type", "symbols");
  ASSERT_TRUE(f.Fill->symbol);
  f.setProperty("line.type", "symbol");
  ASSERT_TRUE(f.Line->base && f.Line->symbol);
  EXPECT_EQ(f.Line->base->linetype, 25);

  TFancyLineData line(nullptr);
  // A side strand made by setting its colour starts as type 19, which is "none", so colouring it
  // does not make it visible.
  line.setProperty("right.colour", "red");
  ASSERT_TRUE(line.right);
  EXPECT_EQ(line.right->linetype, 19);
  EXPECT_EQ(line.right->colour, 255);
  // A strand made by a slider starts as type 20, "solid", unlike the right strand made by
  // setProperty above.
  line.slideProperty("left.width", 1, 50);
  ASSERT_TRUE(line.left);
  EXPECT_EQ(line.left->linetype, 20);
  // The key goes through "right.", but the effect is held by the line itself in righteffect,
  // beside the strand and not inside it.
  line.setProperty("right.effect.width", "9");
  ASSERT_TRUE(line.righteffect);
  EXPECT_EQ(line.righteffect->width, 9);
  // An end type that is not a known word is stored as 1 and not refused.
  line.setProperty("start.type", "blob");
  EXPECT_EQ(line.startEnd->endType, 1);
  line.setProperty("sideways.width", "9");   // names nothing
  // This key is deeper than any part goes; the test only needs the call to return.
  line.setProperty("right.effect.a.b.c.d", "1");

  Tstyledef point;
  point.setProperty("type", "point");
  ASSERT_TRUE(point.Symbol);
  // In a point style one key moves both the label offset and the point label offset. In the line
  // style below the point label offset stays at -8, so the type must be set before the caption
  // key.
  point.setProperty("caption.offset y", "5");
  EXPECT_EQ(point.cap->labelOffsetY, 5);
  EXPECT_EQ(point.cap->pointLabelOffsetY, 5);
  Tstyledef lineStyle;
  lineStyle.setProperty("type", "line");
  EXPECT_FALSE(lineStyle.Symbol);
  lineStyle.setProperty("caption.offset y", "5");
  EXPECT_EQ(lineStyle.cap->pointLabelOffsetY, -8);
  lineStyle.setProperty("caption.font.height", "7");
  EXPECT_EQ(lineStyle.cap->font->height, 7);
  // The arrow path belongs to the caption itself: setting it must neither disturb the font set
  // before it nor create a symbol.
  lineStyle.setProperty("caption.arrow path", "curved line");
  EXPECT_EQ(lineStyle.cap->font->height, 7);
  EXPECT_FALSE(lineStyle.cap->symbol);
  lineStyle.setProperty("caption.symbol.size", "9");
  ASSERT_TRUE(lineStyle.cap->symbol);
  EXPECT_EQ(lineStyle.cap->symbol->symbolType, "none");
  // without a style set the symbol part takes no values
  EXPECT_EQ(lineStyle.cap->symbol->size, 4);
}

// A font copied from another takes every value but keeps its own definition.
TEST(StyleParts, FontCopiesAndPanelSlides) {
  Tstyledef mine, theirs;
  // Each font gets a different definition, so a copy that also took over the source's fsd pointer
  // would show up.
  TFontData source(&theirs), copy(&mine);
  const char* keys[][2] = {{"font", "Serif"},         {"bold", "YES"},          {"italic", "YES"},
                           {"outline", "YES"},        {"underline", "YES"},     {"colour", "red"},
                           {"opacity", "40"},         {"outline colour", "blue"}, {"outline width", "1.5"},
                           {"height", "7"},           {"hjustify", "right"},    {"vjustify", "top"},
                           {"percent size", "80"},    {"effect", "gray halo"}};
  for (const auto& kv : keys) source.setProperty(kv[0], kv[1]);
  // The two tints are written straight to their fields, as the table above has no keys for them.
  source.tint = 60;
  source.outlinetint = 30;
  copy.assign(source);
  EXPECT_EQ(copy.fsd, &mine);
  EXPECT_EQ(copy.font, "Serif");
  EXPECT_TRUE(copy.bold && copy.italic && copy.outline && copy.underline);
  EXPECT_EQ(copy.colour, 255);
  EXPECT_EQ(copy.tint, 60);
  EXPECT_EQ(copy.opacity, 40);
  EXPECT_EQ(copy.outlinecolour, RGB(0, 0, 255));
  EXPECT_EQ(copy.outlinetint, 30);
  EXPECT_EQ(copy.outlinewidth, 1.5);
  EXPECT_EQ(copy.height, 7);
  // The source has already turned words into codes, and the copy carries those: right is 2, top is
  // 500 and gray halo is 2.
  EXPECT_EQ(copy.hJustify, 2);
  EXPECT_EQ(copy.vjustify, 500);
  EXPECT_EQ(copy.percentSize, 80);
  EXPECT_EQ(copy.effect, 2);

  // a panel slides its colour and, through "border.", its border line; other keys do nothing
  TpanelData panel(&mine);
  // At 0 percent nothing moves, so this reads the white a new panel starts with.
  panel.slideProperty("colour", 255, 0);
  EXPECT_EQ(panel.colour, clWhite);
  panel.slideProperty("colour", 255, 100);
  EXPECT_EQ(panel.colour, 255);
  panel.slideProperty("colour", -1, 50);   // no colour
  EXPECT_EQ(panel.colour, -1);
  // The starting width is read and not assumed, so a new default would not break the test: half of
  // the way to width + 2 is width + 1.
  const double width = panel.linedata->width;
  panel.slideProperty("border.width", width + 2, 50);
  EXPECT_DOUBLE_EQ(panel.linedata->width, width + 1);
  panel.slideProperty("shadow", 5, 100);
  EXPECT_EQ(panel.shadow, 0);
}

// Every property a slider moves, reached through the dotted key of the definition: a measure
// goes halfway to the target at 50 percent and a colour fades halfway; a key the part does
// not slide (or names no part) moves nothing.
TEST(StyleParts, EverySlidablePropertyMoves) {
  TempFolder dir;
  // Locals are destroyed in reverse order, so the definition goes first, while the set its ssr
  // points at and the temporary folder still exist.
  Tstylesetrec set(dir.file("s.QVstyles"));
  Tstyledef def;
  def.ssr = &set;   // a symbol part slides only within a style set
  // The right strand and its effect are made before the tables are used, because the getters
  // follow those pointers without a check.
  def.setProperty("line.right.colour", "black");
  def.setProperty("line.right.effect.width", "6");
  struct Measure {
    const char* key;
    // Returning a reference lets the loop both set and read the field. Each lambda must spell out
    // its reference return type, as it would otherwise return a copy. The pointers are followed
    // only when the getter is called, so the part need not exist while the table is built.
    std::function<double&(Tstyledef&)> field;
  };
  // The rows also fix where each key lands: plain "line." goes to the base strand,
  // "caption.height" to the caption's font, and "caption.panel.border." to the panel's linedata.
  const Measure measures[] = {
      {"line.width", [](Tstyledef& d) -> double& { return d.Line->base->width; }},
      {"line.dash", [](Tstyledef& d) -> double& { return d.Line->base->dash; }},
      {"line.gap", [](Tstyledef& d) -> double& { return d.Line->base->gap; }},
      {"line.dot", [](Tstyledef& d) -> double& { return d.Line->base->dot; }},
      {"line.spacing", [](Tstyledef& d) -> double& { return d.Line->base->spacing; }},
      {"line.back extra width", [](Tstyledef& d) -> double& { return d.Line->base->backextrawidth; }},
      {"line.right.width", [](Tstyledef& d) -> double& { return d.Line->right->width; }},
      {"line.right.effect.width", [](Tstyledef& d) -> double& { return d.Line->righteffect->width; }},
      {"line.right.effect.spacing", [](Tstyledef& d) -> double& { return d.Line->righteffect->spacing; }},
      {"symbol.size", [](Tstyledef& d) -> double& { return d.Symbol->size; }},
      {"symbol.spacing", [](Tstyledef& d) -> double& { return d.Symbol->spacing; }},
      {"symbol.rotation", [](Tstyledef& d) -> double& { return d.Symbol->rotation; }},
      {"text.outline width", [](Tstyledef& d) -> double& { return d.Text->outlinewidth; }},
      {"text.height", [](Tstyledef& d) -> double& { return d.Text->height; }},
      {"caption.height", [](Tstyledef& d) -> double& { return d.cap->font->height; }},
      {"caption.panel.border.width", [](Tstyledef& d) -> double& { return d.cap->panel->linedata->width; }},
      {"fill.randomness", [](Tstyledef& d) -> double& { return d.Fill->randomness; }},
      {"fill.dot size", [](Tstyledef& d) -> double& { return d.Fill->dotsize; }},
      {"fill.dot size randomness", [](Tstyledef& d) -> double& { return d.Fill->dotsizerandomness; }},
      {"fill.dot space randomness", [](Tstyledef& d) -> double& { return d.Fill->dotspacerandomness; }},
      {"fill.dot spacing", [](Tstyledef& d) -> double& { return d.Fill->dotspacing; }},
      {"fill.edge width", [](Tstyledef& d) -> double& { return d.Fill->edgewidth; }},
      {"fill.hatch.spacing", [](Tstyledef& d) -> double& { return d.Fill->hatch->spacing; }},
      {"fill.symbol2.size", [](Tstyledef& d) -> double& { return d.Fill->symbol2->size; }},
  };
  for (const Measure& m : measures) {
    def.slideProperty(m.key, 0, 0);   // makes the part
    // A known start replaces whatever default the part was made with, so each row has the same
    // sum: 2 + (6 - 2) * 0.5 = 4.
    m.field(def) = 2;
    def.slideProperty(m.key, 6, 50);
    EXPECT_DOUBLE_EQ(m.field(def), 4) << m.key;
  }
  struct Colour {
    const char* key;
    std::function<TColor&(Tstyledef&)> field;
  };
  const Colour colours[] = {
      {"line.colour", [](Tstyledef& d) -> TColor& { return d.Line->base->colour; }},
      {"line.back colour", [](Tstyledef& d) -> TColor& { return d.Line->base->backcolour; }},
      {"line.dot colour", [](Tstyledef& d) -> TColor& { return d.Line->base->dotcolour; }},
      {"symbol.colour", [](Tstyledef& d) -> TColor& { return d.Symbol->colour; }},
      {"text.colour", [](Tstyledef& d) -> TColor& { return d.Text->colour; }},
      {"text.outline colour", [](Tstyledef& d) -> TColor& { return d.Text->outlinecolour; }},
      {"caption.panel.colour", [](Tstyledef& d) -> TColor& { return d.cap->panel->colour; }},
      {"fill.colour", [](Tstyledef& d) -> TColor& { return d.Fill->colour; }},
      {"fill.dot colour", [](Tstyledef& d) -> TColor& { return d.Fill->dotcolour; }},
      {"fill.edge colour", [](Tstyledef& d) -> TColor& { return d.Fill->edgecolour; }},
      {"fill.hatch.colour", [](Tstyledef& d) -> TColor& { return d.Fill->hatch->colour; }},
  };
  for (const Colour& c : colours) {
    // As with the measures, a slide of 0 percent brings the part into being before the getter
    // follows its pointer.
    def.slideProperty(c.key, 0, 0);
    c.field(def) = clBlack;
    def.slideProperty(c.key, clWhite, 50);
    EXPECT_EQ(c.field(def), RGB(128, 128, 128)) << c.key;
  }
  // keys no slider moves: their fields keep their values
  def.Fill->opacity = 30;
  def.slideProperty("fill.opacity", 90, 50);
  EXPECT_EQ(def.Fill->opacity, 30);
  def.Line->righteffect->randomwidth = 1;
  // Random width sits in the same effect as width and spacing, which do slide, so the refusal is
  // for this key and not for the part.
  def.slideProperty("line.right.effect.random width", 9, 50);
  EXPECT_EQ(def.Line->righteffect->randomwidth, 1);
  def.Text->height = 2;
  // One letter too many must match nothing: a property name is compared whole, not by its
  // beginning.
  def.slideProperty("text.heights", 6, 50);
  EXPECT_EQ(def.Text->height, 2);
}

TEST(StyleParts, ListingCodesAndDefaults) {
  TStringList list;
  TFancyLineData line(nullptr);
  // The last argument is the number from which the ids of the rows are counted.
  line.properties("line", list, 100000);
  // No row has the id or index -1, so a row missing from the listing fails the checks below.
  int rightEffectType = -1, baseType = -1;
  for (int i = 0; i < list.count(); ++i) {
    if (list.names(i) == "line.right.effect.type") rightEffectType = Tos::ListID(list, i);
    if (list.names(i) == "line.type") baseType = i;
  }
  // The id adds an offset for the nested part to the start: 100000 + 15000 + 901 = 115901.
  // baseType, in contrast, is a row index, and it must be the first row.
  EXPECT_EQ(rightEffectType, 100000 + 15000 + 901);
  EXPECT_EQ(baseType, 0);
  // The current value comes first, then the possible choices in brackets.
  EXPECT_EQ(list.valueFromIndex(0), "solid (none, solid, dashed, dots, dot dash, dot dot dash, symbol, zig-zag, wavy)");

  TStringList side;
  TLineData strand(nullptr);
  strand.properties("line.right", side, 0);
  // A side strand starts as "none" and offers fewer choices: symbol, zig-zag and wavy belong to
  // the base line alone.
  EXPECT_EQ(side.valueFromIndex(0), "none (none, solid, dashed, dots, dot dash, dot dot dash)");

  TStringList fill;
  TFillData f(nullptr);
  f.properties("fill", fill, 100000);
  int hatchWidth = -1;
  for (int i = 0; i < fill.count(); ++i)
    if (fill.names(i) == "fill.hatch.width") hatchWidth = Tos::ListID(fill, i);
  // The hatch is listed with its own offset, giving 102001, although no key has named it yet.
  EXPECT_EQ(hatchWidth, 100000 + 2000 + 1);

  TcaptionData cap(nullptr);
  // Only the type is set. The size of 3 found below is the value the arrow starts with.
  cap.setProperty("arrow.type", "ring");
  TStringList caps;
  cap.properties("caption", caps, 100000);
  EXPECT_NE(caps.indexOf("caption.arrow.type=ring"), -1);
  EXPECT_NE(caps.indexOf("caption.arrow.size=3"), -1);
}

TEST(StyleDefinition, RecordingEventsAndResolvedLines) {
  // This definition is kept through the first half of the test, so events and recorded rows build
  // up from step to step.
  Tstyledef d;
  int events = 0;
  d.onChanged = [&](TObject*) { ++events; };
  // The preview key does not count as a change, whereas "based on" raises the event and is
  // remembered in modifiedKey.
  d.setProperty("preview", "x");
  EXPECT_EQ(events, 0);
  d.setProperty("based on", "other");
  EXPECT_EQ(events, 1);
  EXPECT_EQ(d.modifiedKey, "based on");
  EXPECT_EQ(d.basedon, "");

  // From here on values that differ from the default are recorded in thisdef. The count of 1 below
  // also shows that "based on", set earlier, was not recorded.
  d.storeValues = true;
  d.setProperty("priority", "3");
  // Setting a key again replaces its row and does not add a second one.
  d.setProperty("priority", "3");
  EXPECT_EQ(d.thisdef->count(), 1);
  // 0 is the default priority, so the row is taken out: thisdef holds differences only.
  d.setProperty("priority", "0");
  EXPECT_EQ(d.thisdef->count(), 0);
  // Measures are recorded with six decimals, so 0.5 is looked up as 0.500000.
  d.setProperty("line.width", "0.5");
  EXPECT_NE(d.thisdef->indexOf("line.width=0.500000"), -1);
  // Back at the default width of 0.2 the row disappears, even though the value was set explicitly.
  d.setProperty("line.width", "0.2");
  EXPECT_EQ(d.thisdef->indexOfName("line.width"), -1);
  d.setProperty("fill.colour", "red");
  d.revert("fill.colour");
  EXPECT_EQ(d.thisdef->count(), 0);

  // Bars stand for line breaks in a description and are stored as carriage returns.
  d.setProperty("description", "a|b|c");
  EXPECT_EQ(d.description, "a\rb\rc");
  // Both spellings of the key drive the same flag.
  d.setProperty("rectangular preview", "yes");
  EXPECT_TRUE(d.straightPreview);
  d.setProperty("straight preview", "no");
  EXPECT_FALSE(d.straightPreview);
  // clearing forgets the key last reported; the event and the store switches stay
  EXPECT_EQ(d.modifiedKey, "straight preview");
  d.clear();
  EXPECT_EQ(d.modifiedKey, "");
  EXPECT_TRUE(d.storeValues);
  EXPECT_TRUE(static_cast<bool>(d.onChanged));
  Tstyledef plain;
  plain.setProperty("style number", "7.5");
  // A number that cannot be read leaves the earlier one in place.
  plain.setProperty("style number", "seven");
  EXPECT_EQ(plain.styleNum, 7.5);

  Tstyledef fresh;
  // A new definition resolves to its type line alone; the count is asserted before row 0 is read.
  TStringList& r = fresh.getResolved();
  ASSERT_EQ(r.count(), 1);
  EXPECT_EQ(r[0], "type=polygon");
  fresh.modifiers->add("fill.colour=red");
  fresh.thisdef->add("fill.colour=blue");
  fresh.thisdef->add("priority=4");
  fresh.basedondef->add("priority=9");
  fresh.basedondef->add("caption=base");
  TStringList& r2 = fresh.getResolved();
  // The type comes first, then modifiers, thisdef and basedondef in that order, and the first
  // layer to hold a key wins. So red hides blue, priority 4 hides 9, and the caption comes from
  // the base because no other layer has one.
  EXPECT_EQ(r2.text(), "type=polygon\nfill.colour=red\npriority=4\ncaption=base\n");

  // The message list is shared with other tests, so only its growth is checked.
  size_t before = boxTexts().size();
  int changes = 0;
  fresh.onChanged = [&](TObject*) { ++changes; };
  // Without a style set, refresh reports one message and returns; the change handler must survive
  // that.
  fresh.refresh();
  ASSERT_EQ(boxTexts().size(), before + 1);
  EXPECT_EQ(boxTexts().back(), "Tstyledef.refresh needs styles");
  EXPECT_TRUE(static_cast<bool>(fresh.onChanged));

  TStringList all;
  fresh.properties(all);
  EXPECT_EQ(all[0], "type=polygon (polygon, line, point, text)");
  EXPECT_EQ(Tos::ListID(all, 0), 120001);
  // The bound is loose on purpose of the count alone: new properties may be added without touching
  // this test.
  EXPECT_GT(all.count(), 150);
}

TEST(StyleDefinition, OddKeysAndValuesAreHarmless) {
  Tstyledef d;
  // Empty names, bare dots, empty middle pieces, keys that are too deep and a negative element
  // number. The loop checks no values; it passes if every call returns.
  const char* keys[] = {"", ".", "..", "a.b.c.d.e.f", "fill.", "fill..type", "line.right.effect.", "caption...",
                        "text.font.x", "element.-1", "line.symbol2.size.x"};
  for (const char* k : keys) {
    // 1e999 is beyond the largest double, about 1.8e308, so reading it overflows.
    d.setProperty(k, "1e999");
    d.slideProperty(k, 1e9, 1e9);
  }
  // Both numbers exceed 2147483647, the most a 32-bit integer holds. The opacity becomes 0 and the
  // colour 14474460, which is 220 in each channel, not the low bits of the number.
  d.setProperty("fill.opacity", "99999999999999");
  d.setProperty("fill.colour", "123456789012");
  EXPECT_EQ(d.Fill->colour, 14474460);
  EXPECT_EQ(d.Fill->opacity, 0);
}

TEST(StyleRecord, ChangesDropThePreviewAndReport) {
  Tstylerec rec(nullptr);
  int changes = 0;
  rec.onChange = [&](TObject*) { ++changes; };
  // A preview is put in by hand so that its removal by setLine can be seen.
  rec.fpreview = std::make_unique<TDIBSection>(4, 4);
  rec.setLine("name", "road");
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(rec.fpreview);
  // A second name replaces the first row, so the record still has one.
  rec.setLine("name", "lane");
  EXPECT_EQ(rec.a().count(), 1);

  Tstylerec symbolRec(nullptr), polygonRec(nullptr), target(nullptr);
  symbolRec.obType = 17;
  symbolRec.globalUid = 100005;
  polygonRec.obType = 6;
  polygonRec.globalUid = 100009;
  target.globalUid = 100001;
  int targetChanges = 0;
  target.onChange = [&](TObject*) { ++targetChanges; };
  // The polygon goes first, because the symbol record changes the target's id. From type 6 the
  // target keeps its own 100001; from type 17 it takes over 100005.
  target.assign(polygonRec);
  EXPECT_EQ(target.globalUid, 100001);
  target.assign(symbolRec);
  EXPECT_EQ(target.globalUid, 100005);
  // Copying a whole record raises no change event, unlike setLine.
  EXPECT_EQ(targetChanges, 0);
}

TEST(StyleSchema, TypesDefaultsAndLayers) {
  struct TypeCase {
    const char* key;
    int type;
  };
  // The type is found from the key alone, with no definition at hand. Colour keys give 51 whether
  // they name a nested part or, like "outline colour", no part at all.
  const TypeCase types[] = {{"line.right.colour", 51}, {"text.bold", 5},         {"fill.edge graded", 5},
                            {"line.start.type", 1},    {"priority", 3},          {"line.width", 6},
                            {"outline colour", 51},    {"fill.edge opacity", 3}, {"symbol orientation", 1},
                            {"caption.offset y", 6},   {"line justify", 6},      {"style number", 6},
                            {"transparent", 5},        {"font", 1}};
  for (const TypeCase& c : types) EXPECT_EQ(TstyleMan::PropertyType(c.key), c.type) << c.key;

  TstyleMan& sm = theStyleMan();
  struct DefCase {
    int obType;
    const char* key;
    const char* value;
  };
  // Defaults depend on the object type as well as the key: "text.offset y" is -8 for type 1 but 0
  // for type 6. They are text, with measures written to six decimals.
  const DefCase defs[] = {{1, "text.offset y", "-8"},     {6, "text.offset y", "0"},
                          {6, "line.right.type", "none"}, {6, "line.type", "solid"},
                          {6, "fill.hatch.type", "solid"}, {6, "caption.panel.border.width", "0.200000"},
                          {6, "caption.size", ""},        {6, "line.right.symbol.size", "4.000000"},
                          {6, "line.right.effect.width", "6.000000"}, {6, "fill.colour", "14483455"},
                          {6, "fill.opacity", "60"},      {2, "rectangular preview", "no"},
                          {6, "rectangular preview", "yes"}, {1, "rectangular preview", ""},
                          {6, "based on", "none"},        {6, "caption.panel.type", "rectangular panel"},
                          {6, "fill.dotcolour", "black:100"}, {6, "fill.dot colour", ""},
                          {6, "nothing", ""}};
  for (const DefCase& c : defs) EXPECT_EQ(sm.defProp(c.obType, c.key, nullptr), c.value) << c.key;

  TStringList based;
  // A row from the base style goes before the built-in default. Its key matches in any letter
  // case, and its value comes back as written, not as 0.700000.
  based.add("Line.Width=0.7");
  EXPECT_EQ(sm.defProp(6, "line.width", &based), "0.7");
  EXPECT_EQ(sm.defPropI("fill.opacity"), 60);
  EXPECT_EQ(sm.defPropD("line.dash"), 2.0);

  Tstyledef d;
  // The layers are filled from weakest to strongest, so each new row must hide the one before: the
  // default 0.200000, then 1 from the base, 2 from the definition itself and 3 from the modifiers.
  EXPECT_EQ(sm.getProperty(d, "line.width"), "0.200000");
  d.basedondef->add("line.width=1");
  EXPECT_EQ(sm.getProperty(d, "line.width"), "1");
  d.thisdef->add("line.width=2");
  EXPECT_EQ(sm.getProperty(d, "LINE.WIDTH"), "2");
  d.modifiers->add("line.width=3");
  EXPECT_EQ(sm.getProperty(d, "line.width"), "3");
}
