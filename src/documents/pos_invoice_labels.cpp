/*
 * Holds the fixed texts of printed documents and joins the Portuguese caption with the one in the
 * second language. The chosen language is turned into a locale, a language code or a document
 * code, depending on the table: captions are looked up by locale, payment statuses by language and
 * titles by document code. The caption methods at the end go through _caption, which asks
 * invoice() for the translation and lets dual() join the two. Titles are returned as a separate
 * second line and are not joined. The tables are read only, and the object's one state is its
 * language.
 */
#include "pos_invoice_labels.h"

#include "pos_locale_catalog.h"

#include <QHash>

#include <array>

namespace {

// The locales of the caption table, in the order of the columns below; "pt_BR" reads the "pt_PT" column.
constexpr const char *tableLocales[] = {"pt_PT", "es_ES", "gl_ES", "ca_ES", "eu_ES", "en_GB",
                                        "fr_FR", "it_IT", "de_DE", "ga_IE", "nl_NL"};
// Counted from the list itself, so a new locale widens each caption row by one column.
constexpr int localeCount = sizeof tableLocales / sizeof *tableLocales;

// One caption in the languages of tableLocales: texts[i] belongs to tableLocales[i], so a column
// must be added or moved in both. A row with too many texts does not compile, but one with too few
// does: its last pointers are null, they become empty strings, and dual() then prints the
// Portuguese text alone.
struct CaptionRow
{
    const char *key;
    const char *texts[localeCount];
};

// clang-format off
constexpr CaptionRow captionRows[] = {
    //                        pt_PT                 es_ES                    gl_ES                 ca_ES                 eu_ES                       en_GB               fr_FR                  it_IT                 de_DE                          ga_IE                  nl_NL
    {"invoiceDate",          {"Data",               "Fecha",                 "Data",               "Data",               "Data",                     "Date",             "Date",                "Data",               "Datum",                       "Dáta",                "Datum"}},
    {"invoiceCustomer",      {"CLIENTE",            "CLIENTE",               "CLIENTE",            "CLIENT",             "BEZEROA",                  "CUSTOMER",         "CLIENT",              "CLIENTE",            "KUNDE",                       "CUSTAIMÉIR",          "KLANT"}},
    {"invoiceItemsServices", {"ARTIGOS / SERVIÇOS", "ARTÍCULOS / SERVICIOS", "ARTIGOS / SERVIZOS", "ARTICLES / SERVEIS", "ARTIKULUAK / ZERBITZUAK",  "ITEMS / SERVICES", "ARTICLES / SERVICES", "ARTICOLI / SERVIZI", "ARTIKEL / DIENSTLEISTUNGEN",  "EARAÍ / SEIRBHÍSÍ",   "ARTIKELEN / DIENSTEN"}},
    {"invoiceTaxSummary",    {"RESUMO DE IMPOSTOS", "RESUMEN DE IMPUESTOS",  "RESUMO DE IMPOSTOS", "RESUM D'IMPOSTOS",   "ZERGEN LABURPENA",         "TAX SUMMARY",      "RÉSUMÉ TVA",          "RIEPILOGO IMPOSTE",  "STEUERÜBERSICHT",             "ACHOIMRE CÁNACH",     "BTW-OVERZICHT"}},
    {"invoiceQty",           {"Qtd.",               "Cant.",                 "Cant.",              "Quant.",             "Kop.",                     "Qty.",             "Qté",                 "Qtà",                "Menge",                       "Cain.",               "Aantal"}},
    {"invoicePrice",         {"Preço",              "Precio",                "Prezo",              "Preu",               "Prezioa",                  "Price",            "Prix",                "Prezzo",             "Preis",                       "Praghas",             "Prijs"}},
    {"invoiceVat",           {"IVA",                "IVA",                   "IVE",                "IVA",                "BEZa",                     "VAT",              "TVA",                 "IVA",                "MwSt.",                       "CBL",                 "BTW"}},
    {"invoiceAmount",        {"Valor",              "Importe",               "Importe",            "Import",             "Zenbatekoa",               "Amount",           "Montant",             "Importo",            "Betrag",                      "Méid",                "Bedrag"}},
    {"invoiceRate",          {"Taxa",               "Tasa",                  "Taxa",               "Taxa",               "Tasa",                     "Rate",             "Taux",                "Aliquota",           "Satz",                        "Ráta",                "Tarief"}},
    {"invoiceTaxable",       {"Incidência",         "Base imponible",        "Base impoñible",     "Base imposable",     "Zerga-oinarria",           "Taxable",          "Base HT",             "Imponibile",         "Bemessungsgrundlage",         "Inchánach",           "Belastbaar"}},
    {"invoiceLaw",           {"Lei",                "Ley",                   "Lei",                "Llei",               "Legea",                    "Law",              "Loi",                 "Legge",              "Gesetz",                      "Dlí",                 "Wet"}},
    {"invoiceSubtotal",      {"Subtotal",           "Subtotal",              "Subtotal",           "Subtotal",           "Azpitotala",               "Subtotal",         "Total HT",            "Subtotale",          "Zwischensumme",               "Fo-iomlán",           "Subtotaal"}},
    {"invoiceTaxes",         {"Impostos",           "Impuestos",             "Impostos",           "Impostos",           "Zergak",                   "Taxes",            "TVA",                 "Imposte",            "Steuern",                     "Cánacha",             "Belastingen"}},
    {"invoicePayment",       {"PAGAMENTO",          "PAGO",                  "PAGAMENTO",          "PAGAMENT",           "ORDAINKETA",               "PAYMENT",          "PAIEMENT",            "PAGAMENTO",          "ZAHLUNG",                     "ÍOCAÍOCHT",           "BETALING"}},
    {"invoicePaymentMethod", {"Forma",              "Forma",                 "Forma",              "Forma",              "Modua",                    "Method",           "Mode",                "Metodo",             "Art",                         "Modh",                "Methode"}},
    {"invoicePaidAmount",    {"Valor pago",         "Importe pagado",        "Importe pagado",     "Import pagat",       "Ordaindutako zenbatekoa",  "Paid amount",      "Montant payé",        "Importo pagato",     "Bezahlt",                     "Íoctha",              "Betaald"}},
    {"invoiceChange",        {"Troco",              "Cambio",                "Troco",              "Canvi",              "Itzulkina",                "Change",           "Monnaie rendue",      "Resto",              "Rückgeld",                    "Sóinseáil",           "Wisselgeld"}},
    {"invoicePaymentStatus", {"Estado",             "Estado",                "Estado",             "Estat",              "Egoera",                   "Status",           "Statut",              "Stato",              "Status",                      "Stádas",              "Status"}},
    {"invoiceTotalEur",      {"TOTAL EUR",          "TOTAL EUR",             "TOTAL EUR",          "TOTAL EUR",          "GUZTIRA EUR",              "TOTAL EUR",        "TOTAL TTC",           "TOTALE EUR",         "GESAMT EUR",                  "IOMLÁN EUR",          "TOTAAL EUR"}},
};

// The payment status by language code: fully paid, partially paid.
struct StatusRow
{
    // A bare language code without a region, compared with the result of _languageCode().
    const char *language;
    const char *fullyPaid;
    const char *partiallyPaid;
};

// The "en" row also serves languages that have no row here, so it must stay. The texts of the "pt"
// row equal the Portuguese status apart from case, so dual() prints them once.
constexpr StatusRow statusRows[] = {
    {"pt", "Totalmente pago",     "Pagamento parcial"},
    {"en", "Fully paid",          "Partially paid"},
    {"es", "Totalmente pagado",   "Pago parcial"},
    {"gl", "Totalmente pagado",   "Pagamento parcial"},
    {"ca", "Totalment pagat",     "Pagament parcial"},
    {"eu", "Guztiz ordainduta",   "Partzialki ordainduta"},
    {"fr", "Entièrement payé",    "Paiement partiel"},
    {"it", "Interamente pagato",  "Pagamento parziale"},
    {"nl", "Volledig betaald",    "Gedeeltelijk betaald"},
    {"de", "Vollständig bezahlt", "Teilweise bezahlt"},
    {"ga", "Íoctha go hiomlán",   "Íoctha go páirteach"},
};

// The second title of "FATURA SIMPLIFICADA" by document code.
struct TitleRow
{
    // Up to three codes share a title; the unused places are null and the search in documentTitle
    // skips them.
    const char *codes[3];
    const char *title;
};

// A code stands in one row only; the search takes the first match.
constexpr TitleRow titleRows[] = {
    {{"BR", "PT"},       "Fatura Simplificada"},
    {{"ES"},             "Venta"},
    {{"GL", "CA"},       "Factura simplificada"},
    {{"EU"},             "Faktura sinplifikatua"},
    {{"GB", "GA"},       "Simplified Invoice - Coupon"},
    {{"FR", "DE", "NL"}, "Coupon"},
    {{"IT"},             "Fattura d'acconto Semplificata"},
};

// The titles of the other document types in the second language: Spanish, Galician, Catalan, Basque, English
// (also for Irish), French, German, Dutch and Italian.
struct TypeTitleRow
{
    // Written in capitals, because documentTitle compares it with the title turned to upper case.
    const char *title;
    // The position is the column number given by columnOfCode in documentTitle; the two must
    // change together, or a title comes out in the wrong language.
    std::array<const char *, 9> translations;
};

const TypeTitleRow typeTitleRows[] = {
    {"FATURA",
     {"Factura", "Factura", "Factura", "Faktura", "Invoice", "Facture", "Rechnung", "Factuur", "Fattura"}},
    {"FACTURA RECIBO",
     {"Factura recibo", "Factura recibo", "Factura rebut", "Faktura-ordainagiria", "Invoice-receipt", "Facture-reçu",
      "Rechnung mit Quittung", "Factuur-kwitantie", "Fattura-ricevuta"}},
    {"DEVOLUCAO BALCAO",
     {"Nota de crédito", "Nota de crédito", "Nota de crèdit", "Kreditu-oharra", "Credit note", "Avoir", "Gutschrift",
      "Creditnota", "Nota di credito"}},
    {"TALAO DE ENTREGA",
     {"Albarán de entrega", "Albará de entrega", "Albarà de lliurament", "Entrega-albarana", "Delivery note",
      "Bon de livraison", "Lieferschein", "Leveringsbon", "Documento di consegna"}},
    {"VISUALIZACAO DE MESA",
     {"Consulta de mesa", "Consulta de mesa", "Consulta de taula", "Mahai-kontsulta", "Table check",
      "Consultation de table", "Tischübersicht", "Tafeloverzicht", "Preconto"}},
    {"GUIA DE TRANSPORTE",
     {"Guía de transporte", "Guía de transporte", "Guia de transport", "Garraio-gida", "Transport document",
      "Document de transport", "Transportdokument", "Vervoersdocument", "Documento di trasporto"}},
    {"GUIA DE ENTRADA",
     {"Guía de entrada", "Guía de entrada", "Guia d'entrada", "Sarrera-gida", "Goods received note",
      "Bon de réception", "Wareneingangsschein", "Ontvangstbon", "Documento di entrata"}},
};
// clang-format on

using CaptionTable = QHash<QString, QHash<QString, QString>>;

// Turns the rows into a hash of captions for each locale, so that a lookup needs a locale and then
// a key.
const CaptionTable &captionTable()
{
    // Built on the first call and kept for the life of the program; the references and iterators
    // taken from it stay valid because nothing changes it afterwards.
    static const CaptionTable table = [] {
        CaptionTable result;
        for (int column = 0; column < localeCount; ++column) {
            QHash<QString, QString> &captions = result[QString::fromLatin1(tableLocales[column])];
            // The keys are plain ASCII, while the texts hold accented letters and must be read as
            // UTF-8.
            for (const CaptionRow &row : captionRows)
                captions.insert(QString::fromLatin1(row.key), QString::fromUtf8(row.texts[column]));
        }
        // Copied after the loop, when the "pt_PT" column is complete.
        result.insert(QStringLiteral("pt_BR"), result.value(QStringLiteral("pt_PT")));
        return result;
    }();
    return table;
}

// The table locale of a language that has no column of its own for its region.
QString tableLocaleOfLanguage(const QString &languageCode)
{
    // One locale for each language of the table, and each value must be a name in tableLocales. An
    // unknown or empty language code falls back to "pt_PT", whose captions equal the Portuguese
    // ones and so add no second text.
    static const QHash<QString, QString> byLanguage = {
        {"pt", "pt_PT"}, {"es", "es_ES"}, {"gl", "gl_ES"}, {"ca", "ca_ES"}, {"eu", "eu_ES"}, {"en", "en_GB"},
        {"fr", "fr_FR"}, {"it", "it_IT"}, {"de", "de_DE"}, {"ga", "ga_IE"}, {"nl", "nl_NL"},
    };
    return byLanguage.value(languageCode, QStringLiteral("pt_PT"));
}

// An unknown locale and an unknown key both give none, which lets the caller go on to its next
// choice.
std::optional<QString> captionOf(const QString &locale, const QString &key)
{
    const auto captions = captionTable().constFind(locale);
    if (captions == captionTable().constEnd())
        return std::nullopt;
    const auto text = captions->constFind(key);
    if (text == captions->constEnd())
        return std::nullopt;
    return *text;
}

} // namespace

