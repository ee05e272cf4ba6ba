// A registry export (.reg) file in memory: parsing, the values it holds, and writing it back.
#include "settings/RegFile.h"

#include "common/Error.h"
#include "text/CodePage.h"

#include <QStringDecoder>

namespace vellora {

namespace {

// Turns the bytes of a registry export into keys with ordered values, and turns them back into
// text. Parsing decodes the bytes, joins hex data split over several lines, then handles one
// logical line at a time, adding to or removing from the key opened last. Keys and values each
// live in a list that keeps file order, with a hash from case-folded name to list position beside
// it. Each change to a list has to leave its hash in step, because lookups go through the hash
// alone.
const QString kHeader5 = QStringLiteral("Windows Registry Editor Version 5.00");
const QString kHeader4 = QStringLiteral("REGEDIT4");

// A 32-bit program on 64-bit Windows sees SOFTWARE\Wow6432Node\X as SOFTWARE\X. The file holds
// what the program sees, so a key exported from the 64-bit view's Wow6432Node lands on the plain path.
QString canonicalKeyPath(QString path)
{
    path = path.trimmed();
    static const QString wow = QStringLiteral("\\Wow6432Node\\");
    const int softwareEnd = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE").size();
    if (path.startsWith(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node"), Qt::CaseInsensitive)) {
        // The path is the Wow6432Node key itself, with nothing after it: 27 characters up to
        // SOFTWARE plus 12 for "\Wow6432Node" makes 39.
        if (path.size() == softwareEnd + wow.size() - 1)
            return path.left(softwareEnd);
        // The closing backslash in the compared piece keeps a sibling such as "Wow6432NodeX"
        // unchanged. The result keeps that backslash as its separator, so SOFTWARE\Wow6432Node\X
        // becomes SOFTWARE\X.
        if (path.mid(softwareEnd, wow.size()).compare(wow, Qt::CaseInsensitive) == 0)
            return path.left(softwareEnd) + path.mid(softwareEnd + wow.size() - 1);
    }
    return path;
}

QString decodeBytes(const QByteArray &bytes, bool *ok)
{
    *ok = true;
    // Byte-order marks are tested first and cut off, so the header is the first text that parse()
    // sees.
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes.mid(2));
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith(kHeader4.toLatin1()))
        return decodeAnsi(bytes); // REGEDIT4 files are in the ANSI code page
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder converts only when its result is turned into a QString, so the text has to be
    // built before hasError() is asked. This is the only branch that can report failure through
    // ok.
    QString text = utf8.decode(bytes);
    *ok = !utf8.hasError();
    return text;
}

// Reads a quoted text starting at `pos` (on the opening quote); returns the text and moves pos past it.
bool readQuoted(const QString &line, int &pos, QString &out)
{
    if (pos >= line.size() || line[pos] != u'"')
        return false;
    ++pos;
    out.clear();
    while (pos < line.size()) {
        const QChar c = line[pos];
        if (c == u'\\' && pos + 1 < line.size()) {
            out += line[pos + 1];
            pos += 2;
            continue;
        }
        if (c == u'"') {
            ++pos;
            return true;
        }
        out += c;
        ++pos;
    }
    // The line ended before a closing quote. By now pos and out have already changed, so callers
    // must not go on with them.
    return false;
}

} // namespace

QString settingTextProblem(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // C0 and C1 controls, DEL, and the line and paragraph separators.
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F) || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return QStringLiteral("含有控制字符（换行、制表符等，第 %1 个字符）").arg(i + 1);
        // Remembers where the character starts, because a surrogate pair moves i on to its second
        // half. Positions in the messages count UTF-16 units from 1.
        const qsizetype at = i;
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            code = QChar::surrogateToUcs4(c, text[++i]);
        else if (c.isSurrogate())
            return QStringLiteral("含有不完整的字符（第 %1 个字符）").arg(at + 1);
        // U+FFFE, U+FFFF and the other code points Unicode keeps out of texts.
        if (QChar::isNonCharacter(code))
            return QStringLiteral("含有非字符 U+%1（第 %2 个字符）")
                .arg(QString::number(uint(code), 16).toUpper().rightJustified(4, u'0'))
                .arg(at + 1);
    }
    return {};
}

QString RegFile::quote(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        // Only these two characters are escaped. A line break would go out as it is and split the
        // line, which is why texts are expected to pass settingTextProblem() first.
        if (c == u'\\' || c == u'"')
            out += u'\\';
        out += c;
    }
    out += u'"';
    return out;
}

