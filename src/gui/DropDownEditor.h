// The base of the item grid's drop-down cell editors: a borderless pop-up under a cell that helps
// the user choose or compose the cell's value and may hand one value back.
#pragma once

#include "items/EditorRanges.h"
#include "values/Field.h"

#include <functional>
#include <QVariant>
#include <QWidget>

namespace vellora {

class SettingsStore;

// What an editor may know of the cell it opens on. Filled by the grid's host before each opening.
struct DropDownContext
{
    FieldDef field;               // the cell's field (name, type, size: the range the cell takes)
    QString versionDir;           // the server folder in force ("" when none)
    QString dbFolder;             // the open database's folder, whose change journal records file saves
    SettingsStore *settings = nullptr;
    // Another field of the cell's row, by name in any letter case; an invalid QVariant when the
    // table has no such field.
    std::function<QVariant(const QString &fieldName)> rowValue;
};

// One instance serves every opening. The host calls open(), shows the widget under the cell and
// waits for finished(). Each opening starts without a result; a close that no button decided
// (Esc, the pop-up losing the activation) is a cancel and changes nothing.
class DropDownEditor : public QWidget
{
    Q_OBJECT
public:
    explicit DropDownEditor(QWidget *parent = nullptr);

    // Prepares the controls for the cell's current value. Throws vellora::Error (with the text the
    // user sees) when the value cannot be edited here; the editor does not open then.
    virtual void open(const QVariant &value, const DropDownContext &context) = 0;

    // The value to write into the cell after finished(true); an invalid QVariant writes nothing
    // (for example OK without a change).
    virtual QVariant result() const = 0;

signals:
    void finished(bool accepted);

protected:
    // For the editor's OK and cancel buttons (and double clicks that choose).
    void accept() { Q_EMIT finished(true); }
    void reject() { Q_EMIT finished(false); }
};

} // namespace vellora
