// The frame the drop tools' dialogs share: a run over the drop folder that the dialog cannot be closed
// away from while it works, and a progress bar that follows the run and keeps the window painted.
#pragma once

#include <QDialog>
#include <functional>

class QProgressBar;

namespace vellora {

class DropToolDialog : public QDialog
{
    Q_OBJECT
public:
    bool isRunning() const { return m_running; }

protected:
    explicit DropToolDialog(QWidget *parent = nullptr) : QDialog(parent) {}

    // While a run works, closing (the title bar's button, Esc) is refused: a run left half-way would
    // leave some drop files written and others not, without saying which.
    void setRunning(bool running) { m_running = running; }
    // The progress callback of a drop-folder run: the bar follows it, and the window is painted meanwhile.
    static std::function<void(qint64, qint64)> progressOn(QProgressBar *bar);
    // Throws the error a run shows when no database (and so no drop folder) is open.
    static void requireDatabase(const QString &dbFolder);

    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    bool m_running = false;
};

} // namespace vellora
