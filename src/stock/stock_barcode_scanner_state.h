#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class Clock;

// One accepted scan: the code, trimmed, and the quantity typed on the page.
struct _StockBarcodeScanResult
{
    QString code;
    QString quantity;
    bool operator==(const _StockBarcodeScanResult &) const = default;
};

// The state of the camera page: the quantity field, continuous or single reading, and the repeat window of
// the code seen last. Each detected frame goes through detect(); tests drive it with a fake clock.
class StockBarcodeScannerState : public QObject
{
    Q_OBJECT
public:
    // The same code is taken again only after it has been out of view this long: the window counts from its
    // last sighting, so a product held before the camera is one scan however long it stays there.
    static constexpr std::chrono::microseconds repeatWindow{1'200'000};

    // `clock`: the application's when none is given.
    explicit StockBarcodeScannerState(const Clock *clock = nullptr, QObject *parent = nullptr);

    QString quantityText = QStringLiteral("1");
    bool continuous = true;
    bool closed = false;
    // The code taken last, and when a frame last showed it.
    std::optional<QString> lastCode;
    std::optional<std::chrono::microseconds> lastSeenAt;
    std::optional<QString> confirmation;

    // The codes of one frame.
    void detect(const QList<std::optional<QString>> &codes);
    void setContinuous(bool on);

signals:
    void changed();
    // Continuous mode: a scan to apply now, the page staying open.
    void scanned(const _StockBarcodeScanResult &result);
    // Single mode: the page closes with this scan.
    void finished(const _StockBarcodeScanResult &result);

private:
    const Clock *_clock;
};
