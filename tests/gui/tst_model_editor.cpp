// Model files on tab 1: the start-up listing, loading a model into the register
// table and the polling list, and the model editor with its buttons and save steps.
#include "app/app_context.h"
#include "fifo_watch.h"
#include "model_setup.h"
#include "small_disk.h"
#include "test_support.h"
#include "ui/own_texts.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QHeaderView>
#include <QMutexLocker>
#include <QTimer>
#include <QtTest>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// Serves both as a model to load and as the exact content the editor must write when its default
// rows are saved.
const QByteArray kSampleIni = modelsetup::sample_ini();

// One address is decimal and one is hexadecimal; both must come through as the text typed, so
// "0x301" is not turned into a number.
const QByteArray kTwoRowIni = "[General]\ncol=3\nrow=2\nreg0rw=RW\nreg0value=300\nreg0name=a\n"
                              "reg1rw=RO\nreg1value=0x301\nreg1name=b\n";

// Makes the parent folder as needed. A failed check here marks the test as failed but returns only
// from this helper, so the calling test runs on.
void write_file(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), qint64(content.size()));
}

QStringList list_texts(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

QStringList column(const QTableWidget *table, int c)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *item = table->item(row, c);
        // The marker keeps a cell without an item apart from one whose text is empty; both occur
        // in these tables.
        texts << (item ? item->text() : QStringLiteral("<none>"));
    }
    return texts;
}

// The key=value lines of an INI file below its section header, in file order.
QStringList ini_lines(const QString &path)
{
    QFile file(path);
    // A list no real file would give, so a missing file shows up as a readable difference in the
    // comparison.
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<missing>")};
    // Empty parts are skipped, so the final newline adds no entry; the expected texts are split in
    // the same way.
    QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines;
}

// Runs `action`, then for `ms` answers every message of the port warning dialog with
// its OK button; gives the texts in the order shown.
QStringList messages_around(ComDialog &dialog, const std::function<void()> &action, int ms = 100)
{
    // Declared before the timer, so it outlives the callback that appends to it.
    QStringList seen;
    QTimer poll;
    // A repeating timer rather than a single shot, because the number of messages and their
    // moments are not known. It also fires in the event loop of an open dialog, so it can answer a
    // message that blocks the action.
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (dialog.isVisible()) {
            // The text is taken before the click, since the click closes the message and the next
            // one may replace the text.
            seen << dialog.label->text();
            dialog.pushButton->click();
        }
    });
    poll.start();
    // An empty action is allowed: the call then only collects messages that are still to come, as
    // after start().
    if (action)
        action();
    // Leaves time for messages shown after the action has returned; 100 ms at a 5 ms interval is
    // about twenty looks at the dialog.
    QTest::qWait(ms);
    return seen;
}

// Every file below the working directory.
QStringList all_files()
{
    QStringList files;
    // Hidden files are included so that a leftover temporary file would show up. Paths begin with
    // "./", and a FIFO is not listed because QDir::Files covers regular files only.
    QDirIterator it(QStringLiteral("."), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

}  // namespace

// There is no init() here: each test calls start() itself, because the model files differ and must
// be on disk before the program lists them. cleanup() runs after each data row and also copes with
// a test that ended before start(), since resetting an empty pointer does nothing.
class TestModelEditor : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::drop_offscreen_notices(); }
    void cleanup();

    void start_listing_data();
    void start_listing();
    void stored_model_name_selects_its_entry();
    void loading_fewer_rows_keeps_read_values();
    void count_buttons_data();
    void count_buttons();
    void save_writes_the_model_file_and_loads_it();
    void save_under_an_existing_name_replaces_its_registers();
    void add_model_name_is_refused_data();
    void add_model_name_is_refused();
    void add_model_files_are_not_listed();
    void name_with_two_dots_inside_is_saved();
    void hostile_model_is_cut_and_reported_once();
    void save_with_count_beyond_the_table();
    void empty_count_does_nothing();
    void empty_name_asks_for_one();
    void unsafe_name_is_refused_data();
    void unsafe_name_is_refused();
    void cancel_closes_with_no_other_effect();
    void add_model_entry_follows_the_language();
    void save_on_a_full_disk_keeps_the_old_file_and_says_why_data();
    void save_on_a_full_disk_keeps_the_old_file_and_says_why();
    void save_over_a_fifo_says_why_without_waiting();
    void unreadable_model_says_why_data();
    void unreadable_model_says_why();

private:
    void start(const std::function<void()> &prepare = {});
    // Picks the add-model entry and runs `inside` while the editor is open.
    bool with_editor_open(const std::function<void(MbList &)> &inside);
    int polling_size();

    std::unique_ptr<testsupport::ScratchDir> dir_;
    std::unique_ptr<AppContext> ctx_;
};

// The order is fixed: scratch directory, then the files from prepare, then the context. Files
// written after start() do not appear in the model list until list_idr_file() runs again.
void TestModelEditor::start(const std::function<void()> &prepare)
{
    dir_ = std::make_unique<testsupport::ScratchDir>();
    if (prepare)
        prepare();
    ctx_ = std::make_unique<AppContext>(*qApp);
    ctx_->start();
}

