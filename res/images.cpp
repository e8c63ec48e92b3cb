#include "res/images.h"

#include <algorithm>

namespace res {

QString imagePath(int id) { return QStringLiteral(":/images/%1.png").arg(id); }

QString iconPath(int side) {
  if (std::find(kIconSides.begin(), kIconSides.end(), side) == kIconSides.end())
    return QStringLiteral(":/images/icon.png");
  return QStringLiteral(":/images/icon_%1.png").arg(side);
}

}  // namespace res
