// Integrity of the built-in text tables and the shipped translations asset, read from the source tree.
//
// Every language file present is checked: its keys exist in the Portuguese base of its family, stand in the
// base's order, appear once, hold single-line texts with the Portuguese placeholders, and their number is the
// number of own texts that the language's table has.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <optional>

using ordered_json = nlohmann::ordered_json;

namespace {

// The macro must expand to a string literal, because QStringLiteral accepts nothing else. Table
// and asset paths both start from this root.
const QString sourceDir = QStringLiteral(VELTARO_SOURCE_DIR);

// The path has no trailing slash, so callers put their own in front of what they append.
QString tablesDir()
{
    return sourceDir + QStringLiteral("/src/localization/tables");
}

// One flat table file: its keys in file order (duplicates kept) and its texts.
struct Table
{
    // Filled by the parser callback while the text is being read, so after a failed parse it may
    // hold the keys seen up to the error.
    QStringList keys;
    // Holds one entry per distinct key and has no order. Checks of order and repetition must
    // therefore go through keys.
    QHash<QString, QString> texts;
    // Empty when the file was read in full. Test it before trusting the other two fields, which
    // may be partly filled otherwise.
    QString error;
};

// A file that cannot be opened and a file of zero bytes both give an empty array. Callers treat
// either as a failure.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Reads a file that must be one JSON object from key to text. The parser callback sees every member name,
// so a key written twice is caught even though the parsed object keeps only one of them.
Table readTable(const QString &path)
{
    Table table;
    const QByteArray bytes = readFile(path);
    if (bytes.isEmpty()) {
        table.error = QStringLiteral("cannot read %1").arg(path);
        return table;
    }
    ordered_json json;
    try {
        json = ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size(),
                                   [&table](int depth, ordered_json::parse_event_t event, ordered_json &parsed) {
                                       // Depth 1 is a member of the outermost object; names inside
                                       // nested objects come with a greater depth and are passed
                                       // over. For {"a":"x","a":"y"} this appends "a" twice, while
                                       // texts ends up with a single "a".
                                       if (depth == 1 && event == ordered_json::parse_event_t::key)
                                           table.keys << QString::fromStdString(parsed.get<std::string>());
                                       // Returning false would make the parser discard the
                                       // element, so the callback keeps everything and merely
                                       // listens.
                                       return true;
                                   });
    } catch (const std::exception &e) {
        // Passing both values to one arg() call fills the two places at once, so a "%2" inside the
        // path would not be taken for a place to fill.
        table.error = QStringLiteral("%1 is not JSON: %2").arg(path, QString::fromUtf8(e.what()));
        return table;
    }
    // A bare array or a lone string is valid JSON and passes the parse, so the shape needs a check
    // of its own before the members are walked.
    if (!json.is_object()) {
        table.error = QStringLiteral("%1 is not a JSON object").arg(path);
        return table;
    }
    for (const auto &[key, value] : json.items()) {
        // Nested objects, numbers and null all stop the read here. The texts inserted before the
        // bad member stay in the table next to the error.
        if (!value.is_string()) {
            table.error = QStringLiteral("%1: the value of %2 is not a text").arg(path, QString::fromStdString(key));
            return table;
        }
        table.texts.insert(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
    }
    return table;
}

// Gives the names without their braces, in text order and with repetitions: "{count} of {total}"
// gives count, total. textFault() needs the repetitions to find a placeholder written twice.
QStringList placeholders(const QString &text)
{
    // At least one character must stand between the braces and none of them may be a brace, so
    // "{}" gives nothing and "{{a}}" gives a. Being static, the pattern is built once.
    static const QRegularExpression pattern(QStringLiteral("\\{([^{}]+)\\}"));
    QStringList names;
    auto it = pattern.globalMatch(text);
    while (it.hasNext())
        names << it.next().captured(1);
    return names;
}

// Leaves out the order, because a translation may need another word order: "{a} of {b}" and "{b}:
// {a}" give equal sets.
QSet<QString> placeholderSet(const QString &text)
{
    // The list needs a name of its own: begin() and end() must belong to the same list, and two
    // calls to placeholders() would return two.
    const QStringList names = placeholders(text);
    return QSet<QString>(names.begin(), names.end());
}

// The checks that hold for every text of every table: one line, not empty, no placeholder twice.
std::optional<QString> textFault(const QString &key, const QString &text)
{
    // Trimming first makes a text of blanks alone count as empty.
    if (text.trimmed().isEmpty())
        return QStringLiteral("%1 is empty").arg(key);
    // By now the JSON escapes have been resolved, so a "\n" written in the file is a real line
    // break here.
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
        return QStringLiteral("%1 spans several lines").arg(key);
    const QStringList names = placeholders(text);
    // "{a} {a}" gives two names but a set of one. Comparing placeholder sets cannot see such a
    // repetition, so this check has to go with it to make the match one for one.
    if (QSet<QString>(names.begin(), names.end()).size() != names.size())
        return QStringLiteral("%1 holds a placeholder twice").arg(key);
    return std::nullopt;
}

// A key is listed again for each time it returns after its first place: a, b, a, a gives a, a. An
// empty result means that no key repeats.
QStringList duplicates(const QStringList &keys)
{
    QSet<QString> seen;
    QStringList twice;
    for (const QString &key : keys) {
        if (seen.contains(key))
            twice << key;
        seen.insert(key);
    }
    return twice;
}

// Returns the codes sorted by file name, so "pt_BR.json" gives "pt_BR". A folder that does not
// exist gives an empty list and no error.
QStringList languageFiles(const QString &family)
{
    QStringList codes;
    const auto entries = QDir(tablesDir() + QLatin1Char('/') + family)
                             .entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QFileInfo &info : entries)
        codes << info.completeBaseName();
    return codes;
}

