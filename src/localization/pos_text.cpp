/*
 * Turns text keys, Portuguese literals and failures into words for the screen. A PosText pairs a
 * locale with an optional configured code; both are reduced to one translation code, under which
 * the assets and then the built-in tables are searched. Failures are first flattened to a string
 * and then passed through an ordered series of tests, in which the first that applies decides the
 * wording. The language state itself lives in PosLocaleController and in widget properties, so an
 * existing PosText keeps the language it was made with.
 */
#include "pos_text.h"

#include "app_context.h"
#include "pos_error.h"
#include "pos_locale_controller.h"
#include "pos_translation_assets.h"

#include <QRegularExpression>
#include <QSet>
#include <QWidget>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Dynamic property that carries the locale as text; setViewLocale writes it and PosText::of parses
// it back, so both must use this name.
constexpr auto viewLocaleProperty = "veltaroViewLocale";

// Prefers the application's own DeviceLocale; without one, a temporary SystemDeviceLocale answers
// for this call.
LocaleTag deviceLocale()
{
    if (const DeviceLocale *device = AppContext::instance().deviceLocale)
        return device->current();
    return SystemDeviceLocale().current();
}

// "pt-BR" gives "pt"; a code without a hyphen comes back whole. An underscore does not split, so
// this takes codes in hyphen form.
QString languagePart(const QString &code)
{
    return code.section(u'-', 0, 0);
}

// The built-in table of a translation code: the table under the code with "_" for "-", else under its
// language part.
const TextMap *_legacyStrings(const TextTables &tables, const QString &code)
{
    QString tableCode = code;
    tableCode.replace(u'-', u'_');
    // The raw pointer outlives this shared pointer because TextTables keeps its built tables and
    // never drops one.
    if (const auto table = tables.value(tableCode))
        return table.get();
    // Reached when the table set does not list the full code: config has no "fr_FR", so "fr-FR"
    // ends at "fr".
    if (const auto table = tables.value(languagePart(code)))
        return table.get();
    return nullptr;
}

// A missing table and a missing key both give none, so the caller can go on to its next source.
std::optional<QString> tableText(const TextTables &tables, const QString &tableCode, const QString &key)
{
    const auto table = tables.value(tableCode);
    return table ? table->value(key) : std::nullopt;
}

// The label tables use older codes: "gl-ES" is looked up as "es-ga", while a code outside this map
// is just lower-cased, "pt-BR" to "pt-br". The map is matched with exact case.
QString _legacyRequestedCode(const QString &code)
{
    static const QHash<QString, QString> legacy{
        {u"gl-ES"_s, u"es-ga"_s}, {u"ca-ES"_s, u"es-ca"_s}, {u"en-GB"_s, u"en-uk"_s},
        {u"nl-NL"_s, u"nl-nk"_s}, {u"ga-IE"_s, u"ei-ie"_s}, {u"de-AT"_s, u"de-au"_s},
    };
    return legacy.value(code, code.toLower());
}

// "Exception: ", "FormatException: ", "Bad state: ", "Invalid argument(s): ": the kind prefix of the failure
// types, with the blanks after it.
const QRegularExpression &kindPrefix()
{
    // Anchored at the start, so a kind name later in the message stays. The blanks are listed one
    // by one because \s alone covers just the ASCII ones here.
    static const QRegularExpression pattern(
        uR"(^(?:Exception|FormatException|Bad state|Invalid argument(?:\(s\))?):[\s\x{00A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF}]*)"_s);
    return pattern;
}

