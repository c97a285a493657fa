#include "document/image_list.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "raster/byte_io.h"
#include "raster/errors.h"
#include "engine/parallel.h"
#include "engine/render.h"
#include "document/kept_cells.h"
#include "document/signature_cache.h"
#include "raster/translatable.h"

namespace tsx {

namespace {

constexpr const char* kLineBreakInName =
    TSX_TRANSLATE_NOOP("Core", "%s: the name holds a line break, which ImageList and project files cannot keep");

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string lowerAscii(std::string s)
{
    for (char& c : s)
        c = lowerAscii(c);
    return s;
}

// The extensions of kImageFileMasks, each written "*.ext".
std::vector<std::string> maskExtensions()
{
    std::vector<std::string> out;
    const std::string masks = kImageFileMasks;
    size_t start = 0;
    while (start < masks.size()) {
        size_t end = masks.find(';', start);
        if (end == std::string::npos)
            end = masks.size();
        const std::string mask = masks.substr(start, end - start);
        if (mask.size() > 2 && mask.compare(0, 2, "*.") == 0)
            out.push_back(lowerAscii(mask.substr(1)));
        start = end + 1;
    }
    return out;
}

bool matchesMasks(const std::string& name, const std::vector<std::string>& extensions)
{
    const std::string lower = lowerAscii(name);
    for (const std::string& ext : extensions) {
        // "*.jpg" needs at least one character before the extension
        if (lower.size() > ext.size() && lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0)
            return true;
    }
    return false;
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

}  // namespace

std::vector<std::string> splitTextLines(std::span<const uint8_t> text)
{
    std::vector<std::string> lines;
    size_t end = 0;
    while (end < text.size() && text[end] != 0)
        ++end;
    size_t i = 0;
    while (i < end) {
        size_t j = i;
        while (j < end && text[j] != '\r' && text[j] != '\n')
            ++j;
        lines.emplace_back(reinterpret_cast<const char*>(text.data() + i), j - i);
        if (j < end && text[j] == '\r')
            ++j;
        else if (j < end && text[j] == '\n')
            ++j;
        else
            break;
        if (j < end && text[j - 1] == '\r' && text[j] == '\n')
            ++j;
        i = j;
    }
    return lines;
}

std::string joinTextLines(const std::vector<std::string>& lines)
{
    std::string out;
    size_t total = 0;
    for (const std::string& l : lines)
        total += l.size() + 2;
    out.reserve(total);
    for (const std::string& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

namespace {

void sortByName(std::vector<std::string>& names)
{
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string la = lowerAscii(a), lb = lowerAscii(b);
        return la != lb ? la < lb : a < b;
    });
}

// far deeper than any photo library; a bound against pathological trees
constexpr int kDeepest = 64;

// What the walk cannot take: passed and told when the caller keeps a list,
// otherwise the walk stops at it.
class WalkProblems {
public:
    explicit WalkProblems(std::vector<SkippedPicture>* list) : m_list(list) {}
    void add(const std::string& path, std::string message)
    {
        if (!m_list)
            throw EFOpenError(message);
        m_list->push_back({path, std::move(message)});
    }

private:
    std::vector<SkippedPicture>* m_list;
};

std::string folderUnreadable(const std::string& folder, int error)
{
    return formatMessage(TSX_TRANSLATE_NOOP("Core", "%s: the folder cannot be read (%s)"), folder.c_str(), std::strerror(error));
}

// Why a folder the user chose cannot be listed, in the words of what it is.
std::string whyNotListed(const std::string& folder, int error)
{
    struct stat st {};
    if (error == ENOENT)
        return formatMessage(TSX_TRANSLATE_NOOP("Core", "%s: the folder does not exist"), folder.c_str());
    if (error == ENOTDIR && ::stat(folder.c_str(), &st) == 0)
        return formatMessage(S_ISREG(st.st_mode) ? TSX_TRANSLATE_NOOP("Core", "%s: is a file, not a folder")
                                                : TSX_TRANSLATE_NOOP("Core", "%s: is not a folder"),
                             folder.c_str());
    return folderUnreadable(folder, error);
}

// The image files of one folder (full paths, name order) and, when asked, the
// names of its visible sub-folders (name order). Symbolic links are read as
// the picture files they point at, never as folders. False, with errno set,
// when the folder cannot be opened.
bool readFolder(const std::string& folder, std::vector<std::string>& files, std::vector<std::string>* subfolders,
                WalkProblems& problems)
{
    DIR* opened = ::opendir(folder.c_str());
    if (!opened)
        return false;
    // closed also when a problem stops the walk
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opened, ::closedir);
    const std::vector<std::string> extensions = maskExtensions();
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(dir.get());
        if (!e) {
            if (errno != 0)
                problems.add(folder, folderUnreadable(folder, errno));
            break;
        }
        const std::string name = e->d_name;
        // names beginning with a dot are this platform's hidden files
        if (name.empty() || name[0] == '.')
            continue;
        const bool picture = matchesMasks(name, extensions);
        if (!picture && !subfolders)
            continue;
        const std::string path = joinPath(folder, name);
        // told, not dropped: such a file or folder could never be opened by
        // its path, and its pictures would be missing without a word
        if (name.size() > NAME_MAX) {
            problems.add(path, formatMessage(TSX_TRANSLATE_NOOP("Core", "%s: the name is longer than this system allows (%d bytes)"),
                                             path.c_str(), int(NAME_MAX)));
            continue;
        }
        if (path.size() >= PATH_MAX) {
            problems.add(path, formatMessage(TSX_TRANSLATE_NOOP("Core", "%s: the path is longer than this system allows (%d bytes)"),
                                             path.c_str(), int(PATH_MAX - 1)));
            continue;
        }
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT)  // gone since it was listed: nothing is missing
                problems.add(path, formatMessage("%s: %s", path.c_str(), std::strerror(errno)));
            continue;
        }
        // a link is taken for the file it names; one to a folder is not
        // followed, so the walk stays inside the folder it was given
        if (S_ISLNK(st.st_mode) && (!picture || ::stat(path.c_str(), &st) != 0))
            continue;
        if (picture && S_ISREG(st.st_mode))
            names.push_back(name);
        else if (subfolders && S_ISDIR(st.st_mode))
            subfolders->push_back(name);
    }
    sortByName(names);
    for (std::string& n : names)
        files.push_back(joinPath(folder, n));
    if (subfolders)
        sortByName(*subfolders);
    return true;
}

