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
    // The window counts from the last acceptance, so a code held in view is taken again every window.
    if (lastCode == code && lastAcceptedAt && now - *lastAcceptedAt < repeatWindow)
        return;
    const _StockBarcodeScanResult result{*code, stockScanQuantity(quantityText)};
    lastCode = code;
    lastAcceptedAt = now;
    if (continuous) {
        emit scanned(result);
        return;
    }
    closed = true;
    emit finished(result);
}
