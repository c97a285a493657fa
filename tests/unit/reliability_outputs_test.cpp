// Writing files without losing what a user owns: an output never replaces an
// input, a replaced file keeps its mode and a read-only one is refused,
// temporary files never outlive their write, long names fit, and what cannot
// be written is told, with the reason, before any work.

#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "batch_tool_support.h"
#include "raster/byte_io.h"
#include "raster/errors.h"
#include "raster/output_checks.h"

namespace tsx {
namespace {

namespace fs = std::filesystem;

// Fixture that gives each test a fresh folder of its own and helpers to read a file's text and
// mode, list leftover temporaries and make a temporary whose writer died.
class SafeWrites : public testing::Test {
protected:
    void SetUp() override
    {
        // The test name and the process id keep folders apart between tests and between runs in
        // separate processes; the remove_all below clears whatever a run with the same name and
        // pid left.
        m_dir = fs::path(testing::TempDir()) /
                ("tesserix-writes-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) +
                 "-" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string path(const std::string& name) const { return (m_dir / name).string(); }
    // Counts every name containing ".tmp-", so a file that merely looks like a temporary, such as
    // "mosaic.bmp.tmp-keep", shows up here too.
    std::vector<std::string> temporaries() const
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(m_dir))
            if (entry.path().filename().string().find(".tmp-") != std::string::npos)
                found.push_back(entry.path().filename().string());
        return found;
    }
    static std::string text(const std::string& file)
    {
        const std::vector<uint8_t> bytes = readWholeFile(file);
        return {bytes.begin(), bytes.end()};
    }
    // Masks to the permission, setuid, setgid and sticky bits; a failed stat gives ~0u, which
    // matches no expected mode, so a missing file fails the comparison.
    static unsigned modeOf(const std::string& file)
    {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : ~0u;
    }
    // A writer that dies without its destructor, as one killed outright
    // does: its temporary file stays, its lock goes with the process.
    std::string temporaryOfADeadWriter(const std::string& target) const
    {
        // The pipe carries the temporary's name from the child to the parent, since after fork the
        // two no longer share memory.
        int link[2];
        EXPECT_EQ(::pipe(link), 0);
        // The child makes the writer with new and never deletes it, then leaves by _exit, so
        // neither the destructor nor any exit handler runs and the half-written temporary stays on
        // disk.
        const pid_t child = fork();
        if (child == 0) {
            auto* writer = new AtomicFileWriter(target);
            writer->write("half", 4);
            const std::string& name = writer->temporaryName();
            (void)!::write(link[1], name.data(), name.size());
            _exit(0);
        }
        ::close(link[1]);
        std::string name;
        char buffer[512];
        // The loop reads until end of file, which comes only once the child has exited and the
        // parent has closed its own write end; without that close the read would block forever.
        for (ssize_t n; (n = ::read(link[0], buffer, sizeof buffer)) > 0;)
            name.append(buffer, size_t(n));
        ::close(link[0]);
        // Reaps the child so it leaves no zombie; its exit status is not looked at.
        int status = 0;
        ::waitpid(child, &status, 0);
        // An empty name means the child never reported one, which the callers assert against.
        return name;
    }

