// "检查爆率文件": drop lines naming unknown items, monsters without a drop file and drop files of no monster.
#pragma once

#include <functional>
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace vellora {

class DropCheckDialog : public QDialog
{
    Q_OBJECT
public:
    struct Source
    {
        std::function<QStringList()> monsterNames;
        std::function<QStringList()> itemNames;
        QString dbFolder;
    };

    explicit DropCheckDialog(Source source, QWidget *parent = nullptr);

    // Runs the check and fills the list; an error is shown in the dialog's summary line.
    void runCheck();
    int findingCount() const;
    QString summary() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    Source m_source;
    QProgressBar *m_progress;
    QLabel *m_summary;
    QTableWidget *m_list;
    QPushButton *m_start;
    bool m_running = false;
};

} // namespace vellora