// For "ui" and "pt" this reads ui/pt.json below the tables folder. A missing file comes back as a
// table with its error set, so callers can tell it from an empty one.
Table familyTable(const QString &family, const QString &code)
{
    return readTable(QStringLiteral("%1/%2/%3.json").arg(tablesDir(), family, code));
}

// Number of own texts of each language table, per family. A file under a code that is not listed here has
// no table to feed.
const std::map<QString, std::map<QString, int>> ownTexts = {
    {QStringLiteral("ui"),
     {{"pt", 489}, {"pt_BR", 49}, {"es", 467}, {"ca", 182}, {"gl", 162}, {"eu", 175}, {"fr", 393}, {"it", 226},
      {"en", 485}, {"de", 231}, {"ga", 173}, {"nl", 219}}},
    {QStringLiteral("config"),
     {{"pt", 103}, {"pt_BR", 11}, {"es", 103}, {"ca", 103}, {"gl", 103}, {"eu", 103}, {"fr", 103}, {"it", 103},
      {"en", 103}, {"de", 103}, {"ga", 103}, {"nl", 103}}},
    {QStringLiteral("login"),
     {{"pt", 52}, {"pt_BR", 25}, {"es", 51}, {"es_419", 2}, {"ca", 52}, {"gl", 52}, {"eu", 52}, {"fr", 51},
      {"it", 51}, {"en", 51}, {"de", 51}, {"ga", 51}, {"nl", 51}}},
};

// The table each derived interface table is copied from before its own texts are written over it.
const std::map<QString, QString> uiBaseOf = {
    {"ca", "es"}, {"gl", "es"}, {"eu", "es"}, {"it", "fr"}, {"de", "en"}, {"ga", "en"}, {"nl", "en"},
};

// Skipping empty parts lets a doubled blank between joined literals pass without adding an empty
// word. Each literal that another one follows must still end in a blank, or two keys would run
// together.
QStringList words(const char *list)
{
    return QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

// Qt Test calls each slot once per row that the slot of the same name with "_data" adds, and once
// if there is none. The class has no fields: each test reads its files itself, so one can be run
// alone.
class TstBuiltinTables : public QObject
{
    Q_OBJECT

private slots:
    void portugueseBase_data();
    void portugueseBase();
    void languageFile_data();
    void languageFile();
    void keysLeftInPortuguese_data();
    void keysLeftInPortuguese();
    void derivedTablesTranslateOnlyWhatTheirBaseTranslates_data();
    void derivedTablesTranslateOnlyWhatTheirBaseTranslates();
    void saleScreenCaptionsAreTranslated_data();
    void saleScreenCaptionsAreTranslated();
    void passwordHintIsTheSameEverywhere();
    void localeLabels();
    void translationsAsset();
    void messageKeysAsset();
};

// These counts match the "pt" entries of ownTexts. A key added to a Portuguese base has to raise
// the number in both places.
void TstBuiltinTables::portugueseBase_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("keyCount");
    QTest::newRow("interface") << "ui" << 489;
    QTest::newRow("configuration") << "config" << 103;
    QTest::newRow("login") << "login" << 52;
}

