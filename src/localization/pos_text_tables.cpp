/*
 * Builds the built-in text tables from JSON files, on demand and once per table. A layer names its
 * file, an optional base layer and the codes it answers to; TextTables maps a code to its file,
 * and Source loads that file, lays it over its base and caches the result. The language labels are
 * a separate file, loaded once on first use. Missing or malformed files are logged and treated as
 * having no texts, so look-ups simply move on to their next source.
 */
#include "pos_text_tables.h"

#include "json_text.h"
#include "localization_logging.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <mutex>

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

using TableLayer = TextTables::Layer;

// Fields: file, base file, codes in underscore form. Bases chain, so an Italian text that is
// missing comes from French and then Portuguese (it, fr, pt). A base must name a layer of the same
// list, and the chain must not loop, as building a table recurses into its base.
const QList<TableLayer> &uiLayers()
{
    static const QList<TableLayer> layers{
        {u"pt"_s, {}, {u"pt"_s, u"pt_PT"_s}},
        {u"pt_BR"_s, u"pt"_s, {u"pt_BR"_s}},
        {u"es"_s, u"pt"_s, {u"es"_s, u"es_ES"_s, u"es_419"_s}},
        {u"ca"_s, u"es"_s, {u"ca"_s, u"ca_ES"_s}},
        {u"gl"_s, u"es"_s, {u"gl"_s, u"gl_ES"_s}},
        {u"eu"_s, u"es"_s, {u"eu"_s, u"eu_ES"_s}},
        {u"fr"_s, u"pt"_s, {u"fr"_s, u"fr_FR"_s, u"fr_CH"_s, u"fr_BE"_s}},
        {u"it"_s, u"fr"_s, {u"it"_s, u"it_IT"_s, u"it_CH"_s}},
        {u"en"_s, u"pt"_s, {u"en"_s, u"en_GB"_s, u"en_US"_s}},
        {u"de"_s, u"en"_s, {u"de"_s, u"de_DE"_s, u"de_CH"_s, u"de_AT"_s}},
        {u"ga"_s, u"en"_s, {u"ga"_s, u"ga_IE"_s}},
        {u"nl"_s, u"en"_s, {u"nl"_s, u"nl_NL"_s, u"nl_BE"_s}},
    };
    return layers;
}

// Apart from pt_BR these layers have no base, so a key they lack is reported as absent and PosText
// goes on to English and then Portuguese.
const QList<TableLayer> &configLayers()
{
    static const QList<TableLayer> layers{
        {u"pt"_s, {}, {u"pt"_s, u"pt_PT"_s}},
        {u"pt_BR"_s, u"pt"_s, {u"pt_BR"_s}},
        {u"es"_s, {}, {u"es"_s, u"es_ES"_s, u"es_419"_s}},
        {u"ca"_s, {}, {u"ca"_s, u"ca_ES"_s}},
        {u"gl"_s, {}, {u"gl"_s, u"gl_ES"_s}},
        {u"eu"_s, {}, {u"eu"_s, u"eu_ES"_s}},
        {u"fr"_s, {}, {u"fr"_s}},
        {u"it"_s, {}, {u"it"_s}},
        {u"en"_s, {}, {u"en"_s}},
        {u"de"_s, {}, {u"de"_s}},
        {u"ga"_s, {}, {u"ga"_s}},
        {u"nl"_s, {}, {u"nl"_s}},
    };
    return layers;
}

