// "批量爆率生成": one drop text written into the drop files of a list of monster names, with progress.
#pragma once

#include "DropToolDialog.h"

class QCheckBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace vellora {

class Prompter;

class SameDropsDialog : public DropToolDialog
{
    Q_OBJECT
public:
    // `dbFolder`: the open database's folder, whose server's drop folder is written.
    SameDropsDialog(Prompter &prompter, const QString &dbFolder, const QStringList &names,
                    QWidget *parent = nullptr);

    // "批量生成": asks, then writes the files in a progress box; the summary follows the run.
    void generate();

private:
    void setInputsEnabled(bool enabled);

    Prompter &m_prompter;
    QString m_dbFolder;
    QPlainTextEdit *m_dropText;
    QPlainTextEdit *m_names;
    QCheckBox *m_append;
    QProgressBar *m_progress;
    QPushButton *m_generate;
};

} // namespace vellora
