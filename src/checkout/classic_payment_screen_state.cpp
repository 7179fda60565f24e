/*
 * Keeps the editable data of a payment and the rules for closing it. start() copies the inputs
 * into the fields and begins three look-ups; keypad, tender, type, customer, discount, join and
 * partial actions then change those fields and call _changed(), which signals the view. Amounts
 * are not stored but worked out on demand from currentTotal, partialLines, paymentParts and
 * amountText, so these four must stay consistent with each other. Work that waits for a reply
 * tests that the object still exists and is shown before it writes to its fields. finish()
 * validates the tax id first, then the customer, credit note, payment and series, and passes the
 * built request to onFinished.
 */
#include "classic_payment_screen_state.h"

#include "app_context.h"
#include "checkout_logging.h"
#include "classic_join_tables_dialog.h"
#include "classic_completion.h"
#include "customer_document_policy.h"
#include "entity_tax_id_service.h"
#include "field_names.h"
#include "navigator.h"
#include "pos_error.h"
#include "pos_numbers.h"
#include "pos_partial_close_screen.h"
#include "pos_service.h"
#include "pos_sx_entity_service.h"
#include "presenter.h"
#include "xml_tree.h"

#include <QDialog>
#include <QPointer>

#include <algorithm>

namespace {

// Lower case, because the names compared with it are lowered first.
const QString consumidorFinal = QStringLiteral("consumidor final");
const QString finalConsumerEntity = QStringLiteral("99999990");
// Compared with the normalized tax id, not with the text as typed.
const QStringList finalConsumerTaxIds{QStringLiteral("99999990"), QStringLiteral("999999990"),
                                      QStringLiteral("999999999")};

// The customer the workspace handed over stands for nobody: no code, a code below 1, or the final consumer's
// record under its own name.
bool isFinalConsumer(const ClassicPaymentInputs &in)
{
    const QString code = in.entityCode.trimmed();
    if (code.isEmpty())
        return true;
    // A code that is not a number leaves ok false and falls through to the last test. Code "0"
    // stands for nobody whatever the name.
    bool ok = false;
    const qlonglong number = code.toLongLong(&ok);
    if (ok && number < 1)
        return true;
    // Both halves must match: code "99999990" under "Consumidor Final" is the final consumer, but
    // the same code under another name is treated as a real customer.
    return code == finalConsumerEntity && in.customerName.trimmed().toLower() == consumidorFinal;
}

QString firstValue(const _ClassicPaymentScreenState::LookupRow &row, const QStringList &names)
{
    return firstField(row, names, {.skipBlank = false});
}

// The look-ups' rows: the Table and Empresa elements with child elements (each child a field, a repeated name taking
// its later text) of the first document that has any, the reply or XML carried as text in its leaves, down to
// maxLookupDepth levels; a text that does not read gives none.
const PosRowRules &lookupRules()
{
    // Built once on first use and shared by all later reads.
    static const PosRowRules rules = [] {
        PosRowRules r = PosRowRules::companyDocuments();
        r.rowElements = PosRowRules::RowElements::named;
        r.rowNames = {QStringLiteral("Table"), QStringLiteral("Empresa")};
        r.namedNeedsLeaf = false;
        r.carriers = PosRowRules::Carriers::markupLeaf;
        r.levels = _ClassicPaymentScreenState::maxLookupDepth;
        r.blankIsNothing = true;
        r.failures = PosRowRules::Failures::none;
        return r;
    }();
    return rules;
}

// The percent or amount input read as a number: "," taken as the decimal point; none when it does not read.
std::optional<double> discountNumber(const QString &text)
{
    // Works on a copy because QString::replace changes its string in place; "12,5" is read as
    // "12.5".
    return PosNumbers::readDecimal(QString(text).replace(u',', u'.').trimmed());
}

// Takes its arguments by value, so they live in the coroutine for as long as the picking lasts.
QCoro::Task<std::optional<QList<PosPartialCloseLine>>> pickOnNavigator(QString reference, QList<LinhaPos> lines)
{
    auto picking = PosPartialCloseScreen::open(AppContext::instance().navigator, std::move(reference), std::move(lines));
    co_return co_await picking;
}

QCoro::Task<std::optional<QStringList>> chooseInDialog(ClassicPosRepository::Rows candidates)
{
    Presenter *presenter = AppContext::instance().presenter;
    if (!presenter)
        co_return std::nullopt;
    auto *dialog = new _ClassicJoinTablesDialog(std::move(candidates));
    // The ticked tables are copied out at the moment of acceptance, so the result can be returned
    // without touching the dialog after the wait.
    const auto ticked = std::make_shared<QStringList>();
    QObject::connect(dialog, &QDialog::accepted, [dialog, ticked] { *ticked = dialog->selection(); });
    auto shown = presenter->showDialog(dialog);
    const int code = co_await shown;
    // Any other way of leaving the dialog gives none, as does a missing presenter. Accepting with
    // nothing ticked gives an empty list instead; joinTables() treats both as no join.
    if (code != QDialog::Accepted)
        co_return std::nullopt;
    co_return *ticked;
}

// A tender carries the amount the close sends for it: whole cents.
ClassicPaymentTender tender(const QString &code, const QString &label, Money amount)
{
    return {code, label, Money::fromCents(amount.cents())};
}

// An exact comparison: the type must already be trimmed and in upper case.
bool isNoPayment(const QString &type)
{
    return type == _ClassicPaymentScreenState::deliveryNote || type == _ClassicPaymentScreenState::tablePreview;
}

} // namespace

