/*
 * Builds the zoomable web page folder for a mosaic. WebPageWriter makes a hidden folder beside the
 * target and streams rows into a DeepZoomWriter, from the top. commit then adds the descriptor,
 * the photos (in parallel), cells.js and the viewer files, and renames the folder into place. Its
 * destructor removes the hidden folder unless commit got that far. WebPageSink forwards every
 * render call to the next sink, feeding bands to the writer on the way and committing it when the
 * render finishes; the stop flag is checked between commit's steps and before each photo.
 */
#include "document/web_page.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "engine/parallel.h"
#include "imageio/picture.h"
#include "raster/byte_io.h"
#include "raster/dib.h"
#include "raster/errors.h"

namespace tsx {
namespace {

namespace fs = std::filesystem;

constexpr const char* kViewerScript = "openseadragon/openseadragon.min.js";
constexpr const char* kPyramidName = "mosaic";

bool stopAsked(const WebPageOptions& options) { return options.stop && options.stop->load(); }

void checkStop(const WebPageOptions& options)
{
    if (stopAsked(options))
        throw WebPageStopped();
}

std::string cannotCreate(const std::string& folder, const std::string& reason)
{
    return "Cannot create file " + folder + ": " + reason;
}

bool holdsViewer(const fs::path& folder)
{
    std::error_code error;
    // Both the viewer script and index.html must be files; an error reading either counts as
    // absent.
    return fs::is_regular_file(folder / kViewerScript, error) && fs::is_regular_file(folder / "index.html", error);
}

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char ch : text) {
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += char(ch);
        } else if (ch < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", ch);
            out += escape;
        } else {
            out += char(ch);
        }
    }
    return out + "\"";
}

void writeText(const std::string& fileName, const std::string& text)
{
    writeWholeFile(fileName, std::vector<uint8_t>(text.begin(), text.end()));
}

// The pictures the cells show, each once, in the order the cells first show them.
std::vector<std::string> usedPictures(const std::vector<CellRecord>& cells, std::vector<int>* indexOfCell = nullptr)
{
    std::vector<std::string> pictures;
    // Maps a path to its photo number; a cell with an empty path gets -1 and no photo: paths a, b,
    // a and "" give pictures a, b and indexes 0, 1, 0, -1.
    std::map<std::string, int> known;
    for (const CellRecord& c : cells) {
        int k = -1;
        if (!c.path.empty()) {
            const auto [at, added] = known.emplace(c.path, int(pictures.size()));
            if (added)
                pictures.push_back(c.path);
            k = at->second;
        }
        if (indexOfCell)
            indexOfCell->push_back(k);
    }
    return pictures;
}

// The picture upright and at most side pixels on its long side, as JPEG.
std::vector<uint8_t> photoJpeg(const std::string& path, int side, int quality)
{
    TPicture picture;
    LoadPictureCovering(path, picture, side, side);
    const TDIB& source = picture.Bitmap().Dib();
    const int w = source.Width(), h = source.Height();
    if (w <= 0 || h <= 0)
        throw EInvalidGraphic("The picture has no pixels");
    // This only ever shrinks: a 4000 × 3000 picture with side 1024 scales by 0.256 to 1024 × 768,
    // while a smaller one keeps its size and is copied as it is.
    const double scale = std::min(1.0, double(side) / double(std::max(w, h)));
    const int dw = std::max(1, int(std::lround(w * scale))), dh = std::max(1, int(std::lround(h * scale)));
    TDIB out;
    if (dw == w && dh == h) {
        out.AssignFrom(&source);
    } else {
        out.Allocate(dw, dh, 24);
        out.Canvas().SetStretchMode(TStretchMode::AreaAverage);
        out.Canvas().CopyRect(TRect{0, 0, dw, dh}, source, TRect{0, 0, w, h});
    }
    // Rows go out from ScanLine(0), each next row WidthBytes lower in memory.
    return encodeJpeg(out.ScanLine(0), -ptrdiff_t(out.WidthBytes()), dw, dh, quality);
}

}  // namespace

std::string findWebViewer(const std::string& executableFolder, const std::string& installedFromExecutable)
{
    // The build's "web" folder wins over the installed one when both hold the viewer.
    for (const fs::path& folder : {fs::path(executableFolder) / "web", fs::path(executableFolder) / installedFromExecutable})
        if (holdsViewer(folder))
            return folder.lexically_normal().string();
    return {};
}

