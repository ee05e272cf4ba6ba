// A small demo server folder made from data of our own, so the editor can be tried without a server.
#pragma once

#include <QString>

namespace vellora {

// Creates (or refreshes) a server folder at `versionDir`: Config.ini in GBK and the database folder
// Mud2\DB. Existing files in it are replaced. Throws Error when the folder cannot be written.
void createDemoServer(const QString &versionDir);

} // namespace vellora
