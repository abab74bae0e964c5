// Model files in ./setup: name safety, folder listing, the INI layout written by a
// save (escapes and keys), loading rows and the polling list back, and the editor's
// register count buttons.
#include <QtTest>

#include "fifo_watch.h"
#include "no_file.h"
#include "protocols/model_file.h"
#include "small_disk.h"

#include <cstring>
#include <memory>

namespace {

// Checks the model file functions by working on small files in temporary folders and comparing
// rows, polling entries and result codes. Cases go one of two ways: save_model_file writes and the
// raw bytes or load_product_inf judge the outcome, or touch plants hand-made content and the
// loader runs on it. Each test that needs the disk makes its own folder, so the slots share
// nothing but the constants and helpers below and do not depend on each other's files.
const QString kReadOnly = QString::fromUtf8(u8"只读");
const QString kReadWrite = QString::fromUtf8(u8"读写");

// The editor's three sample rows.
QVector<ModelEditorRow> sample_rows()
{
    // Cells run type, address, name and end up under the keys reg#rw, reg#value and reg#name. They
    // are optional values, so a test can reset one to mean "no cell", which differs from an empty
    // text.
    return {{kReadOnly, QString("100"), QString::fromUtf8(u8"处理值")},
            {kReadOnly, QString("101"), QString::fromUtf8(u8"实时值")},
            {kReadWrite, QString("200"), QString::fromUtf8(u8"从机地址")}};
}

// A file that cannot be opened gives the same empty bytes as an empty one. A check that a key is
// absent therefore needs a second check that the file was there, such as loading its rows.
QByteArray file_bytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Replaces whatever the file held. A short write counts as failure, and the QFile closes on
// return, which flushes its buffer before a loader opens the same path.
bool touch(const QString &path, const QByteArray &content = {})
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

}  // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared. A
// slot ending in _data is no test itself: it fills the table for its namesake, which then runs
// once per row.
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
    void save_over_a_longer_model_data();
    void save_over_a_longer_model();
    void values_read_as_written_data();
    void values_read_as_written();
    void values_round_trip_data();
    void values_round_trip();
    void hostile_values_data();
    void hostile_values();
    void load_empty_results();
    void unsafe_name_refused();
    void count_buttons_data();
    void count_buttons();
    void save_on_a_full_disk_keeps_the_old_model();
    void what_is_no_file_is_neither_read_nor_written_data();
    void what_is_no_file_is_neither_read_nor_written();
    void missing_or_oversized_file_says_why();
};

// No row is portable without being safe. The rows that are safe but not portable are the reserved
// characters at the end, where loading is more lenient than saving.
void TstModelFile::safe_name_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");      // stays inside the folder: loads
    QTest::addColumn<bool>("portable");  // a new model may take it
    QTest::newRow("plain") << "demo" << true << true;
    QTest::newRow("Chinese") << QString::fromUtf8(u8"型号A") << true << true;
    QTest::newRow("dot inside") << "a.b" << true << true;
    QTest::newRow("blank inside") << "A B" << true << true;
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("dot") << "." << false << false;
    QTest::newRow("dot dot") << ".." << false << false;
    QTest::newRow("parent path") << "../x" << false << false;
    // Dots are judged by the whole name, not searched for inside it: "." and ".." are refused,
    // while a longer name with two dots in it has no separator and stays a plain file name.
    QTest::newRow("two dots inside") << "a..b" << true << true;
    QTest::newRow("version with two dots") << "v1..2" << true << true;
    QTest::newRow("leading two dots") << "..x" << true << true;
    QTest::newRow("three dots") << "..." << true << true;
    QTest::newRow("slash") << "a/b" << false << false;
    // The backslash is expected to fail on every platform, not just where it separates folders.
    QTest::newRow("backslash") << "a\\b" << false << false;
    QTest::newRow("tab") << "a\tb" << false << false;
    QTest::newRow("newline") << "a\n" << false << false;
    // Characters no Windows file name may hold: no new model takes them, one made earlier loads.
    for (const char *c : {":", "*", "?", "\"", "<", ">", "|"})
        QTest::newRow(qPrintable(QStringLiteral("Windows-reserved %1").arg(QLatin1String(c))))
            << QStringLiteral("a%1b").arg(QLatin1String(c)) << true << false;
}

