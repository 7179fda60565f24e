/*
 * Plays the server side of a point-of-sale demo in memory: a set of named jobs is registered once
 * on a BackOffice, and each request is answered from fixed article and party lists and from the
 * tickets, tables and documents kept in the office's model. A login hands out a session token, and
 * the jobs wrapped in the session check refuse requests without one. Lines are built with their
 * tax split, collect on a ticket, a temporary entry or an order, and become a numbered document
 * through one shared issuing routine. Amounts are stored on the lines as text with a decimal
 * comma, so every sum first parses them back. Later readings, tax summaries and reports join a
 * document to its ticket by the ticket number, so that pair must stay together.
 */
#include "demo_back_office.h"

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <map>

namespace {

using Pairs = QList<QPair<QString, QString>>;

const QString companyName = QStringLiteral("Café Central Demo");
const QString companyTaxId = QStringLiteral("509999999");
const QString companyAddress = QStringLiteral("Rua Augusta 100, 1100-053 Lisboa");
const QString companyPhone = QStringLiteral("210000000");
// The type a document gets when the close request names none; the configuration and the rows of
// open tickets report the same one.
const QString documentType = QStringLiteral("FS");
// Stands in as the customer's tax id on a document whose first line carries none.
const QString consumerTaxId = QStringLiteral("999999990");
// Needs both slashes: the reference is appended directly, and the replies drop the first character
// to send a relative path. The stored key is "/imagens/C1.png", the catalogue says
// "imagens/C1.png".
const QString imageFolder = QStringLiteral("/imagens/");
const QString expired = QStringLiteral("<Status>POS_SESSION_EXPIRED</Status>");
constexpr int tableCount = 12;

// The bare acknowledgement; jobs that use it also send it when the ticket they were to change does
// not exist.
BackOfficeReply ok()
{
    return BackOfficeReply::mobResult(QStringLiteral("<Status>OK</Status>"));
}

BackOfficeReply rows(const QList<Pairs> &list)
{
    return BackOfficeReply::mobResult(BackOffice::rowsXml(list));
}

// A Mob reply whose result holds the rows as elements, as the server writes its product searches.
BackOfficeReply inlineRows(const QList<Pairs> &list)
{
    // The template is filled by a single arg call, so a percent sign inside the rows is not taken
    // for another placeholder.
    return BackOfficeReply::text(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                                                "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                                                "<MobResponse><MobResult>%1</MobResult></MobResponse></soap:Body>"
                                                "</soap:Envelope>")
                                     .arg(BackOffice::rowsXml(list)));
}

// An SX reply whose result holds these rows.
BackOfficeReply sxRows(const QList<Pairs> &list)
{
    return BackOfficeReply::soapResult(QStringLiteral("SX"), BackOffice::rowsXml(list));
}

// The rows of a POS.Get, with the mark by which the server confirms the version it was asked for.
BackOfficeReply getRows(const QList<Pairs> &list, const QString &version)
{
    // The mark has to sit inside the root element, so the closing tag is cut off and written again
    // behind it. This works only while rowsXml ends in exactly that tag, with nothing after it.
    QString out = BackOffice::rowsXml(list);
    out.chop(qsizetype(QStringLiteral("</NewDataSet>").size()));
    // arg applies to the literal alone and not to the joined string, so a text such as "%1" in a
    // row stays as it is.
    return BackOfficeReply::mobResult(out + QStringLiteral("<POS_Get_Version>%1</POS_Get_Version></NewDataSet>")
                                                .arg(BackOffice::escape(version)));
}

QString text(const BackOfficeRequest &request, const QString &name)
{
    // A missing parameter and an empty one both come back as an empty string, so callers test only
    // isEmpty.
    return request.value(name).value_or(QString()).trimmed();
}

QString now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool matches(const DemoBackOffice::Customer &customer, const QString &query)
{
    // An empty query or a single percent sign matches everyone. Otherwise part of the name, the
    // start of the tax id or the whole code will do: "50" finds customers 1 and 2 by their tax
    // ids, while "1" finds customer 1 by its code.
    const QString wanted = query.trimmed();
    return wanted.isEmpty() || wanted == u"%" || customer.name.contains(wanted, Qt::CaseInsensitive)
        || customer.taxId.startsWith(wanted) || customer.code == wanted;
}

Pairs customerRow(const DemoBackOffice::Customer &customer)
{
    // The keys are the element names the client reads; the country is the same for every party
    // because the records hold none.
    return {{"Entidade", customer.code}, {"Nome", customer.name},   {"Contribuinte", customer.taxId},
            {"Email", customer.email},   {"Morada", customer.address}, {"Pais", "PT"}};
}

// The rows of the parties whose name, tax id or code the query matches.
QList<Pairs> found(const QList<DemoBackOffice::Customer> &parties, const QString &query)
{
    QList<Pairs> list;
    for (const auto &party : parties)
        if (matches(party, query))
            list.append(customerRow(party));
    return list;
}

// The lines of a ticket as the server writes them.
QList<Pairs> lineRows(const BackOfficeModel::Ticket &ticket)
{
    QList<Pairs> list;
    for (const auto &line : ticket.lines) {
        // Valor is the price of one unit, not of the line; the line's total travels among the
        // extra values below.
        Pairs row{{"Talao", ticket.talao},      {"Numero_Linha", line.numeroLinha}, {"Referencia", line.referencia},
                  {"Descricao", line.descricao}, {"Quantidade", line.quantidade},   {"Valor", line.valor}};
        // The extra values go out under their own keys, so whatever a job stores on a line, such
        // as the customer set by Pos.Vat, shows in the next reading without a change here. A key
        // must therefore be usable as an element name and differ from the six above.
        for (auto it = line.extra.begin(); it != line.extra.end(); ++it)
            row.append({it.key(), it.value()});
        list.append(row);
    }
    return list;
}

// Finds an article by reference in either case or by its exact barcode, or gives null. The pointer
// leads into the static article list, so it stays valid while the program runs.
const DemoBackOffice::Article *articleOf(const QString &reference)
{
    // Without the check for an empty barcode, an empty reference would equal the missing barcode
    // of C2 and sell that article.
    for (const auto &article : DemoBackOffice::articles())
        if (article.reference.compare(reference, Qt::CaseInsensitive) == 0 || (!article.barcode.isEmpty() && article.barcode == reference))
            return &article;
    return nullptr;
}

// A plain picture of each article: a disc in the colour of its family on a light tile.
QByteArray drawImage(const QColor &colour, int seed)
{
    QImage image(160, 160, QImage::Format_ARGB32);
    image.fill(QColor(250, 247, 240));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QPointF(80, 80), 56, 56);
    painter.setBrush(colour.lighter(150));
    // The seed moves the light spot among three places, x = 60, 70 or 80, so neighbouring articles
    // of one family do not look alike.
    painter.drawEllipse(QPointF(60 + (seed % 3) * 10, 62), 16, 16);
    // The painter has to let go of the image before it is saved.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Matches the family names of the article list letter by letter. A family not named here, as
