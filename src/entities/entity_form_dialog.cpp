/*
 * Builds the widgets of a record form once and then keeps them in step with a state object that
 * holds the values and the rules. User input goes into the state through calls such as setText and
 * pick; the state answers with its changed signal, which refreshes the whole form, or with
 * textChanged, which rewrites one field. Building, refreshing and error display find the same
 * widgets through hashes keyed by record key. The _refreshing flag stops values written by a
 * refresh from travelling back as edits. The sub-record tabs share one panel, rebuilt when its
 * content differs.
 */
#include "entity_form_dialog.h"

#include "app_context.h"
#include "detach.h"
#include "front_style.h"
#include "input_names.h"
#include "number_pad.h"
#include "plain_tooltip.h"
#include "presenter.h"
#include "sx_entity_tab_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The two slots match no key in recordKeys(), so _group can place them among record keys in a row
// and still tell them apart.
const QString boxesSlot = QStringLiteral("#boxes");
const QString typeSlot = QStringLiteral("#type");

// The label starts hidden and showLine reveals it later. Plain text format keeps markup inside a
// message from being rendered.
QLabel *errorLine(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(name);
    label->setProperty("role", QStringLiteral("error"));
    label->setWordWrap(true);
    label->hide();
    return label;
}

// Callers pass _errors.value(key), which is null for a key without an error line, so null is
// accepted. An empty optional clears and hides the label, which gives its space back to the
// layout.
void showLine(QLabel *label, const std::optional<QString> &text)
{
    if (!label)
        return;
    label->setText(text.value_or(QString()));
    label->setVisible(text.has_value());
}

// A field's frame: its caption over what the caller adds to the returned layout.
QVBoxLayout *captioned(QWidget *box, const QString &caption)
{
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *label = new QLabel(caption, box);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    return layout;
}

// A range from 0 to 0 makes Qt draw a bar without a known end. It is created hidden, so whoever
// uses it has to show it.
QProgressBar *busyBar(const QString &name, QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(name);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(28, 6);
    bar->hide();
    return bar;
}

// The tab buttons expand vertically, so they fill whatever height is set here.
constexpr int tabStripHeight = 40;

// Shows a sub-record dialog over the window of `owner`; true when it closed after a save or a delete.
QCoro::Task<bool> showTabDialog(QPointer<QWidget> owner, _SxEntityTabDialogState *state)
{
    // Both checks come before the dialog is created. To the caller, a missing presenter or owner
    // looks the same as a dialog closed without a save or a delete.
    Presenter *presenter = AppContext::instance().presenter;
    if (!presenter || !owner)
        co_return false;
    auto *dialog = new _SxEntityTabDialog(state, owner->window());
    // Held in a local so that the task outlives the wait. The owner is not touched after it, as
    // the form may be gone by then.
    auto shown = presenter->showDialog(dialog);
    const int result = co_await shown;
    co_return result == QDialog::Accepted;
}

// A cell text on one line, cut with an ellipsis by the table.
QTableWidgetItem *cell(const QString &text)
{
    // Line breaks are replaced only in the displayed text; the tooltip is made from the full text,
    // so what the table cuts can still be read.
    auto *item = new QTableWidgetItem(QString(text).replace(u'\n', u' '));
    item->setFlags(Qt::ItemIsEnabled);
    item->setToolTip(plainToolTip(text));
    return item;
}

} // namespace