void checkWebPageTarget(const std::string& folder, const WebPageOptions& options)
{
    if (options.viewerFolder.empty() || !holdsViewer(options.viewerFolder))
        throw Error(folder + ": the web page viewer is not installed" +
                    (options.viewerFolder.empty() ? std::string() : " in " + options.viewerFolder));
    std::error_code error;
    const fs::path target(folder);
    if (fs::exists(target, error)) {
        if (!fs::is_directory(target, error))
            throw EFCreateError(cannotCreate(folder, "it is not a folder"));
        const bool empty = fs::is_empty(target, error);
        // A non-empty folder is taken only when it holds mosaic.dzi, the mark of an earlier page
        // that commit will replace.
        if (!empty && !fs::exists(target / (std::string(kPyramidName) + ".dzi"), error))
            throw EFCreateError(cannotCreate(folder, "the folder holds other files than a web page of ours"));
    }
    // A bare name such as "page" has no parent, so the current folder is checked instead.
    const fs::path parent = target.has_parent_path() && !target.parent_path().empty() ? target.parent_path()
                                                                                        : fs::path(".");
    // Write and search rights on the parent are what the hidden folder and the final renames need.
    if (::access(parent.c_str(), W_OK | X_OK) != 0)
        throw EFCreateError(cannotCreateMessage(folder, errno));
}

std::string webCellScript(const std::vector<CellRecord>& cells, int width, int height, WebNames names,
                          const DeepZoomOptions& tiles)
{
    std::vector<int> index;
    const std::vector<std::string> pictures = usedPictures(cells, &index);
    int cols = 0, rows = 0, cellWidth = 0, cellHeight = 0;
    // The grid's size comes from the largest column and row plus one, and the cell size from the
    // last cell; with no cells all of them are 0.
    for (const CellRecord& c : cells) {
        cols = std::max(cols, c.col + 1);
        rows = std::max(rows, c.row + 1);
        cellWidth = c.width;
        cellHeight = c.height;
    }
    std::string out = "// The cells of the mosaic: which picture each one shows, row by row.\nwindow.tesserixMosaic = {\n";
    out += "  tiles: \"" + std::string(kPyramidName) + "_files/\",\n";
    out += "  tileSize: " + std::to_string(tiles.tileSize) + ", overlap: " + std::to_string(tiles.overlap) + ",\n";
    out += "  width: " + std::to_string(width) + ", height: " + std::to_string(height) + ",\n";
    out += "  cols: " + std::to_string(cols) + ", rows: " + std::to_string(rows) + ",\n";
    out += "  cellWidth: " + std::to_string(cellWidth) + ", cellHeight: " + std::to_string(cellHeight) + ",\n";
    out += "  names: ";
    if (names == WebNames::None) {
        out += "null";
    } else {
        out += "[";
        for (size_t k = 0; k < pictures.size(); ++k) {
            out += k ? ",\n    " : "\n    ";
            out += jsonString(names == WebNames::Path ? pictures[k] : fs::path(pictures[k]).filename().string());
        }
        out += "]";
    }
    out += ",\n  photoCount: " + std::to_string(pictures.size()) + ",\n  cells: [";
    for (size_t k = 0; k < index.size(); ++k) {
        // 32 indexes go on a line: 70 cells give lines of 32, 32 and 6.
        if (k % 32 == 0)
            out += "\n    ";
        out += std::to_string(index[k]);
        if (k + 1 < index.size())
            out += ",";
    }
    out += "]\n};\n";
    return out;
}

