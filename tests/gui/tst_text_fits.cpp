// Every label, button, check box, radio button and combo box of the window and of its
// dialogs shows its whole text, in both languages, with the window at the size it opens
// with; no control sticks out of its parent, and absolutely placed ones do not overlap.
// Each page is walked in the language the program started in and again after a switch
// to the other, both ways. The font DPI is QT_FONT_DPI (96, the forms' own, when unset);
// ctest runs it at 96 and at 120, a larger system font.
#include "app/app_context.h"
#include "protocols/frequency.h"
#include "protocols/gui/reading_trend.h"
#include "protocols/reading_stats.h"
#include "protocols/switch_output.h"
#include "settings/whole_file.h"
#include "test_support.h"
#include "ui/build_variant.h"
#include "ui/gui/page_visibility.h"
#include "ui/language_page.h"
#include "ui/own_texts.h"
#include "upgrade/upgrade_texts.h"
#include "wave/wave_view.h"

#include <QApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QSettings>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <optional>

namespace {

// The size the constructor gives the window, and the font DPI the forms are drawn for.
constexpr QSize kWindowSize(781, 735);
constexpr int kFormDpi = 96;

QString zh(const char *text) { return QString::fromUtf8(text); }
QString key_text(const char *key, int language) { return ui_text(zh(key), language); }
QString language_name(int language)
{
    return language == English ? QStringLiteral("English") : QStringLiteral("Chinese");
}

// Named by the forms (kind_N, layoutWidgetN); the toolkit's inner widgets are not.
bool form_control(const QWidget *w)
{
    static const QRegularExpression name("^[a-z][A-Za-z]*(_?[0-9]+)?$");
    return name.match(w->objectName()).hasMatch();
}

struct Room {
    QSize needs;
    QSize has;
    bool fits() const { return needs.width() <= has.width() && needs.height() <= has.height(); }
};

// How far a single line's ink reaches above and below the label's room, in pixel rows:
// the text drawn unclipped where the label draws it, into an image with space around.
// Faint edge pixels of the smoothing do not count.
int ink_rows_outside(const QLabel *label, const QString &text, const QRect &room)
{
    const int pad = 2 * label->fontMetrics().height();
    QImage image(room.width() + 2 * pad, room.height() + 2 * pad, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const int dots_per_metre = qRound(label->logicalDpiY() / 0.0254);  // glyphs as large as on the label
    image.setDotsPerMeterX(dots_per_metre);
    image.setDotsPerMeterY(dots_per_metre);
    QPainter painter(&image);
    painter.setFont(label->font());
    painter.setPen(Qt::black);
    painter.drawText(QRect(pad, pad, room.width(), room.height()), int(label->alignment()) | Qt::TextDontClip, text);
    painter.end();
    int above = 0, below = 0;
    for (int y = 0; y < image.height(); ++y) {
        bool inked = false;
        for (int x = 0; x < image.width() && !inked; ++x)
            inked = qAlpha(image.pixel(x, y)) >= 128;
        if (inked && y < pad)
            above = qMax(above, pad - y);
        else if (inked && y >= pad + room.height())
            below = qMax(below, y - pad - room.height() + 1);
    }
    return above + below;
}

// What a label needs for a text, in its contents rectangle: one line's advance and the
// height its ink takes, or the bounding rectangle of word-wrapped or multi-line text.
Room label_room(const QLabel *label, const QString &text)
{
    const int m = label->margin();
    const QRect room = label->contentsRect().adjusted(m, m, -m, -m);
    const QFontMetrics fm = label->fontMetrics();
    if (!label->wordWrap() && !text.contains(QLatin1Char('\n')))
        return {QSize(fm.horizontalAdvance(text), room.height() + ink_rows_outside(label, text, room)), room.size()};
    const int flags = Qt::AlignLeft | Qt::AlignTop | (label->wordWrap() ? Qt::TextWordWrap : 0);
    const QRect needs = fm.boundingRect(QRect(0, 0, room.width(), QWIDGETSIZE_MAX), flags, text);
    return {needs.size(), room.size()};
}

// A push button's width for a text as its style lays it out. The option carries no text
// so that the style's floor for captioned buttons (a look, not room the text needs)
// stays out of the sum.
Room push_button_room(const QPushButton *button, const QString &text)
{
    QStyleOptionButton option;
    option.initFrom(button);
    if (button->autoDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    if (button->isDefault())
        option.features |= QStyleOptionButton::DefaultButton;
    const QFontMetrics fm = button->fontMetrics();
    const QSize contents(fm.size(Qt::TextShowMnemonic, text).width(), fm.height());
    const QSize needs = button->style()->sizeFromContents(QStyle::CT_PushButton, &option, contents, button);
    return {QSize(needs.width(), 0), QSize(button->width(), 0)};
}

// Check boxes, radio buttons and tool buttons: their own size hint with the text.
Room button_room(QAbstractButton *button, const QString &text)
{
    const QString shown = button->text();
    button->setText(text);
    const int needs = button->sizeHint().width();
    button->setText(shown);
    return {QSize(needs, 0), QSize(button->width(), 0)};
}

// A combo box draws an entry inside its edit field, one pixel in from either side.
Room combo_room(const QComboBox *combo, const QString &text)
{
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    option.subControls = QStyle::SC_All;
    const QRect field =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    return {QSize(combo->fontMetrics().horizontalAdvance(text) + 2, 0), QSize(field.width(), 0)};
}

std::optional<Room> room_for(QWidget *w, const QString &text)
{
    if (auto label = qobject_cast<QLabel *>(w))
        return label_room(label, text);
    if (auto push = qobject_cast<QPushButton *>(w))
        return push_button_room(push, text);
    if (auto button = qobject_cast<QAbstractButton *>(w))
        return button_room(button, text);
    if (auto combo = qobject_cast<QComboBox *>(w))
        return combo_room(combo, text);
    return std::nullopt;
}

// Lets posted layout requests and the resizes they cause take effect.
void settle()
{
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

// A size as the messages give it: the width alone where only the width is measured.
QString size_text(QSize s)
{
    return s.height() ? QStringLiteral("%1x%2").arg(s.width()).arg(s.height()) : QString::number(s.width());
}

// The texts a control shows by itself.
QStringList texts_of(const QWidget *w)
{
    if (auto label = qobject_cast<const QLabel *>(w))
        return {label->text()};
    if (auto button = qobject_cast<const QAbstractButton *>(w))
        return {button->text()};
    if (auto combo = qobject_cast<const QComboBox *>(w)) {
        QStringList items{combo->currentText()};
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }
    return {};
}

QStringList unique(QStringList texts)
{
    texts.removeDuplicates();
    texts.removeAll(QString());
    return texts;
}

// Texts the program writes into a control at run time, longer ones among them: status
// lines, busy captions, refusals. Sensor data (model names, versions, times) is not here.
QStringList run_time_texts(const QString &place, const QString &name, int lan)
{
    QStringList t;
    if (place == "write") {
        if (name == "label_3")
            t << key_text("发送中...", lan) << own_text(u8"写入值无效", lan);
        return t;
    }
    if (place == "protocol" || place == "editor" || place == "warning")
        return t;
    if (name == "comboBox")
        t << QStringLiteral("ttyUSB0") << QStringLiteral("ttyACM0");  // USB serial adapters
    else if (name == "pushButton")
        t << key_text("关闭串口", lan);
    else if (name == "pushButton_3" || name == "pushButton_4")
        t << switch_button_caption(SwitchStarted, lan);
    else if (name == "pushButton_28")
        t << program_button_caption(1, lan);
    else if (name == "pushButton_30")
        t << query_button_caption(2, lan);
    else if (name == "pushButton_32")
        t << key_text("选频中", lan);
    else if (name == "pushButton_33")
        t << key_text("查询中", lan);
    else if (name == "label_12") {
        for (SwitchSetting s : {SwitchSetting::Threshold, SwitchSetting::Polarity})
            for (int state : {SwitchStarted, SwitchStopped, SwitchAcknowledged})
                t << switch_status_text(s, state, lan);
        t << own_text(u8"门限值超出范围", lan);
    } else if (name == "label_46") {
        for (int divisor = 0; divisor <= 99; ++divisor)
            t << custom_fre_set(divisor, lan);
    } else if (name == "label_47") {
        for (int mode = 0; mode <= FreQuery; ++mode)
            for (int sta : {0, kFreStaSuccess, kFreStaRunning, kFreStaNoResponse, 4, kFreStaStopped})
                for (int step : {0, 1})
                    for (int running : {0, 1}) {
                        FreValues v;
                        v.fre_run_mode = mode;
                        v.fre_sta = sta;
                        v.fre_step = step;
                        v.frequency_flag = running;
                        v.fre_succ_cnt = 10;
                        for (int divisor : {1, 7, 16}) {
                            v.current_fre = *divisor_frequency(divisor);
                            t << fre_display(v, lan).status_line;
                        }
                    }
        for (int mode : {FreAuto, FreCustom, FreDefault})
            t << FrequencySelection().cmd_frequency(mode, lan).status_line;
        t << FrequencySelection().check_cmd_frequency(lan).status_line;
        t << own_text(u8"分频系数为0", lan);
    } else if (name == "label_24") {
        for (int sta = 0; sta < 16; ++sta)
            for (int error : {0, 1, 5, 7, 9, 16, 17, 18, 31, 255, 0x42})
                t << download_status_line(sta, error, lan);
        t << download_status_line(14, 0, lan, 128000);  // the longest speed of a failed change
        t << own_text(u8"地址须为0到255的整数", lan);
    } else if (name == "label_26") {
        for (int sta2 = 0; sta2 < 5; ++sta2)
            t << version_label_text(sta2, QString(), lan);
    } else if (name == "label_29") {
        t << program_time_text(9999.999, lan);
    } else if (name == "label_41" || name == "label_42") {
        // The widest a 16-bit record gives: the last start time, the whole span in 320 samples.
        for (int family : {1, 2}) {
            QVector<double> record(wave_entry::record_size, 0);
            record[wave_entry::window_start] = family == 1 ? 65535 : 16383.75;
            record[wave_entry::window_end] = family == 1 ? 65535 : 16383.75;
            record[wave_entry::sample_count] = 320;
            const auto texts = wave_echo_texts(record, family, 1, lan);
            record[wave_entry::window_start] = 0;
            const auto spread = wave_echo_texts(record, family, 1, lan);
            if (texts && spread && spread->div)
                t << (name == "label_41" ? texts->start_time : *spread->div);
        }
    } else if (name == "label_34") {
        for (int subtype : {1, 2})
            t << *wave_blind_caption(subtype, lan);
    } else if (name == "label_44") {
        t << key_text("密码正确", lan) << key_text("密码不正确", lan);
    } else if (name == "trendPause") {
        t << own_text(u8"继续曲线", lan);
    } else if (name == "trendStats") {
        // The widest statistics of a full ring of 16-bit readings, in the view shown.
        for (int channels : {1, 4}) {
            ReadingStats s;
            s.channels = channels;
            s.count = s.failed = TrendRing::kDefaultCapacity;
            s.rate_hz = 100.0;
            for (ChannelStats &c : s.channel)
                c = {65535, 65535, 65535.0, 32767.5};
            if ((channels == 4) == (place == "tab four channels"))
                t << reading_stats_line(s, lan);
        }
    } else if (name == "label_14" || name == "label_15") {
        t << (name == "label_14" ? QStringLiteral("TX: ") : QStringLiteral("RX: ")) + QString::number(4294967295u);
    }
    return t;
}

// Messages the warning dialog shows, besides its form text.
QStringList warning_texts(int lan)
{
    QStringList t{zh("无法打开串口"), zh("请填写保存名称")};
    for (const char *key : {u8"周期超出范围", u8"超时超出范围"})
        t << own_text(key, lan).arg(1000).arg(60000);
    for (const char *key :
         {u8"地址须为0到255的整数", u8"串口无权限", u8"型号名称无效", u8"型号名称为添加型号", u8"型号文件有截断"})
        t << own_text(key, lan);
    const FileFailure full{FileFailure::Kind::write_failed, QString(), QStringLiteral("No space left on device")};
    for (const char *key : {u8"无法写入型号文件", u8"型号文件无法读取"})
        t << own_text(key, lan).arg(QStringLiteral("./setup/__KS-US40-demo__.inf"), file_failure_reason(full, lan));
    t << own_text(u8"配置文件无法写入", lan).arg(file_failure_reason(full, lan));
    t << own_text(u8"串口已断开", lan).arg(QStringLiteral("ttyUSB0"));
    return t;
}

}  // namespace

class TestTextFits : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void texts_fit_data();
    void texts_fit();

private:
    void start(int language);
    void choose(int language);
    QWidget *open(const QString &place);
    void close();
    QList<QWidget *> shown_in(QWidget *root) const;
    void check_control(QWidget *w, const QStringList &texts, int language, QStringList &problems);
    void check_texts(QWidget *root, int language, QStringList &problems);
    void check_geometry(QWidget *root, int language, QStringList &problems);
    void check_run_time_texts(QWidget *root, const QString &place, int language, QStringList &problems);

    std::unique_ptr<testsupport::ScratchDir> dir_;
    std::unique_ptr<AppContext> ctx_;
    int started_in_ = -1;
    int hidden_tab_ = -1;
    int widest_ = 0;  // the widest the window's content has needed since the start
};

void TestTextFits::initTestCase()
{
    testsupport::drop_offscreen_notices();
    // The offscreen platform's default font is larger than the one the X11 platform gives
    // without a desktop theme, which is what the forms are drawn for.
    QApplication::setFont(QFont(QStringLiteral("Sans Serif"), 9));
}

void TestTextFits::cleanupTestCase()
{
    ctx_.reset();
    dir_.reset();
}

// A fresh program that starts in `language`, shown.
void TestTextFits::start(int language)
{
    ctx_.reset();
    dir_ = std::make_unique<testsupport::ScratchDir>();
    testsupport::write_form_settings();
    QSettings(QStringLiteral("config.ini"), QSettings::IniFormat).setValue("language_set", language == English);
    ctx_ = std::make_unique<AppContext>(*qApp, 1);  // the variant with the developer page
    ctx_->start();
    ctx_->ui_app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ctx_->ui_app));
    QCOMPARE(ctx_->ui_app.language_mode, language);
    started_in_ = language;
    widest_ = kWindowSize.width();
}

