#include "wizard/links.h"

#include <QDesktopServices>
#include <utility>

namespace wizard {
namespace {

// A function-local static so that the default exists before any window is built.
UrlOpener& currentOpener() {
  static UrlOpener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  return opener;
}

}  // namespace

bool openUrl(const QUrl& url) {
  const UrlOpener& opener = currentOpener();
  return opener ? opener(url) : false;
}

ScopedUrlOpener::ScopedUrlOpener(UrlOpener opener)
    : m_previous(std::exchange(currentOpener(), std::move(opener))) {}

ScopedUrlOpener::~ScopedUrlOpener() { currentOpener() = std::move(m_previous); }

}  // namespace wizard
