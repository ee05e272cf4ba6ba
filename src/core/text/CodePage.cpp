// The system ANSI code page: GBK unless the settings name another. Files the server keeps are in it.
#include "text/CodePage.h"

#include "common/Error.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace vellora {

namespace {
QString &codePageName()
{
    static QString name = QStringLiteral("GBK");
    return name;
}
} // namespace

QString ansiCodePage()
{
    return codePageName();
}

void setAnsiCodePage(const QString &name)
{
    QStringDecoder probe(name.toLatin1().constData());
    if (!probe.isValid())
        throw Error(QStringLiteral("不支持的代码页：%1").arg(name));
    codePageName() = name;
}

namespace {
// Making a codec costs several times more than converting a short cell, and tables convert one text per
// cell: one is kept for the code page in force, one per thread (a conversion reads its tables off the
// window's thread).
template <typename Codec> Codec &codePageCodec()
{
    static thread_local QString name;
    static thread_local Codec codec;
    if (name != codePageName()) {
        codec = Codec(codePageName().toLatin1().constData());
        name = codePageName();
    }
    codec.resetState();
    return codec;
}
} // namespace

QString decodeAnsi(const QByteArray &bytes)
{
    return codePageCodec<QStringDecoder>().decode(bytes);
}

QByteArray encodeAnsi(const QString &text)
{
    return codePageCodec<QStringEncoder>().encode(text);
}

QString decodeTextFile(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes.mid(2));
    return decodeAnsi(bytes);
}

} // namespace vellora
