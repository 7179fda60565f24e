#include "linha_pos.h"

#include "field_names.h"
#include "loose_name.h"
#include "pos_number_rules.h"
#include "pos_soap_rows.h"
#include "server_text.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace {

// What a text of an amount gives when it does not read: nothing to say for a blank one or a lone "-", which carry
// no amount.
bool carriesNoAmount(QStringView text)
{
    const QStringView value = text.trimmed();
    return value.isEmpty() || value == u"-";
}

} // namespace

LinhaPos::LinhaPos(Fields fields)
    : _f(std::move(fields)), _quantity(Quantity::parse(_f.quantidade)), _price(Money::parse(_f.valor)),
      _lineTotal(Money::parse(_f.valorLinhaTotal))
{
}

std::optional<QString> LinhaPos::unreadableAmount() const
{
    // A value that read is 0 only when its text says 0: only those are looked at again.
    for (const auto &[text, value] : {std::pair{&_f.quantidade, _quantity.millionths()},
                                      std::pair{&_f.valor, _price.millionths()},
                                      std::pair{&_f.valorLinhaTotal, _lineTotal.millionths()}})
        if (value == 0 && !carriesNoAmount(*text) && !Money::read(*text))
            return text->trimmed();
    return std::nullopt;
}

bool LinhaPos::operator==(const LinhaPos &other) const
{
    const Fields &a = _f;
    const Fields &b = other._f;
    return a.numeroLinha == b.numeroLinha && a.numeroLinhaDocumento == b.numeroLinhaDocumento
        && a.referencia == b.referencia && a.descricao == b.descricao && a.quantidade == b.quantidade
        && a.valor == b.valor && a.valorLinhaTotal == b.valorLinhaTotal && a.percentagemImposto == b.percentagemImposto
        && a.flavours == b.flavours && a.lei == b.lei;
}

namespace {

// The names the server gives the fields of a line, each field's names in one run: those of the open ticket first,
// then those the issued documents use.
struct LineFields
{
    // One field: its run of names, and the same names prepared for the loose comparison.
    struct Field
    {
        qsizetype first;
        qsizetype count;
        FieldNameSet loose;
    };

    QStringList names;
    Field numeroLinha = add({"Numero_Linha", "Numero_Linha_Talao", "Linha", "LineNumber"});
    Field numeroLinhaDocumento =
        add({"Numero_Linha_Documento", "NumeroLinhaDocumento", "LineDocumentNumber", "DocumentLineNumber"});
    Field referencia = add({"Referencia", "Reference"});
    Field descricao = add({"Descricao", "Description"});
    Field quantidade = add({"Quantidade", "Quantity"});
    Field valor = add({"Valor", "Preco_Venda", "UnitPrice"});
    Field valorLinhaTotal = add({"Valor_Linha_Total", "Valor_Total", "Total", "CreditAmount"});
    Field percentagemImposto = add({"Iva", "Taxa_Imposto", "IVA", "TaxPercentage"});
    Field flavours = add({"Flavours", "Flavour", "Flavor"});
    Field lei = add({"Lei", "Law"});

    static constexpr qsizetype fieldCount = 10;
    std::array<const Field *, fieldCount> all() const
    {
        return {&numeroLinha, &numeroLinhaDocumento, &referencia, &descricao, &quantidade,
                &valor,       &valorLinhaTotal,      &percentagemImposto, &flavours, &lei};
    }

    // The loose form of every name (normalizeFieldName), each with the number of its field in all(): a row's name
    // is made loose once and compared with these, instead of being compared loosely with each name of each field.
    struct Loose
    {
        QString form;
        size_t field;
    };
    std::vector<Loose> loose = looseForms();

private:
    Field add(std::initializer_list<QString> list)
    {
        const QStringList own(list);
        Field field{names.size(), own.size(), FieldNameSet(own, FieldPick::Match::Loose)};
        names += own;
        return field;
    }