// Here es_419 has a file of its own over es and pt, whereas the other two lists let it share the
// es table.
const QList<TableLayer> &loginLayers()
{
    static const QList<TableLayer> layers{
        {u"pt"_s, {}, {u"pt"_s, u"pt_PT"_s}},
        {u"pt_BR"_s, u"pt"_s, {u"pt_BR"_s}},
        {u"es"_s, u"pt"_s, {u"es"_s, u"es_ES"_s}},
        {u"es_419"_s, u"es"_s, {u"es_419"_s}},
        {u"ca"_s, {}, {u"ca"_s, u"ca_ES"_s}},
        {u"gl"_s, {}, {u"gl"_s, u"gl_ES"_s}},
        {u"eu"_s, {}, {u"eu"_s, u"eu_ES"_s}},
        {u"fr"_s, u"pt"_s, {u"fr"_s, u"fr_FR"_s, u"fr_CH"_s, u"fr_BE"_s}},
        {u"it"_s, u"pt"_s, {u"it"_s, u"it_IT"_s, u"it_CH"_s}},
        {u"en"_s, u"pt"_s, {u"en"_s, u"en_GB"_s, u"en_US"_s}},
        {u"de"_s, u"pt"_s, {u"de"_s, u"de_DE"_s, u"de_CH"_s, u"de_AT"_s}},
        {u"ga"_s, u"pt"_s, {u"ga"_s, u"ga_IE"_s}},
        {u"nl"_s, u"pt"_s, {u"nl"_s, u"nl_NL"_s, u"nl_BE"_s}},
    };
    return layers;
}

// The JSON object of a table file, or none (logged) when the file is missing or not a JSON object.
std::optional<Json> readObject(const PosBuiltInTexts::FileReader &read, const QString &path)
{
    const std::optional<QByteArray> bytes = read(path);
    if (!bytes) {
        qCDebug(lcLocalization) << "no built-in table" << path;
        return std::nullopt;
    }
    // Parsing throws on malformed text; catching it here keeps a bad file from reaching the caller
    // as an exception.
    try {
        Json object = Json::parse(bytes->constBegin(), bytes->constEnd());
        if (object.is_object())
            return object;
        qCWarning(lcLocalization) << "built-in table" << path << "is not a JSON object";
    } catch (const Json::exception &error) {
        qCWarning(lcLocalization) << "built-in table" << path << "is not JSON:" << error.what();
    }
    return std::nullopt;
}

TextMap textsOf(const Json &object)
{
    TextMap texts;
    // The ordered JSON type yields entries in file order, so the map is filled in that order.
    for (const auto &[key, value] : object.items())
        texts.insert(QString::fromStdString(key), jsonText(value));
    return texts;
}

// A copy of `base` with `own` written over it; the base's keys and their order stay, so a key that the base
// lacks is not added.
TextMap overlaid(const TextMap &base, const TextMap &own, const QString &path)
{
    // With base {a, b} and own {b, c} the result has a from the base and b from own, while c is
    // logged and left out. A new key therefore has to be added to the base file first.
    TextMap table = base;
    for (const QString &key : own.keys()) {
        if (table.contains(key))
            table.insert(key, *own.find(key));
        else
            qCWarning(lcLocalization) << "built-in table" << path << "has a key its base lacks:" << key;
    }
    return table;
}

} // namespace

struct TextTables::Source
{
    // Called when a table is first asked for, not at construction, so whatever it captures must
    // live as long as this object.
    FileReader read;
    QString folder;
    QList<Layer> layers;
    // Table code -> its layer's file.
    QHash<QString, QString> fileOfCode;
    // The tables built so far, by file; a look-up may build one, so the building is guarded.
    std::recursive_mutex guard;
    // Entries are never removed, and callers such as PosText keep plain pointers into these
    // tables.
    QHash<QString, std::shared_ptr<const TextMap>> built;

