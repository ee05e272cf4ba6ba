// vellora-editor: starts the application.
#include "EditorApplication.h"

int main(int argc, char **argv)
{
    return vellora::runEditor(argc, argv);
}
