#include "geometry/r_base_hits.h"
#include "geometry/r_base_random.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Random, SequencesRepeatPerIdAndIgnoreInterleaving) {
  Trandom r;
  EXPECT_DOUBLE_EQ(static_cast<double>(r.RandomD(100)), 0.031379939522594213);
  EXPECT_DOUBLE_EQ(static_cast<double>(r.RandomD(100)), 0.8610484672244638);
  EXPECT_DOUBLE_EQ(static_cast<double>(r.RandomD(100)), 0.20258096512407064);
  // the second id gets seed 2
  EXPECT_DOUBLE_EQ(static_cast<double>(r.RandomD(7)), 0.06275987881235778);

  Trandom a;
  int ai[3];
  for (int& v : ai) v = a.RandomI(76, 100);
  EXPECT_EQ(ai[0], 3);
  EXPECT_EQ(ai[1], 86);
  EXPECT_EQ(ai[2], 20);
  int second = a.RandomI(77, 100);
  EXPECT_EQ(second, 6);

  // interleaving two ids gives each the values it gives alone
  Trandom b;
  std::vector<int> mixed76, mixed77;
  for (int i = 0; i < 5; ++i) {
    mixed76.push_back(b.RandomI(76, 1000));
    mixed77.push_back(b.RandomI(77, 1000));
  }
  Trandom c;
  std::vector<int> alone76, alone77;
  for (int i = 0; i < 5; ++i) alone76.push_back(c.RandomI(76, 1000));
  for (int i = 0; i < 5; ++i) alone77.push_back(c.RandomI(77, 1000));
  EXPECT_EQ(mixed76, alone76);
  EXPECT_EQ(mixed77, alone77);
  EXPECT_NE(alone76, alone77);

  // after clear the first id used starts again from seed 1, whatever its number
  b.clear();
  EXPECT_DOUBLE_EQ(static_cast<double>(b.RandomD(103)), 0.031379939522594213);
  EXPECT_EQ(b.RandomI(103, 1), 0);
  EXPECT_EQ(b.RandomI(103, 0), 0);

  // id -1 matches the empty cache of a fresh or cleared store: it still gets an entry and seed 1
  Trandom fresh;
  EXPECT_DOUBLE_EQ(static_cast<double>(fresh.RandomD(-1)), 0.031379939522594213);
  EXPECT_EQ(fresh.getIndex(-1), 0);
  EXPECT_EQ(fresh.getIndex(5), 1);
  EXPECT_EQ(fresh.getIndex(-1), 0);

  // value and random read the same sequences; a start seed set before an id's first use is its seed
  Trandom other;
  EXPECT_DOUBLE_EQ(other.value(9), 0.031379939522594213);
  EXPECT_EQ(other.value(9, 100), 86);
  EXPECT_DOUBLE_EQ(static_cast<double>(other.random(9)), 0.20258096512407064);
  other.setStartSeed(1);
  EXPECT_EQ(other.RandomI(10, 100), 3);   // seed 1 again, not the 2 that was next

  // value, the renderers' double form, is RandomD draw for draw (three ids interleaved)
  Trandom byValue, byRandomD;
  for (int i = 0; i < 10000; ++i)
    ASSERT_EQ(byValue.value(100 + i % 3), static_cast<double>(byRandomD.RandomD(100 + i % 3))) << i;
}

TEST(Hits, OwnershipFollowsHowRecordsCameIn) {
  Thitrec foreign;
  foreign.uid = 42;
  foreign.obType = 6;
  {
    ThitList l;
    l.add(&foreign);
    EXPECT_FALSE(l.owns());
    l.add();
    EXPECT_TRUE(l.owns());
    EXPECT_EQ(l[1].uid, 0);   // a new record starts zeroed
    EXPECT_EQ(&l.item(0), &foreign);
    EXPECT_EQ(&l.getitem(1), &l[1]);
    EXPECT_EQ(l.getcount(), 2);
    l.clear();
    EXPECT_EQ(l.count(), 0);
  }
  EXPECT_EQ(foreign.uid, 42);   // a record held elsewhere survives the list

  ThitList src, dst;
  src.add();
  src[0].uid = 1;
  src[0].xy = {{{1, 2}}};
  src.isAnEnd = true;
  dst.assign(src);             // copies
  EXPECT_EQ(src.count(), 1);
  EXPECT_EQ(dst[0].xy, src[0].xy);
  EXPECT_TRUE(dst.isAnEnd);
  Thitrec* moved = &src[0];
  dst.assign(src, true);       // moves
  EXPECT_EQ(src.count(), 0);
  EXPECT_FALSE(src.owns());
  EXPECT_TRUE(dst.owns());
  EXPECT_EQ(&dst[0], moved);

  // a list appended to itself gains a copy of each hit
  dst.append(dst);
  ASSERT_EQ(dst.count(), 2);
  EXPECT_NE(&dst[1], moved);
  EXPECT_EQ(&dst[0], moved);
  EXPECT_EQ(dst[1].uid, 1);
  EXPECT_EQ(dst[1].xy, dst[0].xy);
}

TEST(Hits, PurgeAllButCommonest) {
  auto make = [](ThitList& l, std::initializer_list<int> types) {
    l.clear();
    for (int t : types) l[l.add()].obType = t;
  };
  auto types = [](ThitList& l) {
    std::vector<int> v;
    for (int i = 0; i < l.count(); ++i) v.push_back(l[i].obType);
    return v;
  };
  ThitList l;
  make(l, {2, 2, 6, 6, 20});
  l.PurgeAllButCommonest();
  EXPECT_EQ(types(l), (std::vector<int>{6, 6}));
  make(l, {1, 20, 20});
  l.PurgeAllButCommonest();
  EXPECT_EQ(types(l), (std::vector<int>{20, 20}));
  make(l, {});
  l.PurgeAllButCommonest();
  EXPECT_EQ(l.count(), 0);

  Thitrec a, b;
  a.hittype = b.hittype = 6;
  a.u = 0.1;
  b.u = 0.9;
  EXPECT_TRUE(a.isSame(b));
}
