// The data grid's drop-down service: ellipsis buttons on chosen columns and the pop-up editors behind
// them, opened under the cell and writing their result back as an ordinary edit of the row.
#include "DropDownHost.h"

#include "common/Error.h"
#include "DataGrid.h"
#include "dataset/Dataset.h"
#include "DatasetModel.h"
#include "SearchHighlightDelegate.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QTableView>
#include <QTimer>

namespace vellora {

// The hooked columns' delegate: the grid's own painting (search highlight included) with the ellipsis
// button over the cell's right end, and the button in the cell editor.
class DropDownDelegate : public SearchHighlightDelegate
{
public:
    DropDownDelegate(DropDownHost *host) : SearchHighlightDelegate(host), m_host(host) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        SearchHighlightDelegate::paint(painter, option, index);
        if (!m_host->showsButton(index))
            return;
        QStyleOptionButton button;
        button.rect = DropDownHost::buttonRect(option.rect);
        button.text = QStringLiteral("…");
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        button.palette = option.palette;
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        QWidget *editor = SearchHighlightDelegate::createEditor(parent, option, index);
        if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            // The cell being edited always offers its editor, whatever the column's switch says.
            auto *button = new QAction(ellipsisIcon(), QStringLiteral("…"), line);
            button->setObjectName(DropDownHost::cellButtonName());
            button->setToolTip(QStringLiteral("下拉编辑 (F4)"));
            line->addAction(button, QLineEdit::TrailingPosition);
            const QPersistentModelIndex cell(index);
            QObject::connect(button, &QAction::triggered, m_host,
                             [host = m_host, cell] { host->openLater(cell); });
            line->installEventFilter(m_host);
        }
        return editor;
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        const bool click = event->type() == QEvent::MouseButtonRelease;
        const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
        if ((click || doubleClick) && m_host->showsButton(index)) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton &&
                DropDownHost::buttonRect(option.rect).contains(mouse->position().toPoint())) {
                // The press made the cell current; the release on the button opens its editor, and
                // a double click there opens no cell editor under it.
                if (click)
                    m_host->openLater(index);
                return true;
            }
        }
        return SearchHighlightDelegate::editorEvent(event, model, option, index);
    }

private:
    static QIcon ellipsisIcon()
    {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setPen(QApplication::palette().color(QPalette::ButtonText));
        painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("…"));
        return QIcon(pixmap);
    }

    DropDownHost *m_host;
};

DropDownHost::DropDownHost(DataGrid *grid) : QObject(grid), m_grid(grid)
{
    m_delegate = new DropDownDelegate(this);
    m_grid->installEventFilter(this);
    hookView(m_grid);
}

DropDownHost::~DropDownHost()
{
    for (Entry &entry : m_entries)
        delete entry.editor.data();
}

void DropDownHost::registerEditor(const QString &field, Factory make, bool alwaysShowButton)
{
    const QString key = field.toLower();
    auto found = m_entries.find(key);
    if (found != m_entries.end()) {
        found->alwaysShow = alwaysShowButton;
        found->make = std::move(make);
        return;
    }
    Entry entry;
    entry.field = field;
    entry.make = std::move(make);
    entry.alwaysShow = alwaysShowButton;
    m_entries.insert(key, entry);
}

void DropDownHost::unregisterEditor(const QString &field)
{
    const QString key = field.toLower();
    auto found = m_entries.find(key);
    if (found == m_entries.end())
        return;
    if (m_open && m_open == found->editor)
        finish(false);
    delete found->editor.data();
    m_entries.erase(found);
}

bool DropDownHost::isRegistered(const QString &field) const
{
    return m_entries.contains(field.toLower());
}

bool DropDownHost::alwaysShowsButton(const QString &field) const
{
    const auto found = m_entries.constFind(field.toLower());
    return found != m_entries.constEnd() && found->alwaysShow;
}

DropDownEditor *DropDownHost::editorFor(const QString &field) const
{
    const auto found = m_entries.constFind(field.toLower());
    return found != m_entries.constEnd() ? found->editor.data() : nullptr;
}

void DropDownHost::watchModel()
{
    QAbstractItemModel *model = m_grid->model();
    if (model == m_watchedModel)
        return;
    if (m_watchedModel)
        disconnect(m_watchedModel, nullptr, this, nullptr);
    m_watchedModel = model;
    if (!model)
        return;
    // Another open, a reload or a change of the table recreates the columns: hook them again.
    connect(model, &QAbstractItemModel::modelReset, this, &DropDownHost::apply);
    connect(model, &QAbstractItemModel::columnsInserted, this, &DropDownHost::apply);
    connect(model, &QAbstractItemModel::columnsRemoved, this, &DropDownHost::apply);
}

