// What the program keeps between runs: the files and folders used last and
// the places of its windows. The options of a mosaic are not among them;
// every control of the wizard starts at its built-in default.
#pragma once

#include <QSettings>
#include <QString>

namespace tsx {

/// The program's settings file of the user.
class ProgramSettings : public QSettings {
public:
    ProgramSettings()
        : QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tesserix"),
            QStringLiteral("Tesserix"))
    {
    }
};

} // namespace tsx
