// The read-only reference of item special properties ("其他工具" → "物品特殊属性").
#pragma once

#include <QDialog>

class QTreeWidget;

namespace vellora {

class SpecialPropertiesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SpecialPropertiesDialog(QWidget *parent = nullptr);

    QTreeWidget *list() const { return m_list; }
    // Fills the list from the built-in reference, replacing what it held. Throws Error when the
    // reference is missing; the list stays empty then.
    void fill();

private:
    QTreeWidget *m_list;
};

} // namespace vellora
