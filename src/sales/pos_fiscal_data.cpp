#include "pos_fiscal_data.h"

#include "loose_name.h"
#include "pos_money.h"

#include <QRegularExpression>
#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The names one field goes by, in the order they are tried, and their loose forms (normalizeFieldName), each once.
struct PosFiscalParser::Aliases
{
    explicit Aliases(const QStringList &list);
    Aliases(const Aliases &) = delete;
    Aliases &operator=(const Aliases &) = delete;

    QStringList names;
    QStringList loose;
};

namespace {

using Aliases = PosFiscalParser::Aliases;

// The names of every field the picks read. Made on the first document read, not while the program starts, and
// kept for the program's life.
struct FieldAliases
{
    const Aliases numeroDocumento{{"Numero_Documento", "NumeroDocumento", "Num_Documento", "NumDocumento",
                                   "DocumentNumber", "InvoiceNo", "InvoiceNumber", "No"}};
    const Aliases documentoId{{"Documento", "Documento_Id", "DocumentoID", "DocumentId", "ID_Documento", "IdDocumento"}};
    const Aliases tipoDocumento{{"Tipo_Documento", "TipoDocumento", "Doc_Type", "DocumentType"}};
    const Aliases serie{{"Serie", "Series"}};
    const Aliases data{{"Data_Documento", "DataDocumento", "Data_Talao", "Data", "Date", "IssueDate"}};
    const Aliases atcud{{"ATCUD", "Atcud", "CodigoATCUD", "Codigo_ATCUD", "ATCUDCodigo", "ATCUD_Codigo"}};
    const Aliases qrCode{{"QRCode", "QR_Code", "QrCode", "QR", "CodigoQR", "QrData"}};
    const Aliases hash{{"Hash", "HASH", "Assinatura", "Signature", "Chave", "ChaveDocumento"}};
    const Aliases unique{{"uNike", "UNike", "Unique", "UniqueId"}};
    const Aliases empresaNome{{"Empresa_Nome", "Nome_Empresa", "Nome_Emitente", "Emitente_Nome", "Empresa",
                               "CompanyName", "NomeComercial"}};
    const Aliases morada{{"Morada", "Empresa_Morada", "Morada_Empresa", "Endereco", "Address"}};
    const Aliases nifEmpresa{{"NIF_Empresa", "Nif_Empresa", "Empresa_NIF", "Contribuinte_Empresa", "NIF", "CompanyVat"}};
    const Aliases telefone{{"Telefone", "Empresa_Telefone", "Telefone_Empresa", "Phone"}};
    const Aliases cabecalho{{"Cabecalho", QString::fromUtf8("Cabeçalho"), "UE_Empresa_Cabecalho", "Ue_Empresa_Cabecalho",
                             "ue_empresa_cabecalho", "UE.Empresa.Cabecalho", "ue.empresa.cabecalho", "Empresa.Cabecalho",
                             "Empresa_Cabecalho", "Cabecalho_Empresa", "Header"}};
    const Aliases clienteNome{{"Nome", "xNome", "XNome", "X_Nome", "Nome_Cliente", "NomeCliente", "Cliente_Nome",
                               "Nome_Entidade", "NomeEntidade", "Entidade_Nome", "Nome_Talao", "NomeTalao", "Cliente",
                               "CustomerName"}};
    const Aliases clienteNif{{"Contribuinte", "Contribuinte_Cliente", "Cliente_Contribuinte", "NIF_Cliente",
                              "Nif_Cliente", "NIF", "Nif", "CustomerVat"}};
    const Aliases obs{{"Obs", "Observacao", "Observacoes"}};
    const Aliases valorLiquido{{"Valor_Liquido", "Valor_Incidencia", "Subtotal", "Valor_Subtotal"}};
    const Aliases valorImpostos{{"Valor_Impostos", "Valor_Imposto", "Impostos", "IVA"}};
    const Aliases valorDescontos{{"Valor_Descontos", "Valor_Desconto", "Descontos"}};
    const Aliases valorTotal{{"Valor_Total", "Total", "TotalDocumento"}};
    const Aliases certificacao{{"Certificacao", "Texto_Certificacao", "Processado"}};
    const Aliases envioAT{{"EnvioAT", "EnviadoAT", "DataEnvioAT", "ComunicacaoAT"}};

