/*
 * Builds the widgets of the entry dialog once and repaints them from the state object. Typing,
 * ticks and choices go to the state's setters; its changed signal leads back to _refresh, which
 * reads each field again through _field and rewrites the widget kept under that key. What is
 * read-only, enabled or selectable is decided by the state, not here. Save and delete run as
 * coroutines of the state, whose finished signal accepts the dialog. While one of them runs, the
 * close button, Esc and the window's close are refused.
 */
#include "sx_entity_tab_dialog.h"

#include "address_location_picker.h"
#include "app_context.h"
#include "detach.h"
#include "front_style.h"
#include "input_names.h"
#include "presenter.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

// Share of the screen's available height the dialog may take: 900 of 1000 pixels.
constexpr double maximumHeightShare = 0.9;

// Kind "field" and key "Morada" give "sx-field-Morada".
QString objectNameOf(const char *kind, const QString &key)
{
    // Both parts go in with one arg call, so a percent sign inside a key is not taken for a place
    // marker.
    return QStringLiteral("sx-%1-%2").arg(QString::fromLatin1(kind), key);
}

} // namespace

// --- one row of the address form ----------------------------------------------------------------------------

_SxAddressRow::_SxAddressRow(QWidget *parent) : QWidget(parent), _layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
{
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(fieldGap);
}

void _SxAddressRow::addField(QWidget *field)
{
    // The equal stretch makes the fields of a row share its width instead of keeping their
    // preferred sizes.
    _layout->addWidget(field, 1);
}

void _SxAddressRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The new width comes from the event, and it is the row's own, so rows of different widths may
    // be arranged differently.
    _arrange(event->size().width());
}

// A row exactly as wide as addressRowWideWidth still stands side by side; one pixel less stacks
// it.
void _SxAddressRow::_arrange(int width)
{
    const auto direction = width >= _SxEntityTabDialogState::addressRowWideWidth ? QBoxLayout::LeftToRight
                                                                                 : QBoxLayout::TopToBottom;
    // A resize that stays on the same side of the limit ends here. The steps below ask for a new
    // layout, which can bring another resize, so they run on a real change alone.
    if (_layout->direction() == direction)
        return;
    _layout->setDirection(direction);
    updateGeometry(); // the form gives the row its new height

}

// --- the dialog -----------------------------------------------------------------------------------------------