    std::vector<Loose> looseForms() const
    {
        std::vector<Loose> forms;
        const auto fields = all();
        for (size_t n = 0; n < fields.size(); ++n)
            for (qsizetype at = fields[n]->first; at < fields[n]->first + fields[n]->count; ++at) {
                const QString form = normalizeFieldName(names.at(at));
                const bool held = std::any_of(forms.begin(), forms.end(),
                                              [&](const Loose &known) { return known.form == form && known.field == n; });
                if (!held)
                    forms.push_back({form, n});
            }
        return forms;
    }
};

static_assert(std::tuple_size_v<decltype(LinhaPosReader::Places::loose)> == LineFields::fieldCount);

const LineFields &lineFields()
{
    static const LineFields fields;
    return fields;
}

// A row of name to text read by names.
struct MapRowFields
{
    const QMap<QString, QString> &row;

    // The text of the name at `at` in LineFields::names, none when the row does not hold it.
    const QString *exact(qsizetype at) const
    {
        const auto found = row.constFind(lineFields().names.at(at));
        return found == row.constEnd() ? nullptr : &*found;
    }
    // The text of the first of the field's names that the row holds, none when it holds none of them.
    const QString *present(const LineFields::Field &field, qsizetype) const
    {
        for (qsizetype at = field.first; at < field.first + field.count; ++at)
            if (const QString *text = exact(at))
                return text;
        return nullptr;
    }
    // The row's first element, in its order, whose name matches the field loosely and whose text is not blank,
    // trimmed; "" when there is none.
    QString looseGiven(const LineFields::Field &field, qsizetype) const
    {
        for (const auto &entry : FieldRows::fields(row))
            if (field.loose.matchesAny(FieldRows::name(entry)))
                if (QString value = FieldRows::text(entry).trimmed(); !value.isEmpty())
                    return value;
        return {};
    }
};

// A reply row read by the places its shape gives the names.
struct SoapRowFields
{
    const PosSoapRow &row;
    const LinhaPosReader::Places &places;

    const QString *exact(qsizetype at) const
    {
        const qsizetype place = places.exact[size_t(at)];
        return place < 0 ? nullptr : &row.valueAt(place);
    }
    const QString *present(const LineFields::Field &, qsizetype fieldNo) const
    {
        const qsizetype place = places.present[size_t(fieldNo)];
        return place < 0 ? nullptr : &row.valueAt(place);
    }
    QString looseGiven(const LineFields::Field &, qsizetype fieldNo) const
    {
        for (const qsizetype place : places.loose[size_t(fieldNo)])
            if (QString value = row.valueAt(place).trimmed(); !value.isEmpty())
                return value;
        return {};
    }
};

const QString &presentOr(const QString *text, const QString &fallback)
{
    return text ? *text : fallback;
}

// The document's look-up: the trimmed text of the first name the row holds with a text that is not blank; else of
// the row's first element, in its order, whose name matches one loosely and whose text is not blank; else "".
template<typename Row>
QString givenField(const Row &row, const LineFields::Field &field, qsizetype fieldNo)
{
    for (qsizetype at = field.first; at < field.first + field.count; ++at)
        if (const QString *text = row.exact(at))
            if (QString value = text->trimmed(); !value.isEmpty())
                return value;
    return row.looseGiven(field, fieldNo);
}

// The texts of a line's fields, in their order.
using LineTexts = std::array<const QString *, LineFields::fieldCount>;

// The texts of the row's line in the open ticket's reading, in the order of the fields; false when the row is no line.
// The look-up is the text of the first name the row holds, blank or not; none when it holds none.
template<typename Row>
bool openTicketTexts(const Row &row, LineTexts &texts)
{
    const LineFields &f = lineFields();
    const QString *reference = row.present(f.referencia, 2);
    const QString *description = row.present(f.descricao, 3);
    const QString *notes = row.present(f.flavours, 8);
    if ((!reference || reference->isEmpty()) && (!description || description->isEmpty())
        && (!notes || notes->isEmpty()))
        return false;
    static const QString zero = QStringLiteral("0");
    static const QString noText;
    const QString &referenceText = presentOr(reference, noText);
    texts = {
        &presentOr(row.present(f.numeroLinha, 0), noText),
        &presentOr(row.present(f.numeroLinhaDocumento, 1), noText),
        &referenceText,
        &presentOr(description, referenceText),
        &presentOr(row.present(f.quantidade, 4), zero),
        &presentOr(row.present(f.valor, 5), zero),
        &presentOr(row.present(f.valorLinhaTotal, 6), zero),
        &presentOr(row.present(f.percentagemImposto, 7), noText),
        &presentOr(notes, noText),
        &noText, // no legal text
    };
    return true;
}

// The fields of the row's line under `reading`, written into `fields` (which holds none yet); false when the row is
// no line, `fields` then holding what is not to be used.
template<typename Row>
bool readLine(const Row &row, LinhaPosReading reading, LinhaPos::Fields &fields)
{
    const LineFields &f = lineFields();
    if (reading == LinhaPosReading::document) {
        fields.numeroLinha = givenField(row, f.numeroLinha, 0);
        fields.numeroLinhaDocumento = givenField(row, f.numeroLinhaDocumento, 1);
        fields.referencia = givenField(row, f.referencia, 2);
        fields.descricao = givenField(row, f.descricao, 3);
        fields.quantidade = givenField(row, f.quantidade, 4);
        fields.valor = givenField(row, f.valor, 5);
        fields.valorLinhaTotal = givenField(row, f.valorLinhaTotal, 6);
        fields.percentagemImposto = givenField(row, f.percentagemImposto, 7);
        fields.flavours = givenField(row, f.flavours, 8);
        fields.lei = givenField(row, f.lei, 9);
        return !(fields.referencia.isEmpty() && fields.descricao.isEmpty() && fields.quantidade.isEmpty());
    }
    LineTexts texts;
    if (!openTicketTexts(row, texts))
        return false;
    fields.numeroLinha = *texts[0];
    fields.numeroLinhaDocumento = *texts[1];
    fields.referencia = *texts[2];
    fields.descricao = *texts[3];
    fields.quantidade = *texts[4];
    fields.valor = *texts[5];
    fields.valorLinhaTotal = *texts[6];
    fields.percentagemImposto = *texts[7];
    fields.flavours = *texts[8];
    fields.lei = *texts[9];
    return true;
}

} // namespace

