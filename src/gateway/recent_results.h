#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
#include <utility>

// The results of the last few distinct inputs of one conversion, each made once: the rows of a reply repeat their
// quantities, prices, tax rates and notes, and share one result for each. Only a few are kept, so that the look-up
// stays in the cache however long the reply. `Same` tells two inputs apart (==, unless told).
template<typename In, typename Out, std::size_t kept = 4, typename Same = std::equal_to<>>
class RecentResults
{
public:
    template<typename Make>
    const Out &of(const In &input, Make make)
    {
        if (const Out *known = find(input))
            return *known;
        return put(input, make(input));
    }

    // The result kept for the input, if any; valid until the next result is put.
    const Out *find(const In &input) const
    {
        for (std::size_t i = 0; i < _count; ++i)
            if (Same{}(_inputs[i], input))
                return &_outputs[i];
        return nullptr;
    }

    // Keeps the result of an input not kept yet, in place of the oldest once the few are kept.
    const Out &put(const In &input, Out output)
    {
        const std::size_t at = _count < kept ? _count++ : _next++ % kept;
        _inputs[at] = input;
        _outputs[at] = std::move(output);
        return _outputs[at];
    }

private:
    std::array<In, kept> _inputs{};
    std::array<Out, kept> _outputs{};
    std::size_t _count = 0;
    std::size_t _next = 0;
};

// Two texts of the same characters; at once where they are the one string, as the rows of a reply share one string
// for each text they repeat.
struct SameText
{
    bool operator()(const QString &a, const QString &b) const
    {
        return a.size() == b.size()
            && (a.constData() == b.constData()
                || std::memcmp(a.constData(), b.constData(), std::size_t(a.size()) * sizeof(QChar)) == 0);
    }
};

// The same for a conversion of texts. The texts kept are held, so that a string seen before cannot have given its
// place to another.
template<typename Out, std::size_t kept = 4>
using RecentTexts = RecentResults<QString, Out, kept, SameText>;
