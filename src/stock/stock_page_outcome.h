#pragma once

#include <QCoroSignal>
#include <QObject>

#include <memory>
#include <optional>

// Tells the opener of a page that it has closed. Finished once.
class StockPageSignal : public QObject
{
    Q_OBJECT
public:
    bool isFinished() const { return _finished; }

signals:
    void finished();

protected:
    void _finish()
    {
        if (_finished)
            return;
        _finished = true;
        emit finished();
    }

private:
    bool _finished = false;
};

// What a page closed with: a value, or none when it was left without one (also when it was destroyed).
template<typename T>
class StockPageOutcome final : public StockPageSignal
{
public:
    const std::optional<T> &value() const { return _value; }
    void finish(std::optional<T> value = std::nullopt)
    {
        if (isFinished())
            return;
        _value = std::move(value);
        _finish();
    }

    // Waits until the page has closed and gives its value.
    static QCoro::Task<std::optional<T>> wait(std::shared_ptr<StockPageOutcome> outcome)
    {
        if (!outcome->isFinished())
            co_await qCoro(outcome.get(), &StockPageSignal::finished);
        co_return outcome->value();
    }

private:
    std::optional<T> _value;
};
