/*
 * Holds the fixed table of supported scale protocols and looks up a protocol's row in it. Both
 * methods return references into that one table, which stays valid until the program ends.
 */
#include "pos_scale_service.h"

const QList<PosScaleProtocolInfo> &PosScaleService::protocols()
{
    using P = ScaleProtocol;
    using Parity = ScaleParity;
    // Built on the first call and shared afterwards. The rows with a request text, "P" or "W",
    // have false as their last value; the rows without one have true. The first row also serves as
    // the fallback of `protocolInfo`, so its position matters.
    static const QList<PosScaleProtocolInfo> table{
        {P::genericAsciiStable, "scaleProtocolGenericAsciiStable", "Generic stable ASCII", Parity::none, {}, true},
        {P::genericAsciiRequest, "scaleProtocolGenericAsciiRequest", "Generic ASCII request", Parity::none, "P",
         false},
        {P::toledoPrix, "scaleProtocolToledoPrix", "Toledo Prix", Parity::none, {}, true},
        {P::urano, "scaleProtocolUrano", "Urano", Parity::none, {}, true},
        {P::filizola, "scaleProtocolFilizola", "Filizola", Parity::none, {}, true},
        {P::cas, "scaleProtocolCas", "CAS", Parity::none, {}, true},
        {P::epelsa, "scaleProtocolEpelsa", "Epelsa", Parity::none, {}, true},
        {P::dibal, "scaleProtocolDibal", "Dibal", Parity::none, {}, true},
        {P::bizerba, "scaleProtocolBizerba", "Bizerba", Parity::even, {}, true},
        {P::mettlerToledo, "scaleProtocolMettlerToledo", "Mettler Toledo", Parity::none, "W", false},
        {P::averyBerkel, "scaleProtocolAveryBerkel", "Avery Berkel", Parity::even, {}, true},
    };
    return table;
}

const PosScaleProtocolInfo &PosScaleService::protocolInfo(ScaleProtocol protocol)
{
    const auto &table = protocols();
    for (const auto &row : table)
        if (row.protocol == protocol)
            return row;
    // A protocol without a row gets the generic stable ASCII entry, so callers always receive a
    // usable row.
    return table.first();
}
