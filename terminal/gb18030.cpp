#include "terminal/gb18030.h"

#include <QTextCodec>

namespace {
// Qt Core carries GB18030 in every ordinary build; UTF-8 keeps a stripped build usable.
QTextCodec *codec()
{
    static QTextCodec *const gb18030 = QTextCodec::codecForName("GB18030");
    return gb18030;
}
}  // namespace

QByteArray gb18030_encode(const QString &text)
{
    QTextCodec *c = codec();
    return c ? c->fromUnicode(text) : text.toUtf8();
}

QString gb18030_decode(const QByteArray &bytes)
{
    QTextCodec *c = codec();
    QString text = c ? c->toUnicode(bytes) : QString::fromUtf8(bytes);
    text.remove(QChar::ReplacementCharacter);
    return text;
}
