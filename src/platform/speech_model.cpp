/*
 * Finds the speech recognition files for a locale. speechModelFor() chooses the folder, a
 * configured one before the packaged English one, and speechModelIn() looks in it for the acoustic
 * model, the language model and the dictionary. The result is either a whole model or none, never
 * a part of one. Only file names and some first bytes are looked at, so a folder is judged without
 * loading the model.
 */
#include "speech_model.h"

#include "platform_logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString speechLocaleKey(const QString &localeId)
{
    return localeId.trimmed().replace(u'_', u'-');
}

QString speechLanguage(const QString &localeId)
{
    // The key form comes first so that both separators split alike: " PT_br " becomes "PT-br",
    // then "PT", then "pt".
    return speechLocaleKey(localeId).section(u'-', 0, 0).toLower();
}

QStringList speechModelSettingsKeys(const QString &localeId)
{
    const QString prefix = QStringLiteral("speechModels/");
    const QString locale = speechLocaleKey(localeId);
    const QString language = speechLanguage(localeId);
    if (locale.isEmpty())
        return {};
    QStringList keys{prefix + locale};
    // "en" is its own language and gives one key; "EN" gives two, since the locale keeps its case
    // and the language does not.
    if (language != locale)
        keys << prefix + language;
    return keys;
}

namespace {
bool holdsAcousticModel(const QDir &folder)
{
    return QFileInfo(folder.filePath(QStringLiteral("mdef"))).isFile();
}

bool startsWith(const QDir &folder, const QString &name, const QByteArray &head)
{
    QFile file(folder.filePath(name));
    // A file shorter than the head reads fewer bytes, so it compares unequal just as a wrong one
    // does.
    return file.open(QIODevice::ReadOnly) && file.read(head.size()) == head;
}

// PocketSphinx ends the whole process when it cannot read an acoustic model: before it is given one, the files it
// reads must be there and begin as such files do (a binary or text model definition, the parameter files of
// SphinxTrain, mixture weights in either form).
bool acousticModelLooksRight(const QDir &folder)
{
    const QByteArray parameters("s3\n");
    if (!startsWith(folder, QStringLiteral("mdef"), QByteArrayLiteral("BMDF"))
        && !startsWith(folder, QStringLiteral("mdef"), QByteArrayLiteral("0.3")))
        return false;
    for (const char *name : {"means", "variances", "transition_matrices"})
        if (!startsWith(folder, QString::fromLatin1(name), parameters))
            return false;
    return startsWith(folder, QStringLiteral("mixture_weights"), parameters)
           || QFileInfo(folder.filePath(QStringLiteral("sendump"))).isFile();
}

// The order of the file names decides, not that of the endings: "a.dmp" comes before "b.lm.bin".
// Names are compared in lower case, so the endings and passOver must be given in it.
std::optional<QString> firstFile(const QDir &folder, const QStringList &endings, const QString &passOver = {})
{
    const QFileInfoList files = folder.entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo &file : files) {
        const QString name = file.fileName().toLower();
        if (!passOver.isEmpty() && name.contains(passOver))
            continue;
        for (const QString &ending : endings)
            if (name.endsWith(ending))
                return file.filePath();
    }
    return std::nullopt;
}
} // namespace

std::optional<SpeechModel> speechModelIn(const QString &folderPath)
{
    const QDir folder(folderPath);
    // QDir takes an empty path for the current directory, which would then be searched, so the
    // path itself is tested.
    if (folderPath.isEmpty() || !folder.exists())
        return std::nullopt;
    std::optional<QString> acoustic;
    if (holdsAcousticModel(folder))
        acoustic = folder.path();
    else
        for (const QFileInfo &sub : folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            if (holdsAcousticModel(QDir(sub.filePath()))) {
                acoustic = sub.filePath();
                break;
            }
    const auto language = firstFile(folder, {QStringLiteral(".lm.bin"), QStringLiteral(".lm"), QStringLiteral(".dmp")},
                                    QStringLiteral("phone"));
    const auto dictionary = firstFile(folder, {QStringLiteral(".dict"), QStringLiteral(".dic")});
    if (!acoustic || !language || !dictionary)
        return std::nullopt;
    if (!acousticModelLooksRight(QDir(*acoustic))) {
        qCWarning(lcPlatform) << "the acoustic model is not one PocketSphinx reads:" << *acoustic;
        return std::nullopt;
    }
    return SpeechModel{*acoustic, *language, *dictionary};
}

std::optional<SpeechModel> speechModelFor(const QString &localeId, const std::optional<QString> &configuredFolder,
                                          const QString &packagedEnglishFolder)
{
    // A configured folder without a model ends the search: even for "en" the packaged model does
    // not take its place.
    if (configuredFolder) {
        auto model = speechModelIn(*configuredFolder);
        if (!model)
            qCWarning(lcPlatform) << "no speech model in the folder configured for" << localeId << ":" << *configuredFolder;
        return model;
    }
    if (speechLanguage(localeId) == u"en")
        return speechModelIn(packagedEnglishFolder);
    return std::nullopt;
}
