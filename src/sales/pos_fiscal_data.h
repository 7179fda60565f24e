#pragma once

#include "field_names.h"
#include "pos_reply_fields.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The fiscal identity of an issued document as the server's reply names it. Texts are absent when the reply named
// no usable value, except the customer's name and tax id, which are "" then. Amounts stay exactly as written.
class PosFiscalData
{
public:
    struct Fields
    {
        std::optional<QString> numeroDocumento = {};
        std::optional<QString> documentoId = {};
        std::optional<QString> tipoDocumento = {};
        std::optional<QString> serie = {};
        std::optional<QDateTime> data = {};
        std::optional<QString> atcud = {};
        std::optional<QString> qrCode = {};
        std::optional<QString> hash = {};
        std::optional<QString> unique = {};
        std::optional<QString> empresaNome = {};
        std::optional<QString> morada = {};
        std::optional<QString> nifEmpresa = {};
        std::optional<QString> telefone = {};
        std::optional<QString> cabecalho = {};
        QString clienteNome = {};
        QString clienteNif = {};
        std::optional<QString> obs = {};
        std::optional<QString> valorLiquido = {};
        std::optional<QString> valorImpostos = {};
        std::optional<QString> valorDescontos = {};
        std::optional<QString> valorTotal = {};
        std::optional<QString> certificacao = {};
        std::optional<QString> envioAT = {};
        PosReplyFields fields = {};

        bool operator==(const Fields &) const = default;
    };

    // The record that found nothing: every text absent, the customer texts "", an empty table.
    PosFiscalData() = default;
    explicit PosFiscalData(Fields fields) : _f(std::move(fields)) {}

    const std::optional<QString> &numeroDocumento() const { return _f.numeroDocumento; }
    const std::optional<QString> &documentoId() const { return _f.documentoId; }
    const std::optional<QString> &tipoDocumento() const { return _f.tipoDocumento; }
    const std::optional<QString> &serie() const { return _f.serie; }
    const std::optional<QDateTime> &data() const { return _f.data; }
    const std::optional<QString> &atcud() const { return _f.atcud; }
    const std::optional<QString> &qrCode() const { return _f.qrCode; }
    const std::optional<QString> &hash() const { return _f.hash; }
    const std::optional<QString> &unique() const { return _f.unique; }
    const std::optional<QString> &empresaNome() const { return _f.empresaNome; }
    const std::optional<QString> &morada() const { return _f.morada; }
    const std::optional<QString> &nifEmpresa() const { return _f.nifEmpresa; }
    const std::optional<QString> &telefone() const { return _f.telefone; }
    const std::optional<QString> &cabecalho() const { return _f.cabecalho; }
    const QString &clienteNome() const { return _f.clienteNome; }
    const QString &clienteNif() const { return _f.clienteNif; }
    const std::optional<QString> &obs() const { return _f.obs; }
    const std::optional<QString> &valorLiquido() const { return _f.valorLiquido; }
    const std::optional<QString> &valorImpostos() const { return _f.valorImpostos; }
    const std::optional<QString> &valorDescontos() const { return _f.valorDescontos; }
    const std::optional<QString> &valorTotal() const { return _f.valorTotal; }
    const std::optional<QString> &certificacao() const { return _f.certificacao; }
    const std::optional<QString> &envioAT() const { return _f.envioAT; }
    const PosReplyFields &fields() const { return _f.fields; }
    const Fields &all() const { return _f; }

    // Whether the record proves that a fiscal document was issued: a document number, or an ATCUD or QR payload
    // that is more than "0".
    bool hasFiscalIdentity() const;

    bool operator==(const PosFiscalData &other) const { return _f == other._f; }

private:
    static bool _hasValue(const std::optional<QString> &value);
    static bool _hasFiscalValue(const std::optional<QString> &value);

    Fields _f;
};

// Reads the fiscal fields of any reply that carries a document, without relying on one schema: the reply (and XML
// carried as text inside it, two levels deep) is flattened into a table of element name to text (the first value
// of a name that is not zero-like wins), and each field is picked from its list of alternative names.
class PosFiscalParser
{
public:
    // Raises a FormatException when the reply is not well-formed XML; an empty reply gives the empty record.
    static PosFiscalData parse(const QString &reply);
    // The flat table of a reply: local element name to trimmed text, in the order the names were first met.
    static PosReplyFields parseFields(const QString &reply);
    // The record of a flat table already read (parse is this of parseFields).
    static PosFiscalData fromFields(PosReplyFields fields);

    static QString customerNameFromFields(const PosReplyFields &fields);
    static QString customerVatFromFields(const PosReplyFields &fields);

    // The picks' own: the names of one field, and a table as the picks look names up in it.
    struct Aliases;
    class AliasTable;
    // Whether the names of the fields have been made yet: they are made on the first document read.
    static bool aliasesMade();

private:
    static bool _isZeroLike(const QString &text);
    static std::optional<QString> _first(const AliasTable &table, const Aliases &aliases);
    static QStringList _valuesFor(const AliasTable &table, const Aliases &aliases);
    static std::optional<QString> _firstMoney(const AliasTable &table, const Aliases &aliases);
    static std::optional<QString> _firstFiscalValue(const AliasTable &table, const Aliases &aliases);
    static std::optional<QString> _firstAtcudValue(const AliasTable &table);
    static std::optional<QDateTime> _parseDate(const std::optional<QString> &text);
    static QString _normalize(const QString &name) { return normalizeFieldName(name); }
};
