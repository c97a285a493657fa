#include "raster/byte_io.h"
#include "raster/translatable.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace tsx {

std::vector<uint8_t> readWholeFile(const std::string& fileName)
{
    // Without O_NONBLOCK, opening a pipe waits for a writer that may never
    // come; what is opened is checked to be a regular file before any read.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        // the words a missing picture gets, so every missing file reads alike
        const char* reason = err == ENOENT ? TSX_TRANSLATE_NOOP("Core", "it does not exist")
                             : err == EACCES || err == EPERM ? TSX_TRANSLATE_NOOP("Core", "permission denied")
                             : err == ENOTDIR ? TSX_TRANSLATE_NOOP("Core", "a part of the path is not a folder")
                             : err == ENAMETOOLONG ? TSX_TRANSLATE_NOOP("Core", "the name is too long")
                             : nullptr;
        std::string text = formatMessage(msg::kCannotOpen, fileName.c_str());
        text += ": ";
        if (reason)
            text += reason;
        else
            text += std::strerror(err);
        throw EFOpenError(text);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        std::string text = formatMessage(msg::kCannotOpen, fileName.c_str());
        if (S_ISDIR(st.st_mode))
            text += std::string(": ") + TSX_TRANSLATE_NOOP("Core", "it is a folder");
        else if (st.st_mode != 0)
            text += std::string(": ") + TSX_TRANSLATE_NOOP("Core", "not a regular file");
        throw EFOpenError(text);
    }
    std::vector<uint8_t> out;
    try {
        out.resize(static_cast<size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        ::close(fd);
        throw EOutOfResources(formatMessage(msg::kCannotBeMade, "Buffer"));
    }
    size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    out.resize(got);  // a file that shrank while we read it ends where it ends
    return out;
}

std::string writeFailureReason(int err)
{
    switch (err) {
    case 0: return TSX_TRANSLATE_NOOP("Core", "the write did not complete");
    case ENOSPC: return TSX_TRANSLATE_NOOP("Core", "the disk is full");
    case EDQUOT: return TSX_TRANSLATE_NOOP("Core", "the disk quota is used up");
    case EROFS: return TSX_TRANSLATE_NOOP("Core", "the file system is read-only");
    case EACCES:
    case EPERM: return TSX_TRANSLATE_NOOP("Core", "permission denied");
    case ENOENT: return TSX_TRANSLATE_NOOP("Core", "the folder does not exist");
    case ENOTDIR: return TSX_TRANSLATE_NOOP("Core", "a part of the path is not a folder");
    case ENAMETOOLONG: return TSX_TRANSLATE_NOOP("Core", "the name is too long");
    case EFBIG: return TSX_TRANSLATE_NOOP("Core", "the file is too large for the file system");
    case EISDIR: return TSX_TRANSLATE_NOOP("Core", "it is a folder");
    default: break;
    }
    std::string text = std::strerror(err);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = char(text[0] - 'A' + 'a');
    return text;
}

std::string cannotCreateMessage(const std::string& fileName, int err)
{
    return formatMessage(msg::kCannotCreate, fileName.c_str()) + ": " + writeFailureReason(err);
}

