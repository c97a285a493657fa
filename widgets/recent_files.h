// The projects and ImageLists opened or saved last, newest first, kept
// between runs for the File menu's "Open Recent".
#pragma once

#include <QString>
#include <QStringList>

namespace tsx {

enum class RecentKind { Project, ImageList };

/// How many of each kind the menu keeps.
constexpr int kRecentFilesKept = 10;

/// The files of a kind, newest first.
QStringList recentFiles(RecentKind kind);
/// Puts a file at the top of its list; an older mention of it goes.
void addRecentFile(RecentKind kind, const QString& fileName);
/// Takes a file off its list (one that can no longer be opened).
void removeRecentFile(RecentKind kind, const QString& fileName);
/// Empties both lists.
void clearRecentFiles();

} // namespace tsx
