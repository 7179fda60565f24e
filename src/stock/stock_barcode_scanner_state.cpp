#include "stock_barcode_scanner_state.h"

#include "app_context.h"
#include "clock.h"
#include "stock_voice_item.h"

StockBarcodeScannerState::StockBarcodeScannerState(const Clock *clock, QObject *parent)
    : QObject(parent), _clock(clock ? clock : AppContext::instance().clock)
{
}

void StockBarcodeScannerState::setContinuous(bool on)
{
    continuous = on;
    emit changed();
}

void StockBarcodeScannerState::detect(const QList<std::optional<QString>> &codes)
{
    if (closed)
        return;
    std::optional<QString> code;
    for (const auto &candidate : codes) {
        if (candidate && !candidate->trimmed().isEmpty()) {
            code = candidate->trimmed();
            break;
        }
    }
    if (!code)
        return;
    const auto now = _clock->sinceEpoch();
    // Still the same product in view: each sighting holds the window open, so it counts again only once it has
    // left the view for the whole window, or another code came in between.
    if (lastCode == code && lastSeenAt && now - *lastSeenAt < repeatWindow) {
        lastSeenAt = now;
        return;
    }
    const _StockBarcodeScanResult result{*code, stockScanQuantity(quantityText)};
    lastCode = code;
    lastSeenAt = now;
    if (continuous) {
        emit scanned(result);
        return;
    }
    closed = true;
    emit finished(result);
}
