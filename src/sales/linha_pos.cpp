#include "linha_pos.h"

#include "field_names.h"
#include "loose_name.h"
#include "pos_number_rules.h"
#include "pos_soap_rows.h"
#include "recent_results.h"
#include "server_text.h"

#include <QHash>

#include <array>
#include <memory>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// The text without white space at its ends: a text whose ends are plain is the same string, not looked into.
QString trimmedText(const QString &text)
{
    const auto plain = [](QChar c) { return c.unicode() > u' ' && c.unicode() < 0x80; };
    if (!text.isEmpty() && plain(text.front()) && plain(text.back()))
        return text;
    return text.trimmed();
}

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
            if (QString value = trimmedText(row.valueAt(place)); !value.isEmpty())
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
            if (QString value = trimmedText(*text); !value.isEmpty())
                return value;
    return row.looseGiven(field, fieldNo);
}

// The texts of the row's line in the open ticket's reading, in the order of the fields; false when the row is no line.
// The look-up is the text of the first name the row holds, blank or not; none when it holds none.
template<typename Row>
bool openTicketTexts(const Row &row, LinhaPos::Texts &texts)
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
    LinhaPos::Texts texts;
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

// The places of the shapes met lately, by their names: a server writes its rows in the same few shapes reply after
// reply, and each reading would work out the places of each shape again. A few are kept, for the thread that reads.
class RecentPlaces
{
public:
    std::shared_ptr<const LinhaPosReader::Places> of(const PosSoapRow &shaped, bool loose)
    {
        for (const Known &known : _known)
            if (known.loose == loose && sameNames(shaped, known.names))
                return known.places;
        Known made{loose, shaped.keys(), std::make_shared<const LinhaPosReader::Places>(placesOf(shaped, loose))};
        if (_known.size() < kept) {
            _known.push_back(std::move(made));
            return _known.back().places;
        }
        Known &replaced = _known[_next++ % kept];
        replaced = std::move(made);
        return replaced.places;
    }

private:
    static constexpr size_t kept = 8;
    struct Known
    {
        bool loose;
        QStringList names;
        std::shared_ptr<const LinhaPosReader::Places> places;
    };

    static bool sameNames(const PosSoapRow &row, const QStringList &names)
    {
        if (row.size() != names.size())
            return false;
        for (qsizetype place = 0; place < names.size(); ++place)
            if (row.nameAt(place) != names.at(place))
                return false;
        return true;
    }

    std::vector<Known> _known;
    size_t _next = 0;
};

} // namespace

LinhaPosReader::LinhaPosReader(LinhaPosReading reading) : _reading(reading) {}

const LinhaPosReader::Places &LinhaPosReader::placesOf(const PosSoapRow &row)
{
    const bool loose = _reading == LinhaPosReading::document;
    return *_shapes.of(row, [loose](const PosSoapRow &shaped) {
        thread_local RecentPlaces recent;
        return recent.of(shaped, loose);
    });
}

void LinhaPosReader::readAmounts(LinhaPos &line)
{
    line._quantity = _quantities.of(line._f.quantidade, [](const QString &text) { return Quantity::parse(text); });
    line._price = _prices.of(line._f.valor, [](const QString &text) { return Money::parse(text); });
    line._lineTotal = _totals.of(line._f.valorLinhaTotal, [](const QString &text) { return Money::parse(text); });
}

std::optional<LinhaPos> LinhaPosReader::read(const PosSoapRow &row)
{
    std::optional<LinhaPos> line(std::in_place);
    if (!readLine(SoapRowFields{row, placesOf(row)}, _reading, line->_f))
        return std::nullopt;
    readAmounts(*line);
    return line;
}

