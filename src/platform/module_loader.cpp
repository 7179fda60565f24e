/*
 * Tries the places of a module in order until one gives the entry point; a file that does not
 * load, or lacks the symbol, only moves the search on.
 */
#include "module_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QStringList>

QFunctionPointer resolveModuleEntry(const char *fileName, const char *buildPath, const char *symbol)
{
    QStringList places;
    // The program's folder is known only once the application object exists.
    if (QCoreApplication::instance()) {
        const QDir programFolder(QCoreApplication::applicationDirPath());
        places << programFolder.filePath(QString::fromUtf8(fileName));
        // Where `cmake --install` puts the modules, relative to the program's folder.
        places << QDir(programFolder.filePath(QStringLiteral(VELTARO_INSTALLED_MODULE_DIR))).filePath(QString::fromUtf8(fileName));
    }
    places << QString::fromUtf8(buildPath);
    for (const QString &place : places) {
        QLibrary library(place);
        if (!library.load())
            continue;
        // QLibrary's destructor does not unload the module, so the pointer outlives this local
        // object.
        if (const QFunctionPointer entry = library.resolve(symbol))
            return entry;
    }
    return nullptr;
}