void TstBuiltinTables::portugueseBase()
{
    QFETCH(QString, family);
    QFETCH(int, keyCount);
    const Table base = familyTable(family, QStringLiteral("pt"));
    QVERIFY2(base.error.isEmpty(), qPrintable(base.error));
    // Repetitions are ruled out before the count, so the number compared next is one of distinct
    // keys.
    QVERIFY2(duplicates(base.keys).isEmpty(), qPrintable(duplicates(base.keys).join(", ")));
    QCOMPARE(base.keys.size(), keyCount);
    for (const QString &key : base.keys) {
        const auto fault = textFault(key, base.texts.value(key));
        // The message may be built even when the check passes, and fault then holds nothing.
        // value_or() gives it an empty string to print in that case.
        QVERIFY2(!fault, qPrintable(fault.value_or(QString())));
    }
}

// Rows come from the files found on disk, named like "ui/es", so a new language file is checked
// without a change here. Portuguese is left out because it is the reference the others are held
// against.
void TstBuiltinTables::languageFile_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("code");
    for (const char *family : {"ui", "config", "login"}) {
        for (const QString &code : languageFiles(QString::fromLatin1(family))) {
            if (code != QLatin1String("pt"))
                QTest::newRow(qPrintable(QStringLiteral("%1/%2").arg(QString::fromLatin1(family), code)))
                    << QString::fromLatin1(family) << code;
        }
    }
}

void TstBuiltinTables::languageFile()
{
    QFETCH(QString, family);
    QFETCH(QString, code);
    const auto &counts = ownTexts.at(family);
    // Has to come before counts.at(code) at the end of the test, which would throw for an unlisted
    // code instead of giving this message.
    QVERIFY2(counts.count(code), qPrintable(QStringLiteral("no %1 table is built under the code %2").arg(family, code)));

    const Table base = familyTable(family, QStringLiteral("pt"));
    QVERIFY2(base.error.isEmpty(), qPrintable(base.error));
    const Table table = familyTable(family, code);
    QVERIFY2(table.error.isEmpty(), qPrintable(table.error));
    QVERIFY2(duplicates(table.keys).isEmpty(), qPrintable(duplicates(table.keys).join(", ")));

    // Positions in the base must rise strictly. With a base of a, b, c, a table of a, c gives 0, 2
    // and passes, while c, a gives 2, 0 and fails. Starting at -1 lets a first key at position 0
    // pass.
    qsizetype lastPosition = -1;
    for (const QString &key : table.keys) {
        const qsizetype position = base.keys.indexOf(key);
        // indexOf() gives -1 for a key that the base lacks. Testing this first keeps an unknown
        // key from being reported as one out of order.
        QVERIFY2(position >= 0, qPrintable(QStringLiteral("%1 is not a key of the Portuguese base").arg(key)));
        QVERIFY2(position > lastPosition, qPrintable(QStringLiteral("%1 is out of the base's order").arg(key)));
        lastPosition = position;

        const QString text = table.texts.value(key);
        const auto fault = textFault(key, text);
        QVERIFY2(!fault, qPrintable(fault.value_or(QString())));
        // Sets are compared, so the translation may move its placeholders about but not drop, add
        // or rename one.
        QVERIFY2(placeholderSet(text) == placeholderSet(base.texts.value(key)),
                 qPrintable(QStringLiteral("%1: \"%2\" has other placeholders than \"%3\"")
                                .arg(key, text, base.texts.value(key))));
    }
    // A key left out of a language file passes all the checks above, since a table may be partial.
    // This count is what notices it: the Spanish interface file, for one, must hold exactly 467
    // keys.
    QCOMPARE(table.keys.size(), counts.at(code));
}

