// The sink the benchmarks render with: keeps how the render ended and, when
// given the mosaic's raster, puts the bands into it as the desktop does.
#pragma once

#include <string>

#include "engine/render.h"

namespace tsx::bench {

class ResultSink : public RenderSink {
public:
    explicit ResultSink(TDIB* into = nullptr) : mosaic(into) {}
    void bandFinished(const TDIB& band, int firstPixelRow, int pixelRows) override
    {
        if (mosaic)
            putBand(*mosaic, band, firstPixelRow, pixelRows);
    }
    void cellsFinished(const TDIB& cells, int firstPixelRow, int pixelColumns) override
    {
        if (mosaic)
            putBand(*mosaic, cells, firstPixelRow, cells.Height(), pixelColumns);
    }
    void finished(RenderEnd end, const std::string& text) override
    {
        ok = end == RenderEnd::Finished;
        error = text;
    }

    TDIB* mosaic;
    bool ok = false;
    std::string error;
};

}  // namespace tsx::bench
