// Model files in ./setup: name safety, folder listing, the INI layout written by a
// save (escapes and keys), loading rows and the polling list back, and the editor's
// register count buttons.
#include <QtTest>

#include "protocols/model_file.h"

namespace {

const QString kReadOnly = QString::fromUtf8(u8"只读");
const QString kReadWrite = QString::fromUtf8(u8"读写");

// The editor's three sample rows.
QVector<ModelEditorRow> sample_rows()
{
    return {{kReadOnly, QString("100"), QString::fromUtf8(u8"处理值")},
            {kReadOnly, QString("101"), QString::fromUtf8(u8"实时值")},
            {kReadWrite, QString("200"), QString::fromUtf8(u8"从机地址")}};
}

QByteArray file_bytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool touch(const QString &path, const QByteArray &content = {})
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

}  // namespace

class TstModelFile : public QObject {
    Q_OBJECT
private slots:
    void safe_name_data();
    void safe_name();
    void entry_text_data();
    void entry_text();
    void listing();
    void missing_folder();
    void save_writes_ini_layout();
    void save_then_load();
    void count_beyond_table();
    void missing_cells();
    void save_keeps_other_keys();
    void load_empty_results();
    void unsafe_name_refused();
    void count_buttons_data();
    void count_buttons();
};

void TstModelFile::safe_name_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << "demo" << true;
    QTest::newRow("Chinese") << QString::fromUtf8(u8"型号A") << true;
    QTest::newRow("dot inside") << "a.b" << true;
    QTest::newRow("blank inside") << "A B" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("parent path") << "../x" << false;
    QTest::newRow("two dots inside") << "a..b" << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("tab") << "a\tb" << false;
    QTest::newRow("newline") << "a\n" << false;
}

void TstModelFile::safe_name()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(is_safe_model_name(name), safe);
    QCOMPARE(model_file_path(name, "/f").isEmpty(), !safe);
}

void TstModelFile::entry_text_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("entry");
    QTest::newRow("pattern") << "__demo__.inf"
                             << "demo";
    QTest::newRow("one letter") << "__A__.inf"
                                << "A";
    QTest::newRow("not by the pattern") << "x.inf"
                                        << "";
    QTest::newRow("eight characters") << "abcd.inf"
                                      << "";
    QTest::newRow("cut blindly") << "model.inf"
                                 << "d";
}

void TstModelFile::entry_text()
{
    QFETCH(QString, file);
    QTEST(model_entry_text(file), "entry");
}

void TstModelFile::listing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char *name : {"__A__.inf", "notes.txt", "__B__.INF", "x.inf", "__C__.inf.bak"})
        QVERIFY(touch(dir.filePath(name)));
    QVERIFY(QDir(dir.path()).mkdir("__D__.inf"));  // a folder is no model file
    QStringList files = list_inf_files(dir.path());
    files.sort();
    QCOMPARE(files, QStringList({"__A__.inf", "x.inf"}));
}

void TstModelFile::missing_folder()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("setup");
    QVERIFY(list_inf_files(folder).isEmpty());
    QVERIFY(load_product_inf("demo", folder).rows.isEmpty());
}

void TstModelFile::save_writes_ini_layout()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("setup");  // created by the save
    QCOMPARE(save_model_file("demo", 3, sample_rows(), folder), ModelSaveResult::Saved);
    const QString path = folder + "/__demo__.inf";
    QCOMPARE(model_file_path("demo", folder), path);
    const QList<QByteArray> lines = file_bytes(path).trimmed().split('\n');
    QCOMPARE(lines.value(0).trimmed(), QByteArray("[General]"));
    for (const QByteArray &line :
         {QByteArray("col=3"), QByteArray("row=3"), QByteArray("reg0rw=\\x53ea\\x8bfb"), QByteArray("reg0value=100"),
          QByteArray("reg0name=\\x5904\\x7406\\x503c"), QByteArray("reg2rw=\\x8bfb\\x5199"),
          QByteArray("reg2value=200"), QByteArray("reg2name=\\x4ece\\x673a\\x5730\\x5740")})
        QVERIFY2(lines.contains(line) || lines.contains(line + '\r'), line.constData());
    QCOMPARE(lines.size(), 12);  // header, col, row and nine register keys
    QCOMPARE(list_inf_files(folder), QStringList({"__demo__.inf"}));
}

void TstModelFile::save_then_load()
{
    QTemporaryDir dir;
    QCOMPARE(save_model_file("demo", 3, sample_rows(), dir.path()), ModelSaveResult::Saved);
    const ModelData m = load_product_inf("demo", dir.path());
    QCOMPARE(m.rows.size(), 3);
    QCOMPARE(m.rows[0].address, QString("100"));
    QCOMPARE(m.rows[0].name, QString::fromUtf8(u8"处理值"));
    QCOMPARE(m.rows[0].type, kReadOnly);
    QCOMPARE(m.rows[2].name, QString::fromUtf8(u8"从机地址"));
    QCOMPARE(m.polling_list.size(), 3);
    QCOMPARE(m.polling_list[1].row, 1);
    QCOMPARE(m.polling_list[1].address, QString("101"));
    QCOMPARE(m.polling_list[2].type, kReadWrite);
    QVERIFY(modbus_type_writable(m.polling_list[2].type));
    QVERIFY(!modbus_type_writable(m.polling_list[0].type));
}