struct FolderId {
    dev_t device;
    ino_t inode;
    bool operator<(const FolderId& o) const { return device != o.device ? device < o.device : inode < o.inode; }
};

void listTree(const std::string& folder, std::set<FolderId>& visited, std::vector<std::string>& files, int depth,
              WalkProblems& problems)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        problems.add(folder, folderUnreadable(folder, errno));
        return;
    }
    // links are not followed, but a folder mounted inside itself could
    // still bring the walk back: a folder seen before is not taken again
    if (!visited.insert({st.st_dev, st.st_ino}).second)
        return;
    std::vector<std::string> subfolders;
    if (!readFolder(folder, files, &subfolders, problems)) {
        problems.add(folder, folderUnreadable(folder, errno));
        return;
    }
    for (const std::string& sub : subfolders) {
        const std::string path = joinPath(folder, sub);
        if (depth >= kDeepest)
            problems.add(path, formatMessage(TSX_TRANSLATE_NOOP("Core", "%s: lies more than %d folders deep and is not searched"), path.c_str(),
                                             kDeepest));
        else
            listTree(path, visited, files, depth + 1, problems);
    }
}

}  // namespace

bool breaksLines(const std::string& name) { return name.find_first_of("\r\n") != std::string::npos; }

void checkNamesKeepLines(const std::vector<std::string>& paths)
{
    for (const std::string& p : paths)
        if (breaksLines(p))
            throw EWriteError(formatMessage(kLineBreakInName, p.c_str()));
}

std::vector<std::string> listImageFiles(const std::string& folder, std::vector<SkippedPicture>* problemList)
{
    WalkProblems problems(problemList);
    std::vector<std::string> files;
    if (!readFolder(folder, files, nullptr, problems))
        throw EFOpenError(whyNotListed(folder, errno));
    return files;
}

std::vector<std::string> listImageFilesRecursive(const std::string& folder, std::vector<SkippedPicture>* problemList)
{
    WalkProblems problems(problemList);
    std::vector<std::string> files;
    std::vector<std::string> subfolders;
    if (!readFolder(folder, files, &subfolders, problems))
        throw EFOpenError(whyNotListed(folder, errno));
    std::set<FolderId> visited;
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0)
        visited.insert({st.st_dev, st.st_ino});
    for (const std::string& sub : subfolders)
        listTree(joinPath(folder, sub), visited, files, 1, problems);
    return files;
}

void resolveBesideListFile(std::vector<std::string>& paths, const std::string& listFile)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(listFile).parent_path();
    // a list file in the current folder: its relative paths already lead there
    if (folder.empty())
        return;
    std::error_code error;
    const fs::path base = fs::absolute(folder, error);
    if (error)
        return;
    for (std::string& p : paths) {
        if (p.empty() || p[0] == '/')
            continue;
        const std::string beside = (base / p).string();
        struct stat st {};
        if (::stat(beside.c_str(), &st) == 0)
            p = beside;
    }
}