// Only stores its arguments and the default picker and chooser; no look-up runs before start().
_ClassicPaymentScreenState::_ClassicPaymentScreenState(ClassicPaymentInputs widget, PosText text, QObject *parent)
    : QObject(parent), _widget(std::move(widget)), _partialPicker(&pickOnNavigator), _joinChooser(&chooseInDialog),
      _text(std::move(text))
{
}

void _ClassicPaymentScreenState::start()
{
    const ClassicPaymentInputs &in = _widget;
    currentTotal = in.total;
    currentLines = in.lines;
    documentType = in.defaultDocumentType.trimmed().toUpper();
    originalDocType.clear();

    const bool finalConsumer = isFinalConsumer(in);
    const bool namedFinalConsumer = in.customerName.trimmed().toLower() == consumidorFinal;
    if (in.hasEntity && !finalConsumer) {
        customer = PosEntitySearchResult(in.entityCode, in.customerName, in.taxId, in.email);
        // The handed-over tax id counts as checked, so finish() does not search for it again
        // unless the text changes.
        validatedTaxId = in.taxId.trimmed();
    }
    // The tax id is blanked only when the final consumer also carries that name. In the other
    // cases without a customer it is shown but not marked as checked, so it goes through
    // validation later.
    taxIdController = finalConsumer && namedFinalConsumer ? QString() : in.taxId;
    nameController = customer ? customer->name() : namedFinalConsumer ? QString() : in.customerName;
    emailController = customer ? customer->email() : in.email;
    seller = in.defaultSeller.trimmed();
    warehouse = in.defaultWarehouse.trimmed();
    amountText = in.total.text();
    // The total is only a proposal: the first digit pressed replaces it instead of being appended.
    replaceAmount = true;
    _changed();

    // The three look-ups are started without waiting for them. Their replies can arrive in any
    // order, so none of them may rely on the result of another.
    _loadSellers();
    _loadWarehouses();
    _loadSeries();
}

void _ClassicPaymentScreenState::_changed()
{
    // No signal goes out while _shown is false. The coroutines test the same flag after their
    // waits.
    if (_shown)
        emit changed();
}

void _ClassicPaymentScreenState::_snack(const QString &message) const
{
    if (auto *presenter = AppContext::instance().presenter)
        presenter->snack(message);
}

// ---- Amounts.

Money _ClassicPaymentScreenState::payableTotal() const
{
    // Without a partial selection the whole ticket is due.
    if (partialLines.isEmpty())
        return currentTotal;
    // Each chosen line counts with its share of the line total as the issued document prints it.
    Money sum;
    for (const PosPartialCloseLine &line : partialLines)
        sum += Money::parse(line.toLinhaPos().valorLinhaTotal());
    return sum;
}

// Counts stored tenders only; the amount still in the display is added by the callers that need
// it.
Money _ClassicPaymentScreenState::paymentPartsTotal() const
{
    Money sum;
    for (const ClassicPaymentTender &part : paymentParts)
        sum += part.amount;
    return sum;
}

Money _ClassicPaymentScreenState::typedAmount() const
{
    return Money::parse(amountText);
}

// What is left after the stored tenders, ignoring the display, kept between 0 and the payable
// total. With 50 payable, tenders of 20 leave 30, and tenders of 60 would give -10, which becomes
// 0.
Money _ClassicPaymentScreenState::openAmount() const
{
    // With a payable total below 0 the range is empty; the open amount is then 0.
    return std::max(Money(), std::min(payableTotal() - paymentPartsTotal(), payableTotal()));
}

// Like openAmount(), but the displayed amount is taken off too: 50 payable, 20 in tenders and 10
// typed leave 20.
Money _ClassicPaymentScreenState::remainingAmount() const
{
    const Money payable = payableTotal();
    return std::max(Money(), std::min(payable - paymentPartsTotal() - typedAmount(), payable));
}

Money _ClassicPaymentScreenState::dueAmount() const
{
    // An untouched proposal must not count as paid. With 50 payable and 50 proposed, 50 is still
    // due; once the operator types 2, the amount due becomes 48.
    if (replaceAmount)
        return openAmount();
    return remainingAmount();
}

// ---- Amount keypad and tenders.

