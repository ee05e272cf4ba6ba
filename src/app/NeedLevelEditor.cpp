// The drop-down editor of the item NeedLevel column: the condition value, composed from its two parts
// where the row's condition kind packs them into one number.
#include "NeedLevelEditor.h"

#include "common/Error.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vellora {

namespace {

// Edits one NeedLevel number either directly or through two parts, depending on the condition kind
// in the row's Need column. open() checks the value, asks needLevelLayout() which parts apply, and
// shows the matching boxes; a change in them runs compose(), which packs the parts back into the
// value box. The value box is thus the one source for result(), whichever way the number was
// entered. m_busy keeps the editor's own updates from running compose() again, and a shown m_error
// blocks the OK button. open() must run before the other methods mean anything, since it sets the
// layout, range and opening value they share.
constexpr qint64 kPartBase = 65536;
// This is also the index of the extra entry open() adds for a bad job: 0 to 2 are jobs, 3 is not.
// The list from jobNames() has to keep this length.
constexpr int kJobCount = 3; // 战士, 法师, 道士

QLabel *rowCaption(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(QStringLiteral("NeedLevel："), parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QSpinBox *rowSpin(const QString &name, QWidget *parent)
{
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(0, 2147483647);
    spin->setMinimumWidth(140);
    return spin;
}

} // namespace

NeedLevelEditor::NeedLevelEditor(QWidget *parent) : DropDownEditor(parent)
{
    setObjectName(QStringLiteral("TDropDownForm5"));

    auto *frame = new QGroupBox(QStringLiteral("条件说明"), this);
    frame->setObjectName(QStringLiteral("GroupBox1"));
    m_valueCaption = rowCaption(QStringLiteral("Label1"), frame);
    m_highCaption = rowCaption(QStringLiteral("Label2"), frame);
    m_lowCaption = rowCaption(QStringLiteral("Label3"), frame);
    m_jobCaption = rowCaption(QStringLiteral("Label4"), frame);
    m_value = rowSpin(QStringLiteral("SpinEdit1"), frame);
    m_high = rowSpin(QStringLiteral("SpinEdit2"), frame);
    m_low = rowSpin(QStringLiteral("SpinEdit3"), frame);
    m_job = new QComboBox(frame);
    m_job->setObjectName(QStringLiteral("ComboBox1"));
    m_job->addItems(jobNames());

    m_buttons = new QWidget(frame);
    m_okButton = new QPushButton(QStringLiteral("确定"), m_buttons);
    m_okButton->setObjectName(QStringLiteral("Button1"));
    m_cancelButton = new QPushButton(QStringLiteral("取消"), m_buttons);
    m_cancelButton->setObjectName(QStringLiteral("Button2"));
    auto *buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);

    m_grid = new QGridLayout(frame);
    m_grid->addWidget(m_valueCaption, 0, 0);
    m_grid->addWidget(m_value, 0, 1);
    m_grid->addWidget(m_highCaption, 1, 0);
    m_grid->addWidget(m_high, 1, 1);
    m_grid->addWidget(m_lowCaption, 2, 0);
    m_grid->addWidget(m_low, 2, 1);
    m_grid->addWidget(m_jobCaption, 2, 0); // row 3 holds the low part or the job, one at a time
    m_grid->addWidget(m_job, 2, 1);
    m_grid->addWidget(m_buttons, 0, 2);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("ErrorLabel"));
    m_error->setStyleSheet(QStringLiteral("color: red;"));
    m_error->setWordWrap(true);
    m_error->hide();

    auto *layout = new QVBoxLayout(this);
    // The window follows its layout's size hint, so it grows and shrinks as part rows and the
    // error line are shown or hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(frame);
    layout->addWidget(m_error);