    // Every list, in the order above.
    std::vector<const Aliases *> all() const
    {
        return {&numeroDocumento, &documentoId, &tipoDocumento, &serie, &data, &atcud, &qrCode, &hash, &unique,
                &empresaNome, &morada, &nifEmpresa, &telefone, &cabecalho, &clienteNome, &clienteNif, &obs,
                &valorLiquido, &valorImpostos, &valorDescontos, &valorTotal, &certificacao, &envioAT};
    }
};

std::atomic<bool> fieldAliasesMade{false};

const FieldAliases &fieldAliases()
{
    static const FieldAliases lists = [] {
        fieldAliasesMade = true;
        return FieldAliases{};
    }();
    return lists;
}

// Names to what they answer, in two blocks of their own: a look-up reads a slot (the next few where slots collide),
// and the characters of a name only where the slot's hash is the name's, instead of a bucket, a node and a key each
// apart on the heap. A table's names are mostly looked up while the index is out of the cache.
template<typename Hit>
class NameIndex
{
public:
    // Built from the names and what each answers, in order; the names' characters outlive the index.
    explicit NameIndex(const std::vector<std::pair<std::u16string_view, std::vector<Hit>>> &names)
    {
        size_t capacity = 16;
        while (capacity < 2 * names.size())
            capacity *= 2;
        _slots.resize(capacity);
        _mask = capacity - 1;
        for (const auto &[name, hits] : names) {
            const std::uint32_t hash = hashOf(name);
            size_t at = hash & _mask;
            while (_slots[at].count)
                at = (at + 1) & _mask;
            _slots[at] = {hash, std::uint32_t(_hits.size()), std::uint32_t(hits.size()), name};
            _hits.insert(_hits.end(), hits.begin(), hits.end());
        }
    }

    // What the name answers; nothing for a name the index does not hold.
    std::span<const Hit> find(std::u16string_view name) const
    {
        const std::uint32_t hash = hashOf(name);
        for (size_t at = hash & _mask;; at = (at + 1) & _mask) {
            const Slot &slot = _slots[at];
            if (!slot.count)
                return {};
            if (slot.hash == hash && slot.name == name)
                return {_hits.data() + slot.first, slot.count};
        }
    }

private:
    struct Slot
    {
        std::uint32_t hash = 0;
        std::uint32_t first = 0; // in _hits
        std::uint32_t count = 0; // none in an empty slot
        std::u16string_view name;
    };

    static std::uint32_t hashOf(std::u16string_view name)
    {
        std::uint32_t hash = 2166136261u; // FNV-1a
        for (const char16_t c : name)
            hash = (hash ^ c) * 16777619u;
        return hash;
    }

    std::vector<Slot> _slots;
    std::vector<Hit> _hits;
    size_t _mask = 0;
};

// Every list's names, as written and in their loose form, to the lists that hold them: a table's names are each
// looked up once for all the fields, instead of every field's names being looked up in the table.
struct AliasIndex
{
    // A name as written: the list, and the name's place in it.
    struct Exact
    {
        const Aliases *list;
        qsizetype rank;
    };
    NameIndex<Exact> exact;
    NameIndex<const Aliases *> loose;
};

std::u16string_view viewOf(const QString &text)
{
    return {reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size())};
}

// The hits of each name, names in the order first met.
template<typename Hit>
void addHit(std::vector<std::pair<std::u16string_view, std::vector<Hit>>> &names, std::u16string_view name, Hit hit)
{
    const auto held = std::find_if(names.begin(), names.end(), [name](const auto &known) { return known.first == name; });
    if (held != names.end())
        held->second.push_back(hit);
    else
        names.push_back({name, {hit}});
}

const AliasIndex &aliasIndex()
{
    static const AliasIndex index = [] {
        std::vector<std::pair<std::u16string_view, std::vector<AliasIndex::Exact>>> exact;
        std::vector<std::pair<std::u16string_view, std::vector<const Aliases *>>> loose;
        for (const Aliases *list : fieldAliases().all()) {
            for (qsizetype rank = 0; rank < list->names.size(); ++rank)
                addHit(exact, viewOf(list->names.at(rank)), AliasIndex::Exact{list, rank});
            for (const QString &form : list->loose)
                addHit(loose, viewOf(form), list);
        }
        return AliasIndex{NameIndex<AliasIndex::Exact>(exact), NameIndex<const Aliases *>(loose)};
    }();
    return index;
}

} // namespace

PosFiscalParser::Aliases::Aliases(const QStringList &list) : names(list)
{
    for (const QString &name : list)
        if (QString form = normalizeFieldName(name); !loose.contains(form))
            loose.append(std::move(form));
}

bool PosFiscalParser::aliasesMade()
{
    return fieldAliasesMade;
}