void _ClassicPaymentScreenState::press(const QString &key)
{
    if (key == u"C") {
        // Clearing also ends the proposal. With no tenders stored, _payment() reads the empty text
        // as paying the whole payable total.
        amountText.clear();
        replaceAmount = false;
    } else if (key == u",") {
        if (replaceAmount) {
            // A comma typed over a proposal, or into an empty display, starts a new amount at
            // "0,". A second comma is ignored and causes no redraw.
            amountText = QStringLiteral("0,");
            replaceAmount = false;
        } else if (!amountText.contains(u',')) {
            amountText = amountText.isEmpty() ? QStringLiteral("0,") : amountText + u',';
        } else {
            return;
        }
    } else if (key.size() == 1 && key.at(0).isDigit() && key.at(0).unicode() < 128) {
        // QChar::isDigit accepts digits of other scripts as well, so the bound of 128 in the test
        // keeps the text to ASCII digits.
        if (replaceAmount) {
            amountText = key;
            replaceAmount = false;
        } else {
            const qsizetype comma = amountText.lastIndexOf(u',');
            // Counts the digits after the comma: "12,3" has 4 characters with the comma at index
            // 2, so 4 - 2 - 1 = 1 decimal. Without a comma only the total length limits the text.
            const bool decimalsFull = comma >= 0 && amountText.size() - comma - 1 >= maxAmountDecimals;
            if (amountText.size() >= maxAmountLength || decimalsFull)
                return;
            amountText += key;
        }
    } else {
        return;
    }
    _changed();
}

void _ClassicPaymentScreenState::selectPayment(const QString &code)
{
    if (code == paymentCode)
        return;
    paymentCode = code;
    // Picking a tender while a type without payment is active returns to the default document type
    // and proposes the payable total. The series list belonged to the previous type, so it is
    // emptied before the new look-up.
    if (_isNoPaymentDocument()) {
        documentType = _widget.defaultDocumentType.trimmed().toUpper();
        amountText = payableTotal().text();
        replaceAmount = true;
        seriesOptions.clear();
        seriesController = defaultSeries;
    }
    _changed();
    // Runs even when the type did not change. Until the reply arrives loadingSeries is set, and
    // finish() refuses to close.
    _loadSeries();
}

QString _ClassicPaymentScreenState::paymentLabel(const QString &code) const
{
    const QString c = code.trimmed().toUpper();
    if (c == u"N")
        return _text.ui(QStringLiteral("cash"));
    if (c == u"M")
        return _text.ui(QStringLiteral("multibanco"));
    if (c == u"V")
        return _text.ui(QStringLiteral("visa"));
    if (c == u"C")
        return _text.ui(QStringLiteral("cheque"));
    if (c.isEmpty())
        return _text.ui(QStringLiteral("payment"));
    // A code without a wording of its own is shown as it is, trimmed and in upper case.
    return c;
}

void _ClassicPaymentScreenState::addPaymentPart()
{
    const Money amount = typedAmount();
    if (!amount.isPositive()) {
        _snack(_text.ui(QStringLiteral("paymentValueRequired")));
        return;
    }
    // An amount above what is open is not stored as a tender. An overpayment stays in the display,
    // where changeAmount() counts it.
    if (amount > openAmount() + tolerance) {
        _snack(_text.ui(QStringLiteral("paymentValueTooHigh")));
        return;
    }
    paymentParts << tender(paymentCode, paymentLabel(paymentCode), amount);
    // Worked out after the tender is stored, so the rest is proposed: with 50 payable and 20
    // typed, the tender holds 20 and the display shows 30.
    amountText = openAmount().text();
    replaceAmount = true;
    _changed();
}

void _ClassicPaymentScreenState::removePaymentPart(int index)
{
    // An index outside the list is ignored. A valid removal leaves the displayed amount as it is.
    if (index < 0 || index >= paymentParts.size())
        return;
    paymentParts.removeAt(index);
    _changed();
}

// ---- Document type and series.

bool _ClassicPaymentScreenState::_isCreditNote() const
{
    // For these two types finish() also demands the credited document and a reason.
    const QString type = documentType.trimmed().toUpper();
    return type == u"NC" || type == u"DB";
}

bool _ClassicPaymentScreenState::_isNoPaymentDocument() const
{
    return isNoPayment(documentType.trimmed().toUpper());
}

void _ClassicPaymentScreenState::selectDocumentType(const QString &code)
{
    documentType = code.trimmed().toUpper();
    seriesOptions.clear();
    seriesController = defaultSeries;
    // A type without payment drops the tenders, resets the payment code and shows zero. Any other
    // type keeps the tenders and proposes what they leave open, which is why the amount is set
    // after the list is settled.
    if (_isNoPaymentDocument()) {
        paymentCode = QStringLiteral("N");
        paymentParts.clear();
        amountText = Money().text();
    } else {
        amountText = openAmount().text();
    }
    replaceAmount = true;
    _changed();
    _loadSeries();
}

