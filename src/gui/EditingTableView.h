// A table view that can hand its open cell editor to the model on demand, before its owner closes,
// reloads or writes the data behind it.
#pragma once

#include <QTableView>

namespace vellora {

class EditingTableView : public QTableView
{
    Q_OBJECT
public:
    explicit EditingTableView(QWidget *parent = nullptr);

    // Writes the text of the cell editor open in this view into the model and closes the editor; true
    // when there was none. When the model refuses the value (its reason goes out through the model's
    // own error signal) the editor stays open with the text, and the result is false.
    virtual bool commitOpenEditor();
    virtual bool hasOpenEditor() const;
    // Closes the open cell editor without writing its text (the user cancels the edit).
    virtual void discardOpenEditor();

    // The owner calls this when the model refuses a value, so that commitOpenEditor can tell.
    void noteRefusedValue() { m_refused = true; }

private:
    QWidget *openEditor() const;

    bool m_refused = false;
};

} // namespace vellora
