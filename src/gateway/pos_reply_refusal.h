#pragma once

#include "pos_error.h"

#include <QString>

#include <optional>

// A server's no, read from the reply it answered with: what kind of no, and the server's own reason when the
// reply gives one.
struct PosRefusal
{
    PosFailure failure = PosFailure::refused;
    // The Error, Erro, Message or Mensagem beside a status that refuses, or the rest of a result text that
    // refuses, simplified; under the ticket-edit rule the parser's description of a reply that is not XML; ""
    // when the rule reads no reason or the server gave none.
    QString reason;

    bool operator==(const PosRefusal &) const = default;
};

// The one reader of the words by which the server refuses what it was asked. The reply of each operation is
// read by the rule of that operation: the rules differ in what they count, and none is used for another's
// replies. No rule sees an absent reply; every caller fails on that with its own text.
class PosReplyRefusal
{
public:
    enum class Rule {
        // POS.Close and POS.PartialClose: "fault", "error", "erro_" or "exception" anywhere, in any case.
        ticketClose,
        // Pos.Vat, POS.Payment.Clear and POS.Payment.Add: "nok", "fault", "error" or "exception" anywhere, in
        // any case, refuses; else the reply is accepted when it holds ">ok<", "&gt;ok&lt;", "<mobresponse" or
        // "&lt;mobresponse", or "ok" as a whole word (no ASCII letter, digit or underscore on either side), and
        // is unconfirmed otherwise.
        jobAcceptance,
        // The ticket edits (line changes, commands, the ticket's customer, the join of tables): a Fault element,
        // or a Status element whose trimmed text is ERROR, ERRO or FAIL in any case, anywhere, also in the XML
        // the reply carries as text (down to six levels). A blank reply is no reply; a reply that is not XML is
        // malformed (a nested text that is not XML holds no refusal).
        ticketEdit,
        // The seller's jobs: a write refused by its status (as writeStatus, with its reason), or "<soap:fault",
        // "<faultstring>", "exception" or "<error>" anywhere, in any case.
        sellerJob,
        // SaveStock: a write refused by its status (as writeStatus, with its reason), or "<soap:fault",
        // "<faultstring>" or "exception" anywhere, in any case.
        stockSend,
        // The entity record read for the ticket's customer: "<fault", "exception" or "sqlexception" anywhere,
        // in any case.
        entityRecord,
        // The customer search: "<fault", "<soap:fault", "exception" or "too many arguments" anywhere, in any
        // case.
        entitySearch,
        // A write the server refused though it answered: NOK, ERRO, ERROR or FAIL in its Status (or Resultado),
        // or as the job's result text itself ("ERRO: artigo bloqueado"). Only those places count; the values of
        // the rows do not, and a reply that is not XML refuses nothing here.
        writeStatus,
    };

    // The refusal in the reply under the rule; none when the rule accepts the reply.
    static std::optional<PosRefusal> of(Rule rule, const QString &reply);
    // A status or result text that refuses under writeStatus: NOK, ERRO, ERROR or FAIL, alone or followed by
    // anything but a letter or a digit (ERRO_TALAO, "NOK - sem stock"), in any case.
    static bool isRefusing(const QString &status);
};
