// The fill dialog: the base value and the step written down the selected cells of one number column.
#pragma once

#include <QDialog>

class QDoubleSpinBox;
class QPushButton;

namespace vellora {

class ColumnFillDialog : public QDialog
{
    Q_OBJECT
public:
    // `fieldName` is the column being filled; the caption names it.
    explicit ColumnFillDialog(const QString &fieldName, QWidget *parent = nullptr);

    qint64 base() const;
    qint64 step() const;
    QDoubleSpinBox *baseBox() const { return m_base; }
    QDoubleSpinBox *stepBox() const { return m_step; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QDoubleSpinBox *m_base = nullptr;
    QDoubleSpinBox *m_step = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace vellora