// Each list is the complement of a count in ownTexts against the 489 base keys: English 485 + 4,
// Spanish 467 + 22, French 393 + 96. Translating one of these keys means taking it off the list
// here and raising the count there.
void TstBuiltinTables::keysLeftInPortuguese_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("portugueseKeys");
    QTest::newRow("English") << "en" << words("quick color stateRegistration municipalRegistration");
    QTest::newRow("Spanish") << "es"
                             << words("commonUnexpectedError commonErrorCode stock systemPos subtotalShort vat total "
                                      "quick pdf printFailed emailFailed generatePdfFailed color stateRegistration "
                                      "municipalRegistration flash scaleSerialError scaleBusy hidScannerHelp "
                                      "addPaymentPart ean13Required scaleTimeout");
    QTest::newRow("French")
        << "fr"
        << words("commonUnexpectedError commonErrorCode numericDigits1To6 selectRegisteredTable "
                 "commandRegistrationReadFailed commandNameOrPhoneRequired commandRegistered paymentTypeShort "
                 "discountPercentAction discountAmountAction invoice counterSale pendingFunction paymentValueRequired "
                 "paymentValueTooHigh seriesAndPaymentRequired stock subtotalShort vat total quick stockInsufficient "
                 "invalidTableCommand creditNoteCustomerRequiredClose originalDocumentNotFound "
                 "creditNoteReasonRequiredClose documentTypeCloseFailed documentNumberingMissing serverTimeoutRetry "
                 "creditNoteCloseFailed orderChangeFailed accountCloseFailed temporaryEntryFailed "
                 "temporaryEntryCloseFailed posReportNoResponse soapSxNoResponse entitySaveFailed mapsOpenFailed "
                 "addressMapHint companyDocumentTypeReadFailed companyDocumentTypeNotConfigured ticketConfirmFailed "
                 "ticketLinesConfirmFailed selectTicketWithItems posTablesNoResponse pdf printFailed emailFailed "
                 "generatePdfFailed color stateRegistration municipalRegistration flash copyDocument "
                 "enterDocumentType enterSeries enterNumber calculator articleSearchRequired serverNoResponse "
                 "delivery deliveryAddress locate openGoogleMaps deleteAllLinesQuestion originalButtonPending "
                 "selectedEntity taxpayer refreshTicket scaleSerialError scaleBusy "
                 "hidScannerHelp addPaymentPart ean13Required scaleTimeout customersSuppliers entitySearchHint "
                 "useTaxId identification code shortName other private fiscal addressComplement zipCode "
                 "zipDescription contacts commercial priceType paymentTerm creditLimit discount1 discount2 zone "
                 "required");
}

void TstBuiltinTables::keysLeftInPortuguese()
{
    QFETCH(QString, code);
    QFETCH(QStringList, portugueseKeys);
    // Without the file, all 489 keys would count as untranslated, so the row is skipped and not
    // failed.
    if (!languageFiles(QStringLiteral("ui")).contains(code))
        QSKIP("this language's interface table is not written yet");
    const Table base = familyTable(QStringLiteral("ui"), QStringLiteral("pt"));
    const Table table = familyTable(QStringLiteral("ui"), code);
    QVERIFY2(table.error.isEmpty(), qPrintable(table.error));

    // Gathers the base keys for which the language file has no text of its own.
    QStringList untranslated;
    for (const QString &key : base.keys) {
        if (!table.texts.contains(key))
            untranslated << key;
    }
    // The expected lists are not written in the base's order, so both sides are sorted to compare
    // them as sets. The comparison works both ways: a key newly translated fails it just as a key
    // that lost its translation does.
    std::sort(untranslated.begin(), untranslated.end());
    std::sort(portugueseKeys.begin(), portugueseKeys.end());
    QCOMPARE(untranslated, portugueseKeys);
}

void TstBuiltinTables::derivedTablesTranslateOnlyWhatTheirBaseTranslates_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("baseCode");
    // One row for each pair in uiBaseOf, such as "ca" over "es". Languages that are not a key of
    // that map get no row.
    for (const auto &[code, baseCode] : uiBaseOf)
        QTest::newRow(qPrintable(code)) << code << baseCode;
}