namespace {

constexpr size_t kRandomChars = 6;  // as mkstemp's XXXXXX
constexpr const char kTempMark[] = ".tmp-";
constexpr const char kNameChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

struct SplitName {
    std::string folder;  // with its closing slash; empty for the current folder
    std::string base;
};

SplitName splitName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {{}, path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

uint64_t fnv1a(const std::string& text)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : text) {
        h ^= uint8_t(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

bool isNameChar(char c) { return c != 0 && std::strchr(kNameChars, c) != nullptr; }

// The temporary name's last part: what follows the prefix is six characters
// of kNameChars, as the writer makes them.
std::string randomName(const std::string& prefix)
{
    uint8_t bytes[kRandomChars];
    if (::getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
        // no entropy at hand: the clock and a counter still make clashes rare,
        // and O_EXCL makes them harmless
        static std::atomic<uint64_t> counter{0};
        uint64_t v = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^ (counter++ << 40) ^
                     uint64_t(::getpid());
        for (uint8_t& b : bytes) {
            b = uint8_t(v);
            v = v * 6364136223846793005ull + 1442695040888963407ull;
            b ^= uint8_t(v >> 33);
        }
    }
    std::string name = prefix;
    for (const uint8_t b : bytes)
        name += kNameChars[b % (sizeof kNameChars - 1)];
    return name;
}

}  // namespace

std::string temporaryPrefix(const std::string& target)
{
    const SplitName name = splitName(target);
    long nameMax = ::pathconf(name.folder.empty() ? "." : name.folder.c_str(), _PC_NAME_MAX);
    if (nameMax <= 0)
        nameMax = NAME_MAX;
    const size_t limit = size_t(nameMax);
    const size_t added = sizeof kTempMark - 1 + kRandomChars;
    if (name.base.size() + added <= limit)
        return target + kTempMark;
    // Too long to take the mark: the start of the name, then a hash of the
    // whole, so the same target always gives the same prefix and the stale
    // ones stay findable.
    char hash[18];
    std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(fnv1a(name.base)));
    const size_t room = limit > added + 17 ? limit - added - 17 : 0;
    size_t keep = std::min(room, name.base.size());
    // not in the middle of a UTF-8 character, so the name still reads
    while (keep > 0 && keep < name.base.size() && (uint8_t(name.base[keep]) & 0xc0) == 0x80)
        --keep;
    return name.folder + name.base.substr(0, keep) + hash + kTempMark;
}

void removeStaleTemporaries(const std::string& target)
{
    const std::string prefix = temporaryPrefix(target);
    const SplitName split = splitName(prefix);
    DIR* dir = ::opendir(split.folder.empty() ? "." : split.folder.c_str());
    if (!dir)
        return;
    const uid_t me = ::geteuid();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != split.base.size() + kRandomChars || name.compare(0, split.base.size(), split.base) != 0 ||
            !std::all_of(name.end() - kRandomChars, name.end(), isNameChar))
            continue;
        const std::string path = split.folder + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me)
            continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {};
        // A writer holds its lock until its file is renamed or removed; the
        // kernel drops it when the writer's process dies, however it dies.
        if (::fstat(fd, &held) == 0 && held.st_dev == st.st_dev && held.st_ino == st.st_ino &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

AtomicFileWriter::AtomicFileWriter(std::string fileName) : m_fileName(std::move(fileName))
{
    // The temporary file goes beside the file the name finally reaches, so a
    // link keeps pointing at the new contents instead of being replaced.
    std::string target = m_fileName;
    struct stat st {};
    const bool replacing = ::stat(m_fileName.c_str(), &st) == 0;
    if (replacing) {
        if (!S_ISREG(st.st_mode)) {
            // A device or pipe cannot be replaced by renaming, and must not
            // be: it is written in place (only a regular file keeps its old
            // contents on failure).
            if (S_ISDIR(st.st_mode))
                fail(EISDIR);
            m_fd = ::open(m_fileName.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (m_fd < 0)
                fail(errno);
            return;
        }
        // Renaming would replace even a file its owner made read-only, and
        // root may write anything: the mode bits decide, as they do for the
        // file's owner.
        if ((st.st_mode & S_IWUSR) == 0)
            throw EFCreateError(formatMessage(msg::kCannotCreate, m_fileName.c_str()) + ": " + TSX_TRANSLATE_NOOP("Core", "the file is read-only"));
        if (::access(m_fileName.c_str(), W_OK) != 0)
            fail(errno);
        if (char* resolved = ::realpath(m_fileName.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
        m_keepOwner = true;
        m_mode = st.st_mode & 0777;
        m_owner = st.st_uid;
        m_group = st.st_gid;
    }
    m_target = target;
    removeStaleTemporaries(m_target);
    const std::string prefix = temporaryPrefix(m_target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = randomName(prefix);
        // A new file is made as any program makes one, so the umask and the
        // folder's default permissions apply; a replacement stays private
        // until it takes the old file's mode at commit.
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? 0600 : 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            fail(errno);
        }
        // Locked before anything is written. A cleaner that took the lock in
        // the moment between has removed the name: start again elsewhere.
        struct stat made {};
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &made) != 0 || made.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
        m_tempName = std::move(name);
        return;
    }
    fail(EEXIST);
}

AtomicFileWriter::~AtomicFileWriter()
{
    if (m_fd >= 0) {
        // removed while still locked, so no cleaner sees it unheld
        if (!m_tempName.empty())
            ::unlink(m_tempName.c_str());
        ::close(m_fd);
    }
}

void AtomicFileWriter::fail(int err) { throw EFCreateError(cannotCreateMessage(m_fileName, err)); }

void AtomicFileWriter::write(const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(n < 0 ? errno : 0);
        p += n;
        size -= static_cast<size_t>(n);
    }
}

void AtomicFileWriter::writeAt(uint64_t offset, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(m_fd, p, size, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(n < 0 ? errno : 0);
        p += n;
        offset += uint64_t(n);
        size -= static_cast<size_t>(n);
    }
}

void AtomicFileWriter::startWriteback()
{
    // only a hint: a file system without it writes back on its own time
    if (!m_tempName.empty())
        ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void AtomicFileWriter::commit()
{
    if (m_tempName.empty()) {  // written in place: a device may refuse fsync
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            fail(errno);
        return;
    }
    if (m_keepOwner) {
        if (::fchown(m_fd, m_owner, m_group) != 0) {
            // only root may give a file away; anyone else keeps it as their own
        }
        if (::fchmod(m_fd, m_mode) != 0)
            fail(errno);
    }
    if (::fsync(m_fd) != 0)
        fail(errno);
    // the name is made final while the lock still holds
    if (::rename(m_tempName.c_str(), m_target.c_str()) != 0)
        fail(errno);
    const int fd = m_fd;
    m_fd = -1;
    m_tempName.clear();
    ::close(fd);
}

void writeWholeFile(const std::string& fileName, const std::vector<uint8_t>& bytes)
{
    AtomicFileWriter w(fileName);
    w.write(bytes.data(), bytes.size());
    w.commit();
}

}  // namespace tsx
