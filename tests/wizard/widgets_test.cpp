#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "wizard/bitmap_button.h"
#include "wizard/check_list_box.h"

namespace {

// Writes a 20 x 12 image of one colour; the button's painting is then read back by colour.
QString solidImage(const QTemporaryDir& dir, const char* name, QColor colour) {
  QImage image(20, 12, QImage::Format_RGB32);
  image.fill(colour);
  const QString path = dir.filePath(QString::fromLatin1(name) + ".png");
  EXPECT_TRUE(image.save(path));
  return path;
}

QColor paintedColour(CBitmapButton& button) { return button.grab().toImage().pixelColor(2, 2); }

enum class State { Normal, Pressed, Focused, PressedAndFocused, Disabled };

struct ImageCase {
  const char* name;
  bool hasPressed, hasFocused, hasDisabled;
  State state;
  QColor expected;
};

const QColor kNormal(Qt::red), kPressed(Qt::green), kFocused(Qt::blue), kDisabled(Qt::gray);

TEST(CBitmapButton, PaintsTheImageOfItsStateOrFallsBackToNormal) {
  const ImageCase cases[] = {
      {"normal", true, true, true, State::Normal, kNormal},
      {"pressed", true, true, true, State::Pressed, kPressed},
      {"focused", true, true, true, State::Focused, kFocused},
      {"pressed wins over focused", true, true, true, State::PressedAndFocused, kPressed},
      {"disabled", true, true, true, State::Disabled, kDisabled},
      {"pressed without image", false, true, true, State::Pressed, kNormal},
      {"focused without image", true, false, true, State::Focused, kNormal},
      {"disabled without image", true, true, false, State::Disabled, kNormal},
      {"pressed and focused, no pressed image", false, true, true, State::PressedAndFocused,
       kFocused},
  };
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString normal = solidImage(dir, "n", kNormal), pressed = solidImage(dir, "p", kPressed),
                focused = solidImage(dir, "f", kFocused),
                disabled = solidImage(dir, "d", kDisabled);
  for (const ImageCase& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    auto* other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    auto* button = new CBitmapButton(1011, &window);
    ASSERT_TRUE(button->loadBitmaps(normal, c.hasPressed ? pressed : QString(),
                                    c.hasFocused ? focused : QString(),
                                    c.hasDisabled ? disabled : QString()));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    if (c.state == State::Focused || c.state == State::PressedAndFocused) {
      button->setFocus();
      ASSERT_TRUE(button->hasFocus());
    }
    if (c.state == State::Pressed || c.state == State::PressedAndFocused) button->setDown(true);
    if (c.state == State::Disabled) button->setEnabled(false);
    EXPECT_EQ(paintedColour(*button), c.expected);
  }
}

TEST(CBitmapButton, SizesToItsNormalImageAndSurvivesMissingImages) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  CBitmapButton button(1012);
  EXPECT_EQ(button.controlId(), 1012);
  EXPECT_EQ(button.objectName(), "1012");

  button.resize(75, 23);
  EXPECT_FALSE(button.loadBitmaps(":/images/does-not-exist.png", dir.filePath("missing.png")));
  EXPECT_FALSE(button.sizeToContent());
  EXPECT_EQ(button.size(), QSize(75, 23));
  EXPECT_FALSE(button.grab().isNull());

  // One missing image does not lose the others.
  EXPECT_FALSE(button.loadBitmaps(solidImage(dir, "n", kNormal), dir.filePath("missing.png")));
  EXPECT_TRUE(button.sizeToContent());
  EXPECT_EQ(button.size(), QSize(20, 12));
  button.setDown(true);
  EXPECT_EQ(paintedColour(button), kNormal);
}

class CCheckListBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list.resize(200, 150);
    list.addItem("Zeta", 7);
    list.addItem("Alpha", 8);
    list.addItem("Mid", 9);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  }

  void clickAt(QPoint point) { QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, point); }
  void clickCheckBox(int row) { clickAt(list.checkBoxRect(row).center()); }
  void clickText(int row) {
    const QRect item = list.visualItemRect(list.item(row));
    clickAt(QPoint(item.right() - 10, item.center().y()));
  }

  CCheckListBox list{1030};
};

TEST_F(CCheckListBoxTest, KeepsItemsInInsertionOrderWithTheirData) {
  ASSERT_EQ(list.count(), 3);
  EXPECT_EQ(list.text(0), "Zeta");
  EXPECT_EQ(list.text(1), "Alpha");
  EXPECT_EQ(list.itemData(2).toInt(), 9);
  EXPECT_FALSE(list.isChecked(0));
  EXPECT_EQ(list.objectName(), "1030");
  // Out-of-range indexes neither crash nor invent items.
  EXPECT_EQ(list.text(3), QString());
  EXPECT_FALSE(list.itemData(-1).isValid());
  list.setChecked(5, true);
  EXPECT_FALSE(list.isChecked(5));
  list.clear();
  EXPECT_EQ(list.count(), 0);
}

TEST_F(CCheckListBoxTest, TicksOnlyByAClickOnTheCheckBox) {
  QSignalSpy checks(&list, &CCheckListBox::checkChanged);
  QSignalSpy selections(&list, &CCheckListBox::selectionChangedByUser);

  clickText(1);
  EXPECT_FALSE(list.isChecked(1));
  EXPECT_EQ(list.currentRow(), 1);
  EXPECT_EQ(checks.count(), 0);

  clickCheckBox(1);
  EXPECT_TRUE(list.isChecked(1));
  clickCheckBox(2);
  EXPECT_TRUE(list.isChecked(2));
  clickCheckBox(1);
  EXPECT_FALSE(list.isChecked(1));
  ASSERT_EQ(checks.count(), 3);
  EXPECT_EQ(checks.at(0), (QList<QVariant>{1, true}));
  EXPECT_EQ(checks.at(1), (QList<QVariant>{2, true}));
  EXPECT_EQ(checks.at(2), (QList<QVariant>{1, false}));

  // Every click reports the selection, the already selected item's included.
  ASSERT_EQ(selections.count(), 4);
  EXPECT_EQ(selections.at(3).at(0).toInt(), 1);

  list.setFocus();
  QTest::keyClick(&list, Qt::Key_Space);
  EXPECT_FALSE(list.isChecked(1));
  EXPECT_EQ(checks.count(), 3);
}

TEST_F(CCheckListBoxTest, SelectionNoticeComesAfterTheClicksCheck) {
  // A handler that reads the checks on selection change must see the click's tick.
  std::vector<bool> seen;
  QObject::connect(&list, &CCheckListBox::selectionChangedByUser,
                   [&](int row) { seen.push_back(list.isChecked(row)); });
  clickCheckBox(0);
  clickCheckBox(0);
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(CCheckListBoxTest, ProgrammaticChangesAreNotReportedAsTheUsers) {
  QSignalSpy checks(&list, &CCheckListBox::checkChanged);
  QSignalSpy selections(&list, &CCheckListBox::selectionChangedByUser);
  list.setChecked(0, true);
  list.setCurrentRow(2);
  EXPECT_TRUE(list.isChecked(0));
  EXPECT_EQ(checks.count(), 0);
  EXPECT_EQ(selections.count(), 0);

  list.setFocus();
  QTest::keyClick(&list, Qt::Key_Up);
  ASSERT_EQ(selections.count(), 1);
  EXPECT_EQ(selections.at(0).at(0).toInt(), 1);
}

}  // namespace