void TestModelEditor::cleanup()
{
    ctx_.reset();
    dir_.reset();
}

// Gives true only if the editor was really open during `inside` and is closed at the end. Callers
// wrap it in QVERIFY, so an editor that never opened fails the test.
bool TestModelEditor::with_editor_open(const std::function<void(MbList &)> &inside)
{
    MbList &editor = ctx_->mb_list;
    bool shown = false;
    // Queued before the entry is picked, because activated() does not return while the editor is
    // open; the callback runs in the editor's own event loop.
    QTimer::singleShot(0, &editor, [&] {
        shown = editor.isVisible();
        inside(editor);
        // Many callbacks close the editor themselves by saving or cancelling. If one does not,
        // closing it here keeps the test from hanging.
        if (editor.isVisible())
            editor.close();
    });
    QComboBox *models = ctx_->ui_app.comboBox_3;
    // The add-model entry is the last one in the list, so with models A and B it has index 2.
    const int add_entry = models->count() - 1;
    models->setCurrentIndex(add_entry);
    // QComboBox sends activated() only for a choice made by the user, so setCurrentIndex() alone
    // would not start the handler.
    emit models->activated(add_entry);
    return shown && !editor.isVisible();
}

int TestModelEditor::polling_size()
{
    return ctx_->rx_data_app.with_state([](const LinkState &s) { return s.modbus.polling_list.size(); });
}

void TestModelEditor::start_listing_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<int>("polled");
    // These are also the addresses of the sample model, so the address column cannot tell a loaded
    // model from the placeholders; the polled count, 3 or 0, does that.
    const QStringList placeholders{"100", "101", "200"};
    QTest::newRow("no folder") << QStringList() << QStringList{"添加型号"} << placeholders << 0;
    QTest::newRow("empty folder") << QStringList{"setup/"} << QStringList{"添加型号"} << placeholders << 0;
    // Only A is expected: notes.txt has another extension, and the capital .INF does not match
    // either.
    QTest::newRow("model, notes and a capital extension")
        << QStringList{"setup/__A__.inf", "setup/notes.txt", "setup/__B__.INF"} << QStringList{"A", "添加型号"}
        << placeholders << 3;
    // The file is listed, but a name without the underscores yields an empty entry and an empty
    // table, not the placeholders.
    QTest::newRow("file not named by the pattern")
        << QStringList{"setup/x.inf"} << QStringList{"", "添加型号"} << QStringList() << 0;
    // ":norow" is a mark for the test, not part of the file name. The file then has a register but
    // no row count, so no row is loaded.
    QTest::newRow("file without row") << QStringList{"setup/__C__.inf:norow"} << QStringList{"C", "添加型号"}
                                      << QStringList() << 0;
}

void TestModelEditor::start_listing()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, addresses);
    QFETCH(int, polled);
    start([&] {
        // An entry ending in "/" makes just the folder, one ending in ":norow" writes a file
        // without a row count, and the others get the sample model.
        for (const QString &entry : files) {
            if (entry.endsWith(QLatin1Char('/'))) {
                QDir().mkpath(entry);
                continue;
            }
            // Takes the part before the first colon: "setup/__C__.inf:norow" gives
            // "setup/__C__.inf", and a text without a colon stays whole.
            const QString path = entry.section(QLatin1Char(':'), 0, 0);
            const bool no_row = entry.endsWith(QLatin1String(":norow"));
            write_file(path, no_row ? QByteArray("[General]\ncol=3\nreg0value=100\n") : kSampleIni);
        }
    });
    MainUi &ui = ctx_->ui_app;
    QCOMPARE(list_texts(ui.comboBox_3), entries);
    // Without a model, index 0 is the add-model entry itself. Selecting it at start-up must still
    // not open the editor, which the next line checks.
    QCOMPARE(ui.comboBox_3->currentIndex(), 0);
    QVERIFY(!ctx_->mb_list.isVisible());
    QCOMPARE(column(ui.tableWidget, 0), addresses);
    QCOMPARE(ui.tableWidget->columnCount(), 3);
    QCOMPARE(polling_size(), polled);
    if (polled > 0) {
        QCOMPARE(column(ui.tableWidget, 1), (QStringList{"处理值", "实时值", "从机地址"}));
        QCOMPARE(ui.tableWidget->item(0, 0)->textAlignment(), int(Qt::AlignCenter));
        QCOMPARE(ui.tableWidget->item(2, 1)->textAlignment(), int(Qt::AlignCenter));
        QCOMPARE(ctx_->file_app.openfile_name, entries.first());
    }
}

