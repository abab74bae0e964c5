#pragma once
#include <QByteArray>
#include <QString>

// A firmware image as the bootloader is sent it: the whole file, read once, so that the
// packets, the size and the checksum shown all come from the same bytes.

// The largest image the protocol carries at every packet length: 65535 packets (the
// count travels in 16 bits) of 128 bytes, the smallest packet. No sensor's flash holds
// nearly as much, and the whole of it is read in well under a second.
constexpr qint64 kMaxImageBytes = 65535LL * 128;

// Why a path gives no image. FIFOs and devices are refused without being opened: opening
// a FIFO waits for a writer, and a device such as /dev/zero never ends.
enum class ImageProblem {
    none,
    missing,
    folder,
    not_a_file,  // a FIFO, a device, a socket
    too_large,   // over kMaxImageBytes
    unreadable,
    changed,  // the file changed its size while it was read
    empty,
};

struct FirmwareImage {
    QByteArray bytes;  // the whole file; empty unless problem is none
    ImageProblem problem = ImageProblem::none;
    QString detail;  // the system's words for an unreadable file, where it gave some
};

FirmwareImage read_firmware_image(const QString &path);
// An image already in memory (nothing to read).
FirmwareImage firmware_image_of(const QByteArray &bytes);
