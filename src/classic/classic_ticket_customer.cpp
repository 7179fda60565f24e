/*
 * Finds a ticket's customer by tax id, completes the e-mail, checks the ticket against what was
 * sent, and asks the operator for a tax id. The two look-ups work alike: one service call, then a
 * walk over the reply's rows, with a std::exception logged and turned into the fallback, none or
 * the entity as given. The identity check throws instead, as its failure has to stop the close.
 * The dialog hands its text over through a shared optional, which editVat reads once the dialog
 * has ended.
 */
#include "classic_ticket_customer.h"

#include "app_context.h"
#include "classic_logging.h"
#include "entity_search_response.h"
#include "entity_tax_id_service.h"
#include "pos_error.h"
#include "pos_reply_refusal.h"
#include "pos_service.h"
#include "pos_sx_entity_service.h"
#include "pos_text.h"
#include "presenter.h"

#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int taxIdDialogWidth = 400;
} // namespace

const QStringList &ClassicTicketCustomer::codeKeys()
{
    static const QStringList keys{QStringLiteral("Entidade"), QStringLiteral("Entity"), QStringLiteral("Codigo"),
                                  QStringLiteral("Code")};
    return keys;
}

const QStringList &ClassicTicketCustomer::nameKeys()
{
    static const QStringList keys{QStringLiteral("Nome"), QStringLiteral("Name"), QStringLiteral("Descricao"),
                                  QStringLiteral("Description")};
    return keys;
}

const QStringList &ClassicTicketCustomer::taxIdKeys()
{
    // The order decides which value a row gives: with Contribuinte blank and NIF "501", the NIF is
    // taken.
    static const QStringList keys{QStringLiteral("Contribuinte"), QStringLiteral("VatNumber"), QStringLiteral("NIF"),
                                  QStringLiteral("Nif")};
    return keys;
}

const QStringList &ClassicTicketCustomer::emailKeys()
{
    static const QStringList keys{QStringLiteral("Email"),  QStringLiteral("E_mail"),
                                  QStringLiteral("E-mail"), QStringLiteral("Mail"),
                                  QStringLiteral("Correio_Electronico"), QStringLiteral("Correio_Eletronico")};
    return keys;
}

QCoro::Task<std::optional<PosEntitySearchResult>> ClassicTicketCustomer::findEntityByVat(GlobalData session,
                                                                                         QString vat, QString country)
{
    // The number searched for and each row's number go through the same normalisation, so
    // differences in writing that it removes cannot hide a match.
    const QString wanted = EntityTaxIdService::normalize(country, vat);
    // A blank number would list every entity and match the first one without a tax id.
    if (wanted.isEmpty())
        co_return std::nullopt;
    std::optional<QString> reply;
    try {
        auto search = PosService::searchEntities(session, wanted);
        reply = co_await search;
    } catch (const std::exception &error) {
        // Only a std::exception becomes "none" here; an exception of another type passes on to the
        // caller.
        qCDebug(lcClassic) << "entity search by tax id failed:" << errorText(error);
        co_return std::nullopt;
    }
    if (!reply || reply->trimmed().isEmpty())
        co_return std::nullopt;
    try {
        for (const PosSoapRow &fields : entitySearchRows(*reply, PosRowRules::FieldValues::firstFilled)) {
            // A row without a name is passed over even when its tax id matches, and the search
            // goes on.
            const QString name = firstField(fields, nameKeys());
            if (name.isEmpty())
                continue;
            const QString taxId = firstField(fields, taxIdKeys());
            if (EntityTaxIdService::normalize(country, taxId) != wanted)
                continue;
            // Keeps the tax id as the row writes it, not the normalised form.
            const PosEntitySearchResult found(firstField(fields, codeKeys()), name, taxId,
                                              firstField(fields, emailKeys()));
            co_return found;
        }
    } catch (const std::exception &error) {
        qCDebug(lcClassic) << "entity search reply not read:" << errorText(error);
    }
    co_return std::nullopt;
}

QCoro::Task<PosEntitySearchResult> ClassicTicketCustomer::loadEntityEmail(GlobalData session,
                                                                         PosEntitySearchResult entity)
{
    const PosEntitySearchResult given = entity;
    const QString code = given.code().trimmed();
    if (code.isEmpty())
        co_return given;
    std::optional<QString> reply;
    try {
        auto read = PosSxEntityService::readEntityDetail(session, code);
        reply = co_await read;
    } catch (const std::exception &error) {
        qCDebug(lcClassic) << "entity record not read:" << errorText(error);
        co_return given;
    }
    // An absent reply and one refused under the entityRecord rule both leave the entity as it
    // came.
    if (!reply || PosReplyRefusal::of(PosReplyRefusal::Rule::entityRecord, *reply))
        co_return given;
    try {
        for (const PosSoapRow &fields : entitySearchRows(*reply, PosRowRules::FieldValues::firstFilled)) {
            const QString email = firstField(fields, emailKeys());
            if (email.isEmpty())
                continue;
            // Only the e-mail comes from the record, replacing one the entity already had; code,
            // name and tax id stay as given even if the record differs.
            const PosEntitySearchResult completed(given.code(), given.name(), given.taxId(), email);
            co_return completed;
        }
    } catch (const std::exception &error) {
        qCDebug(lcClassic) << "entity record reply not read:" << errorText(error);
    }
    co_return given;
}

