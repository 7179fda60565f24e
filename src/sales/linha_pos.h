#pragma once

#include "pos_money.h"
#include "pos_soap_rows.h"

#include <QList>
#include <QMap>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

// How a reply row is read into a ticket line. The element names are the same for every reading (each field with
// its alternatives); what differs is how a name is looked for, what an absent field gives and which rows are lines.
enum class LinhaPosReading {
    // The open ticket of the sale screen: the first name the row holds, as written, even with an empty text; an
    // absent description is the reference and an absent amount "0"; no legal text; a row without reference,
    // description and flavours is no line.
    openTicket,
    // The lines of an issued document, reopened from the history: the first name whose text is not blank, else the
    // first element whose name matches one by its letters and digits alone; absent fields are empty; a row without
    // reference, description and quantity is no line.
    document,
};

// One ticket line as the server sends it. Every field is a text, never absent, as the server wrote it; the
// quantity, the unit price and the line total are read once, when the line is made, with the money reading
// (blanks removed, thousands points dropped when a decimal comma is present, 0 for a text that does not read).
class LinhaPos
{
public:
    struct Fields
    {
        QString numeroLinha = {};
        QString numeroLinhaDocumento = {};
        QString referencia = {};
        QString descricao = {};
        QString quantidade = {};
        QString valor = {};
        QString valorLinhaTotal = {};
        QString percentagemImposto = {};
        QString flavours = {};
        QString lei = {};
    };

    explicit LinhaPos(Fields fields);
    // The line of no texts, as LinhaPos(Fields()) gives it.
    LinhaPos() = default;

    // The line of a reply row under `reading`; none when the row is no line.
    static std::optional<LinhaPos> fromRow(const QMap<QString, QString> &row, LinhaPosReading reading);
    static std::optional<LinhaPos> fromRow(const PosSoapRow &row, LinhaPosReading reading);

    const QString &numeroLinha() const { return _f.numeroLinha; }
    const QString &numeroLinhaDocumento() const { return _f.numeroLinhaDocumento; }
    const QString &referencia() const { return _f.referencia; }
    const QString &descricao() const { return _f.descricao; }
    const QString &quantidade() const { return _f.quantidade; }
    const QString &valor() const { return _f.valor; }
    const QString &valorLinhaTotal() const { return _f.valorLinhaTotal; }
    const QString &percentagemImposto() const { return _f.percentagemImposto; }
    const QString &flavours() const { return _f.flavours; }
    const QString &lei() const { return _f.lei; }
    const Fields &fields() const { return _f; }

    Quantity quantity() const { return _quantity; }
    Money price() const { return _price; }
    Money lineTotal() const { return _lineTotal; }
    // The first of the quantity, unit price and line total whose text is an amount that does not read (an
    // overflow such as "1e308", letters), trimmed; none when each reads. A blank text or a lone "-" is no amount.
    std::optional<QString> unreadableAmount() const;

    bool operator==(const LinhaPos &other) const;

private:
    Fields _f;
    Quantity _quantity;
    Money _price;
    Money _lineTotal;
};

// Reads the rows of one reply into lines as LinhaPos::fromRow does, finding where each field lies once for each
// shape of row (see PosSoapRowShapes) instead of looking for every name in every row. Lives for one reading.
class LinhaPosReader
{
public:
    explicit LinhaPosReader(LinhaPosReading reading);

    std::optional<LinhaPos> read(const PosSoapRow &row);

    // Where a shape holds the fields: the place of each of their names, in the reader's order (-1 for a name it
    // does not hold), and, for the document's reading, the places whose names match each field loosely.
    struct Places
    {
        std::vector<qsizetype> exact;
        std::array<std::vector<qsizetype>, 10> loose;
        // For each field, the place of the first of its names that the shape holds (-1 for none).
        std::array<qsizetype, 10> present{};
    };

private:
    const Places &placesOf(const PosSoapRow &row);

    LinhaPosReading _reading;
    PosSoapRowShapes<Places> _shapes;
};