// Mercearia, gets the green at the end.
QColor familyColour(const QString &family)
{
    if (family == u"Cafetaria")
        return QColor(120, 72, 40);
    if (family == u"Pastelaria")
        return QColor(222, 170, 60);
    if (family == u"Refeições")
        return QColor(190, 70, 50);
    if (family == u"Bebidas")
        return QColor(60, 130, 190);
    return QColor(90, 150, 80);
}

} // namespace

// The one source for the catalogue, the layout, the searches and the lines. Its order counts:
// families appear in the layout in the order they first occur here, and an article's position
// chooses the light spot of its picture. Prices include the tax whose percentage follows them.
const QList<DemoBackOffice::Article> &DemoBackOffice::articles()
{
    // Built on the first call and constant afterwards, which lets articleOf return pointers to its
    // elements.
    static const QList<Article> list{
        {"C1", "Café", "Cafetaria", 0.80, 23, "Un", "5600000000012"},
        {"C2", "Galão", "Cafetaria", 1.40, 23, "Un", {}},
        {"C3", "Chá", "Cafetaria", 1.20, 23, "Un", {}},
        {"P1", "Pastel de nata", "Pastelaria", 1.30, 13, "Un", "5600000000029"},
        {"P2", "Croissant", "Pastelaria", 1.60, 13, "Un", {}},
        {"P3", "Bola de Berlim", "Pastelaria", 1.50, 13, "Un", {}},
        {"R1", "Bitoque", "Refeições", 9.50, 13, "Un", {}},
        {"R2", "Tosta mista", "Refeições", 3.50, 13, "Un", {}},
        {"R3", "Sopa do dia", "Refeições", 2.20, 13, "Un", {}},
        {"B1", "Água 50cl", "Bebidas", 1.00, 6, "Un", "5600000000036"},
        {"B2", "Sumo de laranja", "Bebidas", 2.50, 23, "Un", {}},
        {"B3", "Imperial", "Bebidas", 1.80, 23, "Un", {}},
        {"M1", "Arroz agulha 1kg", "Mercearia", 1.35, 6, "Un", "5600000000043"},
        {"M2", "Azeite virgem extra 75cl", "Mercearia", 6.90, 6, "Un", "5600000000050"},
        {"M3", "Atum em lata 120g", "Mercearia", 1.80, 6, "Un", {}},
        {"M4", "Café moído 250g", "Mercearia", 3.40, 23, "Un", {}},
    };
    return list;
}

// The third customer has no tax id on purpose of the searches below: code that compares tax ids
// has to rule out the empty one first.
const QList<DemoBackOffice::Customer> &DemoBackOffice::customers()
{
    static const QList<Customer> list{
        {"1", "Ana Lopes", "501964843", "ana.lopes@example.com", "Rua do Ouro 12, Lisboa"},
        {"2", "Mercearia Central Lda", "503004146", "compras@mercearia.example.com", "Avenida da Liberdade 200, Lisboa"},
        {"3", "Rui Costa", "", "rui.costa@example.com", "Rua de Santa Catarina 5, Porto"},
    };
    return list;
}

const QList<DemoBackOffice::Customer> &DemoBackOffice::suppliers()
{
    static const QList<Customer> list{
        {"21", "Frutas do Vale Lda", "507000000", "vendas@frutas.example.com", "Estrada Nacional 1, Leiria"},
        {"22", "Torrefação Lisboa SA", "506000000", "encomendas@torrefacao.example.com", "Rua da Prata 8, Lisboa"},
    };
    return list;
}

// Writes two decimals with a comma and no thousands separator, so 1234.5 becomes "1234,50". number
// reads this form back, but the value is then rounded to cents.
QString DemoBackOffice::money(double value)
{
    return QString::number(value, 'f', 2).replace(u'.', u',');
}

// Reads an amount with either decimal sign. Text that is empty or no number gives 0, which callers
// use as "not given", for instance to fall back to a quantity of 1.
double DemoBackOffice::number(QString text)
{
    text = text.trimmed().remove(u' ');
    // A comma decides what the points mean: in "1.234,56" they separate thousands and are dropped,
    // giving 1234.56, while "1.50" has no comma and keeps its point as the decimal sign.
    if (text.contains(u','))
        text = text.remove(u'.').replace(u',', u'.');
    return text.toDouble();
}

// Keeps a reference to the office, which must outlive this object. All pictures are drawn here, so
// a later image request is only a look-up.
DemoBackOffice::DemoBackOffice(BackOffice &office, Mail mail) : _office(office), _mail(std::move(mail))
{
    for (int i = 0; i < articles().size(); ++i) {
        const Article &article = articles().at(i);
        // The key is the path of the request as it arrives, so _image can look it up without
        // taking it apart.
        _images.insert(imageFolder + article.reference + QStringLiteral(".png"),
                       drawImage(familyColour(article.family), i));
    }
    for (int mesa = 1; mesa <= tableCount; ++mesa)
        _office.model.tables << QString::number(mesa);
    _install();
}

