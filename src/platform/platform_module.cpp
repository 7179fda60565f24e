/*
 * Tries a module beside the program first, then at the build path, and returns the first `symbol`
 * found.
 */
#include "platform_module.h"

#include "logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

QFunctionPointer resolvePlatformModule(const QString &fileName, const QString &buildPath, const char *symbol)
{
    QStringList places;
    if (QCoreApplication::instance())
        places << QDir(QCoreApplication::applicationDirPath()).filePath(fileName);
    places << buildPath;
    for (const QString &place : places) {
        QLibrary library(place);
        if (!library.load())
            continue;
        // `library` going out of scope does not unload the module, so the returned pointer stays
        // valid.
        if (const QFunctionPointer found = library.resolve(symbol))
            return found;
    }
    qCWarning(lcPlatform) << "module not found:" << fileName;
    return nullptr;
}