void TstModelFile::safe_name()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QFETCH(bool, portable);
    QCOMPARE(is_safe_model_name(name), safe);
    QCOMPARE(is_portable_model_name(name), portable);
    // The path follows the loader's rule, not the stricter one for new models: "a:b" still gets a
    // path, and an unsafe name gets an empty one.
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
    // The pattern adds eight characters around the name, two in front and six behind, so a file
    // name of exactly eight leaves nothing.
    QTest::newRow("eight characters") << "abcd.inf"
                                      << "";
    // The underscores are not checked, the ends are just cut: "model.inf" has nine characters, and
    // without the first two and the last six only the "d" is left.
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
    // The suffix has to be lower case and stand at the very end, so .INF and .inf.bak drop out.
    // x.inf is listed although its name does not follow the underscore pattern.
    for (const char *name : {"__A__.inf", "notes.txt", "__B__.INF", "x.inf", "__C__.inf.bak"})
        QVERIFY(touch(dir.filePath(name)));
    QVERIFY(QDir(dir.path()).mkdir("__D__.inf"));  // a folder is no model file
    QStringList files = list_inf_files(dir.path());
    // Sorted here so that the test does not depend on the order in which the folder is listed.
    files.sort();
    QCOMPARE(files, QStringList({"__A__.inf", "x.inf"}));
}

void TstModelFile::missing_folder()
{
    QTemporaryDir dir;
    // The folder is named but never created: listing and loading must both answer with nothing
    // instead of failing.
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
    // Trimming drops the final line end, which would otherwise split off an empty thirteenth piece
    // and spoil the count below. A carriage return at the end of an inner line stays, so the lines
    // are compared with and without one.
    const QList<QByteArray> lines = file_bytes(path).trimmed().split('\n');
    QCOMPARE(lines.value(0).trimmed(), QByteArray("[General]"));
    // Characters outside ASCII are stored as \x escapes of their code units: the read-only text is
    // U+53EA U+8BFB, hence \x53ea\x8bfb. The lines are searched for, so the order of the keys is
    // left open.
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
    // Each sample row has an address, so all three are polled. An entry's row field is the index
    // into rows, which ties a polled value back to the row shown.
    QCOMPARE(m.polling_list.size(), 3);
    QCOMPARE(m.polling_list[1].row, 1);
    QCOMPARE(m.polling_list[1].address, QString("101"));
    QCOMPARE(m.polling_list[2].type, kReadWrite);
    // Whether a register may be written follows from the type text alone: the read-write text
    // allows it, the read-only text does not.
    QVERIFY(modbus_type_writable(m.polling_list[2].type));
    QVERIFY(!modbus_type_writable(m.polling_list[0].type));
}

void TstModelFile::count_beyond_table()
{
    QTemporaryDir dir;
    QCOMPARE(save_model_file("five", 5, sample_rows(), dir.path()), ModelSaveResult::Saved);
    const QByteArray content = file_bytes(dir.filePath("__five__.inf"));
    // The count is stored as given, not lowered to the three rows typed, and rows 3 and 4 get no
    // keys at all.
    QVERIFY(content.contains("row=5"));
    QVERIFY(content.contains("reg2name="));
    QVERIFY(!content.contains("reg3"));
    QVERIFY(!content.contains("reg4"));
    const ModelData m = load_product_inf("five", dir.path());
    QCOMPARE(m.rows.size(), 5);
    // Rows without keys load as blank rows, so the editor's count survives. They have no address
    // and stay out of the polling list.
    QVERIFY(m.rows[3].address.isEmpty() && m.rows[3].name.isEmpty() && m.rows[3].type.isEmpty());
    QCOMPARE(m.polling_list.size(), 3);
}

void TstModelFile::missing_cells()
{
    QTemporaryDir dir;
    QVector<ModelEditorRow> table = sample_rows();
    // A reset cell must write no key, not a key with an empty value.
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
    // The entry keeps its row number 2 although it is second in the list. Using the list position
    // instead would attach the value to row 1, which is not polled.
    QCOMPARE(m.polling_list[1].row, 2);
    // A missing type does not stop a row from being polled, unlike a missing address.
    QVERIFY(m.polling_list[1].type.isEmpty());
}