void DemoBackOffice::_install()
{
    // Every job but the login needs a session the login gave.
    const auto session = [this](auto handler) {
        // The handler is captured by value because the wrapper lives on in the office after
        // _install has returned. It also keeps this, so the object has to exist for as long as the
        // office answers requests.
        return [this, handler](const BackOfficeRequest &request) {
            // The refusal comes in the envelope of the operation that was called, since a client
            // waiting for an SX result would not find the status in a Mob result.
            if (!_knownSession(request))
                return request.operation == u"SX" ? BackOfficeReply::soapResult(QStringLiteral("SX"), expired)
                                                  : BackOfficeReply::mobResult(expired);
            return handler(request);
        };
    };
    auto &office = _office;
    // The login and the catch-all below are registered without the session check: the first
    // creates the session, and pictures are fetched by plain GET requests.
    office.answerWith(QStringLiteral("Access"), [this](const BackOfficeRequest &request) { return _access(request); });
    // The images of the catalogue, fetched by address; anything else is a fault.
    office.answerWith(QStringLiteral("*"), [this](const BackOfficeRequest &request) { return _image(request); });

    office.answerWith(QStringLiteral("POS.Config"), session([](const BackOfficeRequest &) {
        return rows({{{"Tipo_Documento", documentType}, {"Numero_Mesas", QString::number(tableCount)},
                      {"Data_Acesso", now()}, {"Empresa", companyName}}});
    }));
    office.answerWith(QStringLiteral("POS.XML"), session([](const BackOfficeRequest &) {
        // Builds the button layout in two passes: first the distinct families in order of
        // appearance, then the articles under each. Codigo is the position counted from 1, so
        // moving articles in the list can renumber the families.
        QString layout = QStringLiteral("<Familias>");
        QStringList families;
        for (const auto &article : articles())
            if (!families.contains(article.family))
                families << article.family;
        for (qsizetype f = 0; f < families.size(); ++f) {
            layout += QStringLiteral("<Codigo_Familia Codigo=\"%1\" Descricao=\"%2\">")
                          .arg(f + 1)
                          .arg(BackOffice::escape(families[f]));
            for (const auto &article : articles())
                if (article.family == families[f])
                    layout += QStringLiteral("<Produto Codigo_Produto=\"%1\" Descricao_Produto=\"%2\" Imagem=\"%3\"/>")
                                  .arg(article.reference, BackOffice::escape(article.description),
                                       imageFolder.mid(1) + article.reference + QStringLiteral(".png"));
            layout += QStringLiteral("</Codigo_Familia>");
        }
        return BackOfficeReply::mobResult(layout + QStringLiteral("</Familias>"));
    }));
    office.answerWith(QStringLiteral("POS.Catalog"), session([](const BackOfficeRequest &) {
        QList<Pairs> list;
        for (const auto &article : articles())
            list.append({{"Referencia", article.reference},
                         {"Descricao", article.description},
                         {"Preco_Venda", money(article.price)},
                         {"Imagem", imageFolder.mid(1) + article.reference + QStringLiteral(".png")}});
        return rows(list);
    }));
    office.answerWith(QStringLiteral("POS.Tables"), session([this](const BackOfficeRequest &) {
        QList<Pairs> list;
        // as_const keeps the loop from detaching the shared list, which would copy it.
        for (const QString &mesa : std::as_const(_office.model.tables))
            list.append({{"Mesa", mesa}});
        return rows(list);
    }));
    office.answerWith(QStringLiteral("POS.Get"), session([this](const BackOfficeRequest &request) { return _ticketRead(request); }));
    office.answerWith(QStringLiteral("POS.Lines"), session([this](const BackOfficeRequest &request) {
        // A table without an open ticket is not an error; it gives an empty set of rows.
        const auto *ticket = _office.model.openTicketOf(text(request, QStringLiteral("Table")));
        return rows(ticket ? lineRows(*ticket) : QList<Pairs>());
    }));
    office.answerWith(QStringLiteral("POS.Insert"), session([this](const BackOfficeRequest &request) { return _insert(request); }));
    office.answerWith(QStringLiteral("POS.Entry"), session([this](const BackOfficeRequest &request) { return _entry(request); }));
    office.answerWith(QStringLiteral("POS.ReadProduct"), session([](const BackOfficeRequest &request) {
        // An empty query lists the whole catalogue. Otherwise part of the description, the
        // reference in either case or the exact barcode matches, so a scanned code and typed text
        // use the same job.
        const QString query = request.query.value_or(QString()).trimmed();
        QList<Pairs> list;
        for (const auto &article : articles())
            if (query.isEmpty() || article.description.contains(query, Qt::CaseInsensitive)
                || article.reference.compare(query, Qt::CaseInsensitive) == 0 || article.barcode == query)
                list.append({{"Referencia", article.reference},
                             {"Descricao", article.description},
                             {"Preco_Venda", money(article.price)},
                             {"Unidade", article.unit},
                             {"Stock", "1"},
                             {"Servico", "0"},
                             {"Existencias", "24"}});
        // Existencias is a constant in these rows; neither sales nor stock counts change it.
        return inlineRows(list);
    }));

    // The customer of a ticket goes onto its lines, where the next reading finds it.
    office.answerWith(QStringLiteral("Pos.Vat"), session([this](const BackOfficeRequest &request) {
        // The customer may be named by code, by tax id or by both. Each comparison first rules out
        // an empty value, or a request without a tax id would match the customer who has none.
        const QString entity = text(request, QStringLiteral("Entity"));
        const QString vat = text(request, QStringLiteral("VatNumber"));
        QString name;
        for (const auto &customer : customers())
            if ((!entity.isEmpty() && customer.code == entity) || (!vat.isEmpty() && customer.taxId == vat))
                name = customer.name;
        if (auto *ticket = _office.model.ticket(request.query.value_or(QString())))
            for (auto &line : ticket->lines) {
                // The values go on every line because a ticket's customer is read from its first
                // line when the document is issued, and that must still work after a line has been
                // removed. The tax id is stored as sent, even if no customer of the list has it.
                line.extra.insert(QStringLiteral("Entidade"), entity.isEmpty() ? QStringLiteral("0") : entity);
                line.extra.insert(QStringLiteral("Contribuinte"), vat);
                line.extra.insert(QStringLiteral("Nome"), name);
            }
        return ok();
    }));
    office.answerWith(QStringLiteral("POS.Payment.Clear"), session([this](const BackOfficeRequest &request) {
        if (auto *ticket = _office.model.ticket(request.query.value_or(QString())))
            ticket->payments.clear();
        return ok();
    }));
    office.answerWith(QStringLiteral("POS.Payment.Add"), session([this](const BackOfficeRequest &request) {
        // Payments are only noted on the ticket, not compared with its total. They have to arrive
        // before the day's report is read, which groups them by method.
        if (auto *ticket = _office.model.ticket(request.query.value_or(QString())))
            ticket->payments.append({text(request, QStringLiteral("Payment_Type")), text(request, QStringLiteral("Method")),
                                     text(request, QStringLiteral("Amount"))});
        return ok();
    }));
    // A discount in percent, or an amount spread over the lines, confirmed for the request's ComId.
    office.answerWith(QStringLiteral("POS.Discount"), session([this](const BackOfficeRequest &request) {
        const QString talao = request.query.value_or(QString());
        auto *ticket = _office.model.ticket(talao);
        if (!ticket || ticket->closed)
            return BackOfficeReply::mobResult(QStringLiteral("<Status>ERRO_TALAO</Status>"));
        // A percentage takes precedence; the amount is used only when none is given. With neither,
        // percent stays 0 and the lines keep their totals.
        double percent = number(text(request, QStringLiteral("Discount")));
        double total = 0;
        for (const auto &line : ticket->lines)
            total += number(line.extra.value(QStringLiteral("Valor_Linha_Total")));
        const double amount = number(text(request, QStringLiteral("Value")));
        // An amount becomes the share of the ticket it stands for: 5,00 off a total of 20,00 is 25
        // percent, so a line of 10,00 drops to 7,50. The test for a positive total avoids a
        // division by zero, and the cap keeps an amount above the total from turning lines
        // negative.
        if (percent <= 0 && amount > 0 && total > 0)
            percent = std::min(100.0, amount / total * 100);
        for (auto &line : ticket->lines) {
            // Works from the line's present total, so discounts build on each other: 10 percent
            // twice turns 10,00 into 9,00 and then 8,10. Each line is rounded to cents by itself.
            const double lineTotal = number(line.extra.value(QStringLiteral("Valor_Linha_Total"))) * (1 - percent / 100);
            line.extra.insert(QStringLiteral("Valor_Linha_Total"), money(lineTotal));
        }
        return BackOfficeReply::mobResult(
            QStringLiteral("<Status>OK</Status><ComId>%1</ComId><Talao>%2</Talao>").arg(request.comId, talao));
    }));
    office.answerWith(QStringLiteral("POS.Close"), session([this](const BackOfficeRequest &request) { return _close(request); }));
    office.answerWith(QStringLiteral("POS.PartialClose"),
                      session([this](const BackOfficeRequest &request) { return _partialClose(request); }));
    office.answerWith(QStringLiteral("Pos.IVA"), session([this](const BackOfficeRequest &request) { return _taxSummary(request); }));
    office.answerWith(QStringLiteral("Pos.Report"), session([this](const BackOfficeRequest &request) { return _report(request); }));

    // The look-ups of the payment screen and of the customer forms.
    office.answerWith(QStringLiteral("Lookup.DocumentSeries"), session([](const BackOfficeRequest &) {
        return sxRows({{{"Serie", "A"}}, {{"Serie", "B"}}});
    }));
    office.answerWith(QStringLiteral("Lookup.Warehouse"), session([](const BackOfficeRequest &) {
        return sxRows({{{"Codigo", "01"}, {"Descricao", "Loja"}}, {{"Codigo", "02"}, {"Descricao", "Armazém"}}});
    }));
    office.answerWith(QStringLiteral("Lookup.Seller"), session([](const BackOfficeRequest &) {
        return sxRows({{{"Valor", "demo"}}});
    }));
    office.answerWith(QStringLiteral("Lookup.Country"), session([](const BackOfficeRequest &) {
        return sxRows({{{"Pais", "PT"}, {"Descricao", "Portugal"}}, {{"Pais", "ES"}, {"Descricao", "Espanha"}}});
    }));
    // Holds the same countries as Lookup.Country, but in a Mob reply instead of an SX one.
    const auto countries = session([](const BackOfficeRequest &) {
        return rows({{{"Pais", "PT"}, {"Descricao", "Portugal"}}, {{"Pais", "ES"}, {"Descricao", "Espanha"}}});
    });
    office.answerWith(QStringLiteral("ReadCountry"), countries);
    office.answerWith(QStringLiteral("ReadActivity"), session([](const BackOfficeRequest &) {
        return rows({{{"Actividade", "1"}, {"Descricao", "Comércio"}}, {{"Actividade", "2"}, {"Descricao", "Restauração"}}});
    }));
    // States and cities have no data here; the empty set still answers the call, which would
    // otherwise reach the catch-all and come back as a fault.
    office.answerWith(QStringLiteral("ReadState"), session([](const BackOfficeRequest &) { return rows({}); }));
    office.answerWith(QStringLiteral("ReadCity"), session([](const BackOfficeRequest &) { return rows({}); }));

    // Customers: the classic front's search and record, the seller's search, detail and addresses.
    office.answerWith(QStringLiteral("Entity.Query"), session([](const BackOfficeRequest &request) {
        return sxRows(found(customers(), request.query.value_or(QString())));
    }));
    office.answerWith(QStringLiteral("Entity.Read"), session([](const BackOfficeRequest &request) {
        // Reads one record by its exact code, unlike the search above, where a part of the name is
        // enough.
        for (const auto &customer : customers())
            if (customer.code == request.query.value_or(QString()).trimmed())
                return sxRows({customerRow(customer)});
        return sxRows({});
    }));
    office.answerWith(QStringLiteral("ReadEntity"), session([](const BackOfficeRequest &request) {
        const QString query = request.query.value_or(QString());
        // The version chooses between two jobs under one name: 2.0 searches as Entity.Query does,
        // and any other version reads a single customer by code.
        if (request.version == u"2.0")
            return rows(found(customers(), query));
        for (const auto &customer : customers())
            if (customer.code == query.trimmed())
                return rows({customerRow(customer)});
        return rows({});
    }));
    office.answerWith(QStringLiteral("ReadSupplier"), session([](const BackOfficeRequest &request) {
        return rows(found(suppliers(), request.query.value_or(QString())));
    }));
    office.answerWith(QStringLiteral("ReadAddress"), session([](const BackOfficeRequest &request) {
        const QString entity = text(request, QStringLiteral("Entity"));
        // Each customer has one address, and its code is made from the customer's: customer 2 has
        // "M2".
        for (const auto &customer : customers())
            if (customer.code == entity)
                return rows({{{"Codigo_Morada", "M" + customer.code}, {"Morada", customer.address}}});
        return rows({});
    }));

    // The seller's orders: a line at a time, then the order closed into a document.
    office.answerWith(QStringLiteral("SaveRequest"), session([this](const BackOfficeRequest &request) {
        const QString entity = text(request, QStringLiteral("Entity"));
        const Article *article = articleOf(text(request, QStringLiteral("Product")));
        // Checked before the order is touched, because the subscript below creates an order for an
        // entity that has none, and a refused line should leave nothing behind.
        if (entity.isEmpty() || !article)
            return BackOfficeReply::mobResult(QStringLiteral("<r><Resultado>Artigo ou cliente desconhecido</Resultado></r>"));
        // There is one open order per customer, so lines of several requests collect under the
        // same key until CloseRequest takes them. The address sent last replaces the earlier one.
        Order &order = _orders[entity];
        order.entity = entity;
        order.address = text(request, QStringLiteral("Address"));
        const double quantity = number(text(request, QStringLiteral("Qty")));
        order.lines.append(_line(*article, int(order.lines.size()) + 1, quantity > 0 ? quantity : 1));
        // A separate record of what was asked for, with the quantity as the client wrote it; it
        // stays when the order is closed.
        _orderLines.append({entity, article->reference, text(request, QStringLiteral("Qty"))});
        return BackOfficeReply::mobResult(QStringLiteral("<r><Resultado>OK</Resultado></r>"));
    }));
    office.answerWith(QStringLiteral("CloseRequest"), session([this](const BackOfficeRequest &request) {
        const QString entity = text(request, QStringLiteral("Entity"));
        const auto order = _orders.constFind(entity);
        // An order is removed once it is closed, so closing it a second time ends here and issues
        // no second document.
        if (order == _orders.cend() || order->lines.isEmpty())
            return rows({{{"Resultado", "Sem linhas na encomenda."}}});
        // The order is dressed up as a ticket with a number of its own, which lets it pass through
        // the same issuing code as a sale. It belongs to no table, so Mesa stays empty.
        BackOfficeModel::Ticket source;
        source.talao = _nextTalao();
        source.lines = order->lines;
        for (auto &line : source.lines)
            for (const auto &customer : customers())
                if (customer.code == entity) {
                    // _issue takes the customer from the lines, so the tax id and the name have to
                    // be set before the call. Without them the document would go to the general
                    // consumer.
                    line.extra.insert(QStringLiteral("Contribuinte"), customer.taxId);
                    line.extra.insert(QStringLiteral("Nome"), customer.name);
                }
        const auto &document = _issue(source, QStringLiteral("FT"), QStringLiteral("A"), source.lines, source.talao);
        // The lines were copied into source above, and the order's iterator is not used after this
        // point, as the removal makes it invalid.
        _orders.remove(entity);
        ++_ordersClosed;
        return rows({{{"Tipo_Documento", document.tipo},
                      {"Documento", document.tipo + u' ' + document.serie + u'/' + document.numero},
                      {"Total", document.fields.value(QStringLiteral("Valor_Total"))}}});
    }));

    // Stock counts and goods entrances.
    office.answerWith(QStringLiteral("SaveStock"), session([this](const BackOfficeRequest &request) {
        // The article is checked first, so only counts for known articles are recorded.
        if (!articleOf(text(request, QStringLiteral("Product"))))
            return BackOfficeReply::mobResult(QStringLiteral("<Resultado>Artigo desconhecido</Resultado>"));
        _stockLines.append({request.query.value_or(QString()), text(request, QStringLiteral("Product")),
                            text(request, QStringLiteral("Qty")), text(request, QStringLiteral("Entity"))});
        return BackOfficeReply::mobResult(QStringLiteral("<Resultado>OK</Resultado>"));
    }));

    // The document by e-mail: the company's mail settings and the document's XML; the addresses known for a tax id.
    office.answerWith(QStringLiteral("ReadDocumentEmailPayload"),
                      session([this](const BackOfficeRequest &request) { return _emailPayload(request); }));
    office.answerWith(QStringLiteral("POS.Email.Candidates"), session([](const BackOfficeRequest &request) {
        // The test for an empty tax id keeps a request without one from receiving the address of
        // the customer who has none.
        QList<Pairs> list;
        for (const auto &customer : customers())
            if (!customer.taxId.isEmpty() && customer.taxId == text(request, QStringLiteral("VatNumber")))
                list.append({{"Email", customer.email}});
        return rows(list);
    }));
}

