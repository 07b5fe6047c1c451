// The vector-file save button is the file buttons' save button under its own unit.
#include "platform/p_window.h"
#include "microstyle/r_vecFile.h"
#include "controls/r_edit_filepicker.h"
#include "with_services.h"

#include <gtest/gtest.h>

namespace {
class VecFile : public WithServices {
protected:
  // The base set-up comes first because the directories are then initialised through the os it
  // shares with the test.
  void SetUp() override {
    WithServices::SetUp();
    os->initDirectories("Silvanta 3", false);
  }
};
}  // namespace

TEST_F(VecFile, SaveButtonPassesItsArgumentsToTheSaveButton) {
  std::bitset<256> filter;
  filter.set(6);
  filter.set(1);
  TForm owner;
  r_vecFile::TsaveFileButton b(&owner, "features", 6, filter);
  EXPECT_TRUE(b.issave);
  EXPECT_EQ(b.group, "features");
  EXPECT_EQ(b.defaultext, 6);
  EXPECT_EQ(b.ffilter, filter);
  // Bits 1 and 6 of the filter give the two names here, so changing the filter means changing this
  // text.
  EXPECT_EQ(b.hint, "Save: dra,shp");
}

TEST_F(VecFile, TheFileLinksPickerIsFreedOnceWhenSetAndTheReferenceEmptied) {
  // Counts into an int outside the object, which can still be read once the picker is destroyed.
  struct Counted : TfilePicker {
    int* freed;
    Counted(int* counter) : TfilePicker(nullptr), freed(counter) {}
    ~Counted() override { ++*freed; }
  };
  EXPECT_EQ(r_vecFile::fileLinks, nullptr);
  r_vecFile::releaseFileLinks();   // nothing set: nothing to free
  EXPECT_EQ(r_vecFile::fileLinks, nullptr);
  int freed = 0;
  // Ownership passes to fileLinks: the release below deletes the picker, so the test must not.
  r_vecFile::fileLinks = new Counted(&freed);
  r_vecFile::releaseFileLinks();
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(r_vecFile::fileLinks, nullptr);
  r_vecFile::releaseFileLinks();
  EXPECT_EQ(freed, 1);
}
