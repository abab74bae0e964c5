/*
 * Holds the interface's texts in Chinese and English and looks them up by key. The constant array
 * keeps the order of definition, and a TextTable built over it on first use maps each key to its
 * position, so a lookup is one hash search followed by one array access. The functions at the end
 * give other code either the raw array, to walk through, or the text of one key. The TextTable
 * class serves any array of the same form.
 */
#include "ui/language_page.h"

#include <QHash>

namespace {

// The key is an identifier and need not equal the Chinese text: "tab0标题" shows "测量值", and "型号："
// with its colon has the key "产品型号" while plain "型号" is a key of its own. Changing a key therefore
// breaks its callers, while changing a text only alters what is shown.
const LanguageEntry kEntries[] = {
    {u8"Kestrum超声波传感器调试助手", u8"Kestrum超声波传感器调试助手", u8"Orvek Sensor Assistant"},
    {u8"端口号", u8"端口号", u8"ComPort"},
    {u8"波特率", u8"  波特率", u8"Baudrate"},
    {u8"单线通讯", u8"单线通讯", u8"Single Wire"},
    {u8"打开串口", u8"打开串口", u8"Open Port"},
    {u8"关闭串口", u8"关闭串口", u8"Close Port"},
    {u8"tab5标题", u8"波形显示", u8"Wave"},
    {u8"产品型号", u8"型号：", u8"Model:"},
    {u8"硬件版本", u8"硬件版本：", u8"HW Ver:"},
    {u8"固件版本", u8"固件版本：", u8"SW Ver:"},
    {u8"回波时间", u8"回波时间：", u8"FlightTime:"},
    {u8"回波距离", u8"回波距离：", u8"Distance:"},
    {u8"信号质量", u8"信号质量：", u8"SigQual:"},
    {u8"回波个数", u8"回波个数：", u8"EchoNum:"},
    {u8"盲区", u8"盲区：", u8"Blind:"},
    {u8"旁瓣", u8"旁瓣：", u8"sidelobe:"},
    {u8"增益", u8"增益：", u8"Gain:"},
    {u8"底噪", u8"底噪：", u8"Noise:"},
    {u8"温度", u8"温度：", u8"TEMP:"},
    {u8"起始时间", u8"起始时间：", u8"Starting time:"},
    {u8"智能", u8"智能", u8"Auto"},
    {u8"压缩", u8"压缩", u8"Reduce"},
    {u8"最大化", u8"最大化", u8"MAX"},
    {u8"上一页", u8"上一页", u8"Back"},
    {u8"下一页", u8"下一页", u8"Next"},
    {u8"tab4标题", u8"固件升级", u8"Firmware Upgrade"},
    {u8"参数设置", u8"参数设置", u8"Parameter Setting"},
    {u8"下载地址", u8"下载地址", u8"Address"},
    {u8"数据长度", u8"数据长度", u8"Package Len"},
    {u8"固件升级", u8"固件升级", u8"Firmware Upgrade"},
    {u8"选择文件", u8"选择文件", u8"File"},
    {u8"烧录速度", u8"烧录速度", u8"Speed"},
    {u8"默认", u8"默认", u8"Default"},
    {u8"中", u8"中", u8"Middle"},
    {u8"高", u8"高", u8"High"},
    {u8"调速", u8"调速", u8"SpeedCtrl"},
    {u8"续存", u8"续存", u8"continue"},
    {u8"下载", u8"下载", u8"program"},
    {u8"停止", u8"停止", u8"Stop"},
    {u8"传感器信息", u8"传感器信息", u8"Information"},
    {u8"查询", u8"查询", u8"Query"},
    {u8"软件版本", u8"软件版本：", u8"SW Ver:"},
    {u8"烧录耗时", u8"烧录耗时：", u8"Program Time："},
    {u8"状态显示", u8"状态显示：", u8"State:"},
    {u8"传感器没有响应", u8"传感器没有响应", u8"The sensor did not respond"},
    {u8"状态码", u8"状态码：", u8"status code: "},
    {u8"秒", u8"秒", u8"Sec"},
    {u8"tab3标题", u8"串口助手", u8"Serial Assistant"},
    {u8"接收", u8"接收", u8"Receive"},
    {u8"清空接收区", u8"清空接收区", u8"Clean Rev"},
    {u8"HEX显示", u8"HEX显示", u8"HEX Show"},
    {u8"保存数据", u8"保存数据", u8"SaveData"},
    {u8"接收到停止", u8"接收到停止", u8"Stop sending when received"},
    {u8"发送", u8"发送", u8"Send"},
    {u8"HEX发送", u8"HEX发送", u8"HEX Send"},
    {u8"定时发送", u8"定时发送", u8"SendEvery"},
    {u8"清空发送区", u8"清空发送区", u8"Clean Send"},
    {u8"末尾加校验", u8"末尾加校验", u8"Add Verify"},
    {u8"tab2标题", u8"参数设置", u8"Parameter Setting"},
    {u8"开关量", u8"开关量", u8"Digital Outputs"},
    {u8"门限值", u8"门限值mm", u8"Threshold mm"},
    {u8"输出极性", u8"输出极性", u8"Polarity"},
    {u8"正输出", u8"正输出", u8"High"},
    {u8"负输出", u8"负输出", u8"Low"},
    {u8"设置", u8"设置", u8"Set"},
    {u8"设置中...", u8"设置中...", u8"Setting..."},
    {u8"已停止", u8"已停止", u8"stopped"},
    {u8"门限值设置成功", u8"门限值设置成功", u8"Threshold value set successfully"},
    {u8"输出极性设置成功", u8"输出极性设置成功", u8"Polarity set successfully"},
    {u8"状态", u8"状态：", u8"Status: "},
    {u8"调频模式", u8"调频模式", u8"Frequency regulator"},
    {u8"自动选频", u8"自动选频", u8"Auto"},
    {u8"手动选频", u8"手动选频", u8"Custom"},
    {u8"恢复默认", u8"恢复默认", u8"Default"},
    {u8"恢复默认成功", u8"恢复默认成功", u8"Default restoration succeeded"},
    {u8"恢复默认失败", u8"恢复默认失败", u8"Default restoration failed"},
    {u8"查询频率", u8"查询频率", u8"Fre Query"},
    {u8"查询中", u8"查询中", u8"Quering"},
    {u8"查询成功", u8"查询成功", u8"Query is successful"},
    {u8"选频中", u8"选频中", u8"setting"},
    {u8"选频成功", u8"选频成功", u8"Successfully set"},
    {u8"选频失败", u8"选频失败", u8"Setup failed"},
    {u8"当前频率", u8"当前频率", u8"Frequency "},
    {u8"tab1标题", u8"modbus协议", u8"Modbus Protocol"},
    {u8"寄存器地址", u8"寄存器地址", u8"Reg Address"},
    {u8"名称", u8"名称", u8"Name"},
    {u8"值", u8"值", u8"Value"},
    {u8"型号", u8"型号", u8"Model"},
    {u8"从机地址", u8"从机地址", u8"Slave Addr"},
    {u8"超时ms", u8"超时ms", u8"Timeout ms"},
    {u8"数据", u8"数据", u8"Data"},
    {u8"添加型号", u8"添加型号", u8"Add Model"},
    {u8"寄存器数", u8"寄存器数", u8"RegNum"},
    {u8"寄存器类型", u8"寄存器类型", u8"Reg Type"},
    {u8"寄存器名称", u8"寄存器名称", u8"Reg Name"},
    {u8"保存名称", u8"保存名称", u8"Save Name"},
    {u8"保存", u8"保存", u8"Save"},
    {u8"发送中...", u8"发送中...", u8"Sending..."},
    {u8"tab0标题", u8"测量值", u8"Distance"},
    {u8"通讯协议", u8"通讯协议", u8"Protocol"},
    {u8"模组地址", u8"模组地址", u8"Address"},
    {u8"触发周期", u8"触发周期ms", u8"period ms"},
    {u8"确定", u8"确定", u8"OK"},
    {u8"取消", u8"取消", u8"Cancel"},
    {u8"自动串口", u8"自动串口", u8"Uart Auto"},
    {u8"受控串口", u8"受控串口", u8"Uart Ctrl"},
    {u8"modbus", u8"modbus监控", u8"modbus"},
    {u8"Orvek协议", u8"Orvek协议", u8"Orvek Protocol"},
    {u8"一拖四自动", u8"一拖四自动", u8"Four in one auto"},
    {u8"一拖四受控", u8"一拖四受控", u8"Four in one ctrl"},
    {u8"modbus处理值", u8"modbus处理值", u8"modbus filter"},
    {u8"tab6标题", u8"开发模式", u8"Debug Mode"},
    {u8"请输入密码", u8"请输入密码:", u8"Password"},
    {u8"密码提示", u8"输入正确密码，进入开发模式", u8"Please enter the correct password"},
    {u8"密码正确", u8"密码正确", u8"Password is correct"},
    {u8"密码不正确", u8"密码不正确", u8"Wrong password"},
};

const TextTable &table()
{
    // Built at the first call and kept until the program ends. C++ makes the initialisation of a
    // local static run once, even when two threads arrive together.
    static const TextTable t(kEntries, std::size(kEntries));
    return t;
}

}  // namespace

