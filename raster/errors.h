// The error classes of Tesserix. Every failure a user can meet is raised as
// one of these and carries the exact text the user is shown; the windows
// catch them at the event-handler boundary and show what() in a message box.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "raster/translatable.h"

namespace tsx {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // Name of the error class as the program knows it ("EInvalidGraphic", ...).
    virtual const char* className() const noexcept { return "Exception"; }
};

#define TSX_DECLARE_ERROR(Name, Base)                                   \
    class Name : public Base {                                          \
    public:                                                             \
        using Base::Base;                                               \
        const char* className() const noexcept override { return #Name; } \
    };

TSX_DECLARE_ERROR(EInvalidGraphic, Error)
TSX_DECLARE_ERROR(EInvalidGraphicOperation, Error)
TSX_DECLARE_ERROR(EOutOfResources, Error)
TSX_DECLARE_ERROR(EStreamError, Error)
TSX_DECLARE_ERROR(EReadError, EStreamError)     // "Stream read error"
TSX_DECLARE_ERROR(EWriteError, EStreamError)    // "Stream write error"
TSX_DECLARE_ERROR(EFOpenError, EStreamError)    // "Cannot open file %s"
TSX_DECLARE_ERROR(EFCreateError, EStreamError)  // "Cannot create file %s"
TSX_DECLARE_ERROR(EJPEG, Error)                 // "JPEG error #%d"
TSX_DECLARE_ERROR(EConvertError, Error)         // "'%s' is not a valid floating point value"
TSX_DECLARE_ERROR(EListError, Error)            // "List index out of bounds (%d)"
TSX_DECLARE_ERROR(EAssignError, Error)          // "Cannot assign a %s to a %s"
TSX_DECLARE_ERROR(EInvalidProject, Error)       // a project or ImageList file that is not ours

#undef TSX_DECLARE_ERROR

// printf-style formatting into a std::string, for the message templates.
std::string formatMessage(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Why a picture's header was refused for its size, in words: "the picture
// is 70000 × 70000 pixels, more than the 268 megapixels a picture may have".
std::string tooManyPixelsText(int64_t width, int64_t height, int64_t limit);
// The same for a header claiming more pixels than its file's bytes can make.
std::string tooLargeForFileText(int64_t width, int64_t height, uint64_t fileBytes);

// The shared message texts, so that every raiser uses the same words.
namespace msg {
inline constexpr const char* kStreamRead = TSX_TRANSLATE_NOOP("Core", "Stream read error");
inline constexpr const char* kStreamWrite = TSX_TRANSLATE_NOOP("Core", "Stream write error");
inline constexpr const char* kCannotOpen = TSX_TRANSLATE_NOOP("Core", "Cannot open file %s");
inline constexpr const char* kCannotCreate = TSX_TRANSLATE_NOOP("Core", "Cannot create file %s");
inline constexpr const char* kBitmapInvalid = TSX_TRANSLATE_NOOP("Core", "Bitmap image is not valid");
inline constexpr const char* kDIBInvalid = TSX_TRANSLATE_NOOP("Core", "DIB is invalid");
inline constexpr const char* kCannotBeMade = TSX_TRANSLATE_NOOP("Core", "%s cannot be made");
inline constexpr const char* kUnknownExtension = TSX_TRANSLATE_NOOP("Core", "Unknown picture file extension (.%s)");
inline constexpr const char* kJPEGError = TSX_TRANSLATE_NOOP("Core", "JPEG error #%d");
inline constexpr const char* kScanLineRange = TSX_TRANSLATE_NOOP("Core", "Index of the scanning line exceeded the range. (%d)");
inline constexpr const char* kBitCountInvalid = TSX_TRANSLATE_NOOP("Core", "Bitcount in invalid (%d)");
inline constexpr const char* kPixelFormatInvalid = TSX_TRANSLATE_NOOP("Core", "PixelFormat in invalid");
inline constexpr const char* kCannotAssign = TSX_TRANSLATE_NOOP("Core", "Cannot assign a %s to a %s");
inline constexpr const char* kListIndex = TSX_TRANSLATE_NOOP("Core", "List index out of bounds (%d)");
inline constexpr const char* kNotFloat = TSX_TRANSLATE_NOOP("Core", "'%s' is not a valid floating point value");
}  // namespace msg

}  // namespace tsx
