// The main window's exports for sharing a mosaic: the list of its cells and
// the zoomable web page.
#pragma once

#include <QtGlobal>

namespace tsx {

class TForm1;

inline constexpr const char* kCellListTitle = QT_TRANSLATE_NOOP("QObject", "Export Cell List");
inline constexpr const char* kCellListFilter = QT_TRANSLATE_NOOP("QObject", "Comma-Separated Values|*.csv");
inline constexpr const char* kNothingToExport = QT_TRANSLATE_NOOP("QObject", "There is no placed mosaic to export yet.");

/// Asks for a file and writes the list of the placed mosaic's cells to it.
void exportCellListFromWindow(TForm1& window);

}  // namespace tsx
