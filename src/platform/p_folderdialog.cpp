/*
 * Gets a folder from the first source present: the folder hook, the general file-dialog hook, or a
 * Qt dialog.
 */
#include "platform/p_folderdialog.h"

#include "platform/p_filedialog.h"
#include "platform/p_files.h"

#include <QApplication>
#include <QFileDialog>

std::function<std::string(const std::string& title, const std::string& start, bool allowNew)> onFolderDialog;

std::string chooseFolder(const std::string& title, const std::string& start, bool allowNew) {
  if (onFolderDialog) return onFolderDialog(title, start, allowNew);
  // the hook that answers every file dialog answers this one too
  if (onFileDialog) {
    TfileDialogRequest r;
    r.kind = TfileDialogKind::folder;
    r.title = title;
    r.startFolder = start;
    std::vector<std::string> chosen = onFileDialog(r);
    // Only the first answer counts; none at all means cancelled.
    return chosen.empty() ? std::string() : chosen.front();
  }
  // Without a QApplication no dialog can be shown, and the caller sees the same empty result as
  // for a cancel.
  if (!QApplication::instance()) return std::string();
  QFileDialog dlg(QApplication::activeWindow(), QString::fromStdString(title));
  dlg.setFileMode(QFileDialog::Directory);
  dlg.setOption(QFileDialog::ShowDirsOnly, true);
  // without the right to make folders the dialog offers no new-folder button
  dlg.setOption(QFileDialog::ReadOnly, !allowNew);
  if (!start.empty() && directoryExists(start)) dlg.setDirectory(QString::fromStdString(nativePath(start)));
  // exec blocks until the user closes the dialog.
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::string();
  return dlg.selectedFiles().first().toStdString();
}
