#pragma once

#include <QString>
#include <QUrl>
#include <functional>

// The addresses the About box shows and the one door through which the program opens a link
// (a mail address, a web page, the help file). Main thread only.

// Build-time texts; the build may override each one with a -D definition of the same name.
#ifndef QUARRIX_SUPPORT_EMAIL
#define QUARRIX_SUPPORT_EMAIL "support@example.com"
#endif
#ifndef QUARRIX_MAKER_URL
#define QUARRIX_MAKER_URL "https://www.example.com/"
#endif
#ifndef QUARRIX_PRODUCT_URL
#define QUARRIX_PRODUCT_URL "https://www.example.com/quarrix/"
#endif
#ifndef QUARRIX_NOTICE
#define QUARRIX_NOTICE "\u00a9 Quarrix developers"
#endif
#ifndef QUARRIX_VERSION_TEXT
#define QUARRIX_VERSION_TEXT "4.0.1.6"
#endif

namespace wizard {

// Address for support mail, shown in the About box and opened as a "mailto:" link.
inline constexpr const char* kSupportEmail = QUARRIX_SUPPORT_EMAIL;
// The maker's main web address.
inline constexpr const char* kMakerUrl = QUARRIX_MAKER_URL;
// The product's own web page.
inline constexpr const char* kProductUrl = QUARRIX_PRODUCT_URL;
// The maker's notice line (copyright holder).
inline constexpr const char* kNotice = QUARRIX_NOTICE;
// The program's version as the About box shows it.
inline constexpr const char* kVersionText = QUARRIX_VERSION_TEXT;

// Where the help file is for a program whose executable is in `programFolder`: beside the
// executable (a build tree, or a folder the program was copied into), else in the installed
// data folder `programFolder/../share/quarrix/`. When neither holds it, the path beside the
// executable, so that the desktop's handler reports the missing file.
QString helpFilePath(const QString& programFolder);

// Opens a URL with the desktop's handler; returns whether the desktop accepted it.
using UrlOpener = std::function<bool(const QUrl&)>;

// Opens `url` through the current opener (QDesktopServices::openUrl unless a test replaced
// it). Never blocks on the opened program.
bool openUrl(const QUrl& url);

// Replaces the opener for its own lifetime and puts the previous one back when destroyed,
// so that a test can see every URL the program tries to open. Not nestable across threads.
class ScopedUrlOpener {
 public:
  explicit ScopedUrlOpener(UrlOpener opener);
  ~ScopedUrlOpener();
  ScopedUrlOpener(const ScopedUrlOpener&) = delete;
  ScopedUrlOpener& operator=(const ScopedUrlOpener&) = delete;

 private:
  UrlOpener m_previous;
};

}  // namespace wizard
