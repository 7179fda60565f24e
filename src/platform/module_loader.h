#pragma once

#include <QFunctionPointer>

// The entry point `symbol` of one of the program's own modules: the module is looked for beside the program, then
// where the build put it. Null when it cannot be loaded or has no such entry. A loaded module stays loaded.
QFunctionPointer resolveModuleEntry(const char *fileName, const char *buildPath, const char *symbol);