QCoro::Task<void> _ClassicPaymentScreenState::_loadSeries()
{
    // The pointer turns null if the object is destroyed during the wait; it must be tested before
    // any member is used again.
    QPointer<_ClassicPaymentScreenState> alive(this);
    const QString type = documentType;
    // Each look-up takes the next number, and only the holder of the latest one may change the
    // series. If request 2 starts while request 1 is waiting, reply 1 finds 1 != 2 and is dropped.
    const int request = ++seriesRequest;
    loadingSeries = true;
    _changed();

    const GlobalData data = _widget.data;
    std::optional<QString> reply;
    bool failed = false;
    try {
        auto lookup = PosSxEntityService::readLookup(QStringLiteral("Lookup.DocumentSeries"), data, {.query = type});
        reply = co_await lookup;
    } catch (const std::exception &error) {
        qCDebug(lcCheckout) << "series look-up failed:" << errorText(error);
        failed = true;
    }
    if (!alive || !_shown)
        co_return;
    if (failed) {
        // A failed older look-up must leave the flag alone, because the newer one is still
        // loading. The options and the current series stay as they were.
        if (request == seriesRequest) {
            loadingSeries = false;
            _changed();
        }
        co_return;
    }
    if (request != seriesRequest || documentType != type) {
        qCDebug(lcCheckout) << "series reply of an older look-up dropped";
        co_return; // the newest look-up decides
    }
    QStringList options;
    for (const LookupRow &row : _lookupRows(reply)) {
        // A "Serie" field that is present decides even when blank; "Codigo" is read only when
        // "Serie" is absent. Blank values and repeats are skipped.
        const QString value = row.contains(QStringLiteral("Serie")) ? row.value(QStringLiteral("Serie")).trimmed()
                                                                   : firstValue(row, {"Codigo"});
        if (!value.isEmpty() && !options.contains(value))
            options << value;
    }
    // finish() accepts only a series from this list, so types without payment get the default one
    // when the reply offers none. For other types an empty list blocks the close.
    if (options.isEmpty() && isNoPayment(type))
        options << defaultSeries;
    loadingSeries = false;
    seriesOptions = options;
    // A series that is still offered is kept; otherwise the first option takes its place.
    if (!options.isEmpty() && !options.contains(seriesController.trimmed()))
        seriesController = options.first();
    _changed();
}

QCoro::Task<void> _ClassicPaymentScreenState::_loadWarehouses()
{
    QPointer<_ClassicPaymentScreenState> alive(this);
    const GlobalData data = _widget.data;
    std::optional<QString> reply;
    try {
        auto lookup = PosSxEntityService::readLookup(QStringLiteral("Lookup.Warehouse"), data);
        reply = co_await lookup;
    } catch (const std::exception &error) {
        qCDebug(lcCheckout) << "warehouse look-up failed:" << errorText(error);
        // A failed look-up keeps the preset warehouse and the list as they were.
        co_return;
    }
    if (!alive || !_shown)
        co_return;
    OrderedMap<QString> map;
    for (const LookupRow &row : _lookupRows(reply)) {
        const QString code = row.contains(QStringLiteral("Codigo")) ? row.value(QStringLiteral("Codigo")).trimmed()
                                                                   : firstValue(row, {"Armazem"});
        if (code.isEmpty())
            continue;
        const QString description = row.value(QStringLiteral("Descricao")).trimmed();
        // A warehouse without a description is listed under its code.
        map.insert(code, description.isEmpty() ? code : description);
    }
    warehouses = map;
    // After a successful reply, a warehouse that is not listed is cleared, even when the reply
    // lists none at all. _loadSellers() differs here: an empty list leaves the seller alone.
    if (!warehouses.contains(warehouse))
        warehouse.clear();
    _changed();
}

QCoro::Task<void> _ClassicPaymentScreenState::_loadSellers()
{
    QPointer<_ClassicPaymentScreenState> alive(this);
    const GlobalData data = _widget.data;
    std::optional<QString> reply;
    try {
        auto lookup = PosSxEntityService::readLookup(QStringLiteral("Soap_Sx.Ver_Vendedores"), data);
        reply = co_await lookup;
    } catch (const std::exception &error) {
        qCDebug(lcCheckout) << "seller look-up failed:" << errorText(error);
        co_return;
    }
    if (!alive || !_shown)
        co_return;
    QStringList list;
    for (const LookupRow &row : _lookupRows(reply)) {
        const QString value = firstValue(row, {"Valor", "Utilizador", "Codigo"});
        if (!value.isEmpty() && !list.contains(value))
            list << value;
    }
    // Ordered by character code, so upper case letters sort before lower case ones.
    std::sort(list.begin(), list.end());
    qCDebug(lcCheckout) << "sellers loaded:" << list.size();
    sellers = list;
    // The preset seller is dropped only when there are sellers to choose from and it is not among
    // them.
    if (!sellers.isEmpty() && !sellers.contains(seller))
        seller.clear();
    _changed();
}

