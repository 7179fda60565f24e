#include "pos_fiscal_data.h"

#include "pos_money.h"

#include <QRegularExpression>

namespace {

// "ATCUD" and ":" removed, upper case, trimmed: what is left of an ATCUD or QR text once its label is gone.
QString withoutAtcudLabel(const QString &text)
{
    QString s = text.toUpper();
    s.remove(QStringLiteral("ATCUD"));
    s.remove(QLatin1Char(':'));
    return s.trimmed();
}

const QStringList numeroDocumentoAliases = {"Numero_Documento", "NumeroDocumento", "Num_Documento", "NumDocumento",
                                            "DocumentNumber",   "InvoiceNo",       "InvoiceNumber", "No"};
const QStringList documentoIdAliases = {"Documento",    "Documento_Id", "DocumentoID",
                                        "DocumentId",   "ID_Documento", "IdDocumento"};
const QStringList tipoDocumentoAliases = {"Tipo_Documento", "TipoDocumento", "Doc_Type", "DocumentType"};
const QStringList serieAliases = {"Serie", "Series"};
const QStringList dataAliases = {"Data_Documento", "DataDocumento", "Data_Talao", "Data", "Date", "IssueDate"};
const QStringList atcudAliases = {"ATCUD", "Atcud", "CodigoATCUD", "Codigo_ATCUD", "ATCUDCodigo", "ATCUD_Codigo"};
const QStringList qrCodeAliases = {"QRCode", "QR_Code", "QrCode", "QR", "CodigoQR", "QrData"};
const QStringList hashAliases = {"Hash", "HASH", "Assinatura", "Signature", "Chave", "ChaveDocumento"};
const QStringList uniqueAliases = {"uNike", "UNike", "Unique", "UniqueId"};
const QStringList empresaNomeAliases = {"Empresa_Nome", "Nome_Empresa", "Nome_Emitente", "Emitente_Nome",
                                        "Empresa",      "CompanyName",  "NomeComercial"};
const QStringList moradaAliases = {"Morada", "Empresa_Morada", "Morada_Empresa", "Endereco", "Address"};
const QStringList nifEmpresaAliases = {"NIF_Empresa", "Nif_Empresa", "Empresa_NIF",
                                       "Contribuinte_Empresa", "NIF", "CompanyVat"};
const QStringList telefoneAliases = {"Telefone", "Empresa_Telefone", "Telefone_Empresa", "Phone"};
const QStringList cabecalhoAliases = {"Cabecalho",
                                      QString::fromUtf8("Cabeçalho"),
                                      "UE_Empresa_Cabecalho",
                                      "Ue_Empresa_Cabecalho",
                                      "ue_empresa_cabecalho",
                                      "UE.Empresa.Cabecalho",
                                      "ue.empresa.cabecalho",
                                      "Empresa.Cabecalho",
                                      "Empresa_Cabecalho",
                                      "Cabecalho_Empresa",
                                      "Header"};
const QStringList clienteNomeAliases = {"Nome",         "xNome",         "XNome",        "X_Nome",        "Nome_Cliente",
                                        "NomeCliente",  "Cliente_Nome",  "Nome_Entidade", "NomeEntidade", "Entidade_Nome",
                                        "Nome_Talao",   "NomeTalao",     "Cliente",      "CustomerName"};
const QStringList clienteNifAliases = {"Contribuinte", "Contribuinte_Cliente", "Cliente_Contribuinte", "NIF_Cliente",
                                       "Nif_Cliente",  "NIF",                  "Nif",                  "CustomerVat"};
const QStringList obsAliases = {"Obs", "Observacao", "Observacoes"};
const QStringList valorLiquidoAliases = {"Valor_Liquido", "Valor_Incidencia", "Subtotal", "Valor_Subtotal"};
const QStringList valorImpostosAliases = {"Valor_Impostos", "Valor_Imposto", "Impostos", "IVA"};
const QStringList valorDescontosAliases = {"Valor_Descontos", "Valor_Desconto", "Descontos"};
const QStringList valorTotalAliases = {"Valor_Total", "Total", "TotalDocumento"};
const QStringList certificacaoAliases = {"Certificacao", "Texto_Certificacao", "Processado"};
const QStringList envioATAliases = {"EnvioAT", "EnviadoAT", "DataEnvioAT", "ComunicacaoAT"};

QSet<QString> normalizedSet(const QStringList &aliases)
{
    QSet<QString> out;
    for (const QString &alias : aliases)
        out.insert(normalizeFieldName(alias));
    return out;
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

std::optional<QString> PosFiscalParser::_first(const PosReplyFields &table, const QStringList &aliases)
{
    return findAlias(table, aliases);
}

QStringList PosFiscalParser::_valuesFor(const PosReplyFields &table, const QStringList &aliases)
{
    QStringList candidates;
    const auto add = [&candidates](const QString &text) {
        if (!text.trimmed().isEmpty() && !candidates.contains(text))
            candidates.append(text);
    };
    for (const QString &alias : aliases)
        if (const auto text = table.find(alias))
            add(*text);
    const QSet<QString> wanted = normalizedSet(aliases);
    for (const auto &[name, text] : table.entries())
        if (!aliases.contains(name) && wanted.contains(_normalize(name)))
            add(text);
    return candidates;
}

std::optional<QString> PosFiscalParser::_firstMoney(const PosReplyFields &table, const QStringList &aliases)
{
    const QStringList candidates = _valuesFor(table, aliases);
    for (const QString &candidate : candidates)
        if (Money::parse(candidate).isPositive())
            return candidate.trimmed();
    if (candidates.isEmpty())
        return std::nullopt;
    return candidates.first().trimmed();
}

std::optional<QString> PosFiscalParser::_firstFiscalValue(const PosReplyFields &table, const QStringList &aliases)
{
    for (const QString &candidate : _valuesFor(table, aliases))
        if (!_isZeroLike(candidate))
            return candidate.trimmed();
    return std::nullopt;
}

std::optional<QString> PosFiscalParser::_firstAtcudValue(const PosReplyFields &table)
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
    return _first(fields, clienteNomeAliases).value_or(QString());
}

QString PosFiscalParser::customerVatFromFields(const PosReplyFields &fields)
{
    return _first(fields, clienteNifAliases).value_or(QString());
}

PosFiscalData PosFiscalParser::parse(const QString &reply)
{
    PosReplyFields t = parseFields(reply);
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
    f.clienteNome = customerNameFromFields(t);
    f.clienteNif = customerVatFromFields(t);
    f.obs = _first(t, obsAliases);
    f.valorLiquido = _first(t, valorLiquidoAliases);
    f.valorImpostos = _firstMoney(t, valorImpostosAliases);
    f.valorDescontos = _first(t, valorDescontosAliases);
    f.valorTotal = _firstMoney(t, valorTotalAliases);
    f.certificacao = _first(t, certificacaoAliases);
    f.envioAT = _first(t, envioATAliases);
    f.fields = std::move(t);
    return PosFiscalData(std::move(f));
}
