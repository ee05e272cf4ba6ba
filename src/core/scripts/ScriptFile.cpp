// The server's item script file QFunction-0.txt: reading one "[@StdModeFunc<n>]" section and writing an
// edited section back while every byte outside it stays as it was.
#include "scripts/ScriptFile.h"

#include "common/Error.h"
#include "text/FileWrite.h"
#include "text/TextFile.h"
#include "server/ServerPaths.h"
#include "text/CodePage.h"

#include <cstring>
#include <functional>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

namespace vellora {

namespace {

const QString kHeaderStart = QStringLiteral("[@StdModeFunc");
const QString kScriptRelativePath = QStringLiteral("Mir200/Envir/Market_Def/QFunction-0.txt");

bool isPlainAscii(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

enum class MatchStep
{
    Keep,  // the old line stays, matched by the next new line
    Add,   // the next new line is added
    Remove // the old line goes
};

// The steps that turn n old lines into m new ones keeping the most lines (`same(i, j)`: old line i
// equals new line j). Lines equal at both ends are matched first; only the part between them is
// compared line against line, and when that part is too large for a table of its size (a whole
// section pasted anew) its old lines are removed and its new ones added, which keeps the work linear.
QList<MatchStep> matchLines(int n, int m, const std::function<bool(int, int)> &same)
{
    constexpr qint64 kMaxTableCells = 4 * 1000 * 1000;
    QList<MatchStep> steps;
    steps.reserve(n + m);
    int head = 0;
    while (head < n && head < m && same(head, head))
        ++head;
    int tail = 0;
    while (tail < n - head && tail < m - head && same(n - 1 - tail, m - 1 - tail))
        ++tail;
    for (int k = 0; k < head; ++k)
        steps.append(MatchStep::Keep);
    const int rows = n - head - tail;
    const int columns = m - head - tail;
    if (qint64(rows + 1) * (columns + 1) > kMaxTableCells) {
        for (int k = 0; k < columns; ++k)
            steps.append(MatchStep::Add);
        for (int k = 0; k < rows; ++k)
            steps.append(MatchStep::Remove);
    } else {
        QList<int> common(qsizetype(rows + 1) * (columns + 1), 0);
        auto at = [&](int i, int j) -> int & { return common[qsizetype(i) * (columns + 1) + j]; };
        for (int i = rows - 1; i >= 0; --i) {
            for (int j = columns - 1; j >= 0; --j)
                at(i, j) = same(head + i, head + j) ? at(i + 1, j + 1) + 1 : qMax(at(i + 1, j), at(i, j + 1));
        }
        int i = 0;
        int j = 0;
        while (i < rows || j < columns) {
            if (i < rows && j < columns && same(head + i, head + j)) {
                steps.append(MatchStep::Keep);
                ++i;
                ++j;
            } else if (j < columns && (i == rows || at(i, j + 1) >= at(i + 1, j))) {
                steps.append(MatchStep::Add);
                ++j;
            } else {
                steps.append(MatchStep::Remove);
                ++i;
            }
        }
    }
    for (int k = 0; k < tail; ++k)
        steps.append(MatchStep::Keep);
    return steps;
}

} // namespace

QString scriptSectionHeader(qint64 number)
{
    return kHeaderStart + QString::number(number) + u']';
}

ValueRange scriptSectionRange()
{
    return {0, 65535};
}

QString scriptFilePath(const QString &versionDir)
{
    // No version directory is no folder: never a path relative to the process's current folder.
    if (versionDir.trimmed().isEmpty())
        return {};
    const QString base = stripDBSubfolder(versionDir);
    const QString found = findPathIgnoringCase(base, kScriptRelativePath);
    if (!found.isEmpty())
        return found;
    return QDir::cleanPath(QDir(base).filePath(kScriptRelativePath));
}

QString ScriptFile::duplicateMessage(qint64 number)
{
    return QStringLiteral("该") + scriptSectionHeader(number) + QStringLiteral("段已存在或触发号有重复");
}

ScriptFile ScriptFile::read(const QString &path)
{
    ScriptFile file;
    file.m_path = path;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return file;
    if (info.isFile() && info.size() > kMaxTextFileBytes)
        throw Error(QStringLiteral("脚本文件 %1 有 %2 MB，超过上限 %3 MB，不是可编辑的脚本文件，未读取")
                        .arg(QDir::toNativeSeparators(path))
                        .arg(double(info.size()) / (1024 * 1024), 0, 'f', 1)
                        .arg(kMaxTextFileBytes / (1024 * 1024)));
    // A folder, a pipe or a device of that name (or where a link leads) is said to be what it is;
    // opening a pipe would wait for a writer.
    if (!info.isFile())
        throw Error(QStringLiteral("无法读取脚本文件 %1：%2")
                        .arg(QDir::toNativeSeparators(path),
                             notRegularFileReason(info.isSymLink() ? info.canonicalFilePath() : path)));
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("无法读取脚本文件：%1（%2）")
                        .arg(QDir::toNativeSeparators(path), in.errorString()));
    file.m_bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("无法读取脚本文件：%1（%2）")
                        .arg(QDir::toNativeSeparators(path), in.errorString()));
    file.m_exists = true;