void DropDownHost::apply()
{
    watchModel();
    m_columnFields.clear();
    const DatasetModel *model = m_grid->datasetModel();
    const int columns = model ? model->columnCount() : 0;
    for (int column = 0; column < columns; ++column) {
        const QString key = model->fieldName(column).toLower();
        if (m_entries.contains(key))
            m_columnFields.insert(column, key);
    }
    m_columnsSeen = qMax(m_columnsSeen, columns);
    hookView(m_grid);
    for (QAbstractItemView *view : m_grid->findChildren<QAbstractItemView *>(Qt::FindDirectChildrenOnly))
        hookView(view);
}

void DropDownHost::hookView(QAbstractItemView *view)
{
    if (!view)
        return;
    if (!m_hookedViews.contains(view)) {
        m_hookedViews.append(view);
        if (view != m_grid)
            view->installEventFilter(this);
    }
    // Columns hooked before and not now give their cells back to the view's own delegate.
    const int columns = qMax(view->model() ? view->model()->columnCount() : 0, m_columnsSeen);
    for (int column = 0; column < columns; ++column) {
        if (m_columnFields.contains(column))
            view->setItemDelegateForColumn(column, m_delegate);
        else if (view->itemDelegateForColumn(column) == m_delegate)
            view->setItemDelegateForColumn(column, nullptr);
    }
    view->viewport()->update();
}

const DropDownHost::Entry *DropDownHost::entryOf(int column) const
{
    const auto field = m_columnFields.constFind(column);
    if (field == m_columnFields.constEnd())
        return nullptr;
    const auto entry = m_entries.constFind(*field);
    return entry != m_entries.constEnd() ? &*entry : nullptr;
}

DropDownHost::Entry *DropDownHost::entryOf(int column)
{
    const auto field = m_columnFields.constFind(column);
    if (field == m_columnFields.constEnd())
        return nullptr;
    const auto entry = m_entries.find(*field);
    return entry != m_entries.end() ? &*entry : nullptr;
}

QString DropDownHost::hookedField(int column) const
{
    const Entry *entry = entryOf(column);
    return entry ? entry->field : QString();
}

bool DropDownHost::showsButton(const QModelIndex &cell) const
{
    const Entry *entry = cell.isValid() ? entryOf(cell.column()) : nullptr;
    if (!entry)
        return false;
    if (!entry->alwaysShow)
        return false; // the cell being edited shows it in its editor
    const DatasetModel *model = m_grid->datasetModel();
    return model && model->isWritable();
}

QRect DropDownHost::buttonRect(const QRect &cellRect)
{
    const int width = qMin(18, cellRect.width() / 2);
    return QRect(cellRect.right() - width + 1, cellRect.top() + 1, width - 1, cellRect.height() - 2);
}

bool DropDownHost::isOpenKey(const QKeyEvent *key)
{
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_F4 && modifiers == Qt::NoModifier) ||
           (key->key() == Qt::Key_Down && modifiers == Qt::AltModifier);
}

void DropDownHost::openLater(const QModelIndex &cell)
{
    // After the event that asked for it has run its course (a click's release, a cell editor's key).
    const QPersistentModelIndex target(cell);
    QTimer::singleShot(0, this, [this, target] {
        if (target.isValid())
            openEditor(target);
    });
}

QAbstractItemView *DropDownHost::viewShowing(int column) const
{
    if (column < m_grid->frozenColumnCount()) {
        for (const QPointer<QAbstractItemView> &view : m_hookedViews) {
            auto *table = qobject_cast<QTableView *>(view.data());
            if (table && table != m_grid && table->isVisible() && !table->isColumnHidden(column))
                return table;
        }
    }
    return m_grid;
}

