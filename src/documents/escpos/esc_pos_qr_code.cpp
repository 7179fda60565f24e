/*
 * Reckons how large a printer-drawn QR code comes out, from a table of byte capacities per
 * correction level and version. The byte count gives the version, the version gives the modules on
 * a side, and the side bounds the module size in dots.
 */
#include "esc_pos_qr_code.h"

#include <algorithm>
#include <array>

namespace {

// Bytes a symbol holds in byte mode, by version 1 to 40, for the levels L, M, Q and H.
constexpr std::array<std::array<int, 40>, 4> byteCapacity = {{
    {17,   32,   53,   78,   106,  134,  154,  192,  230,  271,  321,  367,  425,  458,
     520,  586,  644,  718,  792,  858,  929,  1003, 1091, 1171, 1273, 1367, 1465, 1528,
     1628, 1732, 1840, 1952, 2068, 2188, 2303, 2431, 2563, 2699, 2809, 2953},
    {14,   26,   42,   62,   84,   106,  122,  152,  180,  213,  251,  287,  331,  362,
     412,  450,  504,  560,  624,  666,  711,  779,  857,  911,  997,  1059, 1125, 1190,
     1264, 1370, 1452, 1538, 1628, 1722, 1809, 1911, 1989, 2099, 2213, 2331},
    {11,   20,   32,   46,   60,   74,   86,   108,  130,  151,  177,  203,  241,  258,
     292,  322,  364,  394,  442,  482,  509,  565,  611,  661,  715,  751,  805,  868,
     908,  982,  1030, 1112, 1168, 1228, 1283, 1351, 1423, 1499, 1579, 1663},
    {7,    14,   24,   34,   44,   58,   64,   84,   98,   119,  137,  155,  177,  194,
     220,  250,  280,  310,  338,  382,  403,  439,  461,  511,  535,  593,  625,  658,
     698,  742,  790,  842,  898,  958,  983,  1051, 1093, 1139, 1219, 1273},
}};

} // namespace

// The correction level indexes the table, so its rows must keep the order of the enum. The search
// needs each row ascending: 100 bytes at medium pass 84 and stop at 106, index 5, so version 6.
std::optional<int> EscPosQrCode::version(int bytes, Correction correction)
{
    const auto &capacity = byteCapacity[size_t(correction)];
    const auto found = std::lower_bound(capacity.begin(), capacity.end(), bytes);
    if (found == capacity.end())
        return std::nullopt;
    return int(found - capacity.begin()) + 1;
}

std::optional<int> EscPosQrCode::fittingModuleSize(int bytes, Correction correction, int wanted, int widthDots,
                                                   int minimumDots)
{
    const auto symbolVersion = version(bytes, correction);
    if (!symbolVersion)
        return std::nullopt;
    const int side = modules(*symbolVersion);
    const int fitting = widthDots / (side + 2 * quietZoneModules);
    const int smallest = (minimumDots + side - 1) / side;
    // The paper width is applied after the minimum, so it wins when both cannot hold; the clamp
    // still gives 1 when `fitting` is 0. Version 6 has 41 modules: with 384 dots, a minimum of 240
    // and 4 wanted, `smallest` is 6, `fitting` 7, the result 6.
    return std::clamp(std::min(std::max(wanted, smallest), fitting), 1, maxModuleSize);
}
