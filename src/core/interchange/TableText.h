// The text form of a table for the command line's dump: tab-separated or CSV lines in UTF-8.
#pragma once

#include "store/TableStore.h"
#include "values/Field.h"

#include <functional>
#include <QByteArray>
#include <QList>
#include <QVariant>

namespace vellora {

class Dataset;

// Tsv: a line feed ends each line; a tab, line feed, carriage return or backslash inside a value is
// written as \t, \n, \r, \\. Csv (RFC 4180): CR LF ends each line; a value holding a comma, a quote,
// CR or LF stands in quotes, with its quotes doubled. Both start with a line of the field names.
enum class TableTextFormat
{
    Tsv,
    Csv
};

// The text of one value, before escaping: integers in plain decimal, other numbers as the grids show
// them (up to 15 significant digits, see text/NumberText.h), a logical as 1 or 0, dates in ISO form,
// text as UTF-8, binary data as it is, null as nothing.
QByteArray valueText(const QVariant &value);

// One value as it stands between the separators of a line.
QByteArray tsvField(const QByteArray &text);
QByteArray csvField(const QByteArray &text);

// The fields a dump shows, by index: all but the hidden row key (the SQLite rowid, the Access M_ID).
QList<int> shownFields(const FieldList &fields);

// A whole line, line end included: the names of the shown fields, or one row's values of them.
QByteArray headerLine(const FieldList &fields, TableTextFormat format);
QByteArray rowLine(const FieldList &fields, const RowValues &values, TableTextFormat format);

// The header and every row of the dataset's view (the filtered rows while a filter is on), in view
// order, handed to `sink` in pieces of a few dozen kilobytes.
void writeTableText(const Dataset &dataset, TableTextFormat format,
                    const std::function<void(const QByteArray &)> &sink);

} // namespace vellora
