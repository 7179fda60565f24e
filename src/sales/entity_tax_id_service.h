#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

// The outcome of a tax-id check, in this order.
enum class EntityTaxIdStatus {
    empty,        // no tax id was given
    invalid,      // the number fails the country's local rule
    unchecked,    // locally fine (or no local rule), and the country is not in the EU VAT register
    checked,      // the register confirmed the number, or it is a Portuguese placeholder number
    unavailable,  // the register could not be asked or gave no usable answer
    notRegistered // the register answered that the number is not valid
};

// "EntityTaxIdStatus.notRegistered".
QString entityTaxIdStatusText(EntityTaxIdStatus status);

class EntityTaxIdResult
{
public:
    explicit EntityTaxIdResult(EntityTaxIdStatus status, QString name = {}, QString address = {})
        : _status(status), _name(std::move(name)), _address(std::move(address))
    {
    }

    EntityTaxIdStatus status() const { return _status; }
    // Filled only when the register confirmed the number.
    const QString &name() const { return _name; }
    const QString &address() const { return _address; }

    bool operator==(const EntityTaxIdResult &) const = default;

private:
    EntityTaxIdStatus _status;
    QString _name;
    QString _address;
};

// Checks customer tax ids: the form and check digits for the countries with a local rule, then, for member states
// of the EU, the public VAT register (VIES checkVat). Each screen that checks tax ids holds one for its lifetime;
// checks of the same number that overlap share one register request. Results are not kept.
class EntityTaxIdService
{
public:
    static constexpr std::chrono::milliseconds defaultTimeout{10000};

    // `endpoint`: the register's checkVat address (the built-in one unless a test points it elsewhere).
    explicit EntityTaxIdService(std::chrono::milliseconds timeout = defaultTimeout, QUrl endpoint = defaultEndpoint());
    ~EntityTaxIdService();
    EntityTaxIdService(const EntityTaxIdService &) = delete;
    EntityTaxIdService &operator=(const EntityTaxIdService &) = delete;

    static QUrl defaultEndpoint();

    std::chrono::milliseconds timeout() const { return _timeout; }
    const QUrl &endpoint() const { return _endpoint; }

    // Trimmed and upper case; "GR" becomes "EL", the register's code for Greece.
    static QString countryCode(const QString &country);
    // The tax id upper case, without white space, ".", "-" and "/", and without a leading country code.
    static QString normalize(const QString &country, const QString &taxId);
    // Whether the number has the country's form and check digits: none when the country has no local rule.
    // A blank tax id is valid.
    static std::optional<bool> locallyValid(const QString &country, const QString &taxId);

    // The full check; never fails (every network or format problem gives `unavailable`).
    QCoro::Task<EntityTaxIdResult> validate(QString country, QString taxId);

    // Register requests now running (one per country and number).
    int pendingRequests() const;

    // Pending register requests by key (country code, ":" and number).
    using InFlight = QHash<QString, QFuture<EntityTaxIdResult>>;

private:
    std::chrono::milliseconds _timeout;
    QUrl _endpoint;
    std::shared_ptr<InFlight> _inFlight;
};
