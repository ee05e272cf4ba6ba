// The drop-down editor of the item Need column: the list of condition kinds and a plain reading of the
// row's condition.
#include "NeedEditor.h"

#include "common/Error.h"
#include "items/NeedConditions.h"
#include "values/DatasetConversion.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vellora {

// Builds a drop-down that shows one item's stored Need as a coloured three-part sentence, with a
// spin box to change it and a table of condition kinds to pick from. The constructor makes the
// widgets once; open() then fills them for the row at hand, so the same editor can serve one cell
// after another. A double click in the table puts that row's code into the spin box. result()
// compares the spin box with m_opened, the number kept by open(), so open() has to come first.
NeedEditor::NeedEditor(QWidget *parent) : DropDownEditor(parent)
{
    setObjectName(QStringLiteral("TDropDownForm4"));

    auto *frame = new QGroupBox(QStringLiteral("条件说明"), this);
    frame->setObjectName(QStringLiteral("GroupBox1"));
    auto *caption = new QLabel(QStringLiteral("特殊条件:"), frame);
    m_lead = new QLabel(frame);
    m_lead->setObjectName(QStringLiteral("LeadLabel"));
    m_lead->setStyleSheet(QStringLiteral("color: blue;"));
    m_value = new QLabel(frame);
    m_value->setObjectName(QStringLiteral("ValueLabel"));
    m_value->setStyleSheet(QStringLiteral("color: red;"));
    m_unit = new QLabel(frame);
    m_unit->setObjectName(QStringLiteral("UnitLabel"));
    m_unit->setStyleSheet(QStringLiteral("color: blue;"));
    auto *reading = new QHBoxLayout;
    reading->setSpacing(4);
    reading->addWidget(caption);
    reading->addWidget(m_lead);
    reading->addWidget(m_value);
    reading->addWidget(m_unit);
    reading->addStretch(1);

    m_amountCaption = new QLabel(frame);
    m_amountCaption->setObjectName(QStringLiteral("AmountLabel"));
    m_kind = new QSpinBox(frame);
    m_kind->setObjectName(QStringLiteral("SpinEdit1"));
    // This is the widest span the spin box's int can hold from zero up; open() narrows it to the
    // limits of the field.
    m_kind->setRange(0, 2147483647);
    m_okButton = new QPushButton(QStringLiteral("确定"), frame);
    m_okButton->setObjectName(QStringLiteral("Button1"));
    m_cancelButton = new QPushButton(QStringLiteral("取消"), frame);
    m_cancelButton->setObjectName(QStringLiteral("Button2"));
    auto *controls = new QHBoxLayout;
    controls->addWidget(m_amountCaption);
    controls->addWidget(m_kind, 1);
    controls->addWidget(m_okButton);
    controls->addWidget(m_cancelButton);
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->addLayout(reading);
    frameLayout->addLayout(controls);

    m_list = new QTableWidget(0, 2, this);
    m_list->setObjectName(QStringLiteral("NextGrid1"));
    m_list->setHorizontalHeaderLabels({QStringLiteral("条件"), QStringLiteral("说明")});
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setColumnWidth(0, 60);
    m_list->setMinimumSize(460, 260);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addWidget(m_list, 1);

    // A double click takes the row's kind; the reading stays that of the condition the editor opened on.
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        // The code is read from the item's user data, where open() stored it as a number, so no
        // text has to be parsed. A cell without an item leaves the spin box alone.
        if (const QTableWidgetItem *code = m_list->item(row, 0))
            m_kind->setValue(code->data(Qt::UserRole).toInt());
    });
    connect(m_okButton, &QPushButton::clicked, this, [this] { accept(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { reject(); });
}

// Checks the value first and touches the widgets only afterwards, so a refused value leaves the
// previous contents in place. The other columns of the row come through context.rowValue, which
// may be unset.
void NeedEditor::open(const QVariant &value, const DropDownContext &context)
{
    // An empty cell shows 0; OK writes a value only when the user changed the spin.
    qint64 need = 0;
    if (!value.isNull() && !value.toString().trimmed().isEmpty() && !wholeNumberOf(value, need))
        throw Error(QStringLiteral("特殊条件“%1”不是整数，无法编辑").arg(value.toString()));
    const ValueRange range = fieldRange(context.field, {0, 2147483647});
    // This check also guards the casts to int further down: a number that passes it lies within
    // the range the spin box is given.
    if (!range.contains(need))
        throw Error(
            QStringLiteral("特殊条件%1超出可编辑的范围（%2～%3）").arg(need).arg(range.min).arg(range.max));

    auto rowNumber = [&](const QString &field) {
        // -1 stands for a column that cannot be read as a whole number, or for a context without a
        // rowValue function.
        qint64 number = -1;
        if (!context.rowValue || !wholeNumberOf(context.rowValue(field), number))
            return qint64(-1);
        return number;
    };
    const qint64 stdMode = rowNumber(QStringLiteral("StdMode"));
    const qint64 aniCount = rowNumber(QStringLiteral("AniCount"));
    const QString needLevelText =
        context.rowValue ? fieldValueText(context.rowValue(QStringLiteral("NeedLevel"))) : QString();

    // The range goes in before the value, because a spin box clamps what it is given. With 0 to
    // 255 left from an earlier field, a stored 300 would turn into 255 and then look like a change
    // by the user.
    m_kind->setRange(int(range.min), int(range.max));
    m_kind->setValue(int(need));
    m_opened = need;
    const NeedReading reading = needReading(need, QString::number(need), needLevelText, stdMode, aniCount);
    m_lead->setText(reading.lead);
    m_value->setText(reading.value);
    m_unit->setText(reading.unit);

    // Kind 49 keeps the amount in Need: the spin is the amount and the condition list does not apply.
    const bool amount = needHoldsAmount(stdMode, aniCount);
    m_amountCaption->setVisible(amount);
    m_amountCaption->setText(amount ? amountLabel(aniCount) : QString());
    m_list->setVisible(!amount);

    // Dropping to zero rows deletes the items of the previous opening before the table is filled
    // again.
    m_list->setRowCount(0);
    const QList<NeedCondition> conditions = needConditions();
    m_list->setRowCount(int(conditions.size()));
    for (int row = 0; row < conditions.size(); ++row) {
        auto *code = new QTableWidgetItem(QString::number(conditions[row].code));
        code->setData(Qt::UserRole, conditions[row].code);
        m_list->setItem(row, 0, code);
        m_list->setItem(row, 1, new QTableWidgetItem(conditions[row].text));
    }
    adjustSize();
}

QVariant NeedEditor::result() const
{
    // An invalid QVariant means there is nothing to write. Opened on 5, turned to 7 and back to 5,
    // the spin box counts as unchanged; left at 7 it gives 7.
    if (m_kind->value() == m_opened)
        return {};
    return m_kind->value();
}

} // namespace vellora
