// The README's "From a shell" section names every subcommand and every option of it, so
// a new one cannot go undocumented.
#include "cli/cli_options.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Compares the README with the program's own option tables, so the tables decide what must be
// documented. This function cuts out one section, from its heading to the next of the same level
// or the end of the text, and returns an empty string if the file or heading is missing; the test
// turns that into a failure of its own before searching the section for each name.
QString from_a_shell()
{
    QFile readme(QStringLiteral(SA_SOURCE_DIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly))
        return QString();
    const QString text = QString::fromUtf8(readme.readAll());
    const int start = text.indexOf(QStringLiteral("\n## From a shell\n"));
    if (start < 0)
        return QString();
    // Starting one character later skips the section's own heading. A "###" heading does not end
    // the section, as the pattern wants a space after two signs.
    const int end = text.indexOf(QStringLiteral("\n## "), start + 1);
    return text.mid(start, end < 0 ? -1 : end - start);
}

}  // namespace

class TestCliReadme : public QObject {
    Q_OBJECT
private slots:
    void names_every_subcommand_and_option_data();
    void names_every_subcommand_and_option();
};

void TestCliReadme::names_every_subcommand_and_option_data()
{
    QTest::addColumn<QString>("subcommand");
    QTest::newRow("options every port takes") << QString();
    for (const Subcommand *command : subcommands())
        QTest::newRow(command->name) << QString::fromLatin1(command->name);
}

void TestCliReadme::names_every_subcommand_and_option()
{
    QFETCH(QString, subcommand);
    const QString section = from_a_shell();
    QVERIFY2(!section.isEmpty(), "README.md has no section \"From a shell\"");
    const Subcommand *command = find_subcommand(subcommand);
    // Only the row for the common options may come without a subcommand.
    QVERIFY(command || subcommand.isEmpty());
    QVERIFY2(section.contains(QStringLiteral("sensor-cli ") + subcommand), qPrintable(subcommand));
    for (const OptionSpec &option : command ? command->options : common_options()) {
        const QString name = QStringLiteral("--") + QLatin1String(option.name);
        QVERIFY2(section.contains(name), qPrintable(subcommand + QLatin1Char(' ') + name));
        if (option.short_name) {
            // Finds "-p" in "read -p x" but not inside "--port" or "-port": no word character or
            // hyphen may stand on either side.
            const QRegularExpression short_form(
                QStringLiteral("(^|[^\\w-])-%1(?![\\w-])").arg(QLatin1Char(option.short_name)));
            QVERIFY2(section.contains(short_form),
                     qPrintable(subcommand + QStringLiteral(" -") + QLatin1Char(option.short_name)));
        }
    }
}

QTEST_GUILESS_MAIN(TestCliReadme)
#include "tst_cli_readme.moc"