void TstModelFile::save_keeps_other_keys()
{
    QTemporaryDir dir;
    // The old file mixes what a save must replace (row, reg0value), remove (reg7name, beyond the
    // new count of 1) and leave alone (note, reg7).
    QVERIFY(touch(dir.filePath("__old__.inf"),
                  "[General]\ncol=3\nrow=9\nreg7name=gone\nreg0value=999\nnote=kept\nreg7=kept\n"));
    QCOMPARE(save_model_file("old", 1, {{QString("RW"), QString("0x300"), QString("x")}}, dir.path()),
             ModelSaveResult::Saved);
    const QByteArray content = file_bytes(dir.filePath("__old__.inf"));
    QVERIFY(!content.contains("reg7name"));
    QVERIFY(content.contains("note=kept"));
    // reg7 starts like a register key but lacks the rw, value or name ending, so clearing by the
    // prefix alone would lose it.
    QVERIFY(content.contains("reg7=kept"));
    QVERIFY(content.contains("row=1"));
    // The old address 999 must give way to 0x300, not remain next to it.
    QVERIFY(!content.contains("999"));
    const ModelData m = load_product_inf("old", dir.path());
    QCOMPARE(m.rows.size(), 1);
    QCOMPARE(m.rows[0].address, QString("0x300"));  // shown as stored
}

void TstModelFile::save_over_a_longer_model_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("table_rows");
    QTest::newRow("count 3") << 3 << 3;
    // The editor's count may exceed the rows typed: rows 3 and 4 have no cells.
    QTest::newRow("count 5, three rows typed") << 5 << 3;
}

void TstModelFile::save_over_a_longer_model()
{
    QFETCH(int, count);
    QFETCH(int, table_rows);
    QTemporaryDir dir;
    QVector<ModelEditorRow> five;
    // Addresses run from 500 to 504 in hex and names from old0 to old4, so the one search for
    // "old" below finds a leftover name of any row.
    for (int i = 0; i < 5; ++i)
        five.append({kReadOnly, QString::number(0x500 + i, 16), QString("old%1").arg(i)});
    QCOMPARE(save_model_file("m", 5, five, dir.path()), ModelSaveResult::Saved);
    QCOMPARE(load_product_inf("m", dir.path()).polling_list.size(), 5);

    // The second save goes over the same file, so everything the first one wrote for rows 3 and 4
    // has to be cleared.
    QCOMPARE(save_model_file("m", count, sample_rows().mid(0, table_rows), dir.path()), ModelSaveResult::Saved);
    const QByteArray content = file_bytes(dir.filePath("__m__.inf"));
    QVERIFY(!content.contains("reg3"));
    QVERIFY(!content.contains("reg4"));
    QVERIFY(!content.contains("old"));
    const ModelData m = load_product_inf("m", dir.path());
    QCOMPARE(m.rows.size(), count);
    // In the count 5 case the row count still covers rows 3 and 4. Had their old keys stayed, they
    // would be polled again and this would be 5, not 3.
    QCOMPARE(m.polling_list.size(), 3);
    QCOMPARE(m.polling_list[2].address, QString("200"));
}

void TstModelFile::values_read_as_written_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("name");
    // QSettings reads an unquoted comma as a list separator and would hand back a list of strings.
    // The name must still come out as one text, with the blanks around the comma as they were.
    QTest::newRow("unquoted comma") << QByteArray("a,b") << "a,b";
    QTest::newRow("comma and blank") << QByteArray("a, b") << "a, b";
    QTest::newRow("blank before comma") << QByteArray("a ,b") << "a ,b";
    QTest::newRow("three parts") << QByteArray("x,y,z") << "x,y,z";
    QTest::newRow("trailing comma") << QByteArray("a,") << "a,";
    QTest::newRow("quoted comma") << QByteArray("\"a,b\"") << "a,b";
    QTest::newRow("escaped Chinese around a comma") << QByteArray("\\x4e2d,\\x6587") << QString::fromUtf8(u8"中,文");
    // Blanks around an unquoted value are not part of it; quotes keep them, as the next row shows.
    QTest::newRow("blanks around") << QByteArray("  padded  ") << "padded";
    QTest::newRow("quoted blanks") << QByteArray("\"  padded  \"") << "  padded  ";
    QTest::newRow("semicolon") << QByteArray("\"a;b\"") << "a;b";
    QTest::newRow("doubled at") << QByteArray("@@x") << "@x";
    QTest::newRow("escaped backslash") << QByteArray("a\\\\b") << "a\\b";
    // The test adds the line feed itself, so this line ends in carriage return and line feed, and
    // neither may end up in the name.
    QTest::newRow("carriage return line end") << QByteArray("a,b\r") << "a,b";
}

