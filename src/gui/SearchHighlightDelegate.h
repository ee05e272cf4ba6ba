// Paints a grid cell with the parts of its text that the search found highlighted.
#pragma once

#include <QStyledItemDelegate>

namespace vellora {

// Reads the parts from the model's DatasetModel::MatchedPartsRole; a cell without any is painted as
// usual. Editing is left to the base delegate.
class SearchHighlightDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static QColor highlightColor() { return QColor(255, 235, 59); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

} // namespace vellora
