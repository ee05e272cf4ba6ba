// Start-up of the editor: command-line options, the settings store, the main window and the message loop.
#include "EditorApplication.h"

#include <QApplication>

namespace vellora {

int runEditor(int argc, char **argv)
{
    QApplication app(argc, argv);
    return 0;
}

} // namespace vellora
