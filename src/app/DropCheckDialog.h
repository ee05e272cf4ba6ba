// "检查爆率文件": drop lines naming unknown items, monsters without a drop file and drop files of no monster.
#pragma once

#include "drops/DropCheck.h"
#include "DropToolDialog.h"

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace vellora {

class DropCheckDialog : public DropToolDialog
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

    // Starts the check in a progress box; the list is filled when it ends, and an error (or a cancel) is
    // shown in the dialog's summary line.
    void runCheck();
    int findingCount() const;
    QString summary() const;

private:
    void showFindings(const QList<DropFinding> &findings, const QString &error);

    Source m_source;
    QProgressBar *m_progress;
    QLabel *m_summary;
    QTableWidget *m_list;
    QPushButton *m_start;
};

} // namespace vellora
