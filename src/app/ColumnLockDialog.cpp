// The lock dialog "锁定列": for each table whether its leftmost columns stay in place, and how many.
#include "ColumnLockDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vellora {

// Builds a row for each of three tables, a number box and a tick box, and passes the user's
// changes out as signals instead of acting on them. setRow loads a row from outside and raises
// m_filling meanwhile; both change handlers test that flag, so loading is not reported as the
// user's input. Ticking a lock freezes that row's number until it is unticked.
ColumnLockDialog::ColumnLockDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("锁定列"));
    auto *column = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("左侧"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto *grid = new QGridLayout(group);
    const QString labels[3] = {QStringLiteral("物品锁定："), QStringLiteral("怪物锁定："),
                               QStringLiteral("技能锁定：")};
    for (int table = 0; table < 3; ++table) {
        grid->addWidget(new QLabel(labels[table], group), table, 0);
        auto *count = new QSpinBox(group);
        count->setObjectName(QStringLiteral("SpinEdit%1").arg(table + 1));
        count->setMinimum(0);
        count->findChild<QLineEdit *>()->installEventFilter(this);
        grid->addWidget(count, table, 1);
        auto *on = new QCheckBox(QStringLiteral("开启"), group);
        on->setObjectName(QStringLiteral("CheckBox%1").arg(table + 1));
        grid->addWidget(on, table, 2);
        m_counts[table] = count;
        m_switches[table] = on;
        connect(on, &QCheckBox::toggled, this, [this, table](bool ticked) {
            if (m_filling)
                return;
            m_counts[table]->setEnabled(!ticked);
            emit lockSwitched(table, ticked);
        });
        connect(count, &QSpinBox::valueChanged, this, [this, table](int value) {
            if (!m_filling)
                emit countChanged(table, value);
        });
    }
    column->addWidget(group);
    setFixedSize(sizeHint());
}

void ColumnLockDialog::setRow(int table, int maximum, int count, bool locked)
{
    m_filling = true;
    // The maximum goes in before the value, since a spin box clamps to its current range: with an
    // old maximum of 3, a new one of 10 and a count of 8, the other order would leave 3.
    m_counts[table]->setMaximum(qMax(0, maximum));
    m_counts[table]->setValue(count);
    m_switches[table]->setChecked(locked);
    // Set here because the toggled handler returns early during filling, and an unchanged tick
    // sends no signal at all.
    m_counts[table]->setEnabled(!locked);
    m_filling = false;
}

bool ColumnLockDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        // Typed characters other than digits are dropped; Backspace and the keys that move still work.
        const bool typed = text.size() == 1 && text[0].isPrint();
        // Backspace passes because its text is a control character, not a printable one; arrow
        // keys carry no text.
        if (typed && !(text[0] >= u'0' && text[0] <= u'9'))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace vellora
