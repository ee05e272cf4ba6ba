// The window's server side: "加载引擎M2数据库" tells the running server to read the current tab's table
// again; "数据库转换" shows the field structure, adds fields, reorders them and converts the database.
#pragma once

#include "server/ServerConsole.h"

#include <memory>
#include <QObject>

class QPushButton;

namespace vellora {

class FieldStructureDialog;
class WindowContext;
struct NewField;

class ReloadPart : public QObject
{
    Q_OBJECT
public:
    // Connects the top bar's "LoaddingDB" and the menu's "数据库转换" (s2) by name.
    explicit ReloadPart(WindowContext &window, QObject *parent = nullptr);
    ~ReloadPart() override;

    // Sends the current tab's reload command, after writing that table's edits.
    void loadInServer();
    void setServerConsole(std::unique_ptr<ServerConsole> console) { m_serverConsole = std::move(console); }
    FieldStructureDialog *fieldStructureDialog();
    void showFieldStructure();
    // Adds a field to a table of the open database, after its edits and a conversion backup, and
    // reopens the database; false when it did not happen (the user was told why).
    bool addFieldToTable(int table, const NewField &field);
    // Writes a table with its fields in the listed order, after its edits and a conversion backup, and
    // reopens the database; false when it did not happen (the user was told why).
    bool applyFieldOrderToTable(int table, const QStringList &order);

private:
    WindowContext &m_window;
    QPushButton *m_loadInServer = nullptr;
    std::unique_ptr<ServerConsole> m_serverConsole;
    FieldStructureDialog *m_fieldStructure = nullptr;
};

} // namespace vellora
