#pragma once

#include "pos_document_language.h"
#include "pos_invoice.h"
#include "pos_invoice_paper.h"

#include <QWidget>

// A document drawn as a white sheet of receipt paper: the narrow 58 mm form (compact) or the wider 80 mm form,
// Portuguese captions with those of the second language beside them. It only shows the document; its height
// follows from its width.
class _DocumentPaper final : public QWidget
{
    Q_OBJECT

public:
    _DocumentPaper(PosInvoice invoice, bool compact, PosDocumentLanguage language, QWidget *parent = nullptr);

    const PosInvoice &invoice() const { return _invoice; }
    bool compact() const { return _compact; }
    PosDocumentLanguage language() const { return _language; }

    // The texts shown, top to bottom, without the currency sign of the amounts.
    QStringList texts() const { return PosInvoicePaper::texts(_blocks); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const PosInvoice _invoice;
    const bool _compact;
    const PosDocumentLanguage _language;
    // Derived once from the three fields above.
    const QList<PosPaperBlock> _blocks;
    mutable int _measuredWidth = -1;
    mutable int _measuredHeight = 0;
};