void TestModelEditor::stored_model_name_selects_its_entry()
{
    start([] {
        write_file(QStringLiteral("setup/__A__.inf"), kSampleIni);
        write_file(QStringLiteral("setup/__two__.inf"), kTwoRowIni);
    });
    ctx_->file_app.select_stored_model(QStringLiteral("two"));
    QCOMPARE(ctx_->ui_app.comboBox_3->currentText(), QStringLiteral("two"));
    // Model A was loaded at start-up with three rows, so these two addresses show that the
    // selection also loaded the model and did not just move the list.
    QCOMPARE(column(ctx_->ui_app.tableWidget, 0), (QStringList{"300", "0x301"}));
    // An unknown name leaves the first entry.
    ctx_->file_app.select_stored_model(QStringLiteral("gone"));
    QCOMPARE(ctx_->ui_app.comboBox_3->currentIndex(), 0);
    // An unknown name must not be taken for a request to add a model.
    QVERIFY(!ctx_->mb_list.isVisible());
}

void TestModelEditor::loading_fewer_rows_keeps_read_values()
{
    start([] {
        write_file(QStringLiteral("setup/__A__.inf"), kSampleIni);
        write_file(QStringLiteral("setup/__two__.inf"), kTwoRowIni);
    });
    MainUi &ui = ctx_->ui_app;
    const int a = ui.comboBox_3->findText(QStringLiteral("A"));
    ui.comboBox_3->setCurrentIndex(a);
    emit ui.comboBox_3->activated(a);
    QCOMPARE(ui.tableWidget->rowCount(), 3);
    // Places the polling position past the two registers of the model loaded next; the last check
    // wants it untouched by the loading.
    ctx_->rx_data_app.with_state([](LinkState &s) { s.modbus.modbus_index = 3; });
    emit ctx_->app_singal.singal_mbtable(0, 2, QStringLiteral("11"));
    emit ctx_->app_singal.singal_mbtable(1, 2, QStringLiteral("22"));
    emit ctx_->app_singal.singal_mbtable(2, 2, QStringLiteral("33"));

    const int two = ui.comboBox_3->findText(QStringLiteral("two"));
    ui.comboBox_3->setCurrentIndex(two);
    emit ui.comboBox_3->activated(two);
    QCOMPARE(column(ui.tableWidget, 0), (QStringList{"300", "0x301"}));
    QCOMPARE(column(ui.tableWidget, 1), (QStringList{"a", "b"}));
    // Values stay with their row, not with their address: "11" was read for 100 and now stands
    // beside 300. Only "33" goes, together with the third row.
    QCOMPARE(column(ui.tableWidget, 2), (QStringList{"11", "22"}));
    const ModbusPolling modbus = ctx_->rx_data_app.with_state([](const LinkState &s) { return s; }).modbus;
    QCOMPARE(modbus.polling_list.size(), 2);
    QCOMPARE(modbus.polling_list[1].address, QStringLiteral("0x301"));
    QCOMPARE(modbus.polling_list[0].type, QStringLiteral("RW"));
    QCOMPARE(modbus.modbus_index, 3);  // kept: a position beyond the list starts a new sweep
}

// The expected count and row total for each button. "+" stops at 99 and "-" stops at 1, yet a 0
// that is already there stays 0. An empty field becomes 1 with either button, while OK leaves it
// empty and gives the table one row.
void TestModelEditor::count_buttons_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("field_after");
    QTest::addColumn<int>("rows");
    QTest::newRow("+ at 3") << "3"
                            << "+"
                            << "4" << 4;
    QTest::newRow("+ at 99 stays") << "99"
                                   << "+"
                                   << "99" << 99;
    QTest::newRow("+ on empty") << ""
                                << "+"
                                << "1" << 1;
    QTest::newRow("- at 3") << "3"
                            << "-"
                            << "2" << 2;
    QTest::newRow("- at 1 stays") << "1"
                                  << "-"
                                  << "1" << 1;
    QTest::newRow("- on empty") << ""
                                << "-"
                                << "1" << 1;
    QTest::newRow("- at 0") << "0"
                            << "-"
                            << "0" << 0;
    QTest::newRow("OK at 5") << "5"
                             << "ok"
                             << "5" << 5;
    QTest::newRow("OK at 0") << "0"
                             << "ok"
                             << "0" << 0;
    QTest::newRow("OK on empty leaves the field") << ""
                                                  << "ok"
                                                  << "" << 1;
}