namespace {

// Where the fields lie in a row of these names, under the loose look-up or not.
LinhaPosReader::Places placesOf(const PosSoapRow &shaped, bool loose)
{
    const LineFields &f = lineFields();
    LinhaPosReader::Places found;
    found.exact.reserve(size_t(f.names.size()));
    for (const QString &name : f.names)
        found.exact.push_back(shaped.placeOf(name));
    const auto fields = f.all();
    for (size_t n = 0; n < fields.size(); ++n) {
        found.present[n] = -1;
        for (qsizetype at = fields[n]->first; at < fields[n]->first + fields[n]->count && found.present[n] < 0; ++at)
            found.present[n] = found.exact[size_t(at)];
    }
    if (loose) {
        // Each field's places in the row's order: the places are walked in order, each name made loose once.
        LooseName form;
        for (qsizetype place = 0; place < shaped.size(); ++place) {
            looseNameInto(shaped.nameAt(place), form);
            for (const LineFields::Loose &known : f.loose)
                if (known.form == looseView(form))
                    found.loose[known.field].push_back(place);
        }
    }
    return found;
}

} // namespace

LinhaPosReader::LinhaPosReader(LinhaPosReading reading) : _reading(reading) {}

const LinhaPosReader::Places &LinhaPosReader::placesOf(const PosSoapRow &row)
{
    const bool loose = _reading == LinhaPosReading::document;
    return _shapes.of(row, [loose](const PosSoapRow &shaped) { return ::placesOf(shaped, loose); });
}

std::optional<LinhaPos> LinhaPosReader::read(const PosSoapRow &row)
{
    LinhaPos::Fields fields;
    if (!readLine(SoapRowFields{row, placesOf(row)}, _reading, fields))
        return std::nullopt;
    return LinhaPos(std::move(fields));
}

std::optional<LinhaPos> LinhaPos::fromRow(const QMap<QString, QString> &row, LinhaPosReading reading)
{
    Fields fields;
    if (!readLine(MapRowFields{row}, reading, fields))
        return std::nullopt;
    return LinhaPos(std::move(fields));
}

std::optional<LinhaPos> LinhaPos::fromRow(const PosSoapRow &row, LinhaPosReading reading)
{
    return LinhaPosReader(reading).read(row);
}

