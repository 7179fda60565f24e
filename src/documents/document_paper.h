#pragma once

#include "pos_document_language.h"
#include "pos_invoice.h"
#include "pos_invoice_paper.h"

#include <QWidget>

// A document drawn as a white sheet of receipt paper: the narrow 58 mm form (compact) or the wider 80 mm form,
// Portuguese captions with those of the second language beside them. It only shows the document; its height
// follows from its width. A screen reader finds it as one read-only document whose text is `readText()`.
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
    // The document as a screen reader reads it from the sheet: a line of each text block, row of columns or
    // caption with its value, amounts with their currency as they are shown.
    QString readText() const;

    // The height follows the width, unless the width is fixed: then it is the height at that width.
    bool hasHeightForWidth() const override { return minimumWidth() != maximumWidth(); }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    // Lays out and draws only the blocks that reach into the exposed part: a long document is a tall sheet of
    // which the screen shows a little.
    void paintEvent(QPaintEvent *event) override;

private:
    const PosInvoice _invoice;
    const bool _compact;
    const PosDocumentLanguage _language;
    // Derived once from the three fields above.
    const QList<PosPaperBlock> _blocks;
    // The layout at the last width measured: the height, and where each block ends below the top margin.
    mutable int _measuredWidth = -1;
    mutable int _measuredHeight = 0;
    mutable QList<qreal> _blockEnds;
};