// A derived table that wrote a text where its base keeps the Portuguese one would show that key in its own
// language while the whole family is meant to show it in Portuguese.
void TstBuiltinTables::derivedTablesTranslateOnlyWhatTheirBaseTranslates()
{
    QFETCH(QString, code);
    QFETCH(QString, baseCode);
    const QStringList present = languageFiles(QStringLiteral("ui"));
    // The comparison needs both files, so a language whose base is absent is skipped even if its
    // own file is there.
    if (!present.contains(code) || !present.contains(baseCode))
        QSKIP("this language or its base is not written yet");
    const Table table = familyTable(QStringLiteral("ui"), code);
    const Table base = familyTable(QStringLiteral("ui"), baseCode);
    QVERIFY2(table.error.isEmpty(), qPrintable(table.error));
    QVERIFY2(base.error.isEmpty(), qPrintable(base.error));
    // Takes the derived keys as a subset of the base's. "stock", for example, is among the keys
    // Spanish leaves in Portuguese, so the Catalan file may not translate it. The reverse is no
    // fault: a key found in the base alone keeps the text copied from there.
    for (const QString &key : table.keys)
        QVERIFY2(base.texts.contains(key), qPrintable(QStringLiteral("%1 keeps its Portuguese text in %2").arg(key, baseCode)));
}

// The copies of the Portuguese login table translate every key but the password hint, which reads the same
// in every language.
void TstBuiltinTables::saleScreenCaptionsAreTranslated_data()
{
    QTest::addColumn<QString>("code");
    // These are the three codes that uiBaseOf places over "en".
    for (const char *code : {"de", "ga", "nl"})
        QTest::newRow(code) << QString::fromLatin1(code);
}

// The languages built over English carry their own caption for everything the sale screen writes ("Quick" is a
// name, and "Ref." reads the same), so that no English word shows on a German, Irish or Dutch till.
void TstBuiltinTables::saleScreenCaptionsAreTranslated()
{
    QFETCH(QString, code);
    const Table table = familyTable(QStringLiteral("ui"), code);
    // There is no skip in this test, so a missing language file fails here.
    QVERIFY2(table.error.isEmpty(), qPrintable(table.error));
    QStringList missing;
    for (const QString &key : words("insert delete deleteAllShort entities products keypad copy reports history "
                                    "others close quantityShort valueShort discountShort quantity price "
                                    "discountPercent reference command position waitingTime lineDescriptionShort "
                                    "subtotal tax total select")) {
        // A key without a text of its own would keep the caption copied from the English table.
        if (!table.texts.contains(key))
            missing << key;
    }
    QCOMPARE(missing, QStringList());
}

// A login file that does not carry the hint at all passes, so a small table such as "es_419" with
// its two texts need not repeat it.
void TstBuiltinTables::passwordHintIsTheSameEverywhere()
{
    const auto &counts = ownTexts.at(QStringLiteral("login"));
    for (const QString &code : languageFiles(QStringLiteral("login"))) {
        const Table table = familyTable(QStringLiteral("login"), code);
        QVERIFY2(table.error.isEmpty(), qPrintable(table.error));
        // count() is asked first because at() throws for a code that is not listed.
        const bool translatesAllButTheHint = counts.count(code) && counts.at(code) == 50;
        if (translatesAllButTheHint)
            QVERIFY2(!table.texts.contains(QStringLiteral("passwordHint")), qPrintable(code));
        else if (table.texts.contains(QStringLiteral("passwordHint")))
            QCOMPARE(table.texts.value(QStringLiteral("passwordHint")), QStringLiteral("********"));
    }
}

