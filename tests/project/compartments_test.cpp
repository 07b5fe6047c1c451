// Compartments: events strings, the replay of a timeline, characters and static rows.
#include "services/r_log.h"
#include "woodland_fixture.h"

#include <limits>

namespace {
// the yield table's answer read straight from the sample file
struct Yield {
  double height = 0, stems = 0;
};
Yield yieldOf(const std::string& file, const std::string& species, int yc, int age) {
  Tyields2 y(file);
  Yield r;
  EXPECT_TRUE(y.heightAndStems(species, yc, age, r.height, r.stems)) << species << " " << yc << " " << age;
  return r;
}
}  // namespace

TEST_F(WoodlandTest, EventsStringsReadAndWriteBackExactly) {
  Tcompartment& c = temporalCompartment({square(0, 0, 100)}, "", 2020);
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"2015=SS,16,50", "2015=SS,16,50"},
      {"2010=MANAGE=3", "2010=MANAGE,3"},
      {"2010=XYZ,10,100", "2010=OPEN"},
      {"1999=CLEAR 2001=OPEN", "1999=CLEAR 2001=OPEN"},
      {"2004=LANDUSE,7 2005=THIN,2,30", "2004=LANDUSE,7 2005=THIN,2,30"},
      {"2001=NAME,Top%20field%25,west", "2001=NAME,Top%20field%25,west"},
      {"2001=NAME,plain", "2001=NAME,plain"},
      // events of one year keep their written order; years sort by their text
      {"2010=NAME,b 2005=CLEAR 2010=MANAGE,4 2010=NAME,a", "2005=CLEAR 2010=NAME,b 2010=MANAGE,4 2010=NAME,a"},
      // empty items and a year that is not a number (sorted by its text)
      {"  2015=SS,16,50    abc=CLEAR ", "2015=SS,16,50 0=CLEAR"},
      {"2015=SS,300,100", "2015=SS,300,100"},
      // numbers as the program's integer reader takes them: a sign, and 0 beyond 32 bits
      {"2005=THIN,+2,99999999999", "2005=THIN,2,0"},
  };
  for (const Case& k : cases) {
    c.setEventDef(k.in);
    EXPECT_EQ(c.getEventDef(), k.out) << k.in;
  }
  // a name with blanks and a percent sign survives a write and read
  c.setEventDef("2001=NAME,x");
  c.getEvent(0)->name = "Top field 5% west";
  std::string written = c.getEventDef();
  c.setEventDef(written);
  EXPECT_EQ(c.getEvent(0)->name, "Top field 5% west");
  c.setYear(2002);
  EXPECT_EQ(c.name, "Top field 5% west");
}

