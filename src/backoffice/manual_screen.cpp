/*
 * Builds the manual page once, from a fixed table of steps, and fills in its words separately. The
 * constructor creates the app bar, the scrolling column, the introduction card, one card for each
 * table row and the settings button, all without text. _applyTexts then writes the translated
 * texts, and runs again when the screen is shown or its language or locale changes, so no widget
 * is rebuilt. Steps and texts are paired by position only, so the table and the text list have to
 * keep the same order. Both buttons look up the application's navigator when they are clicked.
 */
#include "manual_screen.h"

#include "app_context.h"
#include "config_screen.h"
#include "front_style.h"
#include "navigator.h"
#include "page_back_key.h"
#include "pos_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Side of the square badge in pixels. The step cards derive the size of their badge box and the
// place of the number from it.
constexpr int badgeSize = 56;

// Shared by the header and the steps. The object name is left to the caller, because each badge
// gets its own.
QLabel *badge(const QIcon &icon, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setProperty("role", "badge");
    label->setFixedSize(badgeSize, badgeSize);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(icon.pixmap(28, 28));
    return label;
}

// Holds only a text pointer and an enum value, so the table can be constexpr. The icons themselves
// come from the widget's style, which exists only at run time.
struct StepRow
{
    const char *number;
    QStyle::StandardPixmap icon;
};

// Sliders, wireless signal, printer, login arrow, microphone and receipt, as near as the style's own icons come.
constexpr StepRow stepRows[] = {
    {"1", QStyle::SP_FileDialogDetailedView}, {"2", QStyle::SP_DriveNetIcon},
    {"3", QStyle::SP_ComputerIcon},           {"4", QStyle::SP_ArrowRight},
    {"5", QStyle::SP_MediaVolume},            {"6", QStyle::SP_FileIcon},
};
} // namespace

