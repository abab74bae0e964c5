#pragma once
#include <QByteArray>
#include <QString>

// Helpers shared by the test executables.
namespace testsupport {

// "01 03 ff" -> bytes; spaces are optional between pairs.
QByteArray hex(const char *spaced);

// Drops the notice that the offscreen platform prints whenever a window is shown
// ("does not support propagateSizeHints"); every other message goes on to QtTest.
// Call it from initTestCase(), after QtTest has installed its own handler.
void drop_offscreen_notices();

// A fresh temporary working directory for tests that touch ./setup, ./save or config.ini.
// The process changes into it; the directory is removed when the object dies.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    QString path() const { return path_; }

private:
    QString path_;
    QString previous_;
};

// Writes ./config.ini with the values the window's form starts with, for tests written
// against those: without the file the fields start empty and the boxes ticked.
void write_form_settings();

}  // namespace testsupport
