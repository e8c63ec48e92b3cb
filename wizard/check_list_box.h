#pragma once

#include <QListWidget>
#include <QString>
#include <QVariant>

// A single-selection, unsorted list whose items carry a check box. The user ticks an item
// only by clicking its check box with the mouse; keyboard toggling is switched off, so the
// window's own key handling decides what Space does. Out-of-range indexes read as unchecked
// and empty and are ignored when written. Main thread only; owned by its parent widget.
class CCheckListBox : public QListWidget {
  Q_OBJECT

 public:
  // `controlId` becomes the objectName in decimal, for the window's id table and tests.
  explicit CCheckListBox(int controlId, QWidget* parent = nullptr);

  // The id given at construction.
  int controlId() const { return m_controlId; }

  // Appends an unchecked item and returns its index.
  int addItem(const QString& text, const QVariant& data = {});

  bool isChecked(int index) const;
  // Sets an item's check without emitting checkChanged (that signal reports the user).
  void setChecked(int index, bool checked);
  QString text(int index) const;
  QVariant itemData(int index) const;

  // The check box of item `index` in viewport coordinates (empty for a bad index): the only
  // place where a click ticks the item.
  QRect checkBoxRect(int index) const;

 signals:
  // After every mouse click on an item (the already selected one included) and every
  // keyboard move of the selection, once any check change the click made has been reported;
  // `index` is the selected item. Not emitted for changes made through the API.
  void selectionChangedByUser(int index);
  // The user ticked or unticked item `index` with the mouse.
  void checkChanged(int index, bool checked);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int m_controlId;
  int m_clickedRow = -1;
};