RegFile RegFile::parse(const QByteArray &bytes)
{
    bool decoded = false;
    const QString text = decodeBytes(bytes, &decoded);
    if (!decoded)
        throw Error(QStringLiteral("the file is neither UTF-8 nor UTF-16 text"));

    const QStringList rawLines = text.split(u'\n');
    // Join continuation lines: a line ending in "\" outside quotes goes on in the next line (hex data).
    QStringList lines;
    QList<int> lineNumbers;
    QString pending;
    int pendingStart = 0;
    for (int i = 0; i < rawLines.size(); ++i) {
        QString line = rawLines[i];
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (pending.isEmpty())
            pendingStart = i + 1;
        const QString trimmed = line.trimmed();
        // Only hex data is split over lines; a string value always ends in its closing quote.
        const bool inHexData = !pending.isEmpty() || trimmed.contains(QStringLiteral("=hex"), Qt::CaseInsensitive);
        if (inHexData && trimmed.endsWith(u'\\')) {
            pending += trimmed.left(trimmed.size() - 1);
            continue;
        }
        if (!pending.isEmpty()) {
            lines << pending + trimmed;
            pending.clear();
        } else {
            lines << line;
        }
        lineNumbers << pendingStart;
    }
    // The file ended on a continuation backslash; what was gathered so far still counts as a line.
    if (!pending.isEmpty()) {
        lines << pending;
        lineNumbers << pendingStart;
    }

    RegFile file;
    int index = 0;
    while (index < lines.size() && lines[index].trimmed().isEmpty())
        ++index;
    if (index >= lines.size())
        throw Error(QStringLiteral("the file is empty"));
    const QString header = lines[index].trimmed();
    if (header != kHeader5 && header != kHeader4)
        throw Error(QStringLiteral("line %1: expected \"%2\"").arg(lineNumbers[index]).arg(kHeader5));

    // Points into the key list of file, which adding or removing keys can move. It is therefore
    // set anew right after ensureKey() and cleared after removeKey().
    RegKey *current = nullptr;
    bool skippingDeletedKey = false;
    for (++index; index < lines.size(); ++index) {
        const QString line = lines[index].trimmed();
        const int number = lineNumbers[index];
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']'))
                throw Error(QStringLiteral("line %1: a key line must end with \"]\"").arg(number));
            QString path = line.mid(1, line.size() - 2);
            // "[-path]" deletes what this file has defined so far under that path. The lines below
            // it are skipped unchecked until the next key line.
            if (path.startsWith(u'-')) {
                file.removeKey(canonicalKeyPath(path.mid(1)));
                current = nullptr;
                skippingDeletedKey = true;
                continue;
            }
            if (path.trimmed().isEmpty())
                throw Error(QStringLiteral("line %1: empty key path").arg(number));
            // A path that appears twice, or once plainly and once under Wow6432Node, continues the
            // same key, so its values merge.
            current = &file.ensureKey(canonicalKeyPath(path));
            skippingDeletedKey = false;
            continue;
        }
        if (skippingDeletedKey)
            continue;
        if (!current)
            throw Error(QStringLiteral("line %1: a value before the first key").arg(number));

        RegValue value;
        int pos = 0;
        // "@" leaves the name empty, which is how the default value is held. A name written as ""
        // ends up the same and is written back as "@".
        if (line.startsWith(u'@')) {
            pos = 1;
        } else if (!readQuoted(line, pos, value.name)) {
            throw Error(QStringLiteral("line %1: expected a quoted value name").arg(number));
        }
        while (pos < line.size() && line[pos].isSpace())
            ++pos;
        if (pos >= line.size() || line[pos] != u'=')
            throw Error(QStringLiteral("line %1: expected \"=\" after the value name").arg(number));
        ++pos;
        while (pos < line.size() && line[pos].isSpace())
            ++pos;
        const QString data = line.mid(pos);
        // A bare "-" removes the value if an earlier line set it; a later line can add it again,
        // then at the end.
        if (data == QStringLiteral("-")) {
            current->removeValue(value.name);
            continue;
        }
        if (data.startsWith(u'"')) {
            int p = pos;
            // The line is already trimmed, so the closing quote must be its last character;
            // anything after it is an error.
            if (!readQuoted(line, p, value.text) || p != line.size())
                throw Error(QStringLiteral("line %1: unterminated string value").arg(number));
            value.kind = RegValue::Kind::String;
        } else if (data.startsWith(QStringLiteral("dword:"), Qt::CaseInsensitive)) {
            const QString hex = data.mid(6);
            bool ok = false;
            const qulonglong n = hex.toULongLong(&ok, 16);
            // The length limit counts leading zeros too: "0000000a" gives 10, while "000000001" is
            // refused although its value would fit.
            if (!ok || hex.size() > 8 || n > 0xFFFFFFFFull)
                throw Error(QStringLiteral("line %1: bad dword value").arg(number));
            value.kind = RegValue::Kind::Dword;
            value.dword = static_cast<quint32>(n);
        } else if (data.startsWith(QStringLiteral("hex"), Qt::CaseInsensitive)) {
            value.kind = RegValue::Kind::Other;
            // Hex data is neither decoded nor checked. Split lines were joined before, so it is
            // written back as one long line.
            value.raw = data;
        } else {
            throw Error(QStringLiteral("line %1: unknown value type").arg(number));
        }
        // For a repeated name the later line wins but keeps the position of the first.
        current->setValue(value);
    }
    return file;
}