bool DemoBackOffice::_knownSession(const BackOfficeRequest &request) const
{
    // A session is known if a login added its token; an empty one was never added and so is
    // refused.
    return _sessions.contains(request.session.trimmed());
}

// Both outcomes travel in a normal AccessResponse: a failed login carries an Erro element in place
// of the session, not a fault.
BackOfficeReply DemoBackOffice::_access(const BackOfficeRequest &request)
{
    const QString name = text(request, QStringLiteral("Username"));
    // The password is taken untrimmed and compared exactly, while the user name may differ in case
    // and have spaces around it.
    const QString secret = request.value(QStringLiteral("Password")).value_or(QString());
    QString inner;
    if (name.compare(QString::fromLatin1(user), Qt::CaseInsensitive) != 0 || secret != QString::fromLatin1(password)) {
        inner = QStringLiteral("<Erro>Utilizador ou palavra-passe errados.</Erro>");
    } else {
        // The random number is written as 16 hexadecimal digits, with zeros in front where needed,
        // so every token has the same length. A new login adds its token and leaves earlier ones
        // valid, so several clients can work at once.
        const QString token = QStringLiteral("DEMO%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QChar(u'0'));
        _sessions << token;
        inner = QStringLiteral("<UserID>1</UserID><Sessao>%1</Sessao><Empresa>1</Empresa><Utilizador>Demo</Utilizador>"
                               "<Nivel>1</Nivel><Pais>PT</Pais><Codigo_Lingua>pt</Codigo_Lingua><Lingua>Português</Lingua>"
                               "<Descricao>%2</Descricao><Cabecalho>%2 - NIF %3</Cabecalho><Caminho>%4</Caminho>"
                               "<Stock>01</Stock>")
                    .arg(token, BackOffice::escape(companyName), companyTaxId, _office.url(imageFolder).toString());
    }
    return BackOfficeReply::text(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                                                "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                                                "<AccessResponse><AccessResult>%1</AccessResult></AccessResponse>"
                                                "</soap:Body></soap:Envelope>")
                                     .arg(inner));
}

