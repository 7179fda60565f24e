#pragma once

#include "entity_form_dialog_state.h"

#include <QFrame>
#include <QHash>
#include <QPointer>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;

// The record form of one entity, drawn from its state: a title, the strip of six tabs, the record panel or the
// table of the selected sub-records, the save error and the back and save buttons. The sub-record dialogs it
// opens are shown through the presenter.
class _EntityFormDialog : public QFrame
{
    Q_OBJECT
public:
    explicit _EntityFormDialog(_EntityFormDialogState *state, QWidget *parent = nullptr);

    _EntityFormDialogState *state() const { return _state; }
    QVBoxLayout *panelSlot() const { return _panelSlot; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *_fichaPanel();
    QWidget *_tabs();
    void _refreshTabs();
    void _rebuildTabPanel();
    QWidget *_sxTable(const EntityRows &rows, int tab, QWidget *parent);
    QWidget *_group(const QList<QList<QString>> &rows);
    QWidget *_field(const QString &key);
    QWidget *_lookupInput(const QString &key);
    QWidget *_typeInput();
    QWidget *_colorInput();
    QWidget *_boxes();
    void _refresh();
    void _refreshText(const QString &key);
    void _fillCombo(QComboBox *combo, const QList<_LookupValue> &entries, const QString &value,
                    const std::function<bool(const QString &)> &pickable);

    QPointer<_EntityFormDialogState> _state;
    QVBoxLayout *_panelSlot = nullptr;
    QLabel *_title = nullptr;
    QLabel *_saveError = nullptr;
    QPushButton *_back = nullptr;
    QPushButton *_save = nullptr;
    QHash<QString, QLineEdit *> _lines;
    QPlainTextEdit *_notes = nullptr;
    QHash<QString, QComboBox *> _combos;
    QHash<QString, QToolButton *> _refreshButtons;
    QHash<QString, QLabel *> _errors;
    QHash<QString, QWidget *> _fieldBoxes;
    QComboBox *_typeCombo = nullptr;
    QLineEdit *_typeLine = nullptr;
    QLabel *_typeError = nullptr;
    QComboBox *_color = nullptr;
    QCheckBox *_active = nullptr;
    QCheckBox *_private = nullptr;
    QLabel *_taxIdNote = nullptr;
    QProgressBar *_taxIdChecking = nullptr;
    bool _refreshing = false;

    QHash<int, QPushButton *> _tabButtons;
    QWidget *_recordPanel = nullptr;
    QWidget *_tabPanel = nullptr;
    QString _tabPanelShown; // what the tab panel was last built from
};
