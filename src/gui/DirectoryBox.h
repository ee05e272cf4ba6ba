// The directory box of a version folder: blue text, folder completion while typing, and a folder
// button at its right end that F4 presses as well.
#pragma once

class QAction;
class QLineEdit;
class QWidget;

namespace vellora {

struct DirectoryBox
{
    QLineEdit *edit = nullptr;
    QAction *browse = nullptr; // triggered by the folder button and by F4 in the box
};

DirectoryBox createDirectoryBox(QWidget *parent);

} // namespace vellora