void TestTextFits::choose(int language)
{
    MainUi &ui = ctx_->ui_app;
    QTest::mouseClick(language == English ? ui.radioButton_6 : ui.radioButton_5, Qt::LeftButton);
    QCOMPARE(ui.language_mode, language);
}

void TestTextFits::texts_fit_data()
{
    QTest::addColumn<int>("started_in");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("place");
    const QStringList places{"frame", "tab",   "tab four channels", "tab_2", "tab_3",  "tab_4",  "tab_5",
                             "tab_6", "tab_7", "protocol",          "write", "editor", "warning"};
    // Every place in the language of the start, then every place after the switch: a
    // control shown first in one language must still fit the other's texts.
    for (int started_in : {Chinese, English})
        for (int language : {started_in, 1 - started_in})
            for (const QString &place : places)
                QTest::addRow("%s %s%s", qPrintable(language_name(language)), qPrintable(place),
                              language == started_in ? "" : qPrintable(" after " + language_name(started_in)))
                    << started_in << language << place;
}

// A page is made the current one (shown for the time, if the variant hides it); a dialog
// is shown the way the program opens it.
QWidget *TestTextFits::open(const QString &place)
{
    AppContext &c = *ctx_;
    QWidget *root = nullptr;
    if (place == "frame") {
        root = c.ui_app.centralwidget;
    } else if (place == "protocol") {
        root = &c.tab0set;
    } else if (place == "write") {
        root = &c.modbus_app;
    } else if (place == "editor") {
        root = &c.mb_list;
    } else if (place == "warning") {
        root = &c.w_dialog;
    } else {
        QTabWidget *tabs = c.ui_app.tabWidget;
        // Tab 0 also in the view of the four-channel modes (the trend's statistics alone).
        const bool four = place == "tab four channels";
        if (four)
            c.ui_app.distance_widget_show();
        QWidget *page = c.ui_app.findChild<QWidget *>(four ? QStringLiteral("tab") : place);
        const int index = tabs->indexOf(page);
        if (index < 0)
            return nullptr;
        // The page the variant withholds is shown as the unlock shows it, in place of its twin.
        if (!tabs->isTabVisible(index)) {
            hidden_tab_ = index;
            set_page_shown(tabs, index, true);
            set_page_shown(tabs, build_variant(c.ui_app.program_mode).shown_instead, false);
        }
        tabs->setCurrentIndex(index);
        root = page;
    }
    if (root->isWindow())
        root->show();
    settle();
    return root->isVisible() ? root : nullptr;
}

