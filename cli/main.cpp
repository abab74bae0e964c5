// sensor-cli: the program's protocol engines from a shell.
#include "cli/cli_options.h"
#include "cli/job_runner.h"
#include "cli/jobs.h"
#include "cli/reporter.h"
#include "link/port_enumeration.h"
#include "terminal/trace.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

void print(std::FILE *to, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    if (!text.endsWith(QLatin1Char('\n')))
        std::fputc('\n', to);
}

}  // namespace

int main(int argc, char *argv[])
{
    silence_trace();
    // wave draws its PNG with QtGui's painter and fonts, which need a QGuiApplication;
    // the offscreen platform needs no display. The command is always the first argument.
    std::unique_ptr<QCoreApplication> app;
    if (argc > 1 && std::strcmp(argv[1], "wave") == 0) {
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
    const ParsedCli parsed = parse_cli(app->arguments().mid(1));
    if (!parsed.options) {
        print(parsed.exit_code == 0 ? stdout : stderr, parsed.text);
        return parsed.exit_code;
    }
    const CliOptions &options = *parsed.options;
    if (options.command == CliCommand::ports) {
        PortEnumeration enumeration;
        for (const QString &port : enumeration.ports())
            print(stdout, port);
        return 0;
    }
    Reporter reporter(options.ports, Reporter::style_for(options.json));
    JobRunner runner(
        options.ports, options.baud, [&options] { return make_job(options); }, reporter);
    catch_interrupts(app.get(), [&runner] { runner.interrupt(); });
    return exit_value(runner.run());
}
