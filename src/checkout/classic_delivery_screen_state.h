#pragma once

#include "classic_brand.h"
#include "classic_delivery_address.h"
#include "entity_records.h"
#include "global_data.h"
#include "pos_text.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

// The state of the delivery page: the customer's addresses read from the server, the address typed or picked,
// and the address shown on the map, which follows the input on "locate", on submit, and 700 ms after the last
// change. The page draws it and forwards every key and edit; tests drive it alone. A reply that arrives after
// dispose() is ignored.
class _ClassicDeliveryScreenState : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds addressDebounce{700};

    _ClassicDeliveryScreenState(GlobalData data, std::optional<PosEntitySearchResult> entity, ClassicBrand brand,
                                PosText text, QObject *parent = nullptr);
    ~_ClassicDeliveryScreenState() override;

    const GlobalData &data() const { return _data; }
    const std::optional<PosEntitySearchResult> &entity() const { return _entity; }
    const ClassicBrand &brand() const { return _brand; }
    const PosText &text() const { return _text; }
    void setText(PosText text) { _text = std::move(text); }

    // The address input's text.
    QString addressText;
    QList<ClassicDeliveryAddress> addresses;
    bool loading = false;
    QString message;
    QString mapAddress;
    // Runs while a change of the input waits to be located.
    QTimer *debounce() const { return _debounce; }

    // Reads the customer's addresses; nothing without a customer, nothing while a read runs.
    QCoro::Task<void> _load();
    // Shows the input's trimmed text on the map and cancels the pending timer.
    void _locate();
    // The input changed: the map follows 700 ms after the last change.
    void _addressChanged(const QString &text);
    // Opens the address's search page of the maps service in the browser; nothing for a blank address.
    QCoro::Task<void> _openMaps(QString address);
    // The customer's name and tax id joined by " · ", else its code, else "".
    QString _entityText() const;
    // The "clear" key: empties the input and locates.
    void clear();
    // A tapped address of the list goes into the input and is located.
    void pick(const ClassicDeliveryAddress &address);
    void dispose();

signals:
    void changed();
    // The input's text was set by the page (a pick or the clear key), not typed.
    void addressTextSet();

private:
    GlobalData _data;
    std::optional<PosEntitySearchResult> _entity;
    ClassicBrand _brand;
    PosText _text;
    QPointer<QTimer> _debounce;
    bool _disposed = false;
};
