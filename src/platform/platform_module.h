#pragma once

#include <QString>
#include <QtGlobal>

// The entry point `symbol` of a module the program loads on first use: the module `fileName` beside the program,
// else the one at `buildPath` (where the build put it); null when neither loads or has the symbol.
QFunctionPointer resolvePlatformModule(const QString &fileName, const QString &buildPath, const char *symbol);
