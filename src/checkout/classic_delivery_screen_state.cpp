/*
 * Keeps the input text and the mapped address apart and decides when the second follows the first.
 * Typing restarts a timer, while Enter, the locate key, a pick and the clear key go to _locate()
 * directly; every path ends there. The customer's addresses arrive through a coroutine that
 * checks, after its wait, that the object still exists and is not disposed.
 */
#include "classic_delivery_screen_state.h"

#include "app_context.h"
#include "checkout_logging.h"
#include "classic_delivery_map.h"
#include "pos_error.h"
#include "pos_service.h"
#include "presenter.h"
#include "url_opener.h"

_ClassicDeliveryScreenState::_ClassicDeliveryScreenState(GlobalData data, std::optional<PosEntitySearchResult> entity,
                                                         ClassicBrand brand, PosText text, QObject *parent)
    : QObject(parent), _data(std::move(data)), _entity(std::move(entity)), _brand(std::move(brand)),
      _text(std::move(text)), _debounce(new QTimer(this))
{
    _debounce->setSingleShot(true);
    _debounce->setInterval(addressDebounce);
    connect(_debounce, &QTimer::timeout, this, &_ClassicDeliveryScreenState::_locate);
}

_ClassicDeliveryScreenState::~_ClassicDeliveryScreenState() = default;

QCoro::Task<void> _ClassicDeliveryScreenState::_load()
{
    if (!_entity || loading || _disposed)
        co_return;
    QPointer<_ClassicDeliveryScreenState> alive(this);
    loading = true;
    message.clear();
    emit changed();
    // The request works on copies held by the coroutine, so it does not lean on this object while
    // it waits.
    const GlobalData data = _data;
    const QString code = _entity->code();
    try {
        const std::optional<QString> reply = co_await PosService::readEntityAddresses(data, code);
        if (!alive || _disposed)
            co_return;
        // A missing reply, an unreadable one and one without addresses all end in the same
        // message.
        addresses = reply ? parseDeliveryAddresses(*reply) : QList<ClassicDeliveryAddress>{};
        message = addresses.isEmpty() ? _text.ui(QStringLiteral("noEntityAddresses")) : QString();
    } catch (const std::exception &error) {
        if (!alive || _disposed)
            co_return;
        qCDebug(lcCheckout) << "delivery addresses unavailable:" << error.what();
        // A failure changes the message but leaves the addresses as they were.
        message = _text.message(error);
    }
    loading = false;
    emit changed();
}

void _ClassicDeliveryScreenState::_locate()
{
    _debounce->stop();
    const QString located = addressText.trimmed();
    // The comparison uses trimmed text, so adding a space after the address does not reload the
    // map.
    if (located == mapAddress)
        return;
    mapAddress = located;
    emit changed();
}

void _ClassicDeliveryScreenState::_addressChanged(const QString &text)
{
    addressText = text;
    if (_disposed)
        return;
    // start() begins the delay anew: edits at 0, 300 and 600 ms locate once, at 1300 ms.
    _debounce->start();
}

QCoro::Task<void> _ClassicDeliveryScreenState::_openMaps(QString address)
{
    if (address.trimmed().isEmpty())
        co_return;
    // The page may close while the browser opens, so the text is copied first and no member is
    // used after the wait.
    const PosText text = _text;
    UrlOpener *opener = AppContext::instance().urlOpener;
    // Having no opener counts as a failure and leads to the same message.
    const bool opened = opener && co_await opener->open(deliveryMapsSearchUrl(address.trimmed()));
    if (!opened)
        if (Presenter *presenter = AppContext::instance().presenter)
            presenter->snack(text.ui(QStringLiteral("mapsOpenFailed")));
}

QString _ClassicDeliveryScreenState::_entityText() const
{
    if (!_entity)
        return {};
    QStringList parts;
    if (!_entity->name().trimmed().isEmpty())
        parts << _entity->name().trimmed();
    if (!_entity->taxId().trimmed().isEmpty())
        parts << _entity->taxId().trimmed();
    return parts.isEmpty() ? _entity->code() : parts.join(QStringLiteral(" · "));
}

void _ClassicDeliveryScreenState::clear()
{
    addressText.clear();
    emit addressTextSet();
    _locate();
    // _locate() is silent when the map already shows this text, so the change is announced here in
    // any case.
    emit changed();
}

void _ClassicDeliveryScreenState::pick(const ClassicDeliveryAddress &address)
{
    addressText = address.address;
    emit addressTextSet();
    _locate();
    emit changed();
}

void _ClassicDeliveryScreenState::dispose()
{
    _disposed = true;
    _debounce->stop();
}
