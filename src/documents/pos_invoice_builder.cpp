/*
 * Turns a sale request and the server's fiscal answer into one print-ready invoice record.
 * fromPedido drives it: it settles the document type first, since that decides whether amounts, QR
 * code and payment are filled in, then builds lines, totals, customer, issuer, identification and
 * payment. For most values several sources are tried in a fixed order and the first usable one
 * wins. Amounts are brought to whole cents before they are compared, so the checks see the figures
 * that get printed. The helpers keep no changing state, and the finished fields pass through
 * forPrinting at the end.
 */
#include "pos_invoice_builder.h"

#include "app_context.h"
#include "build_constants.h"
#include "clock.h"
#include "entity_tax_id_service.h"
#include "field_names.h"
#include "pos_document_reference.h"

#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <cstdlib>

namespace {

using OptText = std::optional<QString>;

const QString zeroMoney = QStringLiteral("0,00");

// A server line total this close to quantity times price (in cents) is printed as the server wrote it.
constexpr qint64 lineTotalToleranceCents = 1;
// A net subtotal more than this above total minus taxes (in cents) is replaced by total minus taxes.
constexpr qint64 netExcessToleranceCents = 2;

// Blank text counts as missing, and the winner comes back trimmed. The order of the candidates is
// therefore the order of trust in the sources, and an empty result means that none had a value.
QString firstNonEmpty(std::initializer_list<OptText> candidates)
{
    for (const OptText &candidate : candidates)
        if (candidate && !candidate->trimmed().isEmpty())
            return candidate->trimmed();
    return {};
}

// The first raw fiscal field of these exact names with a value.
OptText rawField(const PosFiscalData &fiscal, const QStringList &names)
{
    const QString text = firstField(fiscal.fields(), names);
    return text.isEmpty() ? std::nullopt : OptText(text);
}

// The amount as it is printed: to whole cents.
Money printed(Money amount)
{
    // The round trip through cents drops any finer fraction, so that later sums and comparisons
    // use the same figures as the paper.
    return Money::fromCents(amount.cents());
}

// An amount in the printed money form; blank stays blank.
QString moneyOrEmpty(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QString() : Money::parse(trimmed).text();
}

// Zero and negative amounts count as "not given" here, so this suits values where zero says
// nothing, such as a total that was not filled in. Calls are nested to form longer chains of
// fallbacks.
Money preferPositive(Money first, Money otherwise)
{
    return first.isPositive() ? first : otherwise;
}

Money preferPositive(const OptText &first, Money otherwise)
{
    return preferPositive(first ? Money::parse(*first) : Money(), otherwise);
}

QString clean(const QString &text)
{
    // Underscores in the texts are printed as blanks: "Sem_gelo" gives "Sem gelo".
    return QString(text).replace(QLatin1Char('_'), QLatin1Char(' ')).trimmed();
}

QString digits(const QString &text)
{
    QString result;
    // Only the ASCII digits are kept, so numbers written with blanks or dots can be compared: "501
    // 234.567" gives "501234567".
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            result.append(c);
    return result;
}

// Lower case, every run of characters other than a-z and 0-9 one blank, trimmed.
QString keyForm(const QString &text)
{
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    // Lower case has to come first, because the pattern knows only a-z and would blank out
    // capitals. "N.I.F.: 501" becomes "n i f 501"; accented letters also turn into blanks, so the
    // form is good for comparing and not for printing.
    return text.toLower().replace(others, QStringLiteral(" ")).trimmed();
}

bool isDeliveryType(const QString &type)
{
    return type.trimmed().toUpper() == QLatin1String("TL");
}

bool isTablePreviewType(const QString &type)
{
    return type.trimmed().toUpper() == QLatin1String("VM");
}

// A tax rate as the lines print it: whole rates without decimals, others with two and a decimal point.
QString rateText(Money rate)
{
    // The rate is held like an amount, so its "cents" are hundredths of a percent: 23 is 2300 and
    // gives "23", while 6,5 is 650 and gives "6.50". The padding to two digits keeps 6,05 from
    // becoming "6.5".
    const qint64 hundredths = rate.cents();
    if (hundredths % 100 == 0)
        return QString::number(hundredths / 100);
    return QStringLiteral("%1.%2").arg(hundredths / 100).arg(std::llabs(hundredths % 100), 2, 10, QLatin1Char('0'));
}

// The one positive rate of a set of rate texts, or nothing when there is none or there are several. Rates are
// compared by value, so "23" and "23,00" are the same rate.
OptText singleRate(const QStringList &rates)
{
    QSet<qint64> seen;
    OptText found;
    for (const QString &rate : rates) {
        const Money value = Money::parse(rate);
        // Exempt rows with a zero rate do not count as a second rate, so 0 and 23 together still
        // give "23".
        if (!value.isPositive())
            continue;
        if (seen.contains(value.cents()))
            continue;
        seen.insert(value.cents());
        found = rateText(value);
    }
    // With two different rates there is no telling which one applies, so none is returned rather
    // than the last one found.
    return seen.size() == 1 ? found : std::nullopt;
}

QString lineRate(const LinhaPos &line, const QList<PosIvaSummary> &rows)
{
    const Money rate = Money::parse(line.percentagemImposto());
    if (rate.isPositive())
        return rateText(rate);
    // A line without a rate of its own can borrow one from the tax table, but only when the whole
    // table has a single positive rate; otherwise the rate stays empty.
    QStringList rates;
    for (const PosIvaSummary &row : rows)
        rates.append(row.taxa());
    return singleRate(rates).value_or(QString());
}

// The line total to print: the server's, unless it disagrees with quantity times price.
Money lineTotal(const LinhaPos &line)
{
    const Money price = Money::parse(line.valor());
    const Money product = printed(price * Quantity::parse(line.quantidade()));
    // The raw text is tested before parsing, to tell a missing total from one that is really zero.
    if (line.valorLinhaTotal().trimmed().isEmpty())
        return product;
    const Money server = Money::parse(line.valorLinhaTotal());
    const qint64 productCents = product.cents();
    const qint64 serverCents = server.cents();
    // A line with no price prints zero even when the server gives it a total, so that the price
    // and the total on the paper agree.
    if (price.cents() == 0 && serverCents != 0)
        return product;
    // Reached with a price when the product rounds down to nothing, for example 0,01 times 0,1;
    // the server's figure is then the better one.
    if (productCents == 0)
        return server;
    // Example: 3 times 2,00 is 600 cents. A server total of 6,01 is one cent off and is kept,
    // while 6,50 is 50 cents off and gives way to 6,00.
    return std::llabs(serverCents - productCents) > lineTotalToleranceCents ? product : server;
}

QList<PosInvoiceItem> items(const QList<LinhaPos> &lines, const QList<PosIvaSummary> &rows, bool deliveryNote)
{
    QList<PosInvoiceItem> result;
    for (const LinhaPos &line : lines) {
        // Lines with a zero or negative quantity are not printed at all, so the result can be
        // shorter than the input and positions in the two lists need not match.
        if (!Quantity::parse(line.quantidade()).isPositive())
            continue;
        PosInvoiceItem item;
        item.reference = line.referencia();
        item.description = clean(line.descricao());
        const QString quantity = line.quantidade().trimmed();
        item.quantity = quantity.isEmpty() ? QStringLiteral("0") : quantity;
        item.detail = clean(line.flavours());
        // The rate and the law text are left empty here, which is the same state forPrinting gives
        // the lines of a delivery note.
        if (deliveryNote) {
            item.unitPrice = zeroMoney;
            item.lineTotal = zeroMoney;
        } else {
            item.unitPrice = Money::parse(line.valor()).text();
            item.vatRate = lineRate(line, rows);
            item.lineTotal = lineTotal(line).text();
            item.lawText = clean(line.lei());
        }
        result.append(item);
    }
    return result;
}

// The sum of the taxable bases of the tax rows, each rounded to cents; zero when no row has a base.
Money officialNet(const QList<PosIvaSummary> &rows)
{
    qint64 sum = 0;
    // Each base is rounded before adding, so the sum equals what a reader gets by adding up the
    // printed column.
    for (const PosIvaSummary &row : rows)
        sum += Money::parse(row.incidencia()).cents();
    return Money::fromCents(sum);
}

QList<PosInvoiceTaxSummary> taxRows(const QList<PosIvaSummary> &rows, const QList<PosInvoiceItem> &items,
                                    Money taxes, Money netSubtotal)
{
    QList<PosInvoiceTaxSummary> result;
    for (const PosIvaSummary &row : rows)
        result.append({moneyOrEmpty(row.taxa()), row.lei().trimmed(), moneyOrEmpty(row.incidencia()),
                       moneyOrEmpty(row.valor())});
    // When the server sent no tax rows but there is tax to show, one row is made from the totals.
    // It names a rate only if the lines agree on one; with mixed rates the rate cell stays blank.
    // Without a positive tax and net no row is made up.
    if (!rows.isEmpty() || !taxes.isPositive() || !netSubtotal.isPositive())
        return result;
    QStringList rates;
    for (const PosInvoiceItem &item : items)
        rates.append(item.vatRate);
    result.append({singleRate(rates).value_or(QString()), QString(), netSubtotal.text(), taxes.text()});
    return result;
}

bool isMeaningfulName(const QString &name)
{
    static const QSet<QString> placeholders = {"", "none", "null", "consumidorfinal", "contribuintefinal"};
    // The comparison uses the key form, so case and punctuation do not matter: "NULL" and "--"
    // both count as no name.
    return !placeholders.contains(keyForm(name));
}

OptText meaningful(const OptText &name)
{
    return name && isMeaningfulName(*name) ? name : std::nullopt;
}

QString customerName(const PosFiscalData &fiscal, const QString &clienteNome)
{
    static const QStringList rawNames = {"xNome",        "XNome",         "X_Nome",        "Nome",
                                         "Nome_Cliente", "NomeCliente",   "Cliente_Nome",  "Nome_Entidade",
                                         "NomeEntidade", "Entidade_Nome", "Nome_Talao",    "NomeTalao"};
    static const QStringList entityNames = {"Entidade",        "Entity",         "Entidade_Cliente", "Cliente_Entidade",
                                            "Numero_Entidade", "NumeroEntidade", "CustomerId"};
    const OptText fromRaw = meaningful(rawField(fiscal, rawNames));
    const OptText fromFiscal = meaningful(fiscal.clienteNome());
    const OptText fromCaller = meaningful(clienteNome);
    // A document tied to a real entity takes the parsed fiscal name first; with no entity, or
    // entity 0, the raw name fields go first. The name given by the caller comes last in both
    // cases. Each candidate has already passed the placeholder test, so a "null" in one source
    // does not hide a name in the next.
    const QString entity = rawField(fiscal, entityNames).value_or(QString());
    const bool namedEntity = !entity.isEmpty() && digits(entity) != QLatin1String("0");
    const QString name = namedEntity ? firstNonEmpty({fromFiscal, fromRaw, fromCaller})
                                     : firstNonEmpty({fromRaw, fromFiscal, fromCaller});
    return name.isEmpty() ? QStringLiteral("Consumidor final") : name;
}

// The address built from the header's lines when it says more than the fiscal address: lines that repeat the
// company name or carry the tax number are left out.
QString betterAddress(const QString &header, const QString &companyName, const QString &taxNumber,
                      const OptText &fiscalAddress)
{
    // Both sides are compared in key form, so "ACME, Lda." and "Acme Lda" are the same company
    // name and the line is dropped.
    const QString nameKey = keyForm(companyName);
    const QString taxDigits = digits(taxNumber);
    QStringList kept;
    for (const QString &line : PosInvoiceCompany::_htmlToLines(header)) {
        const QString key = keyForm(line);
        if (key.isEmpty() || (!nameKey.isEmpty() && key == nameKey))
            continue;
        if (key.startsWith(QLatin1String("nif")) || key.startsWith(QLatin1String("contribuinte")))
            continue;
        // Comparing digits also finds a number written in groups. The check for an empty tax
        // number is needed because every text contains the empty one, and all lines would be
        // dropped.
        if (!taxDigits.isEmpty() && digits(line).contains(taxDigits))
            continue;
        kept.append(line);
    }
    const QString fromHeader = kept.join(QStringLiteral(", "));
    const QString fiscal = fiscalAddress.value_or(QString()).trimmed();
    // The longer text counts as the one that says more; on equal length the fiscal address wins.
    return fromHeader.size() > fiscal.size() ? fromHeader : fiscal;
}

std::optional<PosInvoicePayment> paymentBlock(const PosFiscalData &fiscal, const std::optional<Money> &valorPago,
                                              const QList<PosInvoicePaymentPart> &parts,
                                              const QString &formaPagamento, Money total)
{
    static const QStringList methodNames = {"Payment_Type",   "Tipo_Pagamento",   "TipoPagamento",  "Forma_Pagamento",
                                            "FormaPagamento", "Metodo_Pagamento", "MetodoPagamento"};
    static const QStringList paidNames = {"Valor_Pago",     "ValorPago",      "Pago",         "Amount",
                                          "Payment_Amount", "Valor_Recebido", "ValorRecebido"};
    PosInvoicePayment payment;
    qint64 paid = 0;
    if (!parts.isEmpty()) {
        for (const PosInvoicePaymentPart &part : parts)
            paid += part.amount.cents();
        // One tender is shown under its own code and label. Several share the code "X", and their
        // amounts are added: 10,00 and 5,00 print as "Multiplos" with 15,00 paid.
        const bool single = parts.size() == 1;
        payment.methodCode = single ? parts.first().methodCode : QStringLiteral("X");
        payment.methodLabel = single ? parts.first().methodLabel : QStringLiteral("Multiplos");
        payment.paymentParts = parts;
    } else {
        const QString method = firstNonEmpty({formaPagamento, rawField(fiscal, methodNames)});
        const QString paidText = firstNonEmpty({rawField(fiscal, paidNames)});
        // With no method and no amount from either source there is no payment to print, which
        // differs from a payment of zero.
        if (method.isEmpty() && !valorPago && paidText.isEmpty())
            return std::nullopt;
        // The caller's amount wins even when it is zero; the raw field is used only when the
        // caller gave none.
        const Money paidAmount = valorPago ? *valorPago : Money::parse(paidText);
        const QString label = PosInvoiceBuilder::paymentMethodLabel(method);
        // An amount alone is enough for a block, and so is a method alone. A blank method with
        // nothing paid gives no block.
        if (label.isEmpty() && !paidAmount.isPositive())
            return std::nullopt;
        payment.methodCode = method;
        payment.methodLabel = label.isEmpty() ? method : label;
        paid = paidAmount.cents();
    }
    payment.paidAmount = Money::fromCents(paid).text();
    // Paid and total are both whole cents here, so "within half a cent" is "not more than paid".
    payment.status = total.cents() <= paid ? QStringLiteral("Totalmente pago") : QStringLiteral("Pagamento parcial");
    return payment;
}

QString certificationDefault()
{
    return QStringLiteral("%1 n.º %2/AT")
        .arg(QString::fromUtf8(BuildConstants::makerNotice), QString::fromUtf8(BuildConstants::softwareCertificate));
}

QString submissionText(const PosFiscalData &fiscal)
{
    // The server's own wording is used as it stands. Otherwise the sentence is put together from
    // the fiscal date, and without a date the text stays empty.
    if (fiscal.envioAT() && !fiscal.envioAT()->trimmed().isEmpty())
        return fiscal.envioAT()->trimmed();
    if (!fiscal.data())
        return {};
    return QStringLiteral("Enviado para a AT às ") + fiscal.data()->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
           + QLatin1Char('.');
}

// The number after a tax-number label in a header line's key form, from the first group of digits after the
// label up to the first word that is not a number ("contribuinte n 501 234 567 tel 21..." gives 501234567).
QString numberAfterLabel(const QString &key, qsizetype labelEnd)
{
    QString number;
    for (const QString &word : key.mid(labelEnd).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString wordDigits = digits(word);
        if (number.isEmpty()) {
            // The first word may mix letters and digits, so "nif pt501234567" still gives
            // 501234567. Words without digits, such as the "n" of "n.º", leave the number empty
            // and are passed over.
            number = wordDigits;
            continue;
        }
        // Once the number has begun, only words made wholly of digits extend it. This keeps a
        // telephone number that follows the word "tel" out of it.
        if (wordDigits.size() != word.size())
            break;
        number += wordDigits;
    }
    return number;
}

} // namespace