QList<_ClassicPaymentScreenState::LookupRow> _ClassicPaymentScreenState::_lookupRows(const std::optional<QString> &reply)
{
    // A missing or blank reply gives no rows, which callers cannot tell apart from a reply without
    // matching elements.
    if (!reply || reply->trimmed().isEmpty())
        return {};
    return readPosSoapRows(*reply, lookupRules());
}

void _ClassicPaymentScreenState::setSeries(const QString &text)
{
    // Sends no signal, unlike the seller and warehouse setters.
    seriesController = text;
}

void _ClassicPaymentScreenState::setSeller(const QString &value)
{
    seller = value;
    _changed();
}

void _ClassicPaymentScreenState::setWarehouse(const QString &code)
{
    warehouse = code;
    _changed();
}

void _ClassicPaymentScreenState::setOriginalDocType(const QString &code)
{
    // An empty choice becomes "VB", one of the two values finish() accepts. start() leaves the
    // field empty, so a credit note cannot be closed until this setter has run.
    originalDocType = code.isEmpty() ? QStringLiteral("VB") : code;
    _changed();
}

// ---- Customer.

bool _ClassicPaymentScreenState::showCustomerEmail() const
{
    return customer && !customer->email().trimmed().isEmpty();
}

int _ClassicPaymentScreenState::customerOffset() const
{
    if (!customer)
        return 60;
    return showCustomerEmail() ? 29 : 0;
}

void _ClassicPaymentScreenState::_onTaxIdChanged(const QString &text)
{
    taxIdController = text;
    const QString t = text.trimmed();
    const QString country = _widget.country;
    // Normalized forms are compared, so another spelling of the same tax id keeps the customer. A
    // different one drops the customer along with the name and email.
    if (customer
        && EntityTaxIdService::normalize(country, t)
               != EntityTaxIdService::normalize(country, customer->taxId().trimmed())) {
        customer.reset();
        nameController.clear();
        emailController.clear();
    }
    // Compared as typed, not normalized: even a mere change of spelling has to be validated again.
    if (validatedTaxId != t)
        validatedTaxId.clear();
    _changed();
}

void _ClassicPaymentScreenState::taxIdFocusLost()
{
    // Started without waiting. If the close key is pressed meanwhile, finish() either stops on
    // validatingTaxId or joins this same validation.
    _validateCustomerVat();
}

QCoro::Task<bool> _ClassicPaymentScreenState::_validateCustomerVat()
{
    // One validation serves all callers: a second one waits for the first and returns its result
    // instead of searching again. The local shared pointer keeps that result alive even if the
    // object is destroyed meanwhile.
    if (const std::shared_ptr<TaxIdValidation> running = _taxIdValidation) {
        co_await *running->done;
        co_return running->result;
    }
    const QString t = taxIdController.trimmed();
    // An empty tax id passes; whether the document needs one is decided in finish().
    if (t.isEmpty() || t == validatedTaxId)
        co_return true;

    QPointer<_ClassicPaymentScreenState> alive(this);
    const auto validation = std::make_shared<TaxIdValidation>();
    validation->done = ClassicCompletion::make();
    _taxIdValidation = validation;
    auto perform = _performCustomerVatValidation(t);
    validation->result = co_await perform;
    // The entry is removed before the waiters are released, so a waiter that validates again
    // starts afresh. The object may be gone by now, hence the test before the member is read.
    if (alive && _taxIdValidation == validation)
        _taxIdValidation.reset();
    // Called even when the object no longer exists, otherwise the waiters would hang. The result
    // has to be stored before this.
    validation->done->finish();
    co_return validation->result;
}