bool LinhaPosReader::readInto(const PosSoapRow &row, QList<LinhaPos> &lines)
{
    // The line is made where the list keeps it, and its texts copied there once.
    if (_reading == LinhaPosReading::openTicket) {
        LinhaPos::Texts texts;
        if (!openTicketTexts(SoapRowFields{row, placesOf(row)}, texts))
            return false;
        readAmounts(lines.emplaceBack(LinhaPos::ReaderKey(), texts));
        return true;
    }
    LinhaPos &line = lines.emplaceBack();
    if (!readLine(SoapRowFields{row, placesOf(row)}, _reading, line._f)) {
        lines.removeLast();
        return false;
    }
    readAmounts(line);
    return true;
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

// A work buffer kept between calls, emptied and with room for `size`: a long ticket is ordered and grouped again
// after every change to it, and fresh memory is costly on some machines. Only a buffer far larger than the call
// needs is given back.
template<typename T>
std::vector<T> &keptBuffer(size_t size)
{
    thread_local std::vector<T> kept;
    constexpr size_t small = 1 << 12;
    if (kept.capacity() > small && size * 8 < kept.capacity())
        std::vector<T>().swap(kept);
    kept.clear();
    kept.reserve(size);
    return kept;
}

// Empties a kept buffer when it goes, so that the buffer holds no texts of the ticket between calls.
template<typename T>
struct Emptied
{
    std::vector<T> &buffer;
    ~Emptied() { buffer.clear(); }
};

// A line's texts lie apart from it, each in an allocation of its own (its count and characters). A long ticket is
// read line after line: the texts asked for this many lines ahead arrive while the lines before them are read, rather
// than one cache miss after another.
constexpr qsizetype prefetchAhead = 8;

void prefetchText(const QString &text)
{
    __builtin_prefetch(text.constData());
}

// The text without white space at its ends, looked at only when an end may be white space.
QStringView trimmedView(const QString &text)
{
    const auto plain = [](QChar c) { return c.unicode() > u' ' && c.unicode() < 0x80; };
    if (!text.isEmpty() && plain(text.front()) && plain(text.back()))
        return text;
    return QStringView(text).trimmed();
}

std::optional<qint64> lineNumber(const QString &text)
{
    // Mostly a few plain digits, read here; what else the number may be written as goes to the number rules.
    if (const qsizetype size = text.size(); size > 0 && size <= 18) {
        const QChar *digits = text.constData();
        qint64 value = 0;
        qsizetype at = 0;
        for (; at < size; ++at) {
            const char16_t c = digits[at].unicode();
            if (c < u'0' || c > u'9')
                break;
            value = value * 10 + (c - u'0');
        }
        if (at == size)
            return value;
    }
    return PosNumberRules::readWholeNumber(trimmedView(text));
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
    std::vector<Keyed> &keyed = keptBuffer<Keyed>(size_t(lines.size()));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i + prefetchAhead < lines.size()) {
            prefetchText(lines.at(i + prefetchAhead).numeroLinha());
            prefetchText(lines.at(i + prefetchAhead).numeroLinhaDocumento());
        }
        keyed.push_back({lineNumber(lines.at(i).numeroLinha()), lineNumber(lines.at(i).numeroLinhaDocumento()), i});
    }

    const auto byKey = [](const Keyed &a, const Keyed &b) {
        if (a.number && b.number)
            return *a.number < *b.number;
        return a.number.has_value() && !b.number.has_value();
    };
    // The server mostly sends its lines in order, the unnumbered ones (notes) among them: the numbered lines in
    // their order then come first and the unnumbered ones after them, each in input order, as the stable sort puts
    // them.
    const auto numberedInOrder = [&keyed] {
        const Keyed *last = nullptr;
        for (const Keyed &k : keyed) {
            if (!k.number)
                continue;
            if (last && *k.number < *last->number)
                return false;
            last = &k;
        }
        return true;
    };
    if (!std::is_sorted(keyed.begin(), keyed.end(), byKey)) {
        if (numberedInOrder()) {
            struct Unnumbered // a buffer of its own, beside the one of the keys
            {
                Keyed key;
            };
            std::vector<Unnumbered> &unnumbered = keptBuffer<Unnumbered>(keyed.size());
            size_t numbered = 0;
            for (const Keyed &k : keyed) {
                if (k.number)
                    keyed[numbered++] = k;
                else
                    unnumbered.push_back({k});
            }
            for (const Unnumbered &u : unnumbered)
                keyed[numbered++] = u.key;
        } else {
            std::stable_sort(keyed.begin(), keyed.end(), byKey);
        }
    }

    for (size_t runStart = 0; runStart < keyed.size();) {
        size_t runEnd = runStart + 1;
        if (!keyed[runStart].number) {
            runStart = keyed.size(); // the unnumbered lines stay in input order
            continue;
        }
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
        runStart = runEnd;
    }

    bool inOrder = true;
    for (size_t i = 0; i < keyed.size() && inOrder; ++i)
        inOrder = keyed[i].index == qsizetype(i);
    if (inOrder) // the usual case: the lines as they came, not a copy
        return lines;

    if (lines.isDetached()) {
        LinhaPos *own = lines.data();
        // Mostly the numbered lines came in order and only the unnumbered ones (notes) move, to the end: the
        // numbered lines move up over them in one pass and the notes follow, each line read in turn.
        size_t numbered = 0;
        while (numbered < keyed.size() && keyed[numbered].number)
            ++numbered;
        bool twoRuns = true;
        for (size_t i = 1; i < numbered && twoRuns; ++i)
            twoRuns = keyed[i - 1].index < keyed[i].index;
        if (twoRuns) {
            std::vector<LinhaPos> &notes = keptBuffer<LinhaPos>(keyed.size() - numbered);
            const Emptied<LinhaPos> emptied{notes};
            for (size_t k = numbered; k < keyed.size(); ++k)
                notes.push_back(std::move(own[keyed[k].index]));
            // Place k takes the line from a place at or after it; one before it was emptied already.
            for (size_t k = 0; k < numbered; ++k)
                if (const size_t from = size_t(keyed[k].index); from != k)
                    own[k] = std::move(own[from]);
            for (size_t k = numbered; k < keyed.size(); ++k)
                own[k] = std::move(notes[k - numbered]);
            return lines;
        }
        // Otherwise the lines are put in order where they lie, one cycle of the permutation at a time: place i
        // takes the line from place keyed[i].index. A place done is marked with index -1.
        for (size_t start = 0; start < keyed.size(); ++start) {
            if (keyed[start].index < 0 || keyed[start].index == qsizetype(start))
                continue;
            LinhaPos first = std::move(own[start]);
            size_t at = start;
            while (size_t(keyed[at].index) != start) {
                const size_t from = size_t(keyed[at].index);
                own[at] = std::move(own[from]);
                keyed[at].index = -1;
                at = from;
            }
            own[at] = std::move(first);
            keyed[at].index = -1;
        }
        return lines;
    }
    QList<LinhaPos> sorted;
    sorted.reserve(lines.size());
    for (const Keyed &k : keyed)
        sorted.append(lines.at(k.index));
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
    _AggLinha(QString referencia, QString descricao, Quantity quantidade, Money total, QStringView number)
        : referencia(std::move(referencia)), descricao(std::move(descricao)), quantidade(quantidade), total(total),
          number(number)
    {
    }

    QString referencia;
    QString descricao;
    Quantity quantidade;
    Money total;
    QStringView number; // as written and trimmed; empty for an unnumbered line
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

