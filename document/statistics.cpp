/*
 * Turns a placement into the lines of the usage statistic and of the match and colour figures, and
 * writes text files. countUsage walks the clamped grid once. usageStatistics checks each counted
 * index against the picture paths before naming it, and sums the total. The figure lines are
 * formatted with snprintf into fixed buffers.
 */
#include "document/statistics.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "raster/byte_io.h"
#include "raster/errors.h"
#include "document/image_list.h"
#include "raster/translatable.h"

namespace tsx {

std::vector<UsageEntry> countUsage(const MosaicSettings& settings, const PlacementGrid& grid)
{
    // the table only has 800 × 800 cells, whatever the settings claim
    const int rows = std::clamp(settings.rows, 0, kGridSide);
    const int cols = std::clamp(settings.cols, 0, kGridSide);
    std::vector<UsageEntry> entries;
    // Maps a picture index to its slot in entries, so the list keeps first-met order while each
    // cell is counted with one lookup: indexes 5, 2, 5 in reading order give {5, 2} then {2, 1}.
    std::unordered_map<int32_t, size_t> position;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const int32_t index = grid.at(c, r).imageIndex;
            const auto [it, fresh] = position.try_emplace(index, entries.size());
            if (fresh)
                entries.push_back(UsageEntry{index, 1});
            else
                ++entries[it->second].count;
        }
    }
    return entries;
}

UsageStatistics usageStatistics(const MosaicSettings& settings, const PlacementGrid& grid,
                                const std::vector<std::string>& paths)
{
    UsageStatistics out;
    if (settings.selfMosaic) {
        // A self-mosaic gets only the message and no lines.
        out.outcome = UsageStatistics::Outcome::SelfMosaic;
        out.message = kSelfMosaicStatsMessage;
        return out;
    }
    const std::vector<UsageEntry> entries = countUsage(settings, grid);
    // One header line and one total line are added besides an entry per picture.
    out.lines.reserve(entries.size() + 2);
    // The header shows the settings' rows and columns as given, not the clamped counts that were
    // walked.
    out.lines.push_back(formatMessage(TSX_TRANSLATE_NOOP("Core", "Vertical Cell Count: %d  Horizontal Cell Count: %d"),
                                      settings.rows, settings.cols));
    long long total = 0;
    for (const UsageEntry& e : entries) {
        // countUsage counts negative indexes too, and they are caught here; the lines built so far
        // are kept and the total is left out.
        if (e.imageIndex < 0 || size_t(e.imageIndex) >= paths.size()) {
            out.outcome = UsageStatistics::Outcome::IndexOutOfBounds;
            out.message = formatMessage(msg::kListIndex, e.imageIndex);
            return out;
        }
        out.lines.push_back(formatMessage(TSX_TRANSLATE_NOOP("Core", "%s Used time : %lld"),
                                          paths[size_t(e.imageIndex)].c_str(), (long long)e.count));
        total += e.count;
    }
    out.lines.push_back(formatMessage(TSX_TRANSLATE_NOOP("Core", "Total Cell Count: %lld"), total));
    return out;
}

std::string textFileBytes(const std::string& text)
{
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    // Splitting and joining again gives every line the same ending, whatever mix of endings the
    // text had.
    return joinTextLines(splitTextLines(std::span<const uint8_t>(data, text.size())));
}

void saveTextFile(const std::string& fileName, const std::string& text)
{
    // The bytes are built before the writer is made, so a failure there touches no file.
    const std::string bytes = textFileBytes(text);
    AtomicFileWriter writer(fileName);
    writer.write(bytes.data(), bytes.size());
    writer.commit();
}

std::vector<std::string> matchFigureLines(const MatchFigures& match, const Fidelity* fidelity)
{
    std::vector<std::string> lines;
    char text[160];
    std::snprintf(text, sizeof text, TSX_TRANSLATE_NOOP("Core", "Match distance: mean %.1f, worst %d (of 765)"), match.meanDistance,
                  match.worstDistance);
    lines.emplace_back(text);
    std::snprintf(text, sizeof text, TSX_TRANSLATE_NOOP("Core", "Rows: first tenth mean %.1f, last tenth mean %.1f"), match.firstTenthMean,
                  match.lastTenthMean);
    lines.emplace_back(text);
    lines.push_back(formatMessage(TSX_TRANSLATE_NOOP("Core", "Pictures used: %lld"), (long long)match.distinctPictures));
    // A closestCopies of 0 takes the second form, which says copies are more than kCopySearchCells
    // apart.
    if (match.closestCopies > 0)
        std::snprintf(text, sizeof text,
                      TSX_TRANSLATE_NOOP("Core", "Closest copies: %d cells apart; %.1f %% of cells have a copy within %d"),
                      match.closestCopies, 100.0 * match.nearCopyShare, kNearCopyCells - 1);
    else
        std::snprintf(text, sizeof text, TSX_TRANSLATE_NOOP("Core", "Closest copies: more than %d cells apart"),
                      kCopySearchCells);
    lines.emplace_back(text);
    // A null fidelity, when none was measured, leaves the fidelity line out.
    if (fidelity) {
        std::snprintf(text, sizeof text,
                      TSX_TRANSLATE_NOOP("Core", "Fidelity: SSIM %.3f at %d px a cell, PSNR %.2f dB at 1 px a cell"),
                      fidelity->ssim, fidelity->pixelsPerCell, fidelity->psnr);
        lines.emplace_back(text);
    }
    return lines;
}

std::string colourGapLine(const ColourGap& gap)
{
    char text[120];
    // Each component is shown twice, as two hex digits and in decimal: 255, 128, 0 give "#FF8000
    // red 255, green 128, blue 0".
    std::snprintf(text, sizeof text,
                  TSX_TRANSLATE_NOOP("Core", "#%02X%02X%02X  red %d, green %d, blue %d: better for %d of %d cells"), gap.red,
                  gap.green, gap.blue, gap.red, gap.green, gap.blue, gap.improves, gap.cells);
    return text;
}

}  // namespace tsx
