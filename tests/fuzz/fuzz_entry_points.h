#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

// The reply readers as the fuzz harnesses drive them: each entry point takes raw bytes as a reply would bring
// them and gives them to its readers through their public functions. A reader's own refusal of a reply (one of
// our failure types) is an answer; anything else (another exception, a memory error, a broken invariant, which
// aborts) is a fault. The same entry points replay tests/fuzz/corpus in the ordinary test suite.
namespace FuzzEntryPoints {

struct EntryPoint
{
    QString name; // also the folder of its inputs under tests/fuzz/corpus
    void (*run)(QByteArrayView input);
};

const QList<EntryPoint> &all();
// The entry point of that name, or none.
const EntryPoint *find(const QString &name);

} // namespace FuzzEntryPoints