TEST_F(WoodlandTest, ReplayFollowsTheYieldTablesThroughTheTimeline) {
  const TpolyXyValues rings = {square(1000, 2000, 300), square(1050, 2050, 40)};
  Tcompartment& c = temporalCompartment(rings, "2015=SS,16,50", 2014);
  const double ha = shoelace(rings) / 10000;
  EXPECT_NEAR(c.hectares, ha, 1e-9);
  EXPECT_EQ(c.getCount(), 0);
  EXPECT_TRUE(c.fEmpty);

  c.setYear(2030);
  ASSERT_EQ(c.getCount(), 1);
  TcomponentRec& ss = *c.getComp(0);
  Yield y = yieldOf(sampleSpecies(), "SS", 16, 15);
  EXPECT_EQ(ss.age, 15);
  EXPECT_EQ(ss.ageband, 1);
  EXPECT_EQ(ss.yieldclass, 16);
  EXPECT_DOUBLE_EQ(ss.height, y.height);
  EXPECT_EQ(ss.stemsPerHectare, roundEven(roundEven(y.stems) * 0.5));
  EXPECT_EQ(ss.stems, roundEven(ss.stemsPerHectare * ha));
  EXPECT_EQ(c.fstems, ss.stems);
  EXPECT_DOUBLE_EQ(ss.percent, 100);

  // yield class 0 and percentage 0 become 8 and 100, written back so
  c.setEventDef("2015=SS,0,0");
  c.setYear(2030);
  EXPECT_EQ(c.getEventDef(), "2015=SS,8,100");
  EXPECT_EQ(c.getComp(0)->yieldclass, 8);

  // a clear fell between two plantings
  c.setEventDef("1990=SS,14,100 2020=CLEAR 2022=SP,10,100");
  c.setYear(2021);
  ASSERT_EQ(c.getCount(), 1);
  EXPECT_EQ(c.getComp(0)->fcode, 399);
  EXPECT_EQ(c.getComp(0)->age, 1);
  EXPECT_EQ(c.getComp(0)->stemsPerHectare, 3000);
  EXPECT_DOUBLE_EQ(c.getComp(0)->height, 1);
  EXPECT_EQ(c.lastFelled, 2020);
  EXPECT_TRUE(c.isSecondCrop);
  EXPECT_TRUE(c.fisClearFell);
  EXPECT_EQ(c.fellYear, 2020);
  c.setYear(2010);
  ASSERT_EQ(c.getCount(), 1);
  EXPECT_EQ(c.getComp(0)->rawcode, 1);
  EXPECT_EQ(c.getComp(0)->age, 20);
  EXPECT_EQ(c.fellYear, 2020);
  EXPECT_FALSE(c.isSecondCrop);
  c.setYear(2040);
  ASSERT_EQ(c.getCount(), 1);   // the pine planted on the felled ground replaces it
  EXPECT_EQ(c.getComp(0)->rawcode, 2);
  Yield sp = yieldOf(sampleSpecies(), "SP", 10, 18);
  EXPECT_DOUBLE_EQ(c.getComp(0)->height, sp.height);
  EXPECT_DOUBLE_EQ(c.getComp(0)->percent, 100);
  EXPECT_EQ(c.fstemsPerHectare, c.getComp(0)->stemsPerHectare);
  EXPECT_FALSE(c.fisClearFell);
  EXPECT_TRUE(c.isSecondCrop);
  EXPECT_EQ(c.lastFelled, 2020);
  double sum = 0;
  for (int i = 0; i < c.getCount(); ++i) {
    EXPECT_NEAR(c.getComp(i)->startPercent, sum, 1e-9);
    sum += c.getComp(i)->percent;
  }
  EXPECT_NEAR(sum, 100, 1e-9);

  // felled ground left unplanted keeps the age band it was made with however long it lies:
  // only a planting's trees are banded by their age
  c.setEventDef("1990=SS,14,100 2020=CLEAR");
  c.setYear(2035);
  ASSERT_EQ(c.getCount(), 1);
  EXPECT_EQ(c.getComp(0)->fcode, 399);
  EXPECT_EQ(c.getComp(0)->age, 15);
  EXPECT_EQ(c.getComp(0)->ageband, 0);

  // a long timeline: every year from 1980 to 2100 gives the components of the events so far
  c.setEventDef("1985=SP,8,80 1995=SS,20,100 2001=NAME,Low%20wood 2030=CLEAR 2032=SS,18,100 2070=CLEAR");
  for (int year = 1980; year <= 2100; ++year) {
    c.setYear(year);
    int expected = year < 1985 ? 0 : year < 1995 ? 1 : year < 2030 ? 2 : 1;
    ASSERT_EQ(c.getCount(), expected) << year;
    for (int i = 0; i < c.getCount(); ++i) {
      const TcomponentRec& k = *c.getComp(i);
      EXPECT_EQ(k.age, year - k.planted);
      EXPECT_EQ(k.stems, roundEven(k.stemsPerHectare * ha));
    }
    EXPECT_EQ(c.fellYear, year < 2030 ? 2030 : year < 2070 ? 2030 : 2070) << year;
  }
  EXPECT_EQ(c.name, "Low wood");
}

TEST_F(WoodlandTest, BadEventValuesNeverWrapOrCrash) {
  Tcompartment& c = temporalCompartment({square(0, 0, 100)}, "2000=SS,300,100 2000=SP,14,-50", 2010);
  ASSERT_EQ(c.getCount(), 2);
  EXPECT_EQ(c.getComp(0)->yieldclass, 255);   // held to 8 bits, not wrapped to 44
  EXPECT_EQ(c.getComp(1)->stemsPerHectare, 0);  // a negative share plants nothing
  EXPECT_GE(c.fstems, 0);
  c.setEventDef("= =CLEAR 2000= ,,, 2001=THIN 2002=MANAGE 2003=NAME");
  c.setYear(2010);
  EXPECT_NO_THROW(c.getEventDef());
}

