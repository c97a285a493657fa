// What a render tells whoever shows or keeps its work. Every call comes from
// the thread that runs the render; a sink hears only what it overrides.
#pragma once

#include <string>

#include "raster/dib.h"

namespace tsx {

enum class RenderEnd { Finished, Stopped, Failed };

class RenderSink {
public:
    virtual ~RenderSink() = default;

    /// 0 .. 100, once before each row of cells.
    virtual void progress(int percent) {}
    /// Mosaic pixel rows [firstPixelRow, firstPixelRow + pixelRows) are
    /// final: rows 0 .. pixelRows - 1 of band hold them. Told from the top
    /// down, each row once. The band is the render's and is drawn into again
    /// after the call: a sink that keeps its pixels, or hands them to another
    /// thread, copies them.
    virtual void bandFinished(const TDIB& band, int firstPixelRow, int pixelRows) {}
    /// A render that ends within a row of cells (failed or stopped) hands
    /// over the cells of that row it drew: pixel columns [0, pixelColumns)
    /// of every row of cells are final, for mosaic rows from firstPixelRow;
    /// the rest of the row was not drawn. Told at most once, after the last
    /// band. The raster is the render's, as a band is.
    virtual void cellsFinished(const TDIB& cells, int firstPixelRow, int pixelColumns) {}
    virtual void message(const std::string& text, const std::string& caption) {}
    /// Told once, last. Failed carries the text of what failed; a stopped
    /// render has handed over every band it finished and says nothing more.
    virtual void finished(RenderEnd end, const std::string& error) {}
};

}  // namespace tsx
