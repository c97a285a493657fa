#include "cli/mosaic_output.h"

#include "document/print_layout.h"
#include "raster/errors.h"
#include "raster/output_checks.h"

namespace tsx::cli {

void addOutputOptions(CLI::App* command, OutputArgs& args)
{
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
    options.tiffCompression = args.tiffCompression == "deflate" ? TiffCompression::Deflate
                              : args.tiffCompression == "lzw"   ? TiffCompression::Lzw
                                                                : TiffCompression::None;
    options.dpi = args.dpi;
    return options;
}

void checkOutputTarget(const std::string& fileName, const ImageWriteOptions& options, int64_t width, int64_t height)
{
    const std::string problem = imageLimitProblem(options.kind, width, height, fileName);
    if (!problem.empty())
        throw Error(problem);
    checkOutputFolder(fileName);
    if (const std::optional<uint64_t> bytes = imageFileBytes(options, width, height))
        checkFreeSpace(fileName, *bytes);
}

}  // namespace tsx::cli
