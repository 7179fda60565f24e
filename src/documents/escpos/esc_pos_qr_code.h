#pragma once

#include <optional>

// The size of a QR code as the printer draws it from its data, so that the builder can choose a module size that
// keeps the symbol inside the paper. The printer picks the smallest symbol version that holds the data; the
// version is reckoned here for data in byte mode, the largest form the data can take.
class EscPosQrCode
{
public:
    enum class Correction { low, medium, quartile, high };

    static constexpr int maxModuleSize = 16;
    // The blank margin a reader needs around the symbol, in modules on each side.
    static constexpr int quietZoneModules = 4;
    // The narrowest fiscal QR symbol the tax authority's rules allow, on any paper.
    static constexpr int minimumMillimetres = 30;

    // The smallest version (1 to 40) that holds `bytes` bytes at that level of error correction; none when the
    // data is too long for any.
    static std::optional<int> version(int bytes, Correction correction);
    // Modules on a side of a symbol of that version.
    static constexpr int modules(int version) { return 17 + 4 * version; }
    // The module size of the symbol: `wanted`, or larger where the symbol would be narrower than `minimumDots`,
    // and never so large that the symbol with its quiet zone is wider than `widthDots`; 1 at least. None when the
    // data does not fit any version.
    static std::optional<int> fittingModuleSize(int bytes, Correction correction, int wanted, int widthDots,
                                                int minimumDots = 0);
};
