#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <link.h>

#include <algorithm>

// The file names of every shared object loaded in the process.
inline QStringList loadedObjects()
{
    QStringList names;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *out) {
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<QStringList *>(out)->append(QString::fromLocal8Bit(info->dlpi_name).section(u'/', -1));
            return 0;
        },
        &names);
    return names;
}

// Whether one of them starts with `prefix` ("libveltaro_devices.").
inline bool loaded(const QStringList &objects, const QString &prefix)
{
    return std::any_of(objects.begin(), objects.end(), [&](const QString &name) { return name.startsWith(prefix); });
}

// The files mapped into the process's memory (shared objects, fonts, caches), by path, each once.
inline QStringList mappedFiles()
{
    QStringList paths;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return paths;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf(" /");
        if (slash < 0)
            continue;
        const QString path = QString::fromLocal8Bit(line.mid(slash + 1).trimmed());
        if (!paths.contains(path))
            paths << path;
    }
    return paths;
}