    std::shared_ptr<const TextMap> table(const QString &file)
    {
        // The mutex is recursive because building a layer calls this method again for its base
        // under the same lock.
        std::lock_guard lock(guard);
        if (const auto found = built.constFind(file); found != built.constEnd())
            return *found;
        const auto layer = std::find_if(layers.cbegin(), layers.cend(), [&](const Layer &l) { return l.file == file; });
        if (layer == layers.cend())
            return nullptr;
        const QString path = folder + u'/' + layer->file + u".json"_s;
        const std::optional<Json> object = readObject(read, path);
        // An unreadable file gives an empty map: a layer with a base then equals its base, and one
        // without is an empty table rather than null. Either result is cached, so the file is not
        // read again.
        TextMap own = object ? textsOf(*object) : TextMap();
        std::shared_ptr<const TextMap> made;
        if (layer->base.isEmpty()) {
            made = std::make_shared<const TextMap>(std::move(own));
        } else {
            // Asking for "it" in the ui set first builds fr, which first builds pt; all three are
            // then cached, and a later request for "fr" reads nothing.
            const std::shared_ptr<const TextMap> base = table(layer->base);
            made = std::make_shared<const TextMap>(overlaid(base ? *base : TextMap(), own, path));
        }
        built.insert(file, made);
        return made;
    }
};

TextTables::TextTables(FileReader read, QString folder, QList<Layer> layers)
    : _source(std::make_shared<Source>())
{
    _source->read = std::move(read);
    _source->folder = std::move(folder);
    _source->layers = std::move(layers);
    // A code listed by two layers would belong to the later one, since insert replaces.
    for (const Layer &layer : _source->layers)
        for (const QString &code : layer.codes)
            _source->fileOfCode.insert(code, layer.file);
}

std::shared_ptr<const TextMap> TextTables::value(const QString &code) const
{
    if (!_source)
        return nullptr;
    // Read without the lock because the constructor alone fills this map. The code must match
    // exactly, in underscore form.
    const auto file = _source->fileOfCode.constFind(code);
    return file == _source->fileOfCode.constEnd() ? nullptr : _source->table(*file);
}

QStringList TextTables::codes() const
{
    QStringList codes;
    if (_source)
        for (const Layer &layer : _source->layers)
            codes += layer.codes;
    return codes;
}

// A once_flag can be neither copied nor moved; keeping it behind a shared pointer lets build
// return its object by value.
struct PosBuiltInTexts::LocaleLabels
{
    FileReader read;
    std::once_flag once;
    OrderedMap<TextMap> labels;
};

const OrderedMap<TextMap> &PosBuiltInTexts::localeLabels() const
{
    static const OrderedMap<TextMap> none;
    if (!_localeLabels)
        return none;
    LocaleLabels &source = *_localeLabels;
    // Concurrent first callers wait until the labels are filled; afterwards they are read without
    // a lock. A failed read also counts as done and leaves them empty.
    std::call_once(source.once, [&source] {
        const QString labelsPath = u"locale_labels.json"_s;
        if (const std::optional<Json> labels = readObject(source.read, labelsPath)) {
            for (const auto &[display, byCode] : labels->items()) {
                // One malformed entry is skipped without losing the labels of the others.
                if (byCode.is_object())
                    source.labels.insert(QString::fromStdString(display), textsOf(byCode));
                else
                    qCWarning(lcLocalization) << labelsPath << ": labels of" << display.c_str() << "are not an object";
            }
        }
    });
    return source.labels;
}

// Reads no file yet; the reader is stored in the three table sets and the labels for later use.
PosBuiltInTexts PosBuiltInTexts::build(const FileReader &read)
{
    PosBuiltInTexts texts;
    texts.ui = TextTables(read, u"ui"_s, uiLayers());
    texts.config = TextTables(read, u"config"_s, configLayers());
    texts.login = TextTables(read, u"login"_s, loginLayers());
    texts._localeLabels = std::make_shared<LocaleLabels>();
    texts._localeLabels->read = read;
    return texts;
}

const PosBuiltInTexts &PosBuiltInTexts::instance()
{
    // The tables come from the Qt resources of the program. A file that cannot be opened gives
    // none, which keeps it distinct from an empty file, whose bytes fail to parse and cause a
    // warning.
    static const PosBuiltInTexts texts = build([](const QString &path) -> std::optional<QByteArray> {
        QFile file(u":/localization/tables/"_s + path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    });
    return texts;
}
