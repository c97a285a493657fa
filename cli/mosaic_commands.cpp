// The batch tool's mosaic commands: make, render, imagelist and stats.

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "document/cell_list.h"
#include "document/project_file.h"
#include "document/web_page.h"
#include "document/session.h"
#include "document/statistics.h"
#include "cli/command.h"
#include "cli/mosaic_output.h"
#include "engine/mosaic_job.h"
#include "engine/render.h"
#include "engine/render_to_file.h"
#include "raster/errors.h"
#include "raster/output_checks.h"
#include "document/image_list.h"
#include "document/mosaic_size.h"
#include "document/signature_cache.h"
#include "document/wizard_defaults.h"
#include "tesserix_version.h"

namespace tsx {

namespace {

// Implements the batch tool's make, render, imagelist and stats subcommands and registers their
// setup through a static CommandRegistration. Each command's callback checks its argument
// combinations, then a run function checks output targets, mostly before pictures are loaded,
// fills a Session from a folder, an ImageList or a project, places or reads the cells, and streams
// the mosaic to files or a web page. make and render hold a StopOnSignals, whose handler only sets
// g_stopRequested and g_stopSignal; the folder load, render and web page poll that flag, and
// StopOnSignals::check turns it into cli::Interrupted. ProgressLine reports each step on stderr.
constexpr const char* kTooFewPictures = "You should load more than 10 pictures, or you can only use selfmosaic mode.";

// One progress line on stderr, rewritten in place.
class ProgressLine {
public:
    // isatty returns 1 only for a terminal; m_terminal picks between redrawing in place and a
    // single final line for a log or pipe.
    explicit ProgressLine(bool quiet) : m_quiet(quiet), m_terminal(::isatty(STDERR_FILENO) == 1) {}
    // Ending in the destructor closes an open line even when a step leaves by an exception, so the
    // error message starts on a fresh line.
    ~ProgressLine() { end(); }
    void show(const std::string& text)
    {
        // A quiet line never opens, so end() writes nothing either.
        if (m_quiet)
            return;
        // Marks that end() owes a newline or the kept last state.
        m_open = true;
        // a log gets the step's last state as one plain line, not every
        // redraw of a terminal's live line
        if (!m_terminal) {
            // Each call overwrites the last, so for 100 pictures only "Loading pictures 100/100"
            // is printed, by end().
            m_last = text;
            return;
        }
        // The carriage return goes back to the start of the line and %-60s pads to 60 characters,
        // so a shorter text wipes the tail of a longer one before it, up to that width.
        std::fprintf(stderr, "\r%-60s", text.c_str());
        std::fflush(stderr);
    }
    // Safe to call more than once: the first call clears m_open, so the destructor's call after an
    // explicit end() prints nothing.
    void end()
    {
        if (m_open && !m_terminal)
            std::fprintf(stderr, "%s\n", m_last.c_str());
        else if (m_open)
            std::fputc('\n', stderr);
        m_open = false;
    }

private:
    bool m_quiet;
    bool m_terminal;
    bool m_open = false;
    std::string m_last;
};

// Set from the signal handler alone; the render and the folder load look at
// it between their steps.
std::atomic<bool> g_stopRequested{false};
// The number of the last signal received, kept as a volatile sig_atomic_t as a handler may write;
// check() turns it into the exit status, so SIGINT (2) gives 130.
volatile std::sig_atomic_t g_stopSignal = 0;

// The handler only stores two values and does no I/O; extern "C" gives it the linkage a sigaction
// handler needs.
extern "C" void requestStop(int signal)
{
    g_stopSignal = signal;
    g_stopRequested.store(true);
}

// While a command that writes a file runs, SIGINT, SIGTERM and SIGHUP (a
// closed terminal) stop it at its next step instead of ending the process at
// once, so no temporary file is left behind.
class StopOnSignals {
public:
    // sa_flags stays zero from the value-initialisation; each previous disposition is kept so the
    // destructor can put it back. SIGHUP reports its own number, giving 128 plus that number on
    // exit.
    StopOnSignals()
    {
        struct sigaction action {};
        action.sa_handler = requestStop;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &m_oldInt);
        sigaction(SIGTERM, &action, &m_oldTerm);
        sigaction(SIGHUP, &action, &m_oldHup);
    }
    // The old handlers return when make or render ends; g_stopRequested is not cleared, since the
    // process is about to exit.
    ~StopOnSignals()
    {
        sigaction(SIGINT, &m_oldInt, nullptr);
        sigaction(SIGTERM, &m_oldTerm, nullptr);
        sigaction(SIGHUP, &m_oldHup, nullptr);
    }
    // A copy would restore the saved handlers twice, the second time over whatever was installed
    // in between.
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

