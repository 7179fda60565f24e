#pragma once

#include "classic_payment_inputs.h"
#include "classic_payment_request.h"
#include "classic_pos_repository.h"
#include "entity_records.h"
#include "linha_pos.h"
#include "ordered_map.h"
#include "pos_invoice_payment_part.h"
#include "pos_money.h"
#include "pos_soap_rows.h"
#include "pos_text.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ClassicCompletion;

// One tender entered on the payment screen: its payment code, the label shown for it and its amount.
struct ClassicPaymentTender
{
    QString methodCode;
    QString methodLabel;
    Money amount;

    // The tender as the close and the documents take it: the amount with two decimals and a decimal point.
    PosInvoicePaymentPart part() const { return {methodCode, methodLabel, amount}; }

    bool operator==(const ClassicPaymentTender &) const = default;
};

// The state of the payment screen: the amount being typed and the tenders entered, the document type and series
// with the server's look-ups, the customer and its tax id, and the workspace's ticket as the screen knows it.
// The screen widget draws it and forwards every tap and edit; tests drive it alone. Every coroutine checks after
// each wait that the screen is still shown before it touches anything.
class _ClassicPaymentScreenState : public QObject
{
    Q_OBJECT
public:
    using LookupRow = PosSoapRow;
    // Lets the operator choose the lines of a partial close: the lines, or none when the picker was left.
    using PartialPicker =
        std::function<QCoro::Task<std::optional<QList<PosPartialCloseLine>>>(QString reference, QList<LinhaPos> lines)>;
    // Lets the operator tick the tickets to join: the ticked ones in tick order, or none when cancelled.
    using JoinChooser = std::function<QCoro::Task<std::optional<QStringList>>(ClassicPosRepository::Rows candidates)>;

    // Tender codes, in the order of their keys.
    static inline const QStringList paymentCodes{QStringLiteral("N"), QStringLiteral("C"), QStringLiteral("V"),
                                                 QStringLiteral("M")};
    static constexpr int maxAmountLength = 12;
    static constexpr int maxAmountDecimals = 2;
    // How far apart two amounts may lie and still count as equal.
    static constexpr Money tolerance = Money::fromMillionths(10);
    // Escaped documents inside a look-up reply are read this deep and no deeper.
    static constexpr int maxLookupDepth = 5;
    static inline const QString defaultSeries = QStringLiteral("A");
    static inline const QString deliveryNote = QStringLiteral("TL");
    static inline const QString tablePreview = QStringLiteral("VM");
    // Tenders that cannot give change: a card pays at most what is due.
    static inline const QStringList cardCodes{QStringLiteral("V"), QStringLiteral("M")};
    static inline const QString discountRefused =
        QStringLiteral("Indique um desconto em % OU valor e um talão ligado ao servidor.");

    _ClassicPaymentScreenState(ClassicPaymentInputs widget, PosText text, QObject *parent = nullptr);

    // The fields the workspace opened the screen with.
    const ClassicPaymentInputs &widget() const { return _widget; }
    const PosText &text() const { return _text; }
    void setText(PosText text) { _text = std::move(text); }

    // What opening the screen does: the ticket, the customer handed over, the inputs and the proposed amount,
    // then the seller, warehouse and series look-ups, not awaited.
    void start();
    // The screen is gone: nothing that finishes later changes the state.
    void dispose() { _shown = false; }
    bool isShown() const { return _shown; }

    // ---- Inputs (the text fields write here as the operator types; `changed` tells them to show new values).
    QString nameController;
    QString taxIdController;
    QString discountPercentController = QStringLiteral("0");
    QString discountValueController = QStringLiteral("0");
    QString emailController;
    QString seriesController = defaultSeries;
    QString originalSeriesController;
    QString originalNumberController;
    QString creditNoteReasonController;

    // ---- State.
    QString paymentCode = QStringLiteral("N");
    QString documentType;
    QString amountText;
    QString originalDocType;
    std::optional<PosEntitySearchResult> customer;
    QString validatedTaxId;
    bool validatingTaxId = false;
    bool replaceAmount = true;
    QString seller;
    QString warehouse;
    OrderedMap<QString> warehouses;
    QStringList sellers;
    QStringList seriesOptions;
    bool loadingSeries = false;
    int seriesRequest = 0;
    QList<ClassicPaymentTender> paymentParts;
    QList<PosPartialCloseLine> partialLines;
    Money currentTotal;
    QList<LinhaPos> currentLines;
    bool applyingDiscount = false;
    bool joiningTables = false;