    const QByteArray &bytes = file.m_bytes;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        file.m_encoding = Encoding::Utf8;
        file.m_mark = bytes.left(3);
    } else if (bytes.startsWith("\xFF\xFE")) {
        file.m_encoding = Encoding::Utf16LE;
        file.m_mark = bytes.left(2);
    } else if (bytes.startsWith("\xFE\xFF")) {
        file.m_encoding = Encoding::Utf16BE;
        file.m_mark = bytes.left(2);
    } else if (!isPlainAscii(bytes) && QString::fromUtf8(bytes).toUtf8() == bytes) {
        // GBK text with Chinese in it is practically never valid UTF-8: a file that is was saved as
        // UTF-8 without a mark, and lines added to it must be UTF-8 as well.
        file.m_encoding = Encoding::Utf8;
    }
    const QByteArray body = bytes.mid(file.m_mark.size());

    // Cut into lines at CR LF, LF and a lone CR, as the server reads the file; each line keeps its own
    // line end. GBK never uses the bytes 0x0A or 0x0D inside a character, so cutting the bytes is safe
    // before decoding.
    const bool wide = file.m_encoding == Encoding::Utf16LE || file.m_encoding == Encoding::Utf16BE;
    const int unit = wide ? 2 : 1;
    QByteArray lf("\n"), cr("\r");
    if (file.m_encoding == Encoding::Utf16LE) {
        lf = QByteArray("\n\0", 2);
        cr = QByteArray("\r\0", 2);
    } else if (file.m_encoding == Encoding::Utf16BE) {
        lf = QByteArray("\0\n", 2);
        cr = QByteArray("\0\r", 2);
    }
    auto decode = [&](const QByteArray &content) -> QString {
        switch (file.m_encoding) {
        case Encoding::Utf8:
            return QString::fromUtf8(content);
        case Encoding::Utf16LE:
            return QStringDecoder(QStringDecoder::Utf16LE).decode(content);
        case Encoding::Utf16BE:
            return QStringDecoder(QStringDecoder::Utf16BE).decode(content);
        case Encoding::Ansi:
            break;
        }
        return decodeAnsi(content);
    };
    auto unitIs = [&](qsizetype at, const QByteArray &what) {
        return at + unit <= body.size() && std::memcmp(body.constData() + at, what.constData(), unit) == 0;
    };
    qsizetype crlfCount = 0, lfCount = 0, crCount = 0;
    qsizetype start = 0;
    qsizetype at = 0;
    auto addLine = [&](qsizetype contentEnd, qsizetype next) {
        Line line;
        line.content = body.mid(start, contentEnd - start);
        line.ending = body.mid(contentEnd, next - contentEnd);
        line.text = decode(line.content);
        file.m_lines.append(line);
        start = at = next;
    };
    while (at + unit <= body.size()) {
        if (unitIs(at, lf)) {
            ++lfCount;
            addLine(at, at + unit);
        } else if (unitIs(at, cr)) {
            const bool pair = unitIs(at + unit, lf);
            ++(pair ? crlfCount : crCount);
            addLine(at, at + (pair ? 2 : 1) * unit);
        } else {
            at += unit;
        }
    }
    if (start < body.size()) {
        Line line;
        line.content = body.mid(start);
        line.text = decode(line.content);
        file.m_lines.append(line);
        file.m_finalLineEnd = false;
    }
    // New lines take the line end most lines of the file have; a file without any takes CR LF, as the
    // server's files have.
    if (lfCount > crlfCount && lfCount >= crCount)
        file.m_lineEnd = lf;
    else if (crCount > crlfCount && crCount > lfCount)
        file.m_lineEnd = cr;
    else
        file.m_lineEnd = cr + lf;
    return file;
}