// Whether the record is new decides the title, the save caption and which inputs are built, and it
// is read here once; a refresh changes values and visibility but never adds or removes an input.
// The state is not owned: _state is a guarded pointer, and the handlers test it before use.
_EntityFormDialog::_EntityFormDialog(_EntityFormDialogState *state, QWidget *parent) : QFrame(parent), _state(state)
{
    setObjectName(QStringLiteral("entity-form"));
    setFrameShape(QFrame::StyledPanel);
    const PosText &text = state->posText();

    auto *layout = new QVBoxLayout(this);
    _title = new QLabel(text.ui(state->isNew() ? QStringLiteral("createEntity") : QStringLiteral("editEntity")), this);
    _title->setTextFormat(Qt::PlainText);
    _title->setObjectName(QStringLiteral("entity-form-title"));
    _title->setAlignment(Qt::AlignRight);
    QFont titleFont = _title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    _title->setFont(titleFont);
    layout->addWidget(_title);

    layout->addWidget(_tabs());
    _panelSlot = new QVBoxLayout;
    // The record panel and the sub-record panel sit in the same slot, and _refreshTabs shows one
    // of them at a time. The record panel is built once and only hidden, so its inputs keep their
    // content while another tab is open.
    _recordPanel = _fichaPanel();
    _panelSlot->addWidget(_recordPanel);
    _tabPanel = new QFrame(this);
    _tabPanel->setObjectName(QStringLiteral("entity-tab-panel"));
    // The layout has to exist before the first refresh, because _rebuildTabPanel takes it from the
    // panel and fills it.
    new QVBoxLayout(_tabPanel);
    _tabPanel->hide();
    _panelSlot->addWidget(_tabPanel, 1);
    layout->addLayout(_panelSlot, 1);

    _saveError = errorLine(QStringLiteral("entity-form-save-error"), this);
    layout->addWidget(_saveError);

    auto *buttons = new QHBoxLayout;
    _back = new QPushButton(QIcon::fromTheme(QStringLiteral("window-close")), text.ui(QStringLiteral("back")), this);
    _back->setObjectName(QStringLiteral("entity-form-back"));
    _save = new QPushButton(QIcon::fromTheme(QStringLiteral("document-save")),
                            text.ui(state->isNew() ? QStringLiteral("createCustomer") : QStringLiteral("editCustomer")),
                            this);
    _save->setObjectName(QStringLiteral("entity-form-save"));
    _save->setDefault(true);
    buttons->addWidget(_back);
    buttons->addWidget(_save);
    // No member points to this bar; _refresh looks it up by its object name, so the two strings
    // have to stay equal.
    buttons->addWidget(busyBar(QStringLiteral("entity-form-saving"), this));
    layout->addLayout(buttons);

    connect(_back, &QPushButton::clicked, this, [this] {
        if (_state)
            _state->back();
    });
    connect(_save, &QPushButton::clicked, this, [this] {
        if (_state)
            detach(_state->_save(), "save");
    });
    // The state keeps this function and may outlive the form, so it captures a guarded pointer
    // instead of this. Once the form is gone, showTabDialog finds no owner and answers false.
    QPointer<QWidget> self(this);
    state->tabs().setTabDialogShower([self](_SxEntityTabDialogState *dialog) { return showTabDialog(self, dialog); });
    // The signal changed covers everything the form shows, while textChanged names a single key
    // whose text the state itself has altered.
    connect(state, &_EntityFormDialogState::changed, this, &_EntityFormDialog::_refresh);
    connect(state, &_EntityFormDialogState::textChanged, this, &_EntityFormDialog::_refreshText);
    connect(state, &_EntityFormDialogState::transientMessage, this, [](const QString &message) {
        if (Presenter *presenter = AppContext::instance().presenter)
            presenter->snack(message);
    });
    // Has to come last: the refresh uses the save error line, both buttons, the check boxes and
    // both panels without testing them for null.
    _refresh();
}

// Lays the record out as four groups in a grid of two columns. Each inner list is one line of
// fields, so moving a key between lists moves its input without further changes.
QWidget *_EntityFormDialog::_fichaPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("entity-record-panel"));
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    // The code row exists only for a stored record. For a new one the state still keeps and sends
    // the key; it just has no input here.
    QList<QList<QString>> main;
    if (!_state->isNew())
        main << QList<QString>{QStringLiteral("Entidade")};
    main << QList<QString>{boxesSlot} << QList<QString>{typeSlot} << QList<QString>{QStringLiteral("Nome")}
         << QList<QString>{QStringLiteral("Alias"), QStringLiteral("Cor")}
         << QList<QString>{QStringLiteral("Pais"), QStringLiteral("Contribuinte")}
         << QList<QString>{QStringLiteral("Actividade")};
    grid->addWidget(_group(main), 0, 0);
    grid->addWidget(_group({{QStringLiteral("Nome_Contacto")}, {QStringLiteral("Telefone")}, {QStringLiteral("Telemovel")},
                            {QStringLiteral("Fax")}, {QStringLiteral("E_Mail")}}), 0, 1);
    grid->addWidget(_group({{QStringLiteral("Morada1"), QStringLiteral("Numero")}, {QStringLiteral("Morada2")},
                            {QStringLiteral("Localidade")}, {QStringLiteral("Estado"), QStringLiteral("Inscricao_Estadual")},
                            {QStringLiteral("Municipio"), QStringLiteral("Inscricao_Municipal")},
                            {QStringLiteral("Codigo_Postal"), QStringLiteral("Descricao_Postal")}}), 1, 0);
    grid->addWidget(_group({{QStringLiteral("Tipo_Preco"), QStringLiteral("Prazo_Pagamento")},
                            {QStringLiteral("Desconto1"), QStringLiteral("Desconto2")}, {QStringLiteral("Codigo_Iva_Empresa")},
                            {QStringLiteral("Limite_Credito")}, {QStringLiteral("Observacoes")}}), 1, 1);
    // Equal stretch keeps both columns the same share of the width, whatever their fields ask for.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return panel;
}

