// The five designer forms: object names, kinds, texts, sizes, layouts and the
// settings each form makes on its own (before any constructor changes them).
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLCDNumber>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

#include <memory>

#include "ui_comwarnning.h"
#include "ui_debug_tool.h"
#include "ui_mb_list.h"
#include "ui_modbus_send.h"
#include "ui_xieyixz.h"

namespace {

// The maximum Qt gives a widget when none is set, so a size of kMax in the tables below means no
// limit in that direction.
constexpr int kMax = QWIDGETSIZE_MAX;

// Text a control shows by itself; an invalid value for kinds without a text.
QVariant textOf(const QObject *o)
{
    if (auto l = qobject_cast<const QLabel *>(o))
        return l->text();
    // This one cast covers push buttons, check boxes, radio buttons and tool buttons, since they
    // share the base class.
    if (auto b = qobject_cast<const QAbstractButton *>(o))
        return b->text();
    if (auto e = qobject_cast<const QLineEdit *>(o))
        return e->text();
    if (auto g = qobject_cast<const QGroupBox *>(o))
        return g->title();
    if (auto t = qobject_cast<const QTextEdit *>(o))
        return t->toPlainText();
    // Invalid is not the same as empty: an empty line edit gives a valid empty string, while a
    // combo box or a slider ends here. controls() compares the two cases.
    return QVariant();
}

// A compact picture of a layout: V(...) / H(...) with widget object names,
// "~" for an expanding gap, "|N|" for a fixed gap of N pixels, and for grids
// "row,col:name" (with "+span" when an item spans more than one column).
QString describe(QLayout *layout);

// Gives the picture of one entry. The direction is that in which the surrounding layout places its
// items, and it decides which side of a spacer is looked at.
QString describeItem(QLayoutItem *item, Qt::Orientation dir)
{
    if (QWidget *w = item->widget())
        return w->objectName();
    // A nested layout is described by the same rules, so a picture can hold brackets within
    // brackets to any depth.
    if (QLayout *l = item->layout())
        return describe(l);
    if (QSpacerItem *s = item->spacerItem()) {
        // Only the policy along the layout's direction matters: in a row the width of a spacer
        // makes the gap, and its height says nothing.
        const QSizePolicy::Policy p =
            dir == Qt::Horizontal ? s->sizePolicy().horizontalPolicy() : s->sizePolicy().verticalPolicy();
        if (p == QSizePolicy::Fixed) {
            // A fixed spacer 28 pixels wide in a row gives "|28|". The number is part of the
            // picture, so changing the gap in the form fails the layout test.
            const int extent = dir == Qt::Horizontal ? s->sizeHint().width() : s->sizeHint().height();
            return QStringLiteral("|%1|").arg(extent);
        }
        // A spacer with another policy counts as expanding, whatever its size hint is.
        return QStringLiteral("~");
    }
    return QStringLiteral("?");
}

// Turns a whole layout into one string, so that a test can compare it in one step and a failure
// shows both pictures side by side. A widget without a layout passes null and gives "none".
QString describe(QLayout *layout)
{
    if (!layout)
        return QStringLiteral("none");
    QStringList parts;
    if (auto g = qobject_cast<QGridLayout *>(layout)) {
        // Items come in the order in which the form added them, not sorted by row and column.
        // Reordering them in the form changes the picture even if the screen looks the same.
        for (int i = 0; i < g->count(); ++i) {
            int r, c, rs, cs;
            g->getItemPosition(i, &r, &c, &rs, &cs);
            // A grid has no single direction, so a spacer in it is judged by its width.
            QString entry = QStringLiteral("%1,%2:%3").arg(r).arg(c).arg(describeItem(g->itemAt(i), Qt::Horizontal));
            // An item in columns 1 and 2 is written with "+2". A span of several rows is not
            // written, so the picture cannot show it.
            if (cs > 1)
                entry += QStringLiteral("+%1").arg(cs);
            parts << entry;
        }
        return QStringLiteral("G(%1)").arg(parts.join(' '));
    }
    auto box = qobject_cast<QBoxLayout *>(layout);
    // A box layout that runs from right to left counts as horizontal too. A layout that is neither
    // grid nor box leaves the pointer null and is written as V.
    const bool horizontal =
        box && (box->direction() == QBoxLayout::LeftToRight || box->direction() == QBoxLayout::RightToLeft);
    for (int i = 0; i < layout->count(); ++i)
        parts << describeItem(layout->itemAt(i), horizontal ? Qt::Horizontal : Qt::Vertical);
    // Two expanding gaps round a button in a row give "H(~ pushButton ~)".
    return QStringLiteral("%1(%2)").arg(horizontal ? "H" : "V", parts.join(' '));
}

// One expected control. The same object name may occur in several forms, so a control is
// identified by form and name together. A text of "" demands a control that shows an empty text,
// while nullptr demands a kind without text.
struct Control {
    const char *form;    // which form: main, protocol, write, editor, warning
    const char *name;    // object name
    const char *kind;    // class name
    const char *within;  // page object (main form), "frame" for the window frame, "" for dialogs
    const char *text;    // initial text; nullptr for kinds that show none
};

// The table works in two directions: controls() looks up each row in the forms, and
// controlsTableCoversForms() looks up the forms' controls in the table. A control added to a form
// needs a row here. Texts are compared character by character, with leading and trailing spaces.
const Control kControls[] = {
    // window frame
    {"main", "centralwidget", "QWidget", "frame", nullptr},
    {"main", "menubar", "QMenuBar", "frame", nullptr},
    {"main", "tabWidget", "QTabWidget", "frame", nullptr},
    {"main", "label", "QLabel", "frame", "端口号"},
    {"main", "comboBox", "QComboBox", "frame", nullptr},
    {"main", "label_2", "QLabel", "frame", "波特率"},
    {"main", "comboBox_2", "QComboBox", "frame", nullptr},
    {"main", "checkBox", "QCheckBox", "frame", "单线通讯"},
    {"main", "pushButton", "QPushButton", "frame", "打开串口"},
    {"main", "radioButton_5", "QRadioButton", "frame", "中文"},
    {"main", "radioButton_6", "QRadioButton", "frame", "Enlish"},
    {"main", "label_14", "QLabel", "frame", "TX:"},
    {"main", "label_15", "QLabel", "frame", "RX:"},
    // page 0
    {"main", "label_3", "QLabel", "tab", "1： "},
    {"main", "lcdNumber", "QLCDNumber", "tab", nullptr},
    {"main", "label_5", "QLabel", "tab", "2： "},
    {"main", "lcdNumber_2", "QLCDNumber", "tab", nullptr},
    {"main", "label_6", "QLabel", "tab", "3： "},
    {"main", "lcdNumber_3", "QLCDNumber", "tab", nullptr},
    {"main", "label_7", "QLabel", "tab", "4： "},
    {"main", "lcdNumber_4", "QLCDNumber", "tab", nullptr},
    {"main", "groupBox_2", "QGroupBox", "tab", "数据"},
    {"main", "textEdit", "QTextEdit", "tab", ""},
    {"main", "pushButton_2", "QPushButton", "tab", "设置"},
    {"main", "checkBox_2", "QCheckBox", "tab", "保存数据"},
    {"main", "pushButton_34", "QPushButton", "tab", "清除接收"},
    // page 1
    {"main", "label_9", "QLabel", "tab_2", "型号"},
    {"main", "comboBox_3", "QComboBox", "tab_2", nullptr},
    {"main", "label_4", "QLabel", "tab_2", "从机地址"},
    {"main", "lineEdit", "QLineEdit", "tab_2", "1"},
    {"main", "label_8", "QLabel", "tab_2", "超时ms"},
    {"main", "lineEdit_2", "QLineEdit", "tab_2", "500"},
    {"main", "tableWidget", "QTableWidget", "tab_2", nullptr},
    {"main", "groupBox_3", "QGroupBox", "tab_2", "数据"},
    {"main", "textEdit_2", "QTextEdit", "tab_2", ""},
    {"main", "checkBox_30", "QCheckBox", "tab_2", "保存数据"},
    {"main", "pushButton_35", "QPushButton", "tab_2", "清除接收"},
    // page 2
    {"main", "groupBox", "QGroupBox", "tab_3", "开关量"},
    {"main", "label_10", "QLabel", "tab_3", "门限值mm"},
    {"main", "lineEdit_3", "QLineEdit", "tab_3", "1000"},
    {"main", "pushButton_3", "QPushButton", "tab_3", "设置"},
    {"main", "label_13", "QLabel", "tab_3", "输出极性"},
    {"main", "comboBox_4", "QComboBox", "tab_3", nullptr},
    {"main", "pushButton_4", "QPushButton", "tab_3", "设置"},
    {"main", "label_11", "QLabel", "tab_3", "状态:"},
    {"main", "label_12", "QLabel", "tab_3", ""},
    {"main", "groupBox_13", "QGroupBox", "tab_3", "调频模式"},
    {"main", "layoutWidget", "QWidget", "tab_3", nullptr},
    {"main", "radioButton_7", "QRadioButton", "tab_3", "自动选频"},
    {"main", "radioButton_8", "QRadioButton", "tab_3", "手动选频"},
    {"main", "label_46", "QLabel", "tab_3", "3.00M"},
    {"main", "spinBox", "QSpinBox", "tab_3", nullptr},
    {"main", "radioButton_9", "QRadioButton", "tab_3", "恢复默认"},
    {"main", "label_47", "QLabel", "tab_3", "状态显示：选频成功"},
    {"main", "pushButton_32", "QPushButton", "tab_3", "确定"},
    {"main", "pushButton_33", "QPushButton", "tab_3", "查询频率"},
    // page 3
    {"main", "groupBox_4", "QGroupBox", "tab_4", "接收"},
    {"main", "textEdit_3", "QTextEdit", "tab_4", ""},
    {"main", "pushButton_6", "QPushButton", "tab_4", "清空接收区"},
    {"main", "checkBox_3", "QCheckBox", "tab_4", "HEX显示"},
    {"main", "checkBox_26", "QCheckBox", "tab_4", "保存数据"},
    {"main", "checkBox_29", "QCheckBox", "tab_4", "接收到停止"},
    {"main", "lineEdit_27", "QLineEdit", "tab_4", "12345678"},
    {"main", "groupBox_5", "QGroupBox", "tab_4", "发送"},
    {"main", "textEdit_4", "QTextEdit", "tab_4", ""},
    {"main", "pushButton_5", "QPushButton", "tab_4", "发送"},
    {"main", "checkBox_4", "QCheckBox", "tab_4", "HEX发送"},
    {"main", "checkBox_5", "QCheckBox", "tab_4", "定时发送"},
    {"main", "lineEdit_4", "QLineEdit", "tab_4", "100"},
    {"main", "label_16", "QLabel", "tab_4", "ms"},
    {"main", "pushButton_26", "QPushButton", "tab_4", "清空发送区"},
    {"main", "checkBox_25", "QCheckBox", "tab_4", "末尾加校验"},
    {"main", "comboBox_5", "QComboBox", "tab_4", nullptr},
    {"main", "groupBox_6", "QGroupBox", "tab_4", "快捷指令"},
    {"main", "label_17", "QLabel", "tab_4", "    发送"},
    {"main", "label_18", "QLabel", "tab_4", "          指令"},
    {"main", "label_19", "QLabel", "tab_4", "HEX"},
    // page 4
    {"main", "groupBox_10", "QGroupBox", "tab_5", ""},
    {"main", "groupBox_9", "QGroupBox", "tab_5", "参数设置"},
    {"main", "label_27", "QLabel", "tab_5", "下载地址"},
    {"main", "lineEdit_26", "QLineEdit", "tab_5", "255"},
    {"main", "label_28", "QLabel", "tab_5", "数据长度"},
    {"main", "comboBox_6", "QComboBox", "tab_5", nullptr},
    {"main", "groupBox_7", "QGroupBox", "tab_5", "固件升级"},
    {"main", "layoutWidget1", "QWidget", "tab_5", nullptr},
    {"main", "lineEdit_24", "QLineEdit", "tab_5", ""},
    {"main", "pushButton_29", "QPushButton", "tab_5", "选择文件"},
    {"main", "progressBar", "QProgressBar", "tab_5", nullptr},
    {"main", "label_21", "QLabel", "tab_5", "默认"},
    {"main", "label_22", "QLabel", "tab_5", "中"},
    {"main", "label_23", "QLabel", "tab_5", "高"},
    {"main", "label_20", "QLabel", "tab_5", "烧录速度"},
    {"main", "horizontalSlider", "QSlider", "tab_5", nullptr},
    {"main", "checkBox_28", "QCheckBox", "tab_5", "调速"},
    {"main", "layoutWidget2", "QWidget", "tab_5", nullptr},
    {"main", "radioButton", "QRadioButton", "tab_5", "续存"},
    {"main", "pushButton_28", "QPushButton", "tab_5", "下载"},
    {"main", "label_24", "QLabel", "tab_5", "状态显示"},
    {"main", "groupBox_8", "QGroupBox", "tab_5", "传感器信息"},
    {"main", "pushButton_30", "QPushButton", "tab_5", "查询"},
    {"main", "label_25", "QLabel", "tab_5", "软件版本："},
    {"main", "label_26", "QLabel", "tab_5", ""},
    {"main", "label_29", "QLabel", "tab_5", "烧录耗时："},
    // page 5
    {"main", "label_38", "QLabel", "tab_6", "型号："},
    {"main", "label_39", "QLabel", "tab_6", "硬件版本："},
    {"main", "label_40", "QLabel", "tab_6", "固件版本："},
    {"main", "label_30", "QLabel", "tab_6", "回波时间："},
    {"main", "lineEdit_28", "QLineEdit", "tab_6", ""},
    {"main", "label_33", "QLabel", "tab_6", "信号质量："},
    {"main", "lineEdit_31", "QLineEdit", "tab_6", ""},
    {"main", "label_34", "QLabel", "tab_6", "盲区："},
    {"main", "lineEdit_32", "QLineEdit", "tab_6", ""},
    {"main", "label_35", "QLabel", "tab_6", "底噪："},
    {"main", "lineEdit_33", "QLineEdit", "tab_6", ""},
    {"main", "label_31", "QLabel", "tab_6", "回波距离："},
    {"main", "lineEdit_29", "QLineEdit", "tab_6", ""},
    {"main", "label_36", "QLabel", "tab_6", "回波个数："},
    {"main", "lineEdit_34", "QLineEdit", "tab_6", ""},
    {"main", "label_32", "QLabel", "tab_6", "增益："},
    {"main", "lineEdit_30", "QLineEdit", "tab_6", ""},
    {"main", "label_37", "QLabel", "tab_6", "温度："},
    {"main", "lineEdit_35", "QLineEdit", "tab_6", ""},
    {"main", "groupBox_11", "QGroupBox", "tab_6", ""},
    {"main", "label_42", "QLabel", "tab_6", "[DIV: 200us 100mv]  "},
    {"main", "label_41", "QLabel", "tab_6", "起始时间："},
    {"main", "radioButton_2", "QRadioButton", "tab_6", "智能"},
    {"main", "radioButton_3", "QRadioButton", "tab_6", "压缩"},
    {"main", "radioButton_4", "QRadioButton", "tab_6", "最大化"},
    {"main", "toolButton", "QToolButton", "tab_6", "上一页"},
    {"main", "horizontalSlider_2", "QSlider", "tab_6", nullptr},
    {"main", "toolButton_2", "QToolButton", "tab_6", "下一页"},
    // page 6
    {"main", "groupBox_12", "QGroupBox", "tab_7", ""},
    {"main", "layoutWidget3", "QWidget", "tab_7", nullptr},
    {"main", "label_43", "QLabel", "tab_7", "请输入密码："},
    {"main", "lineEdit_36", "QLineEdit", "tab_7", ""},
    {"main", "label_44", "QLabel", "tab_7", "输入正确密码，进入开发模式"},
    {"main", "pushButton_31", "QPushButton", "tab_7", "确定"},
    // protocol dialog
    {"protocol", "label", "QLabel", "", "通讯协议"},
    {"protocol", "comboBox", "QComboBox", "", nullptr},
    {"protocol", "label_3", "QLabel", "", "模组地址"},
    {"protocol", "lineEdit_2", "QLineEdit", "", "1"},
    {"protocol", "label_2", "QLabel", "", "触发周期ms"},
    {"protocol", "lineEdit", "QLineEdit", "", "500"},
    {"protocol", "pushButton", "QPushButton", "", "确定"},
    {"protocol", "pushButton_2", "QPushButton", "", "取消"},
    // register write dialog
    {"write", "label", "QLabel", "", "值"},
    {"write", "lineEdit", "QLineEdit", "", ""},
    {"write", "label_2", "QLabel", "", "状态："},
    {"write", "label_3", "QLabel", "", ""},
    {"write", "pushButton", "QPushButton", "", "发送"},
    // model editor
    {"editor", "label", "QLabel", "", "寄存器数"},
    {"editor", "lineEdit", "QLineEdit", "", "3"},
    {"editor", "pushButton_2", "QPushButton", "", "+"},
    {"editor", "pushButton", "QPushButton", "", "-"},
    {"editor", "pushButton_5", "QPushButton", "", "确定"},
    {"editor", "tableWidget", "QTableWidget", "", nullptr},
    {"editor", "label_2", "QLabel", "", "保存名称"},
    {"editor", "lineEdit_2", "QLineEdit", "", ""},
    {"editor", "pushButton_3", "QPushButton", "", "保存"},
    {"editor", "pushButton_4", "QPushButton", "", "取消"},
    // port warning dialog
    {"warning", "layoutWidget", "QWidget", "", nullptr},
    {"warning", "label", "QLabel", "", "无法打开串口"},
    {"warning", "pushButton", "QPushButton", "", "确定"},
};

}  // namespace

