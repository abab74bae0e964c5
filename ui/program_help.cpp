/*
 * Decides from the command line whether to print help, print the version or open the window, and
 * supplies the two texts. It only returns values; printing and exiting are left to the caller.
 */
#include "ui/program_help.h"

// The first matching argument decides: "-V -h" gives version, "-h -V" gives help. The comparison
// is exact and case-sensitive, so "-v" matches nothing.
ProgramRequest program_request(const QStringList &arguments)
{
    for (const QString &arg : arguments) {
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h"))
            return ProgramRequest::help;
        if (arg == QLatin1String("--version") || arg == QLatin1String("-V"))
            return ProgramRequest::version;
    }
    // Unknown arguments are not refused here. An option such as --data-folder also ends at this
    // line, so it has to be read elsewhere.
    return ProgramRequest::window;
}

QString program_help_text()
{
    // The adjacent literals join into one string at compile time, so each line needs its own \n.
    // The text is returned without arg(), which leaves the percent signs of %LOCALAPPDATA% as
    // written. An option or variable that is added or renamed has to be changed here by hand.
    return QStringLiteral("Usage: sensor-assistant [options] [Qt options]\n"
                          "Debugs the maker's ultrasonic distance sensors over a serial line (UART or RS-485) in\n"
                          "one window: distance readings, Modbus registers, switch output and frequency,\n"
                          "a serial terminal, firmware upgrade through the bootloader, and the echo waveform.\n"
                          "The interface speaks Chinese and English.\n"
                          "\n"
                          "Options:\n"
                          "  -h, --help        show this help and exit\n"
                          "  -V, --version     show the version and exit\n"
                          "      --data-folder work in the user's data folder, made when missing:\n"
                          "                    $XDG_DATA_HOME/sensor-assistant (~/.local/share/sensor-assistant),\n"
                          "                    on Windows %LOCALAPPDATA%\\sensor-assistant (the Start menu's entry)\n"
                          "Other arguments go to Qt (for example -platform offscreen, -style Fusion).\n"
                          "\n"
                          "Environment:\n"
                          "  SENSOR_ASSISTANT_EXTRA_PORTS  device paths, separated by ':' (on Windows ';'), added to\n"
                          "                                the port list\n"
                          "  SENSOR_ASSISTANT_QUIET        when set, no diagnostic lines on standard output\n"
                          "\n"
                          "Files, in the current folder (with --data-folder, in the data folder):\n"
                          "  config.ini    the settings, written when the window closes\n"
                          "  setup/        model register files (__NAME__.inf)\n"
                          "  save/         traffic capture files\n"
                          "\n"
                          "See also sensor-cli(1) for the same engines from a shell and sensor-sim(1) for the\n"
                          "virtual sensor.\n");
}

// SA_VERSION must be a macro that expands to a string literal, because QStringLiteral takes
// nothing else.
QString program_version_text() { return QStringLiteral("sensor-assistant %1").arg(QStringLiteral(SA_VERSION)); }