// Answers what no named job took. A GET gets its picture or a 404; any other method gets a SOAP
// fault that names the action or, if there is none, the operation.
BackOfficeReply DemoBackOffice::_image(const BackOfficeRequest &request) const
{
    // Only the part before the question mark is compared, so a query added to the address does not
    // hide the picture.
    const QString path = QString::fromUtf8(request.target).section(u'?', 0, 0);
    if (request.method == "GET" && _images.contains(path)) {
        BackOfficeReply reply;
        reply.body = _images.value(path);
        return reply.withContentType("image/png", {});
    }
    if (request.method == "GET")
        return BackOfficeReply::text(QStringLiteral("not found")).withStatus(404);
    return BackOfficeReply::fault(QStringLiteral("A demonstração não conhece %1.")
                                      .arg(request.action.isEmpty() ? request.operation : request.action));
}

// Tickets, partial documents, previews and orders all draw from this one counter. Since documents
// and tickets are joined by this number, it must not be given out twice.
QString DemoBackOffice::_nextTalao()
{
    return QString::number(_nextTicket++);
}

// Makes the line used by tickets, entries and orders alike. The price includes tax, so the net
// amount is worked out backwards from the total.
BackOfficeModel::Line DemoBackOffice::_line(const Article &article, int number, double quantity) const
{
    // One C1 at 0.80 with 23 percent: net is 0.80 / 1.23 = 0.6504, stored as "0,65", and the tax
    // is the remaining 0.1496, stored as "0,15". Taking the tax as the difference keeps the two
    // parts adding up to the total.
    const double total = article.price * quantity;
    const double net = total / (1 + article.taxRate / 100.0);
    BackOfficeModel::Line line{QString::number(number), article.reference, article.description,
                               QString::number(quantity, 'g', 6), money(article.price), {}};
    // These keys are read again when a document is issued, discounted, summed by rate or reported;
    // a missing one would count as 0 there without any error.
    line.extra.insert(QStringLiteral("Numero_Linha_Documento"), QString::number(number));
    line.extra.insert(QStringLiteral("Valor_Linha_Total"), money(total));
    line.extra.insert(QStringLiteral("Valor_Linha"), money(net));
    line.extra.insert(QStringLiteral("Valor_Imposto"), money(total - net));
    line.extra.insert(QStringLiteral("Percentagem_Imposto"), QString::number(article.taxRate));
    return line;
}

// One job with three readings, chosen by the version: an issued document, the history, or open
// tickets. What is not found gives an empty set of rows and no error status.
BackOfficeReply DemoBackOffice::_ticketRead(const BackOfficeRequest &request)
{
    const QString query = request.query.value_or(QString()).trimmed();
    const QString version = request.version.value_or(QString());
    QList<Pairs> list;
    if (version == u"2.0") {
        // The issued document: its header with the fiscal fields, then its lines.
        if (const auto *document = _documentOf(query))
            list = _documentRows(*document);
        return getRows(list, version);
    }
    if (version == u"0.2") {
        // The history: the latest 50 documents, newest first.
        const auto &documents = _office.model.documents;
        for (qsizetype i = documents.size() - 1; i >= 0 && list.size() < 50; --i) {
            const auto &document = documents.at(i);
            list.append({{"Talao", document.talao},
                         {"Tipo_Documento", document.tipo},
                         {"Serie", document.serie},
                         {"Numero_Documento", document.numero},
                         {"Data", document.fields.value(QStringLiteral("Data"))},
                         {"Valor_Total", document.fields.value(QStringLiteral("Valor_Total"))},
                         {"Mesa", document.fields.value(QStringLiteral("Mesa"))},
                         {"Nome", document.fields.value(QStringLiteral("Nome"))},
                         {"Contribuinte", document.fields.value(QStringLiteral("Contribuinte"))},
                         {"uNike", document.fields.value(QStringLiteral("uNike"))}});
        }
        // The history goes out without the version mark that the other two readings carry.
        return rows(list);
    }
    const auto ticketRow = [](const BackOfficeModel::Ticket &ticket) {
        double total = 0;
        for (const auto &line : ticket.lines)
            total += number(line.extra.value(QStringLiteral("Valor_Linha_Total")));
        return Pairs{{"Mesa", ticket.mesa},
                     {"Talao", ticket.talao},
                     {"Tipo_Documento", documentType},
                     {"Data_Talao", now()},
                     {"Total", money(total)}};
    };
    // The form of the query decides here: "%" lists the open tickets that have lines, "-5" gives
    // the head of the ticket open on table 5, and a plain ticket number gives that ticket's lines.
    if (query == u"%") {
        for (const auto &ticket : _office.model.tickets)
            if (!ticket.closed && !ticket.lines.isEmpty())
                list.append(ticketRow(ticket));
    } else if (query.startsWith(u'-')) {
        if (const auto *ticket = _office.model.openTicketOf(query.mid(1)))
            list.append(ticketRow(*ticket));
    } else if (const auto *ticket = _office.model.ticket(query)) {
        list = lineRows(*ticket);
    }
    return getRows(list, version);
}

