#pragma once

#include "entity_records.h"
#include "global_data.h"
#include "pos_supplier_search_state.h"
#include "pos_text.h"
#include "page_answer.h"

#include <QWidget>

#include <memory>

class Navigator;
class QLabel;
class QLineEdit;
class QProgressBar;
class QToolButton;
class QVBoxLayout;

// The supplier search of a goods entrance: a search field and the suppliers found; a tap on one closes the
// page with it, the back button without a result.
class PosSupplierSearchScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit PosSupplierSearchScreen(GlobalData data, Navigator *navigator = nullptr, QWidget *parent = nullptr);
    ~PosSupplierSearchScreen() override;

    // Pushes the page on `navigator` (the application's when none is given); the supplier tapped, or none.
    static QCoro::Task<std::optional<PosEntitySearchResult>> choose(GlobalData data, Navigator *navigator = nullptr);

    PosSupplierSearchState &state() { return *_state; }
    void back();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _redraw();
    void _choose(const PosEntitySearchResult &supplier);
    void _close(std::optional<PosEntitySearchResult> supplier);

    PosText _text;
    std::shared_ptr<PageAnswer<PosEntitySearchResult>> _answer = PageAnswer<PosEntitySearchResult>::make();
    Navigator *_navigator;
    PosSupplierSearchState *_state;
    QLineEdit *_field;
    QToolButton *_searchButton;
    QProgressBar *_progress;
    QLabel *_failed;
    QLabel *_noResults;
    QVBoxLayout *_rows;
    bool _popped = false;
};