void TestModelEditor::count_buttons()
{
    QFETCH(QString, field);
    QFETCH(QString, button);
    QFETCH(QString, field_after);
    QFETCH(int, rows);
    start();
    MbList &editor = ctx_->mb_list;
    // setText() does not run the validator, so an empty field can be set up directly.
    editor.lineEdit->setText(field);
    QPushButton *clicked = button == QLatin1String("+") ? editor.pushButton_2
        : button == QLatin1String("-")                  ? editor.pushButton
                                                        : editor.pushButton_5;
    clicked->click();
    QCOMPARE(editor.lineEdit->text(), field_after);
    QCOMPARE(editor.tableWidget->rowCount(), rows);
    QCOMPARE(editor.tableWidget->columnCount(), 3);
    QCOMPARE(editor.tableWidget->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    // Surviving rows keep their cells; new rows are empty.
    if (rows >= 1)
        QCOMPARE(editor.tableWidget->item(0, 1)->text(), QStringLiteral("100"));
    // The editor starts with three rows, so index 3 is the first new one; for example, "+" at 3
    // adds exactly this row.
    if (rows >= 4)
        QVERIFY(!editor.tableWidget->item(3, 0));
}

// A first run has no ./setup: saving a model makes it.
void TestModelEditor::save_writes_the_model_file_and_loads_it()
{
    start();
    QVERIFY(!QDir(QStringLiteral("setup")).exists());
    QVERIFY(with_editor_open([](MbList &editor) {
        // Only the name is typed. Count and registers are the editor's defaults, which have to
        // produce the sample file.
        editor.lineEdit_2->setText(QStringLiteral("demo"));
        editor.pushButton_3->click();
    }));
    // The lists are compared in file order, so a key written in another place fails as well.
    QCOMPARE(ini_lines(QStringLiteral("setup/__demo__.inf")),
             QString::fromLatin1(kSampleIni).split(QLatin1Char('\n'), Qt::SkipEmptyParts));

    MainUi &ui = ctx_->ui_app;
    QCOMPARE(list_texts(ui.comboBox_3), (QStringList{"demo", "添加型号"}));
    QCOMPARE(ui.comboBox_3->currentText(), QStringLiteral("demo"));
    QCOMPARE(ctx_->file_app.openfile_name, QStringLiteral("demo"));
    // dirs keeps the full file name with its underscores, while the list entry and openfile_name
    // hold the bare name.
    QVERIFY(ctx_->file_app.dirs.contains(QStringLiteral("__demo__.inf")));
    QCOMPARE(column(ui.tableWidget, 0), (QStringList{"100", "101", "200"}));
    QCOMPARE(column(ui.tableWidget, 1), (QStringList{"处理值", "实时值", "从机地址"}));
    const ModbusPollList list = ctx_->rx_data_app.with_state([](const LinkState &s) { return s; }).modbus.polling_list;
    QCOMPARE(list.size(), 3);
    // row counts from 0 and ties the register to its table line, which is needed because rows
    // without an address are left out of the polling list.
    QCOMPARE(list[2].row, 2);
    QCOMPARE(list[2].address, QStringLiteral("200"));
    QCOMPARE(list[2].type, QStringLiteral("读写"));
    QCOMPARE(list[0].type, QStringLiteral("只读"));
}

void TestModelEditor::save_under_an_existing_name_replaces_its_registers()
{
    // The old file has something for each case: reg0rw to be overwritten, reg3 and reg4 that the
    // new table does not fill, and a key that has nothing to do with registers.
    start([] {
        write_file(QStringLiteral("setup/__demo__.inf"),
                   "[General]\ncol=3\nrow=5\nreg3value=400\nreg4value=401\nreg4name=old\nreg0rw=old\nextra=kept\n");
    });
    // Five rows are declared, but just reg3 and reg4 have an address, and only rows with an
    // address are polled.
    QCOMPARE(polling_size(), 2);
    QVERIFY(with_editor_open([](MbList &editor) {
        editor.lineEdit->setText(QStringLiteral("5"));  // two rows beyond the three typed
        editor.lineEdit_2->setText(QStringLiteral("demo"));
        editor.pushButton_3->click();
    }));
    const QStringList lines = ini_lines(QStringLiteral("setup/__demo__.inf"));
    QVERIFY(lines.contains(QStringLiteral("row=5")));
    QVERIFY(lines.contains(QStringLiteral("reg0rw=\\x53ea\\x8bfb")));
    // Overwriting alone is not enough. The new count of 5 still covers rows 3 and 4, so old keys
    // left in the file would bring 400 and 401 back at the next load.
    QCOMPARE(lines.filter(QStringLiteral("reg3")), QStringList());
    QCOMPARE(lines.filter(QStringLiteral("reg4")), QStringList());
    QVERIFY(lines.contains(QStringLiteral("extra=kept")));
    // Rows 3 and 4 are shown but have no address, so five table rows give three polled registers.
    QCOMPARE(polling_size(), 3);
    QCOMPARE(column(ctx_->ui_app.tableWidget, 0), (QStringList{"100", "101", "200", "", ""}));
    // Two entries of the same name until the list is rebuilt.
    QCOMPARE(list_texts(ctx_->ui_app.comboBox_3), (QStringList{"demo", "demo", "添加型号"}));
    // The list entry is doubled, but the file name must not be; rebuilding the list then leaves
    // one entry.
    QCOMPARE(ctx_->file_app.dirs.count(QStringLiteral("__demo__.inf")), 1);
    ctx_->file_app.list_idr_file();
    QCOMPARE(list_texts(ctx_->ui_app.comboBox_3), (QStringList{"demo", "添加型号"}));
}

// Both spellings are tried in both languages: a model named like the entry of the other language
// could no longer be told from it once the language is switched.
void TestModelEditor::add_model_name_is_refused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("language");
    QTest::newRow("Chinese entry, Chinese window") << "添加型号" << 0;
    QTest::newRow("English entry, Chinese window") << "Add Model" << 0;
    QTest::newRow("Chinese entry, English window") << "添加型号" << 1;
    QTest::newRow("English entry, English window") << "Add Model" << 1;
}