// Fields on one line share its width equally. The helpers called here store their widgets in
// members or under their key, so a key or slot may occur only once in the whole form; a second one
// would replace the first and leave it without refreshes.
QWidget *_EntityFormDialog::_group(const QList<QList<QString>> &rows)
{
    auto *group = new QGroupBox(this);
    auto *layout = new QVBoxLayout(group);
    for (const auto &row : rows) {
        auto *line = new QHBoxLayout;
        for (const QString &key : row) {
            QWidget *field = key == boxesSlot ? _boxes() : key == typeSlot ? _typeInput() : _field(key);
            line->addWidget(field, 1);
        }
        layout->addLayout(line);
    }
    // Takes up the spare height, so that the lines stay together at the top when the neighbouring
    // group is taller.
    layout->addStretch(1);
    return group;
}

// Builds the input that suits the kind of the key and registers it for _refresh. Lookups and the
// colour go to their own builders; the remaining kinds become a note area or a line edit.
QWidget *_EntityFormDialog::_field(const QString &key)
{
    const EntityRecordKey *record = _EntityFormDialogState::recordKey(key);
    // An unknown key yields an empty widget, so the line keeps its place and the caller never adds
    // a null.
    if (!record)
        return new QWidget(this);
    if (record->kind == EntityFieldKind::lookup)
        return _lookupInput(key);
    if (record->kind == EntityFieldKind::color)
        return _colorInput();

    const PosText &text = _state->posText();
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("entity-box-") + key);
    // A fixed label is shown as it stands, as with \"Fax\"; any other label is the key of an
    // interface text.
    const QString caption = record->fixedLabel ? record->label : text.ui(record->label);
    auto *layout = captioned(box, caption);

    if (record->kind == EntityFieldKind::notes) {
        _notes = new QPlainTextEdit(box);
        _notes->setObjectName(QStringLiteral("entity-field-") + key);
        _notes->setFixedHeight(_notes->fontMetrics().lineSpacing() * 4 + 12);
        // This signal also fires when a refresh writes the text, hence the test of _refreshing.
        // Without it, the written value would be reported as an edit by the user.
        connect(_notes, &QPlainTextEdit::textChanged, this, [this, key] {
            if (_state && !_refreshing)
                _state->setText(key, _notes->toPlainText());
        });
        layout->addWidget(_notes);
    } else {
        auto *line = new QLineEdit(box);
        line->setObjectName(QStringLiteral("entity-field-") + key);
        // A code can be seen and copied but not typed over.
        line->setReadOnly(record->kind == EntityFieldKind::code);
        if (record->kind == EntityFieldKind::decimal) {
            line->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            NumberPad::attach(line, NumberPadState::Kind::decimal, text.numberPad());
        }
        // textEdited is raised by typing and not by setText, so no _refreshing test is needed
        // here.
        connect(line, &QLineEdit::textEdited, this, [this, key](const QString &value) {
            if (_state)
                _state->setText(key, value);
        });
        _lines.insert(key, line);
        // The event filter lets the form notice when the focus leaves this line and start the
        // check. The bar beside it runs while that check is pending.
        if (record->kind == EntityFieldKind::taxId) {
            line->installEventFilter(this);
            auto *row = new QHBoxLayout;
            row->addWidget(line, 1);
            _taxIdChecking = busyBar(QStringLiteral("entity-taxid-checking"), box);
            row->addWidget(_taxIdChecking);
            layout->addLayout(row);
            _taxIdNote = new QLabel(box);
            _taxIdNote->setTextFormat(Qt::PlainText);
            _taxIdNote->setObjectName(QStringLiteral("entity-taxid-note"));
            _taxIdNote->setProperty("role", QStringLiteral("note"));
            _taxIdNote->hide();
            layout->addWidget(_taxIdNote);
        } else {
            layout->addWidget(line);
        }
    }
    auto *error = errorLine(QStringLiteral("entity-error-") + key, box);
    // Registered under the record key, which is how _refresh pairs an error text with its line.
    _errors.insert(key, error);
    layout->addWidget(error);
    _fieldBoxes.insert(key, box);
    nameInputs(box, caption);
    return box;
}

