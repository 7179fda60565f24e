/*
 * Builds a centred title and a back button from what the caller passes in, with an optional footer
 * along the bottom, and sends the navigator back to the login screen.
 */
#include "placeholder_screen.h"

#include "app_context.h"
#include "front_style.h"
#include "navigator.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PlaceholderScreen::PlaceholderScreen(QString title, QString backLabel, std::function<void()> back, QWidget *parent,
                                     QWidget *footer)
    : QWidget(parent), _title(std::move(title))
{
    setObjectName(QStringLiteral("placeholder-screen"));
    setAutoFillBackground(true);
    FrontStyle::of(QStringLiteral("session")).applyTo(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    auto *label = new QLabel(_title);
    // Plain text keeps a title that contains markup from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("placeholder-title"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    auto *button = new QPushButton(backLabel);
    button->setObjectName(QStringLiteral("placeholder-back"));
    button->setMinimumHeight(44);
    button->setMinimumWidth(180);
    // The callback moves into the button's handler, and an empty one makes the click do nothing.
    connect(button, &QPushButton::clicked, this, [back = std::move(back)] {
        if (back)
            back();
    });
    layout->addStretch();
    layout->addWidget(label);
    layout->addSpacing(16);
    layout->addWidget(button, 0, Qt::AlignHCenter);
    layout->addStretch();
    // Added after the last stretch, the footer sits at the bottom edge, and the layout makes this
    // page its parent.
    if (footer)
        layout->addWidget(footer);
}

void showLoginAlone()
{
    AppContext::instance().navigator->pushNamedAndRemoveAll(QStringLiteral("/login"));
}