// A user species has no built-in abbreviation: its planting is written with the name the
// colours table gives it, or it would read back as open ground.
TEST_F(WoodlandTest, APlantingOfAUserSpeciesKeepsItsNameThroughAWriteAndRead) {
  const int code = treeManager().addColour("trees", RGB(1, 2, 3), "MYFIR", "[C] my fir");
  Tcompartment& c = temporalCompartment({square(0, 0, 100)}, "2015=MYFIR,14,100", 2030);
  ASSERT_EQ(c.getEvent(0)->speciesCode, code);
  EXPECT_EQ(c.getEventDef(), "2015=MYFIR,14,100");
  c.setEventDef(c.getEventDef());
  c.setYear(2030);
  ASSERT_EQ(c.getCount(), 1);
  EXPECT_EQ(c.getComp(0)->rawcode, code);
}

// Stems per hectare beyond a 32-bit stocking, or below nothing, are held to what it can say.
TEST_F(WoodlandTest, AStaticStockingBeyond32BitsIsHeld) {
  blank(false);
  r_settings::settings().writeInt(*project, "woodland", "spacing format", 1);
  woodland->load(project.get());
  ASSERT_EQ(woodland->densityType, 1);
  Tcompartment& c = *woodland->getComp(woodland->add("s", {square(0, 0, 100)}));
  c.gob->setdata("species1", "SS");
  c.gob->setdata("spacing1", "5000000000");
  c.gob->setdata("species2", "SP");
  c.gob->setdata("spacing2", "-5");
  c.loadFromGob();
  ASSERT_EQ(c.getCount(), 2);
  EXPECT_EQ(c.getComp(0)->stemsPerHectare, 2000000000);
  EXPECT_EQ(c.getComp(1)->stemsPerHectare, 0);
}

// Garbage coordinates in a stored outline gave an infinite or undefined area and then stem
// counts cast from it: the outline has no area, and the run log names the compartment once.
TEST_F(WoodlandTest, AnOutlineOfUnusableCoordinatesHasNoAreaAndIsToldOnce) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const TpolyXyValues& rings : {TpolyXyValues{{{0, 0}, {0, 1e300}, {1e300, 1e300}, {1e300, 0}, {0, 0}}},
                                     TpolyXyValues{{{0, 0}, {0, nan}, {100, 100}, {100, 0}, {0, 0}}}}) {
    ::log("before the outline");
    Tcompartment& c = temporalCompartment(rings, "2000=SS,14,0 2001=SP,14,100", 2010);
    EXPECT_EQ(c.hectares, 0);
    EXPECT_GE(c.fstems, 0);
    for (int i = 0; i < c.getCount(); ++i) EXPECT_GE(c.getComp(i)->stems, 0);
    c.refreshHectares();
    c.loadFromGob();
    ASSERT_TRUE(r_log::log);
    int told = 0;
    for (int i = 0; i < r_log::log->list->count(); ++i)
      if ((*r_log::log->list)[i].find("compartment " + c.name + ":") != std::string::npos) ++told;
    EXPECT_EQ(told, 1) << c.name;
  }
}

