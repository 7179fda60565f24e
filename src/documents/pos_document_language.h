#pragma once

#include "device_locale.h"

#include <QList>
#include <QString>

#include <optional>

// The second language a printed or PDF document may carry beside Portuguese (none: Portuguese only). The same
// choice names the language of the document e-mail. In the order of the preview's language menu.
enum class PosDocumentLanguage {
    none,
    ptPt,
    ptBr,
    esEs,
    glEs,
    caEs,
    euEs,
    frFr,
    itIt,
    deDe,
    enGb,
    enUs,
    itCh,
    deCh,
    frCh,
    nlNl,
    frBe,
    nlBe,
    gaIe,
    deAt,
};

namespace PosDocumentLanguages {

// Every value, in menu order.
const QList<PosDocumentLanguage> &all();

// The locale of the language; none for `none`.
std::optional<LocaleTag> locale(PosDocumentLanguage language);
// The two-letter code that chooses the second document title ("PT", "GB", ...); empty for `none`.
QString documentCode(PosDocumentLanguage language);
// "pt_PT", "fr_BE", ...: the locale's language and country in their current form; none for `none`.
std::optional<QString> localeKey(PosDocumentLanguage language);
// The server's language code for the document e-mail ("BR", "ES", "PT", "FR", "IT", "DE" or "GB"); none for
// `none`.
std::optional<QString> emailLanguageCode(PosDocumentLanguage language);
// The e-mail language code, or the trimmed fallback when the document has no second language.
QString resolveEmailLanguageCode(PosDocumentLanguage language, const QString &fallback);

} // namespace PosDocumentLanguages