void TestModelEditor::add_model_name_is_refused()
{
    QFETCH(QString, name);
    QFETCH(int, language);
    start([] { write_file(QStringLiteral("setup/__A__.inf"), kSampleIni); });
    ctx_->ui_app.language_mode = language;
    // Setting language_mode does not touch the existing entries; the add-model entry gets its new
    // text when the list is rebuilt.
    ctx_->file_app.list_idr_file();
    const QStringList entries = list_texts(ctx_->ui_app.comboBox_3);
    QString warning;
    bool still_open = false;
    QVERIFY(with_editor_open([&](MbList &editor) {
        editor.lineEdit_2->setText(name);
        // Queued before the save click, because the click does not return until the warning is
        // answered. This is a second nested event loop, inside that of the editor.
        QTimer::singleShot(0, &ctx_->w_dialog, [&] {
            if (ctx_->w_dialog.isVisible())
                warning = ctx_->w_dialog.label->text();
            ctx_->w_dialog.pushButton->click();
        });
        editor.pushButton_3->click();
        // Read before the cancel button is clicked, since that closes the editor in any case.
        still_open = editor.isVisible();
        editor.pushButton_4->click();
    }));
    QCOMPARE(warning, own_text(u8"型号名称为添加型号", language));
    QVERIFY(warning.contains(QStringLiteral("Add Model")));
    QVERIFY(still_open);
    // The refusal must come before anything is written: same files, same entries, and model A
    // still polled with its three registers.
    QCOMPARE(all_files(), QStringList{"./setup/__A__.inf"});
    QCOMPARE(list_texts(ctx_->ui_app.comboBox_3), entries);
    QCOMPARE(polling_size(), 3);
}

void TestModelEditor::add_model_files_are_not_listed()
{
    // Should the editor open, it is closed again and counted.
    int editor_opened = 0;
    // Started before start(), because an editor opened during start-up would block there and no
    // later line could close it.
    QTimer closer;
    closer.setInterval(5);
    connect(&closer, &QTimer::timeout, [&] {
        // The timer may fire before the context exists, hence the test of ctx_ first.
        if (ctx_ && ctx_->mb_list.isVisible()) {
            ++editor_opened;
            ctx_->mb_list.close();
        }
    });
    closer.start();
    start([] {
        write_file(QStringLiteral("setup/__添加型号__.inf"), kTwoRowIni);
        write_file(QStringLiteral("setup/__Add Model__.inf"), kTwoRowIni);
        write_file(QStringLiteral("setup/__A__.inf"), kSampleIni);
    });
    // Gives an opening that was only queued during start() the chance to happen; the closer looks
    // about four times in 20 ms.
    QTest::qWait(20);
    QCOMPARE(editor_opened, 0);
    QCOMPARE(list_texts(ctx_->ui_app.comboBox_3), (QStringList{"A", "添加型号"}));
    // The two files are missing from dirs as well, so names and entries keep matching. Both
    // spellings are left out although the window is Chinese.
    QCOMPARE(ctx_->file_app.dirs, QStringList{"__A__.inf"});
    QCOMPARE(polling_size(), 3);
}

// Two dots are harmless inside a longer name and must be accepted; only a name that consists of
// them is refused, as the rows of unsafe_name_is_refused_data() show.
void TestModelEditor::name_with_two_dots_inside_is_saved()
{
    start();
    QString warning;
    QVERIFY(with_editor_open([&](MbList &editor) {
        editor.lineEdit_2->setText(QStringLiteral("v1..2"));
        QTimer::singleShot(0, &ctx_->w_dialog, [&] {
            if (ctx_->w_dialog.isVisible()) {
                warning = ctx_->w_dialog.label->text();
                ctx_->w_dialog.pushButton->click();
            }
        });
        editor.pushButton_3->click();
    }));
    QCOMPARE(warning, QString());
    QCOMPARE(all_files(), QStringList{"./setup/__v1..2__.inf"});
    QCOMPARE(ctx_->ui_app.comboBox_3->currentText(), QStringLiteral("v1..2"));
    QCOMPARE(polling_size(), 3);
}