    fs::path m_dir;
};

// A rewrite keeps the file's existing mode, a new file takes the process umask, and a file without
// write bits is refused whoever runs the test.
TEST_F(SafeWrites, AReplacedFileKeepsItsModeANewOneTakesTheUmaskAndAReadOnlyOneIsRefused)
{
    const std::string kept = path("private.txt");
    writeWholeFile(kept, {'o', 'l', 'd'});
    ::chmod(kept.c_str(), 0600);
    writeWholeFile(kept, {'n', 'e', 'w'});
    EXPECT_EQ(modeOf(kept), 0600u);
    ::chmod(kept.c_str(), 0664);
    writeWholeFile(kept, {'n', 'e', 'w'});
    EXPECT_EQ(modeOf(kept), 0664u);

    // With umask 027 the expected 0640 is 0666 with the group-write and all other bits cleared;
    // the old umask is put back at once so later writes in the process are not affected.
    const mode_t old = ::umask(027);
    writeWholeFile(path("new.txt"), {'x'});
    ::umask(old);
    EXPECT_EQ(modeOf(path("new.txt")), 0640u);

    // decided by the mode bits, so root, who may write anything, is refused too
    const std::string readOnly = path("read-only.txt");
    writeWholeFile(readOnly, {'k', 'e', 'e', 'p'});
    ::chmod(readOnly.c_str(), 0444);
    try {
        writeWholeFile(readOnly, {'l', 'o', 's', 't'});
        ADD_FAILURE() << "a read-only file was replaced";
    } catch (const EFCreateError& e) {
        // The message names the path and the reason, and the checks after it prove the refusal
        // left the content, the mode and the folder untouched.
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + readOnly + ": the file is read-only");
    }
    EXPECT_EQ(text(readOnly), "keep");
    EXPECT_EQ(modeOf(readOnly), 0444u);
    EXPECT_TRUE(temporaries().empty());
}

TEST_F(SafeWrites, AFailedWriteSaysWhyInWords)
{
    // writeFailureReason turns an errno into words; cannotCreateMessage puts a path in front of
    // them.
    EXPECT_EQ(writeFailureReason(ENOSPC), "the disk is full");
    EXPECT_EQ(writeFailureReason(EDQUOT), "the disk quota is used up");
    EXPECT_EQ(cannotCreateMessage("/x/a.bmp", ENOSPC), "Cannot create file /x/a.bmp: the disk is full");
    // an errno without words of ours still says something
    EXPECT_EQ(writeFailureReason(EIO), "input/output error");
    struct stat st {};
    // Runs only where /dev/full is a character device, whose writes fail with ENOSPC, so a failing
    // device write must surface as the disk-full error.
    if (::stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode)) {
        try {
            writeWholeFile("/dev/full", std::vector<uint8_t>(100, 1));
            ADD_FAILURE() << "a write to a full device was reported as done";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot create file /dev/full: the disk is full");
        }
    }
    try {
        // The folder "none" is never made, so the write fails for lack of its folder rather than
        // for any other cause.
        writeWholeFile(path("none/x.bmp"), {'x'});
        ADD_FAILURE() << "a file was made in a folder that is not there";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + path("none/x.bmp") + ": the folder does not exist");
    }
}

// A temporary left by a killed writer of the same target is removed by the next write, while the
// temporary of a writer still open in this process is spared.
TEST_F(SafeWrites, ATemporaryLeftByAKilledWriterGoesWithTheNextWriteButALiveOneStays)
{
    const std::string target = path("mosaic.bmp");
    const std::string stale = temporaryOfADeadWriter(target);
    ASSERT_FALSE(stale.empty());
    ASSERT_TRUE(fs::exists(stale));

    // a file that only looks like ours by its start is not touched
    const std::string lookalike = target + ".tmp-keep";
    writeWholeFile(lookalike, {'m', 'i', 'n', 'e'});
    {
        // The live writer belongs to this process, so the cleaning done by the writeWholeFile
        // below must leave its temporary in place.
        AtomicFileWriter live(target);
        live.write("live", 4);
        writeWholeFile(target, {'n', 'e', 'w'});
        EXPECT_FALSE(fs::exists(stale)) << stale;
        EXPECT_TRUE(fs::exists(live.temporaryName())) << "the cleaner removed the file of a live writer";
        // Committing last puts "live" over the "new" written meanwhile, which the check after the
        // block confirms.
        live.commit();
    }
    EXPECT_EQ(text(target), "live");
    EXPECT_TRUE(fs::exists(lookalike));
    // The lookalike is the only ".tmp-" name left, so both real temporaries are gone.
    EXPECT_EQ(temporaries(), std::vector<std::string>{"mosaic.bmp.tmp-keep"});
}