// Also accepts the label words themselves, in any case. An unknown code comes back trimmed in its
// own spelling, so a new method still prints something, and only a blank code gives an empty
// label.
QString PosInvoiceBuilder::paymentMethodLabel(const QString &code)
{
    struct Row
    {
        QStringList codes;
        QString label;
    };
    static const QList<Row> rows = {
        {{"N", "NUM", "CASH", "DINHEIRO"}, QStringLiteral("Dinheiro")},
        {{"M", "MB", "DEBIT", "DEBITO", QString::fromUtf8("DÉBITO"), "CARTAO DEBITO",
          QString::fromUtf8("CARTÃO DÉBITO")},
         QStringLiteral("Cartao debito")},
        {{"V", "CC", "CREDIT", "CREDITO", QString::fromUtf8("CRÉDITO"), "CARTAO CREDITO",
          QString::fromUtf8("CARTÃO CRÉDITO")},
         QStringLiteral("Cartao credito")},
        {{"T", "TRANSF", "TRANSFERENCIA", QString::fromUtf8("TRANSFERÊNCIA")}, QStringLiteral("Transferencia")},
    };
    const QString trimmed = code.trimmed();
    const QString upper = trimmed.toUpper();
    for (const Row &row : rows)
        if (row.codes.contains(upper))
            return row.label;
    return trimmed;
}

