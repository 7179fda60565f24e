#pragma once

#include "classic_dialog_frame.h"
#include "entity_records.h"
#include "field_names.h"
#include "global_data.h"
#include "pos_text.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QLineEdit;
class QWidget;

// The customer of a classic ticket, apart from the workspace that holds it: the look-up of an entity by its
// tax id, the completion of an entity's e-mail from its full record, the check that the server's ticket carries
// the customer that was sent, and the tax-id dialog. The company country is given by the caller (the session's
// `pais` trimmed and upper case, "PT" when blank).
class ClassicTicketCustomer
{
public:
    // The element names an entity row gives each value under, in order of preference.
    static const QStringList &codeKeys();
    static const QStringList &nameKeys();
    static const QStringList &taxIdKeys();
    static const QStringList &emailKeys();

    // The first non-blank value (trimmed) among `keys`, in their order; "" when none.
    static QString firstValue(const EntityFields &fields, const QStringList &keys) { return firstField(fields, keys); }

    // The entity of the company's records that has this tax id (ReadEntity by the normalised number): the first
    // row whose normalised tax id is the same and whose name is not blank. None when there is none, when the
    // tax id is blank, and on any failure but an expired session, which goes on to the caller (the transport
    // has told the operator and returns to the login).
    static QCoro::Task<std::optional<PosEntitySearchResult>> findEntityByVat(GlobalData session, QString vat,
                                                                             QString country);
    // The entity with the e-mail of its full record (Entity.Read by its code), when the record has one;
    // otherwise, for an entity without a code, and on any failure but an expired session (as above), the entity
    // as given.
    static QCoro::Task<PosEntitySearchResult> loadEntityEmail(GlobalData session, PosEntitySearchResult entity);
    // Fails with a PosException when the ticket does not carry the entity code (compared trimmed, ignoring case)
    // or the tax id (compared normalised for the country) that were sent; an empty code or tax id is not checked.
    static void requireSelectedTicketIdentity(const QString &code, const QString &vat, const QString &ticketEntity,
                                              const QString &ticketVat, const QString &country);

    // Shows the tax-id dialog through the presenter, in the language of `text` and over `context` when one is
    // given, holding `vat`: the text typed, trimmed (possibly empty), or none when the operator cancels or
    // dismisses it.
    static QCoro::Task<std::optional<QString>> editVat(PosText text, QString vat, QWidget *context = nullptr);
};

// The tax-id dialog of the classic front: one field holding the customer's tax id, Cancel and Save.
class ClassicTaxIdDialog : public ClassicDialogFrame
{
    Q_OBJECT
public:
    ClassicTaxIdDialog(const PosText &text, const QString &vat, QWidget *parent = nullptr);

    // The value given when the dialog was saved (by its button or by Enter in the field); none otherwise.
    std::shared_ptr<std::optional<QString>> chosen() const { return _chosen; }
    QLineEdit *field() const { return _field; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _save();

    QLineEdit *_field;
    std::shared_ptr<std::optional<QString>> _chosen = std::make_shared<std::optional<QString>>();
};
