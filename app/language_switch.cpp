// The language switch: re-texts the window and the three dialogs in one language.
#include "app/app_context.h"

#include "protocols/gui/reading_trend.h"
#include "protocols/measurement.h"
#include "ui/build_variant.h"
#include "ui/gui/notice_line.h"
#include "ui/language_page.h"
#include "wave/gui/wave_plot.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QSignalBlocker>

namespace {

// A button that carries its state in its caption keeps its role: only the idle text
// of the old language stays idle, anything else (busy) becomes the new busy text.
void set_two_state(const char *idle_key, const char *busy_key, QAbstractButton *button, int old_lan, int lan)
{
    const QString idle = QString::fromUtf8(idle_key);
    const bool idle_now = button->text() == ui_text(idle, old_lan);
    button->setText(ui_text(idle_now ? idle : QString::fromUtf8(busy_key), lan));
}

// Through the page object, so a hidden page is re-titled as well.
void page_title(QTabWidget *tabs, QWidget *page, const QString &title) { tabs->setTabText(tabs->indexOf(page), title); }

void header(QTableWidget *table, int column, const QString &title)
{
    QTableWidgetItem *item = table->horizontalHeaderItem(column);
    if (!item) {
        if (column >= table->columnCount())
            return;
        item = new QTableWidgetItem;
        table->setHorizontalHeaderItem(column, item);
    }
    item->setText(title);
}

// Same index, new texts; blocked so no handler takes the rebuild for a choice. The box
// then takes the width of its new texts: Qt measures a combo box at its first show and
// keeps that, and a style change is the notice that makes it measure again.
void rebuild(QComboBox *combo, const QStringList &texts)
{
    {
        const QSignalBlocker quiet(combo);
        const int index = combo->currentIndex();
        combo->clear();
        combo->addItems(texts);
        combo->setCurrentIndex(index);
    }
    QEvent measure_again(QEvent::StyleChange);
    QCoreApplication::sendEvent(combo, &measure_again);
    combo->updateGeometry();
}

}  // namespace

