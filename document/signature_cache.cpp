/*
 * Keeps a picture's colour signature under its path and four stat fields, so a later load can skip
 * decoding an unchanged file. keyOf reads the fields, find returns an entry only when all of them
 * still match, and store replaces a path's entry and marks the cache changed. readFile merges a
 * parsed file into the map, and save writes serialize's bytes back only after a store. The map is
 * shared behind m_mutex.
 */
#include "document/signature_cache.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "raster/byte_io.h"
#include "raster/errors.h"

namespace tsx {

namespace {

// The version is in the magic: a reader that decodes differently, or keys
// its entries otherwise, starts a new file rather than trusting signatures
// it would not give itself. Version 2 added the inode and change time.
constexpr char kMagic[8] = {'T', 'S', 'X', 'S', 'I', 'G', '0', '2'};
// The longest path stored or accepted: store drops longer paths and parse refuses them, so every
// saved file can be read back.
constexpr size_t kLongestPath = 4096;
// each entry takes at least this many bytes: a count beyond what the file
// could hold is refused before anything is reserved
constexpr size_t kSmallestEntry = 4 + 8 + 8 + 8 + 8 + 4;

// Whole seconds and nanoseconds become one count: tv_sec 2 and tv_nsec 5 give 2000000005.
int64_t nanoseconds(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

uint64_t u64le(ByteReader& r) { return uint64_t(r.u32le()) | uint64_t(r.u32le()) << 32; }

// The low 32 bits go first, then the high ones, so the 8 bytes are little-endian.
void u64le(ByteWriter& w, uint64_t v)
{
    w.u32le(uint32_t(v));
    w.u32le(uint32_t(v >> 32));
}

void makeFolders(const std::string& file)
{
    // Each slash after the first character ends a folder: "/h/u/t/signatures" makes "/h", "/h/u"
    // and "/h/u/t"; a folder already there just makes mkdir fail, which is not checked.
    for (size_t at = file.find('/', 1); at != std::string::npos; at = file.find('/', at + 1))
        ::mkdir(file.substr(0, at).c_str(), 0700);
}

}  // namespace

std::string SignatureCache::defaultFile()
{
    // Only an absolute value is taken; an unset, empty or relative variable falls through to the
    // next choice.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/')
        return std::string(xdg) + "/tesserix/signatures";
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::string(home) + "/.cache/tesserix/signatures";
    return {};
}

std::optional<SignatureCache::Key> SignatureCache::keyOf(const std::string& path)
{
    struct stat st {};
    // Folders, devices and other non-regular files get no key and are never cached.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return Key{path, uint64_t(st.st_size), nanoseconds(st.st_mtim), uint64_t(st.st_ino), nanoseconds(st.st_ctim)};
}

std::optional<std::vector<std::pair<SignatureCache::Key, SignatureCache::Entry>>> SignatureCache::parse(
    std::span<const uint8_t> bytes)
{
    std::vector<std::pair<Key, Entry>> out;
    try {
        ByteReader r(bytes);
        const std::span<const uint8_t> magic = r.take(sizeof kMagic);
        if (std::memcmp(magic.data(), kMagic, sizeof kMagic) != 0)
            return std::nullopt;
        const uint32_t count = r.u32le();
        // Every entry needs at least 40 bytes: with 100 bytes left a count of 3 is refused, since
        // 100 / 40 is 2, before reserve can act on a damaged count.
        if (count > r.remaining() / kSmallestEntry)
            return std::nullopt;
        out.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t length = r.u32le();
            if (length == 0 || length > kLongestPath)
                return std::nullopt;
            const std::span<const uint8_t> path = r.take(length);
            Key key{std::string(reinterpret_cast<const char*>(path.data()), path.size())};
            key.size = u64le(r);
            key.modifiedNs = int64_t(u64le(r));
            key.inode = u64le(r);
            key.changedNs = int64_t(u64le(r));
            Entry entry;
            const uint8_t flags = r.u8();
            // serialize writes only 0 or 1, so any other byte marks the file as damaged.
            if (flags > 1)
                return std::nullopt;
            entry.hasPixels = flags == 1;
            entry.signature.red = r.u8();
            entry.signature.green = r.u8();
            entry.signature.blue = r.u8();
            out.emplace_back(std::move(key), entry);
        }
        if (!r.atEnd())
            return std::nullopt;
    } catch (const EReadError&) {
        return std::nullopt;
    }
    return out;
}

void SignatureCache::readFile()
{
    if (m_file.empty())
        return;
    std::vector<uint8_t> bytes;
    try {
        bytes = readWholeFile(m_file);
    } catch (const Error&) {
        return;  // not there yet, or not readable: start afresh
    }
    std::lock_guard lock(m_mutex);
    // Parsed entries are merged over what the map holds, with a later duplicate path winning;
    // m_changed stays as it was, so reading alone never leads to a save.
    if (auto entries = parse(bytes))
        for (auto& [key, entry] : *entries)
            m_entries[key.path] = Stored{key.size, key.modifiedNs, key.inode, key.changedNs, entry};
}

std::vector<uint8_t> SignatureCache::serialize() const
{
    std::lock_guard lock(m_mutex);
    std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
    ByteWriter w(out);
    w.u32le(uint32_t(m_entries.size()));
    for (const auto& [path, s] : m_entries) {
        w.u32le(uint32_t(path.size()));
        w.bytes(path.data(), path.size());
        u64le(w, s.size);
        u64le(w, uint64_t(s.modifiedNs));
        u64le(w, s.inode);
        u64le(w, uint64_t(s.changedNs));
        w.u8(s.entry.hasPixels ? 1 : 0);
        w.u8(s.entry.signature.red);
        w.u8(s.entry.signature.green);
        w.u8(s.entry.signature.blue);
    }
    return out;
}

std::optional<SignatureCache::Entry> SignatureCache::find(const Key& key) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(key.path);
    if (it == m_entries.end())
        return std::nullopt;
    const Stored& s = it->second;
    // A path whose size, times or inode differ is a miss; the stale entry stays until store
    // replaces it.
    if (s.size != key.size || s.modifiedNs != key.modifiedNs || s.inode != key.inode || s.changedNs != key.changedNs)
        return std::nullopt;
    return it->second.entry;
}

void SignatureCache::store(const Key& key, const Entry& entry)
{
    // Paths that parse would refuse are dropped here, so serialize never writes a file its own
    // reader turns down.
    if (key.path.empty() || key.path.size() > kLongestPath)
        return;
    std::lock_guard lock(m_mutex);
    m_entries[key.path] = Stored{key.size, key.modifiedNs, key.inode, key.changedNs, entry};
    m_changed = true;
}

size_t SignatureCache::size() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

void SignatureCache::save()
{
    if (m_file.empty() || !m_changed)
        return;
    const std::vector<uint8_t> bytes = serialize();
    makeFolders(m_file);
    try {
        writeWholeFile(m_file, bytes);
    } catch (const std::exception& e) {
        // On failure the message is kept for saveProblem and m_changed stays set, so the next save
        // tries again.
        m_saveProblem = e.what();
        throw;
    }
    m_saveProblem.clear();
    m_changed = false;
}

}  // namespace tsx
