#pragma once

#include "device_locale.h"
#include "number_pad_texts.h"
#include "pos_locale_catalog.h"
#include "pos_text_tables.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <exception>
#include <optional>
#include <utility>

class PosSessionExpiredException;
class QWidget;

// The parameters of a text, in order: a placeholder name and its value (a text, a number, or an invalid
// QVariant for an absent value). `{{"code", 42}}` fills "{code}".
using PosTextParams = QList<std::pair<QString, QVariant>>;

// The only way a screen obtains words. A small immutable value bound to a locale and to the interface
// language chosen in the configuration (which wins over the locale). Texts come from the translation
// assets first, then from the built-in tables, falling back through English and Portuguese to the key
// itself; placeholders are a name between braces. No look-up fails.
class PosText
{
public:
    // The locale in effect for the view tree of `context` (see setViewLocale; the device's locale when the
    // tree has none) and the configured language of PosLocaleController.
    static PosText of(const QWidget *context);
    // The device's current locale and the configured language: where no view is at hand.
    static PosText current();
    // The locale and code of the catalogue language that `code` resolves to.
    static PosText fromCode(const QString &code);
    static const QList<LocaleTag> &supportedLocales();

    // Marks the locale of a view tree; `of` reads it from the nearest widget up the tree that carries one.
    static void setViewLocale(QWidget *root, const LocaleTag &locale);

    const LocaleTag &locale() const { return _locale; }
    const std::optional<QString> &configuredCode() const { return _configuredCode; }

    QString ui(const QString &key, const PosTextParams &params = {}) const;
    QString config(const QString &key, const PosTextParams &params = {}) const;
    // A login text; the last resort is the Portuguese table.
    QString _value(const QString &key) const;
    // A Portuguese text as a screen writes it, translated through its message key when one is known.
    QString literal(const QString &text, const PosTextParams &params = {}) const;
    // One plain-language message for any failure: never a technical text.
    QString message(const std::exception &error) const;
    QString message(const PosSessionExpiredException &error) const;
    QString message(const std::exception_ptr &error) const;
    QString message(const QString &errorText) const;
    // The name of a catalogue language in the present interface language.
    QString localeLabel(const PosLocaleDefinition &definition) const;
    // The caption of an amount: the French "HT", "TVA" and "TTC" in French, else ui(key).
    QString amountLabel(const QString &key) const;
    // The words of the program's number pad.
    NumberPadTexts numberPad() const;

    QString username() const { return _value(QStringLiteral("username")); }
    QString password() const { return _value(QStringLiteral("password")); }
    QString emailHint() const { return _value(QStringLiteral("emailHint")); }
    QString passwordHint() const { return _value(QStringLiteral("passwordHint")); }
    QString signIn() const { return _value(QStringLiteral("signIn")); }
    QString signInWithFinger() const { return _value(QStringLiteral("signInWithFinger")); }
    QString settings() const { return _value(QStringLiteral("settings")); }
    QString connectionError() const { return _value(QStringLiteral("connectionError")); }
    QString posAccessDenied() const { return _value(QStringLiteral("posAccessDenied")); }
    QString badLogin() const { return _value(QStringLiteral("badLogin")); }
    QString emptyLogin() const { return _value(QStringLiteral("emptyLogin")); }
    QString biometricTitle() const { return _value(QStringLiteral("biometricTitle")); }
    QString biometricSubtitle() const { return _value(QStringLiteral("biometricSubtitle")); }
    QString biometricCancel() const { return _value(QStringLiteral("biometricCancel")); }
    QString biometricFailed() const { return _value(QStringLiteral("biometricFailed")); }
    QString biometricMissingLogin() const { return _value(QStringLiteral("biometricMissingLogin")); }
    QString demoAccess() const { return _value(QStringLiteral("demoAccess")); }
    QString demoAccessHint() const { return _value(QStringLiteral("demoAccessHint")); }
    QString privacyTitle() const { return _value(QStringLiteral("privacyTitle")); }
    QString inventoryWebCloseNotice() const { return _value(QStringLiteral("inventoryWebCloseNotice")); }
    QString inventoryWebCloseAfterSend() const { return _value(QStringLiteral("inventoryWebCloseAfterSend")); }
    QString openSettings() const { return _value(QStringLiteral("openSettings")); }
    QString manualTitle() const { return _value(QStringLiteral("manualTitle")); }
    QString manualIntro() const { return _value(QStringLiteral("manualIntro")); }
    QString manualOpen() const { return _value(QStringLiteral("manualOpen")); }
    QString manualSetupTitle() const { return _value(QStringLiteral("manualSetupTitle")); }
    QString manualSetupBody() const { return _value(QStringLiteral("manualSetupBody")); }
    QString manualApiTitle() const { return _value(QStringLiteral("manualApiTitle")); }
    QString manualApiBody() const { return _value(QStringLiteral("manualApiBody")); }
    QString manualPrinterTitle() const { return _value(QStringLiteral("manualPrinterTitle")); }
    QString manualPrinterBody() const { return _value(QStringLiteral("manualPrinterBody")); }
    QString manualLoginTitle() const { return _value(QStringLiteral("manualLoginTitle")); }
    QString manualLoginBody() const { return _value(QStringLiteral("manualLoginBody")); }
    QString manualAiTitle() const { return _value(QStringLiteral("manualAiTitle")); }
    QString manualAiBody() const { return _value(QStringLiteral("manualAiBody")); }
    QString manualTicketTitle() const { return _value(QStringLiteral("manualTicketTitle")); }
    QString manualTicketBody() const { return _value(QStringLiteral("manualTicketBody")); }

    // The code the texts are looked up under: "pt", "en", "pt-BR", "es-419", "zh-Hans", ...
    QString _translationCode() const;

    // Replaces every "{name}" by its value, parameter by parameter in the order given.
    static QString fillPlaceholders(QString text, const PosTextParams &params);

private:
    PosText(LocaleTag locale, std::optional<QString> configuredCode);

    QString _lookUp(const QString &section, const TextTables &tables, const QString &lastTableCode,
                    const QString &key) const;

    static const TextTables &_uiStrings();
    static const TextTables &_configStrings();
    static const TextTables &_strings();
    static const OrderedMap<TextMap> &_localeLabels();

    LocaleTag _locale;
    std::optional<QString> _configuredCode;
};
