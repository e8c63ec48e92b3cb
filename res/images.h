#pragma once

#include <QString>
#include <array>

// Where the program's pictures live among the resources linked in with quarrix_res. The
// pictures are painted at build time; these are only their names. Any thread.
namespace res {

// First and last id of the numbered pictures: buttons, banner, big arrow and logos.
inline constexpr int kFirstImageId = 18;
inline constexpr int kLastImageId = 35;

// The sides, in pixels, the program's icon is drawn at for an icon theme.
inline constexpr std::array<int, 7> kIconSides = {16, 24, 32, 48, 64, 128, 256};

// ":/images/<id>.png" for a numbered picture (kFirstImageId..kLastImageId).
QString imagePath(int id);

// ":/images/icon_<side>.png" for one of kIconSides, or ":/images/icon.png" (256 px) for any
// other side.
QString iconPath(int side);

}  // namespace res