QString PosInvoiceLabels::_languageCode() const
{
    // The tag is brought to its current form first, so that the code returned is the one the
    // tables use.
    const std::optional<LocaleTag> tag = PosDocumentLanguages::locale(_language);
    return tag ? currentLocaleForm(*tag).languageCode : QString();
}

// Looks for the caption in the exact locale, then in the column of its language, then in
// Portuguese. For fr_BE there is no column, so "fr" leads to "fr_FR" and "invoiceAmount" gives
// "Montant". Every column holds the same keys, so an unknown key fails in all of them and the
// result is none.
std::optional<QString> PosInvoiceLabels::invoice(const QString &key) const
{
    const std::optional<QString> locale = PosDocumentLanguages::localeKey(_language);
    if (!locale)
        return std::nullopt;
    if (auto text = captionOf(*locale, key))
        return text;
    if (auto text = captionOf(tableLocaleOfLanguage(_languageCode()), key))
        return text;
    return captionOf(QStringLiteral("pt_PT"), key);
}

// Only the translation is trimmed, and case is ignored in the comparison: "Data" with "Fecha"
// gives "Data / Fecha", while "Data" with "Data", with blanks or with none gives "Data".
QString PosInvoiceLabels::dual(const QString &portuguese, const std::optional<QString> &translated)
{
    const QString second = translated.value_or(QString()).trimmed();
    if (second.isEmpty() || second.compare(portuguese, Qt::CaseInsensitive) == 0)
        return portuguese;
    return portuguese + QStringLiteral(" / ") + second;
}

