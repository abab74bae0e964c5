// sensor-cli: the program's protocol engines from a shell.
#include "cli/cli_options.h"
#include "cli/job_runner.h"
#include "cli/reporter.h"
#include "platform/console.h"
#include "terminal/trace.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <memory>

int main(int argc, char *argv[])
{
    silence_trace();
    // A subcommand that draws (wave's PNG) needs a QGuiApplication for QtGui's painter
    // and fonts; the offscreen platform needs no display. The command is always the
    // first argument.
    const Subcommand *command = argc > 1 ? find_subcommand(QString::fromLocal8Bit(argv[1])) : nullptr;
    std::unique_ptr<QCoreApplication> app;
    if (command && command->needs_gui) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt's warnings while it sets up the platform (no runtime folder when run as a
        // service) are not this program's errors: standard error keeps to those.
        QLoggingCategory::setFilterRules(QStringLiteral("default.warning=false"));
        app = std::make_unique<QGuiApplication>(argc, argv);
        QLoggingCategory::setFilterRules(QString());
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    ParsedCli parsed = parse_cli(app->arguments().mid(1));
    if (!parsed.invocation && parsed.exit_code == 0)
        return Reporter::print_text(parsed.text);  // --help, --version
    if (!parsed.invocation) {
        Reporter({}, parsed.json ? Reporter::Style::json : Reporter::Style::plain).refused(parsed.text, parsed.reason);
        return parsed.exit_code;
    }
    const Invocation &call = *parsed.invocation;
    if (!call.command->needs_port)
        return call.plan.run();
    Reporter reporter(call.common.ports, Reporter::style_for(call.common.json, call.common.verbosity));
    reporter.set_verbosity(call.common.verbosity);
    reporter.set_output_header(call.plan.output_header);
    JobRunner runner(call.common.ports, call.common.baud, call.common.trace, call.plan.make_job, reporter);
    platform::catch_interrupts(app.get(), [&runner] { runner.interrupt(); });
    return exit_value(runner.run());
}