void TstModelFile::values_read_as_written()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(touch(dir.filePath("__v__.inf"), "[General]\nrow=1\nreg0value=100\nreg0name=" + line + "\n"));
    const ModelData m = load_product_inf("v", dir.path());
    QCOMPARE(m.rows.size(), 1);
    QCOMPARE(m.rows[0].name, name);
    QCOMPARE(m.rows[0].address, QString("100"));
    // The flag tells of content cut or dropped for its size. Blanks taken off around a value, as
    // in the padded row, do not set it.
    QVERIFY(!m.trimmed);
}

void TstModelFile::values_round_trip_data()
{
    QTest::addColumn<QString>("text");
    // Nearly all of these hold something the INI format treats specially: separators, outer
    // blanks, quotes, escapes, a leading at sign or a line end. The typed \x41 would come back as
    // "A" if the save did not escape its backslash.
    for (const char *text : {"a,b", "a, b", "a;b", "a=b", " lead", "trail ", "q\"uote", "back\\slash", "@at", "@@two",
                             u8"中文,混合", "tab\there", "line\nbreak", "\\x41 literal", "0x100"})
        QTest::newRow(text) << QString::fromUtf8(text);
    // The settings class wraps a text holding a zero character as @String(...).
    QTest::newRow("zero character") << QStringLiteral("nul%1inside").arg(QChar(0));
    // The zero character is put in with arg because a plain C string would end at it.
    QTest::newRow("zero character at the end") << QStringLiteral("end%1").arg(QChar(0));
    // Text that merely looks like the wrapper must come back as typed and not be unwrapped.
    QTest::newRow("typed wrapper") << "@String(typed)";
}

// What the editor saves comes back unchanged.
void TstModelFile::values_round_trip()
{
    QFETCH(QString, text);
    QTemporaryDir dir;
    // The same text goes into the type and the name cell, so both keys are tested for escaping in
    // one save.
    QCOMPARE(save_model_file("rt", 1, {{text, QString("100"), text}}, dir.path()), ModelSaveResult::Saved);
    const ModelData m = load_product_inf("rt", dir.path());
    QCOMPARE(m.rows.size(), 1);
    QCOMPARE(m.rows[0].name, text);
    QCOMPARE(m.rows[0].type, text);
}

void TstModelFile::hostile_values_data()
{
    // 1 << 20 is 1048576 characters, far beyond the cap of any field.
    const QByteArray mb(1 << 20, 'x');
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("polled");  // addresses
    QTest::addColumn<int>("name_size");       // of row 0
    QTest::addColumn<bool>("trimmed");
    // A sound second row. That its address 101 is still polled shows that damage in row 0 does not
    // spread.
    const QByteArray rest = "reg1value=101\nreg1name=ok\n";
    QTest::newRow("plain") << "[General]\nrow=2\nreg0value=100\nreg0name=n\n" + rest << 2 << QStringList{"100", "101"}
                           << 1 << false;
    // A name that is too long is cut to 256 characters and the row is still polled, since the name
    // is only shown.
    QTest::newRow("1 MB name is cut") << "[General]\nrow=2\nreg0value=100\nreg0name=" + mb + "\n" + rest << 2
                                      << QStringList{"100", "101"} << 256 << true;
    // Exactly 256 characters is within the cap, so nothing is cut and the flag stays false.
    QTest::newRow("name at the cap is kept")
        << "[General]\nrow=2\nreg0value=100\nreg0name=" + QByteArray(256, 'n') + "\n" + rest << 2
        << QStringList{"100", "101"} << 256 << false;
    // The cap counts characters after decoding: 256 escapes of six bytes take 1536 bytes in the
    // file but give 256 characters.
    QTest::newRow("escaped name at the cap is kept")
        << "[General]\nrow=2\nreg0value=100\nreg0name=" + QByteArray("\\x4e2d").repeated(256) + "\n" + rest << 2
        << QStringList{"100", "101"} << 256 << false;
    QTest::newRow("1 MB address skips the row")
        << "[General]\nrow=2\nreg0value=" + mb + "\nreg0name=n\n" + rest << 2 << QStringList{"101"} << 0 << true;
    // An address that is too long is never shortened, because the shorter number would mean
    // another register. The whole row is blanked instead, which is why the name size is 0.
    QTest::newRow("33-character address skips the row")
        << "[General]\nrow=2\nreg0value=" + QByteArray(33, '1') + "\nreg0name=n\n" + rest << 2 << QStringList{"101"}
        << 0 << true;
    QTest::newRow("1 MB type skips the row")
        << "[General]\nrow=2\nreg0rw=" + mb + "\nreg0value=100\nreg0name=n\n" + rest << 2 << QStringList{"101"} << 0
        << true;
    // The flag is about model rows only: a huge value under a key the loader does not use leaves
    // it false.
    QTest::newRow("1 MB line of another key") << "[General]\nrow=2\nnote=" + mb + "\nreg0value=100\nreg0name=n\n" + rest
                                              << 2 << QStringList{"100", "101"} << 1 << false;
    // 2000000000 still fits a 32-bit int, so this tests the limit on the count and not a failed
    // conversion.
    QTest::newRow("absurd row count") << "[General]\nrow=2000000000\nreg0value=100\nreg0name=n\n" + rest
                                      << kMaxModelRows << QStringList{"100", "101"} << 1 << true;
    // A negative count gives no rows, so even the registers that have keys are not polled, and the
    // flag reports it.
    QTest::newRow("negative row count") << "[General]\nrow=-3\nreg0value=100\n" + rest << 0 << QStringList{} << 0
                                        << true;
    // reg1value under [Other] does not belong to the model: row 1 exists because of the count but
    // stays blank.
    QTest::newRow("another section") << QByteArray("[General]\nrow=2\nreg0value=100\n[Other]\nreg1value=101\n") << 2
                                     << QStringList{"100"} << 0 << false;
}

