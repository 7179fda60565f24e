#pragma once

#include "ordered_map.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Table code ("pt", "pt_PT", "es_419", "fr_CH") -> language table (key -> text). Several codes share one table.
using TextTables = QHash<QString, std::shared_ptr<const TextMap>>;

// The texts built into the program: interface, configuration and login texts and the labels of the
// regional language variants. Their data lives in tables/ (see tables/README.md); this builds the layered
// language tables from it: a derived table is a copy of its base with its own texts written over it.
struct PosBuiltInTexts
{
    TextTables ui;
    TextTables config;
    TextTables login;
    // Display language -> legacy language code -> label.
    OrderedMap<TextMap> localeLabels;

    // `read` gives the bytes of one table file ("ui/pt.json", "login/es_419.json", "locale_labels.json"), or
    // none when there is no such file; a missing or unreadable file counts as an empty table.
    using FileReader = std::function<std::optional<QByteArray>(const QString &path)>;
    static PosBuiltInTexts build(const FileReader &read);

    // The tables compiled into the resources (":/localization/tables/..."), built on first use.
    static const PosBuiltInTexts &instance();
};