QCoro::Task<bool> _ClassicPaymentScreenState::_performCustomerVatValidation(QString taxId)
{
    const QString country = _widget.country;
    // The final consumer's ids are accepted without a search and drop any customer; the name and
    // email texts stay.
    if (finalConsumerTaxIds.contains(EntityTaxIdService::normalize(country, taxId))) {
        customer.reset();
        validatedTaxId = taxId;
        _changed();
        co_return true;
    }
    // Refused before any search. validatedTaxId is not set, so the next loss of focus or close
    // checks the text again.
    if (EntityTaxIdService::locallyValid(country, taxId) == false) {
        _snack(_text.ui(QStringLiteral("taxIdInvalid")));
        co_return false;
    }

    QPointer<_ClassicPaymentScreenState> alive(this);
    // A copy of the function, so the call does not depend on this object surviving the wait.
    const ClassicPaymentInputs::FindEntityByVat find = _widget.onFindEntityByVat;
    // While this is set, finish() returns at once.
    validatingTaxId = true;
    _changed();
    std::optional<PosEntitySearchResult> found;
    bool failed = false;
    try {
        // Without a search function the result is the same as a search that found nobody.
        if (find) {
            auto search = find(taxId);
            found = co_await search;
        }
    } catch (const std::exception &error) {
        qCDebug(lcCheckout) << "customer search by tax id failed:" << errorText(error);
        failed = true;
    }
    if (!alive || !_shown)
        co_return false;
    validatingTaxId = false;
    if (failed) {
        _snack(_text.ui(QStringLiteral("entitySearchFailed")));
        _changed();
        co_return false;
    }
    // The reply belongs to the text sent, not to the text now in the field. If the operator has
    // typed another id since, applying it would attach the wrong customer.
    if (taxIdController.trimmed() != taxId) {
        _changed();
        co_return false; // the operator changed the tax id meanwhile: this answer is for another one
    }
    customer = found;
    validatedTaxId = taxId;
    // An unknown tax id is still accepted: the operator gets a notice and the result is true. Only
    // a document type that requires a customer is stopped later, in finish().
    if (!found) {
        nameController.clear();
        emailController.clear();
        _snack(_text.ui(QStringLiteral("taxIdNotValidated")));
    } else {
        nameController = found->name();
        emailController = found->email();
        if (!found->taxId().trimmed().isEmpty())
            taxIdController = found->taxId().trimmed();
    }
    _changed();
    co_return true;
}

// ---- Notes box.

QCoro::Task<void> _ClassicPaymentScreenState::blank(QString label)
{
    Presenter *presenter = AppContext::instance().presenter;
    if (!presenter)
        co_return;
    const PosText text = _text;
    auto notice = presenter->alert(label, text.ui(QStringLiteral("pendingFunction")), text.ui(QStringLiteral("ok")));
    // No member is used after this wait, so no test of the object has to follow.
    co_await notice;
}

void _ClassicPaymentScreenState::_notice(const QString &title, const QString &message) const
{
    if (Presenter *presenter = AppContext::instance().presenter)
        presenter->alert(title, message, _text.ui(QStringLiteral("ok")));
}

Money _ClassicPaymentScreenState::changeAmount() const
{
    if (_isNoPaymentDocument())
        return {};
    // With 50 payable, 20 in tenders and 40 in the display, 10 goes back. Payments below the total
    // give 0, not a negative change.
    return std::max(Money(), paymentPartsTotal() + typedAmount() - payableTotal());
}

_ClassicPaymentScreenState::Remaining _ClassicPaymentScreenState::remaining() const
{
    if (_isNoPaymentDocument())
        return {RemainingKind::missing, remainingAmount()};
    const Payment payment = _payment();
    // Tested first, because finish() refuses to close on this same condition; showing it as change
    // would promise money that is not given back.
    if (const Money above = _aboveDue(payment); above > tolerance)
        return {RemainingKind::aboveDue, above};
    // Without tenders a card closes with the payable total itself: nothing is given back.
    const bool givesChange = !payment.parts.isEmpty() || !cardCodes.contains(paymentCode.trimmed().toUpper());
    if (const Money change = changeAmount(); change > tolerance && givesChange)
        return {RemainingKind::change, change};
    return {RemainingKind::missing, dueAmount()};
}

Money _ClassicPaymentScreenState::_aboveDue(const Payment &payment) const
{
    // Without tenders a card code closes with the payable total itself.
    if (payment.parts.isEmpty())
        return {};
    // Only tenders that are not cards can give change. With 50 payable, a card tender of 60 alone
    // is 10 above. Card 40 with cash 20 gives 60 - 50 - 20 = -10, so nothing is above and the
    // change of 10 comes out of the cash.
    Money changeGiving;
    for (const ClassicPaymentTender &part : payment.parts)
        if (!cardCodes.contains(part.methodCode.trimmed().toUpper()))
            changeGiving += part.amount;
    return std::max(Money(), payment.paid - payableTotal() - changeGiving);
}

// ---- Discount.

QCoro::Task<void> _ClassicPaymentScreenState::applyDiscount()
{
    const std::optional<double> percent = discountNumber(discountPercentController);
    const std::optional<double> amount = discountNumber(discountValueController);
    if (applyingDiscount)
        co_return;
    // Both inputs must read as numbers and exactly one must be above 0: 10 with 0 passes, while 10
    // with 5 and 0 with 0 are refused. The amount is limited by the whole ticket, even when a
    // partial selection is active.
    const bool accepted = percent && amount && *percent >= 0 && *percent <= 100 && *amount >= 0
                          && *amount <= currentTotal.toDouble() && (*percent != 0 || *amount != 0)
                          && !(*percent > 0 && *amount > 0);
    if (!accepted) {
        _snack(_text.literal(discountRefused));
        co_return;
    }
    QPointer<_ClassicPaymentScreenState> alive(this);
    // The function and the texts are copied because the object may be destroyed while the discount
    // runs.
    const ClassicPaymentInputs::Discount discount = _widget.onDiscount;
    const PosText text = _text;
    applyingDiscount = true;
    _changed();
    std::optional<ClassicPaymentTicket> ticket;
    std::optional<QString> failure;
    try {
        // A missing function is reported the same way as a failed discount, through the handler
        // below.
        if (!discount)
            throw StateError(discountRefused);
        auto applying = discount(*percent, *amount);
        ticket = co_await applying;
    } catch (const std::exception &error) {
        failure = text.message(error);
    }
    if (!alive || !_shown)
        co_return;
    if (ticket) {
        _ticketChanged(*ticket);
        // Reset to "0" rather than emptied, since both inputs must read as numbers next time.
        // After a failure the typed values stay for correction.
        discountPercentController = QStringLiteral("0");
        discountValueController = QStringLiteral("0");
    } else if (failure) {
        _snack(*failure);
    }
    applyingDiscount = false;
    _changed();
}

