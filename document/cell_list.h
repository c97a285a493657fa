// What each cell of a placed mosaic shows, for the cell list a spreadsheet
// reads and for the web page's hover and search: where the cell lies, which
// picture fills it, how far that picture's colour lies from the cell's, how
// it was flipped and whether the user locked it.
#pragma once

#include <string>
#include <vector>

#include "engine/cell_edit.h"
#include "engine/mosaic_job.h"

namespace tsx {

struct CellRecord {
    int col = 0, row = 0;
    int x = 0, y = 0, width = 0, height = 0;  // in mosaic pixels
    std::string path;                         // empty when the cell names no known picture
    int distance = -1;                        // -1 when the cell holds no placed picture
    uint8_t flips = 0;                        // flipBits
    bool locked = false;
};

/// Every cell, row by row from the top, each row from the left. A self
/// mosaic's cells all show sourcePath.
std::vector<CellRecord> cellRecords(const MosaicJob& job, const std::vector<std::string>& paths,
                                    const std::string& sourcePath, const CellMarks& marks);

/// "none", "upside down", "mirrored" or "upside down, mirrored".
const char* flipsInWords(uint8_t flips);

/// The records as comma-separated values: a header line, then one line per
/// cell, fields quoted where they hold a comma, a quote or a line break,
/// lines ending in CR LF, UTF-8 as the paths are.
std::string cellListCsv(const std::vector<CellRecord>& cells);

/// Writes cellListCsv to fileName through a temporary file.
void saveCellList(const std::string& fileName, const std::vector<CellRecord>& cells);

}  // namespace tsx
