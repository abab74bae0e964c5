#include "ui/own_texts.h"

#include "ui/language_page.h"

#include <iterator>

namespace {

// Append new entries at the end; keep every text short enough for the control that shows it.
const LanguageEntry kOwnTexts[] = {
    {u8"无频率", u8"无频率", u8"No frequency"},
    {u8"保存名称无效", u8"保存名称无效：不能含有路径分隔符、“..”或控制字符",
     u8"Invalid save name: no path separator, \"..\" or control character allowed"},
    {u8"无法写入型号文件", u8"无法写入型号文件", u8"The model file could not be written"},
    {u8"保存图片", u8"保存图片", u8"Save Image"},
    {u8"导出数据", u8"导出数据", u8"Export Data"},
    {u8"型号名称无效", u8"名称不能是 . 或 ..\n也不能含有路径\n分隔符或控制字符",
     u8"Invalid name: not . or ..,\nno / or \\ and no\ncontrol character"},
    {u8"型号名称为添加型号", u8"添加型号/Add Model\n是添加项的名称，\n不能用作型号名称",
     u8"Reserved for the\nadd-model entry:\nAdd Model, 添加型号"},
    {u8"型号文件有截断", u8"型号文件中有过长或\n无效的内容，\n已截断或跳过",
     u8"Overlong or invalid\nmodel file values were\ncut or skipped"},
};

const TextTable &table()
{
    static const TextTable t(kOwnTexts, std::size(kOwnTexts));
    return t;
}

}  // namespace

QString own_text(const char *key, int language) { return table().text(QString::fromUtf8(key), language); }

int own_text_count() { return int(std::size(kOwnTexts)); }
const char *own_text_key(int index) { return kOwnTexts[index].key; }
