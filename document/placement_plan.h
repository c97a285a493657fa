// A placement planned away from the session, so that a window can show what
// the creation options will give while they are still being chosen, and the
// placement the user saw is the one the mosaic then gets.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "document/session.h"

namespace tsx {

/// Grids up to this many cells a side are planned whole; a larger grid is
/// previewed through a window of this many cells a side at its middle.
inline constexpr int kPlanWindowSide = 160;

/// What a placement reads, copied from the session on its thread, so that a
/// plan can be made on another thread while the session goes on. Rasters
/// share their storage with the session's (copied on the first write, which
/// only the session's side makes).
struct PlacementInputs {
    CreationOptions options;
    uint32_t seed = 0;
    MosaicSettings settings;           // the job's, before the options go in
    std::vector<uint8_t> signatures;   // the whole signature stream
    std::vector<std::string> paths;    // the pictures placement may use
    TDIB cellColours;
    TDIB source;                       // the source picture's pixels
    std::shared_ptr<const PlacementGrid> grid;  // the grid as placement finds it
    // Set when the grid is larger than kPlanWindowSide: the first row and
    // column of the window, which is planned as a mosaic of its own.
    bool window = false;
    int firstRow = 0, firstCol = 0;
    int gridRows = 0, gridCols = 0;  // the whole grid's

    int rows() const { return settings.rows; }
    int cols() const { return settings.cols; }
};

/// The session's inputs with these options and seed; the window of a large
/// grid is cut out here.
PlacementInputs placementInputs(const Session& session, const CreationOptions& options, uint32_t seed);

/// A placement planned from inputs: the job as placement left it and the
/// generator's state after it. The inputs are shared, so that a plan made
/// on another thread can leave their last release to the thread that made
/// them.
struct PlacementPlan {
    std::shared_ptr<const PlacementInputs> inputs;
    std::unique_ptr<MosaicJob> job;
    uint32_t randomState = 0;
};

/// Plans the placement the inputs give, on any thread; the same as placeJob
/// with the inputs' seed would leave in the session. Detail signatures are
/// taken from (and left in) taken, as placeJobAlone does.
PlacementPlan planPlacement(std::shared_ptr<const PlacementInputs> inputs, const StepProgress& progress = {},
                            TakenDetail* taken = nullptr);

/// Finish with a plan: when the plan covers the whole grid and was made from
/// the session's inputs as they stand now with these options and seed, the
/// session takes its placement and generator state, as placeJob would leave
/// them, and true is returned. Otherwise nothing changes.
bool adoptPlan(Session& session, PlacementPlan& plan, const CreationOptions& options, uint32_t seed);

/// The cell pictures a preview draws with, each a few pixels in size, made
/// from the pictures the folder load kept at the cell size, or else decoded
/// while there is time. One thread at a time.
class PreviewPictures {
public:
    explicit PreviewPictures(const KeptCellPictures& kept) : m_kept(kept) {}
    /// Pictures neither kept nor made yet are decoded only until then; the
    /// others wait for a later draw and are counted in missed().
    void decodeUntil(std::chrono::steady_clock::time_point deadline);
    size_t missed() const { return m_missed; }
    /// The picture at width × height, or null when there is none to show.
    const TDIB* find(const std::string& path, int cellWidth, int cellHeight, bool stretch, int width, int height);

private:
    using Key = std::tuple<std::string, int, int, bool, int, int>;
    const KeptCellPictures& m_kept;
    std::map<Key, std::optional<TDIB>> m_made;
    std::chrono::steady_clock::time_point m_deadline{};
    size_t m_missed = 0;
};

/// The size of a preview cell that shows a plan's grid within
/// areaWidth × areaHeight at the cells' aspect: at least 1 × 1, never larger
/// than the cell itself.
void previewCellSize(const MosaicSettings& settings, int areaWidth, int areaHeight, int& width, int& height);

/// The plan drawn as a render would draw it, every cell at
/// cellWidth × cellHeight: the cell's picture (its mean colour where no
/// picture is at hand) shifted towards the cell's colour, without flips.
TDIB drawPlan(const PlacementPlan& plan, PreviewPictures& pictures, int cellWidth, int cellHeight);

}  // namespace tsx