WebPageWriter::WebPageWriter(std::string folder, int width, int height, WebPageOptions options)
    : m_folder(std::move(folder)), m_width(width), m_height(height), m_options(std::move(options))
{
    fs::path target = fs::path(m_folder).lexically_normal();
    // A trailing slash leaves an empty file name, so "out/page/" is treated as "out/page".
    if (target.filename().empty())
        target = target.parent_path();
    const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // The hidden folder sits beside the target, as ".page.tmp-XXXXXX" in "out", so the final
    // rename stays within the same parent folder.
    std::string pattern = (parent / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw EFCreateError(cannotCreateMessage(m_folder, errno));
    m_building = pattern;
    m_pyramid = std::make_unique<DeepZoomWriter>(m_building + "/" + kPyramidName + "_files", width, height,
                                                 m_options.tiles);
}

WebPageWriter::~WebPageWriter()
{
    // the pyramid's tiles still being written go first, so none lands in a
    // folder being removed
    m_pyramid.reset();
    if (!m_committed && !m_building.empty()) {
        std::error_code ignored;
        fs::remove_all(m_building, ignored);
    }
}

void WebPageWriter::writeRows(const uint8_t* first, ptrdiff_t stride, int count)
{
    m_pyramid->writeRows(first, stride, count);
}

void WebPageWriter::commit(const std::vector<CellRecord>& cells)
{
    checkStop(m_options);
    m_pyramid->finish();
    const fs::path building(m_building);
    writeText((building / (std::string(kPyramidName) + ".dzi")).string(),
              deepZoomDescriptor(m_width, m_height, m_options.tiles));

    // a picture that cannot be read any more has no larger view; the page
    // still names it
    const std::vector<std::string> pictures = usedPictures(cells);
    fs::create_directory(building / "photos");
    // the copies take long for many pictures: a stop skips those not begun
    std::atomic<size_t> done{0};
    TaskGroup group;
    for (size_t k = 0; k < pictures.size(); ++k)
        group.run([&, k] {
            if (stopAsked(m_options))
                return;
            std::vector<uint8_t> jpeg;
            try {
                jpeg = photoJpeg(pictures[k], m_options.photoSide, m_options.tiles.jpegQuality);
            } catch (const std::exception&) {
                jpeg.clear();
            }
            if (!jpeg.empty())
                writeWholeFile((building / "photos" / (std::to_string(k) + ".jpg")).string(), jpeg);
            if (m_options.photoProgress)
                m_options.photoProgress(++done, pictures.size());
        });
    group.wait();
    checkStop(m_options);
    writeText((building / "cells.js").string(), webCellScript(cells, m_width, m_height, m_options.names, m_options.tiles));

    std::error_code error;
    fs::copy(m_options.viewerFolder, building, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
             error);
    if (error)
        throw EFCreateError(cannotCreate(m_folder, error.message()));
    // made private by mkdtemp; the page gets a new folder's usual mode
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(m_building.c_str(), 0777 & ~mask);

    // the last moment a stop keeps the earlier page
    checkStop(m_options);
    // an earlier page, or an empty folder, steps aside only now
    const fs::path target(m_folder);
    std::string old;
    // An existing target is first moved to the hidden folder's name plus ".old", which frees its
    // name for the rename and lets it be put back.
    if (fs::exists(target, error)) {
        old = m_building + ".old";
        fs::rename(target, old, error);
        if (error)
            throw EFCreateError(cannotCreate(m_folder, error.message()));
    }
    fs::rename(building, target, error);
    // If the new folder cannot take the name, the earlier page is renamed back; an error there is
    // ignored and the first one is raised.
    if (error) {
        std::error_code ignored;
        if (!old.empty())
            fs::rename(old, target, ignored);
        throw EFCreateError(cannotCreate(m_folder, error.message()));
    }
    // From here the destructor keeps the new page; a failure removing the old copy is not
    // reported.
    m_committed = true;
    if (!old.empty())
        fs::remove_all(old, error);
}

WebPageSink::WebPageSink(RenderSink& next, std::unique_ptr<WebPageWriter> writer, std::vector<CellRecord> cells)
    : m_next(next), m_writer(std::move(writer)), m_cells(std::move(cells))
{
}

void WebPageSink::bandFinished(const TDIB& band, int firstPixelRow, int pixelRows)
{
    // The band goes into the page before the next sink sees it, with rows handed from ScanLine(0)
    // downward in memory, as writeRows takes them.
    m_writer->writeRows(band.ScanLine(0), -ptrdiff_t(band.WidthBytes()), pixelRows);
    m_next.bandFinished(band, firstPixelRow, pixelRows);
}

void WebPageSink::finished(RenderEnd end, const std::string& error)
{
    if (end == RenderEnd::Finished) {
        // Only a finished render is committed; a stopped or failed one just drops the writer,
        // whose destructor removes the hidden folder.
        try {
            m_writer->commit(m_cells);
        } catch (const WebPageStopped&) {
            // The writer is dropped before next hears the end, so the hidden folder is gone by
            // then.
            m_writer.reset();
            m_next.finished(RenderEnd::Stopped, {});
            return;
        } catch (const std::exception& ex) {
            m_writer.reset();
            m_next.finished(RenderEnd::Failed, ex.what());
            return;
        }
    }
    m_writer.reset();
    m_next.finished(end, error);
}

}  // namespace tsx
