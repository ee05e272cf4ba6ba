// The item model a grid shows: a thin view over one dataset, with column captions and record numbers.
#pragma once

#include "dataset/Dataset.h"

#include <QAbstractTableModel>
#include <QPointer>

namespace vellora {



class DatasetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // The parts of a cell's text that the dataset's search found, as a QList<QPoint> of (start,
    // length): empty for a cell outside the searched fields or without a match.
    static constexpr int MatchedPartsRole = Qt::UserRole + 1;

    explicit DatasetModel(QObject *parent = nullptr);

    // The dataset shown; none shows an empty grid. The model never owns it.
    void setDataset(Dataset *dataset);
    Dataset *dataset() const { return m_dataset; }

    // A column's caption; empty shows the field name. A caption "名称|Name" shows on two lines,
    // 名称 above Name.
    void setColumnCaption(int column, const QString &caption);
    QString columnCaption(int column) const;
    void clearColumnCaptions();
    QString fieldName(int column) const;

    // The row marker column: it always marks the current row; record numbers only when switched on.
    void setShowRecordNumbers(bool on);
    bool showRecordNumbers() const { return m_showRecordNumbers; }
    // The marker of the current row: browsing, editing, inserting.
    static QString currentRowMarker(Dataset::State state);
    // Whether the dataset's store takes writes; a read-only table offers no cell to edit.
    bool isWritable() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // An edit the dataset refused (a value that does not suit its field), with the reason.
    void editFailed(const QString &message);

private:
    void connectDataset();
    void onAboutToReset();
    void onReset();
    void onCurrentMoved(int row);

    QPointer<Dataset> m_dataset;
    QStringList m_captions;
    bool m_resetting = false;
    bool m_showRecordNumbers = false;
    int m_markedRow = -1; // the row whose marker was last shown
};

} // namespace vellora
