#pragma once

#include <QString>

struct PosCloseRequest;

// What a fiscal document type demands of the customer's tax id, and the entity code a ticket job carries. Codes
// are compared trimmed and in upper case. The close jobs ask these rules before anything is sent; the customer
// rules of the sale screens build on them.
namespace PosDocumentRules {

// Types that need the customer's tax id: FAC, FT, FR, RC, TC, FACREC, NC, DB, ND.
bool requiresTaxId(const QString &documentType);
// Whether the text is a real tax id: white space, ".", "-" and "/" removed, not empty and not a placeholder of
// the final consumer ("999999990", "PT999999990", ...).
bool hasTaxId(const QString &taxId);
// Whether a document of the type may be issued to a customer with this tax id.
bool canIssue(const QString &documentType, const QString &taxId);
// Credit and debit notes (NC, DB): the documents that must name the receipt they correct.
bool isCreditNote(const QString &documentType);
// Raises FormatException "CREDIT_NOTE_REFERENCE_REQUIRED" when a note's origin is not a receipt (VB, RC) or its
// series, number or reason is blank; other document types pass.
void requireCreditNoteReference(const PosCloseRequest &close);
// The ticket's entity code as the server jobs take it: trimmed, "-1" written as "0".
QString ticketEntity(const QString &entityCode);

} // namespace PosDocumentRules