bool DropDownHost::openEditor(const QModelIndex &requested)
{
    if (!requested.isValid() || requested.model() != m_grid->model())
        return false;
    Entry *entry = entryOf(requested.column());
    DatasetModel *model = m_grid->datasetModel();
    Dataset *dataset = model ? model->dataset() : nullptr;
    if (!entry || !dataset || !dataset->isOpen())
        return false;
    if (!model->isWritable()) {
        emit openFailed(QStringLiteral("该数据表为只读，不能修改"));
        return false;
    }
    if (m_open)
        finish(false);
    const QPersistentModelIndex cell(requested);
    // Text typed into the cell is the cell's value from here on; a value the field refuses stops here
    // (the model has said why).
    if (!m_grid->commitOpenEditor() || !cell.isValid())
        return false;
    if (m_grid->currentIndex() != cell)
        m_grid->setCurrentIndex(cell);
    if (dataset->currentRow() != cell.row())
        return false; // the row the user left could not be posted; the grid said why

    if (!entry->editor) {
        DropDownEditor *made = entry->make ? entry->make() : nullptr;
        if (!made)
            return false;
        // The pop-up belongs to the grid's window, so that it goes when the grid goes.
        made->setParent(m_grid, made->windowFlags() | Qt::Popup | Qt::FramelessWindowHint);
        made->installEventFilter(this);
        connect(made, &DropDownEditor::finished, this, [this, made](bool accepted) {
            if (m_open == made)
                finish(accepted);
        });
        entry->editor = made;
    }
    DropDownEditor *editor = entry->editor;

    DropDownContext context;
    context.field = dataset->fields().value(cell.column());
    const qint64 rowKey = dataset->rowKey(cell.row());
    const QPointer<Dataset> source(dataset);
    context.rowValue = [source, rowKey](const QString &fieldName) -> QVariant {
        if (!source || !source->isOpen())
            return {};
        const int field = source->fieldIndex(fieldName);
        const int row = source->rowOfKey(rowKey);
        if (field < 0 || row < 0)
            return {};
        return source->value(row, field);
    };
    if (m_provider)
        m_provider(context);

    try {
        editor->open(model->data(cell, Qt::EditRole), context);
    } catch (const Error &e) {
        emit openFailed(e.text());
        return false;
    }
    // Open before it shows: showing a pop-up takes the focus from the grid, which must not take that
    // for the user leaving the row.
    m_open = editor;
    m_openCell = cell;
    placeUnder(editor, cell);
    editor->show();
    editor->raise();
    editor->activateWindow();
    return true;
}

void DropDownHost::placeUnder(QWidget *popup, const QModelIndex &cell)
{
    QAbstractItemView *view = viewShowing(cell.column());
    const QRect rect = view->visualRect(cell);
    const QPoint below = view->viewport()->mapToGlobal(rect.bottomLeft() + QPoint(0, 1));
    const QPoint above = view->viewport()->mapToGlobal(rect.topLeft());
    const QSize size =
        popup->size().isValid() && !popup->size().isEmpty() ? popup->size() : popup->sizeHint();
    QScreen *screen = QGuiApplication::screenAt(below);
    if (!screen)
        screen = m_grid->screen();
    const QRect room = screen ? screen->availableGeometry() : QRect(below, size);
    QPoint place = below;
    // Under the cell when it fits, else above it; never beyond the screen's sides.
    if (place.y() + size.height() > room.bottom() + 1 && above.y() - size.height() >= room.top())
        place.setY(above.y() - size.height());
    place.setX(qBound(room.left(), place.x(), qMax(room.left(), room.right() + 1 - size.width())));
    popup->move(place);
}

void DropDownHost::finish(bool accepted)
{
    if (!m_open || m_finishing)
        return;
    m_finishing = true;
    DropDownEditor *editor = m_open;
    const QPersistentModelIndex cell = m_openCell;
    m_open = nullptr;
    m_openCell = QPersistentModelIndex();
    const QVariant value = accepted ? editor->result() : QVariant();
    editor->hide();
    bool written = false;
    if (value.isValid() && cell.isValid() && m_grid->model()) {
        // The same path as typing: the row enters edit state and the change waits with the others.
        written = m_grid->model()->setData(cell, value.toString(), Qt::EditRole);
    }
    m_finishing = false;
    m_grid->setFocus();
    emit editorClosed(written);
}

bool DropDownHost::eventFilter(QObject *watched, QEvent *event)
{
    // The open editor: Enter that no control took is OK, Esc is cancel; hiding it any other way
    // (a click outside, another window taking the activation) is cancel too.
    if (m_open && watched == m_open) {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                finish(true);
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                finish(false);
                return true;
            }
        } else if (event->type() == QEvent::Hide) {
            finish(false);
        }
        return false;
    }

    // The pop-up taking the focus is no leaving of the grid: an untouched new row stays, and the
    // pending edits wait, as they do while the user types in a cell.
    if (watched == m_grid && event->type() == QEvent::FocusOut && m_open
        && static_cast<QFocusEvent *>(event)->reason() == Qt::PopupFocusReason)
        return true;

    // F4 or Alt+Down on a hooked cell, in the grid or in the cell's editor.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (!isOpenKey(key))
            return false;
        QModelIndex cell = m_grid->currentIndex();
        if (!cell.isValid() || !entryOf(cell.column()))
            return false;
        const bool inCellEditor = qobject_cast<QLineEdit *>(watched) != nullptr;
        if (watched != m_grid && !inCellEditor)
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            // The keys are the cell's, not a window shortcut's.
            key->accept();
            return true;
        }
        if (inCellEditor)
            openLater(cell);
        else
            openEditor(cell);
        return true;
    }

    // The grid's locked columns come as a second view, made when first needed and polished when it
    // first shows, by which time it shows the grid's model.
    if (watched == m_grid && event->type() == QEvent::ChildPolished) {
        auto *child = static_cast<QChildEvent *>(event)->child();
        if (auto *view = qobject_cast<QAbstractItemView *>(child))
            hookView(view);
    }
    return false;
}

} // namespace vellora