// The "TL" title must stay the same as the text PosInvoice::isDeliveryNote compares with. A blank
// or unknown type ends up as the simplified invoice.
QString PosInvoiceBuilder::documentTitle(const QString &documentType)
{
    const QString type = documentType.trimmed().toUpper();
    if (type == QLatin1String("DB") || type == QLatin1String("NC"))
        return QStringLiteral("DEVOLUCAO BALCAO");
    if (type == QLatin1String("TL"))
        return QStringLiteral("TALAO DE ENTREGA");
    if (type == QLatin1String("VM"))
        return QStringLiteral("VISUALIZACAO DE MESA");
    // "RC" is the invoice-receipt of the classic close.
    if (type == QLatin1String("VR") || type == QLatin1String("FR") || type == QLatin1String("RC"))
        return QStringLiteral("FACTURA RECIBO");
    if (type == QLatin1String("FT"))
        return QStringLiteral("FATURA");
    if (type == QLatin1String("GT"))
        return QStringLiteral("GUIA DE TRANSPORTE");
    if (type == QLatin1String("GE"))
        return QStringLiteral("GUIA DE ENTRADA");
    return QStringLiteral("FATURA SIMPLIFICADA");
}

// Searches the header in three passes, from the strongest sign to the weakest: a label at the
// start of a line, a label further in, then a bare number. Each pass goes through all lines before
// the next begins, so a labelled number near the bottom beats a bare one at the top. The result
// has digits only, or is empty when nothing fits.
QString PosInvoiceBuilder::taxNumberFromHeader(const QString &header)
{
    // A header also carries telephone numbers, which have nine digits like a Portuguese tax number: a number is
    // taken after a label ("NIF", "N.I.F.", "NIPC", "Contribuinte", "CNPJ", or the country prefix "PT" written
    // against it), and a bare one only when its check digit is right.
    static const QRegularExpression label(
        QStringLiteral("(?:^| )(?:(nif|n i f|nipc|n i p c|contribuinte|cnpj)(?![a-z])|(pt)(?= ?[0-9]))"));
    const auto labelled = [](const QRegularExpressionMatch &match, const QString &key) {
        const bool prefix = match.capturedLength(2) > 0;
        // The second capture is filled only when the country prefix matched. Reading starts right
        // after whichever label was found, and the flag goes along because the prefix alone is
        // held to a stricter length.
        return std::pair{numberAfterLabel(key, match.capturedEnd(prefix ? 2 : 1)), prefix};
    };
    const QStringList lines = PosInvoiceCompany::_htmlToLines(header);
    QStringList keys;
    for (const QString &line : lines)
        keys.append(keyForm(line));
    // A line that starts with its label.
    for (const QString &key : keys) {
        const auto match = label.match(key);
        if (match.hasMatch() && match.capturedStart() == 0) {
            const auto [number, prefix] = labelled(match, key);
            // At the start of a line a written label is strong enough to accept any number of
            // eight digits or more; "PT" must be followed by exactly nine.
            if (prefix ? number.size() == 9 : number.size() >= 8)
                return number;
        }
    }
    // A label later in a line.
    for (const QString &key : keys) {
        // A line can hold several labels, so each match is tried until one gives a number of a
        // fitting length.
        for (auto it = label.globalMatch(key); it.hasNext();) {
            const auto [number, prefix] = labelled(it.next(), key);
            if (number.size() == 9 || (!prefix && number.size() == 14))
                return number;
        }
    }
    // A bare number of nine digits, written whole or in groups ("501 234 567"), that passes the Portuguese check
    // digit.
    for (const QString &key : keys) {
        const QStringList words = key.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Every word is tried as the start of the number. In "21 501 234 567" the start at "21"
        // runs to eleven digits and fails, while the start at "501" gives exactly nine and goes on
        // to the check digit.
        for (qsizetype i = 0; i < words.size(); ++i) {
            QString number;
            for (qsizetype j = i; j < words.size() && number.size() < 9; ++j) {
                if (digits(words.at(j)).size() != words.at(j).size())
                    break;
                number += words.at(j);
            }
            if (number.size() == 9 && EntityTaxIdService::locallyValid(QStringLiteral("PT"), number) == true)
                return number;
        }
    }
    return {};
}

