#pragma once

#include "pos_text.h"

#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

// The parts the back-office list pages share. Every child is named after the page's prefix: "<prefix>-app-bar",
// "<prefix>-back", "<prefix>-title", "<prefix>-refresh", "<prefix>-progress", "<prefix>-error", "<prefix>-retry".

// The title bar: the way back (the page's back key, which Esc presses too), the title, then the actions added at
// its right end.
struct BackofficeAppBar
{
    QWidget *bar = nullptr;
    QToolButton *back = nullptr;

    // A tool button at the right end.
    QToolButton *addAction(const QString &name, const QString &tooltip);
    // The refresh action, with its icon and tooltip.
    QToolButton *addRefresh(const QString &prefix, const PosText &texts);
};
BackofficeAppBar backofficeAppBar(QWidget *parent, const QString &prefix, const QString &title, const PosText &texts);

// A centred progress indicator.
QWidget *backofficeLoadingPage(QWidget *parent, const QString &prefix);

// An error icon, the failure's text and the retry button, centred.
struct BackofficeErrorPage
{
    QWidget *page = nullptr;
    QLabel *message = nullptr;
    QPushButton *retry = nullptr;
};
BackofficeErrorPage backofficeErrorPage(QWidget *parent, const QString &prefix, const PosText &texts);

// A centred label that wraps.
QLabel *backofficeCentredLabel(const QString &text, const QString &name, QWidget *parent);

// A short notice of the page's outcome, through the program's presenter.
void backofficeSnack(const QString &message);