// Builds a combo box with a reload button. It starts empty; _refresh fills it from the state's
// entries and decides whether the box and the button are enabled. The caller has already made sure
// that the key exists.
QWidget *_EntityFormDialog::_lookupInput(const QString &key)
{
    const EntityRecordKey *record = _EntityFormDialogState::recordKey(key);
    const PosText &text = _state->posText();
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("entity-box-") + key);
    auto *layout = captioned(box, text.ui(record->label));
    auto *row = new QHBoxLayout;
    auto *combo = new QComboBox(box);
    combo->setObjectName(QStringLiteral("entity-lookup-") + key);
    // _fillCombo casts the model to this type in order to disable single entries.
    combo->setModel(new QStandardItemModel(combo));
    // activated is raised only by a choice of the user, so refilling the box during a refresh does
    // not come back as a pick.
    connect(combo, &QComboBox::activated, this, [this, key, combo](int index) {
        if (_state && index >= 0)
            _state->pick(key, combo->itemData(index).toString());
        _refresh(); // a refused pick shows the value again
    });
    auto *refresh = new QToolButton(box);
    refresh->setObjectName(QStringLiteral("entity-refresh-") + key);
    refresh->setIcon(QIcon::fromTheme(QStringLiteral("view-refresh")));
    refresh->setText(QStringLiteral("↻"));
    refresh->setToolTip(text.literal(QStringLiteral("Atualizar")));
    connect(refresh, &QToolButton::clicked, this, [this, key] {
        if (_state)
            _state->lookups().refresh(key);
    });
    row->addWidget(combo, 1);
    row->addWidget(refresh);
    layout->addLayout(row);
    auto *error = errorLine(QStringLiteral("entity-error-") + key, box);
    layout->addWidget(error);
    _combos.insert(key, combo);
    _refreshButtons.insert(key, refresh);
    _errors.insert(key, error);
    _fieldBoxes.insert(key, box);
    nameInputs(box, text.ui(record->label));
    return box;
}

// A new record shows its type in a read-only line, a stored one offers a choice. Only one of
// _typeLine and _typeCombo is therefore set, and _refresh tests each before use. Both carry the
// same object name.
QWidget *_EntityFormDialog::_typeInput()
{
    const PosText &text = _state->posText();
    auto *box = new QWidget(this);
    auto *layout = captioned(box, text.ui(QStringLiteral("type")));
    if (_state->isNew()) {
        _typeLine = new QLineEdit(box);
        _typeLine->setObjectName(QStringLiteral("entity-type"));
        _typeLine->setReadOnly(true);
        layout->addWidget(_typeLine);
    } else {
        _typeCombo = new QComboBox(box);
        _typeCombo->setObjectName(QStringLiteral("entity-type"));
        _typeCombo->setModel(new QStandardItemModel(_typeCombo));
        connect(_typeCombo, &QComboBox::activated, this, [this](int index) {
            if (_state && index >= 0)
                _state->pickType(_typeCombo->itemData(index).toString());
            _refresh();
        });
        layout->addWidget(_typeCombo);
    }
    _typeError = errorLine(QStringLiteral("entity-type-error"), box);
    layout->addWidget(_typeError);
    nameInputs(box, text.ui(QStringLiteral("type")));
    return box;
}

