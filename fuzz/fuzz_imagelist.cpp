// ImageList files: any input either fails with a read error or loads, and
// what loads saves and loads again to the same list. What loads holds whole
// signatures, no signature without a name and no name the file cannot keep,
// and a name with a line break is never saved.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "raster/errors.h"
#include "document/image_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> stream;
    tsx::ImageList list(stream);
    list.append("before", tsx::CellSignature{1, 2, 3, 0, 4});
    try {
        list.loadImlBytes({data, size});
    } catch (const tsx::EReadError&) {
        // a refused file leaves the list as it was
        if (list.count() != 1 || stream.size() != tsx::kSignatureBytes)
            std::abort();
        return 0;
    }
    if (stream.size() % tsx::kSignatureBytes != 0 || (list.empty() && !stream.empty()))
        std::abort();
    for (const std::string& p : list.paths())
        if (tsx::breaksLines(p))
            std::abort();
    const std::vector<uint8_t> saved = list.toImlBytes();
    std::vector<uint8_t> stream2;
    tsx::ImageList again(stream2);
    again.loadImlBytes(saved);
    if (again.paths() != list.paths() || stream2 != stream || again.toImlBytes() != saved)
        std::abort();

    // the input's first byte, put into a name, decides whether it breaks lines
    if (!list.empty() && size > 0) {
        std::vector<std::string> paths = list.paths();
        paths.back().push_back(char(data[0]));
        again.replacePaths(paths);
        try {
            again.toImlBytes();
            if (tsx::breaksLines(paths.back()))
                std::abort();
        } catch (const tsx::EWriteError&) {
            if (!tsx::breaksLines(paths.back()))
                std::abort();
        }
    }
    return 0;
}