void TestTextFits::close()
{
    if (ctx_->ui_app.trend->channels() == 4)
        ctx_->ui_app.distance_widget_hide();
    if (hidden_tab_ >= 0) {
        QTabWidget *tabs = ctx_->ui_app.tabWidget;
        set_page_shown(tabs, build_variant(ctx_->ui_app.program_mode).shown_instead, true);
        set_page_shown(tabs, hidden_tab_, false);
        hidden_tab_ = -1;
    }
    for (QWidget *dialog : {static_cast<QWidget *>(&ctx_->tab0set), static_cast<QWidget *>(&ctx_->modbus_app),
                            static_cast<QWidget *>(&ctx_->mb_list), static_cast<QWidget *>(&ctx_->w_dialog)})
        dialog->hide();
}

void TestTextFits::check_control(QWidget *w, const QStringList &texts, int language, QStringList &problems)
{
    for (const QString &text : unique(texts)) {
        const auto room = room_for(w, text);
        if (room && !room->fits())
            problems << QStringLiteral("%1 (%2): \"%3\" needs %4 px, has %5")
                            .arg(w->objectName(), language_name(language), text, size_text(room->needs),
                                 size_text(room->has));
    }
    // The style's own hint for what a combo box lists.
    if (auto combo = qobject_cast<QComboBox *>(w)) {
        if (combo->count() > 0 && combo->minimumSizeHint().width() > combo->width())
            problems << QStringLiteral("%1 (%2): its entries (\"%3\") need %4 px, has %5")
                            .arg(w->objectName(), language_name(language), texts_of(w).mid(1).join("\", \""))
                            .arg(combo->minimumSizeHint().width())
                            .arg(combo->width());
    }
}

