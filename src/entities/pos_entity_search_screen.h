#pragma once

#include "entity_records.h"
#include "entity_tax_id_service.h"
#include "global_data.h"
#include "page_answer.h"

#include <QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

class _EntityFormDialog;
class _PosEntitySearchScreenState;
class Navigator;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The customer search page of the classic front: a title bar with the way back, the search panel with its list,
// and, to edit or create a customer, the record form in the panel's place. It closes with the customer chosen, or
// with nothing by the back arrow.
class PosEntitySearchScreen : public QWidget
{
    Q_OBJECT
public:
    // `navigator`: the one it was pushed on (the application's when none is given). `taxIdRegister`: the EU VAT
    // register the forms check new tax ids against.
    explicit PosEntitySearchScreen(GlobalData session, Navigator *navigator = nullptr,
                                   QUrl taxIdRegister = EntityTaxIdService::defaultEndpoint(), QWidget *parent = nullptr);
    ~PosEntitySearchScreen() override;

    // Pushes the page and ends when it closes, with its outcome.
    static QCoro::Task<std::optional<PosEntitySearchResult>> open(
        GlobalData session, Navigator *navigator = nullptr, QUrl taxIdRegister = EntityTaxIdService::defaultEndpoint());

    _PosEntitySearchScreenState &state() const { return *_state; }
    static constexpr char routeName[] = "entity-search";

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _refresh();
    void _rebuildRows();
    void _showForm();
    void _finish(std::optional<PosEntitySearchResult> result);

    _PosEntitySearchScreenState *_state;
    std::shared_ptr<PageAnswer<PosEntitySearchResult>> _answer = PageAnswer<PosEntitySearchResult>::make();
    Navigator *_navigator;
    bool _popped = false;

    QScrollArea *_scroll = nullptr;
    QProgressBar *_progress = nullptr;
    QLabel *_error = nullptr;
    QWidget *_listPanel = nullptr;
    QLineEdit *_field = nullptr;
    QToolButton *_clear = nullptr;
    QPushButton *_searchButton = nullptr;
    QProgressBar *_listProgress = nullptr;
    QLabel *_listError = nullptr;
    QLabel *_noResults = nullptr;
    QVBoxLayout *_rows = nullptr;
    QVBoxLayout *_formSlot = nullptr;
    QPointer<_EntityFormDialog> _form;
    QList<EntityFields> _shownRows;
};