// A flat table with the fields of every alias list found in one pass over its names: which names of a list it holds
// as written, and which of its names match one of the list loosely, in the table's order.
class PosFiscalParser::AliasTable
{
public:
    explicit AliasTable(const PosReplyFields &table) : _table(table)
    {
        const AliasIndex &index = aliasIndex();
        const QList<PosReplyFields::Entry> &entries = table.entries();
        LooseName loose;
        for (qsizetype place = 0; place < entries.size(); ++place) {
            const QString &name = entries.at(place).first;
            for (const AliasIndex::Exact &exact : index.exact.find(viewOf(name)))
                _exact.push_back({exact.list, exact.rank, place});
            looseNameInto(name, loose);
            for (const Aliases *list : index.loose.find(std::u16string_view(loose.constData(), size_t(loose.size()))))
                _loose.push_back({list, -1, place});
        }
    }

    // The first alias, in the list's order, that the table holds as written with a non-blank text; else the
    // table's first name, in its order, that matches an alias loosely, even with a blank text. Trimmed.
    std::optional<QString> first(const Aliases &aliases) const
    {
        std::optional<QString> best;
        qsizetype bestRank = -1;
        for (const Hit &hit : _exact)
            if (hit.list == &aliases && (bestRank < 0 || hit.rank < bestRank))
                if (QString text = textAt(hit.place).trimmed(); !text.isEmpty()) {
                    best = std::move(text);
                    bestRank = hit.rank;
                }
        if (best)
            return best;
        for (const Hit &hit : _loose)
            if (hit.list == &aliases)
                return textAt(hit.place).trimmed();
        return std::nullopt;
    }

    // The candidates: the non-blank texts of the aliases as written, in the list's order, then those of the
    // further names that match an alias loosely, in the table's order; each text once.
    QStringList valuesFor(const Aliases &aliases) const
    {
        QStringList candidates;
        const auto add = [&candidates](const QString &text) {
            if (!text.trimmed().isEmpty() && !candidates.contains(text))
                candidates.append(text);
        };
        QVarLengthArray<const Hit *, 8> exact;
        for (const Hit &hit : _exact)
            if (hit.list == &aliases)
                exact.append(&hit);
        std::sort(exact.begin(), exact.end(), [](const Hit *a, const Hit *b) { return a->rank < b->rank; });
        for (const Hit *hit : exact)
            add(textAt(hit->place));
        for (const Hit &hit : _loose)
            if (hit.list == &aliases
                && std::none_of(exact.begin(), exact.end(), [&hit](const Hit *held) { return held->place == hit.place; }))
                add(textAt(hit.place));
        return candidates;
    }

private:
    // A name of the table that answers a list: its place in the table, and the name's place in the list when it is
    // one of the list's names as written.
    struct Hit
    {
        const Aliases *list;
        qsizetype rank;
        qsizetype place;
    };

    const QString &textAt(qsizetype place) const { return _table.entries().at(place).second; }

    const PosReplyFields &_table;
    std::vector<Hit> _exact; // in the table's order
    std::vector<Hit> _loose; // in the table's order
};

namespace {

using AliasTable = PosFiscalParser::AliasTable;

// "ATCUD" and ":" removed, upper case, trimmed: what is left of an ATCUD or QR text once its label is gone.
QString withoutAtcudLabel(const QString &text)
{
    QString s = text.toUpper();
    s.remove(QStringLiteral("ATCUD"));
    s.remove(QLatin1Char(':'));
    return s.trimmed();
}

} // namespace

bool PosFiscalData::_hasValue(const std::optional<QString> &value)
{
    return value && !value->trimmed().isEmpty();
}

bool PosFiscalData::_hasFiscalValue(const std::optional<QString> &value)
{
    if (!_hasValue(value))
        return false;
    const QString rest = withoutAtcudLabel(*value);
    return !rest.isEmpty() && rest != QLatin1String("0");
}

bool PosFiscalData::hasFiscalIdentity() const
{
    return _hasValue(_f.numeroDocumento) || _hasFiscalValue(_f.atcud) || _hasFiscalValue(_f.qrCode);
}

// The flat table is the gateway's reply table, which the ticket edits read as well.
PosReplyFields PosFiscalParser::parseFields(const QString &reply)
{
    return PosReplyFields::parse(reply);
}

bool PosFiscalParser::_isZeroLike(const QString &text)
{
    return PosReplyFields::isZeroLike(text);
}

std::optional<QString> PosFiscalParser::_first(const AliasTable &table, const Aliases &aliases)
{
    return table.first(aliases);
}