// The ticket behind the screen changed: the partial selection and the tenders no longer fit it.
void _ClassicPaymentScreenState::_ticketChanged(const ClassicPaymentTicket &ticket)
{
    // Sends no signal itself; the callers do so once their own flags are reset.
    currentTotal = ticket.total;
    currentLines = ticket.lines;
    partialLines.clear();
    paymentParts.clear();
    amountText = ticket.total.text();
    replaceAmount = true;
}

// ---- Join of tables.

QCoro::Task<void> _ClassicPaymentScreenState::joinTables()
{
    const ClassicPaymentInputs::JoinTables join = _widget.onJoinTables;
    if (joiningTables || !join)
        co_return;
    // Everything needed across the three waits below is copied first, and the object is tested
    // again after each one.
    QPointer<_ClassicPaymentScreenState> alive(this);
    const GlobalData data = _widget.data;
    const QString type = _widget.defaultDocumentType.trimmed().toUpper();
    const QString talao = _widget.talao;
    const JoinChooser chooser = _joinChooser;
    const PosText text = _text;
    joiningTables = true;
    _changed();
    std::optional<QString> failure;
    try {
        auto reading = PosService::getMesasAbertas(data);
        const std::optional<QString> reply = co_await reading;
        ClassicPosRepository::requireNoFault(reply);
        const ClassicPosRepository::Rows candidates =
            ClassicPosRepository::joinTableCandidates(ClassicPosRepository::rows(*reply), type, talao);
        if (!alive || !_shown)
            co_return;
        auto choosing = chooser(candidates);
        const std::optional<QStringList> selection = co_await choosing;
        if (!alive || !_shown)
            co_return;
        // Cancelling or ticking nothing leaves the ticket, tenders and partial selection
        // untouched.
        if (selection && !selection->isEmpty()) {
            auto joining = join(*selection);
            const ClassicPaymentTicket ticket = co_await joining;
            if (!alive || !_shown)
                co_return;
            _ticketChanged(ticket);
        }
    } catch (const std::exception &error) {
        failure = text.message(error);
    }
    // Tested once more because an exception can also arrive from a wait during which the object
    // was destroyed.
    if (!alive || !_shown)
        co_return;
    joiningTables = false;
    _changed();
    // Shown after the busy flag is cleared, so the screen is usable again behind the notice.
    if (failure)
        _notice(text.ui(QStringLiteral("joinTables")), *failure);
}

// ---- Partial selection.

QCoro::Task<void> _ClassicPaymentScreenState::selectPartial()
{
    QPointer<_ClassicPaymentScreenState> alive(this);
    const PartialPicker picker = _partialPicker;
    auto picking = picker(_widget.position, currentLines);
    const std::optional<QList<PosPartialCloseLine>> lines = co_await picking;
    if (!alive || !_shown || !lines || lines->isEmpty())
        co_return; // nothing chosen: an earlier selection stays
    partialLines = *lines;
    // The tenders were measured against another total. The new selection must be stored before
    // payableTotal() is read, as that sums the chosen lines.
    paymentParts.clear();
    amountText = payableTotal().text();
    replaceAmount = true;
    _changed();
}

// ---- The close key.

_ClassicPaymentScreenState::Payment _ClassicPaymentScreenState::_payment() const
{
    Payment payment;
    if (_isNoPaymentDocument())
        return payment;
    payment.parts = paymentParts;
    payment.typed = typedAmount();
    // The displayed amount counts as the last tender, without being stored: with 50 payable, a
    // tender of 20 and 30 typed give two parts and 50 paid. With a partial selection it is not
    // added, so once tenders exist it counts only after addPaymentPart() has stored it.
    if (payment.typed.isPositive() && partialLines.isEmpty())
        payment.parts << tender(paymentCode, paymentLabel(paymentCode), payment.typed);
    if (!payment.parts.isEmpty()) {
        for (const ClassicPaymentTender &part : payment.parts)
            payment.paid += part.amount;
    } else {
        // Reached without any tender: an empty display means the whole payable total, otherwise
        // the typed amount counts as paid.
        payment.paid = amountText.isEmpty() ? payableTotal() : payment.typed;
    }
    return payment;
}