QList<QWidget *> TestTextFits::shown_in(QWidget *root) const
{
    QList<QWidget *> shown;
    QTabWidget *tabs = ctx_->ui_app.tabWidget;
    const bool frame = root == ctx_->ui_app.centralwidget;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (w->isVisibleTo(root) && !(frame && tabs->isAncestorOf(w)))
            shown << w;
    }
    return shown;
}

void TestTextFits::check_texts(QWidget *root, int language, QStringList &problems)
{
    for (QWidget *w : shown_in(root))
        check_control(w, texts_of(w), language, problems);
}

void TestTextFits::check_geometry(QWidget *root, int language, QStringList &problems)
{
    const QString lang = language_name(language);
    MainUi &ui = ctx_->ui_app;
    // At the forms' font the window has its own size. With a larger font it grows as far as
    // its content needs, and no further; it does not shrink again under the user.
    widest_ = qMax(widest_, ui.minimumSize().width());
    const QSize expected = ui.logicalDpiY() == kFormDpi ? kWindowSize : QSize(widest_, kWindowSize.height());
    if (ui.size() != expected)
        problems << QStringLiteral("the window (%1) is %2x%3 instead of %4x%5")
                        .arg(lang)
                        .arg(ui.width())
                        .arg(ui.height())
                        .arg(expected.width())
                        .arg(expected.height());
    const QList<QWidget *> shown = shown_in(root);
    for (QWidget *w : shown) {
        if (!form_control(w))
            continue;
        QWidget *parent = w->parentWidget();
        if (!parent->rect().contains(w->geometry()))
            problems << QStringLiteral("%1 (%2) sticks out of %3: %4,%5 %6x%7 in %8x%9")
                            .arg(w->objectName(), lang, parent->objectName())
                            .arg(w->x())
                            .arg(w->y())
                            .arg(w->width())
                            .arg(w->height())
                            .arg(parent->width())
                            .arg(parent->height());
        // Placed by hand: nothing else may lie on it.
        if (parent->layout())
            continue;
        for (QWidget *other : shown) {
            if (other->parentWidget() == parent && form_control(other) && w->objectName() < other->objectName()
                && w->geometry().intersects(other->geometry()))
                problems << QStringLiteral("%1 (%2) overlaps %3").arg(w->objectName(), lang, other->objectName());
        }
    }
}

