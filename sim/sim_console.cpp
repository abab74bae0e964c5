/*
 * Carries out one typed line on a running sensor. run_console_command() splits it into a command
 * word and the rest, checks the argument and calls the matching method of VirtualSensor; nothing
 * is kept here between lines. Commands that change a setting stay silent when they succeed, so
 * text in output is an answer or a complaint. The return value alone tells the caller to stop.
 */
#include "sim/sim_console.h"

#include "sim/chunk_script.h"
#include "sim/sim_cli.h"
#include "sim/virtual_sensor.h"

#include <QStringList>

#include <array>

namespace sim {

namespace {

QString status_text(const VirtualSensor &sensor)
{
    // Zero or less means that no rate is fixed, and the text then says that the sensor follows the
    // port.
    const int listening = sensor.listening_rate();
    // Each arg() call fills the lowest markers still open, so the calls must keep this order.
    // "%10" is read as ten, not as "%1" and a 0.
    return QStringLiteral("device %1, port %2, received %3 bytes, sent %4 bytes, triggers %5, "
                          "port rate %6, listening at %7, misheard %8 bytes, image %9 bytes, next packet %10")
        .arg(sensor.is_present() ? sensor.device_path() : QStringLiteral("gone"),
             sensor.peer_present() ? QStringLiteral("open") : QStringLiteral("closed"))
        .arg(sensor.received_count())
        .arg(sensor.sent_count())
        .arg(sensor.trigger_count())
        .arg(sensor.program_line_rate())
        .arg(listening > 0 ? QString::number(listening) : QStringLiteral("the port's rate"))
        .arg(sensor.misheard_count())
        .arg(sensor.bootloader_image().size())
        .arg(sensor.bootloader_next_packet());
}

}  // namespace

ConsoleAction run_console_command(VirtualSensor &sensor, const QString &line, QString *output)
{
    const QString trimmed = line.trimmed();
    const int space = trimmed.indexOf(QLatin1Char(' '));
    const QString word = space < 0 ? trimmed : trimmed.left(space);
    const QString arg = space < 0 ? QString() : trimmed.mid(space + 1).trimmed();
    // The number tests stand in the branch conditions, so "distance abc" matches no branch and
    // ends as an unknown command, while a bad distances line prints its usage.
    long value = 0;
    output->clear();

    if (word.isEmpty())
        return ConsoleAction::Continue;
    if (word == QLatin1String("quit") || word == QLatin1String("exit"))
        return ConsoleAction::Quit;
    if (word == QLatin1String("vanish")) {
        sensor.vanish();
        *output = QStringLiteral("vanished");
    } else if (word == QLatin1String("distance") && parse_number(arg, 0, 0xFFFF, &value)) {
        sensor.set_distance(uint16_t(value));
    } else if (word == QLatin1String("distances")) {
        const QStringList parts = arg.split(QLatin1Char(','));
        // Gathered locally first, so one bad part leaves all four readings of the sensor as they
        // were.
        std::array<uint16_t, 4> distances{};
        bool ok = parts.size() == 4;
        for (int i = 0; ok && i < 4; ++i) {
            ok = parse_number(parts[i], 0, 0xFFFF, &value);
            distances[size_t(i)] = uint16_t(value);
        }
        if (ok)
            sensor.set_four_distances(distances);
        else
            *output = QStringLiteral("usage: distances A,B,C,D");
    } else if (word == QLatin1String("stream-ms") && parse_number(arg, 0, 3600000, &value)) {
        sensor.set_stream_period_ms(int(value));
    } else if (word == QLatin1String("silent") && (arg == QLatin1String("on") || arg == QLatin1String("off"))) {
        sensor.set_silent(arg == QLatin1String("on"));
    } else if (word == QLatin1String("motion") && (arg == QLatin1String("on") || arg == QLatin1String("off"))) {
        // The flag is copied into the lambda, so the change does not depend on arg.
        sensor.update([on = arg == QLatin1String("on")](Options &o) { o.motion = on; });
    } else if (word == QLatin1String("play")) {
        QString error;
        const auto script = parse_script(arg, &error);
        if (script)
            sensor.play(*script);
        else
            *output = error;
    } else if (word == QLatin1String("status")) {
        *output = status_text(sensor);
    } else {
        *output = QStringLiteral("unknown command: %1").arg(trimmed);
    }
    return ConsoleAction::Continue;
}

}  // namespace sim
