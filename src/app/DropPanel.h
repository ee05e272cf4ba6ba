// The monster tab's drop panel: the current monster's drop file in a text box, created, saved, auto-saved.
#pragma once

#include "drops/DropText.h"

#include <functional>
#include <optional>
#include <QObject>
#include <QString>

class QCheckBox;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;

namespace vellora {

class Prompter;

// The panel keeps the path and the encoding of the file it loaded: a save always goes to that file, in
// that encoding, whatever server folder is open by then, and never to a path rebuilt from the caption.
class DropPanel : public QObject
{
    Q_OBJECT
public:
    enum class Mode
    {
        Save,  // "保存"
        Create // "创建"
    };

    DropPanel(QGroupBox *group, QPushButton *button, QCheckBox *autoSave, QPlainTextEdit *text,
              Prompter &prompter, bool &loadingFlag, QObject *parent = nullptr);

    // Shows the drop file of `monster` in the drop folder of `dbFolder`. When the text shown was
    // changed and not saved, asks first (save, discard, stay); false when the panel stayed where it was.
    bool load(const QString &monster, const QString &dbFolder);
    // Asks about changed text before the panel is left (another monster, closing the database): save,
    // discard or stay. True when the panel may be left.
    bool confirmLeave();
    // Back to the state before anything was loaded (the database closed).
    void clear();

    // "保存" / "创建".
    void pressButton();
    void save();

    Mode mode() const { return m_mode; }
    QString monster() const { return m_monster; }
    bool isModified() const { return m_modified; }
    // The file the panel saves to; empty when none is loaded.
    QString filePath() const { return m_file ? m_file->path : QString(); }

signals:
    // A save that the user did not start with a button (auto-save) failed.
    void saveFailed(const QString &message);
    // The file was written: saved (by the button, auto-save or when leaving it) or created.
    void saved();

private:
    void onTextChanged();
    void showNoFile(const QString &line);
    void setMode(Mode mode);

    QGroupBox *m_group;
    QPushButton *m_button;
    QCheckBox *m_autoSave;
    QPlainTextEdit *m_text;
    Prompter &m_prompter;
    bool &m_loading;

    QString m_monster;
    std::optional<DropText> m_file; // the loaded file: path, encoding, line ends
    QString m_dbFolder;             // whose change journal records a save
    QString m_newPath;              // where "创建" makes the file, fixed when the monster was loaded
    Mode m_mode = Mode::Save;
    bool m_modified = false;
};

} // namespace vellora
