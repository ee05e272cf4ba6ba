// The drop-down editor of the item Need column: the list of condition kinds and a plain reading of the
// row's condition.
#pragma once

#include "DropDownEditor.h"
#include "items/EditorRanges.h"

class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace vellora {

class NeedEditor : public DropDownEditor
{
    Q_OBJECT
public:
    explicit NeedEditor(QWidget *parent = nullptr);

    // Refuses a Need that is no whole number or lies outside what the field and the editor take.
    void open(const QVariant &value, const DropDownContext &context) override;
    // The spin's value when it differs from the cell's.
    QVariant result() const override;

    QSpinBox *kindBox() const { return m_kind; }
    QTableWidget *list() const { return m_list; }
    QLabel *leadLabel() const { return m_lead; }
    QLabel *valueLabel() const { return m_value; }
    QLabel *unitLabel() const { return m_unit; }
    QLabel *amountCaption() const { return m_amountCaption; }
    QPushButton *okButton() const { return m_okButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }

private:
    QLabel *m_lead;
    QLabel *m_value;
    QLabel *m_unit;
    QLabel *m_amountCaption;
    QSpinBox *m_kind;
    QPushButton *m_okButton;
    QPushButton *m_cancelButton;
    QTableWidget *m_list;
    qint64 m_opened = 0; // the value shown at opening
};

} // namespace vellora
