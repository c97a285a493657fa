// A Deep Zoom image written as the mosaic is drawn: the rows come in from
// the top, a band at a time, and every level of the pyramid is made from the
// one above it by 2 × 2 averaging while they pass, so memory is two strips of
// one tile row per level, never a whole level. Tiles are JPEG files
// <folder>/<level>/<column>_<row>.jpg; level 0 is 1 × 1 and the last level
// is the image itself, each level half the one after it, rounded up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tsx {

struct DeepZoomOptions {
    int tileSize = 256;
    int overlap = 1;
    int jpegQuality = 85;
};

struct DeepZoomLevel {
    int width = 0, height = 0;
    int columns = 0, rows = 0;  // tiles
};

/// Every level, level 0 (1 × 1) first.
std::vector<DeepZoomLevel> deepZoomLevels(int width, int height, int tileSize);

/// The .dzi descriptor of a width × height image.
std::string deepZoomDescriptor(int width, int height, const DeepZoomOptions& options);

/// JPEG bytes of rows of 24-bit pixels in our order (blue, green, red):
/// row y at first + y × stride.
std::vector<uint8_t> encodeJpeg(const uint8_t* first, ptrdiff_t stride, int width, int height, int quality);

class DeepZoomWriter {
public:
    /// Makes folder and a folder for every level; raises EFCreateError when
    /// they cannot be made.
    DeepZoomWriter(std::string folder, int width, int height, const DeepZoomOptions& options = {});
    ~DeepZoomWriter();
    DeepZoomWriter(const DeepZoomWriter&) = delete;
    DeepZoomWriter& operator=(const DeepZoomWriter&) = delete;

    /// The next count rows of the image, 24-bit in our order; row y at
    /// first + y × stride. Tiles are written on the process's pool as their
    /// rows become complete, while the caller goes on: a level holds a
    /// second strip for the tile row whose tiles are being written.
    void writeRows(const uint8_t* first, ptrdiff_t stride, int count);
    /// Writes what the last rows left: once every row is in, the pyramid is whole.
    void finish();

private:
    struct Level;
    void addRows(size_t level, const uint8_t* first, ptrdiff_t stride, int count);
    void writeTileRow(Level& level);

    std::string m_folder;
    DeepZoomOptions m_options;
    std::vector<std::unique_ptr<Level>> m_levels;  // by level number
};

}  // namespace tsx
