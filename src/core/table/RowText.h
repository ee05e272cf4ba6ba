// Row text: one row's values as text joined with commas, the form the row clipboard keeps and pastes.
#pragma once

#include "store/TableStore.h"
#include "values/Field.h"

#include <QList>
#include <functional>
#include <QString>
#include <QStringView>
#include <vector>
#include <QStringList>

namespace vellora {

class Dataset;

// The fields a row text carries, by index in table order: every field but the hidden row key (the
// SQLite rowid, the Access M_ID), so that a row copied in one connection mode pastes field for field
// in another.
QList<int> rowTextFields(const FieldList &fields);

// The table's data fields, by index in table order: the columns an export writes and an import fills,
// one list for both so that an exported file imports back field for field. Every field but the hidden
// row key, and in the Access and SQLite modes also M_ID and ID, the numbers the database gives its rows,
// which the grid hides.
QList<int> dataFields(const Dataset &dataset);

// One value as it stands between the commas: as it is, unless it holds a comma, a double quote or a
// line break; then in double quotes with its quotes doubled, so that it reads back whole. Plain
// values, and so most rows, keep the bare comma-joined form.
QString rowTextValue(const QString &text);

// The row text of one row: the cell texts of rowTextFields (empty for null, numbers as the grid shows
// them), joined with ",", no line end.
QString rowText(const FieldList &fields, const RowValues &values);
// The row text of a view row of the dataset.
QString rowText(const Dataset &dataset, int row);

// One row read from a row text, with the 1-based line it begins on.
struct RowTextLine
{
    int line = 0;
    QStringList values;
};

// Reads row texts, one row per line (CR LF, LF or CR); blank lines are skipped. A value that begins
// with a double quote and closes with one before the next comma or line end is a quoted value: its
// doubled quotes become one and its commas and line breaks are part of it. Any other value is taken
// as it stands, blanks and quotes included, up to the next comma.
QList<RowTextLine> parseRowTexts(const QString &text);
// The same, one row at a time and without a string per value: `take` gets each row's first line and its
// values, which stay valid only during the call.
void readRowTexts(const QString &text, const std::function<void(int, const std::vector<QStringView> &)> &take);

} // namespace vellora
