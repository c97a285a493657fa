/*
 * Renders a job straight into image files, either one file of the whole mosaic or several
 * rectangular pieces of it. Each entry point checks or opens what it can before any cell is drawn,
 * picks a band height from a byte budget, and wraps the caller's sink in one that writes every
 * finished band before passing it on. The wrapping sink holds back the render's success message
 * until its files are complete. It drops unfinished writers before the caller hears how the render
 * ended.
 */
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
        // Starts at the band's top pixel row and steps by minus WidthBytes, the same stride the
        // drawing uses, so rows reach the file top down. Only pixelRows rows are written because
        // the last band may hold fewer.
        m_writer->writeRows(band.ScanLine(0), -ptrdiff_t(band.WidthBytes()), pixelRows);
        m_sink.bandFinished(band, firstPixelRow, pixelRows);
    }
    void cellsFinished(const TDIB& cells, int firstPixelRow, int pixelColumns) override
    {
        m_sink.cellsFinished(cells, firstPixelRow, pixelColumns);
    }
    // Kept rather than passed on, so the success text is told only after the file is finished.
    void message(const std::string& text, const std::string& caption) override { m_message = {text, caption}; }
    void finished(RenderEnd end, const std::string& error) override
    {
        if (end == RenderEnd::Finished) {
            try {
                m_writer->finish();
            } catch (const std::exception& ex) {
                // A file that cannot be completed turns a finished render into a failed one, and
                // the held message is never told.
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

// Hands each piece the rows of every band that fall within it, opening its
// writer at its first row and completing the file at its last.
class PiecesSink : public RenderSink {
public:
    PiecesSink(RenderSink& sink, const std::vector<MosaicPiece>& pieces, const ImageWriteOptions& options)
        : m_sink(sink), m_pieces(pieces), m_options(options), m_writers(pieces.size())
    {
    }
    void progress(int percent) override { m_sink.progress(percent); }
    void bandFinished(const TDIB& band, int firstPixelRow, int pixelRows) override
    {
        const int end = firstPixelRow + pixelRows;
        const ptrdiff_t stride = -ptrdiff_t(band.WidthBytes());
        for (size_t k = 0; k < m_pieces.size(); ++k) {
            const MosaicPiece& piece = m_pieces[k];
            // Crops the band to the piece's rows. For example, a band of mosaic rows 100 to 199
            // and a piece spanning 150 to 400 gives top 150 and bottom 200: 50 rows, from band row
            // 50.
            const int top = std::max(firstPixelRow, piece.source.Top);
            const int bottom = std::min(end, piece.source.Bottom);
            if (bottom <= top)
                continue;
            std::unique_ptr<RowWriter>& writer = m_writers[k];
            // Opened lazily at the first band that reaches the piece, so a piece lower down holds
            // no open file until its rows arrive.
            if (!writer)
                writer = openRowWriter(piece.fileName, piece.source.Right - piece.source.Left,
                                       piece.source.Bottom - piece.source.Top, m_options);
            // Moves to the piece's left column at 3 bytes a pixel; the writer already knows the
            // piece's width.
            const uint8_t* first = band.ScanLine(top - firstPixelRow) + size_t(piece.source.Left) * 3;
            writer->writeRows(first, stride, bottom - top);
            // Bands come top down with each row told once, so this holds in exactly the band that
            // carries the piece's last row, and each piece is counted once.
            if (bottom == piece.source.Bottom) {
                writer->finish();
                writer.reset();
                ++m_completed;
            }
        }
        m_sink.bandFinished(band, firstPixelRow, pixelRows);
    }
    void cellsFinished(const TDIB& cells, int firstPixelRow, int pixelColumns) override
    {
        m_sink.cellsFinished(cells, firstPixelRow, pixelColumns);
    }
    void message(const std::string& text, const std::string& caption) override { m_message = {text, caption}; }
    void finished(RenderEnd end, const std::string& error) override
    {
        // unfinished files go now, before anyone hears of the end
        for (std::unique_ptr<RowWriter>& writer : m_writers)
            writer.reset();
        // A render told as finished counts as failed unless every piece reached its bottom row.
        if (end == RenderEnd::Finished && m_completed != m_pieces.size()) {
            m_sink.finished(RenderEnd::Failed, "The render ended before every piece of the mosaic was drawn");
            return;
        }
        if (end == RenderEnd::Finished)
            m_sink.message(m_message.first, m_message.second);
        m_sink.finished(end, error);
    }

private:
    RenderSink& m_sink;
    const std::vector<MosaicPiece>& m_pieces;
    ImageWriteOptions m_options;
    std::vector<std::unique_ptr<RowWriter>> m_writers;
    size_t m_completed = 0;
    std::pair<std::string, std::string> m_message;
};

}  // namespace

int bandRowsFor(int mosaicWidth, int cellHeight, size_t bandBytes)
{
    // Bytes in one row of cells across the mosaic; the max with 1 keeps a zero size from dividing
    // by zero. For example, width 4000 gives 12000 bytes a line, and at cell height 50 that is
    // 600000 bytes; a budget of 67108864 bytes then gives 111 rows.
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
        // Opening the file first makes a bad name or size fail before any drawing, reported here
        // since renderMosaic never runs.
        writer = openRowWriter(fileName, s.cols * s.cellWidth, s.rows * s.cellHeight, writeOptions);
    } catch (const std::exception& ex) {
        sink.finished(RenderEnd::Failed, ex.what());
        return;
    }
    // Zero or a negative count falls back to the byte budget.
    options.bandRows = bandRows > 0 ? bandRows : bandRowsFor(s.cols * s.cellWidth, s.cellHeight);
    FileSink fileSink(sink, std::move(writer));
    renderMosaic(job, random, sources, fileSink, options);
}

void renderMosaicToPieces(const MosaicJob& job, Random& random, const RenderSources& sources, RenderSink& sink,
                          const std::vector<MosaicPiece>& pieces, const ImageWriteOptions& writeOptions,
                          RenderOptions options, int bandRows)
{
    const MosaicSettings& s = job.settings;
    const int width = s.cols * s.cellWidth;
    const int height = s.rows * s.cellHeight;
    for (const MosaicPiece& piece : pieces) {
        const TRect& r = piece.source;
        // Every piece must be a non-empty rectangle inside the mosaic; the first one that is not
        // ends the render before anything is drawn.
        if (r.Left < 0 || r.Top < 0 || r.Right > width || r.Bottom > height || r.Right <= r.Left || r.Bottom <= r.Top) {
            sink.finished(RenderEnd::Failed, piece.fileName + ": the piece lies outside the mosaic");
            return;
        }
        const std::string problem = imageLimitProblem(writeOptions.kind, r.Right - r.Left, r.Bottom - r.Top, piece.fileName);
        // A non-empty text is the reason the piece's size cannot be written in this kind of file.
        if (!problem.empty()) {
            sink.finished(RenderEnd::Failed, problem);
            return;
        }
    }
    options.bandRows = bandRows > 0 ? bandRows : bandRowsFor(width, s.cellHeight);
    PiecesSink piecesSink(sink, pieces, writeOptions);
    renderMosaic(job, random, sources, piecesSink, options);
}

}  // namespace tsx