void TstModelFile::hostile_values()
{
    QFETCH(QByteArray, content);
    QFETCH(int, rows);
    QFETCH(QStringList, polled);
    QFETCH(int, name_size);
    QFETCH(bool, trimmed);
    QTemporaryDir dir;
    QVERIFY(touch(dir.filePath("__h__.inf"), content));
    const ModelData m = load_product_inf("h", dir.path());
    QCOMPARE(m.rows.size(), rows);
    QStringList addresses;
    for (const ModbusEntry &e : m.polling_list)
        addresses << e.address;
    QCOMPARE(addresses, polled);
    // With the negative count there is no row 0 to look at.
    if (rows > 0)
        QCOMPARE(m.rows[0].name.size(), name_size);
    QCOMPARE(m.trimmed, trimmed);
    for (const ModelRow &row : m.rows)
        QVERIFY(row.name.size() <= kMaxModelNameChars && row.address.size() <= kMaxModelAddressChars
                && row.type.size() <= kMaxModelTypeChars);
}

void TstModelFile::load_empty_results()
{
    QTemporaryDir dir;
    // Without a row key there are no rows, even though a register is present.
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
    // Must come before __x__.inf is planted in this folder below. Only files are listed, so the
    // setup folder itself does not count.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(QDir(folder).isEmpty());
    QVERIFY(touch(dir.filePath("__x__.inf"), "[General]\nrow=2\n"));
    // The file planted in the parent has two rows, so a loader that climbed out of the folder
    // would show them.
    QVERIFY(load_product_inf("../x", folder).rows.isEmpty());
    // A name Windows refuses is no new model; one saved under it before still loads.
    QCOMPARE(save_model_file("a:b", 3, sample_rows(), folder), ModelSaveResult::UnsafeName);
    // Planted by hand, since the save has just refused this name.
    QVERIFY(touch(folder + "/__a:b__.inf", "[General]\nrow=2\n"));
    QCOMPARE(load_product_inf("a:b", folder).rows.size(), 2);
}

void TstModelFile::count_buttons_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("plus");
    QTest::addColumn<int>("minus");
    QTest::addColumn<int>("ok");
    // The plus button stops at 99.
    QTest::newRow("99") << "99" << 99 << 98 << 99;
    QTest::newRow("1") << "1" << 2 << 1 << 1;
    // An empty field counts as 1 whichever button is pressed.
    QTest::newRow("empty") << "" << 1 << 1 << 1;
    // Minus lowers only counts above 1, so 0 stays 0 here just as 1 stays 1, and no negative count
    // can arise from these fields.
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