void TestModelEditor::hostile_model_is_cut_and_reported_once()
{
    // 1 << 20 is 1048576 characters, far beyond the 256 that are kept of a name.
    const QByteArray megabyte(1 << 20, 'x');
    start([&] {
        // Register 0 has an oversized name and register 1 an oversized address. The comma in
        // register 2 is there because QSettings reads an unquoted comma as a list separator.
        write_file(QStringLiteral("setup/__h__.inf"),
                   "[General]\nrow=3\nreg0value=100\nreg0name=" + megabyte + "\nreg1value=" + megabyte
                       + "\nreg1name=b\nreg2value=102\nreg2name=c,d\n");
    });
    // No action is needed, as the message comes from the model loaded at start-up. Two texts were
    // too long, yet one message is expected.
    const QStringList at_start = messages_around(ctx_->w_dialog, {});
    QCOMPARE(at_start, QStringList{own_text(u8"型号文件有截断", 0)});
    MainUi &ui = ctx_->ui_app;
    QCOMPARE(ui.tableWidget->rowCount(), 3);
    QCOMPARE(ui.tableWidget->item(0, 1)->text(), QString(256, QLatin1Char('x')));
    // An oversized address is emptied, not shortened like a name, so row 1 stays visible but is
    // not polled. That leaves two registers, 100 and 102.
    QCOMPARE(column(ui.tableWidget, 0), (QStringList{"100", "", "102"}));
    // The name must come back joined, comma included, and not as its first part "c".
    QCOMPARE(ui.tableWidget->item(2, 1)->text(), QStringLiteral("c,d"));
    QCOMPARE(polling_size(), 2);

    // Picked again: loaded again, but said once.
    const QStringList again = messages_around(ctx_->w_dialog, [&] {
        ui.comboBox_3->setCurrentIndex(0);
        emit ui.comboBox_3->activated(0);
    });
    QCOMPARE(again, QStringList());
    QCOMPARE(polling_size(), 2);
}

void TestModelEditor::save_with_count_beyond_the_table()
{
    start();
    QVERIFY(with_editor_open([](MbList &editor) {
        editor.lineEdit->setText(QStringLiteral("5"));  // typed, not applied with OK
        editor.lineEdit_2->setText(QStringLiteral("five"));
        editor.pushButton_3->click();
    }));
    const QStringList lines = ini_lines(QStringLiteral("setup/__five__.inf"));
    QVERIFY(lines.contains(QStringLiteral("row=5")));
    // Three registers with three keys each (rw, value, name) make 9 lines. The count of 5 is
    // written as typed, but the two rows missing from the editor's table get no keys.
    QCOMPARE(lines.filter(QStringLiteral("reg")).size(), 9);
    QCOMPARE(lines.filter(QStringLiteral("reg3")).size(), 0);
    QCOMPARE(column(ctx_->ui_app.tableWidget, 0), (QStringList{"100", "101", "200", "", ""}));
    QCOMPARE(polling_size(), 3);
}

void TestModelEditor::empty_count_does_nothing()
{
    start();
    bool still_open = false;
    // Starts as true, so the later check can pass only if the callback ran and found no warning.
    bool warned = true;
    QVERIFY(with_editor_open([&](MbList &editor) {
        editor.lineEdit->setText(QString());
        editor.lineEdit_2->setText(QStringLiteral("demo"));
        // Runs inside the warning if one opens, else right after the click.
        QTimer::singleShot(0, &ctx_->w_dialog, [&] {
            warned = ctx_->w_dialog.isVisible();
            if (warned)
                ctx_->w_dialog.pushButton->click();
        });
        editor.pushButton_3->click();
        // Without a warning the click opens no event loop of its own, so this wait is what lets
        // the queued callback run while the editor is still open.
        QTest::qWait(20);
        still_open = editor.isVisible();
        editor.pushButton_4->click();
    }));
    QVERIFY(still_open);
    QVERIFY(!warned);
    QCOMPARE(all_files(), QStringList());
    QCOMPARE(list_texts(ctx_->ui_app.comboBox_3), QStringList{"添加型号"});
}

void TestModelEditor::empty_name_asks_for_one()
{
    start();
    QString warning;
    bool still_open = false;
    QVERIFY(with_editor_open([&](MbList &editor) {
        editor.lineEdit_2->setText(QString());
        QTimer::singleShot(0, &ctx_->w_dialog, [&] {
            if (ctx_->w_dialog.isVisible())
                warning = ctx_->w_dialog.label->text();
            // The warning has to be answered here, otherwise the save click below would never
            // return.
            ctx_->w_dialog.pushButton->click();
        });
        editor.pushButton_3->click();
        still_open = editor.isVisible();
        editor.pushButton_4->click();
    }));
    QCOMPARE(warning, QStringLiteral("请填写保存名称"));
    QVERIFY(still_open);
    QCOMPARE(all_files(), QStringList());
}

// Three kinds of name: with a path separator, with nothing but dots, and with a control character.
// The backslash is refused too, although some systems allow it in a file name.
void TestModelEditor::unsafe_name_is_refused_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent folder") << "../evil";
    QTest::newRow("path inside") << "sub/evil";
    QTest::newRow("backslash") << "sub\\evil";
    QTest::newRow("two dots") << "..";
    QTest::newRow("one dot") << ".";
    QTest::newRow("tab") << "ev\til";
    QTest::newRow("newline") << "evil\n";
}