_SxEntityTabDialog::_SxEntityTabDialog(_SxEntityTabDialogState *state, QWidget *parent) : QDialog(parent), _state(state)
{
    // The state must not be null here, as it is read at once. Later code goes through the guarded
    // pointer _state, which turns null when the state is destroyed.
    setObjectName(QStringLiteral("sx-dialog"));
    setModal(true);
    const PosText &text = state->posText();
    const bool address = state->isAddress();
    setWindowTitle(text.literal(state->dialogTitle()));
    FrontStyle::of(QStringLiteral("entities")).applyTo(this);
    resize(address ? addressWidth : otherWidth, address ? 760 : 420);

    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(text.literal(state->dialogTitle()), this);
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("sx-dialog-title"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    title->setFont(titleFont);
    layout->addWidget(title);

    _error = new QLabel(this);
    // Plain text keeps a message containing characters such as < from being rendered as markup.
    _error->setTextFormat(Qt::PlainText);
    _error->setObjectName(QStringLiteral("sx-dialog-error"));
    _error->setProperty("role", QStringLiteral("error"));
    _error->setWordWrap(true);
    _error->hide();
    layout->addWidget(_error);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sx-dialog-body"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("sx-dialog-fields"));
    if (address) {
        auto *bodyLayout = new QVBoxLayout(body);
        bodyLayout->setContentsMargins(0, 0, 0, 0);
        bodyLayout->addWidget(_addressForm(body));
        bodyLayout->addStretch(1);
    } else {
        auto *bodyLayout = new QVBoxLayout(body);
        bodyLayout->setContentsMargins(0, 0, 0, 0);
        // These entries show every key of the values in their own order, while the address form
        // follows a fixed layout.
        for (const QString &key : state->keys())
            bodyLayout->addWidget(_fieldWidget(key, body));
        bodyLayout->addStretch(1);
    }
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    // Without the right to delete, the button is never made and _delete stays null, which _refresh
    // tests for.
    if (state->canDelete()) {
        _delete = new QPushButton(text.literal(QStringLiteral("Eliminar")), this);
        _delete->setObjectName(QStringLiteral("sx-dialog-delete"));
        _delete->setProperty("role", QStringLiteral("outlined"));
        buttons->addWidget(_delete);
        connect(_delete, &QPushButton::clicked, this, [this] {
            if (_state)
                detach(_state->_delete(), "delete");
        });
    }
    buttons->addStretch(1);
    _close = new QPushButton(text.literal(QStringLiteral("Fechar")), this);
    _close->setObjectName(QStringLiteral("sx-dialog-close"));
    _save = new QPushButton(text.literal(QStringLiteral("Salvar")), this);
    _save->setObjectName(QStringLiteral("sx-dialog-save"));
    _save->setProperty("role", QStringLiteral("primary"));
    // The bar is a child of the save button and sits in no layout; _refresh places it by hand.
    _saving = new QProgressBar(_save);
    _saving->setObjectName(QStringLiteral("sx-dialog-saving"));
    // An empty range makes the bar show activity without a percentage.
    _saving->setRange(0, 0);
    _saving->setTextVisible(false);
    _saving->setFixedSize(28, 6);
    _saving->hide();
    buttons->addWidget(_close);
    buttons->addWidget(_save);
    layout->addLayout(buttons);

    connect(_close, &QPushButton::clicked, this, [this] {
        if (!_busy())
            reject();
    });
    connect(_save, &QPushButton::clicked, this, [this] {
        if (_state)
            detach(_state->_save(), "save");
    });
    connect(state, &_SxEntityTabDialogState::changed, this, &_SxEntityTabDialog::_refresh);
    connect(state, &_SxEntityTabDialogState::textChanged, this, &_SxEntityTabDialog::_refreshText);
    // Save and delete both end here on success; on failure the signal is not sent and the dialog
    // stays open.
    connect(state, &_SxEntityTabDialogState::finished, this, &QDialog::accept);
    // These messages appear through the application's presenter, outside the dialog, and are
    // dropped when there is none.
    connect(state, &_SxEntityTabDialogState::transientMessage, this, [](const QString &message) {
        if (Presenter *presenter = AppContext::instance().presenter)
            presenter->snack(message);
    });
    // With the state gone nothing is left to edit, so the dialog ends as rejected.
    connect(state, &QObject::destroyed, this, &QDialog::reject);
    // Accepting and rejecting both raise QDialog::finished, so this one connection tells the state
    // about either way out.
    connect(this, &QDialog::finished, state, &_SxEntityTabDialogState::close);
    // The field widgets were made empty; this first pass gives them their values, choices and
    // enabled flags.
    _refresh();
}

void _SxEntityTabDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Measured when the dialog is shown, for the screen it is on then.
    if (const QScreen *screen = this->screen())
        setMaximumHeight(int(screen->availableGeometry().height() * maximumHeightShare));
}