// Builds the whole record. The order matters in places: the items come before the tax rows, which
// may read their rates, and the company name and tax number come before the address, which leaves
// out lines that repeat them.
PosInvoice PosInvoiceBuilder::fromPedido(const PosInvoicePedido &pedido)
{
    const PosFiscalData &fiscal = pedido.fiscal;
    const GlobalData &session = pedido.session;
    PosInvoice::Fields f;
    const QString type = firstNonEmpty({fiscal.tipoDocumento(), pedido.tipoDocumento});
    const bool deliveryNote = isDeliveryType(type);
    const bool tablePreview = isTablePreviewType(type);

    f.items = items(pedido.linhas, pedido.ivaResumo, deliveryNote);

    // Amounts, as printed (in whole cents) wherever two of them are compared.
    Money printedTotal;
    // A delivery note skips this block, so its amounts keep their "0,00" defaults and its tax
    // table stays empty.
    if (!deliveryNote) {
        const Money discounts =
            printed(fiscal.valorDescontos() ? Money::parse(*fiscal.valorDescontos()) : pedido.descontos);
        const Money taxes = printed(preferPositive(fiscal.valorImpostos(), pedido.impostos));
        // The net comes from the sum of the tax rows, then from the request, then from the fiscal
        // data; the total falls back to net plus taxes.
        const Money netCandidate = printed(preferPositive(
            officialNet(pedido.ivaResumo), preferPositive(pedido.valorLiquido, Money::parse(fiscal.valorLiquido().value_or(QString())))));
        printedTotal =
            printed(preferPositive(fiscal.valorTotal(), preferPositive(pedido.valorTotal, netCandidate + taxes)));
        f.discounts = discounts.text();
        f.taxes = taxes.text();
        f.total = printedTotal.text();

        const qint64 total = printedTotal.cents();
        qint64 net = netCandidate.cents();
        // Corrects a net that is missing or really holds the gross. With total 12,30, taxes 2,30
        // and net 12,30 the excess is 230 cents, so the net becomes 10,00. A net of 10,02 is only
        // two cents over and stays, as does one that is too low.
        if (total > 0 && total - taxes.cents() >= 0
            && (net <= 0 || net - (total - taxes.cents()) > netExcessToleranceCents))
            net = total - taxes.cents();
        f.netSubtotal = Money::fromCents(net).text();
        // The gross is the net with the discount put back: net 10,00 and discount 1,00 give 11,00.
        f.grossSubtotal = discounts.isPositive() ? Money::fromCents(net + discounts.cents()).text() : f.netSubtotal;
        f.serviceCharge = pedido.taxaServico.text();
        f.taxSummary = taxRows(pedido.ivaResumo, f.items, taxes, Money::fromCents(net));
    }

    // Customer: the final consumer's placeholder tax ids are not printed beside a name.
    static const QSet<QString> placeholderTaxIds = {"999999990", "999999999", "99999990", "11111111111"};
    f.customer.name = customerName(fiscal, pedido.clienteNome);
    f.customer.vat = firstNonEmpty({fiscal.clienteNif(), pedido.clienteNif});
    // Only the digits are compared, so a placeholder written in groups, such as "999 999 990", is
    // found too.
    if (isMeaningfulName(f.customer.name) && placeholderTaxIds.contains(digits(f.customer.vat)))
        f.customer.vat.clear();

    // Issuer.
    f.company.headerHtml = firstNonEmpty({fiscal.cabecalho(), session.cabecalho()});
    f.company.name = firstNonEmpty({fiscal.empresaNome(), session.descricao(), session.empresa()});
    f.company.nif = firstNonEmpty({fiscal.nifEmpresa(), taxNumberFromHeader(f.company.headerHtml)});
    f.company.address = betterAddress(f.company.headerHtml, f.company.name, f.company.nif, fiscal.morada());

    // Identification.
    f.documentType = type;
    f.documentTitle = documentTitle(type);
    f.internalId = PosDocumentReference::resolveInternalId(fiscal.documentoId(), pedido.documentoId);
    f.documentNumber = fiscal.numeroDocumento();
    f.hash = fiscal.hash();
    f.atcud = fiscal.atcud();
    // A table preview carries neither a QR code nor, further down, a payment block.
    f.qrCode = tablePreview ? std::nullopt : fiscal.qrCode();
    const QString unique = fiscal.unique().value_or(QString()).trimmed();
    const QString series = fiscal.serie().value_or(QString()).trimmed();
    const QString number = fiscal.numeroDocumento().value_or(QString()).trimmed();
    // The server's unique id wins. Otherwise one is put together only when type, series and number
    // are all there: "fs", "A1" and "25" give "FS A1/25". With one of them missing it stays empty
    // rather than half filled.
    if (!unique.isEmpty())
        f.documentUniqueId = unique;
    else if (!type.isEmpty() && !series.isEmpty() && !number.isEmpty())
        f.documentUniqueId = type.toUpper() + QLatin1Char(' ') + series + QLatin1Char('/') + number;
    // The document's own unique id ("uNike") is no origin: a credit note without one prints none.
    f.sourceDocument = firstNonEmpty({pedido.creditReference,
                                      rawField(fiscal, {"Documento_Origem", "DocumentoOrigem", "Referencia_Documento",
                                                        "ReferenciaDocumento"})});
    f.reason = firstNonEmpty({pedido.creditReason, rawField(fiscal, {"Motivo", "Raison", "Reason"})});
    f.tableNumber = pedido.mesa;
    if (fiscal.data()) {
        f.date = *fiscal.data();
    } else {
        // The application's clock is preferred, and the system time serves when none is set.
        const Clock *clock = AppContext::instance().clock;
        f.date = clock ? clock->localNow() : QDateTime::currentDateTime();
    }
    f.notes = fiscal.obs().value_or(QString()).trimmed();

    // The rounded total from above decides between full and partial payment.
    if (!deliveryNote && !tablePreview)
        f.payment = paymentBlock(fiscal, pedido.valorPago, pedido.paymentParts, pedido.formaPagamento, printedTotal);

    f.certificationText = firstNonEmpty({fiscal.certificacao(), certificationDefault()});
    f.atSubmissionText = submissionText(fiscal);
    f.footer = PosInvoice::footerText.toString();
    // For a delivery note this last step also zeroes the amounts in the QR payload, which was
    // copied above as the server sent it. Other documents come through unchanged.
    return PosInvoice(std::move(f)).forPrinting();
}