QStringList PosFiscalParser::_valuesFor(const AliasTable &table, const Aliases &aliases)
{
    return table.valuesFor(aliases);
}

std::optional<QString> PosFiscalParser::_firstMoney(const AliasTable &table, const Aliases &aliases)
{
    const QStringList candidates = _valuesFor(table, aliases);
    for (const QString &candidate : candidates)
        if (Money::parse(candidate).isPositive())
            return candidate.trimmed();
    if (candidates.isEmpty())
        return std::nullopt;
    return candidates.first().trimmed();
}

std::optional<QString> PosFiscalParser::_firstFiscalValue(const AliasTable &table, const Aliases &aliases)
{
    for (const QString &candidate : _valuesFor(table, aliases))
        if (!_isZeroLike(candidate))
            return candidate.trimmed();
    return std::nullopt;
}

std::optional<QString> PosFiscalParser::_firstAtcudValue(const AliasTable &table)
{
    return _first(table, fieldAliases().atcud);
}

namespace {

// The parts of a date-time text: a date, optionally a time (hours; minutes; seconds; a fraction of the seconds),
// optionally a zone (Z, or a sign with hours and optionally minutes).
struct DateTimeParts
{
    int year = 0;
    int month = 0;
    int day = 0;
    std::optional<int> hours;
    std::optional<int> minutes;
    std::optional<int> seconds;
    QStringView fraction; // its digits as written; empty for none
    bool utc = false;
    int offsetSign = 0; // -1 or +1 for an offset; 0 for none
    int offsetHours = 0;
    std::optional<int> offsetMinutes;
};

// The parts as the expression reads them; none for a text it does not match.
std::optional<DateTimeParts> expressionParts(const QString &s)
{
    static const QRegularExpression iso(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d{2})-?(\d{2}))"
        R"((?:T(\d{2})(?::?(\d{2})(?::?(\d{2})(?:[.,](\d+))?)?)?)?)"
        R"((?:([zZ])|([+-])(\d{2})(?::?(\d{2}))?)?$)"));
    const auto m = iso.match(s);
    if (!m.hasMatch())
        return std::nullopt;
    DateTimeParts parts;
    parts.year = m.captured(1).toInt();
    parts.month = m.captured(2).toInt();
    parts.day = m.captured(3).toInt();
    if (m.hasCaptured(4))
        parts.hours = m.captured(4).toInt();
    if (m.hasCaptured(5))
        parts.minutes = m.captured(5).toInt();
    if (m.hasCaptured(6))
        parts.seconds = m.captured(6).toInt();
    if (m.hasCaptured(7))
        parts.fraction = m.capturedView(7);
    parts.utc = m.hasCaptured(8);
    if (m.hasCaptured(9)) {
        parts.offsetSign = m.captured(9) == QLatin1String("-") ? -1 : 1;
        parts.offsetHours = m.captured(10).toInt();
        if (m.hasCaptured(11))
            parts.offsetMinutes = m.captured(11).toInt();
    }
    return parts;
}

// The usual texts at once, as the expression reads them: ASCII digits, a year of four and every separator written
// ("2024-05-01", "2024-05-01T10:20", "2024-05-01T10:20:30,5", "2024-05-01T10:20:30+01:00", "...Z"). Each part of
// such a text begins with a character no other part may begin with where it stands, so the expression has one
// way to read it. Nothing for any other text, which the expression reads.
std::optional<DateTimeParts> plainParts(QStringView s)
{
    qsizetype at = 0;
    const auto digits = [&](qsizetype count) -> std::optional<int> {
        if (s.size() - at < count)
            return std::nullopt;
        int value = 0;
        for (qsizetype i = 0; i < count; ++i) {
            const char16_t c = s[at + i].unicode();
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c - u'0');
        }
        at += count;
        return value;
    };
    const auto next = [&](char16_t c) {
        if (at < s.size() && s[at] == c) {
            ++at;
            return true;
        }
        return false;
    };
    const auto isDigit = [&](qsizetype i) { return i < s.size() && s[i] >= u'0' && s[i] <= u'9'; };

    DateTimeParts parts;
    const std::optional<int> year = digits(4);
    if (!year || !next(u'-'))
        return std::nullopt;
    const std::optional<int> month = digits(2);
    if (!month || !next(u'-'))
        return std::nullopt;
    const std::optional<int> day = digits(2);
    if (!day)
        return std::nullopt;
    parts.year = *year;
    parts.month = *month;
    parts.day = *day;
    if (next(u'T')) {
        if (!(parts.hours = digits(2)))
            return std::nullopt;
        if (next(u':')) {
            if (!(parts.minutes = digits(2)))
                return std::nullopt;
            if (next(u':')) {
                if (!(parts.seconds = digits(2)))
                    return std::nullopt;
                if (at < s.size() && (s[at] == u'.' || s[at] == u',')) {
                    const qsizetype from = ++at;
                    while (isDigit(at))
                        ++at;
                    if (at == from)
                        return std::nullopt;
                    parts.fraction = s.sliced(from, at - from);
                }
            }
        }
    }
    if (next(u'Z') || next(u'z')) {
        parts.utc = true;
    } else if (at < s.size() && (s[at] == u'+' || s[at] == u'-')) {
        parts.offsetSign = s[at] == u'-' ? -1 : 1;
        ++at;
        const std::optional<int> hours = digits(2);
        if (!hours)
            return std::nullopt;
        parts.offsetHours = *hours;
        if (next(u':') && !(parts.offsetMinutes = digits(2)))
            return std::nullopt;
    }
    if (at != s.size())
        return std::nullopt;
    return parts;
}

} // namespace