namespace {
std::string withoutTrailingSlash(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}
}  // namespace

std::string sampleFolderPrompt(const std::string& executableFolder)
{
    return sampleFolderPromptFor(withoutTrailingSlash(executableFolder) + "/images");
}

std::string sampleFolderPromptFor(const std::string& sampleFolder)
{
    return formatMessage(TSX_TRANSLATE_NOOP("Core", "Select the directory where you save your image files\rour sample image:%s"),
                         sampleFolder.c_str());
}

std::string findSampleFolder(const std::string& executableFolder, const std::string& installedFromExecutable)
{
    namespace fs = std::filesystem;
    const std::string folder = withoutTrailingSlash(executableFolder);
    const std::string beside = folder + "/images";
    std::error_code error;
    if (fs::is_directory(beside, error) || installedFromExecutable.empty())
        return beside;
    const std::string installed
        = withoutTrailingSlash((fs::path(folder) / installedFromExecutable).lexically_normal().string());
    return fs::is_directory(installed, error) ? installed : beside;
}

const std::string& ImageList::path(long long i) const
{
    if (i < 0 || size_t(i) >= m_paths.size())
        throw EListError(formatMessage(msg::kListIndex, int(i)));
    return m_paths[size_t(i)];
}

void ImageList::append(std::string path, const CellSignature& signature)
{
    m_paths.reserve(m_paths.size() + 1);
    m_signatures.reserve(m_signatures.size() + kSignatureBytes);
    // both reserved: neither push below can throw, so the two stay in step
    appendSignature(m_signatures, signature);
    m_paths.push_back(std::move(path));
}

long long ImageList::remove(long long k)
{
    if (k < 0 || size_t(k) >= m_paths.size())
        return -1;
    m_paths.erase(m_paths.begin() + k);
    const size_t at = size_t(k) * kSignatureBytes;
    if (at < m_signatures.size()) {
        const size_t end = std::min(m_signatures.size(), at + kSignatureBytes);
        m_signatures.erase(m_signatures.begin() + ptrdiff_t(at), m_signatures.begin() + ptrdiff_t(end));
    }
    if (m_paths.empty())
        return -1;
    return k > 0 ? k - 1 : 0;
}

void ImageList::clear()
{
    m_signatures.clear();
    m_paths.clear();
}

void ImageList::replaceAll(std::vector<std::string> paths, std::vector<uint8_t> signatures) noexcept
{
    m_paths = std::move(paths);
    m_signatures = std::move(signatures);
}

namespace {

// The side of the point sample a signature is the mean of.
constexpr int kSampleSide = 16;

// One file's outcome, written by a decoding thread and read in order by the
// committing thread.
struct DecodeSlot {
    enum class State { Pending, Done, Skipped, Failed } state = State::Pending;
    CellSignature signature;
    std::exception_ptr error;
    bool cached = false;
    // the picture in both fits of the kept cell size, when it was made
    TDIB stretched, cropped;
};

}  // namespace

FolderLoadResult ImageList::loadFolder(const std::string& folder, const FolderLoadOptions& options)
{
    // what the walk could not take joins the list of files gone past, before them
    std::vector<SkippedPicture>* problems = options.skipBad;
    const size_t before = problems ? problems->size() : 0;
    const std::vector<std::string> files =
        options.recursive ? listImageFilesRecursive(folder, problems) : listImageFiles(folder, problems);
    const size_t walkProblems = problems ? problems->size() - before : 0;
    FolderLoadResult result = loadFiles(files, options);
    result.failed += walkProblems;
    return result;
}

