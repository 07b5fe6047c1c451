/*
 * Exercises a manager of named pick lists: lists are found by name whatever the letter case, kept
 * in name order, and addressed by position or by the pointer the manager hands out.
 */
#include "platform/p_strings.h"
#include "tables/r_PickList.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(PickLists, NoManagerUnlessMadeAndListsKeptByName) {
  EXPECT_EQ(pickListMan, nullptr);
  TpickListMan m;
  TStringList none;
  m.addItems("species", none);
  EXPECT_EQ(m.count(), 0);
  EXPECT_FALSE(m.changed);

  TStringList items;
  for (const char* v : {"oak", "ash", "oak"}) items.add(v);
  m.addItems("species", items);
  TpickListMan fresh;
  EXPECT_EQ(fresh.currentItem, 0);
  EXPECT_EQ(fresh.findOrAdd("alpha"), 0);
  EXPECT_TRUE(fresh.changed) << "a list added changes the manager";
  EXPECT_EQ(fresh.currentItem, -1);
  fresh.currentItem = 3;
  EXPECT_EQ(fresh.findOrAdd("ALPHA"), 0);
  EXPECT_EQ(fresh.currentItem, 3) << "finding a list adds none";
  EXPECT_EQ(fresh.count(), 1);
  // "alpha" sorts before "species", so it takes position 0 and moves "species" from 0 to 1; a
  // position found before an add must be looked up again.
  EXPECT_EQ(m.findOrAdd("alpha"), 0);
  int s = m.find("SPECIES");
  ASSERT_EQ(s, 1);
  EXPECT_EQ(m.findOrAdd("species"), 1);
  EXPECT_EQ(m.count(), 2);
  EXPECT_EQ(m.a.commaText(), "alpha,species");
  EXPECT_EQ(m.items(s), m.getitem(s));
  // The second "oak" was dropped when the items were added, and the rest kept their order.
  EXPECT_EQ(m.getitem(s)->commaText(), "oak,ash");
  EXPECT_TRUE(m.getAuto(s));
  m.setAuto(s, false);
  EXPECT_FALSE(m.getAuto(s));

  TStringList* list = m.getitem(s);
  // A new value leaves the whole list sorted: "oak,ash" becomes "ash,birch,oak".
  m.UpdateList(*list, "birch");
  EXPECT_EQ(list->commaText(), "ash,birch,oak");
  EXPECT_TRUE(m.stillValid(list));
  EXPECT_EQ(m.listName(list), "species");
  EXPECT_FALSE(m.stillValid(&none));
  EXPECT_EQ(m.listName(&none), "");

  // a position outside the lists is an index error, as for any list
  EXPECT_THROW(m.getitem(2), std::out_of_range);
  EXPECT_THROW(m.getAuto(-1), std::out_of_range);
  EXPECT_THROW(m.setAuto(2, true), std::out_of_range);
}
