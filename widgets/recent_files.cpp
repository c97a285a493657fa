/*
 * Keeps two most-recent lists, projects and image lists, under separate keys of ProgramSettings.
 * Each list is newest first and capped at kRecentFilesKept. Every change reads the list, edits it
 * and writes it back. Stored paths are canonical, so one file gets one entry.
 */
#include "widgets/recent_files.h"

#include <QFileInfo>

#include "widgets/program_settings.h"

namespace tsx {

namespace {

QString keyOf(RecentKind kind)
{
    return kind == RecentKind::Project ? QStringLiteral("recent/projects")
                                       : QStringLiteral("recent/imageLists");
}

// one spelling per file, so a file opened by two paths is listed once
QString canonical(const QString& fileName)
{
    const QFileInfo info(fileName);
    const QString real = info.canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist, so the absolute path is stored
    // instead.
    return real.isEmpty() ? info.absoluteFilePath() : real;
}

} // namespace

QStringList recentFiles(RecentKind kind)
{
    QStringList files = ProgramSettings().value(keyOf(kind)).toStringList();
    files.removeAll(QString());
    // The cap also applies on read.
    return files.mid(0, kRecentFilesKept);
}

void addRecentFile(RecentKind kind, const QString& fileName)
{
    if (fileName.isEmpty())
        return;
    const QString file = canonical(fileName);
    QStringList files = recentFiles(kind);
    // Removing before prepending moves an entry to the top; adding b to [a, b, c] gives [b, a, c].
    files.removeAll(file);
    files.prepend(file);
    ProgramSettings().setValue(keyOf(kind), files.mid(0, kRecentFilesKept));
}

void removeRecentFile(RecentKind kind, const QString& fileName)
{
    QStringList files = recentFiles(kind);
    // Both spellings are removed because the caller may pass a path that is not canonical. The
    // settings are written only when something was removed.
    if (files.removeAll(fileName) + files.removeAll(canonical(fileName)) > 0)
        ProgramSettings().setValue(keyOf(kind), files);
}

void clearRecentFiles()
{
    ProgramSettings settings;
    settings.remove(keyOf(RecentKind::Project));
    settings.remove(keyOf(RecentKind::ImageList));
}

} // namespace tsx
