// Drawing a placed job straight into an image file, a band of cell rows at a
// time, so a mosaic of any size needs the memory of one band and the picture
// cache, never the whole raster.
#pragma once

#include <string>
#include <vector>

#include "engine/render.h"
#include "imageio/row_writer.h"

namespace tsx {

/// Cell rows per band for a mosaic of this width and cell height: bands of
/// about bandBytes, at least one row.
int bandRowsFor(int mosaicWidth, int cellHeight, size_t bandBytes = size_t(4) << 20);

/// Renders the job (renderMosaic) into fileName. The file is begun before
/// the first cell is drawn, so a folder that cannot take it is told at once;
/// sink.finished(Finished) is told only once the file is complete under its
/// name. A failed or stopped render leaves no temporary file and an old file
/// at fileName untouched. bandRows 0: bandRowsFor the mosaic.
void renderMosaicToFile(const MosaicJob& job, Random& random, const RenderSources& sources, RenderSink& sink,
                        const std::string& fileName, const ImageWriteOptions& writeOptions,
                        RenderOptions options = {}, int bandRows = 0);

/// A rectangle of the mosaic (pixels, right and bottom exclusive) and the
/// file it is written to.
struct MosaicPiece {
    TRect source;
    std::string fileName;
};

/// Renders the job into one file a piece, from the same band stream: a piece
/// is begun when the render reaches its top row and completed under its name
/// at its bottom row, so no more than two rows of pieces (where they
/// overlap) are open at once and the mosaic is never whole in memory. The
/// pieces must lie within the mosaic. A failed or stopped render removes the
/// pieces still open; those completed before stay.
void renderMosaicToPieces(const MosaicJob& job, Random& random, const RenderSources& sources, RenderSink& sink,
                          const std::vector<MosaicPiece>& pieces, const ImageWriteOptions& writeOptions,
                          RenderOptions options = {}, int bandRows = 0);

}  // namespace tsx
