#pragma once

// The demo back-office: a small café and grocery on loopback that answers the program's SOAP for every front, so
// that a newcomer can try a whole day without the company's server. It is the tests' scripted back-office
// (BackOffice) with handlers that keep a shop's state for as long as it runs: the operators' login, the
// terminal's configuration, the layout and catalogue with their images, the tables and their tickets line by line,
// the temporary entries of entry-only terminals, tenders, the full and partial close with the document it issues
// (ATCUD, QR payload, tax summary), the history, the reports, the customers, the seller's orders, the stock counts
// and entrances, and the mail settings with which documents are e-mailed.
//
//   BackOffice office;
//   DemoBackOffice shop(office, {.host = "127.0.0.1", .port = mail.port()});
//   ... point the terminal at office.endpoint("/pos"); log in as DemoBackOffice::user / DemoBackOffice::password ...

#include "back_office.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class DemoBackOffice
{
public:
    // The operator of the demo. Not the built-in demo access of the login, which goes to the company's demo server.
    static constexpr auto user = "demo";
    static constexpr auto password = "demo";

    // Where issued documents are e-mailed through: the demo's own mail server.
    struct Mail
    {
        QString host = QStringLiteral("127.0.0.1");
        quint16 port = 0;
        QString user;
        QString password;
    };

    struct Article
    {
        QString reference;
        QString description;
        QString family;
        double price = 0;   // with tax
        int taxRate = 23;   // percent
        QString unit = QStringLiteral("Un");
        QString barcode;
    };

    struct Customer
    {
        QString code;
        QString name;
        QString taxId;
        QString email;
        QString address;
    };

    DemoBackOffice(BackOffice &office, Mail mail);

    // The shop's articles, customers and suppliers.
    static const QList<Article> &articles();
    static const QList<Customer> &customers();
    static const QList<Customer> &suppliers();

    // The sessions given by the login so far; a request with another session is answered as an expired session.
    const QStringList &sessions() const { return _sessions; }
    // The stock lines received, in order: mode ("Stock" or "Entrance"), product, quantity.
    const QList<QStringList> &stockLines() const { return _stockLines; }
    // The order lines of the seller received, in order: customer, product, quantity, and the orders closed.
    const QList<QStringList> &orderLines() const { return _orderLines; }
    int ordersClosed() const { return _ordersClosed; }

    static QString money(double value);
    static double number(QString text);

private:
    struct Order
    {
        QString entity;
        QString address;
        QList<BackOfficeModel::Line> lines;
    };

    void _install();
    BackOfficeReply _access(const BackOfficeRequest &request);
    bool _knownSession(const BackOfficeRequest &request) const;
    BackOfficeReply _ticketRead(const BackOfficeRequest &request);
    BackOfficeReply _insert(const BackOfficeRequest &request);
    BackOfficeReply _entry(const BackOfficeRequest &request);
    BackOfficeReply _close(const BackOfficeRequest &request);
    BackOfficeReply _partialClose(const BackOfficeRequest &request);
    BackOfficeReply _taxSummary(const BackOfficeRequest &request) const;
    BackOfficeReply _report(const BackOfficeRequest &request) const;
    BackOfficeReply _emailPayload(const BackOfficeRequest &request) const;
    BackOfficeReply _image(const BackOfficeRequest &request) const;

    BackOfficeModel::Line _line(const Article &article, int number, double quantity) const;
    BackOfficeModel::Document &_issue(const BackOfficeModel::Ticket &source, QString type, QString serie,
                                      const QList<BackOfficeModel::Line> &lines, const QString &talao);
    const BackOfficeModel::Document *_documentOf(const QString &talao) const;
    QList<QList<QPair<QString, QString>>> _documentRows(const BackOfficeModel::Document &document) const;
    QString _nextTalao();

    BackOffice &_office;
    Mail _mail;
    QStringList _sessions;
    QHash<QString, QList<BackOfficeModel::Line>> _entries; // the temporary entry of each table
    QHash<QString, Order> _orders;                         // the open order of each customer
    QHash<QString, QByteArray> _images;                    // by path
    QList<QStringList> _stockLines;
    QList<QStringList> _orderLines;
    int _ordersClosed = 0;
    int _nextTicket = 1001;
    QHash<QString, int> _nextNumber; // by document type and series
};
