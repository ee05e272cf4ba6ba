// A registry export (.reg) file in memory: parsing, the values it holds, and writing it back.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace vellora {

struct RegValue
{
    enum class Kind { String, Dword, Other };
    QString name; // empty for the key's default value ("@")
    Kind kind = Kind::String;
    QString text;     // String
    quint32 dword = 0; // Dword
    QString raw;      // Other: the text after "=" as the file had it (hex:…, hex(2):…), kept for writing back
};

// One key and its values in file order. Values are found by name through a hash: a file exported
// from a busy registry holds tens of thousands of them.
class RegKey
{
public:
    explicit RegKey(const QString &path = {}) : m_path(path) {}

    // The full path, e.g. HKEY_LOCAL_MACHINE\SOFTWARE\Vellora数据库编辑器4.0
    const QString &path() const { return m_path; }
    const QList<RegValue> &values() const { return m_values; }

    // Names ignore letter case, as in the registry.
    RegValue *findValue(const QString &name);
    const RegValue *findValue(const QString &name) const;
    // The value of that name, added last (as a string value) when absent.
    RegValue &ensureValue(const QString &name);
    // Sets the value, replacing one of the same name where it stands or adding it last.
    void setValue(const RegValue &value);
    void removeValue(const QString &name);

private:
    QString m_path;
    QList<RegValue> m_values;
    QHash<QString, qsizetype> m_index; // case-folded name -> position in m_values
};

class RegFile
{
public:
    // Parses the bytes of a .reg file (UTF-8, UTF-16 by BOM, or a REGEDIT4 file in the ANSI code page).
    // Throws Error naming the line when the bytes are no .reg file.
    static RegFile parse(const QByteArray &bytes);
    // The text regedit writes: header, a blank line, each key with its values and a blank line; CR LF.
    QString toText() const;
    // toText() as UTF-8 with a byte-order mark, which regedit imports and every editor reads.
    QByteArray toBytes() const;

    RegKey *findKey(const QString &path);
    RegKey &ensureKey(const QString &path);
    // Removes the key and every key below it.
    void removeKey(const QString &path);
    static RegValue *findValue(RegKey &key, const QString &name) { return key.findValue(name); }

    const QList<RegKey> &keys() const { return m_keys; }

    // Escapes a name or string value the way regedit does (backslash and quote); parse() reads the
    // result back as `text` for every text settingTextProblem() accepts.
    static QString quote(const QString &text);

private:
    void reindexKeys();

    QList<RegKey> m_keys;
    QHash<QString, qsizetype> m_keyIndex; // case-folded canonical path -> position in m_keys
};

// Why `text` cannot be a stored setting, or empty when it can: a control character (a line break, a
// tab, NUL, or one of U+0080 to U+009F) would break the line it stands on or hide in it, half a
// surrogate pair has no bytes in UTF-8, and a noncharacter (U+FFFE, U+FFFF, ...) is no text at all.
// The registry would take any of them, but no value of ours needs one.
QString settingTextProblem(const QString &text);

} // namespace vellora
