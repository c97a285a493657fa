// Drawing a placed job, a band of cell rows at a time, into rasters the
// render owns; each band goes to the sink once its rows are final.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/mosaic_job.h"
#include "engine/random.h"
#include "engine/render_sink.h"

namespace tsx {

/// What a render reads besides the job: the ImageList's paths and the source
/// file, taken when the render is prepared, so no list the user may change
/// is read while it draws.
struct RenderSources {
    std::vector<std::string> imagePaths;
    std::string sourcePath;

    /// The path of ImageList entry index; raises EListError past the list.
    const std::string& imagePath(int index) const;
};

/// How a render may use the machine. The defaults suit the desktop program.
struct RenderOptions {
    // Memory for the scaled cell pictures kept between the cells that use
    // them; past it, pictures are dropped and decoded again when needed.
    size_t cacheBytes = size_t(256) << 20;
    // Picture files decoded ahead of the drawing at once (0: one per core).
    int decodeThreads = 0;
    // Threads that draw cells (0: one per core). The flips of a row are drawn
    // from the generator in cell order before its cells are drawn, so the
    // pixels and the generator's sequence are the same for any number.
    int drawThreads = 0;
    // Cell rows a band holds (the last band may hold fewer). Memory is one
    // band, whatever the mosaic.
    int bandRows = 1;
    // When set and true, the render ends Stopped before the next cell it
    // would begin.
    const std::atomic<bool>* stop = nullptr;
    // When set, asked first for a file's picture already scaled to the cell
    // (width, height, stretched or cut); what it gives is drawn without
    // decoding the file. Called from several threads at once.
    std::function<std::optional<TDIB>(const std::string& path, int cellWidth, int cellHeight, bool stretchCells)>
        keptPicture{};
};

/// The part of a picture of width × height that fills a cell of
/// cellWidth × cellHeight: all of it when stretching, else the centred crop
/// of the cell's aspect ratio.
TRect cellSourceRect(int width, int height, int cellWidth, int cellHeight, bool stretchCells);

/// An upright picture scaled to a cell as a render does it, before any
/// colour shift; a picture without pixels gives a black cell.
TDIB scalePictureToCell(const TDIB& picture, int cellWidth, int cellHeight, bool stretchCells);

/// The picture of a file scaled to the job's cell, before any colour shift.
/// Raises when the file cannot be loaded.
TDIB scaledCellPicture(const std::string& path, const MosaicSettings& settings);

/// Shifts a scaled cell picture towards the cell's colour and flips it, the
/// way a render finishes every cell.
void finishCellPicture(TDIB& cell, const MosaicSettings& settings, const CellPlacement& placement,
                       bool upsideDown, bool mirrored);

/// The flips of one cell, drawn as a render draws them: a draw of nine for
/// each flip the job allows, upside down first, in cell order.
struct CellFlips {
    bool upsideDown = false, mirrored = false;
};
CellFlips drawFlips(const MosaicSettings& settings, Random& random);
/// A cell's flips in a byte: bit 0 upside down, bit 1 mirrored.
inline uint8_t flipBits(CellFlips f) { return uint8_t((f.upsideDown ? 1 : 0) | (f.mirrored ? 2 : 0)); }
/// The flips a whole render that starts from this generator draws, row by
/// row (MosaicJob::cellFlips).
std::vector<uint8_t> renderFlips(const MosaicSettings& settings, Random random);

/// Copies rows 0 .. pixelRows - 1 of a finished band into rows
/// [firstPixelRow, firstPixelRow + pixelRows) of a raster of the whole
/// mosaic, pixelColumns of each from the left (all of them when negative).
/// Raises, leaving the raster alone, when it cannot hold them.
void putBand(TDIB& mosaic, const TDIB& band, int firstPixelRow, int pixelRows, int pixelColumns = -1);

/// Draws every cell of the job, band by band (see RenderOptions), row by
/// row, handing each finished band to the sink; the flips draw from random.
/// Never throws: a failure ends the render at the failing cell, with the
/// bands before it handed over and the generator where a one-thread render
/// would leave it, and is told as finished(Failed, text). A stop ends it the
/// same way before the next cell, told as finished(Stopped).
void renderMosaic(const MosaicJob& job, Random& random, const RenderSources& sources, RenderSink& sink,
                  const RenderOptions& options = {});

}  // namespace tsx