    // The value box is connected as well. With a packed layout a number typed there is replaced by
    // the one made from the parts; with a plain layout compose() returns at once and the typed
    // number stands.
    connect(m_value, &QSpinBox::valueChanged, this, [this] { compose(); });
    connect(m_high, &QSpinBox::valueChanged, this, [this] { compose(); });
    connect(m_low, &QSpinBox::valueChanged, this, [this] { compose(); });
    connect(m_job, &QComboBox::currentIndexChanged, this, [this] { compose(); });
    connect(m_okButton, &QPushButton::clicked, this, [this] {
        // The error label doubles as the lock on OK. isHidden() asks whether the label itself was
        // hidden, whatever the state of the window around it.
        if (m_error->isHidden())
            accept();
    });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { reject(); });
}

void NeedLevelEditor::open(const QVariant &value, const DropDownContext &context)
{
    qint64 level = 0;
    if (!value.isNull() && !value.toString().trimmed().isEmpty() && !wholeNumberOf(value, level))
        throw Error(QStringLiteral("NeedLevel“%1”不是整数，无法编辑").arg(value.toString()));
    // The range is kept in a member because compose() passes the same limits to
    // composeNeedLevel().
    m_range = fieldRange(context.field, {0, 2147483647});
    if (!m_range.contains(level))
        throw Error(QStringLiteral("NeedLevel %1 超出可编辑的范围（%2～%3）")
                        .arg(level)
                        .arg(m_range.min)
                        .arg(m_range.max));

    auto rowNumber = [&](const QString &field) {
        qint64 number = -1;
        if (!context.rowValue || !wholeNumberOf(context.rowValue(field), number))
            return qint64(-1);
        return number;
    };
    const qint64 stdMode = rowNumber(QStringLiteral("StdMode"));
    const qint64 aniCount = rowNumber(QStringLiteral("AniCount"));
    // An unreadable Need becomes -1 and is handed on as such, both to the layout here and later to
    // compose().
    m_need = rowNumber(QStringLiteral("Need"));
    m_layout = needLevelLayout(m_need, needHoldsAmount(stdMode, aniCount));

    const NeedLevelParts parts = unpackNeedLevel(level);
    // A job part outside 0 to 2 is what the operator opens the editor to mend: it is shown as such, as an
    // entry of its own after the three jobs, and the value stays as it is until a job is chosen.
    while (m_job->count() > kJobCount)
        m_job->removeItem(m_job->count() - 1);
    // Stays empty when the job part is good. Further down it decides which entry of the job box is
    // selected and whether the error is shown.
    QString badJob;
    if (m_layout.packed()) {
        for (const NeedLevelRow &row : m_layout.parts) {
            const qint64 part = row.part == NeedPart::High ? parts.high : parts.low;
            // The job travels in the low part. A part of 7, for example, adds the entry “7（不是职业）”
            // at index 3, right behind the real jobs.
            if (row.part == NeedPart::Job && (part < 0 || part >= kJobCount)) {
                m_job->addItem(QStringLiteral("%1（不是职业）").arg(part));
                badJob = QStringLiteral("NeedLevel %1 的职业部分%2不是0～2（战士、法师、道士），请选择职业")
                             .arg(level)
                             .arg(part);
            }
        }
    }

    // Setting ranges, values and the job index below emits change signals. Without this flag
    // compose() would run with boxes still half filled and overwrite the stored number.
    m_busy = true;
    m_error->hide();
    m_value->setRange(int(m_range.min), int(m_range.max));
    m_value->setValue(int(level));
    m_value->setSingleStep(m_layout.step);
    m_valueCaption->setText(m_layout.valueLabel);

    // Row 2 (SpinEdit2) and row 3 (SpinEdit3, or the job box) show the parts the layout names: the
    // high part, then the low part or the job; for 81 and 82 the member type (low) first.
    for (QLabel *caption : {m_highCaption, m_lowCaption, m_jobCaption})
        caption->setText(QStringLiteral("NeedLevel："));
    // Everything belonging to the parts is hidden first, so a plain layout shows nothing left over
    // from a packed one.
    for (QWidget *widget :
         std::initializer_list<QWidget *>{m_highCaption, m_high, m_lowCaption, m_low, m_jobCaption, m_job})
        widget->setVisible(false);
    // Fills one part row. The label and the part come from the layout, while the spin box is
    // chosen by position, so m_high can hold the low part and m_low the high one.
    auto showPart = [&](const NeedLevelRow &row, QLabel *caption, QSpinBox *spin) {
        caption->setText(row.label);
        caption->setVisible(true);
        // The high part may go up to the number of whole 65536s in the field's maximum: 2147483647
        // gives 32767, and a maximum of 65535 gives 0. The low part stops at 65535, or at the
        // field's maximum if that is smaller.
        if (row.part == NeedPart::High)
            spin->setRange(0, int(m_range.max / kPartBase));
        else
            spin->setRange(0, int(qMin<qint64>(kPartBase - 1, m_range.max)));
        spin->setValue(int(row.part == NeedPart::High ? parts.high : parts.low));
        spin->setVisible(true);
    };
    int lastRow = 0;
    if (m_layout.packed()) {
        showPart(m_layout.parts[0], m_highCaption, m_high);
        const NeedLevelRow &third = m_layout.parts[1];
        // The job box and the low spin box share a grid cell, so just one of them is made visible
        // here.
        if (third.part == NeedPart::Job) {
            m_jobCaption->setText(third.label);
            m_jobCaption->setVisible(true);
            m_job->setCurrentIndex(badJob.isEmpty() ? int(parts.low) : kJobCount);
            m_job->setVisible(true);
        } else {
            showPart(third, m_lowCaption, m_low);
        }
        lastRow = 2;
    }
    // The buttons sit beside the last visible row: row 0 for a plain value, row 2 for a packed
    // one. removeWidget() takes them out of the grid without deleting them.
    m_grid->removeWidget(m_buttons);
    m_grid->addWidget(m_buttons, lastRow, 2);
    m_opened = level;
    m_busy = false;
    // compose() was held off during filling, so the bad job has to be reported here. The message
    // also locks OK until compose() succeeds.
    if (!badJob.isEmpty()) {
        m_error->setText(badJob);
        m_error->show();
    }
    adjustSize();
}

