// What the ImageList and project files keep, and what a folder load takes:
// every name we write can be read again, paths still lead to their pictures
// from another folder, nothing goes missing without a word, and a damaged or
// edited file is refused naming the file and saying what is wrong.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "batch_tool_support.h"
#include "document/image_list.h"
#include "document/project_file.h"
#include "document/signature_cache.h"
#include "document/wizard_defaults.h"
#include "raster/byte_io.h"
#include "raster/errors.h"

namespace tsx {
namespace {

// Returns true when part occurs anywhere in text; an empty part always matches, since find returns
// 0 for it.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class ListsTest : public BatchToolTest {
protected:
    // Runs the tool from another current folder, through a prefix command.
    int runIn(const std::string& folder, const std::string& args, const std::string& prefix = {})
    {
        // The tool's command line is built for the shell: cd first, so relative arguments resolve
        // from folder, and XDG_CACHE_HOME points at the case folder's cache so each case's
        // signature cache is its own. The prefix goes before the quoted tool path, so a wrapper
        // such as setpriv can run it as another user. Stdout and stderr go to files that are read
        // back into m_out and m_err.
        const std::string cmd = "cd '" + folder + "' && XDG_CACHE_HOME='" + path("cache") + "' " + prefix
            + " '" + m_tool.string() + "' " + args + " >'" + path("out.txt") + "' 2>'" + path("err.txt")
            + "'";
        const int status = std::system(cmd.c_str());
        m_out = slurp(path("out.txt"));
        m_err = slurp(path("err.txt"));
        // A tool ended by a signal gives -1, so it can never pass for exit status 0 or 1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string pics() const { return (m_dir / "pics").string(); }
    // Picture k of the case folder's pics folder, named p<k>.bmp; the tests use k from 0 to 11.
    std::string pic(int k) const { return (m_dir / "pics" / ("p" + std::to_string(k) + ".bmp")).string(); }
    std::string sourceArgs(const std::string& out) const
    {
        // Arguments to make a 16 × 16 mosaic of 24-pixel cells from the case's source.bmp, with a
        // fixed seed. They end in a space so that an input option such as --imagelist can be
        // appended directly.
        return "make --quiet --seed 3 --source '" + path("source.bmp") + "' --out '" + path(out)
            + "' --rows 16 --cols 16 --cell-width 24 --cell-height 24 ";
    }
    void copyPicture(int k, const std::string& to) const { fs::copy_file(pic(k), to); }
};

// A job of rows × cols cells of the given size that uses the twelve
// pictures in turn, saved as a project.
void saveJob(const std::string& file, const std::vector<std::string>& pictures, int rows, int cols, int cell)
{
    // The job is made on the heap and the ImageList writes into its signatureStream, so the list
    // and the job share one stream that saveProject then reads.
    auto job = std::make_unique<MosaicJob>();
    ImageList list(job->signatureStream);
    for (size_t k = 0; k < pictures.size(); ++k)
        list.append(pictures[k], CellSignature { uint8_t(20 * k), 100, 50, 0, 0 });
    job->settings = wizardDefaultSettings();
    job->settings.rows = rows;
    job->settings.cols = cols;
    // The mosaic size is derived from the grid, e.g. 26 columns of 800 pixels give 20800, so the
    // saved settings agree with themselves.
    job->settings.cellWidth = job->settings.cellHeight = cell;
    job->settings.mosaicWidth = cols * cell;
    job->settings.mosaicHeight = rows * cell;
    // The working signatures start as a copy of the full stream, as a freshly made job would hold
    // them.
    job->workingSignatures = job->signatureStream;
    // Cell (c, r) gets picture (c + r) mod n, so every picture is placed. With twelve pictures,
    // cell (5, 9) takes 14 mod 12 = 2.
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r)
            job->placementGrid.at(c, r)
                = CellPlacement { int32_t((c + r) % int(pictures.size())), 0, 0, 0, 1 };
    // Settings, grid and the list's paths and signatures all go into one project file.
    saveProject(file, *job, list);
}

TEST_F(ListsTest, ANameWithALineBreakIsRefusedSoWhatMakeSavesReadsBack)
{
    // One copy has a line feed and one a carriage return in its name; both must be refused, as the
    // count of 2 below shows.
    const std::string broken = pics() + "/p\nnew.bmp";
    copyPicture(3, broken);
    copyPicture(4, pics() + "/q\rold.bmp");

    // Without --skip-bad the first refused name ends the run with status 1, and no project is left
    // behind.
    EXPECT_EQ(run(makeArgs("a.bmp", "--project '" + path("a.tsx") + "'")), 1);
    EXPECT_TRUE(contains(m_err, broken + ": the name holds a line break")) << m_err;
    EXPECT_FALSE(fs::exists(path("a.tsx")));

    // With --skip-bad the two bad names are reported and left out, so the project and ImageList
    // hold only the twelve original pictures and render can read the project back.
    ASSERT_EQ(run(makeArgs("b.bmp",
                  "--skip-bad --project '" + path("b.tsx") + "' --imagelist-out '" + path("b.iml") + "'")),
        0)
        << m_err;
    EXPECT_TRUE(
        contains(m_err, "Skipped 2 pictures that could not be loaded:\n  " + broken + ": the name holds"))
        << m_err;
    EXPECT_EQ(run("render --quiet --project '" + path("b.tsx") + "' --out '" + path("c.bmp") + "'"), 0)
        << m_err;
    std::vector<uint8_t> stream;
    ImageList list(stream);
    list.loadIml(path("b.iml"));
    EXPECT_EQ(list.count(), 12u);
    // Names and signatures must stay in step: twelve paths and twelve signatures.
    EXPECT_EQ(signatureCount(stream), 12u);

    // and saving one refuses it, naming the picture
    list.append("/pictures/one\r\ntwo.jpg", CellSignature {});
    try {
        // toImlBytes must refuse a name with a line break rather than write a list that splits it
        // into two names when read back.
        list.toImlBytes();
        ADD_FAILURE() << "a name with a line break was written";
    } catch (const EWriteError& e) {
        EXPECT_TRUE(contains(e.what(), "/pictures/one\r\ntwo.jpg: the name holds a line break")) << e.what();
    }
    auto job = std::make_unique<MosaicJob>();
    job->settings = wizardDefaultSettings();
    // buildProjectImage throws on the same name, and savedFileListBytes stays 0, so the settings
    // are not touched before the list is checked.
    EXPECT_THROW(buildProjectImage(*job, list), EWriteError);
    EXPECT_EQ(job->settings.savedFileListBytes, 0);
}

TEST_F(ListsTest, StatsReadAProjectLargerThanTheWindowsCeiling)
{
    // 26 × 26 cells of 800 pixels: 20800 × 20800, 1.3 GB of pixels
    std::vector<std::string> pictures;
    for (int k = 0; k < 12; ++k)
        pictures.push_back(pic(k));
    // 26 × 26 cells of 800 pixels are within the grid and cell ranges, but the mosaic is far
    // larger than a single bitmap of normal size; stats must still read it.
    saveJob(path("poster.tsx"), pictures, 26, 26, 800);
    ASSERT_EQ(run("stats --project '" + path("poster.tsx") + "'"), 0) << m_err;
    // 26 × 26 gives the 676 cells reported.
    EXPECT_TRUE(contains(m_out, "Total Cell Count: 676")) << m_out;
    ASSERT_EQ(
        run("stats --quiet --project '" + path("poster.tsx") + "' --source '" + path("source.bmp") + "'"), 0)
        << m_err;
    // Given the source, stats also compares the mosaic with it and reports SSIM.
    EXPECT_TRUE(contains(m_out, "Fidelity: SSIM")) << m_out;
}

TEST_F(ListsTest, PathsLeadToThePicturesFromAnyFolder)
{
    // made with folders named from the case folder, drawn from another
    ASSERT_EQ(runIn(m_dir.string(),
                  "make --quiet --seed 9 --source source.bmp --images ./pics --out a.bmp "
                  "--rows 16 --cols 16 --cell-width 24 --cell-height 24 --project a.tsx "
                  "--imagelist-out a.iml"),
        0)
        << m_err;
    std::vector<uint8_t> stream;
    ImageList list(stream);
    list.loadIml(path("a.iml"));
    ASSERT_EQ(list.count(), 12u);
    // The list stores the absolute path of each picture, not the ./pics form it was given.
    EXPECT_EQ(list.paths()[0], pic(0));
    const std::vector<uint8_t> project = readWholeFile(path("a.tsx"));
    // The project holds the same absolute path, ended by CRLF, within bytes 80 to 200.
    EXPECT_TRUE(contains(std::string(project.begin() + 80, project.begin() + 200), pic(0) + "\r\n"));
    // Rendering from / must find every picture and give a mosaic byte for byte equal to the one
    // make drew.
    EXPECT_EQ(runIn("/", "render --quiet --project '" + path("a.tsx") + "' --out '" + path("b.bmp") + "'"), 0)
        << m_err;
    EXPECT_TRUE(readWholeFile(path("a.bmp")) == readWholeFile(path("b.bmp")));

    // relative paths, as older files hold them, are found beside the file
    std::vector<std::string> relative;
    for (int k = 0; k < 12; ++k)
        relative.push_back("pics/p" + std::to_string(k) + ".bmp");
    // A project whose paths are relative to its own folder, rendered from /, where those paths
    // would not resolve.
    saveJob(path("relative.tsx"), relative, 16, 16, 24);
    EXPECT_EQ(
        runIn("/", "render --quiet --project '" + path("relative.tsx") + "' --out '" + path("c.bmp") + "'"),
        0)
        << m_err;
    std::vector<uint8_t> keptStream;
    ImageList kept(keptStream);
    for (const std::string& p : relative)
        kept.append(p, CellSignature {});
    // An ImageList of the same relative names. Its signatures are empty, which is enough for the
    // paths to be looked up.
    kept.saveIml(path("relative.iml"));
    // From /, the names resolve beside relative.iml in the case folder.
    EXPECT_EQ(runIn("/", sourceArgs("d.bmp") + "--imagelist '" + path("relative.iml") + "'"), 0) << m_err;
    // where the file's folder has no such picture, the current folder is asked
    fs::create_directories(path("lists"));
    fs::copy_file(path("relative.iml"), path("lists/relative.iml"));
    // lists/ has no pics folder, so the names are only found through the current folder, the case
    // folder.
    EXPECT_EQ(runIn(m_dir.string(), sourceArgs("e.bmp") + "--imagelist lists/relative.iml"), 0) << m_err;
}

TEST_F(ListsTest, AnUnreadableSubfolderIsToldAndListedBySkipBad)
{
    // root reads every folder whatever its mode: as root the tool runs as
    // nobody, where the system lets us
    std::string asUser;
    // As root, a folder with no permissions is still readable, so the tool is run as uid and gid
    // 65534 through setpriv. The case is skipped if that cannot even run --version.
    if (::geteuid() == 0) {
        asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups";
        if (std::system((asUser + " '" + m_tool.string() + "' --version >/dev/null 2>&1").c_str()) != 0)
            GTEST_SKIP()
                << "running as root, where no folder is unreadable, and the tool cannot run as nobody";
        // The case folder is opened to everyone so the unprivileged user can reach the pictures
        // and write its output.
        fs::permissions(m_dir, fs::perms::all);
    }
    fs::create_directories(pics() + "/locked");
    copyPicture(0, pics() + "/locked/x.bmp");
    // The subfolder with one picture is made unreadable by everyone.
    fs::permissions(pics() + "/locked", fs::perms::none);
    // Without --skip-bad the unreadable folder stops make. Stderr must be exactly that one line,
    // with the system's reason in parentheses.
    EXPECT_EQ(runIn("/", makeArgs("a.bmp", "--recursive"), asUser), 1);
    EXPECT_EQ(m_err, pics() + "/locked: the folder cannot be read (Permission denied)\n");
    // With --skip-bad the folder is listed among the skipped entries, counted as one picture, and
    // make succeeds.
    EXPECT_EQ(runIn("/", makeArgs("b.bmp", "--recursive --skip-bad"), asUser), 0) << m_err;
    EXPECT_TRUE(contains(m_err,
        "Skipped 1 picture that could not be loaded:\n  " + pics() + "/locked: the folder cannot be read"))
        << m_err;
    // The owner gets access back, so the folder and x.bmp can be removed after the case.
    fs::permissions(pics() + "/locked", fs::perms::owner_all);
}

// A folder whose pictures lie past the system's path limit, made a folder at
// a time relative to the one before.
void deepFolder(const std::string& top, std::string& deepest)
{
    // Each level is a 200-character name, so a few more than PATH_MAX / 201 levels go past the
    // limit.
    const std::string name(200, 'd');
    // Every folder is made and opened relative to the descriptor of the one above, since mkdir and
    // open cannot take a path longer than PATH_MAX.
    int at = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(at, 0);
    deepest = top;
    // The loop stops once the full path is at least 200 characters past PATH_MAX.
    while (deepest.size() < PATH_MAX + 200) {
        ASSERT_EQ(::mkdirat(at, name.c_str(), 0755), 0);
        const int next = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(at);
        ASSERT_GE(next, 0);
        at = next;
        deepest += "/" + name;
    }
    // An empty x.bmp at the bottom; only its path length matters, since the walk is checked for
    // reporting it, not decoding it.
    const int file = ::openat(at, "x.bmp", O_WRONLY | O_CREAT, 0644);
    ::close(file);
    ::close(at);
}

TEST(FolderWalk, PathsPastTheSystemLimitAreToldNotDropped)
{
    // The folder is named with the process id so that parallel runs do not collide.
    const fs::path top = fs::temp_directory_path() / ("tsx-deep-" + std::to_string(::getpid()));
    fs::create_directories(top);
    std::string deepest;
    deepFolder(top.string(), deepest);
    try {
        // Without a problems list, a path past the limit must throw EFOpenError rather than be
        // left out silently.
        listImageFilesRecursive(top.string());
        ADD_FAILURE() << "a path past the limit went unnoticed";
    } catch (const EFOpenError& e) {
        EXPECT_TRUE(contains(e.what(), "longer than this system allows")) << e.what();
    }
    std::vector<SkippedPicture> problems;
    // With a problems list, the walk returns no files and records exactly one problem. Its path
    // starts with top and is at least PATH_MAX long.
    EXPECT_TRUE(listImageFilesRecursive(top.string(), &problems).empty());
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].path.rfind(top.string(), 0), 0u);
    EXPECT_GE(problems[0].path.size(), size_t(PATH_MAX));
    // rm walks folder by folder, where no single path reaches the bottom
    EXPECT_EQ(std::system(("rm -rf '" + top.string() + "'").c_str()), 0);
}