// The simplified invoice has its own table by document code; the other known titles go through a
// column number. "Talao de entrega" in French becomes "TALAO DE ENTREGA", takes column 5 and gives
// "Bon de livraison".
QString PosInvoiceLabels::documentTitle(const QString &title) const
{
    // Used for comparing only; where no translation applies, the title is returned as it came,
    // with its own case and blanks.
    const QString upper = title.trimmed().toUpper();
    const QString code = PosDocumentLanguages::documentCode(_language);
    if (upper == QLatin1String("FATURA SIMPLIFICADA")) {
        for (const TitleRow &row : titleRows)
            for (const char *rowCode : row.codes)
                if (rowCode && code == QLatin1String(rowCode))
                    return QString::fromUtf8(row.title);
        // A code without a row gives an empty second title here, unlike the other titles, which
        // fall back to the title itself.
        return {};
    }
    // The other titles of the document types, by language; a Portuguese language, or a title of no known type,
    // keeps the title itself, which the layouts do not print twice.
    static const QHash<QString, qsizetype> columnOfCode = {
        {QStringLiteral("ES"), 0}, {QStringLiteral("GL"), 1}, {QStringLiteral("CA"), 2},
        {QStringLiteral("EU"), 3}, {QStringLiteral("GB"), 4}, {QStringLiteral("GA"), 4},
        {QStringLiteral("FR"), 5}, {QStringLiteral("DE"), 6}, {QStringLiteral("NL"), 7},
        {QStringLiteral("IT"), 8}};
    // The Portuguese codes have no column, so they leave here with the title unchanged.
    const auto column = columnOfCode.constFind(code);
    if (column == columnOfCode.constEnd())
        return title;
    for (const TypeTitleRow &row : typeTitleRows)
        if (upper == QLatin1String(row.title))
            return QString::fromUtf8(row.translations[size_t(*column)]);
    return title;
}