// A SOAP fault or envelope, any markup tag, or a database or stack-trace text.
const QRegularExpression &technicalText()
{
    // The first alternative needs no closing ">", so an envelope cut off in the middle still
    // counts. A comparison such as "a < b" does not match, as a tag needs a letter or underscore
    // right after the bracket.
    static const QRegularExpression pattern(
        uR"(<(?:[A-Za-z_][\w.-]*:)?(?:Fault|Envelope|Body)\b|</?[A-Za-z_][\w.:-]*[^>]*>|\b(?:SqlException|SQLException|SQL Server|Stack trace)\b)"_s,
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &errorCode()
{
    // The word boundaries make the capture the whole code: "erro ERRO_12, fim" yields "ERRO_12".
    static const QRegularExpression pattern(uR"(\b(?:ERRO_[A-Z0-9_]+|POS_[A-Z0-9_]+)\b)"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &placeholder()
{
    // A name is one or more characters without braces, so "{}" stays ordinary text.
    static const QRegularExpression pattern(uR"(\{([^{}]+)\})"_s);
    return pattern;
}

// The text around the placeholders of a template (one piece more than placeholders), and the placeholder
// names in order.
QStringList templatePieces(const QString &text, QStringList *names = nullptr)
{
    // "Erro {code} em {host}" gives the pieces "Erro ", " em " and "" with the names code and
    // host. The last piece is added even when empty, which keeps the count at names plus one.
    QStringList pieces;
    qsizetype end = 0;
    auto it = placeholder().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        pieces << text.mid(end, match.capturedStart() - end);
        if (names)
            *names << match.captured(1);
        end = match.capturedEnd();
    }
    pieces << text.mid(end);
    return pieces;
}

// A whole-text pattern: the given pieces escaped, each gap between two pieces a lazy capture.
QRegularExpression wholeTextPattern(const QStringList &pieces)
{
    QStringList escaped;
    for (const QString &piece : pieces)
        escaped << QRegularExpression::escape(piece);
    // Capture i + 1 belongs to placeholder i. Lazy captures give the earlier placeholder the
    // shortest value: "a {x} b {y}" on "a 1 b 2 b 3" yields x = "1" and y = "2 b 3". The dot
    // option lets a value span several lines, and \z, unlike $, does not tolerate a trailing line
    // break.
    return QRegularExpression(u"\\A"_s + escaped.join(u"(.*?)"_s) + u"\\z"_s,
                              QRegularExpression::DotMatchesEverythingOption);
}

} // namespace

PosText::PosText(LocaleTag locale, std::optional<QString> configuredCode)
    : _locale(std::move(locale)), _configuredCode(std::move(configuredCode))
{
}

PosText PosText::of(const QWidget *context)
{
    // The nearest marked widget wins over marks further up. A null context skips the loop and ends
    // with the device's locale.
    for (const QWidget *widget = context; widget; widget = widget->parentWidget()) {
        const QVariant tag = widget->property(viewLocaleProperty);
        if (tag.isValid())
            return PosText(LocaleTag::parse(tag.toString()), PosLocaleController::configuredCode().value());
    }
    return PosText(deviceLocale(), PosLocaleController::configuredCode().value());
}

PosText PosText::current()
{
    return PosText(deviceLocale(), PosLocaleController::configuredCode().value());
}

PosText PosText::fromCode(const QString &code)
{
    // Takes both parts from the catalogue entry, so neither the device nor the controller's
    // configured code has a say.
    const PosLocaleDefinition &definition = PosLocaleCatalog::resolve(code);
    return PosText(definition.locale, definition.code);
}

const QList<LocaleTag> &PosText::supportedLocales()
{
    return PosLocaleCatalog::supportedLocales();
}

void PosText::setViewLocale(QWidget *root, const LocaleTag &locale)
{
    // Marks this widget alone; descendants find the mark by walking up, and one with its own mark
    // keeps that.
    if (root)
        root->setProperty(viewLocaleProperty, locale.toString());
}

const TextTables &PosText::_uiStrings()
{
    return PosBuiltInTexts::instance().ui;
}

const TextTables &PosText::_configStrings()
{
    return PosBuiltInTexts::instance().config;
}

const TextTables &PosText::_strings()
{
    return PosBuiltInTexts::instance().login;
}

const OrderedMap<TextMap> &PosText::_localeLabels()
{
    return PosBuiltInTexts::instance().localeLabels();
}

QString PosText::_translationCode() const
{
    // A blank configured code counts as no choice.
    if (_configuredCode && !_configuredCode->trimmed().isEmpty())
        return PosLocaleCatalog::translationCode(*_configuredCode);
    const LocaleTag current = currentLocaleForm(_locale);
    QString code = current.languageCode;
    // The script outranks the country: zh with Hant and TW becomes "zh-Hant", and the country is
    // not used.
    if (!current.scriptCode.isEmpty())
        code += u'-' + current.scriptCode;
    else if (!current.countryCode.isEmpty())
        code += u'-' + current.countryCode;
    return PosLocaleCatalog::translationCode(code);
}

QString PosText::fillPlaceholders(QString text, const PosTextParams &params)
{
    // Replacement works on the text as already filled, so a value may itself be filled by a later
    // parameter: with a = "{b}" and then b = "1", "{a}" ends as "1". Placeholders without a
    // parameter stay visible.
    for (const auto &[name, value] : params) {
        const QString filled = value.isValid() ? value.toString() : QString();
        text.replace(u'{' + name + u'}', filled);
    }
    return text;
}

QString PosText::_lookUp(const QString &section, const TextTables &tables, const QString &lastTableCode,
                         const QString &key) const
{
    // For "pt-BR" in the ui section the order is: assets pt-BR, assets en, table pt_BR, table en,
    // table pt, the key. The English assets thus come before the built-in table of the language
    // itself. A text that is present but empty ends the search, since absence alone moves on.
    const QString code = _translationCode();
    std::optional<QString> text = PosTranslationAssets::text(code, section, key);
    if (!text)
        text = PosTranslationAssets::text(u"en"_s, section, key);
    if (!text) {
        if (const TextMap *table = _legacyStrings(tables, code))
            text = table->value(key);
    }
    if (!text)
        text = tableText(tables, u"en"_s, key);
    if (!text)
        text = tableText(tables, lastTableCode, key);
    return text.value_or(key);
}

QString PosText::ui(const QString &key, const PosTextParams &params) const
{
    return fillPlaceholders(_lookUp(u"ui"_s, _uiStrings(), u"pt"_s, key), params);
}

QString PosText::config(const QString &key, const PosTextParams &params) const
{
    return fillPlaceholders(_lookUp(u"config"_s, _configStrings(), u"pt"_s, key), params);
}

QString PosText::_value(const QString &key) const
{
    return _lookUp(u"login"_s, _strings(), u"pt_PT"_s, key);
}

QString PosText::literal(const QString &text, const PosTextParams &params) const
{
    QString result = text;
    // Text without a message key is shown as written, but its placeholders are still filled.
    if (const std::optional<QString> key = PosTranslationAssets::messageKey(text)) {
        std::optional<QString> translated = PosTranslationAssets::text(_translationCode(), u"messages"_s, *key);
        if (!translated)
            translated = PosTranslationAssets::text(u"en"_s, u"messages"_s, *key);
        if (translated)
            result = *translated;
    }
    return fillPlaceholders(result, params);
}

QString PosText::message(const std::exception &error) const
{
    return message(errorText(error));
}

QString PosText::message(const PosSessionExpiredException &error) const
{
    return message(errorText(error));
}

QString PosText::message(const std::exception_ptr &error) const
{
    return message(errorText(error));
}

// The order of the tests matters: specific markers, then technical content, then known messages,
// and last the generic text. Wording that no test recognises is not shown, apart from an error
// code found in it.
QString PosText::message(const QString &errorText) const
{
    QString s = errorText;
    const QRegularExpressionMatch prefix = kindPrefix().match(s);
    if (prefix.hasMatch())
        s.remove(0, prefix.capturedLength());

    // Both markers are tested before the markup test, so a SOAP fault that contains one still gets
    // its specific text.
    if (s.contains(u"TAX_ID_REQUIRED"))
        return ui(u"taxIdInvalid"_s);
    if (s.contains(u"CREDIT_NOTE_REFERENCE_REQUIRED"))
        return ui(u"creditNoteReferenceRequired"_s);
    if (technicalText().match(s).hasMatch())
        return ui(u"commonUnexpectedError"_s);
    if (PosTranslationAssets::messageKey(s))
        return literal(s);

    // A Portuguese template literal whose placeholders hold the server's wording.
    for (const auto &[literalText, key] : PosTranslationAssets::messageKeys()) {
        QStringList names;
        const QStringList pieces = templatePieces(literalText, &names);
        // Literals without placeholders were already covered by the exact key test above.
        if (names.isEmpty())
            continue;
        const QRegularExpressionMatch match = wholeTextPattern(pieces).match(s);
        if (!match.hasMatch())
            continue;
        PosTextParams params;
        for (qsizetype i = 0; i < names.size(); ++i) {
            QString value = match.captured(int(i + 1));
            // A stray "<" can get past the markup test, for instance in "a < b"; such a value is
            // replaced by the general server error.
            if (value.contains(u'<'))
                value = _value(u"serverError"_s);
            // Keeps one entry per name. If a template repeats a name, the later capture wins: "{a}
            // {a}" on "1 2" gives a = "2".
            const auto same = std::find_if(params.begin(), params.end(),
                                           [&](const auto &param) { return param.first == names[i]; });
            if (same != params.end())
                same->second = value;
            else
                params.append({names[i], value});
        }
        // The first matching template decides. Values are passed by name, so the translation may
        // place them in another order.
        return literal(literalText, params);
    }

    // A message that is already a translated text (or one filled from a translated template).
    const QStringList translated = PosTranslationAssets::texts(_translationCode()) + PosTranslationAssets::texts(u"en"_s);
    // English is searched too because look-ups fall back to it. A hit returns the text as
    // received, less its kind prefix, so translating a message twice does not degrade it to the
    // generic one.
    for (const QString &text : translated) {
        if (text == s)
            return s;
        if (text.contains(u'{') && wholeTextPattern(templatePieces(text)).match(s).hasMatch())
            return s;
    }

    const QRegularExpressionMatch code = errorCode().match(s);
    if (code.hasMatch())
        return ui(u"commonUnexpectedError"_s) + u' ' + ui(u"commonErrorCode"_s, {{u"code"_s, code.captured(0)}});
    return ui(u"commonUnexpectedError"_s);
}

QString PosText::localeLabel(const PosLocaleDefinition &definition) const
{
    const LocaleTag current = currentLocaleForm(_locale);
    const QString language = current.languageCode.toLower();
    // "pt" with "BR" gives "pt_BR". These tables are tried for the regional key first and then for
    // the language alone, after the assets have no name.
    const QString labelKey =
        current.countryCode.isEmpty() ? language : language + u'_' + current.countryCode.toUpper();
    const QString legacy = _legacyRequestedCode(definition.code);

    std::optional<QString> name = PosTranslationAssets::languageName(_translationCode(), definition.code);
    if (!name) {
        if (const TextMap *labels = _localeLabels().find(labelKey))
            name = labels->value(legacy);
    }
    if (!name) {
        if (const TextMap *labels = _localeLabels().find(language))
            name = labels->value(legacy);
    }
    // A blank name counts as missing, so the list entry never appears empty.
    if (name && !name->trimmed().isEmpty())
        return *name;
    return definition.nativeName;
}

NumberPadTexts PosText::numberPad() const
{
    // The initialisers must stay in the order in which NumberPadTexts declares its fields.
    return {.pad = ui(u"numberPad"_s),
            .erase = ui(u"numberPadErase"_s),
            .clear = ui(u"clear"_s),
            .comma = ui(u"numberPadComma"_s),
            .ok = ui(u"numberPadOk"_s),
            .cancel = ui(u"cancel"_s)};
}

QString PosText::amountLabel(const QString &key) const
{
    static const QHash<QString, QString> french{
        {u"subtotal"_s, u"HT"_s}, {u"itemsSubtotal"_s, u"HT"_s}, {u"tax"_s, u"TVA"_s},
        {u"vat"_s, u"TVA"_s},     {u"total"_s, u"TTC"_s},        {u"orderTotal"_s, u"TTC"_s},
        {u"tableTotal"_s, u"TTC"_s},
    };
    // Comparing the language part lets regional French codes match as well. These captions bypass
    // the assets and tables; a key outside the map goes through ui.
    if (languagePart(_translationCode()) == u"fr") {
        const auto caption = french.constFind(key);
        if (caption != french.constEnd())
            return *caption;
    }
    return ui(key);
}
