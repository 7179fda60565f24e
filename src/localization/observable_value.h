#pragma once

#include <QObject>

#include <utility>

// The notifying half of an observable value: listeners connect to `changed`.
class ValueNotifier : public QObject
{
    Q_OBJECT
signals:
    void changed();
};

// A value that tells its listeners, synchronously, when it is set to something different from what it holds.
// Setting the value it already holds does nothing.
template<typename T>
class ObservableValue final : public ValueNotifier
{
public:
    explicit ObservableValue(T initial = {}) : _value(std::move(initial)) {}

    const T &value() const { return _value; }

    void setValue(T value)
    {
        if (value == _value)
            return;
        _value = std::move(value);
        emit changed();
    }

private:
    T _value;
};