TEST_F(SafeWrites, ANameUpToTheLimitCanBeWrittenAndItsTemporaryFitsAndIsFoundWhenStale)
{
    // Each length is the whole file name: length - 4 'n' characters plus ".bmp", so the last case
    // is a name of exactly NAME_MAX characters, leaving no room for a plain suffix on the
    // temporary.
    for (const size_t length : {size_t(244), size_t(250), size_t(NAME_MAX)}) {
        SCOPED_TRACE(length);
        const std::string target = path(std::string(length - 4, 'n') + ".bmp");
        const std::string stale = temporaryOfADeadWriter(target);
        ASSERT_FALSE(stale.empty()) << "the temporary file of a long name could not be made";
        // The temporary's own name must fit NAME_MAX even though the target already uses all of
        // it.
        EXPECT_LE(fs::path(stale).filename().string().size(), size_t(NAME_MAX));
        writeWholeFile(target, {'o', 'k'});
        EXPECT_EQ(text(target), "ok");
        EXPECT_FALSE(fs::exists(stale));
    }
    // one long name's shortened prefix is not another's
    EXPECT_NE(temporaryPrefix(path(std::string(300, 'a'))), temporaryPrefix(path(std::string(299, 'a') + "b")));
    EXPECT_TRUE(temporaries().empty());
}

// sameFile matches files by identity, not spelling: a symlink, a hard link and a path through ".."
// all resolve to the same file, even when the file does not exist yet.
TEST_F(SafeWrites, OutputsMeetInputsByFileNotByName)
{
    writeWholeFile(path("photo.jpg"), {'p'});
    fs::create_symlink(path("photo.jpg"), path("link.jpg"));
    fs::create_hard_link(path("photo.jpg"), path("hard.jpg"));
    fs::create_directories(m_dir / "sub");
    EXPECT_TRUE(sameFile(path("link.jpg"), path("photo.jpg")));
    EXPECT_TRUE(sameFile(path("hard.jpg"), path("photo.jpg")));
    // Neither path exists, so the match comes from resolving their folders.
    EXPECT_TRUE(sameFile(path("sub/../new.bmp"), path("new.bmp")));
    EXPECT_FALSE(sameFile(path("new.bmp"), path("photo.jpg")));
    try {
        // Inputs and outputs are pairs of option name and path; the error names the clashing
        // output with its option and the input it meets with its option.
        checkOutputsApart({{"--source", path("photo.jpg")}},
                          {{"--out", path("a.bmp")}, {"--stats", path("b.txt")}, {"--project", path("link.jpg")}});
        ADD_FAILURE() << "an output naming the source through a link passed";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + path("link.jpg") +
                                             " (--project): it is the same file as " + path("photo.jpg") +
                                             " (--source)");
    }
    // Two outputs meeting each other are refused even with no inputs at all.
    EXPECT_THROW(checkOutputsApart({}, {{"--out", path("a.bmp")}, {"--stats", path("sub/../a.bmp")}}), Error);
    // Pairs with an empty path take no part in the check: three of them are empty here and nothing
    // is thrown.
    EXPECT_NO_THROW(checkOutputsApart({{"--source", path("photo.jpg")}, {"--imagelist", ""}},
                                      {{"--out", path("a.bmp")}, {"--project", ""}, {"--stats", ""}}));
}

// ---------------------------------------------------------------- batch tool

class BatchOutputs : public BatchToolTest {
protected:
    // Runs the tool and expects exit status 1, exactly the given message plus a newline on stderr,
    // and none of the usual output names created; it returns whether the status was 1.
    bool refusedBeforeAnyWork(const std::string& args, const std::string& message)
    {
        const int status = run(args);
        EXPECT_EQ(status, 1) << args;
        EXPECT_EQ(m_err, message + "\n") << args;
        for (const char* name : {"out.bmp", "out.tsx", "out.iml", "stats.txt", "mosaic.tif"})
            EXPECT_FALSE(fs::exists(path(name))) << name;
        return status == 1;
    }
    // Builds the clash message in the same form checkOutputsApart produces.
    std::string sameAs(const std::string& out, const std::string& outRole, const std::string& other,
                       const std::string& otherRole) const
    {
        return "Cannot create file " + out + " (" + outRole + "): it is the same file as " + other + " (" +
               otherRole + ")";
    }
};