// Gives the first element of the static array, so the pointer stays valid for the whole run; valid
// indices go from 0 to ui_language_size() - 1.
const LanguageEntry *ui_language_entries() { return kEntries; }
std::size_t ui_language_size() { return std::size(kEntries); }

// Lets a caller test a key first, since ui_text() asserts on an unknown one in debug builds.
bool ui_language_has(const QString &key) { return table().has(key); }

QString ui_text(const QString &key, int language) { return table().text(key, language); }

// Only the pointer is kept, so the array must outlive the table. The hash holds positions, not
// texts, which leaves the strings in the array as the single copy.
TextTable::TextTable(const LanguageEntry *entries, std::size_t size) : entries_(entries)
{
    // QHash::insert() replaces the value of a key already there, so with a duplicate key the later
    // entry would win.
    for (int i = 0; i < int(size); ++i)
        index_.insert(QString::fromUtf8(entries[i].key), i);
}

// For example, "打开串口" is at position 4, so English gives entries_[4].text[1], "Open Port", and
// Chinese gives text[0].
QString TextTable::text(const QString &key, int language) const
{
    const auto it = index_.constFind(key);
    Q_ASSERT_X(it != index_.constEnd(), "text table", qPrintable(key));
    // Reached with an unknown key where asserts are compiled out; without it the missing iterator
    // would be dereferenced below.
    if (it == index_.constEnd())
        return key;
    // Any language value other than 1 falls back to Chinese, which keeps the index within the two
    // texts.
    return QString::fromUtf8(entries_[*it].text[language == English ? 1 : 0]);
}
