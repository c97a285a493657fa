// convert and signature: the picture loader from the command line.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/command.h"
#include "engine/mosaic_job.h"
#include "imageio/formats.h"
#include "imageio/picture.h"
#include "imageio/row_writer.h"
#include "raster/byte_io.h"
#include "raster/dib.h"
#include "raster/errors.h"

namespace tsx::cli {
namespace {

bool endsWithPpm(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == ".ppm";
}

// Binary PPM, red, green, blue, top row first, one row at a time.
void writePpm(const TDIB& dib, const std::string& fileName)
{
    AtomicFileWriter file(fileName);
    const std::string header = "P6\n" + std::to_string(dib.Width()) + " " + std::to_string(dib.Height()) + "\n255\n";
    file.write(header.data(), header.size());
    std::vector<uint8_t> row(size_t(dib.Width()) * 3);
    for (int y = 0; y < dib.Height(); ++y) {
        const uint8_t* in = dib.ScanLine(y);
        for (size_t i = 0; i < row.size(); i += 3) {
            row[i] = in[i + 2];
            row[i + 1] = in[i + 1];
            row[i + 2] = in[i];
        }
        file.write(row.data(), row.size());
    }
    file.commit();
}

// A loader's message with the file it came from, unless the text names it already.
std::string namingFile(const std::string& path, const std::string& text)
{
    if (text.find(path) != std::string::npos)
        return text;
    return path + ": " + text;
}

void loadNamedPicture(const std::string& fileName, TPicture& picture)
{
    try {
        LoadPicture(fileName, picture);
    } catch (const std::exception& e) {
        throw Error(namingFile(fileName, e.what()));
    }
}

void convert(const std::string& in, const std::string& out)
{
    const bool ppm = endsWithPpm(out);
    // told before the picture is read: a name of a kind we do not write
    // would otherwise hold BMP bytes
    if (!ppm && !imageKindProblem(out).empty())
        throw EFCreateError(formatMessage("Cannot create file %s: .%s is not a kind of picture this program writes "
                                          "(BMP, PNG, JPEG, TIFF or PPM)",
                                          out.c_str(), extractExtension(out).c_str()));
    TPicture picture;
    loadNamedPicture(in, picture);
    TDIB dib;
    dib.AssignFrom(picture.Graphic());
    const ImageFileKind kind = imageFileKindFor(out).value_or(ImageFileKind::Bmp);
    if (ppm)
        writePpm(dib, out);
    else if (kind == ImageFileKind::Bmp)
        dib.WriteBmp(out);
    else {
        ImageWriteOptions options;
        options.kind = kind;
        writeImageFile(dib, out, options);
    }
}

void printSignature(const std::string& fileName)
{
    TPicture picture;
    loadNamedPicture(fileName, picture);
    const CellSignature sig = computeSignature(picture);
    std::printf("%s %d %d %d\n", fileName.c_str(), sig.red, sig.green, sig.blue);
}

// Every picture gets its line; one that cannot be read does not cost the
// others theirs. Those that failed are listed with their reasons at the end,
// and the run fails.
void printSignatures(const std::vector<std::string>& files)
{
    if (files.size() == 1) {
        printSignature(files[0]);
        return;
    }
    std::vector<std::string> failures;
    for (const std::string& f : files) {
        try {
            printSignature(f);
        } catch (const std::exception& e) {
            failures.push_back(e.what());
        }
    }
    if (failures.empty())
        return;
    std::fflush(stdout);
    std::string text = "No signature for " + std::to_string(failures.size()) + " of "
                       + std::to_string(files.size()) + " pictures:";
    for (const std::string& f : failures)
        text += "\n  " + f;
    throw Error(text);
}

void setup(CLI::App& app)
{
    auto* conv = app.add_subcommand("convert", "Load a picture and write it as BMP, PNG, JPEG, TIFF or PPM, by the extension of OUT");
    static std::string in, out;
    conv->add_option("IN", in, "picture to load")->required();
    conv->add_option("OUT", out, "file to write: .bmp, .png, .jpg, .tif or .ppm (BMP without an extension)")->required();
    conv->callback([] { convert(in, out); });

    auto* sig = app.add_subcommand("signature", "Print the colour signature (red green blue) of each picture");
    static std::vector<std::string> files;
    sig->add_option("FILE", files, "pictures")->required();
    sig->callback([] { printSignatures(files); });
}

const CommandRegistration registration(&setup);

}  // namespace
}  // namespace tsx::cli