void _SxEntityTabDialog::keyPressEvent(QKeyEvent *event)
{
    // QDialog turns Esc into reject, which does not pass the close button's check, so the key is
    // swallowed here during a job.
    if (event->matches(QKeySequence::Cancel) && _busy()) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void _SxEntityTabDialog::closeEvent(QCloseEvent *event)
{
    if (_busy()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Builds the rows, the notice, the map button and a hidden panel. The map itself is not made here
// but by _refreshMap when the panel first opens.
QWidget *_SxEntityTabDialog::_addressForm(QWidget *parent)
{
    const PosText &text = _state->posText();
    auto *form = new QWidget(parent);
    form->setObjectName(QStringLiteral("sx-address-form"));
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(_SxAddressRow::fieldGap);
    const QList<QStringList> rows = _state->addressRows();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Each row is a widget of its own, so it can turn by its own width.
        auto *row = new _SxAddressRow(form);
        row->setObjectName(QStringLiteral("sx-address-row-%1").arg(i));
        for (const QString &key : rows.at(i))
            row->addField(_fieldWidget(key, row));
        layout->addWidget(row);
    }
    if (_state->showsRestrictedNotice()) {
        auto *notice = new QLabel(text.ui(QStringLiteral("addressFieldsRestricted")), form);
        notice->setTextFormat(Qt::PlainText);
        notice->setObjectName(QStringLiteral("sx-address-restricted"));
        notice->setWordWrap(true);
        notice->setProperty("role", QStringLiteral("note"));
        layout->addWidget(notice);
    }
    _mapButton = new QPushButton(QIcon::fromTheme(QStringLiteral("mark-location")), text.ui(QStringLiteral("maps")), form);
    _mapButton->setObjectName(QStringLiteral("sx-address-map"));
    _mapButton->setProperty("role", QStringLiteral("outlined"));
    connect(_mapButton, &QPushButton::clicked, this, [this] {
        if (_state)
            _state->toggleMap();
    });
    layout->addWidget(_mapButton, 0, Qt::AlignLeft);
    _mapPanel = new QWidget(form);
    _mapPanel->setObjectName(QStringLiteral("sx-address-map-panel"));
    _mapLayout = new QVBoxLayout(_mapPanel);
    _mapLayout->setContentsMargins(0, 0, 0, 0);
    auto *help = new QLabel(text.ui(QStringLiteral("addressMapDraftHelp")), _mapPanel);
    help->setTextFormat(Qt::PlainText);
    help->setObjectName(QStringLiteral("sx-address-map-help"));
    help->setWordWrap(true);
    _mapLayout->addWidget(help);
    _mapPanel->hide();
    layout->addWidget(_mapPanel);
    return form;
}

// Settles the kind of widget for a key once and files it in the map for that kind. _refresh later
// changes contents and flags but never swaps the widget, and it finds widgets through these maps
// alone.
QWidget *_SxEntityTabDialog::_fieldWidget(const QString &key, QWidget *parent)
{
    const SxFieldView view = _state->_field(key);
    auto *box = new QWidget(parent);
    box->setObjectName(objectNameOf("box", key));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // A check box carries its caption itself.
    if (view.control != SxFieldControl::checkBox) {
        auto *label = new QLabel(view.label, box);
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
    }

    switch (view.control) {
    case SxFieldControl::checkBox: {
        auto *check = new QCheckBox(view.shownText, box);
        check->setObjectName(objectNameOf("field", key));
        // toggled also fires when _refresh sets the box. Without the _refreshing test, merely
        // opening an entry holding "1" would write "true" over it, and a save would then send the
        // field as changed.
        connect(check, &QCheckBox::toggled, this, [this, key](bool on) {
            if (_state && !_refreshing)
                _state->setChecked(key, on);
        });
        _boxes.insert(key, check);
        layout->addWidget(check);
        break;
    }
    case SxFieldControl::choice:
    case SxFieldControl::entry: {
        auto *combo = new QComboBox(box);
        combo->setObjectName(objectNameOf("field", key));
        combo->setModel(new QStandardItemModel(combo));
        // activated comes from the operator's choice, not from setCurrentIndex, so no guard
        // against _refresh is needed.
        connect(combo, &QComboBox::activated, this, [this, key, combo](int index) {
            if (_state && index >= 0)
                _state->choose(key, combo->itemData(index).toString());
            _refresh(); // a refused choice shows the value again
        });
        _combos.insert(key, combo);
        layout->addWidget(combo);
        break;
    }
    case SxFieldControl::text:
    case SxFieldControl::entryText: {
        auto *line = new QLineEdit(box);
        line->setObjectName(objectNameOf("field", key));
        // A limit of 0 means none is set, and the line edit keeps its default.
        if (view.maxLength > 0)
            line->setMaxLength(view.maxLength);
        if (view.numeric)
            line->setInputMethodHints(Qt::ImhFormattedNumbersOnly | Qt::ImhPreferNumbers);
        // textEdited reports typing but not setText, so the repaint does not feed back into the
        // state.
        connect(line, &QLineEdit::textEdited, this, [this, key](const QString &value) {
            if (_state)
                _state->setText(key, value);
        });
        _lines.insert(key, line);
        layout->addWidget(line);
        break;
    }
    }
    auto *error = new QLabel(box);
    error->setTextFormat(Qt::PlainText);
    error->setObjectName(objectNameOf("error", key));
    error->setProperty("role", QStringLiteral("error"));
    error->hide();
    _errors.insert(key, error);
    layout->addWidget(error);
    nameInputs(box, view.label);
    return box;
}

// Brings a text to the screen that the state changed itself, such as one cut to its limit or a
// picked coordinate. Read-only entry fields are left out because they show a description, not the
// stored value.
void _SxEntityTabDialog::_refreshText(const QString &key)
{
    if (!_state)
        return;
    if (QLineEdit *line = _lines.value(key); line && _state->_field(key).control == SxFieldControl::text
                                             && line->text() != _state->text(key))
        line->setText(_state->text(key));
}

void _SxEntityTabDialog::_refresh()
{
    if (!_state)
        return;
    // Tells the check boxes' handlers that the changes below are not the operator's; it must be
    // set before the first setChecked.
    _refreshing = true;
    const _SxEntityTabDialogState &s = *_state;
    const PosText &text = s.posText();
    for (const QString &key : s.keys()) {
        const SxFieldView view = s._field(key);
        if (QLineEdit *line = _lines.value(key)) {
            const QString shown = view.control == SxFieldControl::entryText ? view.shownText : s.text(key);
            // setText moves the cursor to the end, so an equal text is left alone; otherwise
            // typing in the middle of a word would throw the cursor out after each key.
            if (line->text() != shown)
                line->setText(shown);
            line->setReadOnly(view.readOnly || view.control == SxFieldControl::entryText || s.working());
        }
        if (QCheckBox *check = _boxes.value(key)) {
            check->setChecked(view.current == 1);
            check->setEnabled(view.enabled);
        }
        if (QComboBox *combo = _combos.value(key)) {
            auto *model = qobject_cast<QStandardItemModel *>(combo->model());
            // Clearing drops the current index as well, so setCurrentIndex has to follow once the
            // rows are back.
            model->clear();
            for (const auto &choice : view.choices) {
                auto *item = new QStandardItem(choice.label);
                // The code lies under the role that itemData reads by default, where the activated
                // handler looks for it.
                item->setData(choice.code, Qt::UserRole);
                if (!choice.selectable)
                    item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
                model->appendRow(item);
            }
            // An index of -1 selects nothing, and the placeholder set below is shown instead.
            combo->setCurrentIndex(view.current);
            combo->setPlaceholderText(view.control == SxFieldControl::entry ? text.ui(QStringLiteral("noDescription"))
                                                                            : QString());
            combo->setEnabled(view.enabled);
        }
        if (QLabel *error = _errors.value(key)) {
            error->setText(view.error.value_or(QString()));
            error->setVisible(view.error.has_value());
        }
    }
    _error->setText(s.dialogError().value_or(QString()));
    _error->setVisible(s.dialogError().has_value());
    const bool working = s.working();
    if (_delete)
        _delete->setEnabled(!working);
    _close->setEnabled(!working);
    _save->setEnabled(!working);
    // The caption goes while the bar runs, as the bar lies on top of it.
    _save->setText(working ? QString() : text.literal(QStringLiteral("Salvar")));
    _saving->setVisible(working);
    // Centres the bar: on a button of 100 by 30 the bar of 28 by 6 goes to 36, 12.
    if (working)
        _saving->move((_save->width() - _saving->width()) / 2, (_save->height() - _saving->height()) / 2);
    if (_mapButton)
        _mapButton->setEnabled(!working);
    _refreshMap();
    _refreshing = false;
}

// Matches the picker to showMap. It lives only while the panel is open, so each opening starts
// from the coordinates in the fields at that time; later repaints leave an open picker alone.
void _SxEntityTabDialog::_refreshMap()
{
    // Entries other than addresses have no map panel.
    if (!_mapPanel || !_state)
        return;
    const bool open = _state->showMap();
    _mapPanel->setVisible(open);
    if (open && !_picker) {
        // The callback holds a guarded pointer, so a position reported after the state is
        // destroyed does nothing.
        QPointer<_SxEntityTabDialogState> state(_state);
        AddressLocationPicker picker{_state->initialLatitude(), _state->initialLongitude(),
                                     [state](double latitude, double longitude) {
                                         if (state)
                                             state->_picked(latitude, longitude);
                                     }};
        _picker = picker.build(_mapPanel);
        _picker->setObjectName(QStringLiteral("sx-address-picker"));
        _picker->setFixedHeight(mapHeight);
        _mapLayout->addWidget(_picker);
    } else if (!open && _picker) {
        // The widget is deleted later by the event loop, but the pointer is cleared at once so
        // that the next opening builds a new picker.
        _picker->deleteLater();
        _picker = nullptr;
    }
}
