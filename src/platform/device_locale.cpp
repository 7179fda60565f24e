/*
 * Turns the system's language names into LocaleTag values without adding a script or country that
 * the name lacks. Both SystemDeviceLocale methods go through parse, so tags compare equal whatever
 * separator or letter case the system used.
 */
#include "device_locale.h"

#include <QLocale>
#include <QStringList>

QString LocaleTag::toString() const
{
    QStringList parts{languageCode};
    if (!scriptCode.isEmpty())
        parts << scriptCode;
    if (!countryCode.isEmpty())
        parts << countryCode;
    return parts.join(u'_');
}

LocaleTag LocaleTag::parse(const QString &text)
{
    QString normalized = text.trimmed();
    normalized.replace(u'-', u'_');
    // POSIX forms carry an encoding or a modifier: "pt_PT.UTF-8@euro".
    normalized = normalized.section(u'.', 0, 0).section(u'@', 0, 0);
    const QStringList parts = normalized.split(u'_', Qt::SkipEmptyParts);
    LocaleTag tag;
    if (parts.isEmpty())
        return tag;
    tag.languageCode = parts.first().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString &p = parts[i];
        // Size and position decide what a part is: in "zh-hant-tw", "hant" becomes the script
        // "Hant" and "tw" the country "TW". A script counts only before the country, the first
        // match wins, and parts of other lengths are dropped.
        if (p.size() == 4 && tag.scriptCode.isEmpty() && tag.countryCode.isEmpty())
            tag.scriptCode = p.left(1).toUpper() + p.mid(1).toLower();
        else if ((p.size() == 2 || p.size() == 3) && tag.countryCode.isEmpty())
            tag.countryCode = p.toUpper();
    }
    return tag;
}

LocaleTag SystemDeviceLocale::current() const
{
    const QStringList languages = QLocale::system().uiLanguages();
    if (!languages.isEmpty())
        return LocaleTag::parse(languages.first());
    return LocaleTag::parse(QLocale::system().name());
}

QList<LocaleTag> SystemDeviceLocale::preferred() const
{
    QList<LocaleTag> tags;
    for (const QString &language : QLocale::system().uiLanguages()) {
        const LocaleTag tag = LocaleTag::parse(language);
        // Compared after parsing, so "pt-PT" and "pt_PT" count once, at the earlier place.
        if (!tag.languageCode.isEmpty() && !tags.contains(tag))
            tags << tag;
    }
    // The list thus always holds at least one tag, though that tag may be empty.
    if (tags.isEmpty())
        tags << current();
    return tags;
}
