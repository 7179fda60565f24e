/*
 * Builds and runs the dialog that asks for the e-mail address of a document. The constructor lays
 * out the suggestion rows, the address field, a hidden error line and the buttons, and the text of
 * the field is the state they share. A tap on a row writes its address into the field, a change of
 * the field redraws the marks of the rows, and the send button or Enter passes the field to the
 * check in send(). The index of a list row is also the index of its suggestion, so both must keep
 * the same order and length.
 */
#include "pos_invoice_email_dialog.h"

#include "front_style.h"
#include "plain_tooltip.h"
#include "pos_invoice_preview_screen_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

const QString checkMark = QStringLiteral("✔");
const QString envelope = QStringLiteral("✉");
constexpr int listGap = 12;

// One suggestion: its mark, the address in bold on one line and its source beneath.
QWidget *candidateRow(const PosEmailCandidate &candidate)
{
    // The row has no parent here; setItemWidget in the constructor hands it to the list, which
    // then owns it.
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 6, 8, 6);
    auto *mark = new QLabel;
    // _redrawMarks finds the label again by this name and sets its text, so the name must match
    // there.
    mark->setObjectName(QStringLiteral("email-candidate-mark"));
    mark->setFixedWidth(24);
    layout->addWidget(mark);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *address = new QLabel;
    address->setTextFormat(Qt::PlainText);
    address->setObjectName(QStringLiteral("email-candidate-address"));
    // The bold font is set before the text is shortened, so that the metrics measure bold letters.
    // An address wider than 300 pixels ends in an ellipsis, and the tooltip carries it whole.
    QFont bold = address->font();
    bold.setBold(true);
    address->setFont(bold);
    address->setText(address->fontMetrics().elidedText(candidate.email, Qt::ElideRight, 300));
    address->setToolTip(plainToolTip(candidate.email));
    texts->addWidget(address);
    auto *source = new QLabel(candidate.source);
    source->setTextFormat(Qt::PlainText);
    source->setObjectName(QStringLiteral("email-candidate-source"));
    texts->addWidget(source);
    layout->addLayout(texts, 1);
    return row;
}

} // namespace

const QString PosInvoiceEmailDialog::addressHint = QStringLiteral("cliente@empresa.pt");

PosInvoiceEmailDialog::PosInvoiceEmailDialog(PosEmailSuggestionResult suggestions, PosText text, QWidget *parent)
    : QDialog(parent), _suggestions(std::move(suggestions)), _text(std::move(text))
{
    setObjectName(QStringLiteral("email-dialog"));
    FrontStyle::of(QStringLiteral("documents")).applyTo(this);
    setWindowTitle(_text.ui(QStringLiteral("sendDocumentEmail")));
    setMinimumWidth(380);
    auto *layout = new QVBoxLayout(this);

    auto *title = new QLabel(windowTitle());
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    title->setFont(titleFont);
    layout->addWidget(title);

    // The field is created before the list because the first suggestion is written into it below;
    // it joins the layout only after the list, under its label.
    _field = new QLineEdit;
    if (!_suggestions.candidates.isEmpty()) {
        _candidates = new QListWidget;
        _candidates->setObjectName(QStringLiteral("email-candidates"));
        _candidates->setMaximumHeight(candidateListHeight);
        _candidates->setSelectionMode(QAbstractItemView::NoSelection);
        // Sums the height the list needs: the frame above and below, then each row's hint plus one
        // pixel. With a frame of 1, three rows of 50 give 2 + 3 * 51 = 155, which is used as it
        // is; four give 206, which is cut to 190.
        int rowsHeight = 2 * _candidates->frameWidth();
        for (const PosEmailCandidate &candidate : _suggestions.candidates) {
            auto *item = new QListWidgetItem(_candidates);
            QWidget *row = candidateRow(candidate);
            // A list item does not take its size from the widget set on it, so the row's hint is
            // copied to the item.
            item->setSizeHint(row->sizeHint());
            _candidates->setItemWidget(item, row);
            rowsHeight += row->sizeHint().height() + 1;
        }
        _candidates->setFixedHeight(qMin(candidateListHeight, rowsHeight)); // scrolls beyond
        connect(_candidates, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
            _field->setText(_suggestions.candidates.at(_candidates->row(item)).email);
        });
        layout->addWidget(_candidates);
        layout->addSpacing(listGap);
        _field->setText(_suggestions.candidates.first().email);
    }

    auto *label = new QLabel(_text.ui(QStringLiteral("recipientEmail")));
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    _field->setObjectName(QStringLiteral("email-address"));
    _field->setPlaceholderText(addressHint);
    _field->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    label->setBuddy(_field);
    layout->addWidget(_field);
    _error = new QLabel;
    _error->setTextFormat(Qt::PlainText);
    _error->setObjectName(QStringLiteral("email-error"));
    _error->hide();
    layout->addWidget(_error);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(_text.ui(QStringLiteral("cancel")));
    cancel->setObjectName(QStringLiteral("email-cancel"));
    cancel->setFlat(true);
    // Without auto-default buttons, Enter in the field reaches send() through returnPressed alone
    // and does not click a button of the dialog as well.
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    auto *sendButton = new QPushButton(_text.ui(QStringLiteral("send")));
    sendButton->setObjectName(QStringLiteral("email-send"));
    sendButton->setAutoDefault(false);
    buttons->addWidget(sendButton);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(sendButton, &QPushButton::clicked, this, &PosInvoiceEmailDialog::send);
    connect(_field, &QLineEdit::returnPressed, this, &PosInvoiceEmailDialog::send);
    connect(_field, &QLineEdit::textChanged, this, &PosInvoiceEmailDialog::_redrawMarks);
    // The field was filled before textChanged was connected, so the first marks are drawn by this
    // call.
    _redrawMarks();
}

// A failed check shows its message and keeps the dialog open; a passing one clears and hides an
// earlier message. The signal goes out before accept(), so directly connected receivers run before
// the dialog closes.
void PosInvoiceEmailDialog::send()
{
    const std::optional<QString> error = _PosInvoicePreviewScreenState::_emailFieldError(_field->text(), _text);
    _error->setText(error.value_or(QString()));
    _error->setVisible(error.has_value());
    if (error)
        return;
    emit sent(_field->text().trimmed());
    accept();
}

void PosInvoiceEmailDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // With suggestions the field is already filled, so the focus is moved to it only when the
    // address must be typed.
    if (_suggestions.candidates.isEmpty())
        _field->setFocus();
}

void PosInvoiceEmailDialog::_redrawMarks()
{
    // The list exists only when there are suggestions.
    if (!_candidates)
        return;
    const QString typed = _field->text().trimmed();
    for (int i = 0; i < _candidates->count(); ++i) {
        auto *mark = _candidates->itemWidget(_candidates->item(i))->findChild<QLabel *>(
            QStringLiteral("email-candidate-mark"));
        // Upper and lower case count as equal, and a suggestion listed twice is marked in both
        // rows.
        const bool chosen = _suggestions.candidates.at(i).email.compare(typed, Qt::CaseInsensitive) == 0;
        mark->setText(chosen ? checkMark : envelope);
        // An unset property reads as false, so an unchosen row would look up to date on the first
        // pass; the isValid test makes sure the property is set and the mark polished once. Later
        // passes restyle only the rows whose state changed.
        if (mark->property("checked").toBool() != chosen || !mark->property("checked").isValid()) {
            mark->setProperty("checked", chosen);
            // The sheet reads the property when the mark is polished.
            mark->style()->unpolish(mark);
            mark->style()->polish(mark);
        }
    }
}
