// The windows in the user's language: the catalogues chosen at start, and the
// translation of the texts the core hands to the windows in English.
#pragma once

#include <string>

#include <QLocale>
#include <QString>

namespace tsx {

/// Loads the program's catalogue and Qt's own for the first of the locale's
/// interface languages that has one, and installs both; English, the
/// language the texts are written in, ends the search. Returns the language
/// loaded ("de"), or an empty string when the program stays in English.
QString installTranslations(const QLocale& locale = QLocale::system());

/// A text of the core in the user's language. Each line is translated on its
/// own; a line made from a marked printf-style format is matched against the
/// formats, the format is translated and the values are put back in. A line
/// the catalogues do not know, or parts of it joined by ": " (a file name, a
/// library's own words), stay as they are.
QString coreText(const QString& english);
QString coreText(const std::string& english);
QString coreText(const char* english);

}  // namespace tsx
