// The lock dialog "锁定列": for each table whether its leftmost columns stay in place, and how many.
#pragma once

#include <array>
#include <QDialog>

class QCheckBox;
class QSpinBox;

namespace vellora {

class ColumnLockDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ColumnLockDialog(QWidget *parent = nullptr);

    // Fills one table's row without sending any signal: the largest count the table allows, the stored
    // count and whether the lock is on. The number box can be changed only while the lock is off.
    void setRow(int table, int maximum, int count, bool locked);
    QSpinBox *countBox(int table) const { return m_counts[table]; }
    QCheckBox *lockBox(int table) const { return m_switches[table]; }

signals:
    // "开启" ticked or unticked by the user.
    void lockSwitched(int table, bool on);
    // The user changed a count.
    void countChanged(int table, int count);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::array<QSpinBox *, 3> m_counts{};
    std::array<QCheckBox *, 3> m_switches{};
    bool m_filling = false;
};

} // namespace vellora
