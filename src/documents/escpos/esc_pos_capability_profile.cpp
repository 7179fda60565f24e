/*
 * Translates character table names into the numbers that select them on a printer.
 * `defaultProfile` supplies one shared list, and `codePageId` searches the list of whichever
 * profile it is called on.
 */
#include "esc_pos_capability_profile.h"

#include "pos_error.h"

const EscPosCapabilityProfile &EscPosCapabilityProfile::defaultProfile()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Each number is written out because it is not the position in the list: CP865 is 5 and
    // the next entry, CP851, is 11.
    static const EscPosCapabilityProfile profile(QStringLiteral("default"),
                                                 {
                                                     {QStringLiteral("CP437"), 0},
                                                     {QStringLiteral("CP932"), 1},
                                                     {QStringLiteral("CP850"), 2},
                                                     {QStringLiteral("CP860"), 3},
                                                     {QStringLiteral("CP863"), 4},
                                                     {QStringLiteral("CP865"), 5},
                                                     {QStringLiteral("CP851"), 11},
                                                     {QStringLiteral("CP853"), 12},
                                                     {QStringLiteral("CP857"), 13},
                                                     {QStringLiteral("CP737"), 14},
                                                     {QStringLiteral("ISO_8859-7"), 15},
                                                     {QStringLiteral("CP1252"), 16},
                                                     {QStringLiteral("CP866"), 17},
                                                     {QStringLiteral("CP852"), 18},
                                                     {QStringLiteral("CP858"), 19},
                                                 });
    return profile;
}

int EscPosCapabilityProfile::codePageId(const QString &name) const
{
    // The first match wins, so "cp1252" gives 16.
    for (const CodePage &page : _codePages)
        if (page.name.compare(name, Qt::CaseInsensitive) == 0)
            return page.id;
    // No substitute number is returned, since text would then print in the wrong table.
    // EscPosGenerator's constructor catches this for CP1252 and uses Latin-1 instead.
    throw ArgumentError(QStringLiteral("Tabela de caracteres desconhecida na impressora: %1").arg(name),
                        QStringLiteral("codeTable"), name);
}
