// The single-record grid's model: the current row of a dataset as label/value rows, one per field
// (the key column the grids hide is left out here too).
#pragma once

#include "dataset/Dataset.h"

#include <QAbstractTableModel>
#include <QPointer>

namespace vellora {

class RecordModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit RecordModel(QObject *parent = nullptr);

    // The dataset whose current row is shown; none shows nothing.
    void setDataset(Dataset *dataset);
    Dataset *dataset() const { return m_dataset; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void editFailed(const QString &message);

private:
    void refresh();
    // The dataset field shown in a row: every field but the hidden key column (rowid, M_ID).
    int fieldOfRow(int row) const { return m_fields.value(row, -1); }

    QPointer<Dataset> m_dataset;
    QList<int> m_fields;
};

} // namespace vellora