// The colours are a fixed list, so the box is filled once here and a refresh only moves the
// current entry. It has no error line.
QWidget *_EntityFormDialog::_colorInput()
{
    const PosText &text = _state->posText();
    auto *box = new QWidget(this);
    auto *layout = captioned(box, text.ui(QStringLiteral("color")));
    _color = new QComboBox(box);
    _color->setObjectName(QStringLiteral("entity-color"));
    for (const auto &entry : _EntityFormDialogState::colorEntries(text))
        _color->addItem(entry.label, entry.code);
    connect(_color, &QComboBox::activated, this, [this](int index) {
        if (_state && index >= 0)
            _state->pickColor(_color->itemData(index).toString());
    });
    layout->addWidget(_color);
    nameInputs(box, text.ui(QStringLiteral("color")));
    return box;
}

// The two check boxes have no record key of their own in recordKeys(); they go through setActive
// and setPrivate instead of setText.
QWidget *_EntityFormDialog::_boxes()
{
    const PosText &text = _state->posText();
    auto *box = new QWidget(this);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    _active = new QCheckBox(text.ui(QStringLiteral("active")), box);
    _active->setObjectName(QStringLiteral("entity-active"));
    _private = new QCheckBox(text.ui(QStringLiteral("private")), box);
    _private->setObjectName(QStringLiteral("entity-private"));
    // toggled also fires on setChecked, so the flag keeps a refresh from being taken for a click.
    connect(_active, &QCheckBox::toggled, this, [this](bool on) {
        if (_state && !_refreshing)
            _state->setActive(on);
    });
    connect(_private, &QCheckBox::toggled, this, [this](bool on) {
        if (_state && !_refreshing)
            _state->setPrivate(on);
    });
    layout->addWidget(_active);
    layout->addWidget(_private);
    layout->addStretch(1);
    return box;
}

// Watches the tax id line only, as that is the object the filter is installed on and compared
// with. The event is not consumed, so the line still handles its own loss of focus.
bool _EntityFormDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The focus going to the save key is the press of a save, which checks the tax id itself: a check started here
    // would hold the key before the press reached it, and the tap would be lost.
    if (event->type() == QEvent::FocusOut && _state && watched == _lines.value(QStringLiteral("Contribuinte"))
        && QApplication::focusWidget() != _save)
        _state->taxIdFocusLost();
    return QFrame::eventFilter(watched, event);
}

void _EntityFormDialog::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    if (_state)
        _refreshTabs(); // the tab labels cut to their new width
}

// Rebuilds the list from scratch and selects the entry whose code equals value. An entry that may
// not be picked is greyed but can still be the current one, so a stored value stays visible after
// it has stopped being selectable.
void _EntityFormDialog::_fillCombo(QComboBox *combo, const QList<_LookupValue> &entries, const QString &value,
                                   const std::function<bool(const QString &)> &pickable)
{
    auto *model = qobject_cast<QStandardItemModel *>(combo->model());
    model->clear();
    int current = -1;
    for (const auto &entry : entries) {
        auto *item = new QStandardItem(entry.label);
        // The code travels with the item as user data, and the activated handlers read it back
        // from there; the label is for display only.
        item->setData(entry.code, Qt::UserRole);
        if (!entry.selectable || !pickable(entry.code))
            item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
        model->appendRow(item);
        // With duplicate codes the first entry wins. For the codes PT, BR, BR and the value BR,
        // current becomes 1 and the third row leaves it alone.
        if (current < 0 && !value.isEmpty() && entry.code == value)
            current = model->rowCount() - 1;
    }
    // Set even when it is -1, because a combo box can select its first row by itself once rows
    // arrive. An empty or unknown value then shows as no choice instead of the first entry.
    combo->setCurrentIndex(current);
}

// Writes one value that the state has changed by itself, such as a name taken from the register.
// Combo boxes are not handled here; they follow with the next changed signal.
void _EntityFormDialog::_refreshText(const QString &key)
{
    if (!_state)
        return;
    _refreshing = true;
    const QString value = _state->text(key);
    // Equal text is left alone because setText moves the cursor to the end, which would disturb
    // someone typing in the middle.
    if (QLineEdit *line = _lines.value(key); line && line->text() != value)
        line->setText(value);
    // The notes are not in _lines, as they use another widget type, and so need their own branch.
    if (key == u"Observacoes" && _notes && _notes->toPlainText() != value)
        _notes->setPlainText(value);
    _refreshing = false;
}