TEST_F(WoodlandTest, VisibilityAndFellingPhasesFollowTheYear) {
  Twoodland& w = blank(true);
  Tcompartment& c = temporalCompartment({square(0, 0, 100)}, "2000=SS,14,100", 2000);
  struct Case {
    int start, finish, year;
    bool hidden;
  } cases[] = {{2000, 0, 1999, true}, {2000, 0, 2000, false}, {0, 2010, 2011, true},
               {0, 2010, 2010, false}, {0, 2999, 2500, true}};
  for (const Case& k : cases) {
    c.startYear = k.start;
    c.finishYear = k.finish;
    c.setYear(k.year);
    EXPECT_EQ(c.gob->state == gsHidden, k.hidden) << k.start << " " << k.finish << " " << k.year;
  }
  c.startYear = c.finishYear = 0;
  w.foption = woFelling;
  w.fAyear = 2020;
  c.setEventDef("2000=SS,14,100 2031=CLEAR");
  c.setYear(2024);
  EXPECT_EQ(c.fellingPhase, 3);   // (2031 - 2020) div 5 + 1
  w.fAyear = 0;
  c.setEventDef("2000=SS,14,100 2100=CLEAR");
  c.setYear(2024);
  EXPECT_EQ(c.fellingPhase, 8);   // held at 8
  c.setEventDef("2000=SS,14,100");
  c.setYear(2024);
  EXPECT_EQ(c.fellingPhase, 26);
  c.setEventDef("2000=SS,14,100 2010=CLEAR");
  c.setYear(2024);
  EXPECT_EQ(c.fellingPhase, 25);   // the felled ground is stocked again
  c.setEventDef("");
  c.setYear(2024);
  EXPECT_EQ(c.fellingPhase, 24);
}

TEST_F(WoodlandTest, CharacterTextsReadAndWrite) {
  Tcompartment& c = temporalCompartment({square(0, 0, 100)}, "2000=SS,14,100 2005=SP,10,100", 2010);
  Tcharacter& ch = *c.character;
  ch.setDef("no");
  EXPECT_EQ(ch.propogation, 0);
  // the bare words are compared as written
  ch.setDef("no,Crop,YES");
  EXPECT_EQ(ch.propogation, 0);
  ch.setDef("Natural,crops");
  EXPECT_EQ(ch.propogation, 1);
  ch.setDef("open=30,grain=3");
  EXPECT_EQ(ch.fpercent, 30);
  EXPECT_EQ(ch.grain, 3);
  EXPECT_EQ(ch.propogation, 1);
  EXPECT_EQ(ch.getDef(), "open=30,grain=3");
  // unknown keys, positions past the events and out-of-range values
  ch.setDef("colour=red,profile 7=12,profile 1=44,grain=9,open=-5,natural regeneration,undergrowth=2");
  EXPECT_EQ(ch.grain, 9);
  EXPECT_EQ(ch.grainClamped(), 4);
  EXPECT_EQ(ch.fpercent, -5);
  EXPECT_EQ(ch.propogation, 0);
  EXPECT_EQ(c.getEvent(1)->profileUid, 44);
  EXPECT_EQ(ch.getDef(), "propogation=0,undergrowth=2,profile 1=44");
  ch.setDef("open=40,regrowth=0.5");
  EXPECT_EQ(ch.getDef(), "open=40,regrowth=0.500,profile 1=44");   // the event keeps its character
  EXPECT_DOUBLE_EQ(ch.regrowthHt, 0.5);
}

TEST_F(WoodlandTest, StaticRowsGiveComponentsAndWriteBack) {
  Twoodland& w = blank(false);
  EXPECT_FALSE(w.isTemporal());
  EXPECT_EQ(w.densityType, 2);
  int i = w.add("12a", {square(0, 0, 200)});
  Tcompartment& c = *w.getComp(i);
  Tgob& g = *c.gob;
  g.setdata("species1", "QQQ");     // not in the tables
  g.setdata("height1", "12");
  g.setdata("spacing1", "0");
  g.setdata("species2", "SP");
  g.setdata("height2", "8.5");
  g.setdata("spacing2", "2");
  g.setdata("species3", "NOPE");
  g.setdata("height3", "x");
  g.setdata("character", "open=10");
  c.loadFromGob();
  ASSERT_EQ(c.getCount(), 3);
  EXPECT_EQ(c.getComp(0)->rawcode, 294);
  EXPECT_EQ(c.getComp(0)->stemsPerHectare, 3000);   // the default stems where no spacing is given
  EXPECT_DOUBLE_EQ(c.getComp(0)->height, 12);
  EXPECT_EQ(c.getComp(1)->stemsPerHectare, 2500);
  EXPECT_EQ(c.getComp(2)->fcode, 398);
  EXPECT_EQ(c.character->fpercent, 10);
  EXPECT_NEAR(c.hectares, 4.0, 1e-12);
  c.updateGob();
  EXPECT_EQ(g.getdata("species1"), "MC");
  EXPECT_EQ(g.getdata("height2"), "8.50");
  EXPECT_EQ(g.getdata("spacing2"), "2.00");
  EXPECT_EQ(g.getdata("species3"), "OPEN");
  EXPECT_EQ(g.getdata("species4"), "");
  EXPECT_EQ(g.getdata("character"), "open=10");
  // a static woodland ignores replays: its components are its columns
  w.setYear(2030);
  EXPECT_EQ(c.getCount(), 3);
  // the spacing columns are written for the two static density types only
  w.densityType = 1;
  c.updateGob();
  EXPECT_EQ(g.getdata("spacing2"), "2500.00");
  w.densityType = 0;
  g.setdata("spacing2", "7.25");
  c.updateGob();
  EXPECT_EQ(g.getdata("spacing2"), "7.25");
}

