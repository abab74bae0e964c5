// --data-folder: the program makes and enters the user's data folder before it reads any
// file, as the Windows Start menu's entry and the Linux launcher start it; without the
// option it stays where it was started.
#include "app/data_folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestDataFolder : public QObject {
    Q_OBJECT
private slots:
    void init() { QDir::setCurrent(scratch_.path()); }
    void enters_the_folder_only_when_asked_data();
    void enters_the_folder_only_when_asked();
    void is_the_launchers_folder();

private:
    QTemporaryDir scratch_;
};

void TestDataFolder::enters_the_folder_only_when_asked_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("folder");  // relative to the scratch folder
    QTest::addColumn<QString>("there");   // what is there before: "", "folder" or "file"
    QTest::addColumn<bool>("entered");
    QTest::addColumn<bool>("refused");
    const QStringList asked{"-style", "Fusion", kDataFolderOption};
    QTest::newRow("not asked") << QStringList{"-style", "Fusion"} << "data/sensor-assistant"
                               << "" << false << false;
    QTest::newRow("missing, with its parent") << asked << "data/sensor-assistant"
                                              << "" << true << false;
    QTest::newRow("there already") << asked << "sensor-assistant"
                                   << "folder" << true << false;
    QTest::newRow("a file in its place") << asked << "sensor-assistant"
                                         << "file" << false << true;
}

void TestDataFolder::enters_the_folder_only_when_asked()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, folder);
    QFETCH(QString, there);
    QFETCH(bool, entered);
    QFETCH(bool, refused);
    const QString path = scratch_.filePath(folder);
    QDir(path).removeRecursively();
    QFile::remove(path);
    if (there == "folder")
        QVERIFY(QDir().mkpath(path));
    if (there == "file") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QString why;
    QCOMPARE(enter_data_folder(arguments, path, &why), !refused);
    QCOMPARE(QDir::current().canonicalPath(), QDir(entered ? path : scratch_.path()).canonicalPath());
    QCOMPARE(QFileInfo(path).isDir(), entered || there == "folder");
    if (refused)
        QVERIFY2(why.contains(QDir::toNativeSeparators(path)) && why.contains("no folder"), qPrintable(why));
    else
        QVERIFY2(why.isEmpty(), qPrintable(why));
}

// The same folder as packaging/sensor-assistant-launch's, so the menu entry and the option agree.
void TestDataFolder::is_the_launchers_folder()
{
#ifdef Q_OS_WIN
    QSKIP("XDG_DATA_HOME is not read on Windows (the folder is %LOCALAPPDATA%\\sensor-assistant)");
#else
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", scratch_.filePath("xdg").toLocal8Bit());
    QDir().mkpath(scratch_.filePath("xdg"));
    const QString folder = user_data_folder();
    qputenv("XDG_DATA_HOME", saved);
    QCOMPARE(folder, scratch_.filePath("xdg/sensor-assistant"));
#endif
}

QTEST_GUILESS_MAIN(TestDataFolder)
#include "tst_data_folder.moc"