void TstModelFile::save_on_a_full_disk_keeps_the_old_model()
{
    testsupport::SmallDisk disk;
    SA_REQUIRE_SMALL_DISK(disk);
    const QString folder = disk.path(QStringLiteral("setup"));
    QCOMPARE(save_model_file("demo", 3, sample_rows(), folder), ModelSaveResult::Saved);
    // Taken before the disk is filled, as the reference for the comparison after the failed save.
    const QByteArray old = file_bytes(folder + "/__demo__.inf");
    QVERIFY(disk.fill());
    // The names alone make 99 * 200 = 19800 characters, far more than the old file, so the new
    // content cannot fit into the room the old one had.
    QVector<ModelEditorRow> many(99, {QString("RW"), QString("300"), QString(200, QLatin1Char('n'))});
    FileFailure failure;
    QCOMPARE(save_model_file("demo", 99, many, folder, &failure), ModelSaveResult::WriteFailed);
    QCOMPARE(failure.kind, FileFailure::Kind::write_failed);
    QCOMPARE(failure.detail, QString::fromLocal8Bit(std::strerror(ENOSPC)));
    // The old bytes must be intact after the failure. A save that emptied the file before writing
    // would fail here.
    QCOMPARE(file_bytes(folder + "/__demo__.inf"), old);
    // Hidden files are listed too, so a temporary file left behind by the failed save would show
    // up.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"__demo__.inf"});
    QCOMPARE(load_product_inf("demo", folder).rows.size(), 3);
}

void TstModelFile::what_is_no_file_is_neither_read_nor_written_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a link to a FIFO") << "link to fifo";
    QTest::newRow("a link to a device") << "link to device";
}

// A model file that is a FIFO, or a link to one or to a device: loading and saving say
// why without opening it (a FIFO would hold the window's thread), and leave it as it is.
void TstModelFile::what_is_no_file_is_neither_read_nor_written()
{
    QFETCH(QString, what);
    QTemporaryDir dir;
    const testsupport::NoFile placed = testsupport::place_no_file(dir.filePath("__m__.inf"), what);
    SA_REQUIRE_NO_FILE(placed);
    std::unique_ptr<testsupport::FifoWatch> watch;
    // The watch has to stand before the first load to notice a reader opening the FIFO. A device
    // gets none.
    if (!placed.device)
        watch = std::make_unique<testsupport::FifoWatch>(placed.thing, testsupport::FifoWatch::Side::readers);

    const ModelData loaded = load_product_inf("m", dir.path());
    QVERIFY(loaded.rows.isEmpty());
    QVERIFY(loaded.failure);
    QCOMPARE(loaded.failure->kind, FileFailure::Kind::not_a_file);
    FileFailure failure;
    // The name is fine, so the refusal comes as WriteFailed, with the kind of failure giving the
    // real reason.
    QCOMPARE(save_model_file("m", 3, sample_rows(), dir.path(), &failure), ModelSaveResult::WriteFailed);
    QCOMPARE(failure.kind, FileFailure::Kind::not_a_file);

    // Checked after both calls, so it covers the save as well as the load.
    if (watch)
        QCOMPARE(watch->readers_freed(), 0);
    QVERIFY(placed.unchanged());
}

void TstModelFile::missing_or_oversized_file_says_why()
{
    QTemporaryDir dir;
    const ModelData missing = load_product_inf("gone", dir.path());
    QVERIFY(missing.failure);
    QCOMPARE(missing.failure->kind, FileFailure::Kind::missing);
    QVERIFY(touch(dir.filePath("__big__.inf"), "[General]\nrow=1\nreg0value=100\n"));
    // Grows the file to one byte over the limit. Its beginning is still a valid model, so the size
    // alone can be the reason for the refusal.
    QVERIFY(QFile::resize(dir.filePath("__big__.inf"), kMaxModelFileBytes + 1));
    const ModelData big = load_product_inf("big", dir.path());
    QVERIFY(big.rows.isEmpty());
    QVERIFY(big.failure);
    QCOMPARE(big.failure->kind, FileFailure::Kind::too_large);
    // The same content at its natural size loads with no failure set, which is how a caller tells
    // success from the cases above.
    QVERIFY(touch(dir.filePath("__ok__.inf"), "[General]\nrow=1\nreg0value=100\n"));
    QVERIFY(!load_product_inf("ok", dir.path()).failure);
}

int main(int argc, char *argv[])
{
    // The hand-written main gives this call a place before the application object, which the main
    // macros of Qt Test do not offer.
    testsupport::prepare_small_disk();
    QCoreApplication app(argc, argv);
    TstModelFile test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_model_file.moc"
