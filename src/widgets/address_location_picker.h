#pragma once

#include <QJsonArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

// A position on the map: latitude and longitude in decimal degrees.
struct AddressPosition
{
    double latitude = 0;
    double longitude = 0;

    bool operator==(const AddressPosition &) const = default;
};

// Where the page takes its map from: the tile address template and the folder address of the map library.
struct AddressMapSources
{
    QString tileUrlTemplate; // ".../{z}/{x}/{y}.png"
    QUrl libraryBase;        // leaflet.css and leaflet.js are found under it

    // The tile service of the build and the library files that the program serves itself.
    static AddressMapSources standard();
    // What the pages use: the standard sources, or those installed (tests point the map at their own tiles).
    static AddressMapSources current();
    static void install(std::optional<AddressMapSources> sources);
};

// A map in which the operator places the position of an address: a click puts a marker there, the marker can be
// dragged, and every placement is reported as a latitude and a longitude. The map is our own page in the
// embedded web view; it reports through the handler "addressPosition".
struct AddressLocationPicker
{
    static constexpr char handlerName[] = "addressPosition";
    static constexpr char messageKind[] = "sx-address-position";
    // The variant of the page that runs in the program's own web view.
    static constexpr char pageToken[] = "veltaro-webview";
    // Zoom of the map over a known position, and the world view without one.
    static constexpr int positionZoom = 16;
    static constexpr int worldZoom = 2;
    static constexpr double worldLatitude = 20;
    static constexpr double worldLongitude = 0;
    static constexpr int maximumZoom = 19;

    std::optional<double> initialLatitude;
    std::optional<double> initialLongitude;
    // Called once for each valid position that the page reports.
    std::function<void(double latitude, double longitude)> onPicked;

    QWidget *build(QWidget *parent = nullptr) const;
};

// Both numbers present and finite, the latitude within ±90 and the longitude within ±180.
bool addressPositionValid(std::optional<double> latitude, std::optional<double> longitude);

// The web view with the page for the initial position; each valid report reaches `onPicked`.
QWidget *addressLocationPicker(std::optional<double> initialLatitude, std::optional<double> initialLongitude,
                               std::function<void(double latitude, double longitude)> onPicked,
                               QWidget *parent = nullptr);

// The application name the picker's web view adds to its user agent, and the address its page is loaded under.
QString addressPickerApplicationName();
QUrl addressPickerBaseUrl();

// The text of the page, for a position (written as null/null when it is not valid).
QString addressLocationHtml(std::optional<double> latitude, std::optional<double> longitude);
QString addressLocationHtml(std::optional<double> latitude, std::optional<double> longitude,
                            const AddressMapSources &sources);

// What a call of the handler carries: the position of its first argument, or none when the call is to be ignored
// (no argument, not an object, numbers missing, not finite or out of range).
std::optional<AddressPosition> addressPositionOf(const QJsonArray &arguments);
