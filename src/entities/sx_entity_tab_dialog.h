#pragma once

#include "sx_entity_tab_dialog_state.h"

#include <QBoxLayout>
#include <QDialog>
#include <QHash>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// A row of the address form: its fields side by side from a width of 560, one under the other below it.
class _SxAddressRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int fieldGap = 12;

    explicit _SxAddressRow(QWidget *parent = nullptr);
    void addField(QWidget *field);
    bool stacked() const { return _layout->direction() == QBoxLayout::TopToBottom; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _arrange(int width);

    QBoxLayout *_layout;
};

// The modal dialog of one contact, address or map entry, drawn from its state: the title, the error line, the
// fields (the address form for an address), and the delete, close and save buttons. Closes accepted after a
// save or a delete.
class _SxEntityTabDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int addressWidth = 900;
    static constexpr int otherWidth = 520;
    static constexpr int mapHeight = 320;

    explicit _SxEntityTabDialog(_SxEntityTabDialogState *state, QWidget *parent = nullptr);

    _SxEntityTabDialogState *state() const { return _state; }

protected:
    void showEvent(QShowEvent *event) override;
    // While a save or a delete runs the operator cannot leave the dialog (Esc, the window's close).
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool _busy() const { return _state && _state->working(); }
    QWidget *_fieldWidget(const QString &key, QWidget *parent);
    QWidget *_addressForm(QWidget *parent);
    void _refresh();
    void _refreshText(const QString &key);
    void _refreshMap();

    QPointer<_SxEntityTabDialogState> _state;
    QLabel *_error = nullptr;
    QPushButton *_delete = nullptr;
    QPushButton *_close = nullptr;
    QPushButton *_save = nullptr;
    QProgressBar *_saving = nullptr;
    QPushButton *_mapButton = nullptr;
    QWidget *_mapPanel = nullptr;
    QVBoxLayout *_mapLayout = nullptr;
    QWidget *_picker = nullptr;
    QHash<QString, QLineEdit *> _lines;
    QHash<QString, QComboBox *> _combos;
    QHash<QString, QCheckBox *> _boxes;
    QHash<QString, QLabel *> _errors;
    bool _refreshing = false;
};