// The labels file has two levels: a display language, then a language variant with its label in
// that language. Both levels are compared as ordered lists, so a missing, extra or moved entry
// fails.
void TstBuiltinTables::localeLabels()
{
    const QStringList displayLanguages = words("pt es ca gl eu fr it en de ga nl");
    // The codes are matched letter by letter and in this order, so they must stay spelled as they
    // are here.
    const QStringList legacyCodes = words("pt-pt pt-br es-es es-ga es-ca eu-es fr-fr it-it de-de en-uk en-us it-ch "
                                          "de-ch fr-ch nl-nk fr-be nl-be ei-ie de-au es-419");
    const QByteArray bytes = readFile(tablesDir() + QStringLiteral("/locale_labels.json"));
    QVERIFY(!bytes.isEmpty());
    const auto json = ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size());
    QVERIFY(json.is_object());

    QStringList shownIn;
    for (const auto &[display, labels] : json.items()) {
        shownIn << QString::fromStdString(display);
        QVERIFY(labels.is_object());
        QStringList codes;
        // Collects the labels without repetition. The 20 codes need 20 different labels; if two
        // variants read the same, the set has 19 and the size check after the loop fails.
        QSet<QString> names;
        for (const auto &[code, label] : labels.items()) {
            codes << QString::fromStdString(code);
            QVERIFY(label.is_string());
            const QString name = QString::fromStdString(label.get<std::string>());
            QVERIFY2(!textFault(QString::fromStdString(code), name), qPrintable(name));
            names.insert(name);
        }
        QCOMPARE(codes, legacyCodes);
        QVERIFY2(names.size() == legacyCodes.size(), "two language variants share one label");
    }
    // Compared after the loop, once every display language in the file has been gathered in file
    // order.
    QCOMPARE(shownIn, displayLanguages);
}

// Every language of the asset carries the same keys per section as its Portuguese part, with the same
// placeholders; the asset holds only keys that no built-in table of its section has, so it never hides a
// built-in text.
void TstBuiltinTables::translationsAsset()
{
    const QByteArray bytes = readFile(sourceDir + QStringLiteral("/assets/pos_translations.json"));
    QVERIFY(!bytes.isEmpty());
    const auto json = ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size());
    QVERIFY(json.is_object());
    // An empty object is a valid asset with nothing to check. Leaving here also keeps it from
    // failing for want of a Portuguese part.
    if (json.empty())
        return;
    QVERIFY2(json.contains("pt"), "the asset has no Portuguese part");

    // Names the sections that have a built-in table to collide with. Other sections, such as
    // "messages", are not found here and get an empty Table below, which holds no key to hide.
    const std::map<std::string, QString> builtInFamily = {{"ui", "ui"}, {"config", "config"}, {"login", "login"}};
    // Portuguese is walked by the loop too. Compared with itself it has the right keys by nature,
    // but its texts still go through the checks of content and of hidden keys.
    const auto &portuguese = json.at("pt");
    for (const auto &[code, sections] : json.items()) {
        QVERIFY(sections.is_object());
        for (const auto &[section, texts] : sections.items()) {
            QVERIFY(texts.is_object());
            QVERIFY2(portuguese.contains(section), section.c_str());
            const auto &reference = portuguese.at(section);
            // Equal size together with each key being found in the reference makes the two key
            // sets equal. Against a, b, a part with a alone fails here, and one with a, c fails at
            // the key check below.
            QCOMPARE(texts.size(), reference.size());
            const auto family = builtInFamily.find(section);
            const Table builtIn = family == builtInFamily.end() ? Table{} : familyTable(family->second, "pt");
            for (const auto &[key, value] : texts.items()) {
                const QString where = QStringLiteral("%1/%2/%3").arg(QString::fromStdString(code),
                                                                      QString::fromStdString(section),
                                                                      QString::fromStdString(key));
                QVERIFY2(value.is_string(), qPrintable(where));
                QVERIFY2(reference.contains(key), qPrintable(where + QStringLiteral(" is missing in pt")));
                // The Portuguese base stands for all languages of the family, since languageFile()
                // lets no other table hold a key that the base lacks.
                QVERIFY2(!builtIn.texts.contains(QString::fromStdString(key)),
                         qPrintable(where + QStringLiteral(" would hide the built-in text")));
                const QString text = QString::fromStdString(value.get<std::string>());
                // The full path goes in as the key, so the fault names language, section and key.
                const auto fault = textFault(where, text);
                QVERIFY2(!fault, qPrintable(fault.value_or(QString())));
                QVERIFY2(placeholderSet(text) == placeholderSet(QString::fromStdString(reference.at(key).get<std::string>())),
                         qPrintable(where + QStringLiteral(" has other placeholders than its Portuguese text")));
            }
        }
    }
}

