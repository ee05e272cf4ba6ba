// The window's drop-down cell editors on the item grid (hooked up by field name, each behind its switch)
// and the special properties reference of "其他工具" → "物品特殊属性".
#pragma once

#include <QObject>

namespace vellora {

class DropDownHost;
class WindowContext;

class DropDownsPart : public QObject
{
    Q_OBJECT
public:
    // After the grids and the menus: it connects "物品特殊属性" (w1) by name.
    explicit DropDownsPart(WindowContext &window, QObject *parent = nullptr);

    // (Re)hooks the item grid's coded columns to their editors, each column's button shown always or
    // only while editing as its switch says. Cheap: runs at start-up, after every open and whenever a
    // switch changes.
    void applyDropDownEditors();
    DropDownHost *dropDownHost() const { return m_dropDowns; }
    // The read-only list of special property codes, modal.
    void showSpecialProperties();

private:
    // Registers every editor with the host by field name, each with its switch; registering again
    // only updates the switch.
    void registerDropDownEditors();

    WindowContext &m_window;
    DropDownHost *m_dropDowns = nullptr;
};

} // namespace vellora
