#include "pos_fiscal_data.h"

#include "pos_money.h"

#include <QRegularExpression>

// The names one field goes by, in the order they are tried, and their loose forms (normalizeFieldName).
struct PosFiscalParser::Aliases
{
    QStringList names;
    QSet<QString> loose;
};

// A flat table with the loose form of each name worked out once, for the look-ups of every field.
class PosFiscalParser::AliasTable
{
public:
    explicit AliasTable(const PosReplyFields &table) : _table(table)
    {
        _loose.reserve(table.size());
        for (const auto &[name, text] : table.entries()) {
            _loose.append(normalizeFieldName(name));
            _firstLoose.insert(_loose.back(), _loose.size() - 1); // keeps the first place of a loose form
        }
    }

    // The first alias, in the list's order, that the table holds as written with a non-blank text; else the
    // table's first name, in its order, that matches an alias loosely, even with a blank text. Trimmed.
    std::optional<QString> first(const Aliases &aliases) const
    {
        for (const QString &alias : aliases.names)
            if (const auto text = _table.find(alias); text && !text->trimmed().isEmpty())
                return text->trimmed();
        qsizetype place = -1;
        for (const QString &loose : aliases.loose)
            if (const qsizetype at = _firstLoose.value(loose, -1); at >= 0 && (place < 0 || at < place))
                place = at;
        if (place < 0)
            return std::nullopt;
        return _table.entries().at(place).second.trimmed();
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
        for (const QString &alias : aliases.names)
            if (const auto text = _table.find(alias))
                add(*text);
        const QList<PosReplyFields::Entry> &entries = _table.entries();
        for (qsizetype i = 0; i < entries.size(); ++i)
            if (aliases.loose.contains(_loose.at(i)) && !aliases.names.contains(entries.at(i).first))
                add(entries.at(i).second);
        return candidates;
    }

private:
    const PosReplyFields &_table;
    QStringList _loose;
    QHash<QString, qsizetype> _firstLoose;
};

namespace {

using Aliases = PosFiscalParser::Aliases;
using AliasTable = PosFiscalParser::AliasTable;

Aliases aliases(const QStringList &names)
{
    Aliases out{names, {}};
    for (const QString &name : names)
        out.loose.insert(normalizeFieldName(name));
    return out;
}

// "ATCUD" and ":" removed, upper case, trimmed: what is left of an ATCUD or QR text once its label is gone.
QString withoutAtcudLabel(const QString &text)
{
    QString s = text.toUpper();
    s.remove(QStringLiteral("ATCUD"));
    s.remove(QLatin1Char(':'));
    return s.trimmed();
}

const Aliases numeroDocumentoAliases = aliases({"Numero_Documento", "NumeroDocumento", "Num_Documento", "NumDocumento",
                                            "DocumentNumber",   "InvoiceNo",       "InvoiceNumber", "No"});
const Aliases documentoIdAliases = aliases({"Documento",    "Documento_Id", "DocumentoID",
                                        "DocumentId",   "ID_Documento", "IdDocumento"});
const Aliases tipoDocumentoAliases = aliases({"Tipo_Documento", "TipoDocumento", "Doc_Type", "DocumentType"});
const Aliases serieAliases = aliases({"Serie", "Series"});
const Aliases dataAliases = aliases({"Data_Documento", "DataDocumento", "Data_Talao", "Data", "Date", "IssueDate"});
const Aliases atcudAliases = aliases({"ATCUD", "Atcud", "CodigoATCUD", "Codigo_ATCUD", "ATCUDCodigo", "ATCUD_Codigo"});
const Aliases qrCodeAliases = aliases({"QRCode", "QR_Code", "QrCode", "QR", "CodigoQR", "QrData"});
const Aliases hashAliases = aliases({"Hash", "HASH", "Assinatura", "Signature", "Chave", "ChaveDocumento"});
const Aliases uniqueAliases = aliases({"uNike", "UNike", "Unique", "UniqueId"});
const Aliases empresaNomeAliases = aliases({"Empresa_Nome", "Nome_Empresa", "Nome_Emitente", "Emitente_Nome",
                                        "Empresa",      "CompanyName",  "NomeComercial"});
const Aliases moradaAliases = aliases({"Morada", "Empresa_Morada", "Morada_Empresa", "Endereco", "Address"});
const Aliases nifEmpresaAliases = aliases({"NIF_Empresa", "Nif_Empresa", "Empresa_NIF",
                                       "Contribuinte_Empresa", "NIF", "CompanyVat"});
const Aliases telefoneAliases = aliases({"Telefone", "Empresa_Telefone", "Telefone_Empresa", "Phone"});
const Aliases cabecalhoAliases = aliases({"Cabecalho",
                                      QString::fromUtf8("Cabeçalho"),
                                      "UE_Empresa_Cabecalho",
                                      "Ue_Empresa_Cabecalho",
                                      "ue_empresa_cabecalho",
                                      "UE.Empresa.Cabecalho",
                                      "ue.empresa.cabecalho",
                                      "Empresa.Cabecalho",
                                      "Empresa_Cabecalho",
                                      "Cabecalho_Empresa",
                                      "Header"});
const Aliases clienteNomeAliases = aliases({"Nome",         "xNome",         "XNome",        "X_Nome",        "Nome_Cliente",
                                        "NomeCliente",  "Cliente_Nome",  "Nome_Entidade", "NomeEntidade", "Entidade_Nome",
                                        "Nome_Talao",   "NomeTalao",     "Cliente",      "CustomerName"});
const Aliases clienteNifAliases = aliases({"Contribuinte", "Contribuinte_Cliente", "Cliente_Contribuinte", "NIF_Cliente",
                                       "Nif_Cliente",  "NIF",                  "Nif",                  "CustomerVat"});
const Aliases obsAliases = aliases({"Obs", "Observacao", "Observacoes"});
const Aliases valorLiquidoAliases = aliases({"Valor_Liquido", "Valor_Incidencia", "Subtotal", "Valor_Subtotal"});
const Aliases valorImpostosAliases = aliases({"Valor_Impostos", "Valor_Imposto", "Impostos", "IVA"});
const Aliases valorDescontosAliases = aliases({"Valor_Descontos", "Valor_Desconto", "Descontos"});
const Aliases valorTotalAliases = aliases({"Valor_Total", "Total", "TotalDocumento"});
const Aliases certificacaoAliases = aliases({"Certificacao", "Texto_Certificacao", "Processado"});
const Aliases envioATAliases = aliases({"EnvioAT", "EnviadoAT", "DataEnvioAT", "ComunicacaoAT"});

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
    return _first(table, atcudAliases);
}

