// The save notice: explains when edits reach the database, with a five-second countdown on its button.
#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;
class QTimer;

namespace vellora {

class SettingsStore;

class SaveNoticeDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SaveNoticeDialog(SettingsStore &store, QWidget *parent = nullptr);

    static QString noticeText();

    // Prepares the dialog for a showing: with showSetting true, a countdown from 5 and the box
    // "不再提示"; with it false, an enabled "确定" and no box.
    void prepare(bool showSetting);
    // prepare() and exec().
    void showNotice(bool showSetting);
    // The "公告提示" setting after the dialog closed (false once "不再提示" was ticked).
    bool showNoticeSetting() const { return m_showSetting; }

    int countdown() const { return m_countdown; }
    QPushButton *okButton() const { return m_ok; }
    QCheckBox *dontShowAgain() const { return m_dontShowAgain; }
    // One tick of the countdown timer.
    void tick();
    // The button: store "不再提示" and close.
    void confirm();

protected:
    void reject() override; // Escape and the window's close button do not close it
    void closeEvent(QCloseEvent *event) override;

private:
    SettingsStore &m_store;
    QCheckBox *m_dontShowAgain = nullptr;
    QPushButton *m_ok = nullptr;
    QTimer *m_timer = nullptr;
    int m_countdown = 5;
    bool m_showSetting = true;
    bool m_closing = false;
};

} // namespace vellora