// Brings every input, error line and button in step with the state. It runs after each change, so
// also on each keystroke, and therefore writes texts only where they differ.
void _EntityFormDialog::_refresh()
{
    if (!_state)
        return;
    _refreshing = true;
    const _EntityFormDialogState &s = *_state;
    const bool saving = s.saving();
    for (auto it = _lines.cbegin(); it != _lines.cend(); ++it) {
        if (it.value()->text() != s.text(it.key()))
            it.value()->setText(s.text(it.key()));
        it.value()->setEnabled(!saving);
        // An empty required field is reported before a malformed number, since both share the one
        // error line.
        showLine(_errors.value(it.key()), s.requiredError(it.key()) ? s.requiredError(it.key()) : s.numberError(it.key()));
    }
    if (_notes) {
        if (_notes->toPlainText() != s.text(QStringLiteral("Observacoes")))
            _notes->setPlainText(s.text(QStringLiteral("Observacoes")));
        _notes->setEnabled(!saving);
    }
    // Must follow the loop above, which has already written to this same label: the loop knows
    // nothing of the tax id error and would hide it.
    showLine(_errors.value(QStringLiteral("Contribuinte")),
             s.taxIdError() ? s.taxIdError() : s.requiredError(QStringLiteral("Contribuinte")));
    if (_taxIdChecking)
        _taxIdChecking->setVisible(s.checkingTaxId());
    if (_taxIdNote) {
        const auto note = s.taxIdNote();
        _taxIdNote->setText(note.value_or(QString()));
        _taxIdNote->setVisible(note.has_value());
    }
    for (auto it = _combos.cbegin(); it != _combos.cend(); ++it) {
        const QString key = it.key();
        // During a save the entries are not greyed by what canPick answers, only by their own
        // selectable mark; whether the box reacts at all is decided by canChange below.
        _fillCombo(it.value(), s.lookups().entries(key), s.text(key).trimmed(),
                   [&s, key](const QString &code) { return s.lookups().canPick(key, code) || s.saving(); });
        it.value()->setEnabled(s.lookups().canChange(it.key()));
        _refreshButtons.value(it.key())->setEnabled(s.lookups().canRefresh());
        showLine(_errors.value(it.key()), s.lookups().fieldError(it.key()));
    }
    if (_typeLine)
        _typeLine->setText(s.lookups().typeLabel());
    if (_typeCombo) {
        _fillCombo(_typeCombo, s.lookups().typeEntries(), s.type(),
                   [&s](const QString &code) { return s.lookups().canPickType(code) || s.saving(); });
        _typeCombo->setEnabled(s.lookups().canChangeType());
    }
    showLine(_typeError, s.lookups().typeError());
    if (_color) {
        // A colour code outside the list is not found and gives -1, so the box shows no choice
        // while the state keeps the stored code.
        _color->setCurrentIndex(_color->findData(s.colorValue()));
        _color->setEnabled(!saving);
    }
    // May raise toggled, which the handlers ignore while _refreshing is set.
    _active->setChecked(s.active());
    _active->setEnabled(s.canChangeActive());
    _private->setChecked(s.isPrivate());
    _private->setEnabled(s.canChangePrivate());
    const bool brazil = s.showsBrazilianRegistrations();
    // Only the boxes are hidden. Text already entered stays in the state and is still part of what
    // is saved.
    for (const QString &key : {QStringLiteral("Inscricao_Estadual"), QStringLiteral("Inscricao_Municipal")})
        if (QWidget *box = _fieldBoxes.value(key))
            box->setVisible(brazil);
    showLine(_saveError, s.saveError());
    _back->setEnabled(!saving);
    _save->setEnabled(s.canSave());
    if (auto *spinner = findChild<QProgressBar *>(QStringLiteral("entity-form-saving")))
        spinner->setVisible(saving);
    _refreshTabs();
    // Cleared after the last widget has been written; clearing it earlier would let the remaining
    // writes be taken for edits.
    _refreshing = false;
}

// --- the tabs of the sub-records ----------------------------------------------------------------------------

