#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

#include "wizard/about_dlg.h"
#include "wizard/links.h"
#include "wizard/look.h"
#include "wizard/wait_dialogs.h"

namespace {

QPoint screenOrigin() { return QGuiApplication::primaryScreen()->geometry().topLeft(); }

// A label keeps the layout's place and height, shows its whole text and stays inside its
// window; it may be wider than the layout drew it when the face needs the room.
void expectPlacedAndUnclipped(const QLabel& label, QRect layoutRect) {
  EXPECT_EQ(label.pos(), layoutRect.topLeft());
  EXPECT_EQ(label.height(), layoutRect.height());
  EXPECT_GE(label.width(), layoutRect.width());
  EXPECT_LE(QFontMetrics(label.font()).horizontalAdvance(label.text()), label.width());
  EXPECT_LE(label.geometry().right(), label.parentWidget()->width() - 1);
}

struct WaitCase {
  const char* name;
  std::function<std::unique_ptr<WaitDialog>(QWidget*)> make;
  int labelId;
  QString text;
  QSize size;
  QRect labelRect;
  QPoint position;
};

std::vector<WaitCase> waitCases() {
  return {
      {"CNextBDialog", [](QWidget* owner) { return std::make_unique<CNextBDialog>(owner); }, 1031,
       QString::fromUtf8("Establishing connection with database please wait\u2026"), QSize(270, 42),
       QRect(9, 16, 257, 13), QPoint(550, 450)},
      {"CConvertDlg", [](QWidget* owner) { return std::make_unique<CConvertDlg>(owner); }, 1032,
       QString::fromUtf8("Calculating database parameters please wait\u2026"), QSize(255, 42),
       QRect(14, 11, 225, 13), QPoint(470, 410)},
  };
}

TEST(WaitDialogs, ShowTheirTextAtTheirSizeAndPlace) {
  for (const WaitCase& c : waitCases()) {
    SCOPED_TRACE(c.name);
    QWidget owner;
    owner.show();
    auto dialog = c.make(&owner);
    auto* label = qobject_cast<QLabel*>(dialog->control(c.labelId));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), c.text);
    EXPECT_EQ(label->text().size(), c.text.size());  // one ellipsis character, not three dots
    expectPlacedAndUnclipped(*label, c.labelRect);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_EQ(dialog->palette().color(QPalette::Window), wizard::PanelColour());

    EXPECT_FALSE(dialog->isModal());

    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    EXPECT_EQ(dialog->size(), c.size);
    EXPECT_EQ(dialog->pos(), screenOrigin() + c.position);
    // Moved elsewhere while hidden, it comes back to its place when shown again.
    dialog->hide();
    dialog->move(screenOrigin() + QPoint(3, 3));
    dialog->show();
    EXPECT_EQ(dialog->pos(), screenOrigin() + c.position);
  }
}

TEST(WaitDialogs, EnterAndEscapeOnlyHide) {
  for (const WaitCase& c : waitCases()) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
      SCOPED_TRACE(std::string(c.name) + " key " + std::to_string(key));
      QWidget owner;
      owner.show();
      QPointer<WaitDialog> dialog = c.make(&owner).release();
      dialog->show();
      QTest::keyClick(dialog, key);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      ASSERT_FALSE(dialog.isNull());
      EXPECT_FALSE(dialog->isVisible());
      dialog->show();
      EXPECT_TRUE(dialog->isVisible());
    }
  }
}

QLabel* labelWithText(const QDialog& dialog, const QString& text) {
  for (QLabel* label : dialog.findChildren<QLabel*>())
    if (label->text() == text) return label;
  return nullptr;
}

