#include "app/gui/main_ui.h"

#include "protocols/gui/reading_trend.h"
#include "ui/gui/notice_line.h"
#include "ui/gui/opaque_pages.h"
#include "ui/gui/screen_tick.h"
#include "wave/gui/wave_plot.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QIntValidator>
#include <QScreen>
#include <limits>

MainUi::MainUi(QWidget *parent) : QMainWindow(parent)
{
    setupUi(this);
    move_center();
    textEdit->setFocusPolicy(Qt::NoFocus);
    textEdit_2->setFocusPolicy(Qt::NoFocus);
    comboBox_2->setCurrentIndex(2);
    program_mode = 0;
    select_tab = 0;
    tab0_mode = 0;
    language_mode = 0;
    openfile_name = {};
    fileware_path.clear();
    // The trend takes the room the displays leave in the left column.
    screen_tick = new ScreenTick(this);
    trend = new ReadingTrend(tab, screen_tick);
    verticalLayout_2->insertWidget(verticalLayout_2->indexOf(verticalSpacer), trend, 1);
    verticalSpacer->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
    distance_widget_hide();
    tabWidget->setCurrentIndex(4);
    resize(781, 735);
    tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lineEdit->setValidator(new QIntValidator(0, 255, lineEdit));
    lineEdit_2->setValidator(new QIntValidator(0, 65535, lineEdit_2));
    groupBox_6->hide();
    // Lines break at spaces only: breaking a long unbroken word anywhere as well costs time
    // that grows with the square of its length.
    textEdit_4->setWordWrapMode(QTextOption::WordWrap);
    connect(this, &MainUi::progressChanged, progressBar, &QProgressBar::setValue);
    emit progressChanged(0);
    lineEdit_24->setReadOnly(true);
    // The speed slider is usable exactly while the speed-change box is ticked.
    horizontalSlider->setEnabled(checkBox_28->isChecked());
    radioButton_2->setChecked(true);
    horizontalSlider_2->setEnabled(false);
    lineEdit_36->setEchoMode(QLineEdit::Password);
    lineEdit_36->setClearButtonEnabled(true);
    spinBox->setValue(16);
    radioButton_7->setChecked(true);
    fig = new MyFigure(groupBox_11);
    auto *plot_layout = new QGridLayout(groupBox_11);
    plot_layout->addWidget(fig, 0, 0);
    setWindowIcon(QIcon(QStringLiteral(":/sensor.ico")));
    // What needs saying without an answer goes into the counter bar's free room.
    notice_line = new NoticeLine(centralwidget);
    horizontalLayout_25->insertWidget(horizontalLayout_25->indexOf(label_15) + 1, notice_line, 1);
    // Device paths can be longer than the narrow port selector shows.
    connect(comboBox, &QComboBox::currentTextChanged, comboBox, &QWidget::setToolTip);
    // The counters take new text with every screen tick: at a fixed size (the form's width
    // or the widest count's, if wider) a new figure does not lay the whole window out again.
    for (QLabel *counter : {label_14, label_15}) {
        const QString widest = QStringLiteral("RX: %1").arg(std::numeric_limits<int>::max());
        const int width =
            counter->fontMetrics().horizontalAdvance(widest) + 2 * (counter->margin() + counter->frameWidth());
        counter->setFixedSize(qMax(counter->minimumWidth(), width),
                              qMax(counter->minimumHeight(), counter->sizeHint().height()));
    }
    fit_captions();
    // What a stream changes is painted from itself or its page down, not from the window.
    set_opaque_pages(tabWidget);
    for (QWidget *w :
         std::initializer_list<QWidget *>{label_14, label_15, notice_line, textEdit, textEdit_2, textEdit_3})
        w->setAutoFillBackground(true);
}

void MainUi::fit_captions()
{
    // The channel captions' 31 pt "1：" is wider than their fixed room: the largest size up
    // to the form's that fits, so that the displays stay where the form puts them.
    for (QLabel *caption : {label_3, label_5, label_6, label_7}) {
        QFont font = caption->font();
        if (!caption_points_.contains(caption))
            caption_points_.insert(caption, font.pointSize());
        font.setPointSize(caption_points_.value(caption));
        const QString text = caption == label_3 ? QStringLiteral("1：") : caption->text();
        const int room = caption->contentsRect().width() - 2 * caption->margin();
        while (font.pointSize() > 6 && QFontMetrics(font, caption).horizontalAdvance(text) > room)
            font.setPointSize(font.pointSize() - 1);
        caption->setFont(font);
    }
}

void MainUi::closeEvent(QCloseEvent *event)
{
    if (on_close && !on_close()) {
        event->ignore();
        return;
    }
    event->accept();
}

void MainUi::move_center()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    move(int((area.width() - width()) / 2.0), int((area.height() - height()) / 2.0));
}

QList<QWidget *> MainUi::extra_distance_widgets() const
{
    return {label_5, label_6, label_7, lcdNumber_2, lcdNumber_3, lcdNumber_4};
}

void MainUi::distance_widget_hide()
{
    label_3->setText(QString());
    for (QWidget *w : extra_distance_widgets())
        w->hide();
    trend->set_channels(1);
}

void MainUi::distance_widget_show()
{
    label_3->setText(QStringLiteral("1："));
    fit_captions();
    for (QWidget *w : extra_distance_widgets())
        w->show();
    trend->set_channels(4);
}