// The five forms are set up once and shared by the tests in this class. A test that changes a
// control must put it back, as ranges() does, or use a window of its own, as the radio button
// tests do. No window is shown, so sizes and positions are those the forms set.
class TestForms : public QObject {
    Q_OBJECT

private:
    // The windows own the controls inside them. The Ui_ members below hold plain pointers to these
    // controls, so they are usable only after initTestCase() and as long as the windows live.
    QMainWindow main_;
    QDialog protocol_, write_, editor_, warning_;
    Ui_monitorWindow ui_;
    Ui_xieyiyset protocolUi_;
    Ui_Dialogmodbus writeUi_;
    Ui_mb_list_Dialog editorUi_;
    Ui_Dialog warningUi_;

    // Turns the form name used in the test tables into the window. An unknown name gives null,
    // which only() passes on instead of searching.
    QWidget *form(const QString &which)
    {
        if (which == "main")
            return &main_;
        if (which == "protocol")
            return &protocol_;
        if (which == "write")
            return &write_;
        if (which == "editor")
            return &editor_;
        if (which == "warning")
            return &warning_;
        return nullptr;
    }

    // The one child of a form with this object name (fails on none or several).
    QWidget *only(const QString &which, const QString &name)
    {
        // The search starts at one form, because names such as label and pushButton occur in
        // several of them.
        QWidget *root = form(which);
        if (!root)
            return nullptr;
        // The search goes through all levels below the form, so a control is found inside group
        // boxes and pages too. The form itself is not among the results.
        const auto found = root->findChildren<QWidget *>(name);
        return found.size() == 1 ? found.first() : nullptr;
    }

private slots:
    // Runs before the other tests. Nothing beyond setupUi() is called, so what they see comes from
    // the forms and not from the program's constructors.
    void initTestCase()
    {
        ui_.setupUi(&main_);
        protocolUi_.setupUi(&protocol_);
        writeUi_.setupUi(&write_);
        editorUi_.setupUi(&editor_);
        warningUi_.setupUi(&warning_);
    }