TEST_F(BatchOutputs, AnOutputNamingAnInputOrAnotherOutputIsRefusedAndNothingIsWritten)
{
    // The input bytes are kept so the test can prove at the end that no refused run changed them.
    const std::vector<uint8_t> source = readWholeFile(path("source.bmp"));
    const std::string picture = (m_dir / "pics" / "p3.bmp").string();
    const std::vector<uint8_t> cell = readWholeFile(picture);
    // The side outputs ride along so the refusal is checked with several outputs present, and none
    // of them may appear.
    const std::string side = " --project '" + path("out.tsx") + "' --imagelist-out '" + path("out.iml") + "'";

    refusedBeforeAnyWork(makeArgs("source.bmp", side), sameAs(path("source.bmp"), "--out", path("source.bmp"), "--source"));
    fs::create_symlink(path("source.bmp"), path("link.bmp"));
    // The error shows the link as given and the source path it resolves to.
    refusedBeforeAnyWork(makeArgs("link.bmp", side), sameAs(path("link.bmp"), "--out", path("source.bmp"), "--source"));
    refusedBeforeAnyWork(makeArgs("pics/p3.bmp", side), sameAs(picture, "--out", picture, "a cell picture"));
    refusedBeforeAnyWork(makeArgs("out.bmp", "--project '" + path("out.bmp") + "'"),
                         sameAs(path("out.bmp"), "--project", path("out.bmp"), "--out"));
    // "./out.bmp" and "out.bmp" are spelled differently but name one file.
    refusedBeforeAnyWork(makeArgs("out.bmp", "--stats '" + path("./out.bmp") + "'"),
                         sameAs(path("./out.bmp"), "--stats", path("out.bmp"), "--out"));
    refusedBeforeAnyWork(makeArgs("out.bmp", "--stats '" + picture + "'"), sameAs(picture, "--stats", picture, "a cell picture"));
    EXPECT_EQ(readWholeFile(path("source.bmp")), source);
    EXPECT_EQ(readWholeFile(picture), cell);

    // the ImageList read is an input as well
    ASSERT_EQ(run("imagelist --quiet --images '" + (m_dir / "pics").string() + "' --out '" + path("list.iml") + "'"), 0)
        << m_err;
    // The ImageList read by make is kept to show that the refused --imagelist-out left it
    // unchanged.
    const std::vector<uint8_t> list = readWholeFile(path("list.iml"));
    refusedBeforeAnyWork("make --quiet --source '" + path("source.bmp") + "' --imagelist '" + path("list.iml") +
                             "' --out '" + path("out.bmp") + "' --imagelist-out '" + path("list.iml") + "'",
                         sameAs(path("list.iml"), "--imagelist-out", path("list.iml"), "--imagelist"));
    EXPECT_EQ(readWholeFile(path("list.iml")), list);
    // The imagelist command refuses to write over one of the pictures it reads, which it calls "a
    // picture".
    refusedBeforeAnyWork("imagelist --quiet --images '" + (m_dir / "pics").string() + "' --out '" + picture + "'",
                         sameAs(picture, "--out", picture, "a picture"));
    EXPECT_EQ(readWholeFile(picture), cell);

    // render: the project and the source are inputs
    ASSERT_EQ(run(makeArgs("first.bmp", "--seed 3 --project '" + path("p.tsx") + "'")), 0) << m_err;
    // The project written by the run above becomes the input of the render command below.
    const std::vector<uint8_t> project = readWholeFile(path("p.tsx"));
    fs::create_symlink(path("p.tsx"), path("p.bmp"));
    refusedBeforeAnyWork("render --quiet --project '" + path("p.tsx") + "' --out '" + path("p.bmp") + "'",
                         sameAs(path("p.bmp"), "--out", path("p.tsx"), "--project"));
    refusedBeforeAnyWork("render --quiet --project '" + path("p.tsx") + "' --source '" + path("source.bmp") +
                             "' --out '" + path("source.bmp") + "'",
                         sameAs(path("source.bmp"), "--out", path("source.bmp"), "--source"));
    EXPECT_EQ(readWholeFile(path("p.tsx")), project);
    EXPECT_EQ(readWholeFile(path("source.bmp")), source);
}

