#include "platform/p_filedialog.h"

#include "platform/p_qt.h"

#include <QFileDialog>
#include <QStringList>
#include <cctype>

std::function<std::vector<std::string>(const TfileDialogRequest& request)> onFileDialog;

std::string caseInsensitiveGlob(const std::string& ext) {
  if (ext.empty() || ext == "*") return "*";
  std::string g = "*.";
  for (char ch : ext) {
    unsigned char u = static_cast<unsigned char>(ch);
    if (std::isalpha(u)) {
      g += '[';
      g += static_cast<char>(std::tolower(u));
      g += static_cast<char>(std::toupper(u));
      g += ']';
    } else {
      g += ch;
    }
  }
  return g;
}

std::vector<std::string> runFileDialog(const TfileDialogRequest& r) {
  if (onFileDialog) return onFileDialog(r);
  QStringList entries;
  for (const auto& f : r.filters) {
    QString d = QString::fromStdString(f.first);
    // the description's own "(*.x)" would be read by the dialog as a case-sensitive glob
    int paren = d.lastIndexOf('(');
    if (paren > 0) d = d.left(paren).trimmed();
    entries << d + " (" + QString::fromStdString(caseInsensitiveGlob(f.second)) + ")";
  }
  QString filter = entries.join(";;");
  QString selected = r.filterIndex >= 0 && r.filterIndex < entries.size() ? entries[r.filterIndex] : QString();
  QString title = QString::fromStdString(r.title);
  QString start = QString::fromStdString(r.startFolder);
  std::vector<std::string> out;
  switch (r.kind) {
    case TfileDialogKind::open:
      if (r.multiselect) {
        for (const QString& s : QFileDialog::getOpenFileNames(nullptr, title, start, filter, &selected)) out.push_back(s.toStdString());
      } else {
        QString s = QFileDialog::getOpenFileName(nullptr, title, start, filter, &selected);
        if (!s.isEmpty()) out.push_back(s.toStdString());
      }
      break;
    case TfileDialogKind::save: {
      QString at = start;
      if (!r.suggestedName.empty()) at = start.isEmpty() ? QString::fromStdString(r.suggestedName) : start + "/" + QString::fromStdString(r.suggestedName);
      QString s = QFileDialog::getSaveFileName(nullptr, title, at, filter, &selected, QFileDialog::DontConfirmOverwrite);
      if (!s.isEmpty()) out.push_back(s.toStdString());
      break;
    }
    case TfileDialogKind::folder: {
      QString s = QFileDialog::getExistingDirectory(nullptr, title, start);
      if (!s.isEmpty()) out.push_back(s.toStdString());
      break;
    }
  }
  return out;
}
