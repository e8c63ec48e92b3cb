#pragma once

#include <QSortFilterProxyModel>
#include <QString>
#include <functional>

class QFileDialog;
class QWidget;

// The "Select File" chooser of the login page's Browse button: a non-native QFileDialog
// that lists folders and, through the filter model IMyFolderFilter, only the files whose
// names match a pattern list such as "*.xls;*.xlsx". Main thread only.

// Decides which rows of the dialog's file-system model are shown: every folder, and every
// file whose name matches one of the patterns. Owned by the dialog it is given to.
class IMyFolderFilter : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  // `patterns`: wildcard patterns separated by semicolons.
  explicit IMyFolderFilter(QString patterns, QObject* parent = nullptr);

  const QString& patterns() const { return m_patterns; }

  // Whether `name` matches one of `patterns`: patterns separated by semicolons, blanks
  // around each ignored, '*' any run of characters, '?' any one character, letter case
  // ignored; the whole name must match. No pattern matches nothing.
  static bool matchesSpec(const QString& name, const QString& patterns);

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  QString m_patterns;
};

// A chooser run's outcome.
struct ChooserResult {
  // CFolderDialog::kOk, kCancelled or kNoPath.
  int code = 2;
  // The chosen path, when code is kOk.
  QString path;
};

// The plain chooser: folders only. Made for one run and discarded.
class CFolderDialog {
 public:
  static constexpr int kOk = 1;
  static constexpr int kCancelled = 2;
  static constexpr int kNoPath = -1;  // the choice has no file-system path

  // `owner` parents the dialog; `initialSelection` (a full path, may be empty) is selected
  // when the dialog opens.
  CFolderDialog(QWidget* owner, QString initialSelection);
  virtual ~CFolderDialog() = default;
  CFolderDialog(const CFolderDialog&) = delete;
  CFolderDialog& operator=(const CFolderDialog&) = delete;

  // Runs the dialog modally (or the test runner, see ScopedChooserRunner) and returns
  // kOk, kCancelled or kNoPath.
  int DoModal();
  // The full path chosen by the last run that returned kOk.
  const QString& chosenPath() const { return m_chosenPath; }

 protected:
  // Sets the dialog's mode, options and models before it runs.
  virtual void prepare(QFileDialog& dialog);

 private:
  QWidget* m_owner;
  QString m_initialSelection;
  QString m_chosenPath;
};

// The chooser with files: folders and the files matching `patterns`, through an
// IMyFolderFilter that the dialog owns.
class CFilteredFolderDialog : public CFolderDialog {
 public:
  CFilteredFolderDialog(QWidget* owner, QString initialSelection, QString patterns);

 protected:
  void prepare(QFileDialog& dialog) override;

 private:
  QString m_patterns;
};

namespace wizard {

// Stands in for the user in front of a chooser: receives the dialog fully prepared (title,
// mode, filter model, preselection) but not shown, and returns what the user chose.
using ChooserRunner = std::function<ChooserResult(QFileDialog& dialog)>;

// Replaces the modal run of every chooser for as long as it lives (tests).
class ScopedChooserRunner {
 public:
  explicit ScopedChooserRunner(ChooserRunner runner);
  ~ScopedChooserRunner();
  ScopedChooserRunner(const ScopedChooserRunner&) = delete;
  ScopedChooserRunner& operator=(const ScopedChooserRunner&) = delete;

 private:
  ChooserRunner m_previous;
};

}  // namespace wizard
