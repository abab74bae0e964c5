#pragma once
#include <QString>

// What may stand where a regular file is expected and must never be opened there: a
// FIFO (opening it waits for the other end), or a link to a FIFO or to a device. The
// device is one of the test's own, made beside the link (a second /dev/zero), so that
// nothing of the system's is at stake when the code under test gets it wrong.
namespace testsupport {

struct NoFile {
    QString path;   // where the file is expected
    QString thing;  // the FIFO or the device: `path` itself, or the link's target
    bool link = false;
    bool device = false;
    QString why_not;  // set when it could not be made (a device needs root): skip with it

    bool made() const { return why_not.isEmpty(); }
    // Still as it was made: the link a link, the FIFO a FIFO, the device a device.
    bool unchanged() const;
};

// `what` is "fifo", "link to fifo" or "link to device".
NoFile place_no_file(const QString &path, const QString &what);

}  // namespace testsupport

// Skips the test function, in one line, where `no_file` could not be made.
#define SA_REQUIRE_NO_FILE(no_file)                                                                                    \
    do {                                                                                                               \
        if (!(no_file).made())                                                                                         \
            QSKIP(qPrintable((no_file).why_not));                                                                      \
    } while (false)