QString RegFile::toText() const
{
    // The version 5 header is written even when the file was read as REGEDIT4.
    QString out = kHeader5 + QStringLiteral("\r\n\r\n");
    for (const RegKey &key : m_keys) {
        out += u'[' + key.path() + QStringLiteral("]\r\n");
        for (const RegValue &value : key.values()) {
            out += value.name.isEmpty() ? QStringLiteral("@") : quote(value.name);
            out += u'=';
            switch (value.kind) {
            case RegValue::Kind::String:
                out += quote(value.text);
                break;
            case RegValue::Kind::Dword:
                // Padded with zeros to eight hex digits, so 10 is written as dword:0000000a.
                out += QStringLiteral("dword:%1").arg(value.dword, 8, 16, QChar(u'0'));
                break;
            case RegValue::Kind::Other:
                out += value.raw;
                break;
            }
            out += QStringLiteral("\r\n");
        }
        out += QStringLiteral("\r\n");
    }
    return out;
}

QByteArray RegFile::toBytes() const
{
    return QByteArray("\xEF\xBB\xBF") + toText().toUtf8();
}

namespace {

// The form names and paths are looked up by: the registry ignores letter case.
QString lookupForm(const QString &text)
{
    // Both hashes must be filled and searched with this form; a key inserted in any other way
    // would not be found.
    return text.toCaseFolded();
}

} // namespace

RegValue *RegKey::findValue(const QString &name)
{
    const auto found = m_index.constFind(lookupForm(name));
    // The pointer leads into the value list and holds only until values are added or removed.
    // Changing the name through it to one that folds differently would leave the hash pointing
    // from the old name.
    return found == m_index.cend() ? nullptr : &m_values[*found];
}

const RegValue *RegKey::findValue(const QString &name) const
{
    const auto found = m_index.constFind(lookupForm(name));
    return found == m_index.cend() ? nullptr : &m_values[*found];
}

RegValue &RegKey::ensureValue(const QString &name)
{
    if (RegValue *value = findValue(name))
        return *value;
    // The size before the append is the position the new value will get, so the insert has to come
    // first.
    m_index.insert(lookupForm(name), m_values.size());
    m_values.append(RegValue{name});
    return m_values.last();
}

void RegKey::setValue(const RegValue &value)
{
    // Replaces the whole value, including the spelling of its name. The hash stays right because
    // both spellings fold to the same form.
    ensureValue(value.name) = value;
}

void RegKey::removeValue(const QString &name)
{
    const auto found = m_index.constFind(lookupForm(name));
    if (found == m_index.cend())
        return;
    // Copied out because erasing the hash entry ends the iterator, while the loop below still
    // needs the position.
    const qsizetype at = *found;
    m_values.removeAt(at);
    m_index.erase(found);
    // Values behind the removed one moved up by one place. After removing position 1 of four, the
    // entries 2 and 3 become 1 and 2.
    for (auto it = m_index.begin(); it != m_index.end(); ++it) {
        if (*it > at)
            --*it;
    }
}

RegKey *RegFile::findKey(const QString &path)
{
    // Paths are brought to canonical form here too, so callers may pass either the plain or the
    // Wow6432Node path.
    const auto found = m_keyIndex.constFind(lookupForm(canonicalKeyPath(path)));
    return found == m_keyIndex.cend() ? nullptr : &m_keys[*found];
}

RegKey &RegFile::ensureKey(const QString &path)
{
    if (RegKey *key = findKey(path))
        return *key;
    const QString canonical = canonicalKeyPath(path);
    m_keyIndex.insert(lookupForm(canonical), m_keys.size());
    m_keys.append(RegKey(canonical));
    return m_keys.last();
}

void RegFile::removeKey(const QString &path)
{
    const QString canonical = canonicalKeyPath(path);
    // The added backslash limits the match to real subkeys: removing A\B also takes A\B\C but
    // leaves A\BC.
    const QString below = canonical + u'\\';
    const qsizetype removed = m_keys.removeIf([&](const RegKey &key) {
        return key.path().compare(canonical, Qt::CaseInsensitive) == 0 ||
               key.path().startsWith(below, Qt::CaseInsensitive);
    });
    // Several keys may have gone from different places, so the positions are rebuilt rather than
    // shifted one by one.
    if (removed > 0)
        reindexKeys();
}

void RegFile::reindexKeys()
{
    m_keyIndex.clear();
    // The stored paths are already canonical, since ensureKey() converts them before adding, so
    // folding the case is enough here.
    for (qsizetype i = 0; i < m_keys.size(); ++i)
        m_keyIndex.insert(lookupForm(m_keys[i].path()), i);
}

} // namespace vellora