QWidget *_EntityFormDialog::_tabs()
{
    auto *strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("entity-tabs"));
    strip->setFixedHeight(tabStripHeight);
    auto *layout = new QHBoxLayout(strip);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // The strip is built from the tab numbers of the state, and each button is stored under its
    // number so that _refreshTabs can match it with the selected tab.
    for (int tab : EntityFormTabsState::tabNumbers()) {
        auto *button = new QPushButton(_state->tabs()._sxText(EntityFormTabsState::tabLabelKey(tab)), strip);
        button->setObjectName(QStringLiteral("entity-tab-%1").arg(tab));
        button->setProperty("role", QStringLiteral("tab"));
        // The width must not depend on the text: _refreshTabs cuts the text to the width, and with
        // a normal policy each cut would change the width again. With equal stretch, all buttons
        // share the strip evenly.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        QFont bold = button->font();
        bold.setBold(true);
        button->setFont(bold);
        connect(button, &QPushButton::clicked, this, [this, tab] {
            if (_state)
                _state->tabs()._selectTab(tab);
        });
        _tabButtons.insert(tab, button);
        layout->addWidget(button, 1);
    }
    return strip;
}

// Runs on every refresh and also on a resize, since the labels are cut to the current button
// width.
void _EntityFormDialog::_refreshTabs()
{
    const _EntityFormDialogState &s = *_state;
    for (auto it = _tabButtons.cbegin(); it != _tabButtons.cend(); ++it) {
        QPushButton *button = it.value();
        const bool selected = it.key() == s.tabs().selectedTab();
        const bool enabled = s.tabs().tabEnabled(it.key());
        button->setEnabled(enabled);
        // Polishing again makes the style work out the whole button anew, so it is done only when
        // the selection has really changed.
        if (button->property("selected").toBool() != selected) {
            button->setProperty("selected", selected);
            // The sheet reads the property when the button is polished.
            button->style()->unpolish(button);
            button->style()->polish(button);
        }
        const QString label = s.tabs()._sxText(EntityFormTabsState::tabLabelKey(it.key()));
        // The text gets the button width less 12 pixels, never below zero: a button 92 wide leaves
        // 80 for the label, one 8 wide leaves 0. The full label stays available in the tooltip.
        button->setText(button->fontMetrics().elidedText(label, Qt::ElideRight, qMax(0, button->width() - 12)));
        button->setToolTip(label);
    }
    // Tab 0 is the record itself; any other number shows the shared sub-record panel.
    const bool record = s.tabs().selectedTab() == 0;
    _recordPanel->setVisible(record);
    _tabPanel->setVisible(!record);
    if (!record)
        _rebuildTabPanel();
}

