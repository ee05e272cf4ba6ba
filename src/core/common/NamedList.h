// An ordered list of "name=value" lines with fast lookup by name, letter case ignored.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace vellora {

// Category tables, title lists and code tables are all kept as "name=value" lines whose order matters
// (it is the order the user sees) and which are looked up by name. A line splits at its first "=";
// a line without "=" keeps its place but has no name, so no lookup finds it. When a name occurs
// twice, lookups find the first line.
class NamedList
{
public:
    NamedList() = default;

    // One entry per line of `text`; lines break at CR LF, LF or CR, and a final line break does not
    // make an empty last line.
    static NamedList fromText(const QString &text);
    static NamedList fromLines(const QStringList &lines);

    void append(const QString &name, const QString &value);
    void appendLine(const QString &line);
    void clear();

    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }

    // Name and value of a line; both empty for a line without "=".
    QString name(qsizetype index) const { return m_entries.at(index).name; }
    QString value(qsizetype index) const { return m_entries.at(index).value; }
    // The line as it was given ("name=value", or the bare text of a line without "=").
    QString line(qsizetype index) const;
    QStringList lines() const;

    // Position of the first line with this name, letter case ignored; -1 when there is none.
    qsizetype indexOfName(const QString &name) const;
    bool contains(const QString &name) const { return indexOfName(name) >= 0; }
    // The value of the first line with this name; empty when there is none.
    QString value(const QString &name) const;

    friend bool operator==(const NamedList &a, const NamedList &b) { return a.lines() == b.lines(); }

private:
    struct Entry
    {
        QString name;
        QString value;
        QString bareText; // the whole line when it has no "="
        bool hasSeparator = true;
    };

    static QString key(const QString &name) { return name.toCaseFolded(); }
    void add(Entry entry);

    QList<Entry> m_entries;
    QHash<QString, qsizetype> m_index; // case-folded name -> first position
};

// Splits text into lines the way the system reads its text files: at CR LF, LF or CR, with no empty
// last line for a final line break.
QStringList splitTextLines(const QString &text);

} // namespace vellora
