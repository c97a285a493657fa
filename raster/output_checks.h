// Checks made before any work that writes files: that no output would
// overwrite an input or another output, that each output's folder can take
// a new file, and that a file of known size has room.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tsx {

/// A file a command reads or writes, and the words that say which one it is
/// to the user ("--source", "the source picture").
struct FileRole {
    std::string role;
    std::string path;
};

/// Whether two names reach one file: by device and inode where it exists
/// (so links and hard links count), else by the name made absolute through
/// its folder's real path.
bool sameFile(const std::string& a, const std::string& b);

/// Throws Error naming both files when an output is one of the inputs, or
/// two outputs are one file. Empty paths are left out.
void checkOutputsApart(const std::vector<FileRole>& inputs, const std::vector<FileRole>& outputs);

/// Throws EFCreateError ("Cannot create file %s: <reason>") when the folder
/// of fileName is missing, is not a folder or cannot be written, or the file
/// is a folder or read-only. A device or pipe, written in place, passes.
void checkOutputFolder(const std::string& fileName);

/// Throws EFCreateError when the file system of fileName's folder has less
/// than bytes free, naming the file, what it needs and what there is.
/// Nothing is checked where the free space cannot be read, nor for a device.
void checkFreeSpace(const std::string& fileName, uint64_t bytes);

/// A byte count for a message: "786 GB", "75.3 GB", "512 KB".
std::string sizeInWords(uint64_t bytes);

}  // namespace tsx
