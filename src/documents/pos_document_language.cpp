/*
 * Maps each second language to its locale, title code and e-mail code through one constant table.
 * Lookups scan the table by enum value, and a value without a row, such as `none`, yields an empty
 * result instead of an error. The locale key and the e-mail code are both derived from the parsed
 * locale, so changing a row's locale changes them too.
 */
#include "pos_document_language.h"

#include "pos_locale_catalog.h"

namespace {

// The rows are filled by position, so the order of the fields must match the initialisers of the
// table.
struct LanguageRow
{
    PosDocumentLanguage language;
    const char *locale;
    const char *documentCode;
};

// Every language but `none`, with its locale and the code of its second document title.
constexpr LanguageRow rows[] = {
    {PosDocumentLanguage::ptPt, "pt_PT", "PT"}, {PosDocumentLanguage::ptBr, "pt_BR", "BR"},
    {PosDocumentLanguage::esEs, "es_ES", "ES"}, {PosDocumentLanguage::glEs, "gl_ES", "GL"},
    {PosDocumentLanguage::caEs, "ca_ES", "CA"}, {PosDocumentLanguage::euEs, "eu_ES", "EU"},
    {PosDocumentLanguage::frFr, "fr_FR", "FR"}, {PosDocumentLanguage::itIt, "it_IT", "IT"},
    {PosDocumentLanguage::deDe, "de_DE", "DE"}, {PosDocumentLanguage::enGb, "en_GB", "GB"},
    {PosDocumentLanguage::enUs, "en_US", "GB"}, {PosDocumentLanguage::itCh, "it_CH", "IT"},
    {PosDocumentLanguage::deCh, "de_CH", "DE"}, {PosDocumentLanguage::frCh, "fr_CH", "FR"},
    {PosDocumentLanguage::nlNl, "nl_NL", "NL"}, {PosDocumentLanguage::frBe, "fr_BE", "FR"},
    {PosDocumentLanguage::nlBe, "nl_BE", "NL"}, {PosDocumentLanguage::gaIe, "ga_IE", "GA"},
    {PosDocumentLanguage::deAt, "de_AT", "DE"},
};

// The pointer refers to the constant table, so it stays valid and callers need not copy the row;
// null means the language has no row.
const LanguageRow *rowOf(PosDocumentLanguage language)
{
    for (const LanguageRow &row : rows)
        if (row.language == language)
            return &row;
    return nullptr;
}

} // namespace

namespace PosDocumentLanguages {

const QList<PosDocumentLanguage> &all()
{
    // Built once, on the first call, and then shared by reference. `none` has no row, so it is put
    // first by hand; the rest follow the order of the table, which therefore has to stay the menu
    // order.
    static const QList<PosDocumentLanguage> languages = [] {
        QList<PosDocumentLanguage> list{PosDocumentLanguage::none};
        for (const LanguageRow &row : rows)
            list.append(row.language);
        return list;
    }();
    return languages;
}

std::optional<LocaleTag> locale(PosDocumentLanguage language)
{
    const LanguageRow *row = rowOf(language);
    if (!row)
        return std::nullopt;
    return LocaleTag::parse(QString::fromLatin1(row->locale));
}

// Several languages can share a code: `enUs` gives "GB" like `enGb`, and `deAt` gives "DE", so the
// code cannot be turned back into a language.
QString documentCode(PosDocumentLanguage language)
{
    const LanguageRow *row = rowOf(language);
    return row ? QString::fromLatin1(row->documentCode) : QString();
}

std::optional<QString> localeKey(PosDocumentLanguage language)
{
    const std::optional<LocaleTag> tag = locale(language);
    if (!tag)
        return std::nullopt;
    // The key is built from the converted tag, not from the table's text, so it can differ from
    // the locale written in the row.
    const LocaleTag current = currentLocaleForm(*tag);
    if (current.countryCode.isEmpty())
        return current.languageCode;
    return current.languageCode + QLatin1Char('_') + current.countryCode.toUpper();
}

std::optional<QString> emailLanguageCode(PosDocumentLanguage language)
{
    const std::optional<LocaleTag> tag = locale(language);
    if (!tag)
        return std::nullopt;
    return PosLocaleCatalog::normalizeLookupLanguageCode(PosLocaleCatalog::resolveLocale(*tag).localeTag);
}

QString resolveEmailLanguageCode(PosDocumentLanguage language, const QString &fallback)
{
    return emailLanguageCode(language).value_or(fallback.trimmed());
}

} // namespace PosDocumentLanguages