BackOfficeReply DemoBackOffice::_insert(const BackOfficeRequest &request)
{
    const QString mesa = text(request, QStringLiteral("Table"));
    const QString command = text(request, QStringLiteral("Command"));
    const QString reference = text(request, QStringLiteral("Reference"));
    auto *ticket = _office.model.openTicketOf(mesa);
    if (command == u"I") {
        const Article *article = articleOf(reference);
        // Tested before a ticket is opened, so an unknown article does not leave an empty ticket
        // on a free table.
        if (!article)
            return BackOfficeReply::mobResult(QStringLiteral("<Status>Artigo %1 desconhecido.</Status>")
                                                  .arg(BackOffice::escape(reference)));
        if (!ticket) {
            // The pointer leads into the model's list of tickets, so it must not be kept past the
            // next ticket that is added.
            ticket = &_office.model.openTicket(mesa);
            ticket->talao = _nextTalao();
        }
        int highest = 0;
        for (const auto &line : ticket->lines)
            highest = std::max(highest, line.numeroLinha.toInt());
        const double quantity = number(text(request, QStringLiteral("Quantity")));
        ticket->lines.append(_line(*article, highest + 1, quantity > 0 ? quantity : 1));
    } else if (command == u"E" && ticket) {
        // Searching from the end takes off the line added last for that article; one request
        // removes one line, whatever its quantity.
        for (qsizetype i = ticket->lines.size() - 1; i >= 0; --i)
            if (ticket->lines[i].referencia.compare(reference, Qt::CaseInsensitive) == 0) {
                ticket->lines.removeAt(i);
                break;
            }
    } else if (command == u"R" && ticket) {
        // The ticket stays open and keeps its number for the next line, but the list of open
        // tickets leaves it out while it is empty.
        ticket->lines.clear();
    }
    return ok();
}

// The temporary entry of an entry-only terminal: read, changed a line at a time, and committed onto the table's
// ticket; every reply confirms the request it answers.
BackOfficeReply DemoBackOffice::_entry(const BackOfficeRequest &request)
{
    const QString operation = request.query.value_or(QString()).trimmed();
    const QString table = text(request, QStringLiteral("Table"));
    const QString command = text(request, QStringLiteral("Command"));
    // The subscript creates an empty entry for a table seen for the first time, so a plain reading
    // needs no special case. The reference is used to the end of the method, and nothing in
    // between may add to or remove from _entries.
    QList<BackOfficeModel::Line> &entry = _entries[table];
    if (operation == u"Insert" && command == u"I") {
        const Article *article = articleOf(text(request, QStringLiteral("Reference")));
        if (!article)
            return BackOfficeReply::mobResult(QStringLiteral("<PosEntry><Status>Artigo desconhecido.</Status></PosEntry>"));
        const double quantity = number(text(request, QStringLiteral("Quantity")));
        entry.append(_line(*article, int(entry.size()) + 1, quantity > 0 ? quantity : 1));
    } else if (operation == u"Insert" && command == u"E") {
        const QString reference = text(request, QStringLiteral("Reference"));
        for (qsizetype i = entry.size() - 1; i >= 0; --i)
            if (entry[i].referencia.compare(reference, Qt::CaseInsensitive) == 0) {
                entry.removeAt(i);
                break;
            }
    } else if (operation == u"Insert" && command == u"R") {
        entry.clear();
    }
    // Copied before the commit empties the entry, so the reply to a commit still shows the lines
    // that were committed, under the numbers they had in the entry.
    const QList<BackOfficeModel::Line> confirmed = entry;
    // Committing an empty entry opens no ticket and is confirmed with no lines.
    if (operation == u"Commit" && !entry.isEmpty()) {
        auto *ticket = _office.model.openTicketOf(table);
        if (!ticket) {
            ticket = &_office.model.openTicket(table);
            ticket->talao = _nextTalao();
        }
        // Each line is a copy that gets a number following those on the ticket: with two lines
        // there already, the first one committed becomes 3.
        for (auto line : std::as_const(entry)) {
            line.numeroLinha = QString::number(ticket->lines.size() + 1);
            ticket->lines.append(line);
        }
        entry.clear();
    }
    QString body;
    for (const auto &line : confirmed) {
        body += QStringLiteral("<Line><Numero_Linha>%1</Numero_Linha><Referencia>%2</Referencia><Descricao>%3</Descricao>"
                               "<Quantidade>%4</Quantidade><Valor>%5</Valor>")
                    .arg(line.numeroLinha, line.referencia, BackOffice::escape(line.descricao), line.quantidade,
                         line.valor);
        // Here the keys of the extra values become tags directly, without escaping, so they have
        // to be plain element names.
        for (auto it = line.extra.begin(); it != line.extra.end(); ++it)
            body += QStringLiteral("<%1>%2</%1>").arg(it.key(), BackOffice::escape(it.value()));
        body += QStringLiteral("</Line>");
    }
    // All four values go in by one arg call; chained calls would treat a percent sign and digit in
    // a description as a placeholder.
    return BackOfficeReply::mobResult(
        QStringLiteral("<PosEntry><Entry_Contract>1</Entry_Contract><Status>OK</Status><ComId>%1</ComId>"
                       "<Entry_Operation>%2</Entry_Operation><Table>%3</Table><Lines>%4</Lines></PosEntry>")
            .arg(BackOffice::escape(request.comId), BackOffice::escape(operation), BackOffice::escape(table), body));
}