// Recognises the two Portuguese statuses whatever their case and outer blanks, and joins the
// translation to the status as it was given. "Pagamento parcial" in French gives "Pagamento
// parcial / Paiement partiel"; in Galician the words are the same and are printed once.
QString PosInvoiceLabels::paymentStatusValue(const QString &status) const
{
    if (_language == PosDocumentLanguage::none)
        return status;
    const QString lower = status.trimmed().toLower();
    const bool fully = lower == QLatin1String("totalmente pago");
    // Another status has no translation in the table and passes through unchanged.
    if (!fully && lower != QLatin1String("pagamento parcial"))
        return status;
    const auto rowOf = [](const QString &language) -> const StatusRow * {
        for (const StatusRow &row : statusRows)
            if (language == QLatin1String(row.language))
                return &row;
        return nullptr;
    };
    const StatusRow *chosen = rowOf(_languageCode());
    // A language without a row, or an empty code, is shown in English; the pointer is therefore
    // set before it is read below.
    if (!chosen)
        chosen = rowOf(QStringLiteral("en"));
    return dual(status, QString::fromUtf8(fully ? chosen->fullyPaid : chosen->partiallyPaid));
}

// Takes the translated total caption and cuts the currency off its end. German "GESAMT EUR" gives
// "TOTAL / GESAMT", English "TOTAL EUR" leaves "TOTAL", which is printed once, and French "TOTAL
// TTC" has no currency to cut and gives "TOTAL / TOTAL TTC". Without a second language the caption
// is empty and "TOTAL" stands alone.
QString PosInvoiceLabels::thermalTotal() const
{
    QString caption = invoice(QStringLiteral("invoiceTotalEur")).value_or(QString()).trimmed();
    if (caption.toUpper().endsWith(QLatin1String(" EUR")))
        caption = caption.chopped(4).trimmed();
    return dual(QStringLiteral("TOTAL"), caption);
}

