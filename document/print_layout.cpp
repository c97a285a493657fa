/*
 * Pure arithmetic and parsing behind printing and poster output: it formats and reads the setup
 * boxes' texts, turns mosaic pixels into inches and printer dots through the image resolution, and
 * cuts a mosaic into overlapping poster pieces with their file names and label positions.
 * parseImageDpi falls back to the minimum on bad text, while parseMargin and parseSplit throw.
 * Each computation raises an image resolution below 1 to the minimum and takes its products in 64
 * bits.
 */
#include "document/print_layout.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "raster/errors.h"

namespace tsx {

std::string formatTwoDecimals(double value)
{
    // hundredths, halves away from zero, then printed as integer parts so no
    // second rounding can creep in
    const double hundredths = std::round(value * 100.0);
    const bool negative = hundredths < 0;
    const long long h = std::llabs((long long)hundredths);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%lld.%02lld", negative ? "-" : "", h / 100, h % 100);
    return buf;
}

int parseImageDpi(const std::string& text)
{
    const char* s = text.c_str();
    while (*s == ' ')
        ++s;
    char* end = nullptr;
    // strtol only sets errno on failure, so it is cleared first for the ERANGE test to mean
    // anything.
    errno = 0;
    const long v = std::strtol(s, &end, 10);
    while (end && *end == ' ')
        ++end;
    // Only spaces may surround the number: "", "72dpi" and values above INT32_MAX all give 50
    // rather than being cut down.
    if (end == s || !end || *end != '\0' || errno == ERANGE || v > INT32_MAX)
        return kMinImageDpi;
    // the box raises anything below its minimum at once; it also keeps the
    // divisions below away from zero
    return v < kMinImageDpi ? kMinImageDpi : int(v);
}

double parseMargin(const std::string& text)
{
    // from_chars reads a point whatever the process locale says: the window
    // shows margins with a point, and strtod under a comma locale would
    // refuse every one of them
    const char* s = text.data();
    const char* end = s + text.size();
    while (s < end && *s == ' ')
        ++s;
    while (end > s && end[-1] == ' ')
        --end;
    double v = 0;
    const auto [stop, error] = std::from_chars(s, end, v);
    // Empty or all-space text, trailing characters such as "1.5cm", and "inf" or "nan" all throw.
    if (s == end || error != std::errc() || stop != end || !std::isfinite(v))
        throw EConvertError(formatMessage(msg::kNotFloat, text.c_str()));
    return v;
}

PrintFigures computePrintFigures(int printerDpiX, int printerDpiY, int imageDpi, int mosaicWidth,
                                 int mosaicHeight, int cellWidth, int cellHeight)
{
    // Keeps the divisions below from dividing by zero.
    if (imageDpi < 1)
        imageDpi = kMinImageDpi;
    PrintFigures f;
    // 1024 pixels at 150 dpi are 6.83 inches, and a 48-pixel cell is 0.32 inches.
    f.outputWidth = float(double(mosaicWidth) / imageDpi);
    f.outputHeight = float(double(mosaicHeight) / imageDpi);
    f.cellWidth = float(double(cellWidth) / imageDpi);
    f.cellHeight = float(double(cellHeight) / imageDpi);
    f.resolutionText = std::to_string(printerDpiX) + " X " + std::to_string(printerDpiY);
    f.pictureSizeText = formatTwoDecimals(f.outputWidth) + " x " + formatTwoDecimals(f.outputHeight);
    f.cellSizeText = formatTwoDecimals(f.cellWidth) + " x " + formatTwoDecimals(f.cellHeight);
    return f;
}

TRect computePrintRect(double topMargin, double leftMargin, int printerDpiX, int printerDpiY, int imageDpi,
                       int mosaicWidth, int mosaicHeight)
{
    if (imageDpi < 1)
        imageDpi = kMinImageDpi;
    TRect rect;
    // Margins are in inches, so inches times dots per inch give dots.
    rect.Top = roundHalfEven(topMargin * printerDpiY);
    rect.Left = roundHalfEven(leftMargin * printerDpiX);
    // 64-bit products: a large mosaic at a fine printer must not wrap
    rect.Bottom = int(int64_t(mosaicHeight) * printerDpiY / imageDpi + rect.Top);
    rect.Right = int(int64_t(mosaicWidth) * printerDpiX / imageDpi + rect.Left);
    return rect;
}

int overlapPixels(double millimetres, int imageDpi)
{
    // A zero, negative or NaN length, or a resolution below 1, gives no overlap.
    if (!(millimetres > 0) || imageDpi < 1)
        return 0;
    // 5 mm at 150 dpi: 5 / 25.4 × 150 ≈ 29.5, rounded to 30.
    const double pixels = std::round(millimetres / 25.4 * imageDpi);
    return pixels > double(INT32_MAX) ? INT32_MAX : int(pixels);
}

std::vector<PosterPiece> posterPieces(int width, int height, int across, int down, int overlap)
{
    std::vector<PosterPiece> pieces;
    if (width < 1 || height < 1)
        return pieces;
    // At most one page per pixel each way, so no piece is empty.
    across = std::clamp(across, 1, width);
    down = std::clamp(down, 1, height);
    overlap = std::max(overlap, 0);
    // edges where the whole divides evenly, so the pieces differ by at most
    // a pixel and a piece's place follows from its number alone
    const auto edge = [](int length, int parts, int k) { return int(int64_t(length) * k / parts); };
    pieces.reserve(size_t(across) * size_t(down));
    for (int r = 0; r < down; ++r) {
        for (int c = 0; c < across; ++c) {
            PosterPiece p;
            p.row = r;
            p.column = c;
            p.source.Left = edge(width, across, c);
            p.source.Top = edge(height, down, r);
            const int right = edge(width, across, c + 1);
            const int bottom = edge(height, down, r + 1);
            // The last column and row get no overlap, and no overlap passes the mosaic's edge:
            // with overlap 30, piece 0 of 1000 across 3 spans 0 to 363.
            p.source.Right = int(std::min<int64_t>(width, int64_t(right) + (c + 1 < across ? overlap : 0)));
            p.source.Bottom = int(std::min<int64_t>(height, int64_t(bottom) + (r + 1 < down ? overlap : 0)));
            // Piece 1 of that example spans 333 to 696, and its neighbour begins 333 pixels from
            // its left.
            if (c + 1 < across)
                p.joinX = right - p.source.Left;
            if (r + 1 < down)
                p.joinY = bottom - p.source.Top;
            pieces.push_back(p);
        }
    }
    return pieces;
}

std::string pieceFileName(const std::string& fileName, int row, int column)
{
    const std::filesystem::path path(fileName);
    // only the last name's extension: "prints.v2/poster" has none
    const std::string ext = path.filename().extension().string();
    // The stem keeps any directories: "out/poster.png" with row 1, column 2 gives
    // "out/poster-r1c2.png".
    const std::string stem = fileName.substr(0, fileName.size() - ext.size());
    return stem + "-r" + std::to_string(row) + "c" + std::to_string(column) + ext;
}

void parseSplit(const std::string& text, int& across, int& down)
{
    const auto bad = [&] {
        return Error(formatMessage("--split %s: give pages across and down as CxR, each 1 to %d, such as 3x2",
                                   text.c_str(), kMaxPosterPages));
    };
    // The first x or X divides the two numbers; "3x2x1" fails because "2x1" is not a number.
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos)
        throw bad();
    const auto number = [&](const char* first, const char* last) {
        int v = 0;
        const auto [stop, error] = std::from_chars(first, last, v);
        if (first == last || error != std::errc() || stop != last || v < 1 || v > kMaxPosterPages)
            throw bad();
        return v;
    };
    // across is written before down is read, so a bad second number leaves across already changed.
    across = number(text.data(), text.data() + x);
    down = number(text.data() + x + 1, text.data() + text.size());
}

std::optional<int> posterLabelTop(int pageHeight, int pictureTop, int pictureBottom, int marksReach, int labelHeight,
                                  int gap)
{
    // Example: picture top 300, marks reaching 60, gap 20 and a label 100 high put the label's top
    // at 120.
    const int64_t above = int64_t(pictureTop) - marksReach - gap - labelHeight;
    if (above >= 0)
        return int(above);
    const int64_t below = int64_t(pictureBottom) + marksReach + gap;
    if (below + labelHeight <= pageHeight)
        return int(below);
    return std::nullopt;
}

}  // namespace tsx
