// A drop file's text with how it is stored (encoding, byte-order mark, line ends), read and written back
// alike.
#include "drops/DropText.h"

#include "common/Error.h"
#include "text/CodePage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace vellora {

namespace {

QStringEncoder encoderFor(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return QStringEncoder(QStringEncoder::Utf8);
    case TextEncoding::Utf16LE:
        return QStringEncoder(QStringEncoder::Utf16LE);
    case TextEncoding::Utf16BE:
        return QStringEncoder(QStringEncoder::Utf16BE);
    case TextEncoding::Ansi:
        break;
    }
    return QStringEncoder(ansiCodePage().toLatin1().constData());
}

QStringDecoder decoderFor(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return QStringDecoder(QStringDecoder::Utf8);
    case TextEncoding::Utf16LE:
        return QStringDecoder(QStringDecoder::Utf16LE);
    case TextEncoding::Utf16BE:
        return QStringDecoder(QStringDecoder::Utf16BE);
    case TextEncoding::Ansi:
        break;
    }
    return QStringDecoder(ansiCodePage().toLatin1().constData());
}

QByteArray markOf(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return QByteArray("\xEF\xBB\xBF");
    case TextEncoding::Utf16LE:
        return QByteArray("\xFF\xFE");
    case TextEncoding::Utf16BE:
        return QByteArray("\xFE\xFF");
    case TextEncoding::Ansi:
        break;
    }
    return {};
}

// Encodes `text` and decodes it again: the text is held only when both give the same text.
bool encodes(TextEncoding encoding, const QString &text, QByteArray *bytes = nullptr)
{
    QStringEncoder encoder = encoderFor(encoding);
    const QByteArray encoded = encoder.encode(text);
    if (encoder.hasError())
        return false;
    QStringDecoder decoder = decoderFor(encoding);
    const QString back = decoder.decode(encoded);
    if (decoder.hasError() || back != text)
        return false;
    if (bytes)
        *bytes = encoded;
    return true;
}

bool isPlainAscii(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Line ends to "\n", and one line end after the last line taken away.
QString normalizedText(const QString &text, bool *hadFinalLineEnd = nullptr)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    const bool final = out.endsWith(u'\n');
    if (final)
        out.chop(1);
    if (hadFinalLineEnd)
        *hadFinalLineEnd = final;
    return out;
}

} // namespace

QString encodingWord(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return QStringLiteral("utf-8");
    case TextEncoding::Utf16LE:
        return QStringLiteral("utf-16le");
    case TextEncoding::Utf16BE:
        return QStringLiteral("utf-16be");
    case TextEncoding::Ansi:
        break;
    }
    return ansiCodePage().toLower();
}

QStringList DropText::lines() const
{
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

QStringList textLines(const QString &text)
{
    const QString normal = normalizedText(text);
    if (normal.isEmpty() && text.isEmpty())
        return {};
    return normal.split(u'\n');
}

DropText decodeDropText(const QByteArray &bytes)
{
    DropText result;
    QByteArray body = bytes;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        result.encoding = TextEncoding::Utf8;
        result.byteOrderMark = true;
        body = bytes.mid(3);
    } else if (bytes.startsWith("\xFF\xFE")) {
        result.encoding = TextEncoding::Utf16LE;
        result.byteOrderMark = true;
        body = bytes.mid(2);
    } else if (bytes.startsWith("\xFE\xFF")) {
        result.encoding = TextEncoding::Utf16BE;
        result.byteOrderMark = true;
        body = bytes.mid(2);
    } else if (!isPlainAscii(bytes)) {
        // Chinese GBK text is practically never valid UTF-8 (its second bytes fall outside UTF-8's
        // continuation range), so text that is valid UTF-8 was saved as UTF-8 without a mark, and
        // reading it as GBK would turn it into garbage that could not be saved back.
        // Qt's UTF-8 decoder does not flag a bad sequence; it puts U+FFFD there, which does not
        // encode back to the same bytes.
        if (QString::fromUtf8(bytes).toUtf8() == bytes)
            result.encoding = TextEncoding::Utf8;
    }
    QStringDecoder decoder = decoderFor(result.encoding);
    const QString decoded = decoder.decode(body);

    const qsizetype crlf = decoded.count(QStringLiteral("\r\n"));
    const qsizetype lf = decoded.count(u'\n');
    const qsizetype cr = decoded.count(u'\r');
    if (crlf == 0 && lf > 0)
        result.lineEnd = QStringLiteral("\n");
    else if (crlf == 0 && lf == 0 && cr > 0)
        result.lineEnd = QStringLiteral("\r");
    bool final = true;
    result.text = normalizedText(decoded, &final);
    result.finalLineEnd = decoded.isEmpty() || final;
    return result;
}