ScriptFile::Section ScriptFile::locate(qint64 number) const
{
    Section section;
    section.end = int(m_lines.size());
    const QString header = scriptSectionHeader(number);
    for (int i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].text.trimmed().compare(header, Qt::CaseInsensitive) == 0) {
            section.header = i;
            break;
        }
    }
    if (section.header < 0)
        return section;
    for (int i = section.header + 1; i < m_lines.size(); ++i) {
        if (m_lines[i].text.trimmed().startsWith(QStringLiteral("[@"))) {
            section.end = i;
            break;
        }
    }
    int closing = section.end;
    for (int i = section.header + 1; i < section.end; ++i) {
        if (m_lines[i].text.trimmed().startsWith(u'}')) {
            closing = i;
            break;
        }
    }
    int lastOpening = -1;
    for (int i = section.header + 1; i < closing; ++i) {
        const QString text = m_lines[i].text.trimmed();
        if (text.startsWith(u'{'))
            lastOpening = i;
        else if (!text.isEmpty())
            section.shown.append(i);
    }
    // What follows the last shown line ("}", the lines after it, the empty lines before the next
    // section) stays after the section's lines, whatever is added to them. In a section with no shown
    // line, its "{" lines stay right below the header.
    if (!section.shown.isEmpty())
        section.tail = section.shown.last() + 1;
    else
        section.tail = lastOpening >= 0 ? lastOpening + 1 : section.header + 1;
    return section;
}

bool ScriptFile::hasSection(qint64 number) const
{
    return locate(number).header >= 0;
}

QStringList ScriptFile::sectionLines(qint64 number) const
{
    const Section section = locate(number);
    if (section.header < 0)
        return {scriptSectionHeader(number)};
    QStringList lines{m_lines[section.header].text.trimmed()};
    for (const int i : section.shown)
        lines.append(m_lines[i].text.trimmed());
    return lines;
}

void ScriptFile::ensureUnchangedOnDisk() const
{
    QFile in(m_path);
    const bool same =
        in.open(QIODevice::ReadOnly) && in.readAll() == m_bytes && in.error() == QFileDevice::NoError;
    if (!same)
        throw Error(
            QStringLiteral("脚本文件在读取之后已被改动，为免覆盖别处的修改，未保存。请重新打开后再编辑：%1")
                .arg(QDir::toNativeSeparators(m_path)));
}

