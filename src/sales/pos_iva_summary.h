#pragma once

#include "field_names.h"
#include "pos_reply_fields.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One row of a document's tax summary, every value as the server wrote it ("" when the reply had none).
class PosIvaSummary
{
public:
    PosIvaSummary(QString imposto, QString incidencia, QString taxa, QString lei, QString valor)
        : _imposto(std::move(imposto)), _incidencia(std::move(incidencia)), _taxa(std::move(taxa)),
          _lei(std::move(lei)), _valor(std::move(valor))
    {
    }

    const QString &imposto() const { return _imposto; }
    const QString &incidencia() const { return _incidencia; }
    const QString &taxa() const { return _taxa; }
    const QString &lei() const { return _lei; }
    const QString &valor() const { return _valor; }

    bool hasAnyValue() const;
    // "PosIvaSummary(imposto=..., incidencia=..., taxa=..., lei=..., valor=...)", for diagnostics.
    QString toString() const;

    bool operator==(const PosIvaSummary &) const = default;

private:
    QString _imposto;
    QString _incidencia;
    QString _taxa;
    QString _lei;
    QString _valor;
};

// Reads the tax summary rows of a reply: any element whose child elements carry the known names is a row, in the
// reply itself and in XML carried as text inside it, two levels deep.
class PosIvaParser
{
public:
    // Raises a FormatException when the reply is not well-formed XML; an empty reply gives no rows.
    static QList<PosIvaSummary> parse(const QString &reply);

private:
    // The rows of the reply and of the XML it carries, each candidate element turned into a row or passed over.
    static void _collectRows(const QString &text, QList<PosIvaSummary> &rows);
    static std::optional<PosIvaSummary> _fromRow(const PosSoapRow &row);
    // The trimmed text of the first alias the row holds with a text, else of the row's first field with a text whose
    // name matches an alias loosely; none when neither is found (blank texts count as none).
    static std::optional<QString> _first(const PosSoapRow &row, const QStringList &aliases, const FieldNameSet &loose);
    static QString _normalize(const QString &name) { return normalizeFieldName(name); }
};
