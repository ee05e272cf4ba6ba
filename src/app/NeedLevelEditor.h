// The drop-down editor of the item NeedLevel column: the condition value, composed from its two parts
// where the row's condition kind packs them into one number.
#pragma once

#include "DropDownEditor.h"
#include "items/NeedConditions.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class QWidget;

namespace vellora {

class NeedLevelEditor : public DropDownEditor
{
    Q_OBJECT
public:
    explicit NeedLevelEditor(QWidget *parent = nullptr);

    // Refuses a value that is no whole number, lies outside what the field and the editor take, or
    // whose parts the rows cannot show (a job other than 0 to 2, a negative part).
    void open(const QVariant &value, const DropDownContext &context) override;
    // The composed value when it differs from the cell's.
    QVariant result() const override;

    QSpinBox *valueBox() const { return m_value; }
    QSpinBox *highBox() const { return m_high; }
    QSpinBox *lowBox() const { return m_low; }
    QComboBox *jobBox() const { return m_job; }
    QLabel *valueCaption() const { return m_valueCaption; }
    QLabel *highCaption() const { return m_highCaption; }
    QLabel *lowCaption() const { return m_lowCaption; }
    QLabel *jobCaption() const { return m_jobCaption; }
    QLabel *errorLabel() const { return m_error; }
    QPushButton *okButton() const { return m_okButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }

private:
    void compose();
    qint64 partValue(NeedPart part) const;

    QGridLayout *m_grid;
    QLabel *m_valueCaption;
    QLabel *m_highCaption;
    QLabel *m_lowCaption;
    QLabel *m_jobCaption;
    QSpinBox *m_value;
    QSpinBox *m_high;
    QSpinBox *m_low;
    QComboBox *m_job;
    QLabel *m_error;
    QWidget *m_buttons;
    QPushButton *m_okButton;
    QPushButton *m_cancelButton;

    qint64 m_need = -1;
    NeedLevelLayout m_layout;
    ValueRange m_range;
    qint64 m_opened = 0; // the value shown at opening
    bool m_busy = false;
};

} // namespace vellora
