// The zoomable web page of a mosaic: a folder that opens in a browser from
// the file manager or any static web server, with no network use.
//
//   index.html, page.js, page.css   the page (from the program's viewer folder)
//   openseadragon/                  the deep-zoom viewer and its licence
//   mosaic.dzi, mosaic_files/       the Deep Zoom pyramid (DeepZoomWriter)
//   cells.js                        each cell's picture, as a script that sets a
//                                   global, since a page opened from a file may
//                                   not fetch JSON
//   photos/<n>.jpg                  each used picture, upright, at most 1024 px
//                                   on its long side, written once
//
// The folder is made beside its place and put there by a rename once
// complete, so a failed or stopped export leaves an earlier page as it was.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/cell_list.h"
#include "engine/deep_zoom.h"
#include "engine/render_sink.h"
#include "raster/errors.h"

namespace tsx {

/// What the page tells of each picture: nothing, its file name, or its path.
enum class WebNames { None, File, Path };

struct WebPageOptions {
    WebNames names = WebNames::File;
    /// The program's page files and viewer (findWebViewer).
    std::string viewerFolder;
    DeepZoomOptions tiles;
    int photoSide = 1024;
    /// When set and true, commit stops at its next step (a photo, the
    /// rename) with WebPageStopped, and the page is not put in place.
    const std::atomic<bool>* stop = nullptr;
    /// Told (done, total) as the photos are copied, from the pool's threads.
    std::function<void(size_t done, size_t total)> photoProgress;
};

/// A page whose writing was stopped by WebPageOptions::stop: nothing of it
/// was put in place.
class WebPageStopped : public Error {
public:
    WebPageStopped() : Error("The web page was stopped before it was complete") {}
};

/// "web" beside the executable, as a build leaves it, else the installed
/// folder given relative to the executable's; empty when neither holds the viewer.
std::string findWebViewer(const std::string& executableFolder, const std::string& installedFromExecutable);

/// Raises, before any work, when the page cannot be written to folder: the
/// viewer is missing, folder is a file, or a folder that holds other files
/// than an earlier page, or its parent cannot take a new folder.
void checkWebPageTarget(const std::string& folder, const WebPageOptions& options);

/// The page's cells.js for these cells of a width × height mosaic; photo n
/// of the page is the n-th distinct picture in cell order.
std::string webCellScript(const std::vector<CellRecord>& cells, int width, int height, WebNames names,
                          const DeepZoomOptions& tiles = {});

/// Writes the page: rows of the mosaic in, from the top, then commit.
class WebPageWriter {
public:
    WebPageWriter(std::string folder, int width, int height, WebPageOptions options);
    ~WebPageWriter();  // removes what it made unless committed
    WebPageWriter(const WebPageWriter&) = delete;
    WebPageWriter& operator=(const WebPageWriter&) = delete;

    /// Rows of 24-bit pixels in our order: row y at first + y × stride.
    void writeRows(const uint8_t* first, ptrdiff_t stride, int count);
    /// Finishes the pyramid, writes the photos, the cells and the page, and
    /// puts the folder in place; a stop asked for up to the rename raises
    /// WebPageStopped and leaves any earlier page as it was.
    void commit(const std::vector<CellRecord>& cells);

private:
    std::string m_folder, m_building;
    int m_width, m_height;
    WebPageOptions m_options;
    std::unique_ptr<DeepZoomWriter> m_pyramid;
    bool m_committed = false;
};

/// Passes a render on to next, writing its bands into a web page as well;
/// the page is committed before next hears that the render finished, and a
/// page that cannot be finished turns the end into a failure, or into a stop
/// when its writer was asked to stop.
class WebPageSink : public RenderSink {
public:
    WebPageSink(RenderSink& next, std::unique_ptr<WebPageWriter> writer, std::vector<CellRecord> cells);
    void progress(int percent) override { m_next.progress(percent); }
    void bandFinished(const TDIB& band, int firstPixelRow, int pixelRows) override;
    void cellsFinished(const TDIB& cells, int firstPixelRow, int pixelColumns) override
    {
        m_next.cellsFinished(cells, firstPixelRow, pixelColumns);
    }
    void message(const std::string& text, const std::string& caption) override { m_next.message(text, caption); }
    void finished(RenderEnd end, const std::string& error) override;

private:
    RenderSink& m_next;
    std::unique_ptr<WebPageWriter> m_writer;
    std::vector<CellRecord> m_cells;
};

}  // namespace tsx