void TestModelEditor::unsafe_name_is_refused()
{
    QFETCH(QString, name);
    start();
    // "../evil" would leave the scratch directory, so its parent is listed before and after the
    // attempt.
    const QStringList outside_before = QDir(QStringLiteral("..")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QString warning;
    bool still_open = false;
    QVERIFY(with_editor_open([&](MbList &editor) {
        editor.lineEdit_2->setText(name);
        QTimer::singleShot(0, &ctx_->w_dialog, [&] {
            if (ctx_->w_dialog.isVisible())
                warning = ctx_->w_dialog.label->text();
            ctx_->w_dialog.pushButton->click();
        });
        editor.pushButton_3->click();
        still_open = editor.isVisible();
        editor.pushButton_4->click();
    }));
    QCOMPARE(warning, own_text(u8"型号名称无效", 0));
    QVERIFY(still_open);
    QCOMPARE(all_files(), QStringList());
    // The name is judged before the folder is made; a refused save must not leave an empty ./setup
    // behind.
    QVERIFY(!QDir(QStringLiteral("setup")).exists());
    const QStringList outside_after = QDir(QStringLiteral("..")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Only names containing "evil" are compared, because other programs may add or remove entries
    // in the parent folder meanwhile.
    QCOMPARE(outside_after.filter(QStringLiteral("evil")), outside_before.filter(QStringLiteral("evil")));
    QCOMPARE(list_texts(ctx_->ui_app.comboBox_3), QStringList{"添加型号"});
}

void TestModelEditor::cancel_closes_with_no_other_effect()
{
    start([] { write_file(QStringLiteral("setup/__A__.inf"), kSampleIni); });
    MainUi &ui = ctx_->ui_app;
    QVERIFY(with_editor_open([](MbList &editor) {
        editor.lineEdit_2->setText(QStringLiteral("never"));
        editor.pushButton_4->click();
    }));
    // The list stays on the add-model entry while table and polling still belong to model A;
    // cancelling does not move the selection back.
    QCOMPARE(ui.comboBox_3->currentText(), QStringLiteral("添加型号"));
    QCOMPARE(column(ui.tableWidget, 0), (QStringList{"100", "101", "200"}));
    QCOMPARE(polling_size(), 3);
    QCOMPARE(all_files(), QStringList{"./setup/__A__.inf"});
    // The editor keeps what was typed for its next opening.
    QCOMPARE(ctx_->mb_list.lineEdit_2->text(), QStringLiteral("never"));
}

void TestModelEditor::add_model_entry_follows_the_language()
{
    start([] { write_file(QStringLiteral("setup/__A__.inf"), kSampleIni); });
    ctx_->ui_app.language_mode = 1;
    ctx_->file_app.list_idr_file();
    QCOMPARE(list_texts(ctx_->ui_app.comboBox_3), (QStringList{"A", "Add Model"}));
    // The English entry must also act as the add-model entry, not just carry the text: picking it
    // has to open the editor.
    QVERIFY(with_editor_open([](MbList &editor) { editor.pushButton_4->click(); }));
}

void TestModelEditor::save_on_a_full_disk_keeps_the_old_file_and_says_why_data()
{
    QTest::addColumn<int>("language");
    QTest::newRow("Chinese") << 0;
    QTest::newRow("English") << 1;
}

// Saved over a model of the same name with the working folder on a full disk: the message
// says why in the language in effect, the editor stays open with what was typed, and
// the old file and the model list are as they were.
void TestModelEditor::save_on_a_full_disk_keeps_the_old_file_and_says_why()
{
    QFETCH(int, language);
    testsupport::SmallDisk disk;
    SA_REQUIRE_SMALL_DISK(disk);
    start([&] {
        // Entered before the context is built, so that the program lists and saves its models on
        // the small disk.
        disk.enter();
        write_file(QStringLiteral("setup/__demo__.inf"), kTwoRowIni);
    });
    if (language == 1)
        QTest::mouseClick(ctx_->ui_app.radioButton_6, Qt::LeftButton);
    // Filled only now, since the old model file had to be written first.
    QVERIFY(disk.fill());
    QString warning;
    bool still_open = false;
    QVERIFY(with_editor_open([&](MbList &editor) {
        editor.lineEdit_2->setText(QStringLiteral("demo"));
        // value(0) gives an empty text if no message came, so the checks below fail cleanly
        // instead of reading past the end of the list.
        warning = messages_around(ctx_->w_dialog, [&] { editor.pushButton_3->click(); }).value(0);
        still_open = editor.isVisible();
        editor.pushButton_4->click();
    }));
    const QString form = own_text(u8"无法写入型号文件", language);
    // The message form takes the path and then the reason at %2. Everything before %2 is filled
    // with the path and compared as a prefix; the reason is checked separately.
    QVERIFY2(warning.startsWith(form.left(form.indexOf(QStringLiteral("%2"))).arg("./setup/__demo__.inf")),
             qPrintable(warning));
    // The reason is the system's own text for ENOSPC, decoded from the local encoding as
    // strerror() delivers it.
    QVERIFY2(warning.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))), qPrintable(warning));
    QVERIFY(still_open);
    QCOMPARE(ini_lines(QStringLiteral("setup/__demo__.inf")),
             QString::fromLatin1(kTwoRowIni).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
    // Hidden files are counted too, so a half-written temporary file left beside the model would
    // fail here.
    QCOMPARE(all_files(), QStringList{"./setup/__demo__.inf"});
    QCOMPARE(list_texts(ctx_->ui_app.comboBox_3).size(), 2);
    // Still the two registers of the old model; three would mean that the editor's rows had been
    // loaded despite the failed save.
    QCOMPARE(polling_size(), 2);
}