void AppContext::set_language(int lan, int sta)
{
    MainUi *ui = &ui_app;
    const int old_lan = sta == 1 ? (lan == 0 ? 1 : 0) : 0;
    auto lan_text = [lan](const char *key) { return ui_text(QString::fromUtf8(key), lan); };

    // 1. Top bar.
    ui->label->setText(lan_text("端口号"));
    ui->label_2->setText(lan_text("波特率"));
    ui->checkBox->setText(lan_text("单线通讯"));
    set_two_state("打开串口", "关闭串口", ui->pushButton, old_lan, lan);

    // 2. Page 5, waveform. The model and version captions lose their values.
    page_title(ui->tabWidget, ui->tab_6, lan_text("tab5标题"));
    ui->label_30->setText(lan_text("回波时间"));
    ui->label_31->setText(lan_text("回波距离"));
    ui->label_32->setText(lan_text("增益"));
    ui->label_33->setText(lan_text("信号质量"));
    ui->label_34->setText(lan_text("盲区"));
    ui->label_35->setText(lan_text("底噪"));
    ui->label_36->setText(lan_text("回波个数"));
    ui->label_37->setText(lan_text("温度"));
    ui->label_38->setText(lan_text("产品型号"));
    ui->label_39->setText(lan_text("硬件版本"));
    ui->label_40->setText(lan_text("软件版本"));
    ui->label_41->setText(lan_text("起始时间"));
    ui->radioButton_2->setText(lan_text("智能"));
    ui->radioButton_3->setText(lan_text("压缩"));
    ui->radioButton_4->setText(lan_text("最大化"));
    ui->toolButton->setText(lan_text("上一页"));
    ui->toolButton_2->setText(lan_text("下一页"));

    // 3. Page 4, upgrade.
    page_title(ui->tabWidget, ui->tab_5, lan_text("tab4标题"));
    ui->groupBox_9->setTitle(lan_text("参数设置"));
    ui->label_27->setText(lan_text("下载地址"));
    ui->label_28->setText(lan_text("数据长度"));
    ui->groupBox_7->setTitle(lan_text("固件升级"));
    ui->pushButton_29->setText(lan_text("选择文件"));
    ui->label_20->setText(lan_text("烧录速度"));
    ui->label_21->setText(lan_text("默认"));
    ui->label_22->setText(lan_text("中"));
    ui->label_23->setText(lan_text("高"));
    ui->checkBox_28->setText(lan_text("调速"));
    ui->radioButton->setText(lan_text("续存"));
    set_two_state("下载", "停止", ui->pushButton_28, old_lan, lan);
    ui->groupBox_8->setTitle(lan_text("传感器信息"));
    set_two_state("查询", "停止", ui->pushButton_30, old_lan, lan);
    ui->label_24->setText(lan_text("状态显示"));
    ui->label_25->setText(lan_text("软件版本"));
    ui->label_29->setText(lan_text("烧录耗时"));

    // 4. Page 3, serial assistant.
    page_title(ui->tabWidget, ui->tab_4, lan_text("tab3标题"));
    ui->groupBox_4->setTitle(lan_text("接收"));
    ui->groupBox_5->setTitle(lan_text("发送"));
    ui->pushButton_6->setText(lan_text("清空接收区"));
    ui->checkBox_3->setText(lan_text("HEX显示"));
    ui->checkBox_26->setText(lan_text("保存数据"));
    ui->checkBox_29->setText(lan_text("接收到停止"));
    ui->pushButton_5->setText(lan_text("发送"));
    ui->checkBox_4->setText(lan_text("HEX发送"));
    ui->checkBox_5->setText(lan_text("定时发送"));
    ui->pushButton_26->setText(lan_text("清空发送区"));
    ui->checkBox_25->setText(lan_text("末尾加校验"));

    // 5. Page 2, parameter settings.
    page_title(ui->tabWidget, ui->tab_3, lan_text("tab2标题"));
    ui->groupBox->setTitle(lan_text("开关量"));
    ui->label_10->setText(lan_text("门限值"));
    ui->label_13->setText(lan_text("输出极性"));
    ui->label_11->setText(lan_text("状态"));
    rebuild(ui->comboBox_4, {lan_text("正输出"), lan_text("负输出")});
    set_two_state("设置", "停止", ui->pushButton_3, old_lan, lan);
    set_two_state("设置", "停止", ui->pushButton_4, old_lan, lan);
    ui->groupBox_13->setTitle(lan_text("调频模式"));
    ui->radioButton_7->setText(lan_text("自动选频"));
    ui->radioButton_8->setText(lan_text("手动选频"));
    ui->radioButton_9->setText(lan_text("恢复默认"));
    set_two_state("确定", "选频中", ui->pushButton_32, old_lan, lan);
    set_two_state("查询频率", "查询中", ui->pushButton_33, old_lan, lan);

    // 6. Page 1, Modbus registers. The model list is rebuilt by its own listing.
    page_title(ui->tabWidget, ui->tab_2, lan_text("tab1标题"));
    header(ui->tableWidget, 0, lan_text("寄存器地址"));
    header(ui->tableWidget, 1, lan_text("名称"));
    header(ui->tableWidget, 2, lan_text("值"));
    ui->label_9->setText(lan_text("型号"));
    ui->label_4->setText(lan_text("从机地址"));
    ui->label_8->setText(lan_text("超时ms"));
    ui->groupBox_3->setTitle(lan_text("数据"));
    {
        const QSignalBlocker quiet(ui->comboBox_3);
        const int index = ui->comboBox_3->currentIndex();
        file_app.list_idr_file();
        ui->comboBox_3->setCurrentIndex(index);
    }

    // 7. Page 0, measurement.
    page_title(ui->tabWidget, ui->tab, lan_text("tab0标题"));
    ui->groupBox_2->setTitle(lan_text("数据"));
    ui->pushButton_2->setText(lan_text("设置"));

    // 8. Protocol dialog. The confirmed entry is remembered by its text, so it follows
    // the list into the new language.
    tab0set.setWindowTitle(lan_text("设置"));
    tab0set.label->setText(lan_text("通讯协议"));
    tab0set.label_2->setText(lan_text("触发周期"));
    tab0set.label_3->setText(lan_text("模组地址"));
    tab0set.pushButton->setText(lan_text("确定"));
    tab0set.pushButton_2->setText(lan_text("取消"));
    const int confirmed = tab0set.comboBox->findText(tab0set.use_mode);
    rebuild(tab0set.comboBox, measurement_list_texts(lan));
    if (confirmed >= 0)
        tab0set.use_mode = tab0set.comboBox->itemText(confirmed);

    // 9. Model editor.
    mb_list.setWindowTitle(ui_text(QStringLiteral("添加型号"), ui->language_mode));
    header(mb_list.tableWidget, 0, lan_text("寄存器类型"));
    header(mb_list.tableWidget, 1, lan_text("寄存器地址"));
    header(mb_list.tableWidget, 2, lan_text("寄存器名称"));
    mb_list.label->setText(lan_text("寄存器数"));
    mb_list.pushButton_5->setText(lan_text("确定"));
    mb_list.label_2->setText(lan_text("保存名称"));
    mb_list.pushButton_3->setText(lan_text("保存"));
    mb_list.pushButton_4->setText(lan_text("取消"));

    // 10. Write dialog.
    modbus_app.setWindowTitle(lan_text("发送"));
    modbus_app.label->setText(lan_text("值"));
    modbus_app.label_2->setText(lan_text("状态"));
    modbus_app.pushButton->setText(lan_text("发送"));

    // 11. Page 6, developer mode.
    page_title(ui->tabWidget, ui->tab_7, lan_text("tab6标题"));
    ui->label_43->setText(lan_text("请输入密码"));
    ui->label_44->setText(lan_text("密码提示"));
    ui->pushButton_31->setText(lan_text("确定"));

    // 12. Window title.
    ui->setWindowTitle(window_title(ui->program_mode, ui->language_mode));

    // 13. Frequency display, after page 2: it may set the frequency buttons itself.
    const FreValues fre = rx_data_app.with_state([](const LinkState &s) { return s.frequency.values(); });
    emit app_singal.singal_fre(fre.fre_succ_cnt, fre.fre_fail_cnt, fre.fre_step, fre.fre_sta, fre.current_fre,
                               fre.fre_run_mode);

    // Beside the window: the plot's menu and the texts the link worker posts.
    ui->fig->set_language(ui->language_mode);
    ui->trend->set_language(ui->language_mode);
    ui->notice_line->set_language(ui->language_mode);
    ui->snapshot.update([ui](SnapshotValues &v) { v.language_mode = ui->language_mode; });
}

void AppContext::lan_select_Chinese()
{
    if (!ui_app.radioButton_5->isChecked())
        return;
    ui_app.language_mode = 0;
    set_language(0, 1);
}

void AppContext::lan_select_Enlish()
{
    if (!ui_app.radioButton_6->isChecked())
        return;
    ui_app.language_mode = 1;
    set_language(1, 1);
}