// One line of the ticket panel: several server rows folded into one, with the notes as detail text.
class LinhaUI
{
public:
    LinhaUI(QString referencia, QString descricao, Quantity quantidade, Money total, QString detalhes)
        : _referencia(std::move(referencia)), _descricao(std::move(descricao)), _quantidade(quantidade),
          _total(total), _detalhes(std::move(detalhes))
    {
    }

    const QString &referencia() const { return _referencia; }
    const QString &descricao() const { return _descricao; }
    Quantity quantidade() const { return _quantidade; }
    Money total() const { return _total; }
    // The quantity as a display line writes it: a whole number, else three decimals.
    QString quantidadeTexto() const { return _quantidade.displayText(); }
    // The line total with two decimals and a decimal comma.
    QString totalTexto() const { return _total.text(); }
    // The detail texts joined by line breaks; empty when there are none.
    const QString &detalhes() const { return _detalhes; }
    // The texts given up, for a caller that keeps them in a line of its own.
    QString takeReferencia() { return std::move(_referencia); }
    QString takeDescricao() { return std::move(_descricao); }
    QString takeDetalhes() { return std::move(_detalhes); }

    bool operator==(const LinhaUI &) const = default;

private:
    QString _referencia;
    QString _descricao;
    Quantity _quantidade;
    Money _total;
    QString _detalhes;
};

// A ticket line chosen for a partial close, with the quantity chosen and the line's whole quantity.
class PosPartialCloseLine
{
public:
    struct Fields
    {
        QString numeroLinha = {};
        QString numeroLinhaDocumento = {};
        QString referencia = {};
        QString descricao = {};
        Quantity quantity = {};
        Quantity originalQuantity = {};
        QString valor = {};
        QString valorLinhaTotal = {};
        QString percentagemImposto = {};
        QString flavours = {};
        QString lei = {};
    };

    explicit PosPartialCloseLine(Fields fields) : _f(std::move(fields)) {}

    static PosPartialCloseLine fromLinha(const LinhaPos &line, Quantity quantity);
    // The line that stands for the closed part in the issued document: the chosen quantity and the matching share
    // of the line total.
    LinhaPos toLinhaPos() const;

    const QString &numeroLinha() const { return _f.numeroLinha; }
    const QString &numeroLinhaDocumento() const { return _f.numeroLinhaDocumento; }
    const QString &referencia() const { return _f.referencia; }
    const QString &descricao() const { return _f.descricao; }
    Quantity quantity() const { return _f.quantity; }
    Quantity originalQuantity() const { return _f.originalQuantity; }
    const QString &valor() const { return _f.valor; }
    const QString &valorLinhaTotal() const { return _f.valorLinhaTotal; }
    const QString &percentagemImposto() const { return _f.percentagemImposto; }
    const QString &flavours() const { return _f.flavours; }
    const QString &lei() const { return _f.lei; }

private:
    Fields _f;
};

// The same lines in line-number order; lines that compare equal keep their input order.
QList<LinhaPos> ordenarLinhasPorNumero(QList<LinhaPos> lines);

// Folds sorted ticket rows into display lines: flavour rows, preparation notes and rows that repeat a line number
// become detail text of the line they belong to.
QList<LinhaUI> agruparLinhas(const QList<LinhaPos> &lines);
// The same display lines handed over one by one, for a caller that keeps them in a list of its own: first their
// number to `count`, then each line in order to `take`.
void agruparLinhas(const QList<LinhaPos> &lines, const std::function<void(qsizetype)> &count,
                   const std::function<void(LinhaUI &&)> &take);

// Whether the line may be offered for a partial close.
bool linhaContaParaParcial(const LinhaPos &line);

// A detail text with its pieces (split at line breaks and semicolons) trimmed, blank and "-" pieces dropped, one per
// line.
QString _cleanDetail(const QString &text);

// The text a detail row contributes: its name (description, else reference) and its cleaned notes.
QString _linhaFlavorText(const LinhaPos &line);