QCoro::Task<void> _ClassicPaymentScreenState::finish()
{
    if (joiningTables || validatingTaxId)
        co_return;
    QPointer<_ClassicPaymentScreenState> alive(this);
    auto validating = _validateCustomerVat();
    // Also covers a tax id typed just before the close key, whose field has not lost focus yet.
    // Nothing waits after this point, so the values checked below are the ones that go into the
    // request.
    const bool ok = co_await validating;
    if (!ok || !alive || !_shown)
        co_return;

    const auto required = [this](const char *key) {
        _snack(_text.ui(QLatin1String(key)) + QStringLiteral(": ") + _text.ui(QStringLiteral("required")));
    };
    if (CustomerDocumentPolicy::requiresCustomer(documentType)) {
        // A name typed by hand is not enough for these types: the code of a found customer is
        // needed.
        if (!CustomerDocumentPolicy::hasCustomer(customer ? std::optional<QString>(customer->code()) : std::nullopt)) {
            required("customer");
            co_return;
        }
        if (!CustomerDocumentPolicy::hasTaxId(taxIdController)) {
            required("taxId");
            co_return;
        }
    }
    if (_isCreditNote()) {
        // Only the first gap found is reported, in the order type, series, number, reason.
        const char *missing = nullptr;
        if (originalDocType != u"VB" && originalDocType != u"RC")
            missing = "documentNumberingMissing";
        else if (originalSeriesController.trimmed().isEmpty())
            missing = "originalSeriesRequired";
        else if (originalNumberController.trimmed().isEmpty())
            missing = "originalNumberRequired";
        else if (creditNoteReasonController.trimmed().isEmpty())
            missing = "creditNoteReasonRequired";
        if (missing) {
            _snack(_text.ui(QLatin1String(missing)));
            co_return;
        }
    }

    const Payment payment = _payment();
    const Money payable = payableTotal();
    if (!_isNoPaymentDocument()) {
        // An underpayment does not close but splits: with 50 payable and 20 typed, the first press
        // stores a tender of 20 and proposes 30, and the next press closes with both.
        if (payable > payment.paid + tolerance) {
            if (payment.typed.isPositive())
                addPaymentPart(); // the typed amount becomes a tender; the next one is proposed
            else
                _snack(_text.ui(QStringLiteral("paymentValueRequired")));
            co_return;
        }
        // A card gives no change: what the tenders pay above the total must be covered by the others.
        if (_aboveDue(payment) > tolerance) {
            _snack(_text.ui(QStringLiteral("cardPaymentAboveDue")));
            co_return;
        }
    }
    const QString series = seriesController.trimmed();
    // While a look-up runs, the options may still be those of another type, so the close waits for
    // the reply. A typed series must be one of the options.
    if (loadingSeries || !seriesOptions.contains(series)) {
        _snack(_text.ui(QStringLiteral("documentNumberingMissing")));
        co_return;
    }
    if (series.isEmpty()) {
        _snack(_text.ui(QStringLiteral("seriesAndPaymentRequired")));
        co_return;
    }

    ClassicPaymentRequest built;
    const bool noPayment = _isNoPaymentDocument();
    // With several tenders the first one names the payment code; the full split travels in
    // paymentParts.
    built.paymentCode = noPayment                 ? QStringLiteral("N")
                        : !payment.parts.isEmpty() ? payment.parts.first().methodCode
                                                   : paymentCode;
    built.documentType = documentType.trimmed().toUpper();
    built.series = series;
    built.customerName = nameController.trimmed();
    built.email = emailController.trimmed();
    // Without tenders, a code other than "N" is sent with the payable total, whatever was typed.
    // Otherwise the amount is what was paid, including any part to be given back: 60 in cash for
    // 50 is sent as 60.
    if (noPayment)
        built.amount = Money();
    else if (payment.parts.isEmpty() && paymentCode != u"N")
        built.amount = payable;
    else
        built.amount = payment.paid;
    built.taxId = taxIdController.trimmed();
    // Empty when no customer record is attached, even if a name or tax id was typed.
    built.entityCode = customer ? customer->code() : QString();
    built.originalDocType = originalDocType;
    built.originalSeries = originalSeriesController.trimmed();
    built.originalNumber = originalNumberController.trimmed();
    built.creditNoteReason = creditNoteReasonController.trimmed();
    for (const ClassicPaymentTender &part : payment.parts)
        built.paymentParts << part.part();
    built.partialLines = partialLines;
    // Stored before the callback runs. The callback comes last and receives the local copy, so it
    // may take the screen down without anything here being used afterwards.
    request = built;
    if (onFinished)
        onFinished(built);
}