QByteArray ScriptFile::encodeLine(const QString &text, int lineNumber) const
{
    auto encoderOf = [this] {
        switch (m_encoding) {
        case Encoding::Utf8:
            return QStringEncoder(QStringEncoder::Utf8);
        case Encoding::Utf16LE:
            return QStringEncoder(QStringEncoder::Utf16LE);
        case Encoding::Utf16BE:
            return QStringEncoder(QStringEncoder::Utf16BE);
        case Encoding::Ansi:
            break;
        }
        return QStringEncoder(ansiCodePage().toLatin1().constData());
    };
    auto decoderOf = [this] {
        switch (m_encoding) {
        case Encoding::Utf8:
            return QStringDecoder(QStringDecoder::Utf8);
        case Encoding::Utf16LE:
            return QStringDecoder(QStringDecoder::Utf16LE);
        case Encoding::Utf16BE:
            return QStringDecoder(QStringDecoder::Utf16BE);
        case Encoding::Ansi:
            break;
        }
        return QStringDecoder(ansiCodePage().toLatin1().constData());
    };
    // Held only when encoding and decoding again give the same text: an encoder may put "?" in
    // place of what it cannot hold without flagging it.
    auto holds = [&](const QString &piece, QByteArray *out) {
        QStringEncoder encoder = encoderOf();
        const QByteArray encoded = encoder.encode(piece);
        if (encoder.hasError())
            return false;
        QStringDecoder decoder = decoderOf();
        const QString back = decoder.decode(encoded);
        if (decoder.hasError() || back != piece)
            return false;
        if (out)
            *out = encoded;
        return true;
    };
    QByteArray bytes;
    if (holds(text, &bytes))
        return bytes;
    const QString word = m_encoding == Encoding::Ansi   ? ansiCodePage()
                         : m_encoding == Encoding::Utf8 ? QStringLiteral("UTF-8")
                                                        : QStringLiteral("UTF-16");
    for (qsizetype at = 0; at < text.size(); ++at) {
        const qsizetype length = text.at(at).isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(at, length);
        if (!holds(character, nullptr))
            throw Error(QStringLiteral("第%1行含有%2编码无法保存的字符“%3”，文件未修改")
                            .arg(lineNumber)
                            .arg(word, character));
        at += length - 1;
    }
    throw Error(QStringLiteral("第%1行含有%2编码无法保存的字符，文件未修改").arg(lineNumber).arg(word));
}

