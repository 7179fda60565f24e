#pragma once

#include "classic_dialog_frame.h"
#include "global_data.h"
#include "pos_text.h"
#include "produto_pos.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QLocale>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The product search the dialog sends: the reply text for (session, entity code, query), or none when the
// transport gave none. PosService::searchProdutos unless another is given.
using ClassicArticleSearch =
    std::function<QCoro::Task<std::optional<QString>>(GlobalData session, QString entityCode, QString query)>;
// Reads one barcode: the code, or none when the operator left without one.
using ClassicBarcodeScan = std::function<QCoro::Task<std::optional<QString>>()>;

// The state of the article search: the field's text, the rows shown, the running search and the line under
// the field. Only the latest search started may change what is shown. Drawn by ClassicArticleSearchDialog;
// tests drive it alone.
class ClassicArticleSearchState : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxResults = 100;

    ClassicArticleSearchState(GlobalData session, QString entityCode, PosText text, ClassicArticleSearch search,
                              ClassicBarcodeScan scanner, QObject *parent = nullptr);

    QString queryInput;
    QList<ProdutoPos> results;
    bool loading = false;
    std::optional<QString> message;
    int searchSerial = 0;

    // The field's text as typed (no redraw).
    void setQueryInput(const QString &text) { queryInput = text; }
    // Searches for the trimmed field text; a blank one is refused before anything is sent.
    QCoro::Task<void> runSearch();
    // Reads a barcode and, on a code, puts it in the field and searches for it.
    QCoro::Task<void> scan();
    // The dialog is closed: searches that end later change nothing.
    void close() { _shown = false; }
    bool isShown() const { return _shown; }

    // What a result row shows.
    static QString titleOf(const ProdutoPos &product);
    // "Stock: 1.234,5 kg" for a product whose stock is kept, else none.
    std::optional<QString> stockLineOf(const ProdutoPos &product) const;
    static QString priceOf(const ProdutoPos &product);
    // A quantity as "#,##0.###": grouped by thousands, at most three decimals, in `locale`'s separators.
    static QString formatQuantity(double value, const QLocale &locale);
    // The locale numbers are written in: the interface's, or English when number formatting does not know it.
    QLocale numberLocale() const;

signals:
    void changed();

private:
    GlobalData _session;
    QString _entityCode;
    PosText _text;
    ClassicArticleSearch _search;
    ClassicBarcodeScan _scanner;
    bool _shown = true;
};

// One row of the result list: description, reference, stock and price; a tap chooses the product.
class ClassicArticleSearchRow : public QAbstractButton
{
    Q_OBJECT
public:
    ClassicArticleSearchRow(const QString &title, const QString &reference, const std::optional<QString> &stock,
                            const QString &price, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The article search dialog of the classic front: a search field with scan and search buttons, the progress
// and message lines, and up to 100 products to choose from.
class ClassicArticleSearchDialog : public ClassicDialogFrame
{
    Q_OBJECT
public:
    static constexpr int contentWidth = 620;
    static constexpr int contentHeight = 430;

    // Without a search, PosService::searchProdutos; without a scanner, the barcode page, with this dialog
    // stepping aside while it is open.
    ClassicArticleSearchDialog(GlobalData session, QString entityCode, ClassicArticleSearch search = {},
                               ClassicBarcodeScan scanner = {}, QWidget *parent = nullptr);

    ClassicArticleSearchState &state() { return *_state; }
    // The product chosen; shared so that it outlives the dialog.
    std::shared_ptr<const std::optional<ProdutoPos>> chosen() const { return _chosen; }

    void done(int code) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _redraw();
    void _rebuildRows();
    void _choose(int index);

    ClassicArticleSearchState *_state;
    std::shared_ptr<std::optional<ProdutoPos>> _chosen = std::make_shared<std::optional<ProdutoPos>>();
    QLineEdit *_field;
    QToolButton *_scanButton;
    QToolButton *_searchButton;
    QProgressBar *_progress;
    QLabel *_message;
    QScrollArea *_list;
    QVBoxLayout *_rows;
    QList<ProdutoPos> _shownResults;
};

// Shows the article search modally through the presenter; the chosen product, or nothing when the operator
// cancels or dismisses it.
QCoro::Task<std::optional<ProdutoPos>> showClassicArticleSearchDialog(QWidget *context, GlobalData session,
                                                                      QString entityCode,
                                                                      ClassicArticleSearch search = {},
                                                                      ClassicBarcodeScan scanner = {});
