// A small item table of four fields in one connection mode, made in a temporary folder for a test:
// Idx, Name, a whole-number field and Descr, written as a Paradox file, an SQLite database, or an
// SQLite database read through ODBC standing in for Access.
#pragma once

#include "dataset/Dataset.h"
#include "store/OdbcTableStore.h"
#include "store/ParadoxTableStore.h"
#include "store/SqliteTableStore.h"
#include "support/RawDatabase.h"
#include "values/DatasetConversion.h"

#include <memory>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace vellora::test {

// The connection modes by their stored numbers.
enum TableMode
{
    ParadoxMode = 0,
    AccessMode = 1,
    SqliteMode = 2
};

struct ItemTableShape
{
    QString numberField; // the third field, a whole number ("Price", "StdMode")
    int nameLength;      // the length of Name; Descr takes 40
    QString order;       // the SQL order the SQLite and ODBC stores load in ("" for none)
};

class ItemTableFile
{
public:
    // `rows` as "Idx|Name|Number|Descr"; an empty number or Descr is null.
    ItemTableFile(int mode, const ItemTableShape &shape, const QStringList &rows)
        : m_mode(mode), m_order(shape.order)
    {
        if (mode == ParadoxMode) {
            m_path = m_dir.filePath(QStringLiteral("StdItems.DB"));
            const FieldList fields = {
                {QStringLiteral("Idx"), FieldType::Int32, 0, QStringLiteral("I")},
                {QStringLiteral("Name"), FieldType::String, shape.nameLength,
                 QStringLiteral("A%1").arg(shape.nameLength)},
                {shape.numberField, FieldType::Int32, 0, QStringLiteral("I")},
                {QStringLiteral("Descr"), FieldType::String, 40, QStringLiteral("A40")},
            };
            QList<RowValues> values;
            for (const QString &row : rows) {
                const QStringList v = row.split(u'|');
                values.append({v[0].toInt(), v[1], v[2].isEmpty() ? QVariant() : QVariant(v[2].toInt()),
                               v[3].isEmpty() ? QVariant() : QVariant(v[3])});
            }
            createParadoxTable(m_path, fields, values);
        } else {
            m_path = m_dir.filePath(QStringLiteral("GeeM2.db"));
            RawDatabase db(m_path);
            db.exec(QStringLiteral("CREATE TABLE StdItems (Idx INTEGER, Name TEXT(%1), %2 INTEGER, Descr TEXT(40))")
                        .arg(shape.nameLength)
                        .arg(shape.numberField));
            const auto quoted = [](QString text) {
                return u'\'' + text.replace(u'\'', QStringLiteral("''")) + u'\'';
            };
            for (const QString &row : rows) {
                const QStringList v = row.split(u'|');
                db.exec(QStringLiteral("INSERT INTO StdItems VALUES (%1, %2, %3, %4)")
                            .arg(v[0], quoted(v[1]), v[2].isEmpty() ? QStringLiteral("NULL") : v[2],
                                 v[3].isEmpty() ? QStringLiteral("NULL") : quoted(v[3])));
            }
        }
    }

    std::unique_ptr<TableStore> store() const
    {
        switch (m_mode) {
        case ParadoxMode:
            return std::make_unique<ParadoxTableStore>(m_path);
        case AccessMode:
            return std::make_unique<OdbcTableStore>(OdbcTableStore::sqliteConnectionString(m_path),
                                                    QStringLiteral("StdItems"), m_order);
        default:
            return std::make_unique<SqliteTableStore>(m_path, QStringLiteral("StdItems"), m_order);
        }
    }

    void open(Dataset &dataset) const { dataset.open(store()); }

    // The rows as a fresh store reads them from the file, in its order: "Idx|Name|Number|Descr".
    QStringList stored() const
    {
        QStringList rows;
        const std::unique_ptr<TableStore> reader = store();
        const FieldList fields = reader->fields();
        reader->loadAll([&](qint64, RowValues &&values) {
            QStringList texts;
            for (int i = 0; i < fields.size(); ++i) {
                if (!fields[i].isRowKey)
                    texts.append(fieldValueText(values[i]));
            }
            rows.append(texts.join(u'|'));
        });
        return rows;
    }

    QByteArray bytes() const
    {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    int mode() const { return m_mode; }
    const QString &path() const { return m_path; }
    QString folder() const { return m_dir.path(); }

private:
    int m_mode;
    QString m_order;
    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace vellora::test
