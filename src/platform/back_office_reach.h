#pragma once

#include <QObject>

// Whether the back office answered the last request sent to it: false once a request found no way to it (the
// connection failed or no answer came in time), true again at its next answer. Screens say so while it is not.
class BackOfficeReach final : public QObject
{
    Q_OBJECT
public:
    static BackOfficeReach &instance();

    bool reachable() const { return _reachable; }
    // The end of one request to the back office: `answered` when a reply came, whatever it says.
    void requestEnded(bool answered);

Q_SIGNALS:
    void changed(bool reachable);

private:
    BackOfficeReach() = default;
    bool _reachable = true;
};
