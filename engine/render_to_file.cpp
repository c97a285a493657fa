#include "engine/render_to_file.h"

#include <algorithm>
#include <exception>
#include <memory>

namespace tsx {
namespace {

// Writes the bands and passes the rest on, except that success waits for the
// file and its message with it.
class FileSink : public RenderSink {
public:
    FileSink(RenderSink& sink, std::unique_ptr<RowWriter> writer) : m_sink(sink), m_writer(std::move(writer)) {}
    void progress(int percent) override { m_sink.progress(percent); }
    void bandFinished(const TDIB& band, int firstPixelRow, int pixelRows) override
    {
        m_writer->writeRows(band.ScanLine(0), -ptrdiff_t(band.WidthBytes()), pixelRows);
        m_sink.bandFinished(band, firstPixelRow, pixelRows);
    }
    void cellsFinished(const TDIB& cells, int firstPixelRow, int pixelColumns) override
    {
        m_sink.cellsFinished(cells, firstPixelRow, pixelColumns);
    }
    void message(const std::string& text, const std::string& caption) override { m_message = {text, caption}; }
    void finished(RenderEnd end, const std::string& error) override
    {
        if (end == RenderEnd::Finished) {
            try {
                m_writer->finish();
            } catch (const std::exception& ex) {
                end = RenderEnd::Failed;
                m_writer.reset();
                m_sink.finished(end, ex.what());
                return;
            }
            m_sink.message(m_message.first, m_message.second);
        }
        // an unfinished file goes now, before anyone hears of the end
        m_writer.reset();
        m_sink.finished(end, error);
    }

private:
    RenderSink& m_sink;
    std::unique_ptr<RowWriter> m_writer;
    std::pair<std::string, std::string> m_message;
};

}  // namespace

int bandRowsFor(int mosaicWidth, int cellHeight, size_t bandBytes)
{
    const size_t rowBytes = size_t(TDIB::widthBytesFor(std::max(mosaicWidth, 1), 24)) * size_t(std::max(cellHeight, 1));
    return int(std::clamp<size_t>(bandBytes / rowBytes, 1, size_t(kGridSide)));
}

void renderMosaicToFile(const MosaicJob& job, Random& random, const RenderSources& sources, RenderSink& sink,
                        const std::string& fileName, const ImageWriteOptions& writeOptions, RenderOptions options,
                        int bandRows)
{
    const MosaicSettings& s = job.settings;
    std::unique_ptr<RowWriter> writer;
    try {
        writer = openRowWriter(fileName, s.cols * s.cellWidth, s.rows * s.cellHeight, writeOptions);
    } catch (const std::exception& ex) {
        sink.finished(RenderEnd::Failed, ex.what());
        return;
    }
    options.bandRows = bandRows > 0 ? bandRows : bandRowsFor(s.cols * s.cellWidth, s.cellHeight);
    FileSink fileSink(sink, std::move(writer));
    renderMosaic(job, random, sources, fileSink, options);
}

}  // namespace tsx
