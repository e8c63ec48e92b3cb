#include "wizard/check_list_box.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <utility>

namespace {

// Lets the base delegate toggle a check on a mouse click on the box, refuses the keyboard
// toggle (Space, Select) and tells the list which user click changed which item.
class CheckOnlyByMouseDelegate : public QStyledItemDelegate {
 public:
  explicit CheckOnlyByMouseDelegate(CCheckListBox* list)
      : QStyledItemDelegate(list), m_list(list) {}

  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
    if (event->type() == QEvent::KeyPress) return false;
    const QVariant before = index.data(Qt::CheckStateRole);
    const bool handled = QStyledItemDelegate::editorEvent(event, model, option, index);
    const QVariant after = index.data(Qt::CheckStateRole);
    if (handled && after != before)
      emit m_list->checkChanged(index.row(), after.toInt() == Qt::Checked);
    return handled;
  }

 private:
  CCheckListBox* m_list;
};

}  // namespace

CCheckListBox::CCheckListBox(int controlId, QWidget* parent)
    : QListWidget(parent), m_controlId(controlId) {
  setObjectName(QString::number(controlId));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSortingEnabled(false);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setItemDelegate(new CheckOnlyByMouseDelegate(this));
}

int CCheckListBox::addItem(const QString& text, const QVariant& data) {
  auto* item = new QListWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  item->setCheckState(Qt::Unchecked);
  item->setData(Qt::UserRole, data);
  QListWidget::addItem(item);
  return count() - 1;
}

bool CCheckListBox::isChecked(int index) const {
  const QListWidgetItem* it = item(index);
  return it != nullptr && it->checkState() == Qt::Checked;
}

void CCheckListBox::setChecked(int index, bool checked) {
  if (QListWidgetItem* it = item(index)) it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

QString CCheckListBox::text(int index) const {
  const QListWidgetItem* it = item(index);
  return it != nullptr ? it->text() : QString();
}

QVariant CCheckListBox::itemData(int index) const {
  const QListWidgetItem* it = item(index);
  return it != nullptr ? it->data(Qt::UserRole) : QVariant();
}

QRect CCheckListBox::checkBoxRect(int index) const {
  const QListWidgetItem* it = item(index);
  if (it == nullptr) return {};
  // The same option and style call the delegate hit-tests against.
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QModelIndex modelIndex = indexFromItem(it);
  option.rect = visualRect(modelIndex);
  option.features |= QStyleOptionViewItem::HasCheckIndicator;
  option.checkState = it->checkState();
  option.index = modelIndex;
  return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
}

void CCheckListBox::mousePressEvent(QMouseEvent* event) {
  m_clickedRow = indexAt(event->position().toPoint()).row();
  QListWidget::mousePressEvent(event);
}

// The check toggles on release, so the selection notice waits for it: a handler reading the
// checks on selection change then sees the click's result.
void CCheckListBox::mouseReleaseEvent(QMouseEvent* event) {
  QListWidget::mouseReleaseEvent(event);
  const int clicked = std::exchange(m_clickedRow, -1);
  if (clicked >= 0 && currentRow() >= 0) emit selectionChangedByUser(currentRow());
}

void CCheckListBox::keyPressEvent(QKeyEvent* event) {
  const int before = currentRow();
  QListWidget::keyPressEvent(event);
  if (currentRow() != before && currentRow() >= 0) emit selectionChangedByUser(currentRow());
}
