// A text file with how it is stored (encoding, byte-order mark, line ends), read and written back alike.
#include "text/TextFile.h"

#include "common/Error.h"
#include "text/CodePage.h"
#include "text/FileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// Stateless: a character cut short at the end (half a UTF-16 unit, a GBK lead byte) gives U+FFFD
// instead of being held back and lost.
QStringDecoder decoderFor(TextEncoding encoding)
{
    constexpr auto flags = QStringConverter::Flag::Stateless;
    switch (encoding) {
    case TextEncoding::Utf8:
        return QStringDecoder(QStringDecoder::Utf8, flags);
    case TextEncoding::Utf16LE:
        return QStringDecoder(QStringDecoder::Utf16LE, flags);
    case TextEncoding::Utf16BE:
        return QStringDecoder(QStringDecoder::Utf16BE, flags);
    case TextEncoding::Ansi:
        break;
    }
    return QStringDecoder(ansiCodePage().toLatin1().constData(), flags);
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

// Decodes bytes; *exact tells whether encoding the result gives the same bytes back. Qt's UTF-8
// decoder does not flag a bad sequence (it puts U+FFFD there), so the check is the round trip.
QString decodeChecked(TextEncoding encoding, const QByteArray &bytes, bool *exact)
{
    QStringDecoder decoder = decoderFor(encoding);
    QString text = decoder.decode(bytes);
    const bool wide = encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE;
    if (wide && bytes.size() % 2 != 0 && !text.endsWith(QChar::ReplacementCharacter))
        text += QChar::ReplacementCharacter; // the odd last byte, shown rather than dropped
    if (decoder.hasError() || (wide && bytes.size() % 2 != 0)) {
        *exact = false;
        return text;
    }
    QStringEncoder encoder = encoderFor(encoding);
    *exact = encoder.encode(text) == bytes && !encoder.hasError();
    return text;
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
    // One pass: replacing CR LF in place moves the rest of the text for every batch of matches,
    // which is quadratic in a large file.
    QString out(text.size(), Qt::Uninitialized);
    QChar *to = out.data();
    const QChar *from = text.constData();
    const QChar *end = from + text.size();
    while (from < end) {
        const QChar c = *from++;
        if (c == u'\r') {
            *to++ = u'\n';
            if (from < end && *from == u'\n')
                ++from;
        } else {
            *to++ = c;
        }
    }
    out.truncate(to - out.constData());
    const bool final = out.endsWith(u'\n');
    if (final)
        out.chop(1);
    if (hadFinalLineEnd)
        *hadFinalLineEnd = final;
    return out;
}

// Decodes a body that does not decode cleanly line by line, so that each line's bytes are known:
// the lines with undecodable bytes go into `undecoded`. Lines are cut at LF and CR units, which no
// multi-byte character of these encodings holds.
QString decodeByLines(TextEncoding encoding, const QByteArray &body, QHash<QString, QByteArray> &undecoded)
{
    const bool wide = encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE;
    const int unit = wide ? 2 : 1;
    auto unitAt = [&](qsizetype at) -> char16_t {
        const auto byte = [&](qsizetype i) { return char16_t(static_cast<unsigned char>(body[i])); };
        if (!wide)
            return byte(at);
        return encoding == TextEncoding::Utf16LE ? char16_t(byte(at) | (byte(at + 1) << 8))
                                                 : char16_t((byte(at) << 8) | byte(at + 1));
    };
    QString text;
    text.reserve(body.size() / unit);
    auto addLine = [&](qsizetype start, qsizetype end, QStringView ending) {
        const QByteArray content = body.mid(start, end - start);
        bool exact = true;
        QString line = decodeChecked(encoding, content, &exact);
        if (!exact) {
            // A decoder may drop a character cut short at the end without a trace: the line shows
            // U+FFFD for it, so that it is seen, and kept unless changed.
            if (!line.contains(QChar::ReplacementCharacter))
                line += QChar::ReplacementCharacter;
            undecoded.insert(line, content);
        }
        text += line;
        text += ending;
    };
    qsizetype start = 0;
    qsizetype at = 0;
    while (at + unit <= body.size()) {
        const char16_t c = unitAt(at);
        if (c == u'\n') {
            addLine(start, at, u"\n");
            start = at += unit;
        } else if (c == u'\r') {
            const bool crlf = at + 2 * unit <= body.size() && unitAt(at + unit) == u'\n';
            addLine(start, at, crlf ? u"\r\n" : u"\r");
            start = at += crlf ? 2 * unit : unit;
        } else {
            at += unit;
        }
    }
    if (start < body.size())
        addLine(start, body.size(), u"");
    return text;
}

[[noreturn]] void refuseLine(TextEncoding encoding, const QString &line, int number)
{
    const QString word = encoding == TextEncoding::Ansi ? ansiCodePage() : encodingWord(encoding);
    if (line.contains(QChar::ReplacementCharacter))
        throw Error(QStringLiteral("第%1行含有无法识别的字节，改动后无法原样保存，文件未保存").arg(number));
    for (qsizetype at = 0; at < line.size(); ++at) {
        const qsizetype length = line.at(at).isHighSurrogate() && at + 1 < line.size() ? 2 : 1;
        const QString character = line.mid(at, length);
        if (!encodes(encoding, character))
            throw Error(QStringLiteral("第%1行含有%2编码无法保存的字符“%3”，文件未保存")
                            .arg(number)
                            .arg(word, character));
        at += length - 1;
    }
    throw Error(QStringLiteral("第%1行含有%2编码无法保存的字符，文件未保存").arg(number).arg(word));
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

QStringList TextFile::lines() const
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

TextFile decodeText(const QByteArray &bytes)
{
    TextFile result;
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
        if (QString::fromUtf8(bytes).toUtf8() == bytes)
            result.encoding = TextEncoding::Utf8;
    }
    bool exact = true;
    QString decoded = decodeChecked(result.encoding, body, &exact);
    if (!exact)
        decoded = decodeByLines(result.encoding, body, result.undecodedLines);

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

QByteArray encodeText(const TextFile &text)
{
    const QStringList lines = text.lines();
    QByteArray bytes;
    if (text.undecodedLines.isEmpty()) {
        QString joined = lines.join(text.lineEnd);
        if (!lines.isEmpty() && text.finalLineEnd)
            joined += text.lineEnd;
        if (!encodes(text.encoding, joined, &bytes)) {
            // Name the first line and character the encoding cannot hold, so the user can fix them.
            for (int i = 0; i < lines.size(); ++i) {
                if (!encodes(text.encoding, lines[i]))
                    refuseLine(text.encoding, lines[i], i + 1);
            }
            throw Error(QStringLiteral("文本含有%1编码无法保存的字符，文件未保存").arg(encodingWord(text.encoding)));
        }
    } else {
        // Line by line: a line that held undecodable bytes and is unchanged gets those bytes back.
        QByteArray lineEnd;
        if (!encodes(text.encoding, text.lineEnd, &lineEnd))
            lineEnd = text.lineEnd.toLatin1();
        for (int i = 0; i < lines.size(); ++i) {
            const auto kept = text.undecodedLines.constFind(lines[i]);
            QByteArray line;
            // A changed line that still shows U+FFFD stands for bytes that are lost once it changes.
            const bool wide = text.encoding == TextEncoding::Utf16LE || text.encoding == TextEncoding::Utf16BE;
            if (kept != text.undecodedLines.constEnd() && wide && kept->size() % 2 != 0 &&
                (i + 1 < lines.size() || text.finalLineEnd))
                throw Error(QStringLiteral("第%1行末尾是半个字符（文件的字节数为奇数），其后不能再有行，文件未保存")
                                .arg(i + 1));
            if (kept != text.undecodedLines.constEnd())
                line = *kept;
            else if (lines[i].contains(QChar::ReplacementCharacter) || !encodes(text.encoding, lines[i], &line))
                refuseLine(text.encoding, lines[i], i + 1);
            bytes += line;
            if (i + 1 < lines.size() || text.finalLineEnd)
                bytes += lineEnd;
        }
    }
    return text.byteOrderMark ? markOf(text.encoding) + bytes : bytes;
}

QString notRegularFileReason(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return QStringLiteral("这是一个链接，为免读到别处，不会穿过它读取");
    if (!info.exists())
        return {};
    if (info.isDir())
        return QStringLiteral("这是一个文件夹");
    if (!info.isFile())
        return QStringLiteral("这不是普通文件（而是管道、设备或套接字）");
    return {};
}

TextFile readTextFile(const QString &path)
{
    const QFileInfo info(path);
    if (const QString reason = notRegularFileReason(path); !reason.isEmpty())
        throw Error(QStringLiteral("无法读取文件 %1：%2").arg(QDir::toNativeSeparators(path), reason));
    if (!info.exists())
        throw Error(QStringLiteral("无法读取文件 %1：文件不存在").arg(QDir::toNativeSeparators(path)));
    if (info.size() > kMaxTextFileBytes)
        throw Error(QStringLiteral("文件 %1 有 %2 MB，超过上限 %3 MB，不是可编辑的文本文件，未读取")
                        .arg(QDir::toNativeSeparators(path))
                        .arg(double(info.size()) / (1024 * 1024), 0, 'f', 1)
                        .arg(kMaxTextFileBytes / (1024 * 1024)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(
            QStringLiteral("无法读取文件：%1（%2）").arg(QDir::toNativeSeparators(path), file.errorString()));
    const QByteArray bytes = file.read(kMaxTextFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw Error(
            QStringLiteral("无法读取文件：%1（%2）").arg(QDir::toNativeSeparators(path), file.errorString()));
    if (bytes.size() > kMaxTextFileBytes)
        throw Error(QStringLiteral("文件 %1 超过上限 %2 MB，未读取")
                        .arg(QDir::toNativeSeparators(path))
                        .arg(kMaxTextFileBytes / (1024 * 1024)));
    TextFile text = decodeText(bytes);
    text.path = path;
    text.bytesOnDisk = bytes;
    return text;
}

QByteArray writeTextFile(const TextFile &text)
{
    if (text.path.isEmpty())
        throw Error(QStringLiteral("没有可保存的文件"));
    const QByteArray bytes = encodeText(text);
    if (text.bytesOnDisk) {
        QFile now(text.path);
        const bool same = now.open(QIODevice::ReadOnly) && now.size() == text.bytesOnDisk->size() &&
                          now.readAll() == *text.bytesOnDisk;
        if (!same)
            throw Error(QStringLiteral("文件 %1 已被其他程序修改，这次的修改没有写入，请重新读取后再修改")
                            .arg(QDir::toNativeSeparators(text.path)));
    }
    writeFileAtomic(text.path, bytes);
    return bytes;
}

} // namespace vellora
