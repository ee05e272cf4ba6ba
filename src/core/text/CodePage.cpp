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

QString decodeAnsi(const QByteArray &bytes)
{
    // Making a decoder costs several times more than decoding a short cell, and tables decode one
    // text per cell: keep one for the code page in force, one per thread (a conversion reads its tables
    // off the window's thread).
    static thread_local QString decoderName;
    static thread_local QStringDecoder decoder;
    if (decoderName != codePageName()) {
        decoder = QStringDecoder(codePageName().toLatin1().constData());
        decoderName = codePageName();
    }
    decoder.resetState();
    return decoder.decode(bytes);
}

QByteArray encodeAnsi(const QString &text)
{
    // Kept like the decoder above: a paste or an import encodes every text cell it checks.
    static thread_local QString encoderName;
    static thread_local QStringEncoder encoder;
    if (encoderName != codePageName()) {
        encoder = QStringEncoder(codePageName().toLatin1().constData());
        encoderName = codePageName();
    }
    encoder.resetState();
    return encoder.encode(text);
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
