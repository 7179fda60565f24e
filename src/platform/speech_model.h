#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The files of one speech recognition model, as PocketSphinx reads them.
struct SpeechModel
{
    QString acousticModel; // a folder
    QString languageModel;
    QString dictionary;

    bool operator==(const SpeechModel &) const = default;
};

// Where Debian's pocketsphinx-en-us puts its American English model.
inline constexpr const char *packagedEnglishModelFolder = "/usr/share/pocketsphinx/model/en-us";

// A locale as the settings and the models name it: trimmed, "_" written "-" ("pt_PT" is "pt-PT").
QString speechLocaleKey(const QString &localeId);
// The locale's language, in lower case ("pt" for "pt-PT").
QString speechLanguage(const QString &localeId);
// The settings keys that may name a model folder for a locale, its own first: "speechModels/pt-PT", then
// "speechModels/pt".
QStringList speechModelSettingsKeys(const QString &localeId);

// The model that a folder holds: its acoustic model (the folder itself when it holds an "mdef", else its first
// sub-folder by name that does), its language model (the first file by name ending in ".lm.bin", ".lm" or ".dmp",
// passing over phonetic ones, whose name holds "phone") and its dictionary (the first file ending in ".dict" or
// ".dic"). None when any of the three is missing, or when the acoustic model's files are not there or do not begin as
// PocketSphinx's do.
std::optional<SpeechModel> speechModelIn(const QString &folder);

// The model for a locale: that of the folder the configuration names for it, when it names one; else, for English
// in any of its locales, the packaged American English one. None when that folder holds no model.
std::optional<SpeechModel> speechModelFor(const QString &localeId, const std::optional<QString> &configuredFolder,
                                          const QString &packagedEnglishFolder = QString::fromUtf8(packagedEnglishModelFolder));