FolderLoadResult ImageList::loadFiles(const std::vector<std::string>& files, const FolderLoadOptions& options)
{
    FolderLoadResult result;
    result.listed = files.size();
    if (files.empty())
        return result;

    unsigned threadCount = options.threads ? options.threads : unsigned(poolThreads());
    threadCount = unsigned(std::min<size_t>(threadCount, files.size()));

    // cell pictures are made only while the store can take them; the check
    // here is a hint, the store itself refuses what does not fit
    const bool keeping = options.keep && options.keep->wants();
    const int keepWidth = keeping ? options.keep->cellWidth() : 0;
    const int keepHeight = keeping ? options.keep->cellHeight() : 0;

    std::vector<DecodeSlot> slots(files.size());
    std::mutex mutex;
    std::condition_variable slotDone;
    std::atomic<size_t> nextFile{0};
    std::atomic<bool> stop{false};

    auto decodeLoop = [&] {
        TPicture picture;
        for (;;) {
            if (stop.load() || (options.cancel && options.cancel->load()))
                return;
            const size_t i = nextFile.fetch_add(1);
            if (i >= files.size())
                return;
            DecodeSlot slot;
            try {
                // refused before it is read: the list could be saved but
                // never read again
                if (breaksLines(files[i]))
                    throw EInvalidGraphic(formatMessage(kLineBreakInName, files[i].c_str()));
                std::optional<SignatureCache::Key> key;
                std::optional<SignatureCache::Entry> known;
                if (options.cache && (key = SignatureCache::keyOf(files[i])))
                    known = options.cache->find(*key);
                // a picture once taken for one without pixels is read again,
                // so that the reason it cannot be used is told
                if (known && !known->hasPixels)
                    known.reset();
                if (known) {
                    slot.cached = true;
                    slot.signature = known->signature;
                    slot.state = known->hasPixels ? DecodeSlot::State::Done : DecodeSlot::State::Skipped;
                } else {
                    // the signature's 256 points alone, the same as from the
                    // whole picture
                    TDIB sample, covering;
                    if (LoadPictureSample(files[i], kSampleSide, kSampleSide, sample, keepWidth, keepHeight, covering)) {
                        picture.Bitmap().Dib() = sample;
                        slot.signature = computeSignature(picture);
                        slot.state = DecodeSlot::State::Done;
                        if (!covering.IsEmpty()) {
                            slot.stretched = scalePictureToCell(covering, keepWidth, keepHeight, true);
                            slot.cropped = scalePictureToCell(covering, keepWidth, keepHeight, false);
                        }
                    } else {
                        slot.state = DecodeSlot::State::Skipped;
                    }
                    if (key)
                        options.cache->store(*key, {slot.state == DecodeSlot::State::Done, slot.signature});
                }
            } catch (...) {
                slot.error = std::current_exception();
                slot.state = DecodeSlot::State::Failed;
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                slots[i] = std::move(slot);
            }
            slotDone.notify_all();
        }
    };

    // what was learnt is kept also when the load stops early; a cache that
    // cannot be written costs the next load time, never this one its result
    struct SaveCache {
        SignatureCache* cache;
        ~SaveCache()
        {
            if (!cache)
                return;
            try {
                cache->save();
            } catch (const std::exception&) {
            }
        }
    } saveCache{options.cache};

    TaskGroup decoders;
    struct WaitAll {
        TaskGroup& tasks;
        std::atomic<bool>& stopFlag;
        ~WaitAll()
        {
            stopFlag.store(true);
            try {
                tasks.wait();
            } catch (...) {
            }
        }
    } waitAll{decoders, stop};
    for (unsigned t = 0; t < threadCount; ++t)
        decoders.run(decodeLoop);

    m_paths.reserve(m_paths.size() + files.size());
    m_signatures.reserve(m_signatures.size() + files.size() * kSignatureBytes);
    for (size_t i = 0; i < files.size(); ++i) {
        DecodeSlot slot;
        {
            std::unique_lock<std::mutex> lock(mutex);
            // waits with a timeout so a cancel request is seen even while a
            // slow file is still being decoded
            while (slots[i].state == DecodeSlot::State::Pending) {
                if (options.cancel && options.cancel->load())
                    break;
                slotDone.wait_for(lock, std::chrono::milliseconds(50));
            }
            slot = std::move(slots[i]);
        }
        if (options.cancel && options.cancel->load()) {
            result.cancelled = true;
            break;
        }
        if (slot.state == DecodeSlot::State::Failed && options.skipBad) {
            std::string message = "unknown error";
            try {
                std::rethrow_exception(slot.error);
            } catch (const std::exception& e) {
                message = e.what();
            } catch (...) {
            }
            options.skipBad->push_back({files[i], std::move(message)});
            ++result.failed;
        } else if (slot.state == DecodeSlot::State::Failed) {
            stop.store(true);
            if (options.stoppedAt)
                *options.stoppedAt = files[i];
            std::rethrow_exception(slot.error);
        } else if (slot.state == DecodeSlot::State::Done) {
            result.cached += slot.cached ? 1 : 0;
            append(files[i], slot.signature);
            ++result.added;
            if (!slot.stretched.IsEmpty())
                options.keep->keep(files[i], slot.stretched, slot.cropped);
        } else {
            result.cached += slot.cached ? 1 : 0;
            ++result.skipped;
        }
        if (options.progress)
            options.progress(i + 1, files.size());
    }
    return result;
}

