#include "fuzz_entry_points.h"

#include "access_reply.h"
#include "classic_pos_repository.h"
#include "email_suggestions.h"
#include "entity_search_response.h"
#include "pos_command_service.h"
#include "pos_document_email_payload.h"
#include "pos_error.h"
#include "pos_fiscal_data.h"
#include "pos_iva_summary.h"
#include "pos_money.h"
#include "pos_number_rules.h"
#include "pos_numbers.h"
#include "pos_reply_fields.h"
#include "pos_report_content.h"
#include "pos_soap_rows.h"
#include "pos_temporary_service.h"
#include "pos_ticket.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace FuzzEntryPoints {
namespace {

// A broken invariant: said on stderr, then an abort, which the fuzzer and the test runner both report.
void require(bool holds, const char *what)
{
    if (holds)
        return;
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

QString text(QByteArrayView input)
{
    return QString::fromUtf8(input);
}

// Runs a reader; its refusal of the reply is an answer, not a fault.
template<typename Read>
void answered(Read read)
{
    try {
        read();
    } catch (const PosError &) {
    }
}

// What the server's amounts and quantities read as: finite and within the largest amount (said here again rather
// than asked of PosNumberRules, whose check is among what is under test).
bool isReadable(double value)
{
    return std::isfinite(value) && std::fabs(value) <= PosNumberRules::largestAmount;
}

// What a number is written as on screen and on paper: ASCII digits, a sign and a decimal comma, never "inf" or "nan".
bool isWrittenNumber(const QString &written)
{
    if (written.isEmpty())
        return false;
    for (const QChar c : written)
        if (!((c >= u'0' && c <= u'9') || c == u'-' || c == u','))
            return false;
    return true;
}

void requireWritable(double value)
{
    const Money money = Money::fromDouble(value);
    for (int decimals = 0; decimals <= 3; ++decimals)
        require(isWrittenNumber(money.fixed(decimals)), "Money::fixed wrote something else than a number");
    require(isWrittenNumber(money.text()), "Money::text wrote something else than a number");
    const Quantity quantity = Quantity::fromDouble(value);
    require(isWrittenNumber(quantity.displayText()), "Quantity::displayText wrote something else than a number");
    require(isWrittenNumber(quantity.partialText()), "Quantity::partialText wrote something else than a number");
}

void soapRows(QByteArrayView input)
{
    answered([&] {
        const QList<PosSoapRow> rows = readPosSoapRows(text(input));
        for (const auto &row : rows)
            require(!row.isEmpty(), "readPosSoapRows gave an empty row");
        // The ticket of those rows, under each reading of its lines.
        for (const LinhaPosReading reading : {LinhaPosReading::openTicket, LinhaPosReading::document}) {
            const PosTicket ticket = PosTicket::read(std::nullopt, rows, reading);
            require(ticket.lines.size() <= rows.size(), "PosTicket read more lines than rows");
            require(PosTicket::readLines(rows, reading) == ticket.lines, "the lines alone are not the ticket's");
            for (const LinhaPos &line : ticket.lines)
                require(isReadable(line.lineTotal().toDouble()) && isReadable(line.quantity().toDouble()),
                        "a ticket line read an unreadable amount");
        }
    });
}

// The reader under the ticket rules, as the classic front reads tickets with it: rows of fields, never an empty
// one, and a ticket of no more lines than rows.
void ticketRows(QByteArrayView input)
{
    answered([&] {
        const QList<PosSoapRow> rows = readPosSoapRows(text(input), PosRowRules::ticketRows());
        for (const auto &row : rows) {
            require(!row.isEmpty(), "the ticket rows held an empty row");
            for (const auto &[name, value] : row.entries())
                require(!name.startsWith(u"XML_"), "a ticket row kept an XML_ field");
        }
        const PosTicket ticket = PosTicket::read(std::nullopt, rows);
        require(ticket.lines.size() <= rows.size(), "PosTicket read more lines than rows");
    });
}

void replyFields(QByteArrayView input)
{
    answered([&] {
        const auto fields = PosReplyFields::parse(text(input));
        for (const auto &[name, value] : fields.entries()) {
            require(fields.value(name) == value, "PosReplyFields looks a name up to another value");
            PosReplyFields::isZeroLike(value);
        }
    });
}

void fiscal(QByteArrayView input)
{
    answered([&] {
        const PosFiscalData data = PosFiscalParser::parse(text(input));
        PosFiscalParser::customerNameFromFields(data.fields());
        PosFiscalParser::customerVatFromFields(data.fields());
        data.hasFiscalIdentity();
    });
}

void classicRows(QByteArrayView input)
{
    const QString reply = text(input);
    answered([&] { ClassicPosRepository::parseLayout(reply); });
    answered([&] { ClassicPosRepository::requireNoFault(reply); });
    answered([&] {
        const auto rows = ClassicPosRepository::rows(reply);
        for (const auto &row : rows)
            for (const auto &[name, value] : row.entries())
                require(isReadable(ClassicPosRepository::number(value)),
                        "ClassicPosRepository::number gave an unreadable value");
        ClassicPosRepository::openTicket(rows, QStringLiteral("1"), QStringLiteral("TL"));
        ClassicPosRepository::joinTableCandidates(rows, QStringLiteral("TL"), QStringLiteral("1"));
    });
}

void entities(QByteArrayView input)
{
    answered([&] {
        const QString reply = text(input);
        const auto rows = entitySearchRows(reply);
        QList<EntityFields> fields;
        for (const PosSoapRow &row : rows)
            fields.append(entityRowFields(row));
        // The field rules change which text a row keeps, never which rows there are.
        require(entitySearchRows(reply, PosRowRules::FieldValues::firstFilled).size() == rows.size()
                    && entitySearchRows(reply, PosRowRules::FieldValues::joined).size() == rows.size(),
                "the entity rows differ in number between field rules");
        require(sortEntityRowsDescending(fields).size() == fields.size(), "the entity sort lost or added rows");
    });
}

// The tax summary: rows, or a refusal.
void taxSummary(QByteArrayView input)
{
    const QString reply = text(input);
    answered([&] {
        for (const auto &row : PosIvaParser::parse(reply))
            row.toString();
    });
}

void email(QByteArrayView input)
{
    const QString reply = text(input);
    answered([&] {
        for (const auto &address : PosEmailSuggestionService::emailsFromXmlResponse(reply))
            require(PosEmailSuggestionService::isValidEmailAddress(address), "a suggested address is not valid");
    });
    answered([&] {
        const auto payload = PosDocumentEmailPayload::fromSoapResponse(reply);
        payload.subject();
        payload.xmlFileName();
    });
}

// A server report as the reports screen reads it: rows of fields, never an empty one, counted alike whether they are
// kept or not, and each column's value read from them.
void reportRows(QByteArrayView input)
{
    answered([&] {
        const QString reply = text(input);
        const QList<PosReportRow> rows = _parseRows(reply);
        const _ReportRows shown = _parseRows(reply, maxShownReportRows);
        require(shown.count == rows.size(), "a report counted other rows than it read");
        require(shown.rows == (rows.size() > maxShownReportRows ? QList<PosReportRow>() : rows),
                "a report kept other rows under its limit");
        for (const PosReportRow &row : rows) {
            require(!row.values.isEmpty(), "a report row held no field");
            for (const QStringList *tags : {&ReportTags::printDocument, &ReportTags::printPayment, &ReportTags::total})
                require(_reportValue(row, *tags) == _clean(_reportValue(row, *tags)), "a report value was not cleaned");
        }
    });
}

// The comanda's confirmation, as the service reads a reply to a registration it sent.
void commandReply(QByteArrayView input)
{
    answered([&] {
        const PosCommandRegistration registration = PosCommandService::parseResponse(
            text(input), QStringLiteral("C1"), QStringLiteral("12"), QStringLiteral("Register"));
        require(registration.name() == registration.name().trimmed() && registration.phone() == registration.phone().trimmed(),
                "the confirmation kept white space around a field");
    });
}

// The temporary entry's confirmation, as the service reads a reply to a request it sent.
void entryReply(QByteArrayView input)
{
    answered([&] {
        const PosTemporaryResult result = PosTemporaryService::parseResponse(
            text(input), QStringLiteral("C1"), QStringLiteral("7"), QStringLiteral("Insert"));
        require(result.operation() == u"Insert", "the confirmation names another operation");
        const auto lines = result.lines();
        require(lines.size() == result.rows().size(), "the entry's lines and rows differ in number");
        for (const LinhaPos &line : lines)
            require(!line.referencia().isEmpty() && !line.numeroLinhaDocumento().isEmpty(),
                    "a confirmed line lacks its reference or document line number");
    });
}

void accessReply(QByteArrayView input)
{
    answered([&] { AccessReply::read(text(input), std::nullopt); });
}

void numbers(QByteArrayView input)
{
    const QString number = text(input);
    if (const auto value = PosNumbers::readDecimal(number))
        require(isReadable(*value), "readDecimal gave an unreadable value");
    if (const auto amount = Money::read(number))
        require(isReadable(amount->toDouble()), "Money::read gave an unreadable value");
    const double money = Money::parse(number).toDouble();
    require(isReadable(money), "Money::parse gave an unreadable value");
    requireWritable(money);
    const double classic = ClassicPosRepository::number(number);
    require(isReadable(classic), "ClassicPosRepository::number gave an unreadable value");
    requireWritable(classic);

    // Any double at all, infinities, NaN and the largest included, is written as a number.
    if (input.size() >= qsizetype(sizeof(double))) {
        double any = 0;
        std::memcpy(&any, input.data(), sizeof any);
        requireWritable(any);
    }

    answered([&] {
        const QString table = PosNumberRules::normalizeTable(number);
        require(!table.isEmpty() && table.size() <= 6, "normalizeTable gave more than six digits");
    });
    if (const auto id = PosNumberRules::normalizeInternalId(number))
        require(!id->isEmpty() && !id->startsWith(u'0'), "normalizeInternalId kept a leading zero");
    PosNumberRules::readWholeNumber(number);
}

} // namespace

const QList<EntryPoint> &all()
{
    static const QList<EntryPoint> entryPoints{
        {QStringLiteral("soap_rows"), soapRows},
        {QStringLiteral("ticket_rows"), ticketRows},
        {QStringLiteral("reply_fields"), replyFields},
        {QStringLiteral("fiscal"), fiscal},
        {QStringLiteral("classic_rows"), classicRows},
        {QStringLiteral("entities"), entities},
        {QStringLiteral("tax_summary"), taxSummary},
        {QStringLiteral("email"), email},
        {QStringLiteral("report_rows"), reportRows},
        {QStringLiteral("access_reply"), accessReply},
        {QStringLiteral("command_reply"), commandReply},
        {QStringLiteral("entry_reply"), entryReply},
        {QStringLiteral("numbers"), numbers},
    };
    return entryPoints;
}

const EntryPoint *find(const QString &name)
{
    for (const auto &entryPoint : all())
        if (entryPoint.name == name)
            return &entryPoint;
    return nullptr;
}

} // namespace FuzzEntryPoints
