#include "wizard/look.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>

namespace {

TEST(Look, DialogUnitsScaleToTheWindowSize) {
  // The wizard window is 418 x 324 units: 627 x 527 px, as wide as its banner.
  EXPECT_EQ(wizard::dialogRect(0, 0, 418, 324), QRect(0, 0, 627, 527));
  EXPECT_EQ(wizard::dialogRect(76, 137, 89, 14), QRect(114, 223, 134, 23));
}

TEST(Look, FontsResolveToAnInstalledFace) {
  // A missing face would fall back silently and break the layout's widths.
  EXPECT_EQ(QFontInfo(wizard::DialogFont()).family(), "Liberation Sans");
  EXPECT_TRUE(QFontInfo(wizard::HeadingFont()).bold());
  EXPECT_EQ(wizard::PanelColour(), QColor(240, 247, 255));
}

}  // namespace

namespace {

// The dialog font is chosen so that the longest labels fit the rectangles of the layout.
TEST(Look, LongestLabelsFitTheirLayoutWidths) {
  const QFontMetrics metrics(wizard::DialogFont());
  struct Label {
    const char* text;
    int widthUnits;
  };
  for (const Label& label :
       {Label{"Calculating database parameters please wait\u2026", 150},
        Label{"Establishing connection with database please wait\u2026", 171}, Label{"Email:", 20},
        Label{"Version : 4.0.1.6", 56}, Label{"Enter MySQL Destination Database Name:", 136},
        Label{"Total number of Worksheet(s) :", 102},
        Label{"Please wait..MS Excel conversion is in progress.", 154}}) {
    EXPECT_LE(metrics.horizontalAdvance(QString::fromUtf8(label.text)),
              wizard::dialogRect(0, 0, label.widthUnits, 8).width())
        << label.text;
  }
}

}  // namespace