    // ---------------------------------------------------------------- forms
    void formWindows_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("size");
        // The size is the one the form asks for. The window's own layout has not been run by
        // showing it, so a larger system font does not change the number.
        QTest::newRow("main") << "main"
                              << "monitorWindow"
                              << "MainWindow" << QSize(895, 809);
        QTest::newRow("protocol") << "protocol"
                                  << "xieyiyset"
                                  << "设置" << QSize(240, 140);
        QTest::newRow("write") << "write"
                               << "Dialogmodbus"
                               << "发送" << QSize(240, 170);
        QTest::newRow("editor") << "editor"
                                << "mb_list_Dialog"
                                << "添加型号" << QSize(347, 381);
        QTest::newRow("warning") << "warning"
                                 << "Dialog"
                                 << "异常" << QSize(220, 151);
    }
    void formWindows()
    {
        QFETCH(QString, which);
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(QSize, size);
        QWidget *w = form(which);
        // A row with an unknown form name stops here and does not reach the null pointer.
        QVERIFY(w);
        QCOMPARE(w->objectName(), name);
        QCOMPARE(w->windowTitle(), title);
        QCOMPARE(w->size(), size);
    }

    void mainWindowFrame()
    {
        // Both directions are Fixed, so the size hint alone governs the window's size wherever its
        // policy is consulted.
        QCOMPARE(main_.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(main_.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(main_.centralWidget(), ui_.centralwidget);
        QCOMPARE(main_.menuBar(), ui_.menubar);
        // The menu bar has the full 895 pixels of the window's width in the form. A change of the
        // window's width in formWindows_data() concerns this line as well.
        QCOMPARE(ui_.menubar->geometry(), QRect(0, 0, 895, 23));
        // The bar holds no menus, yet it takes part in the frame and is listed among the controls.
        QVERIFY(ui_.menubar->actions().isEmpty());
    }

    void warningDialogFont()
    {
        // family() returns the name that was asked for, so this holds even on a system where the
        // font is not installed.
        QCOMPARE(warning_.font().family(), QStringLiteral("Aharoni"));
        // The attribute tells a font set on the dialog itself from one inherited from the
        // application.
        QVERIFY(warning_.testAttribute(Qt::WA_SetFont));
        // The mask drops the vertical part of the alignment, which is not under test here.
        QCOMPARE(warningUi_.label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    }

    // ------------------------------------------------ name -> kind -> text
    void controls_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("within");
        QTest::addColumn<QVariant>("text");
        for (const Control &c : kControls) {
            // A null text becomes an invalid QVariant and "" a valid empty one. The difference has
            // to survive the way through the data table, because controls() checks it.
            const QVariant text = c.text ? QVariant(QString::fromUtf8(c.text)) : QVariant();
            // The row is named after form and control, such as "main/label_3", so a failure names
            // the control directly.
            QTest::newRow(qPrintable(QStringLiteral("%1/%2").arg(c.form, c.name)))
                << QString(c.form) << QString(c.name) << QString(c.kind) << QString(c.within) << text;
        }
    }
    void controls()
    {
        QFETCH(QString, which);
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, within);
        QFETCH(QVariant, text);
        // The result is null if the name is missing and also if it occurs twice, hence the wording
        // of the message below.
        QWidget *w = only(which, name);
        QVERIFY2(w, "missing or not unique");
        // The class name must match exactly. A widget of a derived class would fail, although it
        // could be used in the same way.
        QCOMPARE(QString(w->metaObject()->className()), kind);
        const QVariant shown = textOf(w);
        // Checked before the texts, so a kind without text cannot pass as one with an empty text.
        QCOMPARE(shown.isValid(), text.isValid());
        if (text.isValid())
            QCOMPARE(shown.toString(), text.toString());
        // A frame control lies in the main window but outside the pages. The tab widget belongs to
        // the frame itself, so it is let through by name.
        if (within == "frame") {
            QVERIFY(w == ui_.tabWidget || !ui_.tabWidget->isAncestorOf(w));
            QVERIFY(main_.isAncestorOf(w));
        } else if (!within.isEmpty()) {
            // The remaining rows name a page. The page is looked up like any control and must hold
            // the control at some depth, not necessarily as its direct parent. For dialogs the
            // column is empty and the check is skipped.
            QWidget *page = only("main", within);
            QVERIFY(page);
            QVERIFY2(page->isAncestorOf(w), "on the wrong page");
        }
    }

    // Every control that the rest of the program uses has a row above.
    void controlsTableCoversForms()
    {
        // The kinds that must be listed. Plain containers, the menu bar and the tab widget are
        // left out, so a new one of those needs no row.
        static const QSet<QString> kinds = {"QLabel",    "QPushButton", "QCheckBox",    "QRadioButton", "QLineEdit",
                                            "QComboBox", "QTextEdit",   "QGroupBox",    "QLCDNumber",   "QTableWidget",
                                            "QSpinBox",  "QSlider",     "QProgressBar", "QToolButton"};
        // Form and name are joined with a slash, the same key that is built from the widgets found
        // below.
        QSet<QString> listed;
        for (const Control &c : kControls)
            listed.insert(QStringLiteral("%1/%2").arg(c.form, c.name));
        for (const char *which : {"main", "protocol", "write", "editor", "warning"}) {
            for (QWidget *w : form(which)->findChildren<QWidget *>()) {
                // Form controls are named kind_N; the toolkit's inner widgets are not.
                static const QRegularExpression formName("^[a-z][A-Za-z]*(_[0-9]+)?$");
                // A name such as label_12 matches the pattern. Qt's inner names such as
                // qt_scrollarea_viewport do not, because digits alone may follow the underscore,
                // and an unnamed widget does not match either.
                if (!kinds.contains(w->metaObject()->className()) || !formName.match(w->objectName()).hasMatch())
                    continue;
                if (QString(which) == "main" && ui_.groupBox_6->isAncestorOf(w))
                    continue;  // the quick-command rows have their own test
                // The message gives the key of the missing row, since this test has no data rows
                // that would name the control.
                QVERIFY2(listed.contains(QStringLiteral("%1/%2").arg(which, w->objectName())),
                         qPrintable(QStringLiteral("unlisted %1/%2").arg(which, w->objectName())));
            }
        }
    }

    // ------------------------------------------------------------- tabs
    void tabPages_data()
    {
        // The order of the pages is a rule of its own: the index is what selects a page, so
        // inserting one in the middle would shift those after it.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("title");
        QTest::newRow("0") << 0 << "tab"
                           << "测量值";
        QTest::newRow("1") << 1 << "tab_2"
                           << "modbus协议";
        QTest::newRow("2") << 2 << "tab_3"
                           << "参数设置";
        QTest::newRow("3") << 3 << "tab_4"
                           << "串口助手";
        QTest::newRow("4") << 4 << "tab_5"
                           << "固件升级";
        QTest::newRow("5") << 5 << "tab_6"
                           << "波形显示";
        QTest::newRow("6") << 6 << "tab_7"
                           << "开发模式";
    }
    void tabPages()
    {
        QFETCH(int, index);
        QFETCH(QString, page);
        QFETCH(QString, title);
        // With 7 pages expected and a row for each of 0 to 6, an added page fails here even though
        // it has no row.
        QCOMPARE(ui_.tabWidget->count(), 7);
        // widget() gives null for an index out of range, so this comes before the name is read.
        QVERIFY(ui_.tabWidget->widget(index));
        QCOMPARE(ui_.tabWidget->widget(index)->objectName(), page);
        QCOMPARE(ui_.tabWidget->tabText(index), title);
    }
    void formSelectsPageOne()
    {
        // The page index starts at 0, so this is the second page, tab_2. It is the choice of the
        // form alone.
        QCOMPARE(ui_.tabWidget->currentIndex(), 1);
        QCOMPARE(ui_.tabWidget->currentWidget(), ui_.tab_2);
    }

    // ------------------------------------------------------------ sizes
    void sizes_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QSize>("maximum");
        // For a control whose size cannot change: minimum and maximum are the same.
        auto fixed = [](const char *which, const char *name, int w, int h) {
            QTest::newRow(qPrintable(QStringLiteral("%1/%2").arg(which, name)))
                << QString(which) << QString(name) << QSize(w, h) << QSize(w, h);
        };
        // For a control that may grow. The first size is its minimum and the second its maximum,
        // each as width and height.
        auto range = [](const char *which, const char *name, QSize lo, QSize hi) {
            QTest::newRow(qPrintable(QStringLiteral("%1/%2").arg(which, name)))
                << QString(which) << QString(name) << lo << hi;
        };
        // These are Qt's defaults. A row with none as its minimum and unbounded as its maximum
        // checks that the form sets no limits for the control.
        const QSize none(0, 0), unbounded(kMax, kMax);
        // frame
        // Captions grow with a larger font: at most their fixed width, never cut in height.
        range("main", "label", QSize(41, 16), unbounded);
        // The selector may grow from 69 to 160 pixels in width while its height stays at 22.
        // sizePolicies() checks that it follows its contents within these bounds.
        range("main", "comboBox", QSize(69, 22), QSize(160, 22));
        range("main", "label_2", QSize(51, 16), QSize(100, kMax));
        fixed("main", "comboBox_2", 91, 22);
        range("main", "pushButton", QSize(75, 23), QSize(kMax, 23));
        range("main", "label_14", QSize(111, 16), unbounded);
        range("main", "label_15", QSize(111, 16), unbounded);
        // page 0
        for (const char *n : {"label_3", "label_5", "label_6", "label_7"})
            fixed("main", n, 41, 131);
        for (const char *n : {"lcdNumber", "lcdNumber_2", "lcdNumber_3", "lcdNumber_4"})
            fixed("main", n, 431, 151);
        fixed("main", "pushButton_2", 75, 23);
        // page 1
        range("main", "label_9", QSize(24, 23), QSize(kMax, 23));
        range("main", "comboBox_3", QSize(100, 20), QSize(200, 20));
        range("main", "label_4", QSize(54, 16), unbounded);
        fixed("main", "lineEdit", 61, 20);
        range("main", "label_8", QSize(40, 16), unbounded);
        fixed("main", "lineEdit_2", 61, 20);
        // The table may not get narrower than 321 pixels, but its height has no lower bound.
        range("main", "tableWidget", QSize(321, 0), unbounded);
        // page 2
        range("main", "label_12", QSize(231, 16), unbounded);
        // page 3
        range("main", "groupBox_5", QSize(417, 211), QSize(kMax, 211));
        fixed("main", "pushButton_5", 75, 23);
        fixed("main", "lineEdit_4", 61, 20);
        range("main", "label_16", QSize(21, 16), unbounded);
        range("main", "comboBox_5", QSize(69, 0), unbounded);
        range("main", "groupBox_6", QSize(299, 0), QSize(600, kMax));
        // page 4
        range("main", "groupBox_10", QSize(581, 441), unbounded);
        // The parameter and information rows grow with the font's height (a larger system font).
        range("main", "groupBox_9", QSize(561, 51), QSize(561, kMax));
        range("main", "label_27", QSize(48, 23), unbounded);
        range("main", "lineEdit_26", QSize(31, 20), QSize(31, kMax));
        range("main", "label_28", QSize(48, 23), QSize(100, kMax));
        range("main", "comboBox_6", QSize(51, 20), unbounded);
        // At least the room of its placed controls (the status line ends at 253), which the
        // growing rows above and below would otherwise take.
        range("main", "groupBox_7", QSize(561, 253), QSize(561, 321));
        range("main", "lineEdit_24", QSize(430, 20), QSize(kMax, 20));
        // The button's 82 pixels and the 430 of the line edit beside it make 512, which fits the
        // 527 pixels of layoutWidget1 with 15 left for the spacing.
        fixed("main", "pushButton_29", 82, 23);
        range("main", "progressBar", QSize(525, 20), QSize(kMax, 20));
        range("main", "label_21", QSize(32, 12), unbounded);
        range("main", "label_22", QSize(30, 12), unbounded);
        range("main", "label_23", QSize(30, 12), unbounded);
        range("main", "label_20", QSize(54, 16), unbounded);
        // The slider is placed absolutely, and its geometry in placements_data() has the same 261
        // by 19. The two rows have to be changed together.
        fixed("main", "horizontalSlider", 261, 19);
        range("main", "checkBox_28", QSize(51, 16), unbounded);
        // The 98 pixels here and the 75 of pushButton_28 make 173. Their container layoutWidget2
        // is 181 wide, so 8 pixels are left for the gap.
        fixed("main", "radioButton", 98, 20);
        fixed("main", "pushButton_28", 75, 23);
        // The status line is placed at its maximum width of 541 in placements_data(), and it may
        // shrink to 370 before it stops.
        range("main", "label_24", QSize(370, 23), QSize(541, 23));
        range("main", "groupBox_8", QSize(561, 57), QSize(561, kMax));
        // Here only the width has an upper limit. The height is free to follow the font, like the
        // group box round the button.
        range("main", "pushButton_30", none, QSize(75, kMax));
        range("main", "label_26", QSize(282, 23), unbounded);
        range("main", "label_29", none, QSize(551, 20));
        // page 5
        range("main", "label_38", QSize(161, 16), QSize(161, kMax));
        range("main", "label_39", QSize(161, 16), QSize(161, kMax));
        range("main", "label_40", QSize(294, 16), QSize(294, kMax));
        // Captions of the two rows: one minimum per column, so the fields line up.
        for (const char *n : {"label_30", "label_31"})
            range("main", n, QSize(72, 20), QSize(kMax, 20));
        for (const char *n : {"label_33", "label_36"})
            range("main", n, QSize(68, 20), QSize(kMax, 20));
        for (const char *n : {"label_34", "label_32"})
            range("main", n, QSize(60, 20), QSize(kMax, 20));
        for (const char *n : {"label_35", "label_37"})
            range("main", n, QSize(40, 20), QSize(kMax, 20));
        // The eight value fields have one fixed size. Together with the caption widths above, this
        // keeps the two rows of the page in line.
        for (const char *n : {"lineEdit_28", "lineEdit_31", "lineEdit_32", "lineEdit_33", "lineEdit_29", "lineEdit_34",
                              "lineEdit_30", "lineEdit_35"})
            fixed("main", n, 91, 20);
        range("main", "groupBox_11", QSize(521, 521), unbounded);
        // The scale and the start time take the width of their text; the slider gives way.
        range("main", "label_42", none, unbounded);
        range("main", "label_41", none, unbounded);
        // The slider may shrink to 100 and grow to 170 pixels, so it is the part of its row that
        // adapts to the width of the texts.
        range("main", "horizontalSlider_2", QSize(100, 0), QSize(170, kMax));
        // page 6
        range("main", "groupBox_12", QSize(451, 251), unbounded);
        range("main", "lineEdit_36", QSize(171, 0), unbounded);
        range("main", "label_44", QSize(251, 0), unbounded);
        // port warning dialog
        fixed("warning", "pushButton", 71, 23);
    }
    // Reads the limits set on the widget, not its current size, so the result does not depend on
    // fonts or on a layout having been run.
    void sizes()
    {
        QFETCH(QString, which);
        QFETCH(QString, name);
        QFETCH(QSize, minimum);
        QFETCH(QSize, maximum);
        QWidget *w = only(which, name);
        QVERIFY(w);
        QCOMPARE(w->minimumSize(), minimum);
        QCOMPARE(w->maximumSize(), maximum);
    }

    void sizePolicies()
    {
        // The table takes spare room in both directions. Its minimum width in sizes_data() is
        // where it starts from.
        QCOMPARE(ui_.tableWidget->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(ui_.tableWidget->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        // The status line keeps its size hint in both directions, although it sits in a group box
        // that can get taller.
        QCOMPARE(ui_.label_24->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(ui_.label_24->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(ui_.lineEdit_24->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        // Texts that vary get the room they need: the status line takes the rest of its
        // row, the port selector follows the device names, the write status wraps.
        QCOMPARE(ui_.label_12->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(ui_.comboBox->sizeAdjustPolicy(), QComboBox::AdjustToContents);
        QCOMPARE(ui_.comboBox_3->sizeAdjustPolicy(), QComboBox::AdjustToContents);
        // The tab titles never scroll: with a larger font the window widens to hold them.
        QVERIFY(!ui_.tabWidget->usesScrollButtons());
        // A long message breaks into lines and does not push the small dialog wider.
        QVERIFY(writeUi_.label_3->wordWrap());
    }

    // ------------------------------------------------- absolute placement
    void placements_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        // The numbers are x, y, width and height, counted from the corner of the named parent and
        // not of the window.
        auto at = [](const char *which, const char *name, const char *parent, int x, int y, int w, int h) {
            QTest::newRow(qPrintable(QStringLiteral("%1/%2").arg(which, name)))
                << QString(which) << QString(name) << QString(parent) << QRect(x, y, w, h);
        };
        at("main", "groupBox", "tab_3", 20, 30, 380, 130);
        at("main", "groupBox_13", "tab_3", 20, 180, 400, 211);
        // layoutWidget is a bare container: it is placed by hand at 40,30 in the group box, and a
        // layout of its own arranges what is inside. layouts_data() has the matching picture.
        at("main", "layoutWidget", "groupBox_13", 40, 30, 280, 78);
        at("main", "label_47", "groupBox_13", 40, 112, 350, 20);
        at("main", "pushButton_32", "groupBox_13", 30, 150, 75, 23);
        at("main", "pushButton_33", "groupBox_13", 120, 150, 90, 23);
        // The 581 by 441 pixels are also the minimum of this box in sizes_data(), so it starts at
        // its smallest size.
        at("main", "groupBox_10", "tab_5", 10, 20, 581, 441);
        at("main", "layoutWidget1", "groupBox_7", 12, 30, 527, 53);
        // This caption and the next two lie on one line above the slider: they end at 116 + 20 =
        // 136, and the slider begins at 146.
        at("main", "label_21", "groupBox_7", 61, 116, 60, 20);
        at("main", "label_22", "groupBox_7", 194, 116, 60, 20);
        at("main", "label_23", "groupBox_7", 320, 116, 60, 20);
        at("main", "label_20", "groupBox_7", 8, 145, 62, 20);
        at("main", "horizontalSlider", "groupBox_7", 71, 146, 261, 19);
        at("main", "checkBox_28", "groupBox_7", 350, 148, 110, 20);
        at("main", "layoutWidget2", "groupBox_7", 353, 200, 181, 25);
        // The line ends at 230 + 23 = 253, which is the minimum height of groupBox_7 in
        // sizes_data(). Moving it down calls for a larger minimum there, or the box could cut it
        // off.
        at("main", "label_24", "groupBox_7", 10, 230, 541, 23);
        at("main", "groupBox_12", "tab_7", 190, 170, 451, 251);
        at("main", "layoutWidget3", "groupBox_12", 80, 100, 290, 48);
        at("main", "pushButton_31", "groupBox_12", 170, 150, 75, 23);
        // The parent is the warning dialog itself, whose object name is Dialog. The container
        // spans its full width of 220 pixels, so the centred rows are centred in the dialog.
        at("warning", "layoutWidget", "Dialog", 0, 50, 220, 78);
    }
    void placements()
    {
        QFETCH(QString, which);
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QWidget *w = only(which, name);
        QVERIFY(w);
        // The parent is used three times below, so a widget without one has to stop the test here.
        QVERIFY(w->parentWidget());
        QCOMPARE(w->parentWidget()->objectName(), parent);
        QVERIFY2(!w->parentWidget()->layout(), "placed absolutely, so the parent has no layout");
        // Qt keeps a geometry within the widget's minimum and maximum. A change in sizes_data()
        // can therefore alter the rectangle seen here without the placement having moved.
        QCOMPARE(w->geometry(), geometry);
    }

    // ------------------------------------------------------------ layouts
    void layouts_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("picture");
        // The owner is the widget whose layout is described. The picture follows the notation of
        // describe().
        auto row = [](const char *which, const char *owner, const char *picture) {
            QTest::newRow(qPrintable(QStringLiteral("%1/%2").arg(which, owner)))
                << QString(which) << QString(owner) << QString(picture);
        };
        // "|28|" keeps a fixed distance before the button that opens the port, and "~" pushes the
        // two language buttons to the right edge.
        row("main", "centralwidget",
            "V(H(label comboBox label_2 comboBox_2 checkBox |28| pushButton ~ radioButton_5 radioButton_6) "
            "tabWidget H(label_14 label_15 ~))");
        // The page has two columns. The left one stacks four rows of caption and number, and the
        // "~" at its end keeps them at the top.
        row("main", "tab",
            "H(V(H(label_3 lcdNumber) H(label_5 lcdNumber_2) H(label_6 lcdNumber_3) H(label_7 lcdNumber_4) ~) "
            "V(groupBox_2 H(~ pushButton_2 checkBox_2 pushButton_34 ~)))");
        row("main", "groupBox_2", "V(textEdit)");
        row("main", "tab_2",
            "V(H(label_9 comboBox_3 label_4 lineEdit label_8 lineEdit_2 ~) H(tableWidget groupBox_3))");
        row("main", "groupBox_3", "V(textEdit_2 H(checkBox_30 pushButton_35 ~))");
        // "none" is a demand too: the group boxes of this page are placed by hand, and
        // placements() fails if their parent gets a layout.
        row("main", "tab_3", "none");
        // lineEdit_3 covers columns 1 and 2, written "+2", above the combo box and the gap of the
        // next row. The last row is one nested layout across all 4 columns.
        row("main", "groupBox",
            "G(0,0:label_10 0,1:lineEdit_3+2 0,3:pushButton_3 1,0:label_13 1,1:comboBox_4 1,2:~ "
            "1,3:pushButton_4 2,0:H(label_11 label_12)+4)");
        row("main", "groupBox_13", "none");
        row("main", "layoutWidget", "V(radioButton_7 H(radioButton_8 label_46 spinBox ~) radioButton_9)");
        row("main", "tab_4", "H(V(groupBox_4 groupBox_5) groupBox_6)");
        row("main", "groupBox_4", "V(textEdit_3 H(pushButton_6 checkBox_3 checkBox_26 checkBox_29 lineEdit_27))");
        row("main", "groupBox_5",
            "V(textEdit_4 H(pushButton_5 checkBox_4 checkBox_5 lineEdit_4 label_16 pushButton_26 ~) "
            "H(checkBox_25 comboBox_5 ~))");
        row("main", "tab_5", "none");
        // Four parts stacked without gaps written between them. groupBox_7 in the middle has no
        // layout of its own, so its minimum height protects its contents.
        row("main", "groupBox_10", "V(groupBox_9 groupBox_7 groupBox_8 label_29)");
        row("main", "groupBox_9", "H(label_27 lineEdit_26 ~ label_28 comboBox_6 ~)");
        row("main", "groupBox_7", "none");
        row("main", "layoutWidget1", "V(H(lineEdit_24 pushButton_29) progressBar)");
        row("main", "layoutWidget2", "H(radioButton pushButton_28)");
        row("main", "groupBox_8", "G(0,0:pushButton_30 0,1:label_25 0,2:label_26)");
        // The second and third rows hold four pairs of caption and field each and end in an
        // expanding gap, so the pairs stay at the left.
        row("main", "tab_6",
            "V(H(label_38 label_39 label_40 ~) "
            "H(label_30 lineEdit_28 label_33 lineEdit_31 label_34 lineEdit_32 label_35 lineEdit_33 ~) "
            "H(label_31 lineEdit_29 label_36 lineEdit_34 label_32 lineEdit_30 label_37 lineEdit_35 ~) "
            "groupBox_11 "
            "H(label_42 label_41 ~ radioButton_2 radioButton_3 radioButton_4 toolButton horizontalSlider_2 "
            "toolButton_2 ~))");
        row("main", "groupBox_11", "none");
        row("main", "tab_7", "none");
        row("main", "groupBox_12", "none");
        row("main", "layoutWidget3", "V(H(label_43 lineEdit_36) label_44)");
        row("warning", "Dialog", "none");
        // Each row has an expanding gap on both sides, which centres the text and the button.
        row("warning", "layoutWidget", "V(H(~ label ~) ~ H(~ pushButton ~))");
    }
    void layouts()
    {
        QFETCH(QString, which);
        QFETCH(QString, owner);
        QFETCH(QString, picture);
        QWidget *root = form(which);
        // The search of only() leaves out the form itself, so an owner that is the form, as in the
        // row for Dialog, is taken directly.
        QWidget *w = root->objectName() == owner ? root : only(which, owner);
        QVERIFY(w);
        // The comparison covers nesting, order, gaps and column spans in one go. Margins are not
        // in the picture; layoutMargins() looks at those of the container widgets.
        QCOMPARE(describe(w->layout()), picture);
    }

    void layoutMargins()
    {
        // The cast gives the list one common element type, which it needs to be written in braces.
        for (QWidget *w : {static_cast<QWidget *>(ui_.layoutWidget), static_cast<QWidget *>(ui_.layoutWidget1),
                           static_cast<QWidget *>(ui_.layoutWidget2), static_cast<QWidget *>(ui_.layoutWidget3),
                           static_cast<QWidget *>(warningUi_.layoutWidget)}) {
            QVERIFY(w->layout());
            // Without margins the first control starts at the corner where the container is
            // placed, so the coordinates in placements_data() hold for the contents as well.
            QCOMPARE(w->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
        }
    }

    // ------------------------------------------------------- combo boxes
    void comboItems_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("current");
        // An empty list has no current item, and Qt reports that as -1. The port names are not
        // part of the form.
        QTest::newRow("port list") << "main"
                                   << "comboBox" << QStringList() << -1;
        // The form leaves the baud list on its first item; the constructor picks "9600".
        QTest::newRow("baud") << "main"
                              << "comboBox_2" << QStringList{"2400",  "4800",  "9600",  "14400",  "19200", "38400",
                                                             "56000", "57600", "76800", "115200", "128000"}
                              << 0;
        QTest::newRow("model list") << "main"
                                    << "comboBox_3" << QStringList() << -1;
        // The items are compared as ordered lists, so swapping two of them fails, even though the
        // same words would still be offered.
        QTest::newRow("polarity") << "main"
                                  << "comboBox_4" << QStringList{"正输出", "负输出"} << 0;
        QTest::newRow("checksum") << "main"
                                  << "comboBox_5" << QStringList{"ADD8", "ModbusCRC16"} << 0;
        // The first entry is the largest, so the form starts with 1024 selected.
        QTest::newRow("packet length") << "main"
                                       << "comboBox_6" << QStringList{"1024", "512", "256", "128"} << 0;
        QTest::newRow("protocol") << "protocol"
                                  << "comboBox" << QStringList{"自动串口",  "受控串口",   "modbus监控",
                                                               "Orvek协议", "一拖四自动", "一拖四受控"}
                                  << 0;
    }
    void comboItems()
    {
        QFETCH(QString, which);
        QFETCH(QString, name);
        QFETCH(QStringList, items);
        QFETCH(int, current);
        // A missing control or one of another kind gives null here, and the next line turns that
        // into a failure.
        auto box = qobject_cast<QComboBox *>(only(which, name));
        QVERIFY(box);
        QStringList shown;
        for (int i = 0; i < box->count(); ++i)
            shown << box->itemText(i);
        QCOMPARE(shown, items);
        QCOMPARE(box->currentIndex(), current);
        // Users choose from the list and cannot type a value of their own.
        QVERIFY(!box->isEditable());
    }

    // ---------------------------------------------------- register tables
    void registerTable()
    {
        QTableWidget *t = ui_.tableWidget;
        // The size is checked first, so the loops below ask for cells that exist in the table.
        QCOMPARE(t->rowCount(), 3);
        QCOMPARE(t->columnCount(), 3);
        const QStringList headers{"地址", "名称", "值"};
        for (int c = 0; c < 3; ++c) {
            // Qt returns null for a header or cell without an item. Each one is checked before its
            // text is read, so a gap in the form fails the test and does not crash it.
            QVERIFY(t->horizontalHeaderItem(c));
            QCOMPARE(t->horizontalHeaderItem(c)->text(), headers[c]);
        }
        const QStringList address{"100", "101", "200"}, name{"处理值", "实时值", "从机地址"};
        for (int r = 0; r < 3; ++r) {
            QVERIFY(t->verticalHeaderItem(r));
            // The row headers count from 1 while the rows count from 0, so row 0 must show "1".
            QCOMPARE(t->verticalHeaderItem(r)->text(), QString::number(r + 1));
            QVERIFY(t->item(r, 0));
            QCOMPARE(t->item(r, 0)->text(), address[r]);
            QVERIFY(t->item(r, 1));
            QCOMPARE(t->item(r, 1)->text(), name[r]);
            QVERIFY2(!t->item(r, 2), "the value column holds no cell until a value is read");
        }
        // Read-only is the constructor's job, not the form's.
        QVERIFY(t->editTriggers() != QAbstractItemView::NoEditTriggers);
    }

    void editorTable()
    {
        QTableWidget *t = editorUi_.tableWidget;
        QCOMPARE(t->rowCount(), 3);
        QCOMPARE(t->columnCount(), 3);
        const QStringList headers{"寄存器类型", "寄存器地址", "寄存器名称"};
        for (int c = 0; c < 3; ++c) {
            QVERIFY(t->horizontalHeaderItem(c));
            QCOMPARE(t->horizontalHeaderItem(c)->text(), headers[c]);
        }
        // The addresses and names are those of the main window's table in registerTable(), with
        // the access type in front. The value column is missing here because the editor describes
        // registers and does not read them.
        const QList<QStringList> cells{
            {"只读", "100", "处理值"}, {"只读", "101", "实时值"}, {"读写", "200", "从机地址"}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                QVERIFY(t->item(r, c));
                QCOMPARE(t->item(r, c)->text(), cells[r][c]);
            }
        // Cells can be edited in the editor as the form sets it up.
        QVERIFY(t->editTriggers() != QAbstractItemView::NoEditTriggers);
    }

    // ------------------------------------------- ranges, values and states
    void ranges()
    {
        QSlider *speed = ui_.horizontalSlider;
        QCOMPARE(speed->orientation(), Qt::Horizontal);
        QCOMPARE(speed->minimum(), 0);
        // The three positions 0, 1 and 2 stand under three captions, of which the first is the
        // default and matches the starting value.
        QCOMPARE(speed->maximum(), 2);
        QCOMPARE(speed->pageStep(), 1);
        QCOMPARE(speed->value(), 0);
        QCOMPARE(speed->tickPosition(), QSlider::TicksAbove);
        // A value past the end is cut to the maximum, so 3 gives 2 and a fourth position cannot be
        // reached.
        speed->setValue(3);
        QCOMPARE(speed->value(), 2);
        // Puts the shared form back, so tests that run later find the value the form set.
        speed->setValue(0);

        QSlider *position = ui_.horizontalSlider_2;
        QCOMPARE(position->orientation(), Qt::Horizontal);
        QCOMPARE(position->minimum(), 0);
        // From 0 to 99 the slider has 100 positions.
        QCOMPARE(position->maximum(), 99);
        QCOMPARE(position->value(), 0);
        QVERIFY(position->isEnabled());

        QCOMPARE(ui_.spinBox->minimum(), 0);
        // The spin box has the same range as the position slider, but nothing in the form connects
        // the two.
        QCOMPARE(ui_.spinBox->maximum(), 99);
        QCOMPARE(ui_.spinBox->value(), 0);

        QCOMPARE(ui_.progressBar->minimum(), 0);
        QCOMPARE(ui_.progressBar->maximum(), 100);
        // The bar starts at 24 in the form, which has nothing to do with progress made.
        QCOMPARE(ui_.progressBar->value(), 24);

        for (QLCDNumber *lcd : {ui_.lcdNumber, ui_.lcdNumber_2, ui_.lcdNumber_3, ui_.lcdNumber_4}) {
            // Five digits in decimal mode hold whole numbers up to 99999 without a sign.
            QCOMPARE(lcd->digitCount(), 5);
            QCOMPARE(lcd->mode(), QLCDNumber::Dec);
        }
    }

    void checkStates()
    {
        // The two language buttons are not in this list; languageButtonGroup() looks at them. The
        // quick-command boxes are checked in quickCommandRows().
        QList<QAbstractButton *> boxes{ui_.checkBox,      ui_.checkBox_2,    ui_.checkBox_3,    ui_.checkBox_4,
                                       ui_.checkBox_5,    ui_.checkBox_25,   ui_.checkBox_26,   ui_.checkBox_28,
                                       ui_.checkBox_29,   ui_.checkBox_30,   ui_.radioButton,   ui_.radioButton_2,
                                       ui_.radioButton_3, ui_.radioButton_4, ui_.radioButton_7, ui_.radioButton_8,
                                       ui_.radioButton_9};
        for (QAbstractButton *b : boxes) {
            // A button that cannot be checked would pass the next line without proving anything,
            // so this is asked first.
            QVERIFY2(b->isCheckable(), qPrintable(b->objectName()));
            QVERIFY2(!b->isChecked(), qPrintable(b->objectName()));
        }
        // With this direction the button draws its text to the left of the mark.
        QCOMPARE(ui_.radioButton->layoutDirection(), Qt::RightToLeft);
    }

    void fonts()
    {
        // These four captions stand beside the large number displays, so they are the controls
        // with a font of their own.
        const QList<QWidget *> channel{ui_.label_3, ui_.label_5, ui_.label_6, ui_.label_7};
        for (QWidget *w : channel) {
            QVERIFY(w->testAttribute(Qt::WA_SetFont));
            // The name is the one requested. A system without this font draws the captions in
            // another, and the check still holds.
            QCOMPARE(w->font().family(), QStringLiteral("宋体"));
            QCOMPARE(w->font().pointSize(), 31);
        }
        for (QWidget *w : main_.findChildren<QWidget *>()) {
            // The other widgets must inherit their font, so that a larger system font reaches
            // them. The size ranges in sizes_data() leave room for that.
            if (!channel.contains(w))
                QVERIFY2(!w->testAttribute(Qt::WA_SetFont), qPrintable(w->objectName()));
        }
        // A font set on the window itself would pass down to the widgets, and the loop above would
        // not notice it there.
        QVERIFY(!main_.testAttribute(Qt::WA_SetFont));
    }

    // The forms leave validators, read-only and echo modes to the code.
    void noConstructorSettingsInForms()
    {
        for (const char *which : {"main", "protocol", "write", "editor", "warning"}) {
            for (QLineEdit *e : form(which)->findChildren<QLineEdit *>()) {
                // The line edit inside a spin box is made by Qt and gets its settings from the
                // spin box, so it is not judged as a control of the form.
                if (e->parent() && e->parent()->inherits("QAbstractSpinBox"))
                    continue;
                // The form's name is put in front because several forms have a field called
                // lineEdit.
                const QString what = QString(which) + "/" + e->objectName();
                QVERIFY2(!e->validator(), qPrintable(what));
                QVERIFY2(!e->isReadOnly(), qPrintable(what));
                QCOMPARE(e->echoMode(), QLineEdit::Normal);
            }
        }
        // isHidden() asks whether the widget was hidden on purpose. isVisible() would be false
        // here for a visible group too, since the window is never shown.
        QVERIFY(!ui_.groupBox_6->isHidden());
        QVERIFY(ui_.horizontalSlider_2->isEnabled());
        // All pages are visible in the form. Which of them a variant withholds is decided after
        // the form has been set up.
        for (int i = 0; i < ui_.tabWidget->count(); ++i)
            QVERIFY(ui_.tabWidget->isTabVisible(i));
    }

    // ------------------------------------------------------- radio groups
    void languageButtonGroup()
    {
        QVERIFY(ui_.buttonGroup);
        QCOMPARE(ui_.buttonGroup->objectName(), QStringLiteral("buttonGroup"));
        QVERIFY(ui_.buttonGroup->exclusive());
        const auto buttons = ui_.buttonGroup->buttons();
        // Both the number and the members are checked: a third button in the group would be
        // cleared by a language switch.
        QCOMPARE(buttons.size(), 2);
        QVERIFY(buttons.contains(ui_.radioButton_5));
        QVERIFY(buttons.contains(ui_.radioButton_6));
        QCOMPARE(ui_.radioButton_5->group(), ui_.buttonGroup);
        QCOMPARE(ui_.radioButton_6->group(), ui_.buttonGroup);

        // This part changes the buttons, so it uses a window of its own and leaves the shared one
        // as the form made it.
        QMainWindow window;
        Ui_monitorWindow ui;
        ui.setupUi(&window);
        ui.radioButton_5->setChecked(true);
        // Checking the second button must clear the first without any code of the program, and the
        // lines after it prove the same the other way round.
        ui.radioButton_6->setChecked(true);
        QVERIFY(!ui.radioButton_5->isChecked());
        ui.radioButton_5->setChecked(true);
        QVERIFY(!ui.radioButton_6->isChecked());
    }

    void sharedContainerRadios()
    {
        // These three rely on their common parent: Qt lets one of them be checked at a time among
        // siblings that are in no group. Moving one to another container would break that without
        // an error.
        for (QRadioButton *r : {ui_.radioButton_7, ui_.radioButton_8, ui_.radioButton_9}) {
            QCOMPARE(r->parentWidget(), ui_.layoutWidget);
            QVERIFY(!r->group());
            QVERIFY(r->autoExclusive());
        }
        for (QRadioButton *r : {ui_.radioButton_2, ui_.radioButton_3, ui_.radioButton_4}) {
            QCOMPARE(r->parentWidget(), ui_.tab_6);
            QVERIFY(!r->group());
        }
        // This button sits alone in its container, so checking it does not clear a radio button
        // elsewhere on the page.
        QCOMPARE(ui_.radioButton->parentWidget(), ui_.layoutWidget2);
        QVERIFY(!ui_.radioButton->group());

        QMainWindow window;
        Ui_monitorWindow ui;
        ui.setupUi(&window);
        // A fresh window again, since the buttons are clicked through two containers and
        // checkStates() expects those of the shared form unchecked.
        ui.radioButton_7->setChecked(true);
        ui.radioButton_9->setChecked(true);
        QVERIFY(!ui.radioButton_7->isChecked());
        ui.radioButton_2->setChecked(true);
        ui.radioButton_4->setChecked(true);
        QVERIFY(!ui.radioButton_2->isChecked());
        QVERIFY(ui.radioButton_9->isChecked());  // other containers are not affected
    }

    // ------------------------------------------------- quick-command group
    void quickCommandRows_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("box");
        // Each row of the grid has a button, a text field and a check box. Their numbers run on
        // from different starts, so they have to be worked out for each row.
        for (int i = 0; i < 20; ++i) {
            // Row 1 has pushButton_7, lineEdit_5 and checkBox_6, and row 19 has 25, 23 and 24. Row
            // 20 breaks the sequence with 27, 25 and 27, because pushButton_26, lineEdit_24,
            // checkBox_25 and checkBox_26 are controls elsewhere in the main form.
            const int b = i < 19 ? 7 + i : 27;
            const int e = i < 19 ? 5 + i : 25;
            const int c = i < 19 ? 6 + i : 27;
            QTest::newRow(qPrintable(QString::number(i + 1)))
                << i + 1 << QStringLiteral("pushButton_%1").arg(b) << QStringLiteral("lineEdit_%1").arg(e)
                << QStringLiteral("checkBox_%1").arg(c);
        }
    }
    void quickCommandRows()
    {
        QFETCH(int, row);
        QFETCH(QString, button);
        QFETCH(QString, edit);
        QFETCH(QString, box);
        // The cast gives null if the group has no layout or one of another kind, and the positions
        // below need a grid.
        auto grid = qobject_cast<QGridLayout *>(ui_.groupBox_6->layout());
        QVERIFY(grid);
        auto b = qobject_cast<QPushButton *>(only("main", button));
        auto e = qobject_cast<QLineEdit *>(only("main", edit));
        auto c = qobject_cast<QCheckBox *>(only("main", box));
        QVERIFY(b && e && c);
        QCOMPARE(QString(c->metaObject()->className()), QStringLiteral("QCheckBox"));
        // The buttons of all 20 rows start with the same text, and the field beside each one
        // starts empty.
        QCOMPARE(b->text(), QStringLiteral("双击注释"));
        QCOMPARE(e->text(), QString());
        QCOMPARE(c->text(), QString());
        QVERIFY(!c->isChecked());
        int r, col, rs, cs;
        // The order in this list is the order of the columns: k = 0 is the button, 1 the field and
        // 2 the check box.
        const QList<QWidget *> cells{b, e, c};
        for (int k = 0; k < 3; ++k) {
            // indexOf() gives -1 for a widget that is not an item of this grid. The check after it
            // keeps that value from being used as a position.
            const int at = grid->indexOf(cells[k]);
            QVERIFY2(at >= 0, qPrintable(cells[k]->objectName()));
            grid->getItemPosition(at, &r, &col, &rs, &cs);
            // Rows count from 1 here, because the captions take row 0 of the grid.
            QCOMPARE(r, row);
            QCOMPARE(col, k);
        }
    }
    void quickCommandGroup()
    {
        auto grid = qobject_cast<QGridLayout *>(ui_.groupBox_6->layout());
        QVERIFY(grid);
        // 3 captions and 20 rows of 3 controls make 63. A spacer or a further control would change
        // the sum.
        QCOMPARE(grid->count(), 63);
        // quickCommandRows() finds the controls it knows by name. Counting each kind also catches
        // one that has been added under another name.
        QCOMPARE(ui_.groupBox_6->findChildren<QPushButton *>().size(), 20);
        QCOMPARE(ui_.groupBox_6->findChildren<QLineEdit *>().size(), 20);
        QCOMPARE(ui_.groupBox_6->findChildren<QCheckBox *>().size(), 20);
        QCOMPARE(ui_.groupBox_6->findChildren<QLabel *>().size(), 3);
        const QList<QLabel *> captions{ui_.label_17, ui_.label_18, ui_.label_19};
        for (int k = 0; k < 3; ++k) {
            int r, c, rs, cs;
            // The captions must stand above the columns they describe, so their column is compared
            // with their place in the list.
            grid->getItemPosition(grid->indexOf(captions[k]), &r, &c, &rs, &cs);
            QCOMPARE(r, 0);
            QCOMPARE(c, k);
        }
    }

    // ----------------------------------------------------- dialog layouts
    void dialogLayouts_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("picture");
        // Three rows of caption and field, then the two buttons as one nested row across both
        // columns. The captions are not numbered in the order shown: label_3 stands above label_2.
        QTest::newRow("protocol") << "protocol"
                                  << "G(0,0:label 0,1:comboBox 1,0:label_3 1,1:lineEdit_2 2,0:label_2 2,1:lineEdit "
                                     "3,0:H(pushButton pushButton_2)+2)";
        // The button is centred by a gap on each side, in a row that covers both columns.
        QTest::newRow("write") << "write"
                               << "G(0,0:label 0,1:lineEdit 1,0:label_2 1,1:label_3 2,0:H(~ pushButton ~)+2)";
        // The gap at the end of the first row keeps its controls at the left. The last row has
        // none, so its name field and buttons share the full width.
        QTest::newRow("editor") << "editor"
                                << "V(H(label lineEdit pushButton_2 pushButton pushButton_5 ~) tableWidget "
                                   "H(label_2 lineEdit_2 pushButton_3 pushButton_4))";
    }
    void dialogLayouts()
    {
        QFETCH(QString, which);
        QFETCH(QString, picture);
        // The layout is that of the dialog itself, so no owner has to be looked up as in
        // layouts().
        QCOMPARE(describe(form(which)->layout()), picture);
    }
};

// Creates the QApplication before the test object. That order is needed, because the windows are
// members of the class and a widget cannot be made without an application.
QTEST_MAIN(TestForms)
#include "tst_forms.moc"
