#pragma once

#include "app_config.h"

#include <QList>
#include <QString>

// One serial weighing-scale protocol that the terminal configuration can name.
struct PosScaleProtocolInfo
{
    ScaleProtocol protocol;
    QString translationKey; // ui text of the protocol's name
    QString defaultLabel;   // shown when the key has no text
    ScaleParity defaultParity;
    QString requestCommand; // sent to ask for a weight; empty when the scale is not asked
    bool continuous;        // the scale sends weights without being asked
};

// The constant table of scale protocols. Nothing here opens a port or reads a weight.
class PosScaleService
{
public:
    // Every protocol, in the order the configuration offers them; the first row is the fallback.
    static const QList<PosScaleProtocolInfo> &protocols();
    // The row of the protocol, or the first row when the table has none for it.
    static const PosScaleProtocolInfo &protocolInfo(ScaleProtocol protocol);
};