    // A tax-id validation is running (a second ask waits for the same one).
    bool taxIdValidationRunning() const { return bool(_taxIdValidation); }

    // ---- Amounts.
    Money payableTotal() const;
    Money paymentPartsTotal() const;
    // The amount text read as money (0 when it does not read).
    Money typedAmount() const;
    Money remainingAmount() const;
    // What the remaining row shows as still to be paid: the payable total less the tenders and less an amount the
    // operator typed. An amount the screen only proposes is no money taken yet, so it does not count.
    Money dueAmount() const;
    // What is still open of the payable total after the tenders, from 0 to the payable total.
    Money openAmount() const;

    // ---- Amount keypad and tenders.
    void press(const QString &key);
    void selectPayment(const QString &code);
    QString paymentLabel(const QString &code) const;
    void addPaymentPart();
    void removePaymentPart(int index);

    // ---- Document type and series.
    void selectDocumentType(const QString &code);
    bool _isCreditNote() const;
    bool _isNoPaymentDocument() const;
    QCoro::Task<void> _loadSeries();
    QCoro::Task<void> _loadWarehouses();
    QCoro::Task<void> _loadSellers();
    static QList<LookupRow> _lookupRows(const std::optional<QString> &reply);
    void setSeries(const QString &text);
    void setSeller(const QString &value);
    void setWarehouse(const QString &code);
    void setOriginalDocType(const QString &code);

    // ---- Customer.
    bool showCustomerEmail() const;
    // How far the blocks under the customer move down: 60 with no customer, 29 with one that has an e-mail, else 0.
    int customerOffset() const;
    void setName(const QString &text) { nameController = text; }
    void setEmail(const QString &text) { emailController = text; }
    void _onTaxIdChanged(const QString &text);
    QCoro::Task<bool> _validateCustomerVat();
    QCoro::Task<bool> _performCustomerVatValidation(QString taxId);
    // The tax-id field lost the focus, or was submitted.
    void taxIdFocusLost();

    // What the cash handed over exceeds the payable total by (0 when it does not).
    Money changeAmount() const;
    // The remaining row as the close key will treat what is entered: the amount still missing, the change to
    // give back, or what the tenders pay above what is due without a tender that can give change (a card gives
    // none, so the close refuses it).
    enum class RemainingKind { missing, change, aboveDue };
    struct Remaining
    {
        RemainingKind kind = RemainingKind::missing;
        Money amount;
    };
    Remaining remaining() const;

    // ---- Discount, join of tables, partial selection and the close key.
    // Without a picker or chooser, the partial-close page on the application's navigator and the join dialog
    // through its presenter.
    void setPartialPicker(PartialPicker picker) { _partialPicker = std::move(picker); }
    void setJoinChooser(JoinChooser chooser) { _joinChooser = std::move(chooser); }
    QCoro::Task<void> applyDiscount();
    QCoro::Task<void> joinTables();
    QCoro::Task<void> selectPartial();
    QCoro::Task<void> finish();
    // The request `finish` built, once it has; the screen pops it through `onFinished`.
    std::optional<ClassicPaymentRequest> request;
    std::function<void(const ClassicPaymentRequest &)> onFinished;

    // ---- The inactive notes box.
    QCoro::Task<void> blank(QString label);

signals:
    // The screen is to be drawn again from the state.
    void changed();

private:
    struct TaxIdValidation
    {
        std::shared_ptr<ClassicCompletion> done; // finished with the result
        bool result = false;
    };

    void _changed();
    void _snack(const QString &message) const;

    // The tenders and the amount `finish` closes with, or a message that keeps the screen open.
    struct Payment
    {
        QList<ClassicPaymentTender> parts;
        Money typed;
        Money paid;
    };
    Payment _payment() const;
    // What the tenders pay above the payable total beyond what the change-giving ones can give back (0 when
    // nothing is above it, or the rest is change).
    Money _aboveDue(const Payment &payment) const;
    void _ticketChanged(const ClassicPaymentTicket &ticket);
    void _notice(const QString &title, const QString &message) const;

    const ClassicPaymentInputs _widget;
    PartialPicker _partialPicker;
    JoinChooser _joinChooser;
    PosText _text;
    bool _shown = true;
    std::shared_ptr<TaxIdValidation> _taxIdValidation;
};
