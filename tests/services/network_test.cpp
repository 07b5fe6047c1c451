/*
 * Checks the rights a user has on files, the drives and servers the network form lists, and the
 * folder picker. The rights are read against real files whose modes are set with chmod. The form's
 * drive list is held against the mounted file systems the platform reports. The picker runs
 * through onFolderDialog, a global callback that the test sets and clears again.
 */
#include "controls/r_network2.h"
#include "platform/p_files.h"
#include "platform/p_folderdialog.h"
#include "platform/p_shell.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"
#include "services/r_browse.h"
#include "services_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

TEST(AccessChecks, RightsOfTheEffectiveUser) {
  TempFolder tmp;
  std::string f = tmp.file("plan.txt"), tool = tmp.file("tool.sh");
  ASSERT_TRUE(writeFileAtomic(f, "x"));
  ASSERT_TRUE(writeFileAtomic(tool, "#!/bin/sh\n"));
  ASSERT_EQ(::chmod(f.c_str(), 0644), 0);
  ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
  EXPECT_TRUE(ReadAccess(f));
  EXPECT_TRUE(WriteAccess(f));
  EXPECT_EQ(CheckFileAccess(f, fileGenericRead), fileGenericRead);
  // The answer is the part of the asked rights that the file grants: mode 0644 has no execute bit,
  // so this gives 0, while asking for everything on the same file gives read and write.
  EXPECT_EQ(CheckFileAccess(f, fileGenericExecute), 0u);
  EXPECT_EQ(CheckFileAccess(tool, fileGenericExecute), fileGenericExecute);
  EXPECT_EQ(CheckFileAccess(tool, fileAllAccess), fileAllAccess);
  EXPECT_EQ(CheckFileAccess(f, fileAllAccess), fileGenericRead | fileGenericWrite);
  EXPECT_TRUE(WriteAccess(tmp.path()));

  // a file that does not exist gives nothing
  EXPECT_EQ(CheckFileAccess(tmp.file("absent"), fileAllAccess), 0u);
  EXPECT_FALSE(ReadAccess(tmp.file("absent")));
  EXPECT_FALSE(WriteAccess(tmp.file("absent")));
  EXPECT_FALSE(ReadAccess(""));
  if (::geteuid() != 0) {
    // an administrator may write anything; others not a read-only file
    ASSERT_EQ(::chmod(f.c_str(), 0444), 0);
    EXPECT_FALSE(WriteAccess(f));
    EXPECT_TRUE(ReadAccess(f));
  }
}

TEST_F(ServicesTest, NetworkListsOnlyServersDrivesAndHomeThatAnswer) {
  startServices();
  TForm form;
  TnetMan nm(&form);
  EXPECT_FALSE(nm.visible());
  EXPECT_EQ(nm.computerName(), hostName());
  EXPECT_LT(nm.computers->indexOf(nm.computerName()), 0);
  EXPECT_EQ(nm.computers->count() > 0, nm.shares->count() > 0);
  std::string home = excludeTrailingSlash(specialFolder(TspecialFolder::home));
  EXPECT_GE(nm.drives->indexOf(home), 0) << nm.drives->commaText();
  // no proc, tmpfs or overlay among the drives
  for (const TmountInfo& m : mountedFileSystems()) {
    bool virtualOrNetwork = m.type == "proc" || m.type == "tmpfs" || m.type == "overlay" || m.type == "sysfs" || m.network;
    // The home folder is listed even when it is itself a mount of one of these kinds, as in a
    // container, so it is left out of the check.
    if (virtualOrNetwork && m.mountPoint != home) {
      EXPECT_LT(nm.drives->indexOf(m.mountPoint), 0) << m.mountPoint;
    }
  }
  TStringList again;
  // The stale entry must be gone afterwards: GetDriveLetters refills the list instead of adding to
  // it.
  again.add("stale");
  nm.GetDriveLetters(again);
  EXPECT_EQ(again.commaText(), nm.drives->commaText());
  EXPECT_TRUE(fileSystemReady(home, 1000));
  EXPECT_FALSE(fileSystemReady(home + "/no/such/folder", 1000));
}

TEST(FolderPicker, AnswersThroughTheHookWithoutBlocking) {
  std::string askedTitle, askedStart;
  // Starts as true so that the false sent by the default argument can be seen to arrive.
  bool askedNew = true;
  std::string answer = "/data/maps";
  onFolderDialog = [&](const std::string& title, const std::string& start, bool allowNew) {
    askedTitle = title;
    askedStart = start;
    askedNew = allowNew;
    return answer;
  };
  std::string chosen = "unchanged";
  EXPECT_TRUE(selectDir("Pick the maps", "/data", chosen));
  EXPECT_EQ(chosen, "/data/maps");
  EXPECT_EQ(askedTitle, "Pick the maps");
  EXPECT_EQ(askedStart, "/data");
  EXPECT_FALSE(askedNew);
  EXPECT_EQ(lg_StartFolder, "/data");
  // An empty answer makes selectDir return false, and chosen keeps its old text.
  answer.clear();                                // cancelled
  chosen = "unchanged";
  EXPECT_FALSE(selectDir("Pick", "", chosen, true));
  EXPECT_EQ(chosen, "unchanged");
  EXPECT_TRUE(askedNew);
  EXPECT_EQ(BrowseForFolder("Pick", "/x", false), "");
  onFolderDialog = nullptr;
}