// The texts a detail row's text is made of (its description, reference and notes), told apart as texts.
struct DetailSource
{
    QString descricao;
    QString referencia;
    QString flavours;
};

struct SameDetailSource
{
    bool operator()(const DetailSource &a, const DetailSource &b) const
    {
        const SameText same;
        return same(a.descricao, b.descricao) && same(a.referencia, b.referencia) && same(a.flavours, b.flavours);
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
    std::vector<_AggLinha> &started = keptBuffer<_AggLinha>(size_t(lines.size()));
    const Emptied<_AggLinha> emptied{started};
    // The line started for each line number as written; the texts are those of `lines`, which outlive the grouping.
    // Sorted lines come with their numbers rising: a number past every one before it is new without looking it up,
    // and the index is made only when a number comes that is not.
    QHash<QStringView, size_t> byNumber;
    bool indexed = false;
    QStringView highest;
    // (Texts of one length compare by their UTF-16 units in order, as QStringView::compare does.)
    const auto isPastHighest = [&highest](QStringView n) {
        return n.size() != highest.size()
            ? n.size() > highest.size()
            : std::lexicographical_compare(highest.begin(), highest.end(), n.begin(), n.end());
    };
    const auto startedFor = [&](QStringView n) -> std::optional<size_t> {
        if (!indexed) {
            if (isPastHighest(n))
                return std::nullopt;
            byNumber.reserve(lines.size());
            for (size_t at = 0; at < started.size(); ++at)
                if (!started[at].number.isEmpty())
                    byNumber.insert(started[at].number, at);
            indexed = true;
        }
        const auto owner = byNumber.constFind(n);
        return owner == byNumber.constEnd() ? std::nullopt : std::optional<size_t>(*owner);
    };
    std::optional<size_t> last;

    RecentTexts<QString> notes;
    // The detail rows of a ticket repeat their texts (the same preparation note after many lines): each is made once.
    RecentResults<DetailSource, QString, 4, SameDetailSource> details;
    const auto detailOf = [&details](const LinhaPos &row) -> const QString & {
        return details.of({row.descricao(), row.referencia(), row.flavours()},
                          [&row](const DetailSource &) { return _cleanDetail(_linhaFlavorText(row)); });
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const LinhaPos &row = lines.at(i);
        if (i + prefetchAhead < lines.size()) {
            const LinhaPos &next = lines.at(i + prefetchAhead);
            prefetchText(next.numeroLinha());
            prefetchText(next.referencia());
            prefetchText(next.descricao());
        }
        const QStringView n = trimmedView(row.numeroLinha());
        const bool zeroValued = row.price().isZero() && row.lineTotal().isZero();

        if (!n.isEmpty()) {
            if (const std::optional<size_t> owner = startedFor(n)) {
                started[*owner].addDetail(detailOf(row));
                continue;
            }
        } else if (zeroValued && last) {
            started[*last].addDetail(detailOf(row));
            continue;
        }

        _AggLinha &line = started.emplace_back(ServerText::singleLine(row.referencia()),
                                               ServerText::singleLine(row.descricao()), row.quantity(),
                                               row.lineTotal(), n);
        line.addDetail(notes.of(row.flavours(), [](const QString &text) { return _cleanDetail(text); }));
        last = started.size() - 1;
        if (n.isEmpty())
            continue;
        if (indexed)
            byNumber.insert(n, *last);
        else
            highest = n;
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
