#pragma once

#include <QList>
#include <QString>

// A locale exactly as it was given: a language code with an optional script and an optional country.
// (QLocale fills in a likely script and territory, which the language rules must not see.)
struct LocaleTag
{
    QString languageCode;
    QString scriptCode;
    QString countryCode;

    bool operator==(const LocaleTag &) const = default;
    // "pt_PT", "zh_Hant_TW", "en".
    QString toString() const;
    // Reads "pt-PT", "pt_PT", "zh-Hant-TW", "zh_Hans"; the language is lower-cased, the script title-cased
    // and the country upper-cased; an empty text gives an empty tag.
    static LocaleTag parse(const QString &text);
};

// The device's locale and its ordered list of preferred locales.
class DeviceLocale
{
public:
    virtual ~DeviceLocale() = default;
    virtual LocaleTag current() const = 0;
    virtual QList<LocaleTag> preferred() const = 0;
};

class SystemDeviceLocale final : public DeviceLocale
{
public:
    LocaleTag current() const override;
    QList<LocaleTag> preferred() const override;
};