void TstModelFile::count_beyond_table()
{
    QTemporaryDir dir;
    QCOMPARE(save_model_file("five", 5, sample_rows(), dir.path()), ModelSaveResult::Saved);
    const QByteArray content = file_bytes(dir.filePath("__five__.inf"));
    QVERIFY(content.contains("row=5"));
    QVERIFY(content.contains("reg2name="));
    QVERIFY(!content.contains("reg3"));
    QVERIFY(!content.contains("reg4"));
    const ModelData m = load_product_inf("five", dir.path());
    QCOMPARE(m.rows.size(), 5);
    QVERIFY(m.rows[3].address.isEmpty() && m.rows[3].name.isEmpty() && m.rows[3].type.isEmpty());
    QCOMPARE(m.polling_list.size(), 3);
}

void TstModelFile::missing_cells()
{
    QTemporaryDir dir;
    QVector<ModelEditorRow> table = sample_rows();
    table[1][1].reset();  // row 1 has no address cell
    table[2][0].reset();  // row 2 has no type cell
    QCOMPARE(save_model_file("gaps", 3, table, dir.path()), ModelSaveResult::Saved);
    const QByteArray content = file_bytes(dir.filePath("__gaps__.inf"));
    QVERIFY(!content.contains("reg1value"));
    QVERIFY(!content.contains("reg2rw"));
    const ModelData m = load_product_inf("gaps", dir.path());
    QCOMPARE(m.rows.size(), 3);
    QCOMPARE(m.rows[1].name, QString::fromUtf8(u8"实时值"));  // shown, not polled
    QCOMPARE(m.polling_list.size(), 2);
    QCOMPARE(m.polling_list[0].row, 0);
    QCOMPARE(m.polling_list[1].row, 2);
    QVERIFY(m.polling_list[1].type.isEmpty());
}

void TstModelFile::save_keeps_other_keys()
{
    QTemporaryDir dir;
    QVERIFY(touch(dir.filePath("__old__.inf"), "[General]\ncol=3\nrow=9\nreg7name=kept\nreg0value=999\n"));
    QCOMPARE(save_model_file("old", 1, {{QString("RW"), QString("0x300"), QString("x")}}, dir.path()),
             ModelSaveResult::Saved);
    const QByteArray content = file_bytes(dir.filePath("__old__.inf"));
    QVERIFY(content.contains("reg7name=kept"));
    QVERIFY(content.contains("row=1"));
    QVERIFY(!content.contains("999"));
    const ModelData m = load_product_inf("old", dir.path());
    QCOMPARE(m.rows.size(), 1);
    QCOMPARE(m.rows[0].address, QString("0x300"));  // shown as stored
}

void TstModelFile::load_empty_results()
{
    QTemporaryDir dir;
    QVERIFY(touch(dir.filePath("__norow__.inf"), "[General]\ncol=3\nreg0value=100\n"));
    QVERIFY(touch(dir.filePath("x.inf"), "[General]\nrow=2\n"));
    QVERIFY(load_product_inf("norow", dir.path()).rows.isEmpty());
    QVERIFY(load_product_inf("missing", dir.path()).rows.isEmpty());
    // The entry of x.inf has an empty text, which names no file.
    const ModelData m = load_product_inf(model_entry_text("x.inf"), dir.path());
    QVERIFY(m.rows.isEmpty());
    QVERIFY(m.polling_list.isEmpty());
}

void TstModelFile::unsafe_name_refused()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("setup");
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(save_model_file("../evil", 3, sample_rows(), folder), ModelSaveResult::UnsafeName);
    QCOMPARE(save_model_file("", 3, sample_rows(), folder), ModelSaveResult::UnsafeName);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(QDir(folder).isEmpty());
    QVERIFY(touch(dir.filePath("__x__.inf"), "[General]\nrow=2\n"));
    QVERIFY(load_product_inf("../x", folder).rows.isEmpty());
}

void TstModelFile::count_buttons_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("plus");
    QTest::addColumn<int>("minus");
    QTest::addColumn<int>("ok");
    QTest::newRow("99") << "99" << 99 << 98 << 99;
    QTest::newRow("1") << "1" << 2 << 1 << 1;
    QTest::newRow("empty") << "" << 1 << 1 << 1;
    QTest::newRow("0") << "0" << 1 << 0 << 0;
    QTest::newRow("5") << "5" << 6 << 4 << 5;
}

void TstModelFile::count_buttons()
{
    QFETCH(QString, field);
    QTEST(register_count_add(field), "plus");
    QTEST(register_count_sub(field), "minus");
    QTEST(register_count_ok(field), "ok");
}

QTEST_GUILESS_MAIN(TstModelFile)
#include "tst_model_file.moc"
