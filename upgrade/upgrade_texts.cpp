/*
 * Turns the upgrade engine's numeric states, and the reasons a firmware file gives no image, into
 * the Chinese or English text the user sees. Fixed tables pair each code with its two texts, and
 * one shared search serves the three tables keyed by integer codes. The functions on top pick
 * captions and build whole lines, adding an error code, a speed or a size limit where the state
 * calls for it. They keep no state of their own, so the result depends on the arguments, the
 * tables and the shared interface texts.
 */
#include "upgrade/upgrade_texts.h"

#include "ui/language_page.h"
#include "ui/own_texts.h"

#include <iterator>

// Rows are found by their code, not by position. The array length comes from the status count, so
// a new status without a row still compiles and its text comes out empty.
const UpgradeStatusText download_status_dict[download_status::count] = {
    {0, {u8"状态显示", u8"Status Display"}},
    {1, {u8"下载中......", u8"Downloading......"}},
    {2, {u8"下载成功", u8"Download successfully"}},
    {3, {u8"下载失败", u8"Download failed"}},
    {4, {u8"已停止", u8"stopped"}},
    {5, {u8"正在握手......", u8"shaking hands..."}},
    {6, {u8"握手失败", u8"handshake failed"}},
    {7, {u8"请选择文件", u8"Please select file"}},
    {8, {u8"文件打开失败", u8"File opening failed"}},
    {9, {u8"串口打开失败", u8"Comport opening failed"}},
    {10, {u8"正在调速", u8"Ajusting Speed"}},
    {11, {u8"完成调速", u8"Ajusting Speed successfully"}},
    {12, {u8"正在恢复默认速率", u8"Restore Default Baudrate"}},
    {13, {u8"恢复默认速率成功", u8"Restore Default Baudrate successfully"}},
    {14, {u8"调速失败", u8"Ajusting Speed failed"}},
    {15, {u8"恢复默认失败", u8"Restore Default Baudrate failed"}},
};

const UpgradeStatusText check_sensor_info_dict[query_status::count] = {
    {0, {u8"", u8""}},
    {1, {u8"串口打开失败", u8"Comport opening failed"}},
    {2, {u8"查询中......", u8"Quering"}},
    {3, {u8"获取软件版本失败", u8"Failed to get software version"}},
    {4, {u8"已停止查询", u8"stoped"}},
    {5, {u8"", u8""}},
};

// The codes have gaps, so this table can't be indexed directly. The length must equal the number
// of rows: a spare entry would have code 0 and match an error of 0.
const UpgradeStatusText handshake_error_sta_dict[9] = {
    {1, {u8"进入升级模式失败，请重试", u8"Failed to enter upgrade mode"}},
    {5, {u8"包号或包长度错误", u8"package num or package length error"}},
    {7, {u8"文件格式或内容出错", u8"file format or content error"}},
    {9, {u8"写文件出错", u8"Write file error"}},
    {16, {u8"文件过大", u8"The file is too big"}},
    {17, {u8"文件过小", u8"The file is too small"}},
    {18, {u8"分包大小选择错误", u8" Select package length error"}},
    {31, {u8"文件名错误，无法操作此文件", u8"file name error"}},
    {255, {u8"其他错误", u8"other error"}},
};

namespace {

// This code must keep its row in handshake_error_sta_dict, because unlisted errors borrow that
// row's text.
constexpr int kOtherError = 255;

// Why a file gives no image (ImageProblem), Chinese and English.
struct ImageProblemText {
    ImageProblem problem;
    const char *text[2];
};
// `unreadable` has no row because image_problem_text handles it before searching here. Only the
// `too_large` text has its %1 filled in.
const ImageProblemText kImageProblemTexts[] = {
    {ImageProblem::missing, {u8"文件不存在", u8"File not found"}},
    {ImageProblem::folder, {u8"所选的是文件夹，不是文件", u8"That is a folder, not a file"}},
    {ImageProblem::not_a_file, {u8"不是普通文件（是FIFO或设备）", u8"Not a regular file (a FIFO or a device)"}},
    {ImageProblem::too_large, {u8"文件过大：最多%1字节", u8"File too large: at most %1 bytes"}},
    {ImageProblem::changed, {u8"文件在读取时被改动", u8"The file changed while it was read"}},
    {ImageProblem::empty, {u8"文件为空", u8"The file is empty"}},
};

template <std::size_t N> const UpgradeStatusText *find_code(const UpgradeStatusText (&table)[N], int code)
{
    for (const auto &entry : table) {
        if (entry.code == code)
            return &entry;
    }
    return nullptr;
}

// An unknown code gives a null string rather than an error. Any language other than English reads
// the Chinese column.
template <std::size_t N> QString lookup(const UpgradeStatusText (&table)[N], int code, int language)
{
    const UpgradeStatusText *entry = find_code(table, code);
    return entry ? QString::fromUtf8(entry->text[language == English ? 1 : 0]) : QString();
}

}  // namespace

