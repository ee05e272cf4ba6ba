// The window's monster drop files: the drop panel beside the monster grid following the current monster,
// "高级设置" (the bulk drop files), "检查爆率文件" and the monster grid's "相同爆率" entry.
#pragma once

#include <QObject>
#include <QStringList>

class QCheckBox;
class QGroupBox;
class QHBoxLayout;
class QMenu;
class QAction;
class QPlainTextEdit;
class QPushButton;

namespace vellora {

class DropPanel;
class WindowContext;

class DropsPart : public QObject
{
    Q_OBJECT
public:
    explicit DropsPart(WindowContext &window, QObject *parent = nullptr);

    // While the window builds the monster tab: its tool buttons, then its side panel.
    void buildToolButtons(QHBoxLayout *strip);
    QWidget *buildSidePanel();
    // Once the tabs and the menus exist: the panel, the buttons' handlers and the monster grid's context
    // menu (the row tools add their entries before "批 量 修 改").
    void setUp();

    DropPanel *dropPanel() const { return m_dropPanel; }
    QMenu *monsterMenu() const { return m_monsterMenu; }
    // Loads the current monster's drop file into the panel (asking first about changed text).
    void loadMonsterText();
    // Asks about changed drop text before it is left; false when the user stays.
    bool confirmLeaveDropText();
    void showMonsterSettings();
    void showSameDrops();
    void showDropCheck();

private:
    QStringList selectedMonsterNames() const;

    WindowContext &m_window;
    QGroupBox *m_dropGroup = nullptr;
    QPushButton *m_dropSaveButton = nullptr;
    QCheckBox *m_dropAutoSave = nullptr;
    QPlainTextEdit *m_dropText = nullptr;
    QPushButton *m_monsterAdvanced = nullptr;
    QPushButton *m_checkDropsButton = nullptr;
    DropPanel *m_dropPanel = nullptr;
    QMenu *m_monsterMenu = nullptr;
    QAction *m_sameDropsAction = nullptr;
};

} // namespace vellora
