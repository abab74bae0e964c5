#pragma once
#include <QString>

namespace sim {

class VirtualSensor;

enum class ConsoleAction { Continue, Quit };

// One line typed on the program's standard input: quit, vanish, distance D,
// distances A,B,C,D, stream-ms N, silent on|off, motion on|off, play T:HEX;..., status.
// `output` receives the answer to print (may stay empty).
ConsoleAction run_console_command(VirtualSensor &sensor, const QString &line, QString *output);

}  // namespace sim