// Fills the shared panel for the selected tab: a top bar with the button for a new entry and the
// loading bar, and below it an error, a note that there is nothing, or the table.
void _EntityFormDialog::_rebuildTabPanel()
{
    const _EntityFormDialogState &s = *_state;
    const int tab = s.tabs().selectedTab();
    // Rows not loaded yet and an empty result both end up as an empty list here; the signature
    // below still tells them apart through has_value.
    const EntityRows rows = s.tabs().tabRows(tab).value_or(EntityRows());
    // Built again only when what it shows changed, so that a scrolled table stays where it is.
    QStringList shown{QString::number(tab), QString::number(s.tabs().tabLoading()), s.tabs().tabError().value_or(QStringLiteral("-")),
                      QString::number(s.tabs().tabRows(tab).has_value()), QString::number(rows.size()),
                      QString::number(s.lookups().countries().size()), QString::number(s.isNew())};
    // Every cell value is part of the signature, so an edit that leaves the number of rows
    // unchanged still causes a rebuild. The number of countries is included because the table of
    // tab 2 shows country descriptions.
    for (const EntityRow &row : rows)
        for (const auto &[key, value] : row)
            shown << key + u'=' + value;
    const QString signature = shown.join(u'\x1f');
    if (signature == _tabPanelShown)
        return;
    // Anything new that the panel is to show has to enter the signature as well; otherwise a
    // change of it would return early above and leave the old content standing.
    _tabPanelShown = signature;

    auto *layout = qobject_cast<QVBoxLayout *>(_tabPanel->layout());
    // takeAt hands the layout item over but not the widget in it, so the two are disposed of
    // separately. The stretch at the end has no widget.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Later: a tap on it may be what changed the panel. Nameless meanwhile, so nothing finds it.
            widget->hide();
            for (QObject *part : widget->findChildren<QObject *>())
                part->setObjectName(QString());
            widget->setObjectName(QString());
            widget->deleteLater();
        }
        delete item;
    }
    auto *top = new QWidget(_tabPanel);
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    if (EntityFormTabsState::tabHasNewButton(tab)) {
        auto *button = new QPushButton(s.tabs()._newButtonText(tab), top);
        button->setObjectName(QStringLiteral("entity-tab-new"));
        button->setProperty("role", QStringLiteral("primary"));
        // Sub-records cannot be added while the record itself is still new.
        button->setEnabled(!s.isNew());
        connect(button, &QPushButton::clicked, this, [this, tab] {
            if (_state)
                detach(_state->tabs()._openTabDialog(tab), "openTabDialog");
        });
        topLayout->addWidget(button);
    }
    topLayout->addStretch(1);
    if (s.tabs().tabLoading()) {
        auto *busy = busyBar(QStringLiteral("entity-tab-loading"), top);
        // busyBar creates its bar hidden. This one is made only while loading, so it is shown at
        // once and disappears with the next rebuild.
        busy->show();
        topLayout->addWidget(busy);
    }
    layout->addWidget(top);

    // An error takes precedence over rows. The empty note waits until loading has ended; until
    // then an empty table stands in its place.
    if (s.tabs().tabError()) {
        auto *error = new QLabel(*s.tabs().tabError(), _tabPanel);
        error->setTextFormat(Qt::PlainText);
        error->setObjectName(QStringLiteral("entity-tab-error"));
        error->setProperty("role", QStringLiteral("error"));
        error->setWordWrap(true);
        layout->addWidget(error);
    } else if (rows.isEmpty() && !s.tabs().tabLoading()) {
        auto *none = new QLabel(s.tabs()._sxText(QStringLiteral("none")), _tabPanel);
        none->setTextFormat(Qt::PlainText);
        none->setObjectName(QStringLiteral("entity-tab-none"));
        layout->addWidget(none);
    } else {
        layout->addWidget(_sxTable(rows, tab, _tabPanel), 1);
    }
    // Without rows the stretch pushes the content to the top; with rows it is 0 and the table
    // takes the height.
    layout->addStretch(rows.isEmpty() ? 1 : 0);
}

// Builds a read-only table with one column for each entry of _tableColumns. The cells are texts
// computed now, so later changes in the state show up only through a rebuild.
QWidget *_EntityFormDialog::_sxTable(const EntityRows &rows, int tab, QWidget *parent)
{
    const PosText &text = _state->posText();
    const QList<_SxColumn> columns = EntityFormTabsState::_tableColumns(tab);
    auto *table = new QTableWidget(int(rows.size()), int(columns.size()), parent);
    table->setObjectName(QStringLiteral("entity-tab-table"));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideRight);
    table->verticalHeader()->hide();
    // The columns divide the full width among them, so long texts are cut rather than scrolled
    // sideways.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    QHeaderView *header = table->horizontalHeader();
    header->setProperty("role", QStringLiteral("sub-records"));
    // The table has polished its header already; the sheet reads the role when the header is polished again.
    header->style()->unpolish(header);
    header->style()->polish(header);
    QStringList headers;
    for (const _SxColumn &column : columns)
        headers << text.literal(column.header);
    table->setHorizontalHeaderLabels(headers);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < columns.size(); ++c) {
            const _SxColumn &column = columns.at(c);
            // This column shows a description looked up by the state instead of the value in the
            // row. The comparison is with the untranslated header, so it holds in any interface
            // language.
            const bool country = tab == 2 && column.header == u"País";
            table->setItem(r, c, cell(country ? _state->tabs()._countryTableDescription(rows.at(r)) : column.value(rows.at(r))));
        }
    if (EntityFormTabsState::tabRowsEditable(tab)) {
        table->setCursor(Qt::PointingHandCursor);
        // The rows are captured by value, so a click opens the row the user sees even if the state
        // has loaded other rows meanwhile. The table is never sorted, which keeps row r of the
        // table equal to rows.at(r).
        connect(table, &QTableWidget::cellClicked, this, [this, tab, rows](int r, int) {
            if (_state && r >= 0 && r < rows.size())
                detach(_state->tabs()._openTabDialog(tab, rows.at(r)), "openTabDialog");
        });
    }
    return table;
}
