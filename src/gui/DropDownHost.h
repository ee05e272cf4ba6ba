// The data grid's drop-down service: ellipsis buttons on chosen columns and the pop-up editors behind
// them, opened under the cell and writing their result back as an ordinary edit of the row.
#pragma once

#include "DropDownEditor.h"

#include <functional>
#include <QHash>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>

class QAbstractItemModel;
class QAbstractItemView;
class QKeyEvent;

namespace vellora {

class DataGrid;
class DropDownDelegate;

class DropDownHost : public QObject
{
    Q_OBJECT
public:
    using Factory = std::function<DropDownEditor *()>;

    // Serves `grid` from now on; the host is the grid's child.
    explicit DropDownHost(DataGrid *grid);
    ~DropDownHost() override;

    // The columns of the field `field` (letter case ignored) get the editor that `make` creates on first
    // use. With `alwaysShowButton` the ellipsis shows in every cell of the column; otherwise only in the
    // cell being edited. Registering a field again changes its flag and keeps an editor already made.
    // Takes effect at the next apply().
    void registerEditor(const QString &field, Factory make, bool alwaysShowButton);
    void unregisterEditor(const QString &field);
    bool isRegistered(const QString &field) const;
    bool alwaysShowsButton(const QString &field) const;

    // Hooks the grid's current columns by field name. Cheap: the grid calls it again by itself when its
    // model is reset (another open recreates the columns), and the owner after changing registrations.
    void apply();
    // The field of a hooked column, or "" when the column has no editor.
    QString hookedField(int column) const;

    // Fills what the grid cannot know (the server folder, the settings) before each opening.
    void setContextProvider(std::function<void(DropDownContext &)> provider)
    {
        m_provider = std::move(provider);
    }

    // Opens the editor of `cell` under it; false when the column has none, the table is read-only, or
    // the editor refused the value (the reason went out through openFailed).
    bool openEditor(const QModelIndex &cell);
    // The editor open now, or null.
    DropDownEditor *openedEditor() const { return m_open; }
    // The editor made for a field, or null before its first use.
    DropDownEditor *editorFor(const QString &field) const;

    // Whether the cell shows the ellipsis button now: always in a column whose button always shows,
    // otherwise only while the cell's own editor is open.
    bool showsButton(const QModelIndex &cell) const;
    // The rectangle of the ellipsis button inside a cell's rectangle.
    static QRect buttonRect(const QRect &cellRect);
    // The button's object name in the cell editor of a hooked column.
    static QString cellButtonName() { return QStringLiteral("DropDownButton"); }

signals:
    // An editor refused to open on the cell's value; the text is for the user.
    void openFailed(const QString &message);
    // An editor closed; `written` is true when a value went into the cell.
    void editorClosed(bool written);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry
    {
        QString field; // as registered
        Factory make;
        bool alwaysShow = false;
        QPointer<DropDownEditor> editor;
    };

    Entry *entryOf(int column);
    const Entry *entryOf(int column) const;
    void hookView(QAbstractItemView *view);
    void finish(bool accepted);
    void placeUnder(QWidget *popup, const QModelIndex &cell);
    static bool isOpenKey(const QKeyEvent *key);
    void openLater(const QModelIndex &cell);
    void watchModel();
    QAbstractItemView *viewShowing(int column) const;

    DataGrid *m_grid;
    DropDownDelegate *m_delegate;
    QHash<QString, Entry> m_entries;    // lower-case field name -> entry
    QHash<int, QString> m_columnFields; // hooked column -> lower-case field name
    int m_columnsSeen = 0;              // the most columns the grid's model has had
    QList<QPointer<QAbstractItemView>> m_hookedViews;
    std::function<void(DropDownContext &)> m_provider;
    QPointer<DropDownEditor> m_open;
    QPersistentModelIndex m_openCell;
    QPointer<QAbstractItemModel> m_watchedModel;
    bool m_finishing = false;

    friend class DropDownDelegate;
};

} // namespace vellora
