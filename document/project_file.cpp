/*
 * Turns a mosaic job into the bytes of a project file and back. buildProjectImage lays out the
 * settings block, the picture paths as text lines, the working signatures, the placement table
 * and, when there are marks, a framed and CRC-checked marks block. Loading runs in two steps:
 * readProjectFile and parseProject check and parse into a ProjectContents without touching the
 * job, and only then does the noexcept commitProject move the contents in. A refused file
 * therefore leaves the job as it was. sizeMosaicForProject then gives the mosaic raster the loaded
 * size.
 */
#include "document/project_file.h"

#include <zlib.h>

#include "raster/byte_io.h"
#include "raster/errors.h"
#include "document/mosaic_size.h"
#include "document/wizard_defaults.h"
#include "raster/translatable.h"

namespace tsx {

namespace {

// Every refusal of a malformed file goes through here, so readProjectFile can catch
// EInvalidProject alone and put the file name in front of it.
[[noreturn]] void refuse(const std::string& why)
{
    throw EInvalidProject(formatMessage(TSX_TRANSLATE_NOOP("Core", "This is not a valid project file: %s."), why.c_str()));
}

// Inclusive at both ends: within(255, -255, 255) holds, within(256, -255, 255) does not.
bool within(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

bool within(int32_t v, const SettingRange& range) { return within(v, range.minimum, range.maximum); }

// Values the renderer and the wizard rely on. A file our program wrote
// always passes: its grid is one the wizard and the batch tool allow, and
// anything else (a 1-pixel cell, 900 rows) is an edited or foreign file
// that would render nonsense, divide by zero or index past the table.
void checkSettings(const MosaicSettings& s, ProjectSizeLimit limit)
{
    const WizardDefaults& d = kWizardDefaults;
    // A job saved before any size was chosen has all four fields at zero; it skips the grid
    // checks, but its source offsets are still checked.
    const bool emptyJob = s.rows == 0 && s.cols == 0 && s.mosaicWidth == 0 && s.mosaicHeight == 0;
    if (!emptyJob) {
        if (!within(s.rows, d.rows) || !within(s.cols, d.cols))
            refuse(formatMessage(TSX_TRANSLATE_NOOP("Core", "the number of rows or columns lies outside %d to %d (it has %d rows, %d columns)"),
                                 d.rows.minimum, d.rows.maximum, int(s.rows), int(s.cols)));
        if (!within(s.cellWidth, d.cellWidth) || !within(s.cellHeight, d.cellHeight))
            refuse(formatMessage(TSX_TRANSLATE_NOOP("Core", "the cell size lies outside %d to %d pixels (its cells are %d x %d)"),
                                 d.cellWidth.minimum, d.cellWidth.maximum, int(s.cellWidth), int(s.cellHeight)));
        // The mosaic must be exactly its cells: 40 columns of 25-pixel cells need a width of 1000,
        // and any other width is refused.
        if (s.mosaicWidth != s.cols * s.cellWidth || s.mosaicHeight != s.rows * s.cellHeight)
            refuse(TSX_TRANSLATE_NOOP("Core", "the mosaic size does not match its cells"));
        // Only a mosaic held whole in the window is bound by the disk ceiling; a Streamed load
        // skips this check.
        if (limit == ProjectSizeLimit::Window && exceedsDiskLimit(diskSpaceMB(s.mosaicWidth, s.mosaicHeight)))
            refuse(TSX_TRANSLATE_NOOP("Core", "the mosaic is larger than 1200 MB"));
    }
    if (!within(s.sourceRedAdjust, -255, 255) || !within(s.sourceGreenAdjust, -255, 255) ||
        !within(s.sourceBlueAdjust, -255, 255))
        refuse(TSX_TRANSLATE_NOOP("Core", "a colour offset of the source lies outside -255 to 255"));
}

void checkPlacement(const MosaicSettings& s, const PlacementGrid& grid)
{
    // Walks only the rows × cols cells the settings use, which checkSettings has already bounded.
    for (int c = 0; c < s.cols; ++c) {
        for (int r = 0; r < s.rows; ++r) {
            const CellPlacement& p = grid.at(c, r);
            if (!within(p.redOffset, -255, 255) || !within(p.greenOffset, -255, 255) ||
                !within(p.blueOffset, -255, 255))
                refuse(TSX_TRANSLATE_NOOP("Core", "a cell's colour offset lies outside -255 to 255"));
        }
    }
}

constexpr char kMarksTag[8] = { 'T', 'S', 'X', 'M', 'A', 'R', 'K', 'S' };
// 16 bytes of framing around the payload: the 8-byte tag and a 32-bit length before it, and a
// 32-bit CRC after it.
constexpr size_t kMarksFrameBytes = sizeof kMarksTag + 4 + 4;  // tag, length, CRC

uint32_t crcOf(std::span<const uint8_t> bytes)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most 4 GB at a time; the block is far smaller
    crc = crc32(crc, bytes.data(), uInt(bytes.size()));
    return uint32_t(crc);
}

}  // namespace

std::vector<uint8_t> cellMarksBlock(const CellMarks& marks)
{
    // The payload holds a 32-bit count of locked cells, each as a 16-bit column then row, then a
    // 32-bit count of excluded picture indices, each a signed 32-bit value, all little-endian.
    // With 2 locks and 1 exclusion the payload is 4 + 8 + 4 + 4 = 20 bytes and the block 36.
    std::vector<uint8_t> payload;
    ByteWriter w(payload);
    w.u32le(uint32_t(marks.locked.size()));
    for (const CellRef& cell : marks.locked) {
        w.u16le(uint16_t(cell.col));
        w.u16le(uint16_t(cell.row));
    }
    w.u32le(uint32_t(marks.excluded.size()));
    for (int32_t index : marks.excluded)
        w.i32le(index);

    std::vector<uint8_t> block;
    ByteWriter b(block);
    b.bytes(kMarksTag, sizeof kMarksTag);
    b.u32le(uint32_t(payload.size()));
    b.bytes(payload.data(), payload.size());
    b.u32le(crcOf(payload));
    return block;
}

CellMarks readCellMarksBlock(std::span<const uint8_t> bytes, const MosaicSettings& s, size_t pathCount)
{
    // A block of any other shape yields empty marks rather than an error, so a damaged or foreign
    // tail never stops a project from loading.
    if (bytes.size() < kMarksFrameBytes || !std::equal(kMarksTag, kMarksTag + sizeof kMarksTag, bytes.begin()))
        return {};
    try {
        ByteReader r(bytes);
        r.skip(sizeof kMarksTag);
        const uint32_t length = r.u32le();
        // The length must reach exactly to a CRC at the very end of bytes, so both trailing bytes
        // and a cut block are rejected.
        if (length != bytes.size() - kMarksFrameBytes)
            return {};
        const std::span<const uint8_t> payload = r.take(length);
        if (r.u32le() != crcOf(payload))
            return {};
        ByteReader p(payload);
        CellMarks marks;
        const uint32_t locks = p.u32le();
        // Bounds the count by the bytes left before looping, so a huge count from a damaged block
        // fails here instead of running long.
        if (locks > p.remaining() / 4)
            return {};
        for (uint32_t k = 0; k < locks; ++k) {
            // Braced initialisation evaluates its elements left to right, so the column is read
            // before the row.
            const CellRef cell{ p.u16le(), p.u16le() };
            if (cell.col >= s.cols || cell.row >= s.rows)
                return {};
            marks.locked.insert(cell);
        }
        const uint32_t excluded = p.u32le();
        // The exclusions must fill the rest of the payload exactly, with no partial entry left
        // over.
        if (excluded != p.remaining() / 4 || p.remaining() % 4 != 0)
            return {};
        for (uint32_t k = 0; k < excluded; ++k) {
            const int32_t index = p.i32le();
            // An index outside 0 to pathCount - 1 drops all marks, not just that entry.
            if (index < 0 || size_t(index) >= pathCount)
                return {};
            marks.excluded.insert(index);
        }
        return marks;
    } catch (const EReadError&) {
        return {};
    }
}

std::vector<uint8_t> buildProjectImage(MosaicJob& job, const ImageList& list, const CellMarks& marks)
{
    // Runs before the saved lengths are set, so a refused path leaves the job unchanged.
    checkNamesKeepLines(list.paths());
    const std::string text = joinTextLines(list.paths());
    // Both lengths are stored as int32_t in the settings block, so anything larger cannot be
    // recorded.
    if (text.size() > size_t(INT32_MAX) || job.workingSignatures.size() > size_t(INT32_MAX))
        throw EWriteError(msg::kStreamWrite);
    // The lengths go into the settings before writeTo, so the settings block written first tells
    // parseProject where each later block ends.
    job.settings.savedSignatureBytes = int32_t(job.workingSignatures.size());
    job.settings.savedFileListBytes = int32_t(text.size());

    // The fixed part covers the settings and the placement table, so after the two variable blocks
    // are copied in, the table fills the last kPlacementGridBytes.
    std::vector<uint8_t> image(kProjectFixedBytes + text.size() + job.workingSignatures.size());
    uint8_t* p = image.data();
    job.settings.writeTo(p);
    p += kSettingsBytes;
    std::copy(text.begin(), text.end(), p);
    p += text.size();
    std::copy(job.workingSignatures.begin(), job.workingSignatures.end(), p);
    p += job.workingSignatures.size();
    job.placementGrid.writeTo(p);
    if (!marks.empty()) {
        const std::vector<uint8_t> block = cellMarksBlock(marks);
        image.insert(image.end(), block.begin(), block.end());
    }
    return image;
}

void writeProjectImage(const std::string& fileName, const std::vector<uint8_t>& image)
{
    writeWholeFile(fileName, image);
}

void saveProject(const std::string& fileName, MosaicJob& job, const ImageList& list, const CellMarks& marks)
{
    writeProjectImage(fileName, buildProjectImage(job, list, marks));
}

ProjectContents parseProject(std::span<const uint8_t> bytes, ProjectSizeLimit limit)
{
    // The lengths of the later blocks live in the settings block, so it must be read whole before
    // anything else can be checked.
    if (bytes.size() < kSettingsBytes)
        refuse(TSX_TRANSLATE_NOOP("Core", "the file is too short for its settings"));
    ProjectContents out;
    out.settings = MosaicSettings::readFrom(bytes.data());
    const int32_t fileListBytes = out.settings.savedFileListBytes;
    const int32_t signatureBytes = out.settings.savedSignatureBytes;
    // Negative lengths are refused before the size_t conversion below, where they would become
    // huge.
    if (fileListBytes < 0 || signatureBytes < 0)
        refuse(TSX_TRANSLATE_NOOP("Core", "a block length is negative"));
    // For example, 300 bytes of paths and 1000 of signatures need kProjectFixedBytes + 1300 bytes;
    // anything past that is left for the marks block.
    const size_t needed = kProjectFixedBytes + size_t(fileListBytes) + size_t(signatureBytes);
    if (bytes.size() < needed)
        refuse(TSX_TRANSLATE_NOOP("Core", "the file ends before its last block"));
    // Settings are checked before the placement table is read, since checkPlacement walks the grid
    // these bounds keep in range.
    checkSettings(out.settings, limit);

    ByteReader r(bytes);
    r.skip(kSettingsBytes);
    out.paths = splitTextLines(r.take(size_t(fileListBytes)));
    const std::span<const uint8_t> sigs = r.take(size_t(signatureBytes));
    out.workingSignatures.assign(sigs.begin(), sigs.end());
    out.placementGrid = std::make_unique<PlacementGrid>();
    out.placementGrid->readFrom(r.take(kPlacementGridBytes).data());
    checkPlacement(out.settings, *out.placementGrid);
    // Whatever follows the table, even nothing, is handed over; it yields marks only if it is a
    // valid block that fits this grid and path count.
    out.marks = readCellMarksBlock(r.rest(), out.settings, out.paths.size());
    return out;
}

void commitProject(ProjectContents&& contents, MosaicJob& job, ImageList& list) noexcept
{
    job.settings = contents.settings;
    list.replacePaths(std::move(contents.paths));
    job.workingSignatures.swap(contents.workingSignatures);
    // Contents without a table keep the job's current one.
    if (contents.placementGrid)
        std::swap(job.placementGrid, *contents.placementGrid);
    // no file keeps a placement's detail colours, its order or its copy
    // distance, so a loaded job is edited by mean colour in row order, with
    // the described rules alone, whichever job the session held before
    job.placedDetail = {};
    job.placementOrder = PlacementOrder::Rows;
    job.minCopyDistance = 0;
}

ProjectContents readProjectFile(const std::string& fileName, ProjectSizeLimit limit)
{
    const std::vector<uint8_t> bytes = readWholeFile(fileName);
    ProjectContents contents;
    try {
        // The parse error is rethrown with the file name in front; errors from readWholeFile pass
        // through unchanged.
        contents = parseProject(bytes, limit);
    } catch (const EInvalidProject& e) {
        throw EInvalidProject(fileName + ": " + e.what());
    }
    // Relative paths are resolved beside the project file only after the whole file has been
    // accepted.
    resolveBesideListFile(contents.paths, fileName);
    return contents;
}

void loadProject(const std::string& fileName, MosaicJob& job, ImageList& list, ProjectSizeLimit limit)
{
    commitProject(readProjectFile(fileName, limit), job, list);
}

void sizeMosaicForProject(MosaicJob& job)
{
    const MosaicSettings& s = job.settings;
    TDIB& image = job.mosaicImage;
    // A raster already of the project's size at 24 bits keeps its pixels.
    if (image.Width() == s.mosaicWidth && image.Height() == s.mosaicHeight && image.BitCount() == 24)
        return;
    // released before the new pixels are taken, so the two never coexist
    image.MakeEmpty();
    // A job with no size is left with an empty raster.
    if (s.mosaicWidth > 0 && s.mosaicHeight > 0)
        image.Allocate(s.mosaicWidth, s.mosaicHeight, 24);
}

}  // namespace tsx
