#pragma once

#include "classic_dialog_frame.h"
#include "classic_pos_repository.h"

#include <QStringList>

class QCheckBox;

// The choice of the tables whose open tickets join the one being paid: a tick box per candidate ticket, and the
// join key, enabled once something is ticked. `selection` holds the ticked tickets in the order they were ticked.
class _ClassicJoinTablesDialog : public ClassicDialogFrame
{
    Q_OBJECT
public:
    static constexpr int contentWidth = 400;
    static constexpr int contentHeight = 300;

    explicit _ClassicJoinTablesDialog(ClassicPosRepository::Rows candidates, QWidget *parent = nullptr);

    const QStringList &selection() const { return _selection; }
    void toggle(const QString &talao, bool ticked);

private:
    void _redraw();

    QStringList _selection;
    QList<QCheckBox *> _boxes;
    ClassicButton *_join = nullptr;
};
