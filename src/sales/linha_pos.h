#pragma once

#include <QList>
#include <QString>

// One ticket line as the server sends it. Every field is a text, never absent; amounts and quantities stay as the
// server wrote them and are read with PosNumbers::_parseMoney when a number is needed.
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

    explicit LinhaPos(Fields fields) : _f(std::move(fields)) {}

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

    bool operator==(const LinhaPos &other) const;

private:
    Fields _f;
};

// One line of the ticket panel: several server rows folded into one, with the notes as detail text.
class LinhaUI
{
public:
    LinhaUI(QString referencia, QString descricao, QString quantidadeTexto, QString totalTexto, QString detalhes)
        : _referencia(std::move(referencia)), _descricao(std::move(descricao)),
          _quantidadeTexto(std::move(quantidadeTexto)), _totalTexto(std::move(totalTexto)),
          _detalhes(std::move(detalhes))
    {
    }

    const QString &referencia() const { return _referencia; }
    const QString &descricao() const { return _descricao; }
    const QString &quantidadeTexto() const { return _quantidadeTexto; }
    const QString &totalTexto() const { return _totalTexto; }
    // The detail texts joined by line breaks; empty when there are none.
    const QString &detalhes() const { return _detalhes; }

    bool operator==(const LinhaUI &) const = default;

private:
    QString _referencia;
    QString _descricao;
    QString _quantidadeTexto;
    QString _totalTexto;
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
        double quantity = 0;
        double originalQuantity = 0;
        QString valor = {};
        QString valorLinhaTotal = {};
        QString percentagemImposto = {};
        QString flavours = {};
        QString lei = {};
    };

    explicit PosPartialCloseLine(Fields fields) : _f(std::move(fields)) {}

    static PosPartialCloseLine fromLinha(const LinhaPos &line, double quantity);
    // The line that stands for the closed part in the issued document: the chosen quantity and the matching share
    // of the line total.
    LinhaPos toLinhaPos() const;

    const QString &numeroLinha() const { return _f.numeroLinha; }
    const QString &numeroLinhaDocumento() const { return _f.numeroLinhaDocumento; }
    const QString &referencia() const { return _f.referencia; }
    const QString &descricao() const { return _f.descricao; }
    double quantity() const { return _f.quantity; }
    double originalQuantity() const { return _f.originalQuantity; }
    const QString &valor() const { return _f.valor; }
    const QString &valorLinhaTotal() const { return _f.valorLinhaTotal; }
    const QString &percentagemImposto() const { return _f.percentagemImposto; }
    const QString &flavours() const { return _f.flavours; }
    const QString &lei() const { return _f.lei; }

private:
    Fields _f;
};

// The same lines in line-number order; lines that compare equal keep their input order. Lines handed over (a list
// no one else holds) are put in order where they lie, not copied.
QList<LinhaPos> ordenarLinhasPorNumero(QList<LinhaPos> lines);

// Folds sorted ticket rows into display lines: flavour rows, preparation notes and rows that repeat a line number
// become detail text of the line they belong to.
QList<LinhaUI> agruparLinhas(const QList<LinhaPos> &lines);

// Whether the line may be offered for a partial close.
bool linhaContaParaParcial(const LinhaPos &line);

// A detail text with its pieces (split at line breaks and semicolons) trimmed, blank and "-" pieces dropped, one per
// line.
QString _cleanDetail(const QString &text);

// The text a detail row contributes: its name (description, else reference) and its cleaned notes.
QString _linhaFlavorText(const LinhaPos &line);
