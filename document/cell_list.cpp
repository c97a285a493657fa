/*
 * Builds one CellRecord per grid cell from the job's settings, placement grid, flips and lock
 * marks, then writes the records as CSV text and saves it. cellRecords reads the placement grid by
 * (column, row), while flips come from a flat row-major vector. cellListCsv turns flips into words
 * through flipsInWords and quotes text fields through appendField.
 */
#include "document/cell_list.h"

#include <algorithm>
#include <cstdlib>

#include "raster/byte_io.h"

namespace tsx {

std::vector<CellRecord> cellRecords(const MosaicJob& job, const std::vector<std::string>& paths,
                                    const std::string& sourcePath, const CellMarks& marks)
{
    const MosaicSettings& s = job.settings;
    // Clamping to 0..kGridSide gives an empty list for negative counts and keeps larger counts
    // inside the grid.
    const int rows = std::clamp(s.rows, 0, kGridSide), cols = std::clamp(s.cols, 0, kGridSide);
    std::vector<CellRecord> out;
    out.reserve(size_t(rows) * size_t(cols));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const CellPlacement& p = job.placementGrid.at(c, r);
            CellRecord cell;
            cell.col = c;
            cell.row = r;
            // Position is index times cell size. For example, column 3 with 40-pixel cells starts
            // at x 120.
            cell.x = c * s.cellWidth;
            cell.y = r * s.cellHeight;
            cell.width = s.cellWidth;
            cell.height = s.cellHeight;
            // A self mosaic ignores imageIndex. A negative or out-of-range index leaves the path
            // empty.
            if (s.selfMosaic)
                cell.path = sourcePath;
            else if (p.imageIndex >= 0 && size_t(p.imageIndex) < paths.size())
                cell.path = paths[size_t(p.imageIndex)];
            // as the statistics measure it: offsets read from a file may be anything
            if (p.occupied && !s.selfMosaic)
                cell.distance = int(std::min<long long>(
                    std::llabs(p.redOffset) + std::llabs(p.greenOffset) + std::llabs(p.blueOffset), 765));
            const size_t at = size_t(r) * size_t(cols) + size_t(c);
            // A cellFlips vector shorter than the grid reads as no flips.
            cell.flips = at < job.cellFlips.size() ? job.cellFlips[at] : 0;
            cell.locked = marks.locked.count(CellRef{c, r}) > 0;
            out.push_back(std::move(cell));
        }
    return out;
}

const char* flipsInWords(uint8_t flips)
{
    // Only the low two bits count: 1 is upside down and 2 is mirrored, so a value of 7 reads like
    // 3.
    switch (flips & 3) {
    case 1: return "upside down";
    case 2: return "mirrored";
    case 3: return "upside down, mirrored";
    default: return "none";
    }
}

namespace {

void appendField(std::string& out, const std::string& field)
{
    // For example, a"b is written as "a""b", while a field with none of these characters is
    // written unquoted.
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        out += field;
        return;
    }
    out += '"';
    for (char ch : field) {
        if (ch == '"')
            out += '"';
        out += ch;
    }
    out += '"';
}

}  // namespace

std::string cellListCsv(const std::vector<CellRecord>& cells)
{
    // The header's column order must match the order of the fields written below.
    std::string out = "column,row,x,y,width,height,picture,distance,flips,locked\r\n";
    for (const CellRecord& c : cells) {
        for (int v : {c.col, c.row, c.x, c.y, c.width, c.height})
            out += std::to_string(v) + ',';
        appendField(out, c.path);
        out += ',';
        // A distance of -1 leaves the field empty.
        if (c.distance >= 0)
            out += std::to_string(c.distance);
        out += ',';
        appendField(out, flipsInWords(c.flips));
        out += c.locked ? ",yes\r\n" : ",no\r\n";
    }
    return out;
}

void saveCellList(const std::string& fileName, const std::vector<CellRecord>& cells)
{
    const std::string text = cellListCsv(cells);
    writeWholeFile(fileName, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace tsx