TEST_F(WoodlandTest, ComponentDefinitionsReadByDensityType) {
  Twoodland& w = blank(false);
  TcomponentRec c(&w);
  struct Case {
    int densityType;
    const char* def;
    int code;
    double height;
    int stems;
    double percentStems;
    const char* written;
  } cases[] = {
      {0, "SS,12.5,12,60", 1, 12.5, 0, 60, "SS,12.5,16,60"},
      {1, "SS,12.5,20,0", 1, 12.5, 2000, 100, "SS,12.5,16,2000"},
      {1, "SP,7,6,1234.6", 2, 7, 1235, 100, "SP,7.0,10,1235"},
      {2, "SS,9,14,0", 1, 9, 278, 100, "SS,9.0,16,6"},      // spacing 6 m when none
      {2, "SS,9,14,2", 1, 9, 2500, 100, "SS,9.0,16,2"},
      {2, "CLEAR,9,14,2", 399, 1, 2500, 100, "CLEAR,1.0,10,2"},   // felled ground: height 1, stocking as given
      {1, "CLEAR,9,14,0", 399, 1, 2000, 100, "CLEAR,1.0,10,2000"},
      {1, "OG,9,14,500", 398, 0, 500, 100, "OPEN,0.0,10,500"},  // open ground has no height
  };
  for (const Case& k : cases) {
    w.densityType = k.densityType;
    c.stemsPerHectare = 0;
    c.percentStems = 100;
    c.height = 0;
    c.setDef(k.def);
    EXPECT_EQ(c.rawcode, k.code) << k.def;
    EXPECT_DOUBLE_EQ(c.height, k.height) << k.def;
    // the yield class written in the definition is passed over: the species' middle class
    TcomponentRec fresh(&w);
    fresh.setCode(k.code);
    EXPECT_EQ(c.yieldclass, fresh.yieldclass) << k.def;
    if (k.densityType != 0) EXPECT_EQ(c.stemsPerHectare, k.stems) << k.def;
    EXPECT_DOUBLE_EQ(c.percentStems, k.percentStems) << k.def;
    EXPECT_EQ(c.getDef(), k.written) << k.def;
  }
}

TEST_F(WoodlandTest, ModifiedEventsTakeTheirNewYearsPlace) {
  Tcompartment& c = temporalCompartment({square(0, 0, 100)}, "2000=SS,14,100 2010=CLEAR 2020=SP,10,100", 2030);
  c.getEvent(2)->year = 2005;
  c.modifyEvent(2);
  EXPECT_EQ(c.getEventDef(), "2000=SS,14,100 2005=SP,10,100 2010=CLEAR");
  auto ev = std::make_unique<TeventRec>();
  ev->setdef("2001=NAME,late");
  c.addEvent(std::move(ev));
  EXPECT_EQ(c.getEventDef(), "2000=SS,14,100 2001=NAME,late 2005=SP,10,100 2010=CLEAR");
  c.deleteEvent(0);
  c.setYear(2007);
  EXPECT_EQ(c.name, "late");
  ASSERT_EQ(c.getCount(), 1);
  EXPECT_EQ(c.getComp(0)->age, 2);
}
