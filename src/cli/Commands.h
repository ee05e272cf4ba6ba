// The commands of vellora-cli, one function each; main() picks one by its first argument.
#pragma once

#include <QStringList>

namespace vellora::cli {

// Each gets the arguments after the command name and returns the process exit code.
int runCalc(const QStringList &args);
int runMakeDemo(const QStringList &args);

} // namespace vellora::cli