// Directory links must not lead the recursive listing out of pics, while a link to a file counts
// as a picture.
TEST_F(ListsTest, SubfoldersStayInsideTheChosenFolder)
{
    // a link back up would take the case folder's source.bmp as a picture
    fs::create_directory_symlink("..", pics() + "/up");
    fs::create_directories(path("outside"));
    copyPicture(1, path("outside/o.bmp"));
    // A link to a folder outside pics, holding a picture of its own.
    fs::create_directory_symlink(path("outside"), pics() + "/away");
    // a link to a picture file is the picture
    fs::create_symlink(path("outside/o.bmp"), pics() + "/linked.bmp");
    const std::vector<std::string> files = listImageFilesRecursive(pics());
    // Twelve pictures plus linked.bmp make 13; neither up nor away adds anything.
    ASSERT_EQ(files.size(), 13u);
    // Every listed path must start with the pics folder, so a file link is listed under its own
    // name, not its target.
    for (const std::string& f : files)
        EXPECT_EQ(f.rfind(pics() + "/", 0), 0u) << f;
    // make --recursive keeps the same 13 in its ImageList.
    EXPECT_EQ(run(makeArgs("a.bmp", "--recursive --imagelist-out '" + path("a.iml") + "'")), 0) << m_err;
    std::vector<uint8_t> stream;
    ImageList list(stream);
    list.loadIml(path("a.iml"));
    EXPECT_EQ(list.count(), 13u);
}

