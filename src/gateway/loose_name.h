#pragma once

#include <QStringView>
#include <QVarLengthArray>

// The loose form of a name as normalizeFieldName makes it (ASCII letters and digits alone, in lower case), written
// into `out` instead of a string of its own: for look-ups that make a loose form for every name they meet.
using LooseName = QVarLengthArray<char16_t, 64>;
void looseNameInto(QStringView name, LooseName &out);

inline QStringView looseView(const LooseName &name)
{
    return QStringView(name.constData(), name.size());
}