// Each text the program may write into a control, written there as the program does;
// with the longest in place, nothing around may be pushed out either.
void TestTextFits::check_run_time_texts(QWidget *root, const QString &place, int language, QStringList &problems)
{
    for (QWidget *w : shown_in(root)) {
        auto label = qobject_cast<QLabel *>(w);
        auto button = qobject_cast<QAbstractButton *>(w);
        auto combo = qobject_cast<QComboBox *>(w);
        QStringList texts = unique(run_time_texts(place, w->objectName(), language));
        if (texts.isEmpty())
            continue;
        if (combo) {
            const int listed = combo->count();
            combo->addItems(texts);
            settle();
            check_control(w, texts_of(w), language, problems);
            check_geometry(root, language, problems);
            while (combo->count() > listed)
                combo->removeItem(combo->count() - 1);
            settle();
            continue;
        }
        if (!label && !button)
            continue;
        const auto set_text = [&](const QString &text) {
            if (label)
                label->setText(text);
            else
                button->setText(text);
            settle();
        };
        const QFontMetrics fm = w->fontMetrics();
        std::sort(texts.begin(), texts.end(), [&](const QString &a, const QString &b) {
            return fm.horizontalAdvance(a) < fm.horizontalAdvance(b);
        });
        const QString shown = texts_of(w).value(0);
        for (const QString &text : texts) {
            set_text(text);
            check_control(w, {text}, language, problems);
        }
        check_geometry(root, language, problems);
        set_text(shown);
    }
}

