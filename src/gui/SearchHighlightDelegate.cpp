// Paints a grid cell with the parts of its text that the search found highlighted.
#include "SearchHighlightDelegate.h"

#include "DatasetModel.h"

#include <QApplication>
#include <QPainter>
#include <QTextLayout>

namespace vellora {

// Cells without found parts go straight to the base delegate. For the rest, the style draws the
// item with its text emptied, then a QTextLayout draws the saved text over it with one format
// range per part.
void SearchHighlightDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    const QList<QPoint> parts = index.data(DatasetModel::MatchedPartsRole).value<QList<QPoint>>();
    if (parts.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // The cell without its text, then the text with the found parts on a coloured ground.
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    const QRect textRect =
        style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(2, 0, -2, 0);

    QList<QTextLayout::FormatRange> formats;
    for (const QPoint &part : parts) {
        QTextLayout::FormatRange range;
        // A part is a start and a length packed in a point: (2, 3) colours characters 2, 3 and 4.
        range.start = part.x();
        range.length = part.y();
        range.format.setBackground(highlightColor());
        range.format.setForeground(Qt::black);
        formats.append(range);
    }
    QTextLayout layout(text, opt.font);
    layout.setFormats(formats);
    QTextOption textOption;
    // One unwrapped, very wide line is laid out, so long text is cut off by the clip rectangle
    // instead of breaking.
    textOption.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(textOption);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(1e6);
    layout.endLayout();
    painter->save();
    painter->setClipRect(textRect);
    const bool selected = opt.state & QStyle::State_Selected;
    // The pen colours the text outside the found parts; those carry their own black foreground,
    // even in a selected row.
    painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const qreal top = textRect.top() + (textRect.height() - (line.isValid() ? line.height() : 0)) / 2.0;
    layout.draw(painter, QPointF(textRect.left(), top));
    painter->restore();
}

} // namespace vellora
