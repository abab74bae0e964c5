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
    {u8"共%1字节", u8"……（共%1字节）", u8"... (%1 bytes in all)"},
    {u8"%1行未显示", u8"……（%1行未显示）", u8"... (%1 lines not shown)"},
    {u8"无法写入数据文件", u8"无法写入数据文件 %1：%2", u8"The capture file %1 cannot be written: %2"},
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