void ClassicTicketCustomer::requireSelectedTicketIdentity(const QString &code, const QString &vat,
                                                          const QString &ticketEntity, const QString &ticketVat,
                                                          const QString &country)
{
    // With " c12 " sent and "C12" on the ticket this passes. The code is tested before the tax id,
    // so when both differ the message names the entity.
    const QString sentCode = code.trimmed();
    if (!sentCode.isEmpty() && sentCode.compare(ticketEntity.trimmed(), Qt::CaseInsensitive) != 0)
        throw PosException(QStringLiteral("O servidor não confirmou a entidade no talão; o fecho foi impedido."));
    const QString sentVat = vat.trimmed();
    if (!sentVat.isEmpty()
        && EntityTaxIdService::normalize(country, ticketVat) != EntityTaxIdService::normalize(country, sentVat))
        throw PosException(QStringLiteral("O servidor não confirmou o NIF no talão; o fecho foi impedido."));
}

// --- tax-id dialog ----------------------------------------------------------------------------------------

ClassicTaxIdDialog::ClassicTaxIdDialog(const PosText &text, const QString &vat, QWidget *parent)
    : ClassicDialogFrame(text.ui(QStringLiteral("taxpayer")), parent)
{
    setObjectName(QStringLiteral("customer-vat-dialog"));
    setFixedWidth(taxIdDialogWidth);

    auto *layout = body();
    layout->addWidget(caption(QStringLiteral("customer-vat-label"), text.ui(QStringLiteral("taxId"))));
    _field = new QLineEdit(vat);
    _field->setObjectName(QStringLiteral("customer-vat"));
    _field->setAccessibleName(text.ui(QStringLiteral("taxId")));
    layout->addWidget(_field);
    layout->addSpacing(8);
    layout->addStretch(1);

    auto *cancel = addButton(QStringLiteral("customer-vat-cancel"), text.ui(QStringLiteral("cancel")),
                             QString::fromLatin1(plainSprite));
    // Rejecting leaves the shared value empty, which editVat reports as none.
    setButtonTap(cancel, [this] { reject(); }, QString::fromLatin1(plainSprite));
    auto *save = addButton(QStringLiteral("customer-vat-save"), text.ui(QStringLiteral("save")),
                           QString::fromLatin1(mainSprite));
    setButtonTap(save, [this] { _save(); }, QString::fromLatin1(mainSprite));

    // Enter and the Save button lead to the same slot, which keeps the first value if both arrive.
    connect(_field, &QLineEdit::returnPressed, this, &ClassicTaxIdDialog::_save);
    setFocusProxy(_field);
}

void ClassicTaxIdDialog::showEvent(QShowEvent *event)
{
    ClassicDialogFrame::showEvent(event);
    // The field takes the keyboard with the cursor after the tax id it holds, so that typing adds to it. Again
    // once the dialog is up: showing a dialog hands its focus widget a tab focus, which selects the whole text.
    const auto focus = [field = QPointer<QLineEdit>(_field)] {
        // The field may be gone when the delayed call runs; the QPointer is null then.
        if (!field)
            return;
        field->setFocus(Qt::OtherFocusReason);
        field->deselect();
        field->end(false);
    };
    focus();
    // A zero timer fires once control is back in the event loop; with the field as its context, it
    // is dropped if the field is destroyed first.
    QTimer::singleShot(0, _field, focus);
}

void ClassicTaxIdDialog::_save()
{
    if (_chosen->has_value())
        return; // already given (Enter and the button in one go)
    *_chosen = _field->text().trimmed();
    // Accepts only after the value is stored, since editVat reads it when the dialog's result
    // arrives. An empty field stores "", which counts as a value, so editVat returns "" rather
    // than none.
    accept();
}

QCoro::Task<std::optional<QString>> ClassicTicketCustomer::editVat(PosText text, QString vat, QWidget *context)
{
    Presenter *presenter = AppContext::instance().presenter;
    // Leaving before the dialog is created means there is none to delete.
    if (!presenter)
        co_return std::nullopt;
    auto *dialog = new ClassicTaxIdDialog(text, vat, context);
    // Taken before the wait: this shared pointer keeps the value alive even if the dialog is
    // deleted before the coroutine resumes.
    const auto chosen = dialog->chosen();
    auto shown = presenter->showDialog(dialog);
    const int code = co_await shown;
    if (code != QDialog::Accepted || !chosen->has_value())
        co_return std::nullopt;
    const QString value = **chosen;
    co_return value;
}
