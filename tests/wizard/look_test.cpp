#include "wizard/look.h"

#include <gtest/gtest.h>

#include <QFontInfo>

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