void TestTextFits::texts_fit()
{
    QFETCH(int, started_in);
    QFETCH(int, language);
    QFETCH(QString, place);
    if (started_in != started_in_)
        start(started_in);
    choose(language);
    QWidget *root = open(place);
    QVERIFY2(root, qPrintable(place));
    QStringList problems;
    MainUi &ui = ctx_->ui_app;
    if (place == "frame") {
        QTabBar *bar = ui.tabWidget->tabBar();
        QStringList titles;
        for (int i = 0; i < bar->count(); ++i)
            if (bar->isTabVisible(i))
                titles << bar->tabText(i);
        if (bar->sizeHint().width() > ui.tabWidget->width())
            problems << QStringLiteral("tabWidget (%1): the titles \"%2\" need %3 px, have %4")
                            .arg(language_name(language), titles.join("\", \""))
                            .arg(bar->sizeHint().width())
                            .arg(ui.tabWidget->width());
    }
    check_texts(root, language, problems);
    check_geometry(root, language, problems);
    check_run_time_texts(root, place, language, problems);
    if (place == "warning") {
        for (const QString &text : warning_texts(language)) {
            ctx_->w_dialog.notice_show(text);
            settle();
            check_texts(root, language, problems);
            check_geometry(root, language, problems);
        }
    }
    close();
    problems.removeDuplicates();
    for (const QString &problem : qAsConst(problems))
        qInfo("%s", qPrintable(problem));  // the failure message below is cut at its length limit
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

int main(int argc, char *argv[])
{
    // Font DPI is read once, when the application starts.
    if (qEnvironmentVariableIsEmpty("QT_FONT_DPI"))
        qputenv("QT_FONT_DPI", QByteArray::number(kFormDpi));
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resource);
    TestTextFits test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_text_fits.moc"