PosPartialCloseLine PosPartialCloseLine::fromLinha(const LinhaPos &line, Quantity quantity)
{
    return PosPartialCloseLine({
        .numeroLinha = line.numeroLinha(),
        .numeroLinhaDocumento = line.numeroLinhaDocumento(),
        .referencia = line.referencia(),
        .descricao = line.descricao(),
        .quantity = quantity,
        .originalQuantity = line.quantity(),
        .valor = line.valor(),
        .valorLinhaTotal = line.valorLinhaTotal(),
        .percentagemImposto = line.percentagemImposto(),
        .flavours = line.flavours(),
        .lei = line.lei(),
    });
}

LinhaPos PosPartialCloseLine::toLinhaPos() const
{
    return LinhaPos({
        .numeroLinha = _f.numeroLinha,
        .numeroLinhaDocumento = _f.numeroLinhaDocumento,
        .referencia = _f.referencia,
        .descricao = _f.descricao,
        .quantidade = _f.quantity.partialText(),
        .valor = _f.valor,
        .valorLinhaTotal = Money::parse(_f.valorLinhaTotal).share(_f.quantity, _f.originalQuantity).text(),
        .percentagemImposto = _f.percentagemImposto,
        .flavours = _f.flavours,
        .lei = _f.lei,
    });
}

namespace {

std::optional<qint64> lineNumber(const QString &text)
{
    return PosNumberRules::readWholeNumber(QStringView(text).trimmed());
}

} // namespace

// The order of two lines: numbered lines before unnumbered ones, numbered lines by number, and lines of the same
// number by their document line numbers only when both have one. That last rule is not a strict weak ordering (a
// line without a document number is "equal" to two lines that are not equal to each other), so the order is
// defined as the result of a stable insertion sort over the input. Between lines of different numbers, and against
// unnumbered lines, the comparison is a plain key order; an insertion sort therefore never moves a line across a
// line of another key in a way the key order would not. This gives the same result as: a stable sort by key, then
// an insertion sort inside each run of one line number. The second step is quadratic only in the size of a run.
QList<LinhaPos> ordenarLinhasPorNumero(QList<LinhaPos> lines)
{
    struct Keyed
    {
        std::optional<qint64> number;
        std::optional<qint64> document;
        qsizetype index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(lines.size()));
    for (qsizetype i = 0; i < lines.size(); ++i)
        keyed.push_back({lineNumber(lines.at(i).numeroLinha()), lineNumber(lines.at(i).numeroLinhaDocumento()), i});

    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (a.number && b.number)
            return *a.number < *b.number;
        return a.number.has_value() && !b.number.has_value();
    });
    for (size_t runStart = 0; runStart < keyed.size() && keyed[runStart].number;) {
        size_t runEnd = runStart + 1;
        while (runEnd < keyed.size() && keyed[runEnd].number == keyed[runStart].number)
            ++runEnd;
        for (size_t i = runStart + 1; i < runEnd; ++i) {
            const Keyed moving = keyed[i];
            size_t at = i;
            while (at > runStart && moving.document && keyed[at - 1].document
                   && *moving.document < *keyed[at - 1].document) {
                keyed[at] = keyed[at - 1];
                --at;
            }
            keyed[at] = moving;
        }
        runStart = runEnd; // the unnumbered lines after the numbered ones stay in input order
    }

    QList<LinhaPos> sorted;
    sorted.reserve(lines.size());
    for (const Keyed &k : keyed)
        sorted.append(std::move(lines[k.index]));
    return sorted;
}

namespace {

bool isDetailSeparator(QChar c)
{
    return c == u'\r' || c == u'\n' || c == u';';
}

} // namespace

QString _cleanDetail(const QString &text)
{
    // The pieces between runs of line breaks and semicolons; most notes are a single piece, kept as it is.
    const QStringView whole = QStringView(text).trimmed();
    if (std::none_of(whole.begin(), whole.end(), isDetailSeparator)) {
        if (whole.isEmpty() || whole == u"-")
            return {};
        // Each piece is one line of the panel: what else could break or turn it is taken out.
        const QString piece = ServerText::singleLine(whole.size() == text.size() ? text : whole.toString()).trimmed();
        return piece == u"-" ? QString() : piece;
    }
    QString kept;
    qsizetype from = 0;
    while (from <= whole.size()) {
        qsizetype to = from;
        while (to < whole.size() && !isDetailSeparator(whole[to]))
            ++to;
        const QString piece = ServerText::singleLine(whole.sliced(from, to - from).toString()).trimmed();
        if (!piece.isEmpty() && piece != u"-") {
            if (!kept.isEmpty())
                kept += QLatin1Char('\n');
            kept += piece;
        }
        from = to + 1;
    }
    return kept;
}

