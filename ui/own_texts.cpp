/*
 * Holds the program's additional messages in both languages: refusals, notices, statistics and
 * reasons for file failures. It uses the entry form and the TextTable class of the interface
 * table, but with a separate array and index, so a key is found only through the function of its
 * own table: "端口号" is known to ui_text() and not to own_text(). Many texts contain numbered places
 * such as %1, which are returned as they stand for the caller to fill.
 */
#include "ui/own_texts.h"

#include "ui/language_page.h"

#include <iterator>

namespace {

// Append new entries at the end; keep every text short enough for the control that shows it.
const LanguageEntry kOwnTexts[] = {
    {u8"无频率", u8"无频率", u8"No frequency"},
    {u8"保存名称无效", u8"保存名称无效：不能含有路径分隔符、“..”或控制字符",
     u8"Invalid save name: no path separator, \"..\" or control character allowed"},
    {u8"无法写入型号文件", u8"无法写入型号文件 %1：%2", u8"The model file %1 could not be written: %2"},
    {u8"型号文件无法读取", u8"无法读取型号文件 %1：%2", u8"The model file %1 cannot be read: %2"},
    {u8"保存图片", u8"保存图片", u8"Save Image"},
    {u8"导出数据", u8"导出数据", u8"Export Data"},
    {u8"串口已断开", u8"串口已断开：%1", u8"Port lost: %1"},
    {u8"周期超出范围", u8"周期须为%1到%2毫秒的整数", u8"The period must be a whole number of %1 to %2 ms"},
    {u8"超时超出范围", u8"超时须为%1到%2毫秒的整数", u8"The time-out must be a whole number of %1 to %2 ms"},
    {u8"地址须为0到255的整数", u8"地址须为0到255的整数", u8"The address must be a whole number from 0 to 255"},
    {u8"门限值超出范围", u8"门限值须为0到65535的整数", u8"Threshold: whole mm, 0 to 65535"},
    {u8"写入值无效", u8"写入值须为-32768到65535的整数", u8"The value must be a whole number from -32768 to 65535"},
    {u8"分频系数为0", u8"分频系数为0时没有频率：请选1到99", u8"Divisor 0: no frequency; use 1-99"},
    {u8"文件写入失败", u8"文件写入失败", u8"The file could not be written"},
    {u8"型号名称无效", u8"名称不能是 . 或 ..，也不能含有 / \\ : * ? \" < > | 或控制字符（它是文件名的一部分）",
     u8"Invalid name: it is part of a file name, so not . or .., none of / \\ : * ? \" < > | and no control character"},
    {u8"型号名称为添加型号", u8"添加型号/Add Model是添加项的名称，不能用作型号名称",
     u8"Reserved for the add-model entry: Add Model, 添加型号"},
    {u8"型号文件有截断", u8"型号文件中有过长或无效的内容，已截断或跳过",
     u8"Overlong or invalid model file values were cut or skipped"},
    {u8"串口无权限",
     u8"无法打开串口：没有权限。请把用户加入 dialout 组（sudo usermod -aG dialout $USER），然后重新登录。",
     u8"Cannot open the port: permission denied. Add your user to the dialout group (sudo usermod -aG dialout $USER) "
     u8"and log in again."},
    {u8"共%1字节", u8"……（共%1字节）", u8"... (%1 bytes in all)"},
    {u8"%1行未显示", u8"……（%1行未显示）", u8"... (%1 lines not shown)"},
    {u8"%1帧未记录", u8"……（数据来得比窗口能显示的快：%1帧未显示也未保存）",
     u8"... (data came faster than the window can show: %1 frames neither shown nor saved)"},
    {u8"无法写入数据文件", u8"无法写入数据文件 %1：%2。已停止保存：%3 起的数据不在文件中，重新勾选即开始新文件",
     u8"The capture file %1 cannot be written: %2. Saving stopped: the lines from %3 on are not in it; tick again "
     u8"for a new file"},
    {u8"串口被占用", u8"无法打开串口：串口正被其他程序使用。",
     u8"Cannot open the port: it is in use by another program."},
    {u8"串口拒绝访问", u8"无法打开串口：没有权限。", u8"Cannot open the port: permission denied."},
    {u8"配置文件无法读取", u8"无法读取 config.ini（%1），已使用默认设置",
     u8"config.ini could not be read (%1); the defaults are used"},
    {u8"配置文件有损坏", u8"config.ini 有损坏，读不出的设置已使用默认值",
     u8"config.ini is damaged; settings that could not be read use their defaults"},
    {u8"发送区文字过长", u8"config.ini 中的发送区文字超过%1个字符，只载入了前%1个",
     u8"The send text in config.ini is longer than %1 characters; only the first %1 were loaded"},
    {u8"配置文件无法写入", u8"无法写入 config.ini（%1），本次的设置没有保存。",
     u8"config.ini could not be written (%1); the settings of this run are not kept."},
    {u8"调速失败提示", u8"：传感器可能已在%1 bit/s，请选此波特率再打开串口",
     u8": sensor may be at %1 bit/s; reopen port at it"},
    // Tab 0's trend of the readings.
    {u8"趋势统计", u8"%1个读数  %2 Hz  失败%7（%8%）\n最小%3  最大%4  平均%5  标准差%6 mm",
     u8"%1 readings, %2 Hz, failed %7 (%8%)\nmin %3, max %4, mean %5, sd %6 mm"},
    {u8"四通道统计", u8"平均±标准差 mm", u8"mean±sd mm"},
    {u8"暂停曲线", u8"暂停", u8"Pause"},
    {u8"继续曲线", u8"继续", u8"Resume"},
    {u8"清除曲线", u8"清除曲线", u8"Clear"},
    {u8"10秒", u8"10秒", u8"10 s"},
    {u8"30秒", u8"30秒", u8"30 s"},
    {u8"2分钟", u8"2分钟", u8"2 min"},
    {u8"10分钟", u8"10分钟", u8"10 min"},
    {u8"时间s", u8"时间 (s)", u8"time (s)"},
    {u8"距离mm", u8"距离 (mm)", u8"distance (mm)"},
    // Upgrade and waveform tabs.
    {u8"下载中不能查询", u8"下载进行中，停止后才能查询版本", u8"A download is running: stop it to query the version"},
    {u8"只收到其他包", u8"：传感器只回了其他数据包", u8": the sensor sent only other packets"},
    {u8"波形无有效应答", u8"%1 秒没有收到有效应答", u8"No valid reply for %1 s"},
    {u8"波形已有", u8"（所示波形已有 %1 秒）", u8" (the waveform shown is %1 s old)"},
    // Why a file could not be read or written (the system's own reason may follow).
    {u8"文件不存在", u8"文件或文件夹不存在", u8"no such file or folder"},
    {u8"是文件夹", u8"这是一个文件夹", u8"it is a folder"},
    {u8"不是普通文件", u8"不是普通文件，而是FIFO或设备", u8"not a regular file but a FIFO or a device"},
    {u8"文件过大", u8"文件过大", u8"too large"},
    {u8"文件无法读取", u8"无法读取", u8"cannot be read"},
    {u8"读取时被改动", u8"读取时被改动", u8"changed while it was read"},
    {u8"无法新建文件", u8"无法新建文件", u8"cannot be created"},
    {u8"写入失败", u8"写入失败", u8"write failed"},
    {u8"磁盘未确认", u8"磁盘未确认写入", u8"the disk did not confirm the data"},
    {u8"写入不完整", u8"写入的文件不完整", u8"the file written is incomplete"},
    {u8"无法替换原文件", u8"无法替换原文件", u8"cannot replace the old file"},
};

// The index over kOwnTexts, built at the first lookup and shared by all later ones. It has
// internal linkage, so it does not clash with the function of the same name and signature behind
// ui_text().
const TextTable &table()
{
    // TextTable keeps the pointer it is given, which is sound here because the array is static
    // too. The size comes from the array itself, so an appended entry is indexed without a count
    // to update.
    static const TextTable t(kOwnTexts, std::size(kOwnTexts));
    return t;
}

}  // namespace

// The key must be UTF-8, as the table's keys are decoded the same way before they are compared.
// Places are filled by number, not by position: QString::arg() replaces the lowest number left.
// For "趋势统计" chained calls therefore supply count, rate, minimum, maximum, mean, deviation,
// failures and failure percentage, although the text shows %7 and %8 before %3. A translation may
// reorder its places but must keep their numbers.
QString own_text(const char *key, int language) { return table().text(QString::fromUtf8(key), language); }

// Bounds the index of own_text_key(): valid values run from 0 to this count less one.
int own_text_count() { return int(std::size(kOwnTexts)); }
// The index is not checked, so the caller must stay within the count. The result points into the
// static array and must not be freed; it is the UTF-8 form that own_text() takes.
const char *own_text_key(int index) { return kOwnTexts[index].key; }