std::vector<uint8_t> ImageList::toImlBytes() const
{
    checkNamesKeepLines(m_paths);
    const std::string text = joinTextLines(m_paths);
    if (text.size() > size_t(INT32_MAX))
        throw EWriteError(msg::kStreamWrite);
    std::vector<uint8_t> out;
    out.reserve(4 + text.size() + m_signatures.size());
    ByteWriter w(out);
    w.i32le(int32_t(text.size()));
    w.bytes(text.data(), text.size());
    w.bytes(m_signatures.data(), m_signatures.size());
    return out;
}

namespace {

struct ImlContents {
    std::vector<std::string> paths;
    std::vector<uint8_t> signatures;
};

[[noreturn]] void damagedIml(const std::string& why) { throw EReadError(why); }

ImlContents parseIml(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 4)
        damagedIml(formatMessage(TSX_TRANSLATE_NOOP("Core", "the file is too short for an ImageList (%zu bytes)"), bytes.size()));
    ByteReader r(bytes);
    const int32_t length = r.i32le();
    if (length < 0)
        damagedIml(formatMessage(TSX_TRANSLATE_NOOP("Core", "the length of its list of names is negative (%d)"), int(length)));
    if (size_t(length) > r.remaining())
        damagedIml(formatMessage(TSX_TRANSLATE_NOOP("Core", "the list of names runs past the end of the file (%d bytes said, %zu there)"),
                                 int(length), r.remaining()));
    ImlContents out;
    out.paths = splitTextLines(r.take(size_t(length)));
    const std::span<const uint8_t> rest = r.rest();
    // signatures without a name belong to no picture: the length field or
    // the text is damaged (an empty list is the length 0 and nothing else)
    if (out.paths.empty() && !rest.empty())
        damagedIml(formatMessage(TSX_TRANSLATE_NOOP("Core", "it holds %zu bytes of signatures but no picture names"), rest.size()));
    if (rest.size() % kSignatureBytes != 0)
        damagedIml(formatMessage(TSX_TRANSLATE_NOOP("Core", "the list ends inside picture %zu's signature"), rest.size() / kSignatureBytes + 1));
    out.signatures.assign(rest.begin(), rest.end());
    return out;
}

}  // namespace

void ImageList::loadImlBytes(std::span<const uint8_t> bytes)
{
    ImlContents contents = parseIml(bytes);
    replaceAll(std::move(contents.paths), std::move(contents.signatures));
}

void ImageList::saveIml(const std::string& fileName) const { writeWholeFile(fileName, toImlBytes()); }

void ImageList::loadIml(const std::string& fileName)
{
    const std::vector<uint8_t> bytes = readWholeFile(fileName);
    ImlContents contents;
    try {
        contents = parseIml(bytes);
    } catch (const EReadError& e) {
        throw EReadError(fileName + ": " + e.what());
    }
    resolveBesideListFile(contents.paths, fileName);
    replaceAll(std::move(contents.paths), std::move(contents.signatures));
}

std::vector<SkippedPicture> ImageList::removeMissing()
{
    std::vector<SkippedPicture> missing;
    std::vector<std::string> paths;
    std::vector<uint8_t> signatures;
    for (size_t i = 0; i < m_paths.size(); ++i) {
        struct stat st {};
        if (::stat(m_paths[i].c_str(), &st) != 0) {
            missing.push_back({m_paths[i], formatMessage(TSX_TRANSLATE_NOOP("Core", "the file cannot be opened (%s)"), std::strerror(errno))});
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            missing.push_back({m_paths[i], TSX_TRANSLATE_NOOP("Core", "is not a regular file")});
            continue;
        }
        paths.push_back(m_paths[i]);
        const size_t at = i * kSignatureBytes;
        if (at < m_signatures.size())
            signatures.insert(signatures.end(), m_signatures.begin() + ptrdiff_t(at),
                              m_signatures.begin() + ptrdiff_t(std::min(m_signatures.size(), at + kSignatureBytes)));
    }
    if (missing.empty())
        return missing;
    // signatures past the last name belong to none and stay as they were
    const size_t named = m_paths.size() * kSignatureBytes;
    if (named < m_signatures.size())
        signatures.insert(signatures.end(), m_signatures.begin() + ptrdiff_t(named), m_signatures.end());
    replaceAll(std::move(paths), std::move(signatures));
    return missing;
}

std::string ImageList::countLabel() const
{
    return formatMessage(TSX_TRANSLATE_NOOP("Core", "File Count In Image List : %zu"), count());
}

std::string ImageList::statusText() const
{
    return formatMessage(TSX_TRANSLATE_NOOP("Core", "Files In ImageList : %zu"), count());
}

}  // namespace tsx