// Every Portuguese literal of the message-keys asset names a key of its own, and every language of the
// translations asset gives that key a text with the literal's placeholders; the Portuguese text is the literal
// itself. No key of section "messages" is left without a literal.
void TstBuiltinTables::messageKeysAsset()
{
    const QByteArray keyBytes = readFile(sourceDir + QStringLiteral("/assets/pos_message_keys.json"));
    const QByteArray translationBytes = readFile(sourceDir + QStringLiteral("/assets/pos_translations.json"));
    QVERIFY(!keyBytes.isEmpty());
    QVERIFY(!translationBytes.isEmpty());
    QStringList literals;
    const auto keys = ordered_json::parse(keyBytes.constData(), keyBytes.constData() + keyBytes.size(),
                                          [&literals](int depth, ordered_json::parse_event_t event, ordered_json &parsed) {
                                              // Records the literals as they are written in the
                                              // file, repetitions included, which the parsed
                                              // object would merge into one.
                                              if (depth == 1 && event == ordered_json::parse_event_t::key)
                                                  literals << QString::fromStdString(parsed.get<std::string>());
                                              return true;
                                          });
    const auto translations =
        ordered_json::parse(translationBytes.constData(), translationBytes.constData() + translationBytes.size());
    QVERIFY(keys.is_object());
    QVERIFY(translations.is_object());
    // This also keeps the two lists below in step: without repetitions, the object has as many
    // members as there are literals and in the same order.
    QVERIFY2(duplicates(literals).isEmpty(), qPrintable(duplicates(literals).join(QStringLiteral(", "))));
    if (keys.empty())
        return;

    // Runs parallel to literals: messageKeys[i] is the key of literals[i]. The language loop below
    // depends on that pairing.
    QStringList messageKeys;
    for (const auto &[literal, key] : keys.items()) {
        QVERIFY2(key.is_string(), literal.c_str());
        messageKeys << QString::fromStdString(key.get<std::string>());
        const QString portuguese = QString::fromStdString(literal);
        // The literal is itself the Portuguese text, so it serves both as the name in the fault
        // message and as the text under test.
        const auto fault = textFault(portuguese, portuguese);
        QVERIFY2(!fault, qPrintable(fault.value_or(QString())));
    }
    // Two literals may not share a key, because the Portuguese text under a key has to equal its
    // literal and could match just one of them.
    QVERIFY2(duplicates(messageKeys).isEmpty(), qPrintable(duplicates(messageKeys).join(QStringLiteral(", "))));

    // The eleven interface languages must all be there; any other language part that has messages is checked too.
    QStringList languages = words("pt es ca gl eu fr it en de ga nl");
    // Adds languages found in the asset beyond the listed ones, but leaves out those without a
    // "messages" section, since they are not required to have one.
    for (const auto &[code, sections] : translations.items())
        if (!languages.contains(QString::fromStdString(code)) && sections.contains("messages"))
            languages << QString::fromStdString(code);
    for (const QString &code : languages) {
        const std::string language = code.toStdString();
        // contains() guards at(), which would throw for a missing language or section before the
        // code could be printed.
        QVERIFY2(translations.contains(language) && translations.at(language).contains("messages"), language.c_str());
        const auto &messages = translations.at(language).at("messages");
        // With each message key found in the loop below, equal sizes leave no room for a key that
        // no literal names: three literals and four messages fail here.
        QCOMPARE(qsizetype(messages.size()), messageKeys.size());
        for (qsizetype i = 0; i < messageKeys.size(); ++i) {
            const QString where = code + u'/' + messageKeys[i];
            const std::string key = messageKeys[i].toStdString();
            QVERIFY2(messages.contains(key) && messages.at(key).is_string(), qPrintable(where + QStringLiteral(" has no text")));
            const QString text = QString::fromStdString(messages.at(key).get<std::string>());
            QVERIFY2(!text.trimmed().isEmpty(), qPrintable(where + QStringLiteral(" is empty")));
            // The literal is the reference for every language. If it holds "{count}", each
            // translation must hold that same name, wherever it stands in the sentence.
            QVERIFY2(placeholderSet(text) == placeholderSet(literals[i]),
                     qPrintable(where + QStringLiteral(" has other placeholders than \"") + literals[i] + u'"'));
            // An exact comparison, blanks and punctuation included, so rewording a Portuguese
            // message means changing it in both assets.
            if (code == u"pt")
                QCOMPARE(text, literals[i]);
        }
    }
}

// Makes a main() with a QCoreApplication, so the tests run without a display. The moc file is
// included after it because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TstBuiltinTables)
#include "tst_builtin_tables.moc"
