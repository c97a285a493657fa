#include "document/print_layout.h"

#include <array>
#include <clocale>
#include <optional>
#include <vector>
#include <string>

#include <gtest/gtest.h>

#include "raster/errors.h"

namespace tsx {
namespace {

TEST(PrintLayout, FiguresAndRectangleOfATypicalPage)
{
    const PrintFigures f = computePrintFigures(600, 600, 150, 1024, 1024, 48, 48);
    EXPECT_EQ(f.resolutionText, "600 X 600");
    EXPECT_EQ(f.pictureSizeText, "6.83 x 6.83");
    EXPECT_EQ(f.cellSizeText, "0.32 x 0.32");
    EXPECT_EQ(computePrintRect(0.5, 0.5, 600, 600, 150, 1024, 1024), (TRect{300, 300, 4396, 4396}));
}

TEST(PrintLayout, HalvingTheResolutionDoublesThePrintedSize)
{
    const PrintFigures f = computePrintFigures(600, 600, 75, 1024, 1024, 48, 48);
    EXPECT_EQ(f.pictureSizeText, "13.65 x 13.65");
    EXPECT_EQ(f.cellSizeText, "0.64 x 0.64");
    EXPECT_EQ(computePrintRect(0.5, 0.5, 600, 600, 75, 1024, 1024), (TRect{300, 300, 8492, 8492}));
}

TEST(PrintLayout, MarginsRoundHalvesToEven)
{
    EXPECT_EQ(roundHalfEven(37.5), 38);
    EXPECT_EQ(roundHalfEven(112.5), 112);
    EXPECT_EQ(roundHalfEven(0.5), 0);
    EXPECT_EQ(roundHalfEven(37.4999), 37);
    // 0.5 inch at 75 dpi and 1.5 inches at 75 dpi: both exact halves
    EXPECT_EQ(computePrintRect(0.5, 1.5, 75, 75, 150, 300, 300), (TRect{112, 38, 262, 188}));
}

TEST(PrintLayout, RectangleUsesBothPrinterResolutionsAndTruncates)
{
    // width 1000 at 300 dpi over 7 image dpi: 42857.14 truncated
    EXPECT_EQ(computePrintRect(0, 0, 300, 600, 7, 1000, 10), (TRect{0, 0, 42857, 857}));
    // a mosaic of 20480 pixels on a 9600 dpi printer does not wrap around
    EXPECT_EQ(computePrintRect(0, 0, 9600, 9600, 50, 20480, 20480).Right, 3932160);
}

TEST(PrintLayout, TwoDecimalsRoundHalvesAwayFromZero)
{
    EXPECT_EQ(formatTwoDecimals(0.125), "0.13");
    EXPECT_EQ(formatTwoDecimals(0.0), "0.00");
    EXPECT_EQ(formatTwoDecimals(10.0), "10.00");
    EXPECT_EQ(formatTwoDecimals(0.004), "0.00");
    EXPECT_EQ(formatTwoDecimals(1234567.891), "1234567.89");
}

TEST(PrintLayout, ResolutionTextThatIsNoNumberCountsAsTheMinimum)
{
    EXPECT_EQ(parseImageDpi("150"), 150);
    EXPECT_EQ(parseImageDpi("5000"), 5000);  // used while the box has the focus
    EXPECT_EQ(parseImageDpi(""), 50);
    EXPECT_EQ(parseImageDpi("15x"), 50);
    EXPECT_EQ(parseImageDpi("99999999999"), 50);
    // below the box's minimum, and zero, which would divide the figures by 0
    EXPECT_EQ(parseImageDpi("20"), 50);
    EXPECT_EQ(parseImageDpi("0"), 50);
    EXPECT_EQ(parseImageDpi("-3"), 50);
}

TEST(PrintLayout, MarginTextMustBeANumber)
{
    EXPECT_DOUBLE_EQ(parseMargin("0.5"), 0.5);
    EXPECT_DOUBLE_EQ(parseMargin(" 2 "), 2.0);
    try {
        parseMargin("");
        FAIL() << "an empty margin was accepted";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'' is not a valid floating point value");
    }
    EXPECT_THROW(parseMargin("1.2.3"), EConvertError);
    EXPECT_THROW(parseMargin("nan"), EConvertError);
    EXPECT_THROW(parseMargin("0,5"), EConvertError);
}

TEST(PrintLayout, MarginReadsAPointUnderACommaLocale)
{
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    const char* comma = nullptr;
    for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8" })
        if (std::setlocale(LC_NUMERIC, name)) {
            comma = name;
            break;
        }
    if (!comma)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    double value = 0;
    EXPECT_NO_THROW(value = parseMargin("0.50"));
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_DOUBLE_EQ(value, 0.5);
}

// Every mosaic pixel lies in exactly one piece once each piece is trimmed at
// its joins, and the untrimmed pieces overlap their neighbours by the overlap.
TEST(PosterLayout, PiecesTileTheMosaicAndOverlapTheirNeighbours)
{
    for (const auto& [w, h, across, down, overlap] :
         std::vector<std::array<int, 5>>{{1000, 700, 3, 2, 40}, {1001, 7, 4, 3, 0}, {10, 10, 3, 3, 50}, {64, 64, 1, 1, 8}}) {
        const std::vector<PosterPiece> pieces = posterPieces(w, h, across, down, overlap);
        ASSERT_EQ(pieces.size(), size_t(across * down));
        std::vector<int> cover(size_t(w) * size_t(h));
        for (const PosterPiece& p : pieces) {
            EXPECT_EQ(&p - pieces.data(), p.row * across + p.column);
            const int right = p.joinX < 0 ? p.source.Right : p.source.Left + p.joinX;
            const int bottom = p.joinY < 0 ? p.source.Bottom : p.source.Top + p.joinY;
            for (int y = p.source.Top; y < bottom; ++y)
                for (int x = p.source.Left; x < right; ++x)
                    ++cover[size_t(y) * size_t(w) + size_t(x)];
            if (p.joinX >= 0) {
                const PosterPiece& next = pieces[size_t(&p - pieces.data()) + 1];
                EXPECT_EQ(next.source.Left, right);
                EXPECT_EQ(p.source.Right, std::min(w, right + overlap));
                EXPECT_EQ(next.source.Top, p.source.Top);
            } else {
                EXPECT_EQ(p.source.Right, w);
            }
            if (p.joinY < 0) {
                EXPECT_EQ(p.source.Bottom, h);
            }
        }
        for (int n : cover)
            ASSERT_EQ(n, 1) << w << "x" << h << " in " << across << "x" << down;
    }
    // one page is the whole mosaic, whatever the overlap
    const PosterPiece whole = posterPieces(300, 200, 1, 1, 25)[0];
    EXPECT_EQ(whole.source, (TRect{0, 0, 300, 200}));
    EXPECT_EQ(whole.joinX, -1);
    EXPECT_EQ(whole.joinY, -1);
    // more pages than pixels: a page a pixel
    EXPECT_EQ(posterPieces(2, 5, 9, 1, 0).size(), size_t(2));
}

TEST(PosterLayout, OverlapInMillimetresAtTheImageResolution)
{
    EXPECT_EQ(overlapPixels(25.4, 300), 300);
    EXPECT_EQ(overlapPixels(10, 150), 59);  // 59.06
    EXPECT_EQ(overlapPixels(0, 300), 0);
    EXPECT_EQ(overlapPixels(-3, 300), 0);
}

TEST(PosterLayout, PieceNamesAndTheSplitOption)
{
    EXPECT_EQ(pieceFileName("poster.png", 1, 1), "poster-r1c1.png");
    EXPECT_EQ(pieceFileName("/tmp/out.v2/poster.tif", 3, 12), "/tmp/out.v2/poster-r3c12.tif");
    EXPECT_EQ(pieceFileName("prints.v2/poster", 2, 1), "prints.v2/poster-r2c1");
    int across = 0, down = 0;
    parseSplit("3x2", across, down);
    EXPECT_EQ(across, 3);
    EXPECT_EQ(down, 2);
    parseSplit("1X20", across, down);
    EXPECT_EQ(down, 20);
    for (const char* bad : {"3", "x2", "3x", "0x2", "3x21", "3x2x1", "-1x2", " 3x2", "3,2"})
        EXPECT_THROW(parseSplit(bad, across, down), Error) << bad;
    try {
        parseSplit("3x", across, down);
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "--split 3x: give pages across and down as CxR, each 1 to 20, such as 3x2");
    }
}

// A 600 dpi page 6600 dots high, the picture's marks reaching 177 dots past
// it, a label of 100 dots kept 35 clear: it needs 312 dots (0.52 in) above.
TEST(PosterLayout, APageLabelNeverLiesOnThePictureOrItsMarks)
{
    const int page = 6600, reach = 177, label = 100, gap = 35;
    // room above: the label's bottom is gap above the marks' top
    EXPECT_EQ(posterLabelTop(page, 400, 6000, reach, label, gap), std::optional<int>(400 - reach - gap - label));
    EXPECT_EQ(posterLabelTop(page, 312, 6000, reach, label, gap), std::optional<int>(0));
    // a small top margin sends it below the picture's bottom marks
    EXPECT_EQ(posterLabelTop(page, 240, 6000, reach, label, gap), std::optional<int>(6000 + reach + gap));
    // no room either side: none, rather than over the picture or off the page
    EXPECT_EQ(posterLabelTop(page, 240, 6400, reach, label, gap), std::nullopt);
    EXPECT_EQ(posterLabelTop(page, 0, 9000, reach, label, gap), std::nullopt);
    // without cut marks the label may come as close as the gap
    EXPECT_EQ(posterLabelTop(page, 240, 6000, 0, label, gap), std::optional<int>(105));
    for (int top = 0; top < 700; top += 7)
        for (int bottom : {top + 10, 5000, 6500, 7000})
            if (const std::optional<int> at = posterLabelTop(page, top, bottom, reach, label, gap)) {
                EXPECT_GE(*at, 0);
                EXPECT_LE(*at + label, page);
                EXPECT_TRUE(*at + label + gap <= top - reach || *at >= bottom + reach + gap) << top << " " << bottom;
            }
}

}  // namespace
}  // namespace tsx
