/*
 * Shows a single label whose link starts a coroutine that finds the interface language and hands
 * the matching page to the URL opener. The text is rebuilt on a language change and the address on
 * each activation, so both follow the current language.
 */
#include "data_privacy_footer.h"

#include "app_config.h"
#include "app_context.h"
#include "build_constants.h"
#include "front_style.h"
#include "pos_locale_catalog.h"
#include "pos_locale_controller.h"
#include "pos_text.h"
#include "url_opener.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

QUrl dataPrivacyUriForLocale(const QString &code, const LocaleTag &locale)
{
    // Each step runs only when the one before found nothing, and the last cannot fail, so the
    // pointer is set when the address is built.
    const PosLocaleDefinition *definition = PosLocaleCatalog::tryResolve(code);
    if (!definition)
        definition = PosLocaleCatalog::tryResolveLocale(locale);
    if (!definition)
        definition = &PosLocaleCatalog::ptPt();
    return QUrl(QString::fromUtf8(BuildConstants::privacyBaseUrl) + definition->privacyCode + u'/');
}

DataPrivacyFooter::DataPrivacyFooter(QColor textColor, int fontSize, QWidget *parent)
    : QWidget(parent),
      _textColor(textColor.isValid() ? textColor : FrontStyle::of(QStringLiteral("session")).colour(QStringLiteral("text")))
{
    setObjectName(QStringLiteral("privacy-footer"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    _line = new QLabel;
    _line->setObjectName(QStringLiteral("login-privacy"));
    _line->setTextFormat(Qt::RichText);
    _line->setAlignment(Qt::AlignCenter);
    _line->setWordWrap(true);
    _line->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    QFont font = _line->font();
    font.setPixelSize(fontSize);
    _line->setFont(font);
    QPalette palette = _line->palette();
    // Colours the text outside the link; the link takes its colour from the style in
    // _applyTexts().
    palette.setColor(QPalette::WindowText, _textColor);
    _line->setPalette(palette);
    // The link's target is ignored: "privacy" only makes the text a link, and the real address is
    // worked out on activation.
    connect(_line, &QLabel::linkActivated, this, [this] { _openPrivacyPolicy(); });
    layout->addWidget(_line);
    _applyTexts();
}

// The texts go into one arg() call, which replaces all places in a single pass, so a percent sign
// in the title is not mistaken for a place marker.
void DataPrivacyFooter::_applyTexts()
{
    // The link in the text's own colour, underlined as a link is.
    _line->setText(QStringLiteral("<a href=\"privacy\" style=\"color: %1; text-decoration: underline;\">%2</a> · %3")
                       .arg(_textColor.name(), PosText::of(this).privacyTitle().toHtmlEscaped(),
                            QString::fromLatin1(contactEmail).toHtmlEscaped()));
}

void DataPrivacyFooter::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        _applyTexts();
    QWidget::changeEvent(event);
}

QCoro::Task<void> DataPrivacyFooter::_openPrivacyPolicy()
{
    QPointer<DataPrivacyFooter> alive(this);
    const auto config = co_await ConfigService().load();
    // The widget may be gone after the wait, and the locale lookup below needs it.
    if (!alive)
        co_return;
    const auto &configured = PosLocaleController::configuredCode().value();
    // The chosen interface language comes first, then the configuration's speech locale; an empty
    // code leaves the choice to the screen's locale.
    const QString code = configured ? *configured : (config ? config->speechLocale : QString());
    const QUrl url = dataPrivacyUriForLocale(code, PosText::of(this).locale());
    co_await AppContext::instance().urlOpener->open(url);
}
