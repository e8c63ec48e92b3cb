#include "wizard/file_chooser.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QList>
#include <QUrl>
#include <utility>

namespace {

wizard::ChooserRunner& currentRunner() {
  static wizard::ChooserRunner runner;
  return runner;
}

// '*' and '?' over whole code points, after case folding on both sides.
bool globMatch(const QList<uint>& name, const QList<uint>& pattern) {
  qsizetype n = 0, p = 0;
  qsizetype starPattern = -1, starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == uint{'?'} || pattern[p] == name[n])) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == uint{'*'}) {
      starPattern = p++;
      starName = n;
    } else if (starPattern >= 0) {
      p = starPattern + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == uint{'*'}) ++p;
  return p == pattern.size();
}

}  // namespace

IMyFolderFilter::IMyFolderFilter(QString patterns, QObject* parent)
    : QSortFilterProxyModel(parent), m_patterns(std::move(patterns)) {}

bool IMyFolderFilter::matchesSpec(const QString& name, const QString& patterns) {
  const QList<uint> folded = name.toCaseFolded().toUcs4();
  for (const QString& pattern : patterns.split(';', Qt::SkipEmptyParts)) {
    const QString trimmed = pattern.trimmed();
    if (!trimmed.isEmpty() && globMatch(folded, trimmed.toCaseFolded().toUcs4())) return true;
  }
  return false;
}

bool IMyFolderFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
  if (files == nullptr) return false;
  const QModelIndex index = files->index(sourceRow, 0, sourceParent);
  // Folders always show, so that the user can walk to a workbook anywhere.
  if (files->isDir(index)) return true;
  return matchesSpec(files->fileName(index), m_patterns);
}

CFolderDialog::CFolderDialog(QWidget* owner, QString initialSelection)
    : m_owner(owner), m_initialSelection(std::move(initialSelection)) {}

int CFolderDialog::DoModal() {
  QFileDialog dialog(m_owner, QStringLiteral("Select File"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  prepare(dialog);
  if (!m_initialSelection.isEmpty()) {
    dialog.setDirectory(QFileInfo(m_initialSelection).absolutePath());
    dialog.selectFile(m_initialSelection);
  }

  ChooserResult result;
  if (currentRunner()) {
    result = currentRunner()(dialog);
  } else if (dialog.exec() == QDialog::Accepted) {
    const QUrl chosen = dialog.selectedUrls().value(0);
    result.code = CFolderDialog::kNoPath;
    if (chosen.isLocalFile() && !chosen.toLocalFile().isEmpty()) {
      result = {CFolderDialog::kOk, chosen.toLocalFile()};
    }
  } else {
    result.code = CFolderDialog::kCancelled;
  }
  if (result.code == kOk && result.path.isEmpty()) result.code = kNoPath;
  if (result.code == kOk) m_chosenPath = result.path;
  return result.code;
}

void CFolderDialog::prepare(QFileDialog& dialog) {
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
}

CFilteredFolderDialog::CFilteredFolderDialog(QWidget* owner, QString initialSelection,
                                             QString patterns)
    : CFolderDialog(owner, std::move(initialSelection)), m_patterns(std::move(patterns)) {}

void CFilteredFolderDialog::prepare(QFileDialog& dialog) {
  dialog.setFileMode(QFileDialog::ExistingFile);
  // The file-type box names the patterns; the filter model is what decides, so that the
  // matching rule stays the same whatever the dialog's own name filtering does.
  dialog.setNameFilter(QString(m_patterns).replace(';', ' '));
  dialog.setProxyModel(new IMyFolderFilter(m_patterns, &dialog));
}

namespace wizard {

ScopedChooserRunner::ScopedChooserRunner(ChooserRunner runner)
    : m_previous(std::exchange(currentRunner(), std::move(runner))) {}

ScopedChooserRunner::~ScopedChooserRunner() { currentRunner() = std::move(m_previous); }

}  // namespace wizard
