// The read-only reference of item special properties ("其他工具" → "物品特殊属性").
#include "SpecialPropertiesDialog.h"

#include "items/SpecialProperties.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vellora {

// Builds a read-only table of three text columns under a framed note, and fills it on request. The
// constructor only lays out the widgets and leaves the table empty; rows appear when fill() is
// called, which may be repeated because it clears the old rows first. The two share m_list, whose
// header labels set the column order that fill() has to follow.
SpecialPropertiesDialog::SpecialPropertiesDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form9"));
    setWindowTitle(QStringLiteral("物品特殊属性"));
    resize(854, 554);

    auto *layout = new QVBoxLayout(this);
    auto *frame = new QGroupBox(QStringLiteral("说明（源自说明书，如果不对自行补漏）"), this);
    frame->setObjectName(QStringLiteral("GroupBox1"));
    auto *frameLayout = new QVBoxLayout(frame);
    auto *note = new QLabel(QStringLiteral("武器 蜡烛 类型物品 使用物品数据库字段 AniCount\n"
                                           "首饰 头盔 类型物品 使用物品数据库字段 Shape"),
                            frame);
    note->setObjectName(QStringLiteral("NoteLabel"));
    // The label's palette is copied, changed and set back, so only the text colour differs and the
    // other colours stay as they were.
    QPalette blue = note->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    note->setPalette(blue);
    frameLayout->addWidget(note);
    layout->addWidget(frame);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("NextGrid1"));
    // The rows are a flat list with no children, so the space for expand arrows is dropped.
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({QStringLiteral("属性代码"), QStringLiteral("属性功能"), QStringLiteral("说明")});
    m_list->header()->setSectionsMovable(false);
    m_list->header()->setDefaultAlignment(Qt::AlignCenter);
    m_list->header()->setStretchLastSection(true);
    m_list->setColumnWidth(1, 150);
    m_list->setColumnWidth(2, 605);
    // Grid lines between the cells.
    m_list->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid #d0d0d0; "
                                         "border-bottom: 1px solid #d0d0d0; }"));
    layout->addWidget(m_list, 1);
}

void SpecialPropertiesDialog::fill()
{
    // Cleared before the reading, so that an Error thrown by readSpecialProperties() leaves an
    // empty list and not the old rows.
    m_list->clear();
    QList<QTreeWidgetItem *> items;
    const QList<SpecialProperty> properties = readSpecialProperties();
    for (const SpecialProperty &property : properties) {
        // The order code, function, explanation matches the header labels.
        auto *item = new QTreeWidgetItem({property.code, property.function, property.explanation});
        for (int column = 0; column < 3; ++column)
            item->setTextAlignment(column, Qt::AlignCenter);
        items.append(item);
    }
    // Added in one call after the loop; the tree owns the items from here and deletes them at the
    // next clear().
    m_list->addTopLevelItems(items);
}

} // namespace vellora
