#include "ui/own_texts.h"

#include "ui/language_page.h"

#include <QHash>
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
    {u8"文件写入失败", u8"文件写入失败", u8"The file could not be written"},
};

const QHash<QString, int> &index()
{
    static const QHash<QString, int> table = [] {
        QHash<QString, int> h;
        for (int i = 0; i < int(std::size(kOwnTexts)); ++i)
            h.insert(QString::fromUtf8(kOwnTexts[i].key), i);
        return h;
    }();
    return table;
}

}  // namespace

QString own_text(const char *key, int language)
{
    const QString k = QString::fromUtf8(key);
    const auto it = index().constFind(k);
    Q_ASSERT_X(it != index().constEnd(), "own_text", key);
    if (it == index().constEnd())
        return k;
    return QString::fromUtf8(kOwnTexts[*it].text[language == English ? 1 : 0]);
}

int own_text_count() { return int(std::size(kOwnTexts)); }
const char *own_text_key(int index) { return kOwnTexts[index].key; }