std::optional<QDateTime> PosFiscalParser::_parseDate(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    QString s = text->trimmed();
    s.replace(QLatin1Char(' '), QLatin1Char('T'));

    // Date, then optionally a time (hours; minutes; seconds; a fraction of the seconds), then optionally a zone.
    static const QRegularExpression iso(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d{2})-?(\d{2}))"
        R"((?:T(\d{2})(?::?(\d{2})(?::?(\d{2})(?:[.,](\d+))?)?)?)?)"
        R"((?:([zZ])|([+-])(\d{2})(?::?(\d{2}))?)?$)"));
    const auto m = iso.match(s);
    if (!m.hasMatch())
        return std::nullopt;

    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    int milliseconds = 0;
    if (m.hasCaptured(7))
        milliseconds = m.captured(7).left(3).leftJustified(3, QLatin1Char('0')).toInt();
    const QTime time(m.hasCaptured(4) ? m.captured(4).toInt() : 0, m.hasCaptured(5) ? m.captured(5).toInt() : 0,
                     m.hasCaptured(6) ? m.captured(6).toInt() : 0, milliseconds);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    if (m.hasCaptured(8))
        return QDateTime(date, time, Qt::UTC);
    if (m.hasCaptured(9)) {
        const int hours = m.captured(10).toInt();
        const int minutes = m.hasCaptured(11) ? m.captured(11).toInt() : 0;
        if (minutes > 59)
            return std::nullopt;
        const int sign = m.captured(9) == QLatin1String("-") ? -1 : 1;
        const QDateTime zoned(date, time, Qt::OffsetFromUTC, sign * (hours * 3600 + minutes * 60));
        if (!zoned.isValid())
            return std::nullopt;
        return zoned;
    }
    return QDateTime(date, time, Qt::LocalTime);
}

QString PosFiscalParser::customerNameFromFields(const PosReplyFields &fields)
{
    return _first(AliasTable(fields), clienteNomeAliases).value_or(QString());
}

QString PosFiscalParser::customerVatFromFields(const PosReplyFields &fields)
{
    return _first(AliasTable(fields), clienteNifAliases).value_or(QString());
}

PosFiscalData PosFiscalParser::parse(const QString &reply)
{
    return fromFields(parseFields(reply));
}

PosFiscalData PosFiscalParser::fromFields(PosReplyFields fields)
{
    const AliasTable t(fields);
    PosFiscalData::Fields f;
    f.numeroDocumento = _first(t, numeroDocumentoAliases);
    f.documentoId = _first(t, documentoIdAliases);
    f.tipoDocumento = _first(t, tipoDocumentoAliases);
    f.serie = _first(t, serieAliases);
    f.data = _parseDate(_first(t, dataAliases));
    f.atcud = _firstAtcudValue(t);
    f.qrCode = _firstFiscalValue(t, qrCodeAliases);
    f.hash = _firstFiscalValue(t, hashAliases);
    f.unique = _first(t, uniqueAliases);
    f.empresaNome = _first(t, empresaNomeAliases);
    f.morada = _first(t, moradaAliases);
    f.nifEmpresa = _first(t, nifEmpresaAliases);
    f.telefone = _first(t, telefoneAliases);
    f.cabecalho = _first(t, cabecalhoAliases);
    f.clienteNome = _first(t, clienteNomeAliases).value_or(QString());
    f.clienteNif = _first(t, clienteNifAliases).value_or(QString());
    f.obs = _first(t, obsAliases);
    f.valorLiquido = _first(t, valorLiquidoAliases);
    f.valorImpostos = _firstMoney(t, valorImpostosAliases);
    f.valorDescontos = _first(t, valorDescontosAliases);
    f.valorTotal = _firstMoney(t, valorTotalAliases);
    f.certificacao = _first(t, certificacaoAliases);
    f.envioAT = _first(t, envioATAliases);
    f.fields = std::move(fields);
    return PosFiscalData(std::move(f));
}
