// The platform's own file chooser, driven as a user would see it: the filter captions it
// offers and the files each filter lists.
#include "platform/p_filedialog.h"
#include "platform/p_files.h"
#include "test_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
// The names the dialog's file view lists in its current folder, once they stop changing.
std::vector<std::string> listedNames(QFileDialog* dlg, size_t atLeast) {
  auto* view = dlg->findChild<QAbstractItemView*>("listView");
  if (!view || !view->model()) return {};
  std::vector<std::string> names;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    names.clear();
    const QModelIndex root = view->rootIndex();
    for (int i = 0; i < view->model()->rowCount(root); ++i)
      names.push_back(view->model()->index(i, 0, root).data().toString().toStdString());
    if (names.size() >= atLeast) break;
  }
  std::sort(names.begin(), names.end());
  return names;
}
}  // namespace

TEST(FileDialog, FiltersShowThePlainPatternAndListTheExtensionInAnyCase) {
  TempFolder tmp;
  for (const char* name : {"X.JPG", "x.jpg", "y.Jpg", "z.png", "jpg"}) ASSERT_TRUE(writeFileAtomic(tmp.path() + name, "x"));
  TfileDialogRequest r;
  r.title = "Choose file";
  // a description's own pattern gives way to the extension's
  r.filters = {{"JPEG Image (*.jpg)", "jpg"}, {"Portable Network Graphics", "png"}, {"All files", "*"}};
  r.startFolder = tmp.path();

  QStringList shown;
  std::vector<std::string> jpegs, pngs;
  QTimer::singleShot(0, [&] {
    QFileDialog* dlg = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dlg = d;
    if (!dlg) return;
    shown = dlg->nameFilters();
    jpegs = listedNames(dlg, 3);
    dlg->selectNameFilter(shown.value(1));
    pngs = listedNames(dlg, 1);
    dlg->selectNameFilter(shown.value(0));
    // the name typed into the dialog's name box, as a user would
    if (auto* name = dlg->findChild<QLineEdit*>("fileNameEdit")) name->setText("X.JPG");
    static_cast<QDialog*>(dlg)->accept();  // as the Open button does
    if (dlg->isVisible()) dlg->reject();
  });
  std::vector<std::string> chosen = runFileDialog(r);

  ASSERT_EQ(shown.size(), 3);
  EXPECT_EQ(shown[0].toStdString(), "JPEG Image (*.jpg)");
  EXPECT_EQ(shown[1].toStdString(), "Portable Network Graphics (*.png)");
  EXPECT_EQ(shown[2].toStdString(), "All files (*)");
  EXPECT_EQ(jpegs, (std::vector<std::string>{"X.JPG", "x.jpg", "y.Jpg"}));
  EXPECT_EQ(pngs, std::vector<std::string>{"z.png"});
  EXPECT_EQ(chosen, std::vector<std::string>{tmp.path() + "X.JPG"});
}