// The labels start empty and are filled by setTexts. Plain text format makes any markup characters
// in a translation appear as they are.
_Header::_Header(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("manual-header"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    auto *icon = badge(style()->standardIcon(QStyle::SP_DialogHelpButton), this);
    icon->setObjectName(QStringLiteral("manual-header-icon"));
    _title = new QLabel(this);
    _title->setTextFormat(Qt::PlainText);
    _title->setObjectName(QStringLiteral("manual-title"));
    _title->setWordWrap(true);
    _intro = new QLabel(this);
    _intro->setTextFormat(Qt::PlainText);
    _intro->setObjectName(QStringLiteral("manual-intro"));
    _intro->setProperty("role", "body");
    _intro->setWordWrap(true);
    layout->addWidget(icon);
    layout->addWidget(_title);
    layout->addWidget(_intro);
}

void _Header::setTexts(const QString &title, const QString &intro)
{
    _title->setText(title);
    _intro->setText(intro);
}

// The number is moved into the member, so the body has to read _number; the parameter is no longer
// usable there. It also starts every object name of the card: step 3 has manual-step-3,
// manual-step-3-icon and so on.
_ManualStep::_ManualStep(QString number, QIcon icon, QWidget *parent) : QFrame(parent), _number(std::move(number))
{
    setObjectName(QStringLiteral("manual-step-") + _number);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(14);
    auto *badgeBox = new QWidget(this);
    // The box is 62 pixels wide for a badge of 56. The number label starts at 42 and is 20 wide,
    // so it ends exactly at 62 and sticks out 6 pixels past the badge. A change to one of these
    // sizes needs the others adjusted, or the number is clipped.
    badgeBox->setFixedSize(badgeSize + 6, badgeSize + 6);
    auto *iconLabel = badge(icon, badgeBox);
    iconLabel->setObjectName(objectName() + QStringLiteral("-icon"));
    // Created after the badge in the same parent, so it is painted on top of it.
    auto *numberLabel = new QLabel(_number, badgeBox);
    numberLabel->setTextFormat(Qt::PlainText);
    numberLabel->setObjectName(objectName() + QStringLiteral("-number"));
    numberLabel->setProperty("role", "number");
    numberLabel->setAlignment(Qt::AlignCenter);
    numberLabel->setFixedSize(20, 20);
    numberLabel->move(badgeSize - 14, badgeSize - 14); // the small circle at the badge's lower right corner
    auto *texts = new QWidget(this);
    auto *textLayout = new QVBoxLayout(texts);
    textLayout->setContentsMargins(0, 0, 0, 0);
    _title = new QLabel(texts);
    _title->setTextFormat(Qt::PlainText);
    _title->setObjectName(objectName() + QStringLiteral("-title"));
    _title->setProperty("role", "stepTitle");
    _title->setWordWrap(true);
    _body = new QLabel(texts);
    _body->setTextFormat(Qt::PlainText);
    _body->setObjectName(objectName() + QStringLiteral("-body"));
    _body->setProperty("role", "body");
    _body->setWordWrap(true);
    textLayout->addWidget(_title);
    textLayout->addWidget(_body);
    layout->addWidget(badgeBox, 0, Qt::AlignTop);
    layout->addWidget(texts, 1);
}

void _ManualStep::setTexts(const QString &title, const QString &body)
{
    _title->setText(title);
    _body->setText(body);
}

ManualScreen::ManualScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("manual-screen"));
    // Without this attribute a QWidget subclass does not paint the background its style sheet
    // gives it.
    setAttribute(Qt::WA_StyledBackground);
    FrontStyle::of(QStringLiteral("backoffice")).applyTo(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *appBar = new QWidget(this);
    appBar->setObjectName(QStringLiteral("manual-app-bar"));
    appBar->setAttribute(Qt::WA_StyledBackground);
    auto *barLayout = new QHBoxLayout(appBar);
    _back = pageBackKey(appBar, QStringLiteral("manual-back"), QString()); // named by _applyTexts
    _appBarTitle = new QLabel(appBar);
    _appBarTitle->setTextFormat(Qt::PlainText);
    _appBarTitle->setObjectName(QStringLiteral("manual-app-bar-title"));
    barLayout->addWidget(_back);
    barLayout->addWidget(_appBarTitle, 1);
    layout->addWidget(appBar);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("manual-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Needs no parent here, since setWidget below hands it to the scroll area, which then owns it.
    auto *canvas = new QWidget;
    auto *outer = new QHBoxLayout(canvas);
    auto *content = new QWidget(canvas);
    content->setObjectName(QStringLiteral("manual-content"));
    content->setMaximumWidth(maxWidth);
    auto *column = new QVBoxLayout(content);
    column->setSpacing(12);
    outer->addStretch();
    // The content takes the available width first, up to maxWidth, and the stretches share the
    // rest. In a canvas 1000 wide about 440 is left over, split between both sides, which centres
    // the column.
    outer->addWidget(content, 100);
    outer->addStretch();
    scroll->setWidget(canvas);
    layout->addWidget(scroll, 1);

    _header = new _Header(content);
    column->addWidget(_header);
    // The order of the table is the order on screen and the index that _applyTexts uses.
    for (const auto &row : stepRows) {
        auto *step = new _ManualStep(QString::fromLatin1(row.number), style()->standardIcon(row.icon), content);
        _steps.append(step);
        column->addWidget(step);
    }
    _openSettings = new QPushButton(content);
    _openSettings->setObjectName(QStringLiteral("manual-open-settings"));
    _openSettings->setMinimumHeight(buttonHeight);
    _openSettings->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    column->addWidget(_openSettings);
    column->addStretch();

    // The navigator is read at the click, not stored, and without one, or with nothing to go back
    // to, the click does nothing.
    connect(_back, &QToolButton::clicked, this, [] {
        auto *navigator = AppContext::instance().navigator;
        if (navigator && navigator->canPop())
            navigator->pop();
    });
    connect(_openSettings, &QPushButton::clicked, this, [] {
        // The configuration screen is created only when there is a navigator to receive it.
        if (auto *navigator = AppContext::instance().navigator)
            navigator->push(new ConfigScreen, QStringLiteral("/config"));
    });
    // Has to come last, as it writes to every label, step and button made above.
    _applyTexts();
}

void ManualScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _applyTexts(); // the view's locale is known once the screen is in its window
}

// Setting the texts raises neither of these two events, so the refresh does not trigger itself.
void ManualScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)
        _applyTexts();
}

// The one place where the page gets its words. It only replaces texts, so it can run as often as
// needed, but all the widgets must exist.
void ManualScreen::_applyTexts()
{
    const PosText text = PosText::of(this);
    _appBarTitle->setText(text.manualTitle());
    setPageBackKeyLabel(_back, text.ui(QStringLiteral("back")));
    _header->setTexts(text.manualTitle(), text.manualIntro());
    // One pair for each row of stepRows, in the same order: the third pair, about the printer,
    // goes to the card numbered 3. A new row needs its pair here, because the loop below runs over
    // the cards and would read past the end of a shorter list.
    const QList<std::pair<QString, QString>> steps{
        {text.manualSetupTitle(), text.manualSetupBody()},   {text.manualApiTitle(), text.manualApiBody()},
        {text.manualPrinterTitle(), text.manualPrinterBody()}, {text.manualLoginTitle(), text.manualLoginBody()},
        {text.manualAiTitle(), text.manualAiBody()},         {text.manualTicketTitle(), text.manualTicketBody()},
    };
    for (qsizetype i = 0; i < _steps.size(); ++i)
        _steps[i]->setTexts(steps[i].first, steps[i].second);
    _openSettings->setText(text.openSettings());
}
