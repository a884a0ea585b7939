// The product's name and version and the maker's contacts, as the window caption, the
// status bar and the About box show them. The maker is fictional: every address lies under
// example.com, and no QQ or telephone number begins with a digit that any real one can.
#pragma once

#include <QString>

namespace mirevant {

// The application title: the program's name on the task bar and the caption of error boxes.
inline const QString kApplicationTitle = QStringLiteral("『Quillmere』V2.1");

inline const QString kMakerWebAddress = QStringLiteral("http://www.quillmere.example.com");
inline const QString kMakerSecondWebAddress = QStringLiteral("http://mail.quillmere.example.com");
inline const QString kMakerDownloadAddress = QStringLiteral("http://download.quillmere.example.com/mirevant/");
inline const QString kSupportMailAddress = QStringLiteral("mailto:support@quillmere.example.com");
// QQ numbers start at 10000, so a number with a leading 0 belongs to nobody; likewise no
// Beijing line number begins with 0.
inline const QString kSupportQq = QStringLiteral("0100000");
inline const QString kSecondSupportQq = QStringLiteral("0100001");
inline const QString kSupportPhone = QStringLiteral("010-00000000");

// The web address a new hyperlink label holds until it is given its own.
inline const QString kHyperLinkAuthorAddress = QStringLiteral("http://www.cwhyperlink.example.com");

}  // namespace mirevant