std::optional<QDateTime> PosFiscalParser::_parseDate(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    QString s = text->trimmed();
    s.replace(QLatin1Char(' '), QLatin1Char('T'));

    // Date, then optionally a time (hours; minutes; seconds; a fraction of the seconds), then optionally a zone.
    std::optional<DateTimeParts> read = plainParts(s);
    if (!read)
        read = expressionParts(s);
    if (!read)
        return std::nullopt;
    const DateTimeParts &parts = *read;

    const QDate date(parts.year, parts.month, parts.day);
    int milliseconds = 0;
    if (!parts.fraction.isEmpty())
        milliseconds = parts.fraction.left(3).toString().leftJustified(3, QLatin1Char('0')).toInt();
    const QTime time(parts.hours.value_or(0), parts.minutes.value_or(0), parts.seconds.value_or(0), milliseconds);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    if (parts.utc)
        return QDateTime(date, time, Qt::UTC);
    if (parts.offsetSign != 0) {
        const int minutes = parts.offsetMinutes.value_or(0);
        if (minutes > 59)
            return std::nullopt;
        const QDateTime zoned(date, time, Qt::OffsetFromUTC,
                              parts.offsetSign * (parts.offsetHours * 3600 + minutes * 60));
        if (!zoned.isValid())
            return std::nullopt;
        return zoned;
    }
    return QDateTime(date, time, Qt::LocalTime);
}

QString PosFiscalParser::customerNameFromFields(const PosReplyFields &fields)
{
    return _first(AliasTable(fields), fieldAliases().clienteNome).value_or(QString());
}

QString PosFiscalParser::customerVatFromFields(const PosReplyFields &fields)
{
    return _first(AliasTable(fields), fieldAliases().clienteNif).value_or(QString());
}

PosFiscalData PosFiscalParser::parse(const QString &reply)
{
    return fromFields(parseFields(reply));
}

PosFiscalData PosFiscalParser::fromFields(PosReplyFields fields)
{
    const FieldAliases &names = fieldAliases();
    const AliasTable t(fields);
    PosFiscalData::Fields f;
    f.numeroDocumento = _first(t, names.numeroDocumento);
    f.documentoId = _first(t, names.documentoId);
    f.tipoDocumento = _first(t, names.tipoDocumento);
    f.serie = _first(t, names.serie);
    f.data = _parseDate(_first(t, names.data));
    f.atcud = _firstAtcudValue(t);
    f.qrCode = _firstFiscalValue(t, names.qrCode);
    f.hash = _firstFiscalValue(t, names.hash);
    f.unique = _first(t, names.unique);
    f.empresaNome = _first(t, names.empresaNome);
    f.morada = _first(t, names.morada);
    f.nifEmpresa = _first(t, names.nifEmpresa);
    f.telefone = _first(t, names.telefone);
    f.cabecalho = _first(t, names.cabecalho);
    f.clienteNome = _first(t, names.clienteNome).value_or(QString());
    f.clienteNif = _first(t, names.clienteNif).value_or(QString());
    f.obs = _first(t, names.obs);
    f.valorLiquido = _first(t, names.valorLiquido);
    f.valorImpostos = _firstMoney(t, names.valorImpostos);
    f.valorDescontos = _first(t, names.valorDescontos);
    f.valorTotal = _firstMoney(t, names.valorTotal);
    f.certificacao = _first(t, names.certificacao);
    f.envioAT = _first(t, names.envioAT);
    f.fields = std::move(fields);
    return PosFiscalData(std::move(f));
}