TEST(CAboutDlg, ShowsItsTextsWhereTheLayoutPutsThem) {
  CAboutDlg about;
  EXPECT_EQ(about.windowTitle(), "Quarrix");
  EXPECT_TRUE(about.isModal());
  EXPECT_EQ(about.size(), wizard::dialogRect(0, 0, 279, 90).size());
  EXPECT_EQ(about.palette().color(QPalette::Window), wizard::PanelColour());

  struct Expected {
    QString text;
    QRect units;
    int id;
  };
  const Expected texts[] = {
      {"Quarrix", {93, 12, 180, 8}, 0},
      {"Version : 4.0.1.6", {122, 22, 56, 8}, 0},
      {QString::fromUtf8(wizard::kNotice), {115, 33, 83, 8}, 0},
      {"Email:", {93, 47, 20, 8}, 0},
      {QString::fromUtf8(wizard::kSupportEmail), {115, 47, 92, 8}, 1031},
      {QString::fromUtf8(wizard::kMakerUrl), {93, 58, 102, 8}, 1032},
      {QString::fromUtf8(wizard::kProductUrl), {93, 67, 120, 8}, 1033},
  };
  for (const Expected& e : texts) {
    SCOPED_TRACE(e.text.toStdString());
    QLabel* label = labelWithText(about, e.text);
    ASSERT_NE(label, nullptr);
    const QRect rect =
        wizard::dialogRect(e.units.x(), e.units.y(), e.units.width(), e.units.height());
    expectPlacedAndUnclipped(*label, rect);
    if (e.id != 0) {
      EXPECT_EQ(about.control(e.id), label);
      EXPECT_EQ(label->palette().color(QPalette::WindowText), wizard::AccentColour());
    }
  }

  auto* ok = qobject_cast<QPushButton*>(about.control(CAboutDlg::kOkId));
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text(), "OK");
  EXPECT_TRUE(ok->isDefault());
  EXPECT_EQ(ok->geometry(), wizard::dialogRect(222, 73, 50, 14));

  // The logo sits in its frame whether or not the image resource is linked in.
  QLabel* logo = labelWithText(about, QString());
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->geometry(), wizard::dialogRect(5, 2, 65, 60));
}

TEST(CAboutDlg, WidenedLabelsDoNotCoverTheirNeighbours) {
  CAboutDlg about;
  const QList<QWidget*> controls = about.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (qsizetype i = 0; i < controls.size(); ++i) {
    for (qsizetype j = i + 1; j < controls.size(); ++j) {
      EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
          << controls[i]->geometry().x() << "," << controls[i]->geometry().y() << " and "
          << controls[j]->geometry().x() << "," << controls[j]->geometry().y();
    }
  }
}

TEST(CAboutDlg, ShowsTheHandCursorOverTheLinksOnly) {
  CAboutDlg about;
  for (QWidget* child : about.findChildren<QWidget*>()) {
    const int id = child->objectName().toInt();
    const bool isLink = id >= CAboutDlg::kEmailLinkId && id <= CAboutDlg::kProductLinkId;
    SCOPED_TRACE(child->objectName().toStdString());
    EXPECT_EQ(child->testAttribute(Qt::WA_SetCursor), isLink);
    if (isLink) {
      EXPECT_EQ(child->cursor().shape(), Qt::PointingHandCursor);
    }
  }
  EXPECT_FALSE(about.testAttribute(Qt::WA_SetCursor));
}

TEST(CAboutDlg, LinksOpenTheirAddressAndLeaveTheBoxOpen) {
  std::vector<QUrl> opened;
  wizard::ScopedUrlOpener seam([&](const QUrl& url) {
    opened.push_back(url);
    return true;
  });
  CAboutDlg about;
  about.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
  for (int id : {CAboutDlg::kEmailLinkId, CAboutDlg::kMakerLinkId, CAboutDlg::kProductLinkId})
    QTest::mouseClick(about.control(id), Qt::LeftButton, {}, QPoint(3, 3));
  // Clicks elsewhere open nothing.
  QTest::mouseClick(labelWithText(about, "Email:"), Qt::LeftButton, {}, QPoint(3, 3));
  QTest::mouseClick(&about, Qt::LeftButton, {}, QPoint(2, 140));

  EXPECT_EQ(opened,
            (std::vector<QUrl>{QUrl("mailto:support@example.com"), QUrl("https://www.example.com/"),
                               QUrl("https://www.example.com/quarrix/")}));
  EXPECT_TRUE(about.isVisible());
}

TEST(CAboutDlg, OkEnterAndEscapeCloseIt) {
  const std::function<void(CAboutDlg&)> closers[] = {
      [](CAboutDlg& about) { QTest::mouseClick(about.control(CAboutDlg::kOkId), Qt::LeftButton); },
      [](CAboutDlg& about) { QTest::keyClick(&about, Qt::Key_Return); },
      [](CAboutDlg& about) { QTest::keyClick(&about, Qt::Key_Enter); },
      [](CAboutDlg& about) { QTest::keyClick(&about, Qt::Key_Escape); },
  };
  for (const auto& close : closers) {
    CAboutDlg about;
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    close(about);
    EXPECT_FALSE(about.isVisible());
  }
}

}  // namespace