// Finds the box that holds the given part by asking the layout, not by the box's name. A part the
// layout does not show counts as 0, as does a layout without exactly two rows.
qint64 NeedLevelEditor::partValue(NeedPart part) const
{
    const QList<NeedLevelRow> &rows = m_layout.parts;
    if (rows.size() != 2)
        return 0;
    // The first row is shown in m_high whatever its part is. For 81 and 82, where the low part
    // comes first, asking for Low therefore reads m_high.
    if (rows[0].part == part)
        return m_high->value();
    // The job index is the low part itself: the second job in the list gives 1.
    if (rows[1].part == NeedPart::Job)
        return part == NeedPart::Low ? m_job->currentIndex() : 0;
    return rows[1].part == part ? m_low->value() : 0;
}

// Rebuilds the value box from the visible parts after a change. On failure the value box keeps its
// last number and the error line locks OK.
void NeedLevelEditor::compose()
{
    if (m_busy || !m_layout.packed())
        return;
    if (m_job->isVisible() && m_job->currentIndex() >= kJobCount) { // the stored job that is none
        // A message already on display, such as the fuller one from open(), is left standing.
        if (m_error->isHidden()) {
            m_error->setText(QStringLiteral("职业部分%1，请选择职业").arg(m_job->currentText()));
            m_error->show();
        }
        return;
    }
    // setValue() below fires valueChanged, which is connected to this method; the flag stops it
    // from running again inside itself.
    m_busy = true;
    try {
        const qint64 value = composeNeedLevel(m_need, partValue(NeedPart::High), partValue(NeedPart::Low),
                                              {m_range.min, m_range.max});
        m_value->setValue(int(value));
        m_error->hide();
    } catch (const Error &e) {
        m_error->setText(e.text());
        m_error->show();
    }
    m_busy = false;
}

QVariant NeedLevelEditor::result() const
{
    // Returns an invalid QVariant for an unchanged number, so an empty cell opened as 0 and left
    // at 0 yields no value.
    if (m_value->value() == m_opened)
        return {};
    return m_value->value();
}

} // namespace vellora
