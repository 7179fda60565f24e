/*
 * Builds the widgets that back-office list pages are put together from and hands out raw pointers
 * to the ones a page must fill or connect. Each widget belongs to the parent it is given, so the
 * returned structs own nothing and can be copied freely. Signals are left unconnected here: the
 * page connects the back, refresh and retry buttons itself.
 */
#include "backoffice_page_parts.h"

#include "app_context.h"
#include "page_back_key.h"
#include "presenter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

// Needs a bar made by backofficeAppBar, since bar and its layout are used unchecked. Buttons are
// appended, so the order of calls is their order from left to right.
QToolButton *BackofficeAppBar::addAction(const QString &name, const QString &tooltip)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(name);
    button->setToolTip(tooltip);
    bar->layout()->addWidget(button);
    return button;
}

QToolButton *BackofficeAppBar::addRefresh(const QString &prefix, const PosText &texts)
{
    QToolButton *refresh = addAction(prefix + QStringLiteral("-refresh"), texts.ui(QStringLiteral("refresh")));
    refresh->setIcon(bar->style()->standardIcon(QStyle::SP_BrowserReload));
    return refresh;
}

BackofficeAppBar backofficeAppBar(QWidget *parent, const QString &prefix, const QString &title, const PosText &texts)
{
    BackofficeAppBar appBar;
    appBar.bar = new QWidget(parent);
    appBar.bar->setObjectName(prefix + QStringLiteral("-app-bar"));
    // A plain QWidget paints no style sheet background without this attribute.
    appBar.bar->setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QHBoxLayout(appBar.bar);
    // The back key stands where it stands on every full page.
    layout->setContentsMargins(8, 8, 8, 8);
    appBar.back = pageBackKey(appBar.bar, prefix + QStringLiteral("-back"), texts.ui(QStringLiteral("back")));
    auto *titleLabel = new QLabel(title, appBar.bar);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setObjectName(prefix + QStringLiteral("-title"));
    layout->addWidget(appBar.back);
    // Stretch 1 gives the title the spare width, which pushes later actions to the right end.
    layout->addWidget(titleLabel, 1);
    return appBar;
}

QWidget *backofficeLoadingPage(QWidget *parent, const QString &prefix)
{
    auto *page = new QWidget(parent);
    auto *layout = new QVBoxLayout(page);
    auto *progress = new QProgressBar(page);
    progress->setObjectName(prefix + QStringLiteral("-progress"));
    // An equal minimum and maximum of 0 turns the bar into a busy indicator without a percentage.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumWidth(160);
    layout->addWidget(progress, 0, Qt::AlignCenter);
    return page;
}

BackofficeErrorPage backofficeErrorPage(QWidget *parent, const QString &prefix, const PosText &texts)
{
    BackofficeErrorPage error;
    error.page = new QWidget(parent);
    auto *layout = new QVBoxLayout(error.page);
    layout->addStretch();
    auto *icon = new QLabel(error.page);
    icon->setPixmap(error.page->style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(40, 40));
    layout->addWidget(icon, 0, Qt::AlignCenter);
    // The message starts empty; the page sets it when a load fails.
    error.message = backofficeCentredLabel(QString(), prefix + QStringLiteral("-error"), error.page);
    layout->addWidget(error.message);
    error.retry = new QPushButton(texts.ui(QStringLiteral("retry")), error.page);
    error.retry->setObjectName(prefix + QStringLiteral("-retry"));
    layout->addWidget(error.retry, 0, Qt::AlignCenter);
    layout->addStretch();
    return error;
}

QLabel *backofficeCentredLabel(const QString &text, const QString &name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

void backofficeSnack(const QString &message)
{
    // Without a presenter the notice is dropped silently.
    if (Presenter *presenter = AppContext::instance().presenter)
        presenter->snack(message);
}
