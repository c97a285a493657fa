/*
 * Checks made before writing output files: whether two names reach one file, whether an output's
 * folder and name can take a new file, and whether the disk has room. sameFile compares by device
 * and inode when both names exist and by absolute name otherwise; checkOutputsApart applies it to
 * each output against every input and every earlier output. Every refusal is thrown as
 * EFCreateError whose text says why in words.
 */
#include "raster/output_checks.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "raster/byte_io.h"
#include "raster/errors.h"
#include "raster/translatable.h"

namespace tsx {

namespace {

std::string folderOf(const std::string& fileName)
{
    const size_t slash = fileName.rfind('/');
    // "out/a.bmp" gives "out", "/a.bmp" gives "/", and "a.bmp" gives the current folder ".".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : fileName.substr(0, slash);
}

// A name that does not exist yet, made absolute through its folder's real
// path, so "out/../a.bmp", "./a.bmp" and a linked folder give one name.
std::string absoluteName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // realpath resolves links and ".." in the folder and, given a null buffer, allocates the
    // result, which is why it is freed after copying.
    if (char* resolved = ::realpath(folderOf(path).c_str(), nullptr)) {
        std::string name = resolved;
        std::free(resolved);
        // The root folder already ends in a slash, so none is added there.
        return (name == "/" ? name : name + "/") + base;
    }
    // When the folder cannot be resolved, the name is only made absolute and normalized lexically,
    // or normalized as given if even that fails.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return (error ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

EFCreateError cannotCreate(const std::string& fileName, const std::string& reason)
{
    return EFCreateError(formatMessage(msg::kCannotCreate, fileName.c_str()) + ": " + reason);
}

}  // namespace

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    const bool aExists = ::stat(a.c_str(), &sa) == 0;
    const bool bExists = ::stat(b.c_str(), &sb) == 0;
    if (aExists && bExists)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // one there and one not cannot be one file; two names yet to be made
    // are one when they would be made in one place
    return !aExists && !bExists && absoluteName(a) == absoluteName(b);
}

void checkOutputsApart(const std::vector<FileRole>& inputs, const std::vector<FileRole>& outputs)
{
    // Checking each output only against those before it compares every pair of outputs once.
    for (size_t i = 0; i < outputs.size(); ++i) {
        const FileRole& out = outputs[i];
        if (out.path.empty())
            continue;
        auto refuse = [&out](const FileRole& other) {
            throw EFCreateError(formatMessage(TSX_TRANSLATE_NOOP("Core", "Cannot create file %s (%s): it is the same file as %s (%s)"),
                                              out.path.c_str(), out.role.c_str(), other.path.c_str(),
                                              other.role.c_str()));
        };
        for (const FileRole& in : inputs)
            if (!in.path.empty() && sameFile(out.path, in.path))
                refuse(in);
        for (size_t j = 0; j < i; ++j)
            if (!outputs[j].path.empty() && sameFile(out.path, outputs[j].path))
                refuse(outputs[j]);
    }
}

void checkOutputFolder(const std::string& fileName)
{
    const std::string folder = folderOf(fileName);
    struct stat st {};
    // a device or pipe is written in place, whatever its folder allows
    if (::stat(fileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return;
    // A missing or unreadable folder is reported with the reason that errno gives.
    if (::stat(folder.c_str(), &st) != 0)
        throw cannotCreate(fileName, writeFailureReason(errno));
    if (!S_ISDIR(st.st_mode))
        throw cannotCreate(fileName, formatMessage(TSX_TRANSLATE_NOOP("Core", "%s is not a folder"), folder.c_str()));
    // A read-only file system keeps its own reason; any other refusal is reported as an unwritable
    // folder.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        throw cannotCreate(fileName, errno == EROFS ? writeFailureReason(errno)
                                                    : formatMessage(TSX_TRANSLATE_NOOP("Core", "the folder %s cannot be written"), folder.c_str()));
    // what the writer itself would refuse, said before the work as well
    if (::stat(fileName.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            throw cannotCreate(fileName, writeFailureReason(EISDIR));
        // Only the owner's write bit is looked at.
        if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0)
            throw cannotCreate(fileName, TSX_TRANSLATE_NOOP("Core", "the file is read-only"));
    }
}

std::string sizeInWords(uint64_t bytes)
{
    if (bytes < 1024)
        return std::to_string(bytes) + " bytes";
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB"};
    double value = double(bytes) / 1024;
    size_t unit = 0;
    // The units stop at PB, so larger counts are still shown in PB.
    while (value >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    // Below 100 one decimal is kept: 1536 bytes gives "1.5 KB", 150000 bytes gives "146 KB".
    std::snprintf(text, sizeof text, value < 100 ? "%.1f %s" : "%.0f %s", value, kUnits[unit]);
    return text;
}

void checkFreeSpace(const std::string& fileName, uint64_t bytes)
{
    struct stat st {};
    // A name that does not exist yet passes this test and is checked against its folder's file
    // system.
    if (::stat(fileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return;  // a device takes what it takes, in place
    struct statvfs fs {};
    if (::statvfs(folderOf(fileName).c_str(), &fs) != 0)
        return;
    // f_bavail counts the blocks free to ordinary users, in units of f_frsize bytes.
    const uint64_t room = uint64_t(fs.f_bavail) * uint64_t(fs.f_frsize);
    if (room < bytes)
        throw cannotCreate(fileName, formatMessage(TSX_TRANSLATE_NOOP("Core", "it needs %s and the disk has %s free"),
                                                   sizeInWords(bytes).c_str(), sizeInWords(room).c_str()));
}

}  // namespace tsx