ScriptEdit ScriptFile::prepare(qint64 openingNumber, const QStringList &editedLines,
                               const ValueRange &range) const
{
    // Empty lines above the header and below the last line are no part of the section.
    int first = 0;
    while (first < editedLines.size() && editedLines[first].trimmed().isEmpty())
        ++first;
    int last = int(editedLines.size()) - 1;
    while (last >= first && editedLines[last].trimmed().isEmpty())
        --last;
    const QStringList box = editedLines.mid(first, last - first + 1);

    ScriptEdit edit;
    edit.number = openingNumber;
    if (box == sectionLines(openingNumber))
        return edit;

    static const QRegularExpression headerPattern(QStringLiteral("^\\[@StdModeFunc(\\d+)\\]$"),
                                                  QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match =
        box.isEmpty() ? QRegularExpressionMatch() : headerPattern.match(box[0].trimmed());
    if (!match.hasMatch())
        throw Error(QStringLiteral("第一行须为段标题“[@StdModeFunc触发号]”，文件未修改"));
    bool ok = false;
    const qint64 number = match.captured(1).toLongLong(&ok);
    if (!ok || !range.contains(number))
        throw Error(
            QStringLiteral("触发号%1超出范围（%2），文件未修改").arg(match.captured(1), range.text()));
    for (int j = 1; j < box.size(); ++j) {
        if (box[j].trimmed().startsWith(QStringLiteral("[@")))
            throw Error(
                QStringLiteral("第%1行以“[@”开头：一次只能编辑一个段，文件未修改").arg(first + j + 1));
    }
    if (!m_exists)
        throw Error(QStringLiteral("找不到脚本文件：%1，未保存").arg(QDir::toNativeSeparators(m_path)));
    ensureUnchangedOnDisk();

    const Section section = locate(openingNumber);
    // The number is taken when another line names its header; comments do not count.
    const QString newHeader = scriptSectionHeader(number);
    for (int i = 0; i < m_lines.size(); ++i) {
        if (i == section.header)
            continue;
        const QString text = m_lines[i].text.trimmed();
        if (text.isEmpty() || text.startsWith(u';'))
            continue;
        if (text.contains(newHeader, Qt::CaseInsensitive))
            throw Error(duplicateMessage(number));
    }
    QList<QByteArray> encoded;
    for (int j = 0; j < box.size(); ++j)
        encoded.append(encodeLine(box[j], first + j + 1));

    struct Out
    {
        QByteArray content;
        QByteArray ending;
    };
    QList<Out> out;
    auto keep = [&](int i) { out.append({m_lines[i].content, m_lines[i].ending}); };
    auto fresh = [&](int j) { out.append({encoded[j], m_lineEnd}); };

    if (section.header < 0) {
        for (int i = 0; i < m_lines.size(); ++i)
            keep(i);
        for (int j = 0; j < box.size(); ++j)
            fresh(j);
    } else {
        for (int i = 0; i < section.header; ++i)
            keep(i);
        if (box[0] == m_lines[section.header].text.trimmed())
            keep(section.header);
        else
            out.append({encoded[0], m_lines[section.header].ending});
        const QList<int> &shown = section.shown;
        const int leadEnd = shown.isEmpty() ? section.tail : shown.first();
        for (int i = section.header + 1; i < leadEnd; ++i)
            keep(i);

        // The shown lines against the edited ones: lines left as they were keep their bytes, and the
        // lines the editor did not show between two shown lines stay after the first of them.
        const int n = int(shown.size());
        const int m = int(box.size()) - 1;
        QStringList oldTexts;
        oldTexts.reserve(n);
        for (const int index : shown)
            oldTexts.append(m_lines[index].text.trimmed());
        const QList<MatchStep> steps =
            matchLines(n, m, [&](int i, int j) { return oldTexts[i] == box[j + 1]; });
        // An edited line stands in the place of a line it replaces and keeps that line's end, as a file
        // with mixed line ends has it: between two kept lines the k-th added line takes the end of the
        // k-th removed one. Only lines added beyond those take the file's usual line end.
        QList<QByteArray> addedEndings;
        for (qsizetype s = 0, i = 0; s < steps.size();) {
            if (steps[s] == MatchStep::Keep) {
                ++s;
                ++i;
                continue;
            }
            QList<QByteArray> removedEndings;
            qsizetype addedHere = 0;
            for (; s < steps.size() && steps[s] != MatchStep::Keep; ++s) {
                if (steps[s] == MatchStep::Remove)
                    removedEndings.append(m_lines[shown[i++]].ending);
                else
                    ++addedHere;
            }
            for (qsizetype k = 0; k < addedHere; ++k)
                addedEndings.append(k < removedEndings.size() ? removedEndings[k] : m_lineEnd);
        }
        auto hiddenAfter = [&](int i) {
            if (i + 1 < n) {
                for (int k = shown[i] + 1; k < shown[i + 1]; ++k)
                    keep(k);
            }
        };
        int i = 0;
        int j = 0;
        qsizetype added = 0;
        for (const MatchStep step : steps) {
            if (step == MatchStep::Keep) {
                keep(shown[i]);
                hiddenAfter(i);
                ++i;
                ++j;
            } else if (step == MatchStep::Add) {
                out.append({encoded[j + 1], addedEndings[added++]});
                ++j;
            } else {
                hiddenAfter(i);
                ++i;
            }
        }
        for (int k = section.tail; k < m_lines.size(); ++k)
            keep(k);
    }

    // A line that was the last one without a line end gets one when lines follow it; the file ends
    // with a line end or without one as it did.
    for (int k = 0; k + 1 < out.size(); ++k) {
        if (out[k].ending.isEmpty())
            out[k].ending = m_lineEnd;
    }
    if (!out.isEmpty()) {
        if (!m_finalLineEnd)
            out.last().ending.clear();
        else if (out.last().ending.isEmpty())
            out.last().ending = m_lineEnd;
    }
    edit.bytes = m_mark;
    for (const Out &line : out)
        edit.bytes += line.content + line.ending;
    edit.changed = true;
    edit.number = number;
    return edit;
}

void ScriptFile::write(const ScriptEdit &edit) const
{
    if (!edit.changed)
        return;
    if (!m_exists)
        throw Error(QStringLiteral("找不到脚本文件：%1，未保存").arg(QDir::toNativeSeparators(m_path)));
    ensureUnchangedOnDisk();
    writeFileAtomic(m_path, edit.bytes);
}

} // namespace vellora
