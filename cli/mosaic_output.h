// The mosaic file the batch tool writes: its kind by the extension of --out,
// the options of each kind, and the checks made before any work begins.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render_to_file.h"
#include "imageio/row_writer.h"

namespace tsx::cli {

struct OutputArgs {
    int jpegQuality = 92;
    bool jpegSubsampled = false;
    std::string tiffCompression = "none";
    int dpi = 0;  // set to the printer window's start value by addOutputOptions
};

/// --quality, --subsample, --compression and --dpi on a command.
void addOutputOptions(CLI::App* command, OutputArgs& args);

/// The write options for fileName: BMP, PNG, JPEG or TIFF by its extension,
/// BMP for a name without one; any other extension is refused.
ImageWriteOptions outputOptions(const std::string& fileName, const OutputArgs& args);

/// Raises the reason a width × height mosaic cannot be written to fileName:
/// the kind's own limits, a folder that cannot take the file, a read-only
/// file, or too little free space where the file's size is known.
void checkOutputTarget(const std::string& fileName, const ImageWriteOptions& options, int64_t width, int64_t height);

/// A poster for a print shop: --split CxR and --overlap-mm.
struct SplitArgs {
    std::string split;     // empty: one file
    double overlapMm = 0;  // shared by neighbouring pieces
};

void addSplitOptions(CLI::App* command, SplitArgs& args);

/// The pieces --split asks for, named after --out (pieceFileName), the
/// overlap taken at --dpi; empty without --split.
std::vector<MosaicPiece> splitPieces(const std::string& out, const SplitArgs& split, int dpi, int width, int height);

/// checkOutputTarget for every piece.
void checkPieceTargets(const std::vector<MosaicPiece>& pieces, const ImageWriteOptions& options);

}  // namespace tsx::cli
