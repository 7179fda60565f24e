#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>

class QLabel;
class WebView;

// The maps service's page that shows `address` embedded in a frame, and its search page in the browser. The
// address is percent-encoded as a query value.
QUrl deliveryMapEmbedUrl(const QString &address);
QUrl deliveryMapsSearchUrl(const QString &address);
// The page of the embedded map: one frame, titled "Morada de entrega", filling the view, on the embed page of
// `address` (its address HTML-escaped in the page).
QString deliveryMapHtml(const QString &address);
// Where the map page is loaded from.
inline const QUrl deliveryMapBase{QStringLiteral("https://pos.veltaro.pt/delivery/")};

// The embedded web view that shows `address` on the map.
std::unique_ptr<WebView> deliveryMap(const QString &address);

// The map of the delivery page: a white panel with a hint while there is no address, else the map of the address.
// A new address builds a new web view.
class ClassicDeliveryMap : public QWidget
{
    Q_OBJECT
public:
    explicit ClassicDeliveryMap(QWidget *parent = nullptr);
    ~ClassicDeliveryMap() override;

    QString address() const { return _address; }
    void setAddress(const QString &address);
    void setHint(const QString &hint);

private:
    QString _address;
    QLabel *_hint = nullptr;
    std::unique_ptr<WebView> _view;
};
