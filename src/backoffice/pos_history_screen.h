#pragma once

#include "global_data.h"
#include "pos_history_document.h"
#include "pos_invoice.h"

#include <QDialog>
#include <QFrame>
#include <QPointer>
#include <QWidget>

class _PosHistoryScreenState;
class Navigator;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The card of one history entry: number and date, customer, total; a tap reopens the document.
class _HistoryCard final : public QFrame
{
    Q_OBJECT
public:
    _HistoryCard(const PosHistoryDocument &document, QWidget *parent = nullptr);

    // "number date", or the number alone when the date is blank; the total as sent, or "-" when it is blank.
    static QString titleOf(const PosHistoryDocument &document);
    static QString totalOf(const PosHistoryDocument &document);

signals:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString _title;
    QLabel *_titleLabel;
};

// The progress shown while a document is reopened. The operator cannot close it; the screen does.
class _HistoryLoadingDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit _HistoryLoadingDialog(QWidget *parent = nullptr);
    void finish() { done(Accepted); }
    void reject() override {}
};

// The last documents of the session's terminal, a search over them, and the reopening of one into the document
// preview to print, share or e-mail it again. Opened from the workspace's menu; gives nothing back.
class PosHistoryScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit PosHistoryScreen(GlobalData data, Navigator *navigator = nullptr, QWidget *parent = nullptr);
    ~PosHistoryScreen() override;

    _PosHistoryScreenState &state() const { return *_state; }
    static constexpr char routeName[] = "history";

private:
    void _refresh();
    void _rebuildList();
    void _showLoadingDialog(bool shown);
    void _openPreview(const PosInvoice &invoice);
    void _leave();

    _PosHistoryScreenState *_state;
    Navigator *_navigator;
    bool _listStale = true;
    QString _listedSearch;

    QToolButton *_refreshButton = nullptr;
    QStackedWidget *_body = nullptr;
    QWidget *_loadingPage = nullptr;
    QWidget *_errorPage = nullptr;
    QLabel *_error = nullptr;
    QWidget *_emptyPage = nullptr;
    QWidget *_listPage = nullptr;
    QLineEdit *_searchField = nullptr;
    QToolButton *_clear = nullptr;
    QScrollArea *_listScroll = nullptr;
    QLabel *_noMatch = nullptr;
    QPointer<_HistoryLoadingDialog> _loadingDialog;
};
