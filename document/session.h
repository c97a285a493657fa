// One mosaic session: everything of a job the user edits and keeps (the job,
// its ImageList, the generator, the source file, the cell marks and the edit
// history) and the one road every front end takes through it: set the
// source, set the size, load pictures, place, render. The desktop program
// holds one for its whole run; every batch command makes its own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "document/edit_history.h"
#include "document/mosaic_size.h"
#include "document/print_layout.h"
#include "engine/cell_edit.h"
#include "engine/mosaic_job.h"
#include "engine/random.h"
#include "engine/render.h"
#include "document/image_list.h"
#include "document/kept_cells.h"
#include "document/signature_cache.h"
#include "document/wizard_defaults.h"

namespace tsx {

/// What the mosaic raster holds, kept by whoever changes it, so that nobody
/// has to guess it from the raster's size.
enum class MosaicState {
    Source,       // no mosaic: the blank picture, or a view that was cleared
    SizePreview,  // the size step's block preview of the chosen grid
    Placed,       // every cell has its picture, not all of them drawn
    Rendered      // the placed job drawn to its last cell
};

struct Session {
    MosaicJob job;
    ImageList imageList{ job.signatureStream };
    Random random;
    /// The source picture last loaded; a self mosaic draws every cell from it.
    std::string sourceFileName;
    /// Cell pictures the folder loads made on the way, drawn by the render
    /// instead of decoding their files again.
    KeptCellPictures keptCells;
    /// The cells the user locked and the pictures excluded; a project keeps them.
    CellMarks marks;
    /// The edits made to the rendered mosaic, for undo and redo.
    EditHistory history;
    MosaicState state = MosaicState::Source;
    /// The resolution written into saved pictures and used for printing.
    int imageDpi = kDefaultImageDpi;

    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
};

/// The creation options: what the wizard's last step and the batch tool's
/// flags choose. Starts as the wizard's controls do.
struct CreationOptions {
    bool selfMosaic = false;
    bool monoCells = false;
    bool allowVFlip = false;
    bool allowHFlip = false;
    bool useAll = false;
    bool limitRepeat = false;
    int maxRepeat = kWizardDefaults.maxRepeat.initial;
    bool noClose = kWizardDefaults.noClose;
    bool cutEdges = !kWizardDefaults.stretchCells;
    bool colorEnhanceOff = false;
    int randomLevel = kWizardDefaults.randomLevel.initial;
    /// Detail matching's grid side (kDetailGridMin..kDetailGridMax), 0 for
    /// matching by mean colour.
    int detailGrid = 0;
    /// Row by row, or all cells planned together for the least distance.
    PlacementOrder placementOrder = PlacementOrder::Rows;
    /// Copies of a picture kept at least this many cells apart (0: off).
    int minCopyDistance = 0;
    bool operator==(const CreationOptions&) const = default;
};

/// What placement will have to give up with these options, said before it
/// runs: a repetition limit too low for the cells (naming the lowest that
/// fills them), a pool too small to keep copies that far apart (naming the
/// farthest it allows). Placement then goes past the limit, or puts copies
/// closer, where it must.
std::vector<std::string> placementWarnings(const CreationOptions& options, int64_t pictures, int rows, int cols);

/// Progress of a long step: done of total; returns false to stop.
using StepProgress = std::function<void(size_t done, size_t total)>;

/// The detail signatures of the pictures at paths, each loaded and taken as
/// it fills a cell of the job's size and stretch. Pictures are decoded on
/// every core; a picture that fails to load throws its message, naming
/// the file. progress is told on the calling thread.
DetailSignatures detailSignaturesOf(const std::vector<std::string>& paths, int grid, int cellWidth, int cellHeight,
                                    bool stretchCells, const StepProgress& progress = {});

/// Loads the source picture into the job; the session names it as the
/// source (which a self mosaic draws every cell from) only once it loaded.
/// The mosaic view then shows the source: the state becomes Source.
void setSource(Session& session, const std::string& path);

/// How the mosaic of a size will be shown: in the window, which holds the
/// whole raster (the 1200 MB ceiling and a block preview), or streamed to a
/// file a band at a time (neither).
enum class SizeFor { Window, File };

/// Sets the grid and cell size and builds the cell colours from the source
/// picture; for the window also the block preview in mosaicImage (state
/// SizePreview). TooBig leaves everything but the size fields as it was.
ApplyOutcome setSize(Session& session, int rows, int cols, int cellWidth, int cellHeight, SizeFor use);

/// A new job replaces the old one: its marks, its edit history and what the
/// view knew of it go.
void replaceJob(Session& session);

/// A load of pictures into an ImageList set up as every front end sets it
/// up: pictures known to the signature cache are not decoded again, and once
/// the cell size is chosen each picture decoded is also kept at it, within
/// keepBytes, for the render. The front end adds what it shows and asks
/// (progress, cancel, sub-folders, going past bad files) to options.
class PictureLoader {
public:
    PictureLoader(Session& session, bool useCache, size_t keepBytes);
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    FolderLoadOptions options;

private:
    std::optional<SignatureCache> m_cache;
};

/// Copies the options into a settings record (stretchCells is the opposite
/// of cutEdges).
void applyCreationOptions(MosaicSettings& settings, const CreationOptions& options);

/// Detail signatures taken once, kept for the next placement of the same
/// pictures at the same cell size and fit.
struct TakenDetail {
    std::vector<std::string> paths;
    int cellWidth = 0, cellHeight = 0;
    bool stretchCells = false;
    DetailSignatures signatures;
    bool fits(const std::vector<std::string>& paths, int grid, int cellWidth, int cellHeight, bool stretch) const;
};

/// placeJob's placement on a job of its own, which may be made away from
/// the session and on any thread: the options go into the job's settings and
/// the pictures at paths are placed from the generator, seeded as placeJob
/// seeds it. With taken, detail signatures it already holds for these
/// pictures are used instead of loading them again, and those loaded are
/// left in it.
void placeJobAlone(MosaicJob& job, Random& random, const CreationOptions& options,
                   const std::vector<std::string>& paths, std::optional<uint32_t> seed = std::nullopt,
                   const StepProgress& progress = {}, TakenDetail* taken = nullptr);

/// Copies the options into the job's settings, seeds the generator (from
/// the clock, or at seed) and places the ImageList's pictures into the cells
/// (placeJobAlone). With detail matching the pictures' detail signatures are
/// taken first (progress tells how far). Cell colours not yet built for the
/// job's grid are built first. A new placement is a new job (replaceJob);
/// the state becomes Placed.
void placeJob(Session& session, const CreationOptions& options, std::optional<uint32_t> seed = std::nullopt,
              const StepProgress& progress = {});

/// A render of a session's job, ready to run on any thread. The job and the
/// generator are the session's; they must not change while it runs.
struct PreparedRender {
    const MosaicJob& job;
    Random& random;
    RenderSources sources;
    const KeptCellPictures* kept = nullptr;
};
PreparedRender prepareRender(Session& session);

/// Lets the render draw the session's kept cell pictures (runRender does it).
void useKeptPictures(const PreparedRender& render, RenderOptions& options);

/// Runs the prepared render on this thread (renderMosaic).
void runRender(const PreparedRender& render, RenderSink& sink, const RenderOptions& options = {});

/// Throws EFCreateError before a save when fileName is the session's source
/// picture or one of its cell pictures (a mosaic saved over a photograph
/// would lose it), or when its folder cannot take a new file. what names the
/// file being saved in the message ("the mosaic", "the project").
void checkSaveTarget(const Session& session, const std::string& fileName, const std::string& what);

}  // namespace tsx
