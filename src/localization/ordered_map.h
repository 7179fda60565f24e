#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A map from text keys that remembers the order in which its keys were first inserted (the order of the
// file it was read from).
template<typename V>
class OrderedMap
{
public:
    // A key inserted again keeps its first position and takes the new value.
    void insert(const QString &key, V value)
    {
        if (!_values.contains(key))
            _keys.append(key);
        _values.insert(key, std::move(value));
    }

    bool contains(const QString &key) const { return _values.contains(key); }
    // nullptr when the key is absent.
    const V *find(const QString &key) const
    {
        const auto found = _values.constFind(key);
        return found == _values.constEnd() ? nullptr : &*found;
    }
    std::optional<V> value(const QString &key) const
    {
        const V *found = find(key);
        return found ? std::optional<V>(*found) : std::nullopt;
    }

    const QStringList &keys() const { return _keys; }
    qsizetype size() const { return _keys.size(); }
    bool isEmpty() const { return _keys.isEmpty(); }

private:
    QStringList _keys;
    QHash<QString, V> _values;
};

// Key -> text.
using TextMap = OrderedMap<QString>;
