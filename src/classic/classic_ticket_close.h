#pragma once

#include <QCoroTask>
#include <QString>

class _ClassicWorkspaceState;

// The close of the open ticket from the classic front ("Fechar", and "Quick" for the quick close). The workspace
// hands both words to it. For now it takes the command code typed on a command-card terminal without a position,
// and then tells that the close is not there yet: the close itself comes here.
class ClassicTicketClose
{
public:
    explicit ClassicTicketClose(_ClassicWorkspaceState &state) : _state(state) {}

    // `word` is the key pressed; `positionText` what the position field holds.
    QCoro::Task<void> run(QString word, QString positionText);

private:
    _ClassicWorkspaceState &_state;
};
