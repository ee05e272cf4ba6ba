// An item row read straight from a dataset: the current row, or a row of the view named by its number.
#pragma once

#include "items/ItemRecord.h"

namespace vellora {

class Dataset;

// The description readers see the table's own fields; the hidden row key (rowid, M_ID) is not one of
// them. With no row to read (a closed or empty dataset, a row outside the view) every field reads
// as null while the fields themselves still exist.
class DatasetItemRecord : public ItemRecord
{
public:
    // `row` is a view row of the dataset; -1 follows the current row as the cursor moves.
    explicit DatasetItemRecord(const Dataset &dataset, int row = -1);

    bool hasField(const QString &name) const override;
    QVariant value(const QString &name) const override;

private:
    int fieldIndex(const QString &name) const;

    const Dataset &m_dataset;
    int m_row;
};

} // namespace vellora
