/*
 * Registers the batch command's image-output and --split options on a CLI11 command, turns the
 * parsed arguments into ImageWriteOptions, and refuses an output before any work begins.
 * outputOptions comes first: the kind it picks from the extension feeds checkOutputTarget, which
 * checks that kind's size limits, the folder, and free space when a size can be known. With
 * --split, splitPieces cuts the mosaic into rectangles named after --out, and checkPieceTargets
 * runs the same checks on each piece's own size.
 */
#include "cli/mosaic_output.h"

#include "document/print_layout.h"
#include "raster/errors.h"
#include "raster/output_checks.h"

namespace tsx::cli {

void addOutputOptions(CLI::App* command, OutputArgs& args)
{
    // Set before --dpi is added, so capture_default_str records this value as the shown default; a
    // value given on the command line replaces it at parse time.
    args.dpi = kDefaultImageDpi;
    command->add_option("--quality", args.jpegQuality, "JPEG quality")->check(CLI::Range(1, 100))->capture_default_str();
    command->add_flag("--subsample", args.jpegSubsampled, "JPEG colour at half resolution (4:2:0) instead of 4:4:4");
    command->add_option("--compression", args.tiffCompression, "TIFF compression")
        ->check(CLI::IsMember({"none", "deflate", "lzw"}))
        ->capture_default_str();
    command->add_option("--dpi", args.dpi, "resolution recorded in PNG, JPEG and TIFF files")
        ->check(CLI::Range(kMinImageDpi, kMaxImageDpi))
        ->capture_default_str();
}

// The extension is checked before anything else, so an unknown kind fails with EFCreateError and
// never reaches the limit checks.
ImageWriteOptions outputOptions(const std::string& fileName, const OutputArgs& args)
{
    const std::string problem = imageKindProblem(fileName);
    if (!problem.empty())
        throw EFCreateError(problem);
    ImageWriteOptions options;
    // a name without an extension promises no kind: the program's own, BMP
    options.kind = imageFileKindFor(fileName).value_or(ImageFileKind::Bmp);
    options.jpegQuality = args.jpegQuality;
    options.jpegSubsampled = args.jpegSubsampled;
    // Only "none", "deflate" and "lzw" pass the IsMember check, so the last branch stands for
    // "none".
    options.tiffCompression = args.tiffCompression == "deflate" ? TiffCompression::Deflate
                              : args.tiffCompression == "lzw"   ? TiffCompression::Lzw
                                                                : TiffCompression::None;
    options.dpi = args.dpi;
    return options;
}

// The order runs from cheapest to dearest: kind limits, then the folder, then free space. When
// imageFileBytes gives no size, free space is not checked.
void checkOutputTarget(const std::string& fileName, const ImageWriteOptions& options, int64_t width, int64_t height)
{
    const std::string problem = imageLimitProblem(options.kind, width, height, fileName);
    if (!problem.empty())
        throw Error(problem);
    checkOutputFolder(fileName);
    if (const std::optional<uint64_t> bytes = imageFileBytes(options, width, height))
        checkFreeSpace(fileName, *bytes);
}

void addSplitOptions(CLI::App* command, SplitArgs& args)
{
    // The option is kept so that --overlap-mm can name it in needs().
    CLI::Option* split = command->add_option(
        "--split", args.split, "write the mosaic as CxR pieces (pages across x down), OUT-r1c1.ext and on, instead of --out");
    // With needs(split), --overlap-mm given without --split is a parse error.
    command->add_option("--overlap-mm", args.overlapMm, "with --split: millimetres at --dpi that neighbouring pieces share")
        ->check(CLI::Range(0.0, 1000.0))
        ->needs(split)
        ->capture_default_str();
}

std::vector<MosaicPiece> splitPieces(const std::string& out, const SplitArgs& split, int dpi, int width, int height)
{
    std::vector<MosaicPiece> pieces;
    if (split.split.empty())
        return pieces;
    int across = 1, down = 1;
    parseSplit(split.split, across, down);
    // Each piece needs at least one pixel each way. For example, --split 8x2 on a mosaic 5 pixels
    // wide is refused.
    if (across > width || down > height)
        throw Error(formatMessage("--split %s: the mosaic is only %d x %d pixels", split.split.c_str(), width, height));
    // The overlap is converted to pixels at dpi. Rows and columns start at 0 here but at 1 in file
    // names, so the top-left piece is r1c1.
    for (const PosterPiece& p : posterPieces(width, height, across, down, overlapPixels(split.overlapMm, dpi)))
        pieces.push_back({p.source, pieceFileName(out, p.row + 1, p.column + 1)});
    return pieces;
}

void checkPieceTargets(const std::vector<MosaicPiece>& pieces, const ImageWriteOptions& options)
{
    // Piece size is Right minus Left and Bottom minus Top. The first piece that fails throws, and
    // the pieces after it are not checked.
    for (const MosaicPiece& piece : pieces)
        checkOutputTarget(piece.fileName, options, piece.source.Right - piece.source.Left,
                          piece.source.Bottom - piece.source.Top);
}

}  // namespace tsx::cli