QByteArray encodeDropText(const DropText &text)
{
    const QStringList lines = text.lines();
    QString joined = lines.join(text.lineEnd);
    if (!lines.isEmpty() && text.finalLineEnd)
        joined += text.lineEnd;
    QByteArray bytes;
    if (!encodes(text.encoding, joined, &bytes)) {
        // Name the first line and character the encoding cannot hold, so the user can fix them.
        const QString word =
            text.encoding == TextEncoding::Ansi ? ansiCodePage() : encodingWord(text.encoding);
        for (int i = 0; i < lines.size(); ++i) {
            const QString &line = lines[i];
            if (encodes(text.encoding, line))
                continue;
            for (qsizetype at = 0; at < line.size(); ++at) {
                const qsizetype length = line.at(at).isHighSurrogate() && at + 1 < line.size() ? 2 : 1;
                const QString character = line.mid(at, length);
                if (!encodes(text.encoding, character))
                    throw Error(QStringLiteral("第%1行含有%2编码无法保存的字符“%3”，文件未保存")
                                    .arg(i + 1)
                                    .arg(word, character));
                at += length - 1;
            }
            throw Error(QStringLiteral("第%1行含有%2编码无法保存的字符，文件未保存").arg(i + 1).arg(word));
        }
        throw Error(QStringLiteral("文本含有%1编码无法保存的字符，文件未保存").arg(word));
    }
    return text.byteOrderMark ? markOf(text.encoding) + bytes : bytes;
}

DropText readDropFile(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile())
        throw Error(QStringLiteral("无法读取文件：%1").arg(QDir::toNativeSeparators(path)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(
            QStringLiteral("无法读取文件：%1（%2）").arg(QDir::toNativeSeparators(path), file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error(
            QStringLiteral("无法读取文件：%1（%2）").arg(QDir::toNativeSeparators(path), file.errorString()));
    DropText text = decodeDropText(bytes);
    text.path = path;
    return text;
}

void writeFileAtomic(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(
            QStringLiteral("无法写入文件：%1（%2）").arg(QDir::toNativeSeparators(path), file.errorString()));
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw Error(QStringLiteral("无法写入文件：%1（%2）").arg(QDir::toNativeSeparators(path), reason));
    }
    if (!file.commit())
        throw Error(
            QStringLiteral("无法写入文件：%1（%2）").arg(QDir::toNativeSeparators(path), file.errorString()));
}

bool createEmptyFile(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return true;
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return false;
    throw Error(
        QStringLiteral("无法创建文件：%1（%2）").arg(QDir::toNativeSeparators(path), file.errorString()));
}

void writeDropFile(const DropText &text)
{
    if (text.path.isEmpty())
        throw Error(QStringLiteral("没有可保存的爆率文件"));
    if (QFileInfo(text.path).isSymLink())
        throw Error(
            QStringLiteral("无法写入文件：%1（这是一个链接）").arg(QDir::toNativeSeparators(text.path)));
    writeFileAtomic(text.path, encodeDropText(text));
}

} // namespace vellora
