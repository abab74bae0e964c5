// sensor-cli's option parsing: any argument list is something to run, a text to print, or
// a usage error that says why; what it runs holds only values its options allow. The
// arguments are the input's lines.
#include "cli/cli_options.h"
#include "cli/exit_codes.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/scratch.h"
#include "terminal/trace.h"

#include <QCoreApplication>
#include <QDir>
#include <QSet>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // sensor-cli has an application object: its help text names the program from it.
    static QCoreApplication app(*argc, *argv);
    silence_trace();
    // The images and records the arguments name are looked for in a folder of the run's own.
    QDir::setCurrent(scratch_folder());
    qputenv("XDG_DATA_HOME", scratch_folder().toLocal8Bit());
    write_file(QStringLiteral("firmware.bin"), QByteArray(3000, '\x5a'));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    QStringList args;
    for (const QByteArray &line : in.rest().split('\n'))
        args << QString::fromLocal8Bit(line);
    if (args.size() > 64)
        return 0;
    const ParsedCli parsed = parse_cli(args);
    if (!parsed.invocation) {
        FUZZ_CHECK(!parsed.text.isEmpty());
        FUZZ_CHECK(parsed.exit_code == 0 || parsed.exit_code == exit_value(ExitCode::usage));
        if (parsed.exit_code != 0)
            FUZZ_CHECK(!parsed.reason.isEmpty() && parsed.text.startsWith(QLatin1String("sensor-cli: ")));
        return 0;
    }
    const Invocation &call = *parsed.invocation;
    FUZZ_CHECK(parsed.exit_code == 0 && call.command && call.command == find_subcommand(args.first()));
    FUZZ_CHECK(call.plan.usage_error.isEmpty());
    FUZZ_CHECK(call.command->needs_port ? bool(call.plan.make_job) : bool(call.plan.run));
    if (!call.command->needs_port)
        return 0;
    const CommonOptions &c = call.common;
    FUZZ_CHECK(!c.ports.isEmpty() && c.devices.size() == c.ports.size());
    FUZZ_CHECK(QSet<QString>(c.devices.begin(), c.devices.end()).size() == c.devices.size());
    FUZZ_CHECK(c.baud >= 1 && c.baud <= 4000000);
    FUZZ_CHECK(c.verbosity >= -1 && c.verbosity <= 1);
    return 0;
}
