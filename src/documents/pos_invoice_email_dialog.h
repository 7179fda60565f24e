#pragma once

#include "email_suggestions.h"
#include "pos_text.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;

// The address a document goes to by e-mail: the suggested addresses, each with where it came from, and the
// address field, filled with the first suggestion. A tap on a suggestion puts it into the field; the entry that
// matches the field carries a check mark. Send checks the field and, when it passes, emits `sent` with the trimmed
// address and accepts; cancel or a tap outside rejects.
class PosInvoiceEmailDialog final : public QDialog
{
    Q_OBJECT
public:
    static constexpr int candidateListHeight = 190;
    static const QString addressHint;

    PosInvoiceEmailDialog(PosEmailSuggestionResult suggestions, PosText text, QWidget *parent = nullptr);

    // Runs the field's check; on success emits `sent` and closes the dialog.
    void send();

signals:
    void sent(const QString &email);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _redrawMarks();

    const PosEmailSuggestionResult _suggestions;
    const PosText _text;
    QListWidget *_candidates = nullptr;
    QLineEdit *_field = nullptr;
    QLabel *_error = nullptr;
};
