/*
 * Builds a map panel on which a position is picked, and reports the pick to a callback. The
 * panel's web view loads a page made from a template, with the start position, the map sources and
 * the view settings written into its text. A click or a finished marker drag in the page sends a
 * message to the registered handler, which checks it with addressPositionOf() before calling
 * `onPicked`. The sources are read while the page is built, so install() has to run before that.
 */
#include "address_location_picker.h"

#include "build_constants.h"
#include "leaflet_files.h"
#include "web_view.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QVBoxLayout>
#include <QWidget>

#include <charconv>
#include <cmath>

namespace {

// A finite number as JavaScript reads it back unchanged.
QString jsonNumber(double value)
{
    // to_chars writes the shortest text that reads back as the same double and ignores the locale,
    // so 38.7 gives "38.7" and never "38,7". It adds no closing zero, hence the length taken from
    // `end`. That shortest form stays well under 64 characters.
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return QString::fromLatin1(buffer, end - buffer);
}

// An address placed in the page's attributes and script strings: only our own constants go there, and only
// characters that cannot end a string or a tag are kept.
QString pageAddress(const QString &text)
{
    // Braces are kept for the {z}/{x}/{y} places of the tile address. Quotes, angle brackets, "&",
    // "?" and "=" are dropped, so an address that depends on a query does not survive this.
    static const QString allowed = QStringLiteral("-_./:{}@");
    QString out;
    for (const QChar c : text)
        if ((c.unicode() < 128 && c.isLetterOrNumber()) || allowed.contains(c))
            out += c;
    return out;
}

// The names between @ signs are filled in by addressLocationHtml(). Null coordinates open the
// world view, and so does exactly 0,0, while 0,5 still counts as a position. The starting marker
// is placed with `reported` false, so that opening the page is not taken for a pick. The first
// click on a map without a marker creates it; later clicks move it.
const char pageTemplate[] = R"(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1">
<link rel="stylesheet" href="@LIBRARY@leaflet.css" integrity="@CSS_DIGEST@" crossorigin="">
<style>
html, body { margin: 0; height: 100%; font: 14px sans-serif; }
#map { height: 100%; }
</style>
</head>
<body>
<div id="map"></div>
<script src="@LIBRARY@leaflet.js" integrity="@JS_DIGEST@" crossorigin=""></script>
<script>
(function () {
  var latitude = @LAT@;
  var longitude = @LON@;
  var token = "@TOKEN@";
  var hasPosition = latitude !== null && longitude !== null && !(latitude === 0 && longitude === 0);
  var map = L.map('map').setView(hasPosition ? [latitude, longitude] : [@WORLD_LAT@, @WORLD_LON@],
                                 hasPosition ? @POSITION_ZOOM@ : @WORLD_ZOOM@);
  L.tileLayer('@TILES@', {
    maxZoom: @MAX_ZOOM@,
    attribution: '&copy; <a href="https://www.openstreetmap.org/copyright">OpenStreetMap</a> contributors'
  }).addTo(map);
  var marker = null;
  function report() {
    var at = marker.getLatLng();
    var message = { kind: "@KIND@", token: token, lat: at.lat, lon: at.lng };
    if (window.veltaro && typeof window.veltaro.callHandler === 'function')
      window.veltaro.callHandler("@HANDLER@", message);
    else
      window.parent.postMessage(message, '*');
  }
  function select(point, reported) {
    if (marker === null) {
      marker = L.marker(point, { draggable: true }).addTo(map);
      marker.on('dragend', report);
    } else {
      marker.setLatLng(point);
    }
    if (reported)
      report();
  }
  if (hasPosition)
    select([latitude, longitude], false);
  map.on('click', function (event) { select(event.latlng, true); });
})();
</script>
</body>
</html>
)";

} // namespace

AddressMapSources AddressMapSources::standard()
{
    // Only %1 is filled here; the {z}, {x} and {y} places stay in the text for Leaflet to fill per
    // tile.
    return {QStringLiteral("https://%1/{z}/{x}/{y}.png").arg(QString::fromUtf8(BuildConstants::mapTileHost)),
            LeafletFiles::baseUrl()};
}

bool addressPositionValid(std::optional<double> latitude, std::optional<double> longitude)
{
    return latitude && longitude && std::isfinite(*latitude) && std::isfinite(*longitude) && std::fabs(*latitude) <= 90
        && std::fabs(*longitude) <= 180;
}

QString addressLocationHtml(std::optional<double> latitude, std::optional<double> longitude)
{
    return addressLocationHtml(latitude, longitude, AddressMapSources::current());
}

