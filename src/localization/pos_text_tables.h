#pragma once

#include "ordered_map.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Table code ("pt", "pt_PT", "es_419", "fr_CH") -> language table (key -> text). Several codes share one table.
// A table is built from its file when it is first asked for, together with the tables it is written over, and
// then kept: a program that speaks one language builds that language's tables and no other.
class TextTables
{
public:
    using FileReader = std::function<std::optional<QByteArray>(const QString &path)>;
    // One language table: its file, the table it is written over (none for a table of its own) and the table
    // codes that lead to it. Bases come before the tables derived from them.
    struct Layer
    {
        QString file;
        QString base;
        QStringList codes;
    };

    TextTables() = default;
    // The tables of `folder` ("ui", "config", "login"), read through `read` as they are needed.
    TextTables(FileReader read, QString folder, QList<Layer> layers);

    // The table of `code`; null when no table has that code.
    std::shared_ptr<const TextMap> value(const QString &code) const;
    // Every table code, in the order of the layers.
    QStringList codes() const;
    qsizetype size() const { return codes().size(); }

private:
    struct Source;
    std::shared_ptr<Source> _source;
};

// The texts built into the program: interface, configuration and login texts and the labels of the
// regional language variants. Their data lives in tables/ (see tables/README.md); this builds the layered
// language tables from it: a derived table is a copy of its base with its own texts written over it.
struct PosBuiltInTexts
{
    TextTables ui;
    TextTables config;
    TextTables login;
    // Display language -> legacy language code -> label; read from its file when first asked for (the settings'
    // language list and the document preview ask for them, the login form does not).
    const OrderedMap<TextMap> &localeLabels() const;

    // `read` gives the bytes of one table file ("ui/pt.json", "login/es_419.json", "locale_labels.json"), or
    // none when there is no such file; a missing or unreadable file counts as an empty table. Every table reads
    // its file when first asked for; `read` is kept for that.
    using FileReader = TextTables::FileReader;
    static PosBuiltInTexts build(const FileReader &read);

    // The tables compiled into the resources (":/localization/tables/..."), each built on first use.
    static const PosBuiltInTexts &instance();

private:
    struct LocaleLabels;
    std::shared_ptr<LocaleLabels> _localeLabels;
};