QString _linhaFlavorText(const LinhaPos &line)
{
    QString name = ServerText::singleLine(line.descricao()).trimmed();
    if (name.isEmpty())
        name = ServerText::singleLine(line.referencia()).trimmed();
    const QString notes = _cleanDetail(line.flavours());
    if (notes.isEmpty())
        return name;
    if (name.isEmpty())
        return notes;
    return name + QLatin1Char('\n') + notes;
}

namespace {

struct _AggLinha
{
    _AggLinha(QString referencia, QString descricao, Quantity quantidade, Money total)
        : referencia(std::move(referencia)), descricao(std::move(descricao)), quantidade(quantidade), total(total)
    {
    }

    QString referencia;
    QString descricao;
    Quantity quantidade;
    Money total;
    // The detail texts in order, each once; most lines have one at most.
    QString firstDetail;
    QStringList moreDetails;

    void addDetail(const QString &text)
    {
        if (text.isEmpty() || text == firstDetail || (!moreDetails.isEmpty() && moreDetails.contains(text)))
            return;
        if (firstDetail.isEmpty())
            firstDetail = text;
        else
            moreDetails.append(text);
    }

    // The detail texts joined by line breaks; the line gives its texts up.
    QString takeDetails()
    {
        if (moreDetails.isEmpty())
            return std::move(firstDetail);
        return firstDetail + QLatin1Char('\n') + moreDetails.join(QLatin1Char('\n'));
    }
};

} // namespace

QList<LinhaUI> agruparLinhas(const QList<LinhaPos> &lines)
{
    QList<LinhaUI> shown;
    agruparLinhas(
        lines, [&shown](qsizetype count) { shown.reserve(count); },
        [&shown](LinhaUI &&line) { shown.append(std::move(line)); });
    return shown;
}

void agruparLinhas(const QList<LinhaPos> &lines, const std::function<void(qsizetype)> &count,
                   const std::function<void(LinhaUI &&)> &take)
{
    std::vector<_AggLinha> started;
    started.reserve(size_t(lines.size()));
    // The line started for each line number as written; the texts are those of `lines`, which outlive the grouping.
    QHash<QStringView, size_t> byNumber;
    std::optional<size_t> last;
    for (const LinhaPos &row : lines) {
        const QStringView n = QStringView(row.numeroLinha()).trimmed();
        const bool zeroValued = row.price().isZero() && row.lineTotal().isZero();

        if (!n.isEmpty()) {
            if (const auto owner = byNumber.constFind(n); owner != byNumber.constEnd()) {
                started[*owner].addDetail(_cleanDetail(_linhaFlavorText(row)));
                continue;
            }
        } else if (zeroValued && last) {
            started[*last].addDetail(_cleanDetail(_linhaFlavorText(row)));
            continue;
        }

        _AggLinha &line = started.emplace_back(ServerText::singleLine(row.referencia()),
                                               ServerText::singleLine(row.descricao()), row.quantity(),
                                               row.lineTotal());
        line.addDetail(_cleanDetail(row.flavours()));
        last = started.size() - 1;
        if (!n.isEmpty())
            byNumber.insert(n, *last);
    }

    count(std::count_if(started.begin(), started.end(),
                        [](const _AggLinha &line) { return line.quantidade.isPositive(); }));
    for (_AggLinha &line : started) {
        if (line.quantidade.isPositive())
            take(LinhaUI(std::move(line.referencia), std::move(line.descricao), line.quantidade, line.total,
                         line.takeDetails()));
    }
}

bool linhaContaParaParcial(const LinhaPos &line)
{
    return line.quantity().isPositive() && (!line.price().isZero() || !line.lineTotal().isZero());
}
