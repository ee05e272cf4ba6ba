// The directory box of a version folder; see DirectoryBox.h.
#include "DirectoryBox.h"

#include <QAction>
#include <QCompleter>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QStyle>

namespace vellora {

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