TEST_F(BatchOutputs, EveryOutputsFolderAndTheStatisticAreCheckedBeforeTheRender)
{
    // Every output's folder is checked up front, the project's as well as the picture's.
    refusedBeforeAnyWork(makeArgs("out.bmp", "--project '" + path("none/out.tsx") + "'"),
                         "Cannot create file " + path("none/out.tsx") + ": the folder does not exist");
    writeWholeFile(path("plain"), {'x'});
    // A path through a plain file gets its own reason, distinct from a missing folder.
    refusedBeforeAnyWork(makeArgs("out.bmp", "--stats '" + path("plain/stats.txt") + "'"),
                         "Cannot create file " + path("plain/stats.txt") + ": " + path("plain") + " is not a folder");

    // too few pictures make a self mosaic, which has no statistic
    fs::create_directories(m_dir / "few");
    // Four pictures are too few for a mosaic, so the run becomes a self mosaic and the requested
    // statistic is refused before anything is written.
    for (int k = 0; k < 4; ++k)
        fs::copy_file(m_dir / "pics" / ("p" + std::to_string(k) + ".bmp"), m_dir / "few" / ("f" + std::to_string(k) + ".bmp"));
    refusedBeforeAnyWork("make --quiet --source '" + path("source.bmp") + "' --images '" + (m_dir / "few").string() +
                             "' --out '" + path("out.bmp") + "' --project '" + path("out.tsx") + "' --stats '" +
                             path("stats.txt") + "'",
                         path("stats.txt") + ": You do not need stats for selfmosiac");
    EXPECT_FALSE(fs::exists(path("stats.txt")));

    // A read-only output is refused before the render, and its content is left as it was.
    const std::string readOnly = path("kept.bmp");
    writeWholeFile(readOnly, {'k', 'e', 'p', 't'});
    ::chmod(readOnly.c_str(), 0444);
    refusedBeforeAnyWork(makeArgs("kept.bmp", ""), "Cannot create file " + readOnly + ": the file is read-only");
    EXPECT_EQ(slurp(readOnly), "kept");
}