TEST_F(ListsTest, ImagesNamingAFileOrNothingSaysSo)
{
    // --images given a file gives exactly that message and status 1.
    EXPECT_EQ(run(sourceArgs("a.bmp") + "--images '" + pic(0) + "'"), 1);
    EXPECT_EQ(m_err, pic(0) + ": is a file, not a folder\n");
    // A folder that does not exist is refused, and no ImageList is written.
    EXPECT_EQ(run("imagelist --quiet --images '" + path("none") + "' --out '" + path("a.iml") + "'"), 1);
    EXPECT_EQ(m_err, path("none") + ": the folder does not exist\n");
    EXPECT_FALSE(fs::exists(path("a.iml")));
}

TEST(SignatureCacheKey, APictureRewrittenWithItsSizeAndTimeKeptIsDecodedAgain)
{
    const fs::path dir = fs::temp_directory_path() / ("tsx-cache-key-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "pics");
    const std::string a = (dir / "pics/a.bmp").string(), b = (dir / "pics/b.bmp").string();
    // Writes a 4 × 4 BMP of one grey level. Every such file has the same size, whatever the value.
    auto solid = [](const std::string& file, uint8_t v) {
        TDIB dib;
        test::fillRaster(dib, 4, 4, { { v, v, v } });
        dib.WriteBmp(file);
    };
    solid(a, 10);
    solid(b, 20);
    const std::string cacheFile = (dir / "cache").string();
    // Each load reads the cache file afresh and loads the folder with it, so the cache only
    // carries over through the file.
    auto load = [&](std::vector<uint8_t>& stream) {
        SignatureCache cache(cacheFile);
        cache.readFile();
        ImageList list(stream);
        FolderLoadOptions options;
        options.cache = &cache;
        return list.loadFolder((dir / "pics").string(), options);
    };
    std::vector<uint8_t> first;
    // The first load has an empty cache, so both pictures are decoded.
    EXPECT_EQ(load(first).cached, 0u);

    // a.bmp rewritten in place, b.bmp replaced by a new file, both with the
    // old size and modification time
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    struct stat sa {
    }, sb {};
    ASSERT_EQ(::stat(a.c_str(), &sa), 0);
    ASSERT_EQ(::stat(b.c_str(), &sb), 0);
    // a.bmp is overwritten in place; b.bmp is replaced by rename, so it becomes a new file.
    solid(a, 200);
    solid(b + ".new", 220);
    fs::rename(b + ".new", b);
    // Both files get back their old access and modification times, so size and time alone would
    // match the cached entries.
    for (auto [file, st] : { std::pair { a, sa }, { b, sb } }) {
        const timespec times[2] = { st.st_atim, st.st_mtim };
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }
    std::vector<uint8_t> second;
    // Neither picture is taken from the cache, and the new signatures carry the new red values of
    // 200 and 220.
    EXPECT_EQ(load(second).cached, 0u);
    EXPECT_EQ(signatureAt(second, 0).red, 200);
    EXPECT_EQ(signatureAt(second, 1).red, 220);
    std::vector<uint8_t> third;
    // The third load takes both from the cache, so the second load's results were stored, and it
    // gives an identical stream.
    EXPECT_EQ(load(third).cached, 2u);
    EXPECT_EQ(third, second);

    // a cache of the version keyed by size and time alone is not trusted
    std::vector<uint8_t> old(readWholeFile(cacheFile));
    // One header byte is changed to mark the cache as the older form described above, and parse
    // must refuse it.
    old[7] = '1';
    EXPECT_FALSE(SignatureCache::parse(old));
    fs::remove_all(dir);
}

TEST(ImageListDamage, EachDamageSaysWhatIsWrongAndNamesTheFile)
{
    std::vector<uint8_t> stream;
    ImageList list(stream);
    // The list holds one entry before each damaged load, to show that a refused load leaves it
    // unchanged.
    list.append("/kept.jpg", CellSignature { 1, 2, 3, 0, 0 });
    // Builds ImageList bytes: a 4-byte little-endian name-list length, the name text, then zeroed
    // signature bytes.
    auto iml = [](int32_t length, const std::string& text, size_t signatureBytes) {
        std::vector<uint8_t> b(4 + text.size() + signatureBytes, 0);
        for (int i = 0; i < 4; ++i)
            b[size_t(i)] = uint8_t(uint32_t(length) >> (8 * i));
        std::copy(text.begin(), text.end(), b.begin() + 4);
        return b;
    };
    // Each case pairs bytes with words that the error must contain.
    const std::pair<std::vector<uint8_t>, std::string> cases[] = {
        { iml(0, "", 96), "holds 96 bytes of signatures but no picture names" },
        { iml(4, std::string("\0a\r\n", 4), 8), "no picture names" },
        { iml(24, "/a.jpg\r\n/b.jpg\r\n/c.jpg\r\n", 8 * 11 + 5),
            "the list ends inside picture 12's signature" },
    };
    for (const auto& [bytes, words] : cases) {
        try {
            list.loadImlBytes(bytes);
            ADD_FAILURE() << "accepted: " << words;
        } catch (const EReadError& e) {
            EXPECT_TRUE(contains(e.what(), words)) << e.what();
        }
        // Loading is all or nothing: after each refusal the list still holds only /kept.jpg.
        EXPECT_EQ(list.paths(), std::vector<std::string> { "/kept.jpg" });
    }
    // what we write for an empty folder is an empty list
    list.loadImlBytes(iml(0, "", 0));
    EXPECT_TRUE(list.empty());

    const fs::path file = fs::temp_directory_path() / ("tsx-damaged-" + std::to_string(::getpid()) + ".iml");
    writeWholeFile(file.string(), cases[2].first);
    try {
        list.loadIml(file.string());
        ADD_FAILURE() << "a damaged file was accepted";
    } catch (const EReadError& e) {
        // Read from a file, the same damage is reported prefixed with the file's path.
        EXPECT_EQ(std::string(e.what()), file.string() + ": the list ends inside picture 12's signature");
    }
    fs::remove(file);
}

TEST_F(ListsTest, MakeFromAnImageListRefusesAnEmptyOneAndSkipsPicturesGone)
{
    std::vector<uint8_t> stream;
    ImageList empty(stream);
    // An empty ImageList saves fine, but make refuses it, and no mosaic is written.
    empty.saveIml(path("empty.iml"));
    EXPECT_EQ(run(sourceArgs("a.bmp") + "--imagelist '" + path("empty.iml") + "'"), 1);
    EXPECT_EQ(m_err, path("empty.iml") + ": the ImageList holds no pictures\n");
    EXPECT_FALSE(fs::exists(path("a.bmp")));

    ASSERT_EQ(run(makeArgs("b.bmp", "--imagelist-out '" + path("all.iml") + "'")), 0) << m_err;
    // pic(5) is deleted after the list naming it was saved.
    fs::remove(pic(5));
    // --use-all needs every listed picture; without --skip-bad the missing one fails the run, and
    // stderr names it.
    EXPECT_EQ(run(sourceArgs("c.bmp") + "--use-all --imagelist '" + path("all.iml") + "'"), 1);
    EXPECT_TRUE(contains(m_err, pic(5))) << m_err;
    // With --skip-bad, the missing picture is reported with the system's reason and the project
    // keeps the eleven others.
    ASSERT_EQ(run(sourceArgs("d.bmp") + "--use-all --skip-bad --imagelist '" + path("all.iml")
                  + "' --project '" + path("d.tsx") + "'"),
        0)
        << m_err;
    EXPECT_EQ(m_err,
        "Skipped 1 picture that could not be loaded:\n  " + pic(5)
            + ": the file cannot be opened (No such file or directory)\n");
    auto job = std::make_unique<MosaicJob>();
    ImageList list(job->signatureStream);
    loadProject(path("d.tsx"), *job, list);
    EXPECT_EQ(list.count(), 11u);
    // The job's working signatures shrink with the list, so indexes stay in step.
    EXPECT_EQ(signatureCount(job->workingSignatures), 11u);

    // names without their signatures cannot be placed
    std::vector<uint8_t> bytes = readWholeFile(path("all.iml"));
    // Cutting 8 bytes drops exactly one signature, leaving twelve names and eleven signatures.
    bytes.resize(bytes.size() - 8);
    writeWholeFile(path("short.iml"), bytes);
    EXPECT_EQ(run(sourceArgs("e.bmp") + "--imagelist '" + path("short.iml") + "'"), 1);
    EXPECT_EQ(
        m_err, path("short.iml") + ": the ImageList names 12 pictures but holds the signatures of 11\n");
}

TEST_F(ListsTest, AProjectsGridIsHeldToTheWizardsRanges)
{
    // A real project is made first, so each edit below starts from valid bytes.
    ASSERT_EQ(run(makeArgs("a.bmp", "--seed 4 --project '" + path("a.tsx") + "'")), 0) << m_err;
    const std::vector<uint8_t> made = readWholeFile(path("a.tsx"));
    {
        auto job = std::make_unique<MosaicJob>();
        ImageList list(job->signatureStream);
        loadProject(path("a.tsx"), *job, list);
        // Loading and rebuilding must give the saved bytes exactly, so the edits below change only
        // the fields they write.
        EXPECT_EQ(buildProjectImage(*job, list), made);
    }
    // Copies the made project, writes each value as a 4-byte little-endian integer at its offset,
    // and saves the result under name.
    auto edited = [&](const char* name, std::initializer_list<std::pair<size_t, int32_t>> fields) {
        std::vector<uint8_t> bytes = made;
        for (auto [offset, v] : fields)
            for (int i = 0; i < 4; ++i)
                bytes[offset + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
        writeWholeFile(path(name), bytes);
        return path(name);
    };
    // 1-pixel cells, the mosaic's size to match
    const std::string tiny = edited("tiny.tsx", { { 24, 1 }, { 28, 1 }, { 32, 16 }, { 36, 18 } });
    EXPECT_EQ(run("render --quiet --project '" + tiny + "' --out '" + path("b.bmp") + "'"), 1);
    // The message names the file and the range, and reports the cell size read as 1 × 1. Nothing
    // is rendered.
    EXPECT_EQ(m_err,
        tiny
            + ": This is not a valid project file: the cell size lies outside 24 to 800 pixels "
              "(its cells are 1 x 1).\n");
    EXPECT_FALSE(fs::exists(path("b.bmp")));
    // From the message, 900 is the row count; columns stay at 18.
    const std::string tall = edited("tall.tsx", { { 16, 900 }, { 32, 900 * 30 } });
    EXPECT_EQ(run("stats --project '" + tall + "'"), 1);
    EXPECT_EQ(m_err,
        tall
            + ": This is not a valid project file: the number of rows or columns lies outside 16 to "
              "640 (it has 900 rows, 18 columns).\n");
    // 15 columns is one below the 16 the wizard allows, so render refuses it.
    const std::string few = edited("few.tsx", { { 20, 15 }, { 36, 15 * 24 } });
    EXPECT_EQ(run("render --quiet --project '" + few + "' --out '" + path("c.bmp") + "'"), 1);
}

} // namespace
} // namespace tsx
