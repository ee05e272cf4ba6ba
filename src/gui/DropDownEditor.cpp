// The base of the drop-down cell editors; see DropDownEditor.h.
#include "DropDownEditor.h"

namespace vellora {

DropDownEditor::DropDownEditor(QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
}

} // namespace vellora
