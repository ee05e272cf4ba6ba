// The directory box of a version folder; see DirectoryBox.h.
#include "DirectoryBox.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>

namespace vellora {

namespace {

// A press outside an open completion closes it, and on X11 the click is then gone (Qt swallows the
// press and the release that follows a popup's closing): the first click on "添加" beside the box
// would only close the list. This hands such a press on, as a click, to the widget it landed on.
// Windows replays the press itself, so there nothing is handed on.
class PressThroughClosingPopup : public QObject
{
public:
    PressThroughClosingPopup(QWidget *popup, QWidget *owner) : QObject(popup), m_popup(popup), m_owner(owner)
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_popup || event->type() != QEvent::MouseButtonPress ||
            QGuiApplication::platformName() == QLatin1String("windows"))
            return false;
        auto *press = static_cast<QMouseEvent *>(event);
        if (m_popup->rect().contains(press->position().toPoint()))
            return false;
        const QPointF global = press->globalPosition();
        m_popup->hide();
        QWidget *target = QApplication::widgetAt(global.toPoint());
        // Only within the box's own window: a click on a window a modal dialog blocks stays blocked.
        if (!target || target == m_popup || m_popup->isAncestorOf(target) ||
            target->window() != m_owner->window() || !target->isEnabled())
            return true;
        const QPointF local = target->mapFromGlobal(global);
        QMouseEvent down(QEvent::MouseButtonPress, local, global, press->button(), press->buttons(),
                         press->modifiers());
        QCoreApplication::sendEvent(target, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, local, global, press->button(), Qt::NoButton,
                       press->modifiers());
        QCoreApplication::sendEvent(target, &up);
        return true;
    }

private:
    QWidget *m_popup;
    QWidget *m_owner; // the box, whose window alone may take the click
};

} // namespace

DirectoryBox createDirectoryBox(QWidget *parent)
{
    DirectoryBox box;
    box.edit = new QLineEdit(parent);
    QPalette blue = box.edit->palette();
    blue.setColor(QPalette::Text, Qt::blue);
    box.edit->setPalette(blue);

    auto *folders = new QFileSystemModel(box.edit);
    folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    folders->setRootPath(QString());
    auto *completer = new QCompleter(folders, box.edit);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    box.edit->setCompleter(completer);
    completer->popup()->installEventFilter(new PressThroughClosingPopup(completer->popup(), box.edit));

    box.browse = box.edit->addAction(box.edit->style()->standardIcon(QStyle::SP_DirOpenIcon),
                                     QLineEdit::TrailingPosition);
    auto *f4 = new QAction(box.edit);
    f4->setShortcut(Qt::Key_F4);
    f4->setShortcutContext(Qt::WidgetShortcut);
    box.edit->addAction(f4);
    QObject::connect(f4, &QAction::triggered, box.browse, &QAction::trigger);
    return box;
}

} // namespace vellora