// Turns lines into a numbered document, stores it in the model and returns a reference to the
// stored one, valid until the next document is added. The source gives the table and the data of
// the ticket; the lines are passed separately because a partial close bills only some of them.
BackOfficeModel::Document &DemoBackOffice::_issue(const BackOfficeModel::Ticket &source, QString type, QString serie,
                                                  const QList<BackOfficeModel::Line> &lines, const QString &talao)
{
    // Normalised before counting, so "ft" and "FT " share one sequence; an empty type or series
    // takes the default.
    type = type.trimmed().toUpper();
    if (type.isEmpty())
        type = documentType;
    serie = serie.trimmed().isEmpty() ? QStringLiteral("A") : serie.trimmed().toUpper();
    // Each pair of type and series counts by itself from 1: "FS A" and "FT A" both have a number
    // 1. The counter moves on with every call, so callers do their checks before they come here.
    const int numero = ++_nextNumber[type + u' ' + serie];
    double total = 0;
    double tax = 0;
    for (const auto &line : lines) {
        // The sums add the rounded amounts stored on the lines, so the document agrees with the
        // lines printed on it. The net amount is then the difference of the two.
        total += number(line.extra.value(QStringLiteral("Valor_Linha_Total")));
        tax += number(line.extra.value(QStringLiteral("Valor_Imposto")));
    }
    // Taken once, so the date in the QR text and the date field cannot fall on different days
    // around midnight.
    const QDateTime issuedAt = QDateTime::currentDateTime();
    BackOfficeModel::Document document{type, serie, QString::number(numero), talao, {}};
    const QString reference = QStringLiteral("%1 %2/%3").arg(type, serie).arg(numero);
    const QString atcud = QStringLiteral("DEMO%1-%2").arg(type).arg(numero);
    QString customerVat = consumerTaxId;
    QString customerName;
    // The first line speaks for the whole document, because the jobs that set a customer write it
    // on all lines.
    if (!lines.isEmpty()) {
        const QString vat = lines.first().extra.value(QStringLiteral("Contribuinte")).trimmed();
        if (!vat.isEmpty())
            customerVat = vat;
        customerName = lines.first().extra.value(QStringLiteral("Nome")).trimmed();
    }
    // Padded to two digits, so number 7 gives "Dm07Xq"; its first four characters, "Dm07", appear
    // both in the QR text and in the certification text.
    const QString hash = QStringLiteral("Dm%1Xq").arg(numero, 2, 10, QChar(u'0'));
    // The fiscal QR payload as the tax authority lays it out: issuer, customer, country, type, status, date,
    // document, ATCUD, the tax space with its bases and amounts, the tax total, the gross total, the hash's
    // characters and the certificate.
    const QString qr = QStringLiteral("A:%1*B:%2*C:PT*D:%3*E:N*F:%4*G:%5*H:%6*I1:PT*I7:%7*I8:%8*N:%8*O:%9*Q:%10*R:0000")
                           .arg(companyTaxId, customerVat, type, issuedAt.toString(QStringLiteral("yyyyMMdd")), reference,
                                atcud, QString::number(total - tax, 'f', 2), QString::number(tax, 'f', 2),
                                QString::number(total, 'f', 2))
                           .arg(hash.left(4));
    auto &fields = document.fields;
    fields.insert(QStringLiteral("Mesa"), source.mesa);
    fields.insert(QStringLiteral("Data"), issuedAt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    fields.insert(QStringLiteral("ATCUD"), atcud);
    fields.insert(QStringLiteral("QRCode"), qr);
    fields.insert(QStringLiteral("Hash"), hash);
    fields.insert(QStringLiteral("uNike"), reference);
    fields.insert(QStringLiteral("Documento_Id"), talao);
    fields.insert(QStringLiteral("Empresa_Nome"), companyName);
    fields.insert(QStringLiteral("Morada_Empresa"), companyAddress);
    fields.insert(QStringLiteral("NIF_Empresa"), companyTaxId);
    fields.insert(QStringLiteral("Telefone_Empresa"), companyPhone);
    fields.insert(QStringLiteral("Cabecalho"), companyName);
    fields.insert(QStringLiteral("Contribuinte"), customerVat);
    fields.insert(QStringLiteral("Nome"), customerName);
    fields.insert(QStringLiteral("Valor_Liquido"), money(total - tax));
    fields.insert(QStringLiteral("Valor_Imposto"), money(tax));
    fields.insert(QStringLiteral("Valor_Desconto"), money(0));
    fields.insert(QStringLiteral("Valor_Total"), money(total));
    fields.insert(QStringLiteral("Texto_Certificacao"), QStringLiteral("%1-Processado por programa certificado n.º 0000/AT (demonstração)").arg(hash.left(4)));
    _office.model.documents.append(document);
    // A full close finds its ticket here and adds nothing. A partial close or an order comes with
    // a new number, so its lines are stored as a closed ticket; without it the document's lines,
    // tax summary and reports by article would have nothing to read.
    if (!_office.model.ticket(talao)) {
        BackOfficeModel::Ticket issued = source;
        issued.talao = talao;
        issued.lines = lines;
        issued.closed = true;
        _office.model.tickets.append(issued);
    }
    return _office.model.documents.last();
}

// Gives the document with this ticket number, or null. The pointer leads into the list, so use it
// before another document is added.
const BackOfficeModel::Document *DemoBackOffice::_documentOf(const QString &talao) const
{
    for (const auto &document : _office.model.documents)
        if (document.talao == talao)
            return &document;
    return nullptr;
}

QList<QList<QPair<QString, QString>>> DemoBackOffice::_documentRows(const BackOfficeModel::Document &document) const
{
    // The first row is the header and the rest are lines, so a client can rely on the order. All
    // fields stored by _issue follow the four fixed ones and need no list here.
    Pairs header{{"Talao", document.talao},
                 {"Tipo_Documento", document.tipo},
                 {"Serie", document.serie},
                 {"Numero_Documento", document.numero}};
    for (auto it = document.fields.begin(); it != document.fields.end(); ++it)
        header.append({it.key(), it.value()});
    QList<Pairs> list{header};
    // The lines are not kept in the document but read from the ticket with the same number, which
    // is why a closed ticket stays in the model.
    if (const auto *ticket = _office.model.ticket(document.talao))
        for (const auto &line : ticket->lines)
            list.append({{"Numero_Linha", line.numeroLinha},
                         {"Numero_Linha_Documento", line.extra.value(QStringLiteral("Numero_Linha_Documento"))},
                         {"Referencia", line.referencia},
                         {"Descricao", line.descricao},
                         {"Quantidade", line.quantidade},
                         {"Preco_Venda", line.valor},
                         {"Valor_Linha_Total", line.extra.value(QStringLiteral("Valor_Linha_Total"))},
                         {"Taxa_Imposto", line.extra.value(QStringLiteral("Percentagem_Imposto"))}});
    return list;
}

// Closes a whole ticket into a document under the ticket's own number. An unknown, closed or empty
// ticket is refused, so repeating the request issues nothing twice.
BackOfficeReply DemoBackOffice::_close(const BackOfficeRequest &request)
{
    const QString talao = request.query.value_or(QString()).trimmed();
    auto *ticket = _office.model.ticket(talao);
    if (!ticket || ticket->closed || ticket->lines.isEmpty())
        return BackOfficeReply::mobResult(QStringLiteral("<Status>ERRO_TALAO</Status>"));
    // Copied while the ticket is still open, so the preview copy made below starts out open as
    // well.
    const BackOfficeModel::Ticket source = *ticket;
    ticket->closed = true;
    _issue(source, text(request, QStringLiteral("Doc_Type")), text(request, QStringLiteral("Serie")), source.lines, talao);
    if (text(request, QStringLiteral("Payment_Type")) == u"CC") {
        // A table preview: a copy of the ticket opens on the table under a new number.
        BackOfficeModel::Ticket copy = source;
        copy.talao = _nextTalao();
        // The copy is a new account for the table, so payments noted on the first ticket do not
        // count for it.
        copy.payments.clear();
        _office.model.tickets.append(copy);
    }
    return BackOfficeReply::mobResult(QStringLiteral("<Status>OK</Status><Talao>%1</Talao>").arg(talao));
}

// Bills the chosen lines as a document with a new number, while the ticket stays open under its
// old number with the rest, even if no line is left.
BackOfficeReply DemoBackOffice::_partialClose(const BackOfficeRequest &request)
{
    const QString talao = request.query.value_or(QString()).trimmed();
    auto *ticket = _office.model.ticket(talao);
    if (!ticket || ticket->closed)
        return BackOfficeReply::mobResult(QStringLiteral("<Status>ERRO_TALAO</Status>"));
    const QStringList chosen = request.values(QStringLiteral("Numero_Linha"));
    QList<BackOfficeModel::Line> closed;
    for (qsizetype i = ticket->lines.size() - 1; i >= 0; --i)
        if (chosen.contains(ticket->lines[i].numeroLinha))
            closed.prepend(ticket->lines.takeAt(i));
    // Nothing has been taken off the ticket at this point and no number has been used, so a
    // request with unknown lines leaves everything as it was.
    if (closed.isEmpty())
        return BackOfficeReply::mobResult(QStringLiteral("<Status>SEM_LINHAS</Status>"));
    // A copy, because _issue adds a ticket to the list and may move the one the pointer leads to.
    const BackOfficeModel::Ticket source = *ticket;
    const auto &document = _issue(source, text(request, QStringLiteral("Doc_Type")), text(request, QStringLiteral("Serie")),
                                  closed, _nextTalao());
    return BackOfficeReply::mobResult(QStringLiteral("<Ack><Status>OK</Status><ComId>%1</ComId><Talao_Emitido>%2"
                                                     "</Talao_Emitido><Talao_Restante>%3</Talao_Restante></Ack>")
                                          .arg(BackOffice::escape(request.comId), document.talao, talao));
}

// The tax summary of a document (or of an open ticket): one row a rate.
BackOfficeReply DemoBackOffice::_taxSummary(const BackOfficeRequest &request) const
{
    // The map sorts by rate, so the rows come out in the order 6, 13, 23, and a rate seen for the
    // first time starts at zero.
    std::map<int, std::pair<double, double>> byRate; // rate: base, tax
    if (const auto *ticket = _office.model.ticket(request.query.value_or(QString()).trimmed()))
        for (const auto &line : ticket->lines) {
            // The binding refers to the pair in the map, so the additions stay there. One C1 and
            // one C2 at 23 percent give 0,65 + 1,14 = 1,79 as base and 0,15 + 0,26 = 0,41 as tax.
            auto &[base, tax] = byRate[line.extra.value(QStringLiteral("Percentagem_Imposto")).toInt()];
            base += number(line.extra.value(QStringLiteral("Valor_Linha")));
            tax += number(line.extra.value(QStringLiteral("Valor_Imposto")));
        }
    QList<Pairs> list;
    for (const auto &[rate, amounts] : byRate)
        list.append({{"Imposto", "IVA"},
                     {"Incidencia", money(amounts.first)},
                     {"Taxa", QString::number(rate)},
                     {"Valor", money(amounts.second)},
                     {"Tipo_Documento", "IVA"}});
    return rows(list);
}

// The reports of the day: 1 by document type, 2 by tender, 3 by family, 4 by article.
BackOfficeReply DemoBackOffice::_report(const BackOfficeRequest &request) const
{
    const QString id = request.query.value_or(QString()).trimmed();
    QMap<QString, double> totals;
    QMap<QString, double> quantities;
    for (const auto &document : _office.model.documents) {
        const auto *ticket = _office.model.ticket(document.talao);
        if (id == u"2") {
            // A document without noted payments counts as paid in cash with its full total, so the
            // tenders still cover every sale. A payment without a method is listed under its type.
            if (ticket && !ticket->payments.isEmpty()) {
                for (const auto &payment : ticket->payments)
                    totals[payment.method.isEmpty() ? payment.type : payment.method] += number(payment.amount);
            } else {
                totals[QStringLiteral("Numerário")] += number(document.fields.value(QStringLiteral("Valor_Total")));
            }
        } else if ((id == u"3" || id == u"4") && ticket) {
            for (const auto &line : ticket->lines) {
                const Article *article = articleOf(line.referencia);
                // An article no longer in the list still counts, under "Outros" in the report by
                // family; the report by article uses the line's own description and needs no
                // look-up.
                const QString key = id == u"3" ? (article ? article->family : QStringLiteral("Outros")) : line.descricao;
                totals[key] += number(line.extra.value(QStringLiteral("Valor_Linha_Total")));
                quantities[key] += number(line.quantidade);
            }
        } else {
            totals[document.tipo] += number(document.fields.value(QStringLiteral("Valor_Total")));
        }
    }
    QList<Pairs> list;
    // QMap keeps its keys sorted, so the rows come in the order of their names, not of their
    // amounts.
    for (auto it = totals.cbegin(); it != totals.cend(); ++it) {
        if (id == u"2")
            list.append({{"Descricao_Tipo_Pagamento", it.key()}, {"Total", money(it.value())}});
        else if (id == u"3")
            list.append({{"Familia", it.key()}, {"Total", money(it.value())}});
        else if (id == u"4")
            list.append({{"Qtd", QString::number(quantities.value(it.key()), 'g', 6)},
                         {"Descricao_Artigo", it.key()},
                         {"Total", money(it.value())}});
        else
            list.append({{"Tipo_Documento", it.key()}, {"Total", money(it.value())}});
    }
    return rows(list);
}

// Gives the client all it needs to send the mail itself: the mail settings passed to the
// constructor and a short XML of the document. An unknown document gives a single row with Erro
// and no settings.
BackOfficeReply DemoBackOffice::_emailPayload(const BackOfficeRequest &request) const
{
    const QString id = text(request, QStringLiteral("Document"));
    const auto *document = _documentOf(id);
    if (!document)
        return rows({{{"Erro", "Documento desconhecido."}}});
    // The same form as the reference made when the document was issued, for example "FS A/1".
    const QString label = document->tipo + u' ' + document->serie + u'/' + document->numero;
    const QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Invoice><InvoiceNo>%1</InvoiceNo>"
                                       "<ATCUD>%2</ATCUD><CustomerTaxID>%3</CustomerTaxID><GrossTotal>%4</GrossTotal>"
                                       "</Invoice>")
                            .arg(label, document->fields.value(QStringLiteral("ATCUD")),
                                 document->fields.value(QStringLiteral("Contribuinte")),
                                 document->fields.value(QStringLiteral("Valor_Total")));
    return rows({{{"SmtpHost", _mail.host},
                  {"SmtpPort", QString::number(_mail.port)},
                  {"SmtpUser", _mail.user},
                  {"SmtpPassword", _mail.password},
                  {"FromEmail", "faturas@cafe-central.example.com"},
                  {"SmtpSecure", "0"},
                  {"SmtpSecurity", "TLS"},
                  {"DocumentXml", xml},
                  {"DocumentType", document->tipo},
                  {"DocumentSeries", document->serie},
                  {"DocumentNumber", document->numero},
                  {"DocumentLabel", label},
                  {"CompanyName", companyName}}});
}