    // Raises the interruption when a signal asked for a stop.
    static void check()
    {
        // Reads the flag, not the number, so a stop is raised only after the handler has run.
        if (g_stopRequested.load())
            throw cli::Interrupted(int(g_stopSignal));
    }

private:
    struct sigaction m_oldInt {};
    struct sigaction m_oldTerm {};
    struct sigaction m_oldHup {};
};

// Receives the render's callbacks: percent progress to the ProgressLine, finished bands into an
// optional whole-mosaic raster, and how the render ended, which check() reports once the render
// has returned.
class BatchSink : public RenderSink {
public:
    // With a mosaic, the bands are put into it as well.
    explicit BatchSink(ProgressLine& line, TDIB* mosaic = nullptr) : m_line(line), m_mosaic(mosaic) {}
    // m_percent starts at -1, so the first report, 0, is shown; after that only a rise redraws the
    // line.
    void progress(int percent) override
    {
        // the bar's return to 0 at the end is not news on a terminal
        if (percent <= m_percent)
            return;
        m_line.show("Drawing the mosaic " + std::to_string(percent) + "%");
        m_percent = percent;
    }
    // Only drawMosaic passes a raster; the streaming renders write bands to their files and leave
    // m_mosaic null.
    void bandFinished(const TDIB& band, int firstPixelRow, int pixelRows) override
    {
        if (m_mosaic)
            putBand(*m_mosaic, band, firstPixelRow, pixelRows);
    }
    // Only recorded here; raising from inside the render's callback would leave the render
    // mid-step, so check() raises afterwards.
    void finished(RenderEnd end, const std::string& error) override
    {
        m_end = end;
        m_error = error;
    }
    // Raises what stopped the render, if anything did.
    void check() const
    {
        // A stop raises Interrupted when a signal caused it; a stop with the flag unset falls
        // through to the plain error below.
        if (m_end == RenderEnd::Stopped)
            StopOnSignals::check();
        // Anything but Finished fails, including a render that never called finished(), since
        // m_end starts as Failed.
        if (m_end != RenderEnd::Finished)
            throw Error(m_error.empty() ? "The mosaic was not drawn" : m_error);
    }

private:
    ProgressLine& m_line;
    TDIB* m_mosaic;
    int m_percent = -1;
    // Failed by default, so a missing finished() callback still counts as a failure.
    RenderEnd m_end = RenderEnd::Failed;
    std::string m_error = "The mosaic was not drawn";
};

// A library error as the batch tool reports it: with the file it came from,
// unless the text names it already.
std::string namingFile(const std::string& path, const std::string& text)
{
    // An empty path, as when a folder load failed before reaching any picture, leaves the text
    // alone instead of giving ": text".
    if (path.empty() || text.find(path) != std::string::npos)
        return text;
    return path + ": " + text;
}

// Loads a picture the user named, saying which file it was when it fails.
void loadNamedPicture(const std::string& path, TPicture& picture)
{
    // Any std::exception from the loader becomes an Error whose text leads with the path, e.g.
    // "a.jpg: <reason>".
    try {
        LoadPicture(path, picture);
    } catch (const std::exception& e) {
        throw Error(namingFile(path, e.what()));
    }
}

// Listed even when quiet: these pictures are missing from the mosaic.
void printSkipped(const std::vector<SkippedPicture>& skipped)
{
    // Quiet is not consulted: the list reaches stderr whenever a picture was left out.
    if (skipped.empty())
        return;
    // "picture" becomes "pictures" for any count but one.
    std::fprintf(stderr, "Skipped %zu picture%s that could not be loaded:\n", skipped.size(),
                 skipped.size() == 1 ? "" : "s");
    for (const SkippedPicture& p : skipped)
        std::fprintf(stderr, "  %s\n", namingFile(p.path, p.message).c_str());
}

// The folder as an absolute path, so the project and ImageList made from it
// can be used from any folder. "." parts are dropped; ".." parts are kept,
// since dropping them could lead elsewhere through a symbolic link.
std::string absoluteFolder(const std::string& folder)
{
    namespace fs = std::filesystem;
    // The error_code overload does not throw; when the absolute path cannot be formed the folder
    // is used as given.
    std::error_code error;
    const fs::path full = fs::absolute(folder, error);
    if (error)
        return folder;
    fs::path out;
    // Iterating a path yields its parts, so "/home/u/./pics/../x" becomes "/home/u/pics/../x".
    for (const fs::path& part : full)
        if (part != ".")
            out /= part;
    return out.string();
}

// Shared by make and imagelist through addFolderFlags; all three default to off.
struct FolderFlags {
    bool recursive = false;
    bool skipBad = false;
    bool noCache = false;
};

// keepBytes is the memory the load may spend keeping pictures scaled for the render; imagelist
// passes 0, make passes kBatchCacheBytes. The signature cache is used unless --no-cache.
void loadFolderWithProgress(Session& session, ImageList& list, const std::string& folder, ProgressLine& line,
                            const FolderFlags& flags = {}, size_t keepBytes = 0)
{
    PictureLoader loader(session, !flags.noCache, keepBytes);
    FolderLoadOptions& options = loader.options;
    // The load polls the same flag the signal handler sets.
    options.cancel = &g_stopRequested;
    options.progress = [&line](size_t done, size_t total) {
        line.show("Loading pictures " + std::to_string(done) + "/" + std::to_string(total));
    };
    options.recursive = flags.recursive;
    std::vector<SkippedPicture> skipped;
    // Without --skip-bad, skipBad stays null and the first picture that cannot be loaded ends the
    // load with its error.
    if (flags.skipBad)
        options.skipBad = &skipped;
    std::string stoppedAt;
    // Receives the path the load was working on when it stopped, so the error below can name that
    // file.
    options.stoppedAt = &stoppedAt;
    try {
        list.loadFolder(folder, options);
    } catch (const std::exception& e) {
        // The line is closed before the error so the message starts on its own line.
        line.end();
        throw Error(namingFile(stoppedAt, e.what()));
    }
    line.end();
    // a warning, not a failure: the next load only takes longer
    if (const SignatureCache* cache = loader.options.cache; cache && !cache->saveProblem().empty())
        std::fprintf(stderr, "Warning: the signature cache was not saved: %s\n", cache->saveProblem().c_str());
    // Raises Interrupted for a signal that came during the load, before the skipped pictures are
    // listed.
    StopOnSignals::check();
    printSkipped(skipped);
}

// An ImageList file for make: its relative paths found beside it, and a list
// that can fill the cells. With --skip-bad, pictures gone since it was saved
// are listed and left out instead of stopping the render.
void loadImageListFile(ImageList& list, const std::string& file, const FolderFlags& flags)
{
    // The emptiness and count checks below run after the file is read, as they need its contents.
    list.loadIml(file);
    // an empty list would silently become a self mosaic of the source
    if (list.empty())
        throw Error(file + ": the ImageList holds no pictures");
    // Fewer signatures than names is refused; e.g. 50 paths with 48 signatures fail, while extra
    // signatures pass this check.
    const size_t signatures = signatureCount(list.signatureStream());
    if (signatures < list.count())
        throw Error(formatMessage("%s: the ImageList names %zu pictures but holds the signatures of %zu", file.c_str(),
                                  list.count(), signatures));
    // removeMissing drops the vanished pictures and returns them for the listing; without
    // --skip-bad they stay in the list.
    if (flags.skipBad)
        printSkipped(list.removeMissing());
}

// The three flags write straight into the caller's FolderFlags, which must outlive parsing.
void addFolderFlags(CLI::App* command, FolderFlags& flags)
{
    command->add_flag("--recursive", flags.recursive, "also take the pictures of every sub-folder");
    command->add_flag("--skip-bad", flags.skipBad, "go past pictures that cannot be loaded and list them at the end");
    command->add_flag("--no-cache", flags.noCache, "decode every picture, without the signature cache");
}

// Keeps the whole mosaic in job.mosaicImage, band by band through the sink; stats uses it at a few
// pixels a cell, where that raster is small.
void drawMosaic(Session& session, bool quiet)
{
    ProgressLine line(quiet);
    const PreparedRender render = prepareRender(session);
    BatchSink sink(line, &session.job.mosaicImage);
    runRender(render, sink);
    line.end();
    // Checked after the line is closed so a failure message is not appended to the progress text.
    sink.check();
}

// The batch tool's memory for cell pictures: the render's cache, and as much
// again for those the folder load keeps.
constexpr size_t kBatchCacheBytes = size_t(64) << 20;

// --web and --web-names.
struct WebArgs {
    // Empty means no web page is written.
    std::string folder;
    // One of "none", "file" or "path", as the option's check allows.
    std::string names = "file";
};

void addWebOptions(CLI::App* command, WebArgs& args)
{
    command->add_option("--web", args.folder, "also write a zoomable web page of the mosaic into this folder");
    command->add_option("--web-names", args.names, "what the web page tells of each picture")
        ->check(CLI::IsMember({"none", "file", "path"}))
        ->capture_default_str();
}

WebPageOptions webPageOptions(const WebArgs& args)
{
    WebPageOptions options;
    // Any other string would map to File; the IsMember check on --web-names keeps out all but the
    // three.
    options.names = args.names == "none" ? WebNames::None : args.names == "path" ? WebNames::Path : WebNames::File;
    std::error_code error;
    // The viewer's files are looked for relative to the running executable through Linux's
    // /proc/self/exe; when that link cannot be read, viewerFolder keeps its default.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        options.viewerFolder = findWebViewer(self.parent_path().string(), kWebFolderFromBin);
    // a signal while the photos are copied stops the page as it stops the render
    options.stop = &g_stopRequested;
    return options;
}

// Draws the mosaic band by band into the file (or its pieces, with --split)
// and the web page, either of them or both: memory is one band, the picture
// cache and the pyramid's strips, whatever the mosaic's size.
void drawMosaicToFile(Session& session, const std::string& out, const std::vector<MosaicPiece>& pieces,
                      const ImageWriteOptions& options, bool quiet, const WebArgs& web = {})
{
    ProgressLine line(quiet);
    const PreparedRender render = prepareRender(session);
    BatchSink sink(line);
    RenderOptions renderOptions;
    renderOptions.cacheBytes = kBatchCacheBytes;
    renderOptions.stop = &g_stopRequested;
    // Lets the render reuse the cell pictures the folder load kept scaled, instead of decoding
    // them again.
    useKeptPictures(render, renderOptions);
    const MosaicSettings& s = render.job.settings;
    // Built only for --web, around the plain sink; the render talks to whichever of the two is
    // first.
    std::optional<WebPageSink> webSink;
    if (!web.folder.empty()) {
        // the cells' flips are known once the render is prepared
        auto writer = std::make_unique<WebPageWriter>(web.folder, s.cols * s.cellWidth, s.rows * s.cellHeight,
                                                      webPageOptions(web));
        webSink.emplace(sink, std::move(writer),
                        cellRecords(render.job, render.sources.imagePaths, render.sources.sourcePath, session.marks));
    }
    RenderSink& first = webSink ? static_cast<RenderSink&>(*webSink) : sink;
    if (!pieces.empty()) {
        renderMosaicToPieces(render.job, render.random, render.sources, first, pieces, options, renderOptions);
    } else if (!out.empty()) {
        renderMosaicToFile(render.job, render.random, render.sources, first, out, options, renderOptions);
    } else {
        // With no file to write, the band height comes from bandRowsFor on the mosaic's pixel
        // width and cell height.
        renderOptions.bandRows = bandRowsFor(s.cols * s.cellWidth, s.cellHeight);
        renderMosaic(render.job, render.random, render.sources, first, renderOptions);
    }
    line.end();
    // The ending recorded by the plain sink is checked even when the web sink was first.
    sink.check();
}

// The files a mosaic goes into: --out, or its pieces with --split.
std::vector<FileRole> mosaicOutputs(const std::string& out, const std::vector<MosaicPiece>& pieces)
{
    // Roles name the option each path came from, for checkOutputsApart's messages.
    if (pieces.empty())
        return {{"--out", out}};
    std::vector<FileRole> roles;
    for (const MosaicPiece& piece : pieces)
        roles.push_back({"a piece of --split", piece.fileName});
    return roles;
}

void writeStatistics(const MosaicJob& job, const ImageList& list, const std::string& fileName)
{
    const UsageStatistics stats = usageStatistics(job.settings, job.placementGrid, list.paths());
    // Any outcome but Listed raises its message and writes no file.
    if (stats.outcome != UsageStatistics::Outcome::Listed)
        throw Error(stats.message);
    std::string text;
    for (const std::string& l : stats.lines)
        text += l + "\n";
    saveTextFile(fileName, text);
}

// Defaults come from the wizard's initial values: green and blue start equal to red, allowClose is
// the inverse of noClose and cutEdges of stretchCells. An absent maxRepeat means no limit; an
// absent seed leaves the generator's start to the clock.
struct MakeArgs {
    std::string source, images, imagelist, out, project, imagelistOut, stats, cellsCsv;
    int rows = kWizardDefaults.rows.initial, cols = kWizardDefaults.cols.initial;
    int cellWidth = kWizardDefaults.cellWidth.initial, cellHeight = kWizardDefaults.cellHeight.initial;
    int red = kWizardDefaults.sourceAdjust.initial, green = red, blue = red;
    bool monoSource = false, selfMosaic = false, monoCells = false, vflip = false, hflip = false;
    bool useAll = false, allowClose = !kWizardDefaults.noClose, cutEdges = !kWizardDefaults.stretchCells;
    bool noColorEnhance = false, quiet = false;
    FolderFlags folder;
    std::optional<int> maxRepeat;
    int randomLevel = kWizardDefaults.randomLevel.initial;
    int detail = 0;
    std::string placement = "scan";
    int minDistance = 0;
    std::optional<uint32_t> seed;
    cli::OutputArgs output;
    cli::SplitArgs split;
    WebArgs web;
};

// Turns a wizard range into the CLI11 validator for the same inclusive bounds.
CLI::Range rangeOf(const SettingRange& range) { return CLI::Range(range.minimum, range.maximum); }

// Output checks come first, then the source, the pictures and the cell placement, then the mosaic,
// and the side files last, so an interrupted or failed render leaves none of them.
void runMake(const MakeArgs& a)
{
    const StopOnSignals stopOnSignals;
    Session session;
    MosaicJob& job = session.job;
    ImageList& list = session.imageList;
    MosaicSettings& s = job.settings;
    s = wizardDefaultSettings();
    // Output options are worked out only when --out was given; with only --web defaults serve.
    const ImageWriteOptions output = a.out.empty() ? ImageWriteOptions{} : cli::outputOptions(a.out, a.output);
    const std::vector<MosaicPiece> pieces =
        cli::splitPieces(a.out, a.split, a.output.dpi, a.cols * a.cellWidth, a.rows * a.cellHeight);
    std::vector<FileRole> outputs = a.out.empty() ? std::vector<FileRole>{} : mosaicOutputs(a.out, pieces);
    // The count of mosaic files, so the loop below skips entries that checkPieceTargets or
    // checkOutputTarget already checked.
    const size_t mosaicFiles = outputs.size();
    outputs.insert(outputs.end(), {{"--project", a.project}, {"--imagelist-out", a.imagelistOut}, {"--stats", a.stats},
                                   {"--cells-csv", a.cellsCsv}, {"--web", a.web.folder}});
    checkOutputsApart({{"--source", a.source}, {"--imagelist", a.imagelist}}, outputs);
    if (!pieces.empty())
        cli::checkPieceTargets(pieces, output);
    else if (!a.out.empty())
        cli::checkOutputTarget(a.out, output, int64_t(a.cols) * a.cellWidth, int64_t(a.rows) * a.cellHeight);
    if (!a.web.folder.empty())
        checkWebPageTarget(a.web.folder, webPageOptions(a.web));
    // The web folder is skipped here because checkWebPageTarget checked it as a folder target.
    for (size_t k = mosaicFiles; k < outputs.size(); ++k)
        if (!outputs[k].path.empty() && outputs[k].path != a.web.folder)
            checkOutputFolder(outputs[k].path);

    try {
        setSource(session, a.source);
    } catch (const std::exception& e) {
        // A source that cannot be set is reported with its path in front.
        throw Error(namingFile(a.source, e.what()));
    }
    s.sourceRedAdjust = a.red;
    s.sourceGreenAdjust = a.green;
    s.sourceBlueAdjust = a.blue;
    s.sourceMono = a.monoSource;

    // The mosaic is streamed to its file, so the window's 1200 MB ceiling
    // does not apply, nor is a preview of it made.
    setSize(session, a.rows, a.cols, a.cellWidth, a.cellHeight, SizeFor::File);

    {
        // Scoped so the load's progress line is closed before the messages that follow.
        ProgressLine line(a.quiet);
        if (!a.images.empty()) {
            // the pictures decoded for their signatures are scaled to the
            // cell on the way, so the render need not decode them again
            loadFolderWithProgress(session, list, absoluteFolder(a.images), line, a.folder, kBatchCacheBytes);
        }
        else
            loadImageListFile(list, a.imagelist, a.folder);
    }
    // known only now, and still before any file is begun
    std::vector<FileRole> cells;
    cells.reserve(list.count());
    for (const std::string& picture : list.paths())
        cells.push_back({"a cell picture", picture});
    checkOutputsApart(cells, outputs);

    CreationOptions options;
    options.selfMosaic = a.selfMosaic;
    options.monoCells = a.monoCells;
    options.allowVFlip = a.vflip;
    options.allowHFlip = a.hflip;
    options.useAll = a.useAll;
    options.limitRepeat = a.maxRepeat.has_value();
    options.maxRepeat = a.maxRepeat.value_or(kWizardDefaults.maxRepeat.initial);
    options.noClose = !a.allowClose;
    options.cutEdges = a.cutEdges;
    options.colorEnhanceOff = a.noColorEnhance;
    options.randomLevel = a.randomLevel;
    options.detailGrid = a.detail;
    options.placementOrder = a.placement == "best" ? PlacementOrder::Together : PlacementOrder::Rows;
    options.minCopyDistance = a.minDistance;
    // Checked in 64 bits against rows times cols; e.g. 10 rows, 10 cols and --max-repeat 150 fail
    // with "at most the number of cells, 100".
    if (a.maxRepeat && int64_t(*a.maxRepeat) > int64_t(a.rows) * a.cols)
        throw CLI::ValidationError("--max-repeat", "at most the number of cells, " + std::to_string(a.rows * a.cols));
    // With fewer than 10 pictures, e.g. 9, the run becomes a self mosaic instead of failing; the
    // notice is skipped when quiet.
    if (list.count() < 10 && !options.selfMosaic) {
        if (!a.quiet)
            std::fprintf(stderr, "%s\n", kTooFewPictures);
        options.selfMosaic = true;
    }
    // Runs after the forced switch above, so --stats also fails for a list that turned the run
    // into a self mosaic.
    if (options.selfMosaic && !a.stats.empty())
        throw Error(namingFile(a.stats, kSelfMosaicStatsMessage));

    if (!a.quiet)
        for (const std::string& warning : placementWarnings(options, int64_t(list.count()), a.rows, a.cols))
            std::fprintf(stderr, "%s\n", warning.c_str());
    {
        // With --detail 0 there are no detail colours to report, so the line stays silent.
        ProgressLine line(a.quiet || a.detail == 0);
        placeJob(session, options, a.seed, [&](size_t done, size_t total) {
            line.show("Detail colours " + std::to_string(done) + " of " + std::to_string(total));
        });
    }
    // A signal during placement stops the run here, before any mosaic file is begun.
    StopOnSignals::check();
    drawMosaicToFile(session, a.out, pieces, output, a.quiet, a.web);
    if (!a.project.empty())
        saveProject(a.project, job, list);
    if (!a.imagelistOut.empty())
        list.saveIml(a.imagelistOut);
    if (!a.stats.empty())
        writeStatistics(job, list, a.stats);
    if (!a.cellsCsv.empty())
        saveCellList(a.cellsCsv, cellRecords(job, list.paths(), session.sourceFileName, session.marks));
}

// Render's options; a project already holds its cells, so there is no placement or picture
// loading.
struct RenderArgs {
    std::string project, source, out, cellsCsv;
    cli::OutputArgs output;
    cli::SplitArgs split;
    WebArgs web;
    bool quiet = false;
};

void runRender(const RenderArgs& a)
{
    const StopOnSignals stopOnSignals;
    Session session;
    MosaicJob& job = session.job;
    const ImageWriteOptions output = a.out.empty() ? ImageWriteOptions{} : cli::outputOptions(a.out, a.output);
    // The side outputs are checked once with --out alone and again with the pieces, once the
    // project gives the mosaic's size.
    const std::vector<FileRole> sides{{"--cells-csv", a.cellsCsv}, {"--web", a.web.folder}};
    std::vector<FileRole> outputs{{"--out", a.out}};
    outputs.insert(outputs.end(), sides.begin(), sides.end());
    checkOutputsApart({{"--project", a.project}, {"--source", a.source}}, outputs);
    // Streamed limit: the mosaic is written band by band, so the whole-raster ceiling does not
    // apply.
    ProjectContents contents = readProjectFile(a.project, ProjectSizeLimit::Streamed);
    // The marks are taken out before commitProject consumes the rest of contents.
    session.marks = std::move(contents.marks);
    commitProject(std::move(contents), job, session.imageList);
    // May be empty; only a self-mosaic project needs it, per the option's help.
    session.sourceFileName = a.source;
    // the pieces' sizes follow from the project's mosaic
    const std::vector<MosaicPiece> pieces =
        cli::splitPieces(a.out, a.split, a.output.dpi, job.settings.mosaicWidth, job.settings.mosaicHeight);
    if (!pieces.empty()) {
        std::vector<FileRole> all = mosaicOutputs(a.out, pieces);
        all.insert(all.end(), sides.begin(), sides.end());
        checkOutputsApart({{"--project", a.project}, {"--source", a.source}}, all);
        cli::checkPieceTargets(pieces, output);
    } else if (!a.out.empty())
        cli::checkOutputTarget(a.out, output, job.settings.mosaicWidth, job.settings.mosaicHeight);
    if (!a.cellsCsv.empty())
        checkOutputFolder(a.cellsCsv);
    if (!a.web.folder.empty())
        checkWebPageTarget(a.web.folder, webPageOptions(a.web));
    drawMosaicToFile(session, a.out, pieces, output, a.quiet, a.web);
    if (!a.cellsCsv.empty())
        saveCellList(a.cellsCsv, cellRecords(job, session.imageList.paths(), a.source, session.marks));
}

void runImageList(const std::string& folder, const std::string& out, bool quiet, const FolderFlags& flags)
{
    Session session;
    ImageList& list = session.imageList;
    // The output's folder is checked before the load, which can be long; the pictures themselves
    // are checked against --out after it.
    checkOutputFolder(out);
    ProgressLine line(quiet);
    loadFolderWithProgress(session, list, absoluteFolder(folder), line, flags);
    std::vector<FileRole> pictures;
    for (const std::string& picture : list.paths())
        pictures.push_back({"a picture", picture});
    checkOutputsApart(pictures, {{"--out", out}});
    list.saveIml(out);
}

void runStats(const std::string& project, const std::string& source, bool missing, bool quiet)
{
    Session session;
    MosaicJob& job = session.job;
    ImageList& list = session.imageList;
    // the statistic needs no mosaic raster, and the figure's is a few pixels
    // a cell: the window's ceiling on the whole mosaic does not apply
    loadProject(project, job, list, ProjectSizeLimit::Streamed);
    // The lines are printed before the outcome is checked and stdout is flushed, so whatever was
    // listed appears ahead of the error on stderr.
    const UsageStatistics stats = usageStatistics(job.settings, job.placementGrid, list.paths());
    for (const std::string& l : stats.lines)
        std::cout << l << "\n";
    std::cout.flush();
    if (stats.outcome != UsageStatistics::Outcome::Listed)
        throw Error(stats.message);

    std::optional<Fidelity> fidelity;
    if (!source.empty()) {
        // drawn at the few pixels a cell that the figure compares, with
        // flips from a fixed start so the figure repeats
        loadNamedPicture(source, job.sourcePicture);
        session.sourceFileName = source;
        MosaicSettings& s = job.settings;
        // The mosaic is drawn at kFidelityPixelsPerCell pixels per cell side, so its size is rows
        // and cols times that.
        s.cellWidth = s.cellHeight = kFidelityPixelsPerCell;
        s.mosaicWidth = s.cols * kFidelityPixelsPerCell;
        s.mosaicHeight = s.rows * kFidelityPixelsPerCell;
        sizeMosaicForProject(job);
        // A fixed generator state makes the flips, and so the figure, the same on every run.
        session.random.setState(0);
        drawMosaic(session, quiet);
        fidelity = mosaicFidelity(job.mosaicImage, adjustedSource(job), s.rows, s.cols);
    }
    std::cout << "\n";
    // The fidelity figure is passed only when --source was given; otherwise the pointer is null.
    for (const std::string& l : matchFigureLines(matchFigures(job.settings, job.placementGrid),
                                                 fidelity ? &*fidelity : nullptr))
        std::cout << l << "\n";
    if (missing) {
        // Computed from the settings, the placement grid and the working signatures, so no source
        // or drawn mosaic is needed.
        const std::vector<ColourGap> gaps = missingColours(job.settings, job.placementGrid, job.workingSignatures);
        std::cout << "\n" << (gaps.empty() ? "No colour is missing." : "Colours the pictures lack:") << "\n";
        for (const ColourGap& gap : gaps)
            std::cout << colourGapLine(gap) << "\n";
    }
    std::cout.flush();
}

void setup(CLI::App& app)
{
    // Static because CLI11 stores into these addresses during parse and the callbacks, which
    // capture nothing, read them afterwards.
    static MakeArgs mk;
    auto* make = app.add_subcommand("make", "Make a photomosaic: place the pictures and draw them");
    make->add_option("--source", mk.source, "source image")->required();
    auto* images = make->add_option("--images", mk.images, "folder of pictures to fill the cells");
    auto* iml = make->add_option("--imagelist", mk.imagelist, "ImageList file (.iml) to fill the cells");
    // Both at once is refused by the parser; neither is caught in the callback.
    images->excludes(iml);
    make->add_option("--out", mk.out, "mosaic to write: .bmp, .png, .jpg or .tif (BMP without an extension)");
    cli::addOutputOptions(make, mk.output);
    cli::addSplitOptions(make, mk.split);
    addWebOptions(make, mk.web);
    make->add_option("--rows", mk.rows, "cells vertically")->check(rangeOf(kWizardDefaults.rows))->capture_default_str();
    make->add_option("--cols", mk.cols, "cells horizontally")->check(rangeOf(kWizardDefaults.cols))->capture_default_str();
    make->add_option("--cell-width", mk.cellWidth, "cell width in pixels")
        ->check(rangeOf(kWizardDefaults.cellWidth))
        ->capture_default_str();
    make->add_option("--cell-height", mk.cellHeight, "cell height in pixels")
        ->check(rangeOf(kWizardDefaults.cellHeight))
        ->capture_default_str();
    make->add_option("--red", mk.red, "offset added to the source's red")->check(rangeOf(kWizardDefaults.sourceAdjust));
    make->add_option("--green", mk.green, "offset added to the source's green")->check(rangeOf(kWizardDefaults.sourceAdjust));
    make->add_option("--blue", mk.blue, "offset added to the source's blue")->check(rangeOf(kWizardDefaults.sourceAdjust));
    make->add_flag("--mono-source", mk.monoSource, "turn the source grey before the offsets");
    make->add_flag("--self-mosaic", mk.selfMosaic, "fill every cell with the source image");
    make->add_flag("--mono-cells", mk.monoCells, "turn cell pictures grey before colouring them");
    make->add_flag("--vflip", mk.vflip, "turn cells upside down at random");
    make->add_flag("--hflip", mk.hflip, "mirror cells left to right at random");
    make->add_flag("--use-all", mk.useAll, "place every picture at least once");
    // The parser's upper bound is kGridSide squared; runMake further limits it to this grid's
    // cells.
    make->add_option("--max-repeat", mk.maxRepeat, "fill at most this many cells with one picture (up to the cells)")
        ->check(CLI::Range(1, kGridSide * kGridSide));
    make->add_option("--placement", mk.placement,
                     "scan: cell by cell in row order; best: all cells together for the least distance")
        ->check(CLI::IsMember({ "scan", "best" }))
        ->capture_default_str();
    make->add_option("--min-distance", mk.minDistance, "keep copies of a picture at least N cells apart (1 to 20)")
        ->check(CLI::Range(1, kMaxCopyDistance));
    make->add_flag("--allow-close", mk.allowClose, "allow a picture next to a copy of itself");
    make->add_flag("--cut-edges", mk.cutEdges, "crop pictures to the cell's shape instead of stretching");
    // Only 0, 2, 3 and 4 pass; 0 means matching on the mean colour.
    make->add_option("--detail", mk.detail, "match an N x N grid of colours per cell (2 to 4; 0 for mean colour)")
        ->check(CLI::IsMember({0, 2, 3, 4}));
    make->add_flag("--no-color-enhance", mk.noColorEnhance, "draw pictures without shifting their colours");
    make->add_option("--random-level", mk.randomLevel, "choose among the level - 1 nearest pictures")
        ->check(rangeOf(kWizardDefaults.randomLevel))
        ->capture_default_str();
    make->add_option("--seed", mk.seed, "start the random generator here instead of at the clock");
    make->add_option("--project", mk.project, "also save the project (.tsx)");
    make->add_option("--imagelist-out", mk.imagelistOut, "also save the ImageList (.iml)");
    make->add_option("--stats", mk.stats, "also save the usage statistic (.txt)");
    make->add_option("--cells-csv", mk.cellsCsv, "also save the list of the cells and their pictures (.csv)");
    make->add_flag("--quiet", mk.quiet, "no progress on stderr");
    addFolderFlags(make, mk.folder);
    make->callback([] {
        // Equal emptiness means both or neither was given; exactly one is required.
        if (mk.images.empty() == mk.imagelist.empty())
            throw CLI::ValidationError("make", "give either --images DIR or --imagelist FILE.iml");
        if (mk.out.empty() && mk.web.folder.empty())
            throw CLI::ValidationError("make", "give --out FILE, --web DIR or both");
        // Pieces take their names from --out, so --split without it is refused before any work.
        if (!mk.split.split.empty() && mk.out.empty())
            throw CLI::ValidationError("make", "--split needs --out FILE to name its pieces");
        runMake(mk);
    });

    static RenderArgs rd;
    auto* render = app.add_subcommand("render", "Draw a saved project again, without placing its cells anew");
    render->add_option("--project", rd.project, "project file (.tsx)")->required();
    render->add_option("--source", rd.source, "source image, for a project in self-mosaic mode");
    render->add_option("--out", rd.out, "mosaic to write: .bmp, .png, .jpg or .tif (BMP without an extension)");
    cli::addOutputOptions(render, rd.output);
    cli::addSplitOptions(render, rd.split);
    addWebOptions(render, rd.web);
    render->add_option("--cells-csv", rd.cellsCsv, "also save the list of the cells and their pictures (.csv)");
    render->add_flag("--quiet", rd.quiet, "no progress on stderr");
    // The same output rules as make, checked before the project is read.
    render->callback([] {
        if (rd.out.empty() && rd.web.folder.empty())
            throw CLI::ValidationError("render", "give --out FILE, --web DIR or both");
        if (!rd.split.split.empty() && rd.out.empty())
            throw CLI::ValidationError("render", "--split needs --out FILE to name its pieces");
        runRender(rd);
    });

    // Used only by imagelist; stats has its own statsQuiet.
    static bool quiet = false;

    static std::string folder, imlOut;
    auto* list = app.add_subcommand("imagelist", "Load the pictures of a folder and save them as an ImageList");
    list->add_option("--images", folder, "folder of pictures")->required();
    list->add_option("--out", imlOut, "ImageList file to write (.iml)")->required();
    list->add_flag("--quiet", quiet, "no progress on stderr");
    static FolderFlags listFlags;
    addFolderFlags(list, listFlags);
    list->callback([] { runImageList(folder, imlOut, quiet, listFlags); });

    static std::string statsProject, statsSource;
    static bool statsQuiet = false, statsMissing = false;
    auto* stats = app.add_subcommand("stats", "Print how often each picture of a project fills a cell");
    stats->add_option("--project", statsProject, "project file (.tsx)")->required();
    stats->add_option("--source", statsSource, "source picture: also measure how close the mosaic comes to it");
    stats->add_flag("--missing-colours", statsMissing, "also list the colours the pictures lack");
    stats->add_flag("--quiet", statsQuiet, "no progress line");
    stats->callback([] { runStats(statsProject, statsSource, statsMissing, statsQuiet); });
}

// Constructed at static initialisation, adding setup to the list main runs before parsing.
const cli::CommandRegistration registration(&setup);

}  // namespace

}  // namespace tsx