// A FIFO where the model file would go (the listing shows no FIFO): the save says why
// at once, and the FIFO stays.
void TestModelEditor::save_over_a_fifo_says_why_without_waiting()
{
    start([] { QVERIFY(QDir().mkpath(QStringLiteral("setup"))); });
    QVERIFY(testsupport::make_fifo(QStringLiteral("setup/__demo__.inf")));
    // Opening a FIFO normally blocks until its other end is opened, so the watch has to be in
    // place before the save.
    testsupport::FifoWatch watch(QStringLiteral("setup/__demo__.inf"), testsupport::FifoWatch::Side::readers);
    QString warning;
    QVERIFY(with_editor_open([&](MbList &editor) {
        editor.lineEdit_2->setText(QStringLiteral("demo"));
        warning = messages_around(ctx_->w_dialog, [&] { editor.pushButton_3->click(); }).value(0);
        editor.pushButton_4->click();
    }));
    QVERIFY2(warning.contains(own_text(u8"不是普通文件", 0)), qPrintable(warning));
    QCOMPARE(watch.readers_freed(), 0);
    // Both lines together mean that the FIFO is still there: the name exists but is no regular
    // file, so the save neither removed nor replaced it.
    QVERIFY(!QFileInfo(QStringLiteral("setup/__demo__.inf")).isFile());
    QVERIFY(QFileInfo::exists(QStringLiteral("setup/__demo__.inf")));
    QCOMPARE(list_texts(ctx_->ui_app.comboBox_3), QStringList{"添加型号"});
}

void TestModelEditor::unreadable_model_says_why_data()
{
    QTest::addColumn<QString>("what");  // what takes the listed file's place
    QTest::addColumn<int>("language");
    QTest::newRow("removed") << "removed" << 0;
    QTest::newRow("a FIFO, English") << "fifo" << 1;
}

// A listed model whose file went or became a FIFO after the start: picking it says why
// without waiting on it, and nothing is polled.
void TestModelEditor::unreadable_model_says_why()
{
    QFETCH(QString, what);
    QFETCH(int, language);
    start([] {
        write_file(QStringLiteral("setup/__A__.inf"), kSampleIni);
        write_file(QStringLiteral("setup/__B__.inf"), kTwoRowIni);
    });
    MainUi &ui = ctx_->ui_app;
    if (language == 1)
        QTest::mouseClick(ui.radioButton_6, Qt::LeftButton);
    // Looked up while the file is still there. The list is not rebuilt afterwards, so entry B
    // stays and can be picked without its file.
    const int b = ui.comboBox_3->findText(QStringLiteral("B"));
    QVERIFY(b >= 0);
    // Needed in both cases, because a FIFO cannot be made under a name that is still taken.
    QVERIFY(QFile::remove(QStringLiteral("setup/__B__.inf")));
    // Stays empty in the "removed" case, which is why it is tested before its count is read.
    std::unique_ptr<testsupport::FifoWatch> watch;
    if (what == "fifo") {
        QVERIFY(testsupport::make_fifo(QStringLiteral("setup/__B__.inf")));
        watch = std::make_unique<testsupport::FifoWatch>(QStringLiteral("setup/__B__.inf"),
                                                         testsupport::FifoWatch::Side::readers);
    }
    const QStringList said = messages_around(ctx_->w_dialog, [&] {
        ui.comboBox_3->setCurrentIndex(b);
        emit ui.comboBox_3->activated(b);
    });
    // Exactly one message; the check also protects the use of said[0] below.
    QCOMPARE(said.size(), 1);
    const QString form = own_text(u8"型号文件无法读取", language);
    QVERIFY2(said[0].startsWith(form.left(form.indexOf(QStringLiteral("%2"))).arg("./setup/__B__.inf")),
             qPrintable(said[0]));
    // The reason has to match the cause: not a regular file for the FIFO, file not found for the
    // removed one.
    QVERIFY2(said[0].contains(own_text(what == "fifo" ? u8"不是普通文件" : u8"文件不存在", language)),
             qPrintable(said[0]));
    if (watch)
        QCOMPARE(watch->readers_freed(), 0);
    // Model A was polled with three registers after the start. A failed load must empty both list
    // and table, or A's registers would go on being polled while B is selected.
    QCOMPARE(polling_size(), 0);
    QCOMPARE(ui.tableWidget->rowCount(), 0);
}

int main(int argc, char *argv[])
{
    testsupport::prepare_small_disk();
    // Has to exist before the tests run, since start() passes it to the context and the widgets
    // need it.
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resource);
    TestModelEditor test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_model_editor.moc"
