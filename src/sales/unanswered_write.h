#pragma once

#include "pos_text.h"

#include <QCoroTask>
#include <QString>

// A write the server took in but never answered (the connection closed, the time ran out): it may have been booked
// or not, and no job reads it back. The screens say so in one way, and ask before the same write goes out again;
// nothing is ever sent again by itself.
class UnansweredWrite
{
public:
    // The notice: no answer, `item` may have been registered, check before sending it again.
    static QString notice(const PosText &text, const QString &item);
    // Asks the operator whether to send `item` again; false without a presenter, on cancel or on closing.
    static QCoro::Task<bool> confirmResend(PosText text, QString item);
};