// The Portuguese text comes as UTF-8 because some captions have accents; the key is ASCII and must
// be one of captionRows, or the caption appears in Portuguese only.
QString PosInvoiceLabels::_caption(const char *portuguese, const char *key) const
{
    return dual(QString::fromUtf8(portuguese), invoice(QString::fromLatin1(key)));
}

// The Portuguese text in each of these methods repeats the "pt_PT" column of its key. Change both
// together: if they differ, a document with Portuguese as its second language prints the two
// versions side by side.
QString PosInvoiceLabels::date() const { return _caption("Data", "invoiceDate"); }
QString PosInvoiceLabels::customerSection() const { return _caption("CLIENTE", "invoiceCustomer"); }
QString PosInvoiceLabels::itemsSection() const { return _caption("ARTIGOS / SERVIÇOS", "invoiceItemsServices"); }
QString PosInvoiceLabels::taxSummarySection() const { return _caption("RESUMO DE IMPOSTOS", "invoiceTaxSummary"); }
QString PosInvoiceLabels::quantity() const { return _caption("Qtd.", "invoiceQty"); }
QString PosInvoiceLabels::price() const { return _caption("Preço", "invoicePrice"); }
// Short captions often coincide: Spanish keeps "IVA" alone, while Irish gives "IVA / CBL".
QString PosInvoiceLabels::vat() const { return _caption("IVA", "invoiceVat"); }
QString PosInvoiceLabels::amount() const { return _caption("Valor", "invoiceAmount"); }
QString PosInvoiceLabels::rate() const { return _caption("Taxa", "invoiceRate"); }
QString PosInvoiceLabels::taxable() const { return _caption("Incidência", "invoiceTaxable"); }
QString PosInvoiceLabels::subtotal() const { return _caption("Subtotal", "invoiceSubtotal"); }
QString PosInvoiceLabels::taxes() const { return _caption("Impostos", "invoiceTaxes"); }
QString PosInvoiceLabels::paymentSection() const { return _caption("PAGAMENTO", "invoicePayment"); }
QString PosInvoiceLabels::paymentMethod() const { return _caption("Forma", "invoicePaymentMethod"); }
QString PosInvoiceLabels::paidAmount() const { return _caption("Valor pago", "invoicePaidAmount"); }
QString PosInvoiceLabels::change() const { return _caption("Troco", "invoiceChange"); }
QString PosInvoiceLabels::paymentStatus() const { return _caption("Estado", "invoicePaymentStatus"); }
// Keeps the currency in the caption, unlike thermalTotal(): German gives "TOTAL EUR / GESAMT EUR".
QString PosInvoiceLabels::total() const { return _caption("TOTAL EUR", "invoiceTotalEur"); }
