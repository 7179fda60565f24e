/*
 * Signals only when the answered state flips, storing it first so slots read the new value.
 */
#include "back_office_reach.h"

BackOfficeReach &BackOfficeReach::instance()
{
    static BackOfficeReach reach;
    return reach;
}

void BackOfficeReach::requestEnded(bool answered)
{
    if (answered == _reachable)
        return;
    _reachable = answered;
    Q_EMIT changed(_reachable);
}
