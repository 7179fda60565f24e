#pragma once

#include "classic_canvas.h"
#include "classic_payment_inputs.h"
#include "classic_payment_request.h"
#include "classic_payment_screen_state.h"
#include "page_answer.h"

#include <QCoroTask>
#include <QPointer>

#include <array>
#include <memory>
#include <optional>

class ClassicBrandHeader;
class ClassicButton;
class ClassicTextBox;
class Navigator;
class QComboBox;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

// The payment step of the classic close, drawn on the 970 x 600 canvas: the document type and tender keys, the
// remaining amount and the summary of the tenders, the customer with its tax id, the document details, the notes
// and discount blocks, the amount display with its keypad and the close key, and for a credit note the credited
// document. A view over `_ClassicPaymentScreenState`; it pops the payment request, or nothing from its back key.
class ClassicPaymentScreen : public ClassicCanvas
{
    Q_OBJECT
public:
    explicit ClassicPaymentScreen(ClassicPaymentInputs inputs, QWidget *parent = nullptr);
    ~ClassicPaymentScreen() override;

    _ClassicPaymentScreenState &state() { return *_state; }

    // Pushes the screen on `navigator` and ends when it is gone, with the request it popped (none when the operator
    // went back, or the screen was removed with the navigation history).
    static QCoro::Task<std::optional<ClassicPaymentRequest>> open(Navigator *navigator, ClassicPaymentInputs inputs);

    // The way back: refused while a discount or a join runs.
    bool canPop() const;
    // Leaves the screen with `request` (none: the back key).
    void pop(std::optional<ClassicPaymentRequest> request);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The remaining row's text size, and the size of the change to give back.
    static constexpr qreal remainingFontSize = 18;
    static constexpr qreal changeFontSize = 32;

    void _build();
    void _redraw();
    void _redrawCustomer();
    void _redrawDetails(int offset);
    void _redrawSummary();
    void _redrawCreditNote();
    ClassicTextBox *_textBox(const QString &name, const QRectF &rect, qreal size, bool bold = false,
                             Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
    QLineEdit *_input(const QString &name, const QRectF &rect, const QString &label);
    static void _showText(QLineEdit *field, const QString &text);

    std::unique_ptr<_ClassicPaymentScreenState> _state;
    std::shared_ptr<PageAnswer<ClassicPaymentRequest>> _answer = PageAnswer<ClassicPaymentRequest>::make();
    bool _popped = false;

    ClassicBrandHeader *_header = nullptr;
    ClassicTextBox *_operator = nullptr;
    ClassicButton *_back = nullptr;
    std::array<ClassicButton *, 6> _documentKeys{};
    std::array<ClassicButton *, 5> _tenderKeys{};
    ClassicTextBox *_positionCaption = nullptr;
    ClassicTextBox *_positionBox = nullptr;
    ClassicTextBox *_missingLabel = nullptr;
    ClassicTextBox *_missingValue = nullptr;
    QScrollArea *_summary = nullptr;
    QVBoxLayout *_summaryRows = nullptr;
    ClassicButton *_partial = nullptr;
    ClassicButton *_join = nullptr;

    ClassicTextBox *_taxIdCaption = nullptr;
    ClassicTextBox *_nameCaption = nullptr;
    ClassicTextBox *_emailCaption = nullptr;
    QLineEdit *_taxIdInput = nullptr;
    QLineEdit *_nameInput = nullptr;
    QLineEdit *_emailInput = nullptr;
    ClassicTextBox *_taxIdText = nullptr;
    ClassicTextBox *_nameText = nullptr;
    ClassicTextBox *_emailText = nullptr;

    ClassicTextBox *_detailsTitle = nullptr;
    ClassicTextBox *_sellerCaption = nullptr;
    QComboBox *_sellerChoice = nullptr;
    ClassicTextBox *_sellerText = nullptr;
    ClassicTextBox *_warehouseCaption = nullptr;
    QComboBox *_warehouseChoice = nullptr;
    ClassicTextBox *_seriesCaption = nullptr;
    QComboBox *_seriesChoice = nullptr;
    QLineEdit *_seriesInput = nullptr;

    ClassicTextBox *_notesTitle = nullptr;
    ClassicTextBox *_notesBox = nullptr;
    ClassicTextBox *_discountTitle = nullptr;
    ClassicTextBox *_percentSign = nullptr;
    QLineEdit *_discountPercent = nullptr;
    ClassicTextBox *_euroSign = nullptr;
    QLineEdit *_discountValue = nullptr;
    ClassicButton *_discountExecute = nullptr;

    ClassicTextBox *_paymentTitle = nullptr;
    ClassicTextBox *_amountDisplay = nullptr;
    std::array<ClassicButton *, 12> _keypad{};
    ClassicButton *_close = nullptr;

    ClassicTextBox *_originTypeCaption = nullptr;
    QComboBox *_originType = nullptr;
    ClassicTextBox *_originSeriesCaption = nullptr;
    ClassicTextBox *_originNumberCaption = nullptr;
    QLineEdit *_originSeries = nullptr;
    QLineEdit *_originNumber = nullptr;
    ClassicTextBox *_reasonCaption = nullptr;
    QLineEdit *_reason = nullptr;

    QWidget *_progress = nullptr;
    QStringList _shownSellers;
    QStringList _shownWarehouses;
    QStringList _shownSeries;
    QStringList _shownSummary;
};