QString addressLocationHtml(std::optional<double> latitude, std::optional<double> longitude,
                            const AddressMapSources &sources)
{
    // The two coordinates stand or fall together: latitude 95 with longitude 10 writes null for
    // both, and the page opens on the world view.
    const bool valid = addressPositionValid(latitude, longitude);
    QString page = QString::fromUtf8(pageTemplate);
    const QList<std::pair<const char *, QString>> fills{
        {"@LIBRARY@", pageAddress(sources.libraryBase.toString())},
        {"@CSS_DIGEST@", QString::fromLatin1(LeafletFiles::cssIntegrity)},
        {"@JS_DIGEST@", QString::fromLatin1(LeafletFiles::scriptIntegrity)},
        {"@LAT@", valid ? jsonNumber(*latitude) : QStringLiteral("null")},
        {"@LON@", valid ? jsonNumber(*longitude) : QStringLiteral("null")},
        {"@TOKEN@", QString::fromLatin1(AddressLocationPicker::pageToken)},
        {"@WORLD_LAT@", jsonNumber(AddressLocationPicker::worldLatitude)},
        {"@WORLD_LON@", jsonNumber(AddressLocationPicker::worldLongitude)},
        {"@POSITION_ZOOM@", QString::number(AddressLocationPicker::positionZoom)},
        {"@WORLD_ZOOM@", QString::number(AddressLocationPicker::worldZoom)},
        {"@TILES@", pageAddress(sources.tileUrlTemplate)},
        {"@MAX_ZOOM@", QString::number(AddressLocationPicker::maximumZoom)},
        {"@KIND@", QString::fromLatin1(AddressLocationPicker::messageKind)},
        {"@HANDLER@", QString::fromLatin1(AddressLocationPicker::handlerName)},
    };
    // replace() fills every occurrence, which `@LIBRARY@` needs because it stands in the page
    // twice. The @ at both ends keeps the names apart: `@LAT@` does not match inside
    // `@WORLD_LAT@`.
    for (const auto &[mark, value] : fills)
        page.replace(QString::fromLatin1(mark), value);
    return page;
}

std::optional<AddressPosition> addressPositionOf(const QJsonArray &arguments)
{
    // Only the first argument is read, and it must be an object; further ones are ignored.
    if (arguments.isEmpty() || !arguments.first().isObject())
        return std::nullopt;
    const QJsonObject message = arguments.first().toObject();
    const QJsonValue lat = message.value(QStringLiteral("lat"));
    const QJsonValue lon = message.value(QStringLiteral("lon"));
    if (!lat.isDouble() || !lon.isDouble())
        return std::nullopt; // a text such as "38.7" is no number
    const double latitude = lat.toDouble();
    const double longitude = lon.toDouble();
    // Numbers from the page pass the same range check as the starting position, so a longitude of
    // 190 gives none and `onPicked` is not called.
    if (!addressPositionValid(latitude, longitude))
        return std::nullopt;
    return AddressPosition{latitude, longitude};
}

QWidget *AddressLocationPicker::build(QWidget *parent) const
{
    return addressLocationPicker(initialLatitude, initialLongitude, onPicked, parent);
}

QString addressPickerApplicationName()
{
    return QStringLiteral("Kestrix-Veltaro/1.0 (+%1; %2)")
        .arg(QString::fromUtf8(BuildConstants::productUrl), QString::fromUtf8(BuildConstants::contactEmail));
}

QUrl addressPickerBaseUrl()
{
    return QUrl(QString::fromUtf8(BuildConstants::webBaseUrl));
}

namespace {

std::optional<AddressMapSources> &installedSources()
{
    // A static inside the function is created on first use, so it is ready however early install()
    // is called. Empty means that the standard sources apply.
    static std::optional<AddressMapSources> sources;
    return sources;
}

// The panel of the picker: holds its web view, which goes with it.
class AddressPickerPanel final : public QWidget
{
public:
    AddressPickerPanel(std::unique_ptr<WebView> view, QWidget *parent) : QWidget(parent), _view(std::move(view))
    {
        setObjectName(QStringLiteral("address-location-picker"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout makes the web view's widget a child of the panel, while the WebView object
        // itself belongs to `_view`. The body has to use `_view`, since `view` is empty after the
        // move; a null view is not allowed here.
        layout->addWidget(_view->widget());
    }

private:
    std::unique_ptr<WebView> _view;
};

} // namespace

void AddressMapSources::install(std::optional<AddressMapSources> sources)
{
    // Passing none brings the standard sources back. Panels already built keep the addresses
    // written into their page.
    installedSources() = std::move(sources);
}

AddressMapSources AddressMapSources::current()
{
    return installedSources().value_or(standard());
}

QWidget *addressLocationPicker(std::optional<double> initialLatitude, std::optional<double> initialLongitude,
                               std::function<void(double latitude, double longitude)> onPicked, QWidget *parent)
{
    WebViewOptions options;
    options.applicationName = addressPickerApplicationName();
    // The folder is listed under LeafletFiles::baseUrl(), the same address that standard() gives
    // as library base. Installed sources with another base point the page to an address that is
    // not listed here.
    options.localFolders = {{LeafletFiles::baseUrl(), QString::fromUtf8(LeafletFiles::directory)}};
    std::unique_ptr<WebView> view = WebView::create(options);
    // The handler is added before the page is loaded, so that a pick finds it in place. It owns
    // the callback, and an empty callback simply drops the pick.
    view->addHandler(QString::fromLatin1(AddressLocationPicker::handlerName),
                     [onPicked = std::move(onPicked)](const QJsonArray &arguments) {
                         if (const auto position = addressPositionOf(arguments); position && onPicked)
                             onPicked(position->latitude, position->longitude);
                     });
    view->setHtml(addressLocationHtml(initialLatitude, initialLongitude, AddressMapSources::current()),
                  addressPickerBaseUrl());
    // The panel takes over the view, and with it the handler. It belongs to `parent`; without one
    // the caller has to delete it.
    return new AddressPickerPanel(std::move(view), parent);
}
