// The drop-down editor of the item Anicount column: shows the item's script section, lets the user edit
// and renumber it, writes it back into the script file and gives the number to the cell.
#pragma once

#include "DropDownEditor.h"
#include "scripts/ScriptFile.h"

#include <optional>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace vellora {

class TriggerEditor : public DropDownEditor
{
    Q_OBJECT
public:
    explicit TriggerEditor(QWidget *parent = nullptr);

    // Opens on items that run a script: kind 2 with shape 1, or kind 31, each with Anicount above 0.
    // Refuses other items, a number outside what the field and the editor take, and an unreadable
    // script file.
    void open(const QVariant &value, const DropDownContext &context) override;
    // The section's new number after "保存" when it differs from the cell's.
    QVariant result() const override { return m_result; }

    QSpinBox *numberBox() const { return m_number; }
    QPlainTextEdit *textBox() const { return m_text; }
    QPushButton *checkButton() const { return m_checkButton; }
    QPushButton *saveButton() const { return m_saveButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QLabel *errorLabel() const { return m_errorLabel; }
    QGroupBox *itemFrame() const { return m_itemFrame; }

private:
    void renumber(int number);
    void check();
    void save();
    // Any change after "修改" makes its prepared file text stale: "保存" waits for "修改" again.
    void discardPrepared();
    void showError(const QString &text);

    QGroupBox *m_itemFrame;
    QSpinBox *m_number;
    QPushButton *m_checkButton;
    QPushButton *m_saveButton;
    QPushButton *m_cancelButton;
    QLabel *m_errorLabel;
    QPlainTextEdit *m_text;

    ScriptFile m_file;
    QString m_dbFolder; // where the change journal records the save
    ValueRange m_range{0, 65535};
    qint64 m_opening = -1; // the cell's number at opening
    qint64 m_current = -1; // the number the header in the box names
    std::optional<ScriptEdit> m_prepared;
    QVariant m_result;
    bool m_busy = false;
};

} // namespace vellora
