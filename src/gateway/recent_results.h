#pragma once

#include <array>
#include <cstddef>

// The results of the last few distinct inputs of one conversion, each made once: the rows of a reply repeat their
// quantities, prices, tax rates and notes, and share one result for each. Only a few are kept, so that the look-up
// stays in the cache however long the reply.
template<typename In, typename Out, std::size_t kept = 4>
class RecentResults
{
public:
    template<typename Make>
    const Out &of(const In &input, Make make)
    {
        for (std::size_t i = 0; i < _count; ++i)
            if (_inputs[i] == input)
                return _outputs[i];
        const std::size_t at = _count < kept ? _count++ : _next++ % kept;
        _inputs[at] = input;
        _outputs[at] = make(input);
        return _outputs[at];
    }

private:
    std::array<In, kept> _inputs{};
    std::array<Out, kept> _outputs{};
    std::size_t _count = 0;
    std::size_t _next = 0;
};
