/*
 * Builds the map service's links for an address and shows the embedded one inside a small HTML
 * page in a web view. Both links go through one encoder, and the embed link is then wrapped in a
 * frame and handed to the view. The widget switches between a hint label and that view, and
 * rebuilds the view only when the address really changes.
 */
#include "classic_delivery_map.h"

#include "web_view.h"

#include <QLabel>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {
const QString mapsHost = QStringLiteral("www.google.com");
const QString frameTitle = QStringLiteral("Morada de entrega");

// Every character that is not unreserved is percent-encoded, "+", "&", "#" and quotes included, so that the
// service reads the address back exactly.
QUrl mapsUrl(const QString &path, const QList<QPair<QString, QString>> &query)
{
    QStringList items;
    // Names and values are encoded before they are joined, so "A & B" becomes "A%20%26%20B" and
    // its ampersand cannot start another query item.
    for (const auto &[name, value] : query)
        items << QString::fromLatin1(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value));
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(mapsHost);
    url.setPath(path);
    url.setQuery(items.join(u'&'), QUrl::StrictMode);
    return url;
}
} // namespace

QUrl deliveryMapEmbedUrl(const QString &address)
{
    return mapsUrl(QStringLiteral("/maps"), {{QStringLiteral("q"), address}, {QStringLiteral("output"), QStringLiteral("embed")}});
}

QUrl deliveryMapsSearchUrl(const QString &address)
{
    return mapsUrl(QStringLiteral("/maps/search/"), {{QStringLiteral("api"), QStringLiteral("1")}, {QStringLiteral("query"), address}});
}

QString deliveryMapHtml(const QString &address)
{
    // Escaping for HTML comes after URL encoding: the "&" that separates the query items becomes
    // "&amp;" inside the src attribute.
    const QString source = deliveryMapEmbedUrl(address).toString(QUrl::FullyEncoded).toHtmlEscaped();
    // Both markers are filled in a single pass, so a "%20" within the link is not mistaken for the
    // marker %2.
    return QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                          "</head>\n<body style=\"margin:0\">\n"
                          "<iframe title=\"%1\" style=\"border:0;display:block;width:100%;height:100vh\" src=\"%2\">"
                          "</iframe>\n</body>\n</html>\n")
        .arg(frameTitle.toHtmlEscaped(), source);
}

std::unique_ptr<WebView> deliveryMap(const QString &address)
{
    auto view = WebView::create({});
    view->setHtml(deliveryMapHtml(address), deliveryMapBase);
    return view;
}

ClassicDeliveryMap::ClassicDeliveryMap(QWidget *parent) : QWidget(parent), _hint(new QLabel)
{
    setObjectName(QStringLiteral("delivery-map"));
    // A plain QWidget subclass needs this attribute to paint a background given by a style sheet.
    setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    _hint->setObjectName(QStringLiteral("delivery-map-hint"));
    _hint->setTextFormat(Qt::PlainText);
    _hint->setTextFormat(Qt::PlainText);
    _hint->setAlignment(Qt::AlignCenter);
    _hint->setWordWrap(true);
    layout->addWidget(_hint);
}

// Defined here because destroying the unique_ptr needs the complete WebView type, which the header
// only declares.
ClassicDeliveryMap::~ClassicDeliveryMap() = default;

void ClassicDeliveryMap::setHint(const QString &hint)
{
    _hint->setText(hint);
}

void ClassicDeliveryMap::setAddress(const QString &address)
{
    // Redraws pass the same address again and again; returning here keeps the loaded page from
    // being built anew.
    if (address == _address)
        return;
    _address = address;
    // The old view goes first, so an empty address leaves just the hint and a new one never shares
    // the layout with its predecessor.
    _view.reset();
    _hint->setVisible(address.isEmpty());
    if (address.isEmpty())
        return;
    _view = deliveryMap(address);
    layout()->addWidget(_view->widget());
    _view->widget()->show();
}
