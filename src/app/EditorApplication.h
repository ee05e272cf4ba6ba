// Start-up of the editor: command-line options, the settings store, the main window and the message loop.
#pragma once

namespace vellora {

int runEditor(int argc, char **argv);

} // namespace vellora