QString download_status_text(int sta, int language) { return lookup(download_status_dict, sta, language); }

QString check_sensor_info_text(int sta2, int language) { return lookup(check_sensor_info_dict, sta2, language); }

QString handshake_error_text(int error_sta, int language)
{
    // An unlisted code such as 3 takes the text of 255, while download_status_line still prints
    // the 3 itself.
    const int code = find_code(handshake_error_sta_dict, error_sta) ? error_sta : kOtherError;
    return lookup(handshake_error_sta_dict, code, language);
}

QString download_status_line(int sta, int error_sta, int language, int requested_baud)
{
    const QString text = download_status_text(sta, language);
    // Without a known requested speed this falls through to the plain status text.
    if (sta == download_status::speed_change_failed && requested_baud > 0)
        return text + own_text(u8"调速失败提示", language).arg(requested_baud);
    if (sta != download_status::failed && sta != download_status::handshake_failed)
        return text;
    // Error 0 is handled here because the table has no row for it, and the lookup would call it
    // "other error".
    const QString reason = error_sta == 0 ? ui_text(QStringLiteral("传感器没有响应"), language)
                                          : handshake_error_text(error_sta, language);
    // The code is shown in upper-case hexadecimal: 18 reads 12 and 255 reads FF.
    return text + QStringLiteral("   ") + ui_text(QStringLiteral("状态码"), language)
        + QString::number(error_sta, 16).toUpper() + QStringLiteral("  ") + reason;
}

QString program_button_caption(int sta, int language)
{
    return download_status::armed(sta) ? ui_text(QStringLiteral("停止"), language)
                                       : ui_text(QStringLiteral("下载"), language);
}

QString query_button_caption(int sta2, int language)
{
    return sta2 == query_status::querying ? ui_text(QStringLiteral("停止"), language)
                                          : ui_text(QStringLiteral("查询"), language);
}

QString version_label_text(int sta2, const QString &sw_ver, int language, bool other_packets)
{
    if (sta2 == query_status::received)
        return sw_ver;
    const QString text = check_sensor_info_text(sta2, language);
    // `other_packets` matters only after a failed query; in other states it is ignored.
    return sta2 == query_status::failed && other_packets ? text + own_text(u8"只收到其他包", language) : text;
}

QString program_time_text(double seconds, int language)
{
    return ui_text(QStringLiteral("烧录耗时"), language) + QString::number(seconds, 'f', 3) + QLatin1Char(' ')
        + ui_text(QStringLiteral("秒"), language);
}

QString image_problem_text(const FirmwareImage &image, int language)
{
    // An unreadable file is the table's "file opening failed", with the system's reason.
    if (image.problem == ImageProblem::unreadable) {
        const QString text = download_status_text(download_status::file_failed, language);
        // Both values go into one `arg` call, so a "%1" or "%2" inside the system's reason is not
        // replaced in turn.
        return image.detail.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, image.detail);
    }
    for (const ImageProblemText &entry : kImageProblemTexts) {
        if (entry.problem != image.problem)
            continue;
        const QString text = QString::fromUtf8(entry.text[language == English ? 1 : 0]);
        return image.problem == ImageProblem::too_large ? text.arg(kMaxImageBytes) : text;
    }
    // Reached for `none`, which has no row: a usable image gives no text.
    return {};
}
