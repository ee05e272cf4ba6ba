// The item row a description is built from: an interface over "the current row", and a map-backed row.
#pragma once

#include <initializer_list>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <utility>

namespace vellora {

// One item row as the description readers see it. Field names compare without regard to letter case,
// because tables spell them differently (`Ac`/`AC`).
class ItemRecord
{
public:
    virtual ~ItemRecord() = default;

    virtual bool hasField(const QString &name) const = 0;
    // The field's value; a null QVariant for a null value and for a field the row does not have.
    virtual QVariant value(const QString &name) const = 0;
};

// A row held as ordered name/value pairs: for tests, the command line and any caller without a dataset.
class MapItemRecord : public ItemRecord
{
public:
    MapItemRecord() = default;
    MapItemRecord(std::initializer_list<std::pair<QString, QVariant>> fields)
    {
        for (const auto &[name, value] : fields)
            setValue(name, value);
    }

    bool hasField(const QString &name) const override { return indexOf(name) >= 0; }

    QVariant value(const QString &name) const override
    {
        const int i = indexOf(name);
        return i >= 0 ? m_fields[i].second : QVariant();
    }

    // Replaces the value of a field of that name in any letter case, else appends the field.
    void setValue(const QString &name, const QVariant &value)
    {
        const int i = indexOf(name);
        if (i >= 0)
            m_fields[i].second = value;
        else
            m_fields.append({name, value});
    }

    void removeField(const QString &name)
    {
        const int i = indexOf(name);
        if (i >= 0)
            m_fields.removeAt(i);
    }

    // The field names in the order they were first set.
    QStringList fieldNames() const
    {
        QStringList names;
        for (const auto &field : m_fields)
            names.append(field.first);
        return names;
    }

private:
    int indexOf(const QString &name) const
    {
        for (int i = 0; i < m_fields.size(); ++i) {
            if (m_fields[i].first.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

    QList<std::pair<QString, QVariant>> m_fields;
};

} // namespace vellora
