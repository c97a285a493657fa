// The figures of the printer setup window: the printed size of the mosaic and
// of one cell, and the rectangle on the page, as pure arithmetic.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "raster/dib.h"
#include "raster/paint_placement.h"

namespace tsx {

inline constexpr int kMinImageDpi = 50;
inline constexpr int kMaxImageDpi = 1200;
inline constexpr int kDefaultImageDpi = 150;  // the image resolution box's start
inline constexpr double kMaxMargin = 10;

/// A number with exactly two decimals, halves away from zero ("0.00").
std::string formatTwoDecimals(double value);

/// The image resolution box's text as an integer; text that is not one
/// counts as 50, and so does anything below 50 (the box never holds less).
int parseImageDpi(const std::string& text);

/// A margin box's text; "'%s' is not a valid floating point value" otherwise.
double parseMargin(const std::string& text);

/// The input limits: margins above 10 become 10; the resolution is raised
/// to 50 on every change and kept within 50..1200 when its box is left.
inline double limitMargin(double margin) { return margin > kMaxMargin ? kMaxMargin : margin; }
inline int limitImageDpiOnChange(int dpi) { return dpi < kMinImageDpi ? kMinImageDpi : dpi; }
inline int limitImageDpiOnLeave(int dpi)
{
    return dpi < kMinImageDpi ? kMinImageDpi : (dpi > kMaxImageDpi ? kMaxImageDpi : dpi);
}

/// The figures shown before printing.
struct PrintFigures {
    float outputWidth = 0, outputHeight = 0;  // inches
    float cellWidth = 0, cellHeight = 0;      // inches
    std::string resolutionText;               // Lpres: "600 X 600"
    std::string pictureSizeText;              // lpisize: "6.83 x 6.83"
    std::string cellSizeText;                 // lpcsize: "0.32 x 0.32"
};

PrintFigures computePrintFigures(int printerDpiX, int printerDpiY, int imageDpi, int mosaicWidth,
                                 int mosaicHeight, int cellWidth, int cellHeight);

/// The rectangle in printer dots into which the mosaic is drawn.
TRect computePrintRect(double topMargin, double leftMargin, int printerDpiX, int printerDpiY, int imageDpi,
                       int mosaicWidth, int mosaicHeight);

/// A poster: the mosaic cut into pages across × pages down, numbered row by
/// row from the top left. Neighbouring pieces share `overlap` mosaic pixels:
/// a piece with a neighbour to its right or below reaches that far into it,
/// so the next page can be laid over it and glued.
inline constexpr int kMaxPosterPages = 20;  // across and down, each

struct PosterPiece {
    int row = 0, column = 0;  // from 0
    TRect source;             // mosaic pixels, right and bottom exclusive
    // Where the neighbour to the right (below) begins, in pixels from the
    // piece's left (top) edge; -1 without one. The cut line of the join.
    int joinX = -1, joinY = -1;
    int width() const { return source.Right - source.Left; }
    int height() const { return source.Bottom - source.Top; }
};

/// Millimetres of overlap as mosaic pixels at the image resolution, rounded.
int overlapPixels(double millimetres, int imageDpi);

/// The pieces of a width × height mosaic, row by row. Pages beyond the
/// mosaic's pixels are not made: at most one page a pixel each way. The
/// overlap never reaches past the mosaic's edge.
std::vector<PosterPiece> posterPieces(int width, int height, int across, int down, int overlap);

/// Where a poster page's label goes, in printer dots from the page's top:
/// the top of its text, above the picture and the cut marks that reach
/// marksReach beyond it, `gap` clear of them; below them when the top
/// margin has no room; nothing when neither has, for a label is never
/// printed over the picture or its marks.
std::optional<int> posterLabelTop(int pageHeight, int pictureTop, int pictureBottom, int marksReach, int labelHeight,
                                  int gap);

/// "OUT-r2c3.ext" for the piece in row 2, column 3 (from 1) of the poster
/// written to OUT.ext; a name without an extension gets none.
std::string pieceFileName(const std::string& fileName, int row, int column);

/// Reads "CxR" (pages across, then down), each 1..kMaxPosterPages; throws
/// Error saying what is wrong otherwise.
void parseSplit(const std::string& text, int& across, int& down);

}  // namespace tsx
