// A table view that can hand its open cell editor to the model on demand, before its owner closes,
// reloads or writes the data behind it.
#include "EditingTableView.h"

namespace vellora {

EditingTableView::EditingTableView(QWidget *parent) : QTableView(parent) {}

QWidget *EditingTableView::openEditor() const
{
    if (state() != QAbstractItemView::EditingState)
        return nullptr;
    // The view opens its editor on the current cell; indexWidget also finds an editor the delegate made.
    return indexWidget(currentIndex());
}

bool EditingTableView::hasOpenEditor() const
{
    return openEditor() != nullptr;
}

bool EditingTableView::commitOpenEditor()
{
    QWidget *editor = openEditor();
    if (!editor)
        return true;
    m_refused = false;
    commitData(editor);
    if (m_refused) {
        m_refused = false;
        return false; // the typed text stays in the editor, where the user can correct it
    }
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

void EditingTableView::discardOpenEditor()
{
    if (QWidget *editor = openEditor())
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

} // namespace vellora