TEST_F(BatchOutputs, AFileOfKnownSizeNeedsRoomForItBeforeTheRender)
{
    // 640 x 640 cells of 800 x 800 pixels, uncompressed: 786 GB of pixels
    const uint64_t needed = uint64_t(640 * 800) * (640 * 800) * 3;
    // The variable fs does not hide the namespace alias in fs::exists below, since lookup of a
    // name before :: considers only namespaces and types.
    struct statvfs fs {};
    ASSERT_EQ(::statvfs(m_dir.c_str(), &fs), 0);
    // f_bavail times f_frsize is the free space open to unprivileged users; on a disk with room
    // for the full size the case cannot happen, so the test is skipped.
    if (uint64_t(fs.f_bavail) * fs.f_frsize >= needed)
        GTEST_SKIP() << "this disk has room for the largest mosaic";
    const std::string out = path("mosaic.tif");
    // Only the start of the message is compared, since the free space it reports varies from disk
    // to disk.
    const std::string prefix = "Cannot create file " + out + ": it needs " + sizeInWords(needed) + " and the disk has ";
    EXPECT_EQ(run("make --quiet --source '" + path("source.bmp") + "' --images '" + (m_dir / "pics").string() +
                  "' --out '" + out + "' --rows 640 --cols 640 --cell-width 800 --cell-height 800"),
              1);
    EXPECT_EQ(m_err.substr(0, prefix.size()), prefix) << m_err;
    EXPECT_NE(m_err.find(" free\n"), std::string::npos) << m_err;
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(BatchOutputs, AKindOfFileWeDoNotWriteIsRefusedAndANameWithoutOneIsABitmap)
{
    // Each name has an extension outside the kinds make writes, so the run fails before any file
    // is made.
    for (const char* name : {"x.webp", "x.gif", "x.out"}) {
        EXPECT_EQ(run(makeArgs(name, "")), 1) << name;
        EXPECT_EQ(m_err, "Cannot create file " + path(name) + ": ." + fs::path(name).extension().string().substr(1) +
                             " is not a kind of picture this program writes (BMP, PNG, JPEG or TIFF)\n");
        EXPECT_FALSE(fs::exists(path(name))) << name;
    }
    // convert's list of kinds adds PPM to those of make.
    EXPECT_EQ(run("convert '" + path("source.bmp") + "' '" + path("x.webp") + "'"), 1);
    EXPECT_EQ(m_err, "Cannot create file " + path("x.webp") +
                         ": .webp is not a kind of picture this program writes (BMP, PNG, JPEG, TIFF or PPM)\n");
    EXPECT_FALSE(fs::exists(path("x.webp")));

    ASSERT_EQ(run(makeArgs("plain.bmp", "--seed 4")), 0) << m_err;
    // A name with no extension is written as a bitmap: with the same seed its bytes equal those of
    // plain.bmp.
    ASSERT_EQ(run(makeArgs("plain", "--seed 4")), 0) << m_err;
    EXPECT_TRUE(readWholeFile(path("plain")) == readWholeFile(path("plain.bmp")));

    // convert writes each kind it names, so what it writes reads back as the picture
    ASSERT_EQ(run("convert '" + path("source.bmp") + "' '" + path("c.png") + "'"), 0) << m_err;
    ASSERT_EQ(run("convert '" + path("c.png") + "' '" + path("back.bmp") + "'"), 0) << m_err;
    EXPECT_TRUE(readWholeFile(path("back.bmp")) == readWholeFile(path("source.bmp")));
}

TEST_F(BatchOutputs, AHangUpLeavesNothingAndAKilledRunsTemporaryGoesWithTheNextMake)
{
    const std::string out = path("big.png");
    // A 640 x 640 grid of 24 pixel cells keeps the render running long enough for the signal to
    // arrive while the temporary exists.
    const std::string args = "make --quiet --seed 5 --rows 640 --cols 640 --cell-width 24 --cell-height 24 --source '" +
                             path("source.bmp") + "' --images '" + (m_dir / "pics").string() + "' --out '" + out + "'";
    // rfind with position 0 only tests whether the name starts with "big.png.tmp-".
    auto temporaryOfOut = [&] {
        for (const auto& entry : fs::directory_iterator(m_dir))
            if (entry.path().filename().string().rfind("big.png.tmp-", 0) == 0)
                return entry.path().string();
        return std::string();
    };
    // SIGHUP can be caught and cleaned up after; SIGKILL cannot, so its temporary is left for the
    // next make to remove.
    for (const int signal : {SIGHUP, SIGKILL}) {
        SCOPED_TRACE(signal == SIGHUP ? "SIGHUP" : "SIGKILL");
        const pid_t child = startTool(args);
        ASSERT_GT(child, 0);
        int status = 0;
        // signalWhen sends the signal once the temporary appears and fills status with how the
        // tool ended.
        ASSERT_TRUE(signalWhen(child, signal, [&] { return !temporaryOfOut().empty(); }, status))
            << "the tool ended before the signal";
        if (signal == SIGHUP) {
            ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
            // A caught hang-up ends the tool with exit status 128 + SIGHUP, as a shell reports
            // death by that signal, not with death by the signal itself.
            EXPECT_EQ(WEXITSTATUS(status), 128 + SIGHUP);
            EXPECT_EQ(temporaryOfOut(), "");
        } else {
            const std::string left = temporaryOfOut();
            ASSERT_NE(left, "") << "nothing was left to clean";
            // A second make of the same output must remove the temporary the killed run left.
            ASSERT_EQ(run(makeArgs("big.png", "--seed 5")), 0) << m_err;
            EXPECT_FALSE(fs::exists(left)) << left;
        }
        EXPECT_EQ(temporaryOfOut(), "");
    }
}

TEST_F(BatchOutputs, ASignatureCacheThatCannotBeSavedIsAWarningNotAFailure)
{
    // the cache's folder is a file: no user, root neither, can save there
    writeWholeFile(path("cache"), {'x'});
    // The cache's folder is a plain file, so saving the cache fails, yet the run still exits 0.
    ASSERT_EQ(run("imagelist --quiet --images '" + (m_dir / "pics").string() + "' --out '" + path("a.iml") + "'"), 0)
        << m_err;
    // The failure comes out as one warning line carrying the usual cannot-create message and its
    // reason.
    EXPECT_EQ(m_err, "Warning: the signature cache was not saved: Cannot create file " + path("cache") +
                         "/tesserix/signatures: a part of the path is not a folder\n");
    EXPECT_TRUE(fs::exists(path("a.iml")));
}

}  // namespace
}  // namespace tsx
