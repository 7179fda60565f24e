/*
 * Reads the entity rows out of a search reply and orders such rows by entity code.
 * entitySearchRows only chooses a set of rules, and readPosSoapRows does the reading with them;
 * entityRowFields turns a row into the plain list that sortEntityRowsDescending takes. Codes are
 * compared as digit strings, so their length is not limited by an integer type.
 */
#include "entity_search_response.h"

#include "field_names.h"

#include <algorithm>
#include <optional>

namespace {

constexpr int deepestNestedText = 2; // texts are followed from levels 0, 1 and 2

// An Empresa element is an entity row when it names an entity code and a name or tax id (in any letter case).
bool isEntityRow(const PosSoapRow &row)
{
    bool hasCode = false;
    bool hasIdentity = false;
    for (const auto &[key, value] : row.entries()) {
        const QString name = key.toLower();
        if (name == u"entidade" || name == u"entity")
            hasCode = true;
        if (name == u"nome" || name == u"name" || name == u"contribuinte" || name == u"vatnumber" || name == u"nif")
            hasIdentity = true;
    }
    return hasCode && hasIdentity;
}

PosRowRules entityRules(PosRowRules::FieldValues repeated)
{
    PosRowRules r = PosRowRules::companyDocuments();
    r.rowElements = PosRowRules::RowElements::named;
    r.rowNames = {QStringLiteral("Table"), QStringLiteral("Empresa")};
    r.rowNamesInTurn = true; // Table rows make Empresa rows irrelevant
    r.emptyRowNames = {QStringLiteral("Table")};
    r.namedNeedsLeaf = false;
    // Table rows are kept whatever they hold; the code and identity test applies to Empresa
    // elements alone.
    r.keepRow = [](const QString &element, const PosSoapRow &row) { return element == u"Table" || isEntityRow(row); };
    r.fieldValues = repeated;
    r.carriers = PosRowRules::Carriers::markupLeaf;
    r.carriedHolds = {QStringLiteral("<Table"), QStringLiteral("<Empresa")};
    // The reply itself is one level and the texts inside it are up to three more, so 2 + 2 = 4.
    r.levels = deepestNestedText + 2;
    r.failures = PosRowRules::Failures::parserDescription;
    r.parsedUntrimmed = true;
    return r;
}

// A trimmed text read as a whole number of any length: its sign and its digits without leading zeros.
struct WholeNumber
{
    bool negative = false;
    QString digits;
};

// Gives a form in which equal numbers have equal digits: "-007" becomes negative with "7", and
// "-0" becomes plain "0". A blank text, a lone sign or any other character gives none.
std::optional<WholeNumber> readWholeNumber(const QString &text)
{
    QString t = text.trimmed();
    WholeNumber number;
    if (t.startsWith(u'+') || t.startsWith(u'-')) {
        number.negative = t.startsWith(u'-');
        t.remove(0, 1);
    }
    if (t.isEmpty())
        return std::nullopt;
    for (const QChar c : t)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    qsizetype zeros = 0;
    // Stops before the last character, so "000" keeps one zero instead of becoming empty.
    while (zeros < t.size() - 1 && t[zeros] == u'0')
        ++zeros;
    number.digits = t.mid(zeros);
    if (number.digits == u"0")
        number.negative = false;
    return number;
}

// Whether a is greater than b.
bool greater(const WholeNumber &a, const WholeNumber &b)
{
    if (a.negative != b.negative)
        return b.negative;
    // Without leading zeros the longer number is larger, and equal lengths compare correctly as
    // text: "100" beats "99" by length, "205" beats "199" by its first digit.
    const bool magnitudeGreater = a.digits.size() != b.digits.size() ? a.digits.size() > b.digits.size()
                                                                     : a.digits > b.digits;
    const bool magnitudeEqual = a.digits == b.digits;
    if (magnitudeEqual)
        return false;
    // Below zero the smaller magnitude is the greater number: -5 comes before -12.
    return a.negative ? !magnitudeGreater : magnitudeGreater;
}

} // namespace

QList<PosSoapRow> entitySearchRows(const QString &reply, PosRowRules::FieldValues repeated)
{
    static const PosRowRules first = entityRules(PosRowRules::FieldValues::first);
    static const PosRowRules firstFilled = entityRules(PosRowRules::FieldValues::firstFilled);
    static const PosRowRules joined = entityRules(PosRowRules::FieldValues::joined);
    switch (repeated) {
    case PosRowRules::FieldValues::firstFilled:
        return readPosSoapRows(reply, firstFilled);
    case PosRowRules::FieldValues::joined:
        return readPosSoapRows(reply, joined);
    case PosRowRules::FieldValues::first:
        return readPosSoapRows(reply, first);
    // A value outside the three prepared sets gets its rules built anew on each call.
    default:
        return readPosSoapRows(reply, entityRules(repeated));
    }
}

EntityFields entityRowFields(const PosSoapRow &row)
{
    EntityFields fields;
    fields.reserve(row.size());
    for (const auto &[name, value] : row.entries())
        fields.append({name, value});
    return fields;
}

QList<EntityFields> sortEntityRowsDescending(const QList<EntityFields> &rows)
{
    struct Keyed
    {
        std::optional<WholeNumber> key;
        const EntityFields *row;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(rows.size()));
    for (const auto &row : rows) {
        // Blank fields are not skipped, so a row whose first present code field is blank counts as
        // having no number even if a later one is filled.
        const QString code = findField(row, {"Entidade", "Codigo", "Entity"}, {.skipBlank = false}).value_or(QString());
        // Holds a pointer into rows, which stays unchanged until the copies are made below.
        keyed.push_back({readWholeNumber(code), &row});
    }
    // Two rows without a number compare as equal, and the stable sort then leaves them in their
    // given order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (a.key && b.key)
            return greater(*a.key, *b.key);
        return a.key.has_value() && !b.key.has_value();
    });
    QList<EntityFields> out;
    for (const auto &k : keyed)
        out.append(*k.row);
    return out;
}
