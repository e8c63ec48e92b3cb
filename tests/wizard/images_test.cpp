#include "res/images.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

namespace {

double meanLightness(const QImage& image) {
  double sum = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) sum += image.pixelColor(x, y).lightness();
  return sum / (image.width() * image.height());
}

int maxSaturation(const QImage& image) {
  int most = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor colour = image.pixelColor(x, y);
      if (colour.alpha() > 0) most = std::max(most, colour.hsvSaturation());
    }
  return most;
}

TEST(Images, EveryPictureIsEmbeddedAtItsSize) {
  const struct {
    int id;
    QSize size;
  } cases[] = {
      {18, {70, 61}},  {19, {70, 61}}, {20, {70, 61}}, {21, {70, 61}}, {22, {70, 155}},
      {23, {627, 89}}, {24, {70, 61}}, {25, {70, 61}}, {26, {70, 61}}, {27, {70, 61}},
      {28, {70, 61}},  {29, {70, 61}}, {30, {70, 61}}, {31, {70, 61}}, {32, {70, 61}},
      {33, {73, 66}},  {34, {73, 66}}, {35, {97, 97}},
  };
  for (const auto& c : cases) EXPECT_EQ(QImage(res::imagePath(c.id)).size(), c.size) << c.id;
  for (int side : res::kIconSides)
    EXPECT_EQ(QImage(res::iconPath(side)).size(), QSize(side, side)) << side;
  EXPECT_EQ(QImage(res::iconPath(100)).size(), QSize(256, 256));
}

TEST(Images, PressedButtonsAreDarkerThanNormalOnes) {
  const std::pair<int, int> pairs[] = {{18, 19}, {20, 21}, {24, 25}, {26, 27},
                                       {29, 30}, {31, 32}, {33, 34}};
  for (const auto& [normal, pressed] : pairs) {
    const QImage up(res::imagePath(normal));
    const QImage down(res::imagePath(pressed));
    ASSERT_FALSE(up.isNull()) << normal;
    ASSERT_EQ(up.size(), down.size()) << normal;
    EXPECT_NE(up, down) << normal;
    EXPECT_LT(meanLightness(down), meanLightness(up) - 3) << normal;
  }
}

TEST(Images, GreyedConvertHasNoSaturatedColour) {
  // 64 of 255 leaves room for the pale blue plate, which the window background shares; the
  // live Convert must fail the same bound, or the check proves nothing.
  const QImage greyed(res::imagePath(28));
  ASSERT_FALSE(greyed.isNull());
  EXPECT_LT(maxSaturation(greyed), 64);
  EXPECT_GT(maxSaturation(QImage(res::imagePath(20))), 128);
}

}  // namespace
