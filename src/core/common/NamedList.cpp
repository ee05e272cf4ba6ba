// An ordered list of "name=value" lines with fast lookup by name, letter case ignored.
#include "common/NamedList.h"

#include <QRegularExpression>

namespace vellora {

// Breaks text into lines, turns each line into an entry kept in its order, and notes in a
// case-folded index where each name first stands. The factories and both append methods all end in
// add(), the one place that extends the list and the index together. Stored positions stay valid
// because entries are only added at the end or cleared all at once.
QStringList splitTextLines(const QString &text)
{
    // CR LF stands first in the pattern so that the pair counts as one break: "a\r\nb" gives two
    // lines, not three.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(lineBreak);
    // One empty last line goes, no more: "a\n\n" gives "a" and "", and an empty text gives no
    // lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

NamedList NamedList::fromText(const QString &text)
{
    return fromLines(splitTextLines(text));
}

NamedList NamedList::fromLines(const QStringList &lines)
{
    NamedList list;
    for (const QString &line : lines)
        list.appendLine(line);
    return list;
}

void NamedList::append(const QString &name, const QString &value)
{
    add({name, value, QString(), true});
}

void NamedList::appendLine(const QString &line)
{
    const qsizetype separator = line.indexOf(QLatin1Char('='));
    if (separator < 0)
        add({QString(), QString(), line, false});
    else
        add({line.left(separator), line.mid(separator + 1), QString(), true});
}

void NamedList::add(Entry entry)
{
    if (entry.hasSeparator) {
        const QString k = key(entry.name);
        // QHash::insert would replace the stored position, so a repeated name is skipped. The size
        // before the append is the new entry's position.
        if (!m_index.contains(k))
            m_index.insert(k, m_entries.size());
    }
    m_entries.append(std::move(entry));
}

void NamedList::clear()
{
    m_entries.clear();
    m_index.clear();
}

QString NamedList::line(qsizetype index) const
{
    const Entry &entry = m_entries.at(index);
    return entry.hasSeparator ? entry.name + QLatin1Char('=') + entry.value : entry.bareText;
}

QStringList NamedList::lines() const
{
    QStringList out;
    out.reserve(m_entries.size());
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        out.append(line(i));
    return out;
}

qsizetype NamedList::indexOfName(const QString &name) const
{
    return m_index.value(key(name), -1);
}

QString NamedList::value(const QString &name) const
{
    const qsizetype index = indexOfName(name);
    return index < 0 ? QString() : m_entries.at(index).value;
}

} // namespace vellora
