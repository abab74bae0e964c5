/*
 * Loads a firmware file whole, up to kMaxImageBytes, and reports a failure in the returned image's
 * problem field. A successful read goes on through firmware_image_of(), so an empty file is marked
 * the same way as empty bytes from memory.
 */
#include "upgrade/firmware_image.h"

#include "settings/whole_file.h"
#include "terminal/trace.h"

namespace {

ImageProblem problem_of(FileFailure::Kind kind)
{
    switch (kind) {
    case FileFailure::Kind::missing: return ImageProblem::missing;
    case FileFailure::Kind::folder: return ImageProblem::folder;
    case FileFailure::Kind::not_a_file: return ImageProblem::not_a_file;
    case FileFailure::Kind::too_large: return ImageProblem::too_large;
    case FileFailure::Kind::changed: return ImageProblem::changed;
    // A kind without its own case lands here, so a new one needs a case only to be told apart.
    default: return ImageProblem::unreadable;
    }
}

}  // namespace

FirmwareImage read_firmware_image(const QString &path)
{
    WholeFileRead read = read_whole_file(path, kMaxImageBytes);
    FirmwareImage image;
    // On failure the bytes stay empty, as FirmwareImage promises.
    if (read.failure) {
        trace(QString::fromUtf8(u8"___异常___"));
        image.problem = problem_of(read.failure->kind);
        image.detail = read.failure->detail;
        return image;
    }
    return firmware_image_of(read.bytes);
}

FirmwareImage firmware_image_of(const QByteArray &bytes)
{
    FirmwareImage image;
    image.bytes = bytes;
    if (bytes.isEmpty())
        image.problem = ImageProblem::empty;
    return image;
}
