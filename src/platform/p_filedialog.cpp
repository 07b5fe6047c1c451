#include "platform/p_filedialog.h"

#include "platform/p_qt.h"

#include <QFileDialog>
#include <QStringList>

std::function<std::vector<std::string>(const TfileDialogRequest& request)> onFileDialog;

namespace {
// "Description (*.ext)": the plain pattern is shown; the dialog matches it in any case.
QString filterEntry(const std::pair<std::string, std::string>& f) {
  QString d = QString::fromStdString(f.first);
  // a description's own "(*.x)" would be read as a second pattern
  int paren = d.lastIndexOf('(');
  if (paren > 0) d = d.left(paren).trimmed();
  QString glob = f.second.empty() || f.second == "*" ? QStringLiteral("*") : "*." + QString::fromStdString(f.second);
  return d + " (" + glob + ")";
}
}  // namespace

std::vector<std::string> runFileDialog(const TfileDialogRequest& r) {
  if (onFileDialog) return onFileDialog(r);
  QStringList entries;
  for (const auto& f : r.filters) entries << filterEntry(f);
  QWidget* owner = r.owner ? widgetOf(r.owner) : nullptr;
  QFileDialog dlg(owner ? owner->window() : nullptr, QString::fromStdString(r.title), QString::fromStdString(r.startFolder));
  // Qt's own dialog: a desktop's native chooser may match the patterns case-sensitively,
  // and "X.JPG" must be listed under "(*.jpg)" as "x.jpg" is
  dlg.setOption(QFileDialog::DontUseNativeDialog, true);
  dlg.setFilter(dlg.filter() & ~QDir::CaseSensitive);
  switch (r.kind) {
    case TfileDialogKind::open:
      dlg.setAcceptMode(QFileDialog::AcceptOpen);
      dlg.setFileMode(r.multiselect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
      break;
    case TfileDialogKind::save:
      dlg.setAcceptMode(QFileDialog::AcceptSave);
      dlg.setFileMode(QFileDialog::AnyFile);
      // the caller asks about existing files
      dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
      break;
    case TfileDialogKind::folder:
      dlg.setFileMode(QFileDialog::Directory);
      dlg.setOption(QFileDialog::ShowDirsOnly, true);
      break;
  }
  if (!r.acceptLabel.empty()) dlg.setLabelText(QFileDialog::Accept, QString::fromStdString(r.acceptLabel));
  if (r.kind != TfileDialogKind::folder && !entries.isEmpty()) {
    dlg.setNameFilters(entries);
    if (r.filterIndex >= 0 && r.filterIndex < entries.size()) dlg.selectNameFilter(entries[r.filterIndex]);
  }
  if (r.kind == TfileDialogKind::save && !r.suggestedName.empty()) {
    QString name = QString::fromStdString(r.suggestedName);
    dlg.selectFile(r.startFolder.empty() ? name : QString::fromStdString(r.startFolder) + "/" + name);
  }
  std::vector<std::string> out;
  if (dlg.exec() != QDialog::Accepted) return out;
  for (const QString& s : dlg.selectedFiles()) {
    if (!s.isEmpty()) out.push_back(s.toStdString());
    if (!r.multiselect) break;
  }
  return out;
}
