/*
 * Reads the rows of an entity's sub-record tabs and edits them through dialogs. Selecting a tab
 * starts a read whose rows are kept by tab number, so coming back to the tab shows them without
 * another read. Opening a dialog turns a row into named fields, gathers the drop-down lists, and
 * hands the dialog two jobs that both end in _executeTab; afterwards the kept rows are dropped and
 * read again. Since a read can end after the user has moved on, a generation counter and the
 * selected tab decide whether its result still counts. The form itself may be gone after a wait,
 * so the coroutines that touch it again watch it through a QPointer.
 */
#include "entity_form_tabs_state.h"

#include "entity_form_dialog_state.h"
#include "pos_error.h"
#include "sx_entity_tab_dialog_state.h"

#include <algorithm>

namespace {

const QStringList &standardLabels = CustomerLookupService::labelNames();

// The rows each tab of the sub-records reads.
const QHash<int, QString> &tabActions()
{
    // Tab 0, the record itself, has no entry, so tabAction gives nothing for it and _loadTab
    // leaves at once.
    static const QHash<int, QString> actions{{1, QStringLiteral("Soap_Sx.Ver_Contactos")},
                                             {2, QStringLiteral("Soap_Sx.Ver_Moradas")},
                                             {3, QStringLiteral("Soap_Sx.Ver_Marca_Modelo")},
                                             {8, QStringLiteral("Soap_Sx.Ver_Precos")},
                                             {9, QStringLiteral("Soap_Sx.Ver_Maps")}};
    return actions;
}

// The first of `columns` whose trimmed text is not empty, as it stands; "" when there is none.
QString firstFilledAsIs(const EntityRow &row, const QStringList &columns)
{
    // Trimming serves the test alone: with Nome "  " and Nome_Contacto " Ana ", the result is "
    // Ana " with its spaces.
    for (const QString &column : columns)
        if (const auto text = entityRowValue(row, column); text && !text->trimmed().isEmpty())
            return *text;
    return {};
}

// The keys of an address that the server's options may leave read-only, in the order of its answer.
const QStringList &optionKeys()
{
    // In the options row each key carries the prefix "Pode_", as in "Pode_GLN"; the bare key is
    // what goes into the capabilities list.
    static const QStringList keys{QStringLiteral("Tipo_Morada"), QStringLiteral("Codigo"), QStringLiteral("GLN"),
                                  QStringLiteral("GLN_Entrega")};
    return keys;
}

QCoro::Task<void> noJob()
{
    // Thrown inside a coroutine, so the exception is kept in the task and reaches the dialog when
    // it awaits the job, the same way as a failed server call.
    throw StateError(QStringLiteral("Soap_Sx sem resposta."));
    // Never reached, but it is what makes this function a coroutine; without it the throw would
    // leave the call itself before any task was returned.
    co_return;
}

} // namespace

EntityFormTabsState::EntityFormTabsState(_EntityFormDialogState &state) : _state(state)
{
}

bool EntityFormTabsState::tabEnabled(int tab) const
{
    // Sub-records hang on the code of an existing entity, so a new record has its own tab and no
    // other.
    return tab == 0 || !_state.isNew();
}

const QList<int> &EntityFormTabsState::tabNumbers()
{
    static const QList<int> tabs{0, 1, 2, 3, 8, 9};
    return tabs;
}

QString EntityFormTabsState::tabLabelKey(int tab)
{
    switch (tab) {
    case 1: return QStringLiteral("contacts");
    case 2: return QStringLiteral("addresses");
    case 3: return QStringLiteral("brandModel");
    case 8: return QStringLiteral("prices");
    case 9: return QStringLiteral("maps");
    default: return QStringLiteral("record");
    }
}

std::optional<QString> EntityFormTabsState::tabAction(int tab)
{
    const auto found = tabActions().constFind(tab);
    if (found == tabActions().cend())
        return std::nullopt;
    return *found;
}

QString EntityFormTabsState::tabDialogTitle(int tab)
{
    // The titles are also the last word of the server actions built in _executeTab, so rewording
    // or translating one changes which action is called. The tabs without a title are those that
    // tabRowsEditable refuses.
    switch (tab) {
    case 1: return QStringLiteral("Contacto");
    case 2: return QString::fromLatin1(_SxEntityTabDialogState::addressTitle);
    case 9: return QStringLiteral("Maps");
    default: return {};
    }
}

std::optional<EntityRows> EntityFormTabsState::tabRows(int tab) const
{
    // A tab that was read and has no rows gives an empty list, which differs from the nullopt of a
    // tab not read.
    const auto found = _tabRows.constFind(tab);
    if (found == _tabRows.cend())
        return std::nullopt;
    return *found;
}

QString EntityFormTabsState::_entityCode() const
{
    // The form's own field comes first, then Codigo and last Entidade of the row the form was
    // opened with. A Codigo that is present there is taken as it is, trimmed, without going on to
    // Entidade.
    const QString own = _state.text(QStringLiteral("Entidade")).trimmed();
    if (!own.isEmpty())
        return own;
    if (const auto code = entityRowValue(_state.initial(), QStringLiteral("Codigo")))
        return code->trimmed();
    return entityRowValue(_state.initial(), QStringLiteral("Entidade")).value_or(QString()).trimmed();
}

QString EntityFormTabsState::_sxText(const QString &key) const
{
    // Two keys are stored under other names in the text table; the rest are looked up unchanged.
    if (key == u"none")
        return _state.posText().ui(QStringLiteral("noResults"));
    if (key == u"companyVat")
        return _state.posText().ui(QStringLiteral("vat"));
    return _state.posText().ui(key);
}

QString EntityFormTabsState::_newButtonText(int tab) const
{
    switch (tab) {
    case 1: return _sxText(QStringLiteral("newContact"));
    case 2: return _sxText(QStringLiteral("newAddress"));
    case 9: return _sxText(QStringLiteral("editMaps"));
    default: return _sxText(QStringLiteral("new"));
    }
}

QList<_SxColumn> EntityFormTabsState::_tableColumns(int tab)
{
    // Pairs a heading with the column names under which the rows may carry its value.
    const auto c = [](const char *header, std::initializer_list<const char *> keys) {
        QStringList names;
        for (const char *key : keys)
            names << QString::fromUtf8(key);
        // The literals hold accented letters, such as "Observações", so they have to be read as
        // UTF-8; fromLatin1 would garble the headings and the accented keys would match no column.
        return _SxColumn{QString::fromUtf8(header), names};
    };
    switch (tab) {
    case 1:
        return {c("Nome contacto", {"Nome", "Nome_Contacto", "Contacto"}), c("Observações", {"Observacoes", "Observação"}),
                c("Data", {"Data"})};
    case 2:
        return {c("#", {"Codigo_Morada", "Morada"}), c("Morada", {"Morada1", "Morada"}), c("N.º", {"Numero", "N"}),
                c("Morada 2", {"Morada2"}), c("Localidade", {"Localidade"}), c("País", {"Pais"}),
                c("Cód. Postal", {"Codigo_Postal"}), c("Descrição Postal", {"Descricao_Postal"}),
                c("Correspondência", {"Correspondencia"})};
    case 3:
        return {c("Marca e Modelo", {"Marca_Modelo", "Marca", "Modelo"}), c("Observações", {"Observacoes"}),
                c("Data", {"Data"})};
    case 8:
        return {c("Referência", {"Referencia", "Referência"}), c("Descrição", {"Descricao", "Nome"}),
                c("Preço", {"Preco", "Preço"}), c("Data", {"Data"})};
    case 9:
        return {c("Morada", {"Morada"}), c("X", {"X"}), c("Y", {"Y"})};
    default:
        return {};
    }
}

QString EntityFormTabsState::_countryTableDescription(const EntityRow &row) const
{
    // The form's country list decides first. The row's own Pais_Descricao counts only when the row
    // has no code: an unlisted code "XX" shows the no-description text even if the row describes
    // it.
    const QString code = entityRowValue(row, QStringLiteral("Pais")).value_or(QString()).trimmed();
    for (const auto &entry : _state.lookups().countries())
        if (EntityFormLookupsState::_sameCode(entry.code, code))
            return entry.label;
    const QString described = entityRowValue(row, QStringLiteral("Pais_Descricao")).value_or(QString()).trimmed();
    if (code.isEmpty() && !described.isEmpty())
        return described;
    return _state.lookups()._noDescription();
}

void EntityFormTabsState::_selectTab(int tab)
{
    // An unknown number falls back to the record tab, while a known tab that is disabled leaves
    // the selection and its state untouched.
    if (!tabNumbers().contains(tab))
        tab = 0;
    if (!tabEnabled(tab))
        return;
    ++_tabGeneration; // a read still on its way, for any tab, is dropped
    _selectedTab = tab;
    _tabError.reset();
    // A dropped read returns without touching this flag, so it has to be cleared here or the new
    // tab could appear to load for ever.
    _tabLoading = false;
    emit _state.changed();
    // The task is not awaited: it runs on by itself, and a failed read is caught inside and shown
    // as the tab's error.
    if (tab != 0)
        _loadTab(tab);
}

QCoro::Task<void> EntityFormTabsState::_loadTab(int tab)
{
    const std::optional<QString> action = tabAction(tab);
    const QString code = _entityCode();
    // Rows already kept end the call before the generation moves. A failed read keeps nothing, so
    // selecting the tab again retries it; a caller that wants fresh rows must remove the old ones
    // first.
    if (_state.isNew() || code.isEmpty() || _tabRows.contains(tab) || !action)
        co_return;
    // Raised again even after _selectTab raised it, because _openTabDialog also calls here
    // directly. If the selection made it 5, this read owns 6, and it loses its claim as soon as
    // the counter reaches 7.
    const int stamp = ++_tabGeneration;
    _tabLoading = true;
    _tabError.reset();
    emit _state.changed();

    QPointer<_EntityFormDialogState> alive(&_state);
    // Only the newest read, of the tab still selected, in a form still shown, may change what is shown.
    const auto owns = [&alive, this, stamp, tab] {
        // The form is asked about first, since the other two tests read members that may be gone
        // along with it.
        return _EntityFormDialogState::stillOpen(alive) && _tabGeneration == stamp && _selectedTab == tab;
    };
    const PosText text = _state.posText();
    try {
        auto read = _state.callbacks().onLookup(*action, code);
        EntityRows rows = co_await read;
        if (owns())
            _tabRows.insert(tab, std::move(rows));
    } catch (const std::exception &error) {
        if (owns())
            _tabError = text.message(error);
    }
    // Whoever raised the counter since then has set the loading flag for its own purpose, so a
    // superseded read must not clear it.
    if (!owns())
        co_return;
    _tabLoading = false;
    emit _state.changed();
}

EntityFields EntityFormTabsState::_tabDialogFields(int tab, const EntityRow &row) const
{
    // An empty row is the sign for a new record throughout the dialog code; _openTabDialog
    // defaults to it.
    const bool isNewRecord = row.isEmpty();
    const auto from = [&row](std::initializer_list<const char *> keys) {
        QStringList names;
        for (const char *key : keys)
            names << QString::fromLatin1(key);
        return firstFilledAsIs(row, names);
    };
    // A key with the row's value, or the value of a new record.
    EntityFields fields{{QStringLiteral("Entidade"), _entityCode()}};
    const auto add = [&](const char *key, std::initializer_list<const char *> keys, const QString &fresh = {}) {
        // The fresh value is for new records only. An existing address without
        // Vendedor_Percentagem gets "" in that field, not "0".
        fields.append({QString::fromLatin1(key), isNewRecord ? fresh : from(keys)});
    };
    switch (tab) {
    case 1:
        // The contact's key is left out altogether for a new record instead of being sent empty;
        // Codigo_Morada below follows the same rule.
        if (!isNewRecord)
            add("Contacto", {"Contacto", "Codigo_Contacto", "Codigo"});
        add("Nome", {"Nome", "Nome_Contacto"});
        add("Observacoes", {"Observacoes", "Nota"});
        add("Sistema", {"Sistema"});
        add("Data", {"Data"});
        break;
    case 9:
        add("Morada", {"Morada"});
        break;
    case 2:
        if (!isNewRecord)
            add("Codigo_Morada", {"Codigo_Morada"});
        add("Nome", {"Nome"});
        add("Contribuinte", {"Contribuinte"});
        add("Tipo_Morada", {"Tipo_Morada"}, QStringLiteral("Se"));
        add("Codigo", {"Codigo"});
        add("GLN", {"GLN"});
        add("GLN_Entrega", {"GLN_Entrega", "GLN.Entrega"});
        add("Correspondencia", {"Correspondencia"}, QStringLiteral("true"));
        add("Morada", {"Morada", "Morada1"});
        add("Numero", {"Numero", "N"});
        add("Morada2", {"Morada2"});
        add("Localidade", {"Localidade"});
        // A new address starts in the country now chosen in the form, which also decides the
        // states that _tabDialogLookups reads for it.
        add("Pais", {"Pais"}, _state.text(QStringLiteral("Pais")));
        add("Estado", {"Estado"});
        add("Municipio", {"Municipio"});
        add("Codigo_Postal", {"Codigo_Postal", "CP"});
        add("Descricao_Postal", {"Descricao_Postal"});
        add("Vendedor", {"Vendedor"});
        add("Comissionista", {"Comissionista"});
        add("Vendedor_Percentagem", {"Vendedor_Percentagem", "Vendedor.Percentagem"}, QStringLiteral("0"));
        add("Comissionista_Percentagem", {"Comissionista_Percentagem", "Comissionista.Percentagem"}, QStringLiteral("0"));
        add("X", {"X", "x"});
        add("Y", {"Y", "y"});
        // _openTabDialog refuses to edit an existing address whose Data comes out empty, so this
        // field is needed even if it is not changed.
        add("Data", {"Data"});
        add("Sistema", {"Sistema"});
        break;
    default:
        break;
    }
    return fields;
}

// The fields are taken by value because the coroutine still reads them after its waits, when a
// caller's temporary could be gone. The reads run one after another, and if the form closes during
// one, the lists gathered so far are returned; the caller makes its own check before using them.
QCoro::Task<SxLookups> EntityFormTabsState::_tabDialogLookups(int tab, EntityFields fields)
{
    SxLookups lookups;
    if (tab != 2)
        co_return lookups;
    const QString country = entityRowValue(fields, QStringLiteral("Pais")).value_or(QString()).trimmed();
    const QString state = entityRowValue(fields, QStringLiteral("Estado")).value_or(QString()).trimmed();
    const QString code = _entityCode();
    const QString noDescription = _state.lookups()._noDescription();
    // A copy, so the list stays the same across the waits even if the form loads its countries
    // again.
    const QList<_LookupValue> countries = _state.lookups().countries();
    QPointer<_EntityFormDialogState> alive(&_state);

    auto readOptions = _state.lookups()._lookupRows(QStringLiteral("Entity.Address.Options"), code);
    const EntityRows options = co_await readOptions;
    if (!_EntityFormDialogState::stillOpen(alive))
        co_return lookups;
    const EntityRow *optionsRow = nullptr;
    for (const EntityRow &row : options) {
        // The answer mixes permission rows with list rows. The first row that has all four "Pode_"
        // columns is the permission row, whatever their values; one with three of them is passed
        // over.
        const bool complete = std::all_of(optionKeys().cbegin(), optionKeys().cend(), [&row](const QString &key) {
            return entityRowValue(row, QStringLiteral("Pode_") + key).has_value();
        });
        if (complete) {
            optionsRow = &row;
            break;
        }
    }
    QList<_LookupValue> &ready = lookups[QStringLiteral("_AddressOptionsReady")];
    QList<_LookupValue> &capabilities = lookups[QStringLiteral("_AddressCapabilities")];
    // The single entry in ready tells _openTabDialog that the permissions are known; with the list
    // empty, no address dialog opens. That is different from known permissions that allow nothing,
    // where capabilities alone is empty.
    if (optionsRow) {
        ready.append({QStringLiteral("1"), QStringLiteral("1"), true});
        // Only an exact "1" grants a key: with Pode_GLN "1" and Pode_Codigo "0", GLN is listed and
        // Codigo is not.
        for (const QString &key : optionKeys())
            if (entityRowValue(*optionsRow, QStringLiteral("Pode_") + key) == QStringLiteral("1"))
                capabilities.append({key, key, true});
    }
    // One answer carries both lists, told apart by the Grupo column. A group without rows still
    // gets its key, with whatever _parseLookup makes of no rows.
    for (const QString &group : {QStringLiteral("Tipo_Morada"), QStringLiteral("Comissionista")}) {
        EntityRows grouped;
        for (const EntityRow &row : options)
            if (entityRowValue(row, QStringLiteral("Grupo")) == group)
                grouped.append(row);
        lookups.insert(group, _state.lookups()._parseLookup(grouped, {QStringLiteral("Codigo")}, {QStringLiteral("Descricao")}));
    }
    lookups.insert(QStringLiteral("Pais"), _state.lookups().describedLookupValues(countries, country, noDescription));

    const auto present = [&fields](const QString &key) {
        return entityRowValue(fields, key).value_or(QString()).trimmed();
    };
    // Read for the address's own country, which may differ from the one in the form, so the form's
    // list of states cannot be reused.
    auto stateRead = _state.lookups()._service().read(CustomerLookupList::states, {.country = country});
    const QList<CustomerLookupEntry> states = co_await stateRead;
    if (!_EntityFormDialogState::stillOpen(alive))
        co_return lookups;
    lookups.insert(QStringLiteral("Estado"), _state.lookups().withCurrentValue(EntityFormLookupsState::_lookupValues(states), present(QStringLiteral("Estado"))));
    // Municipalities are asked for by country and state together, both as they stood when the
    // dialog was requested.
    auto cityRead = _state.lookups()._service().read(CustomerLookupList::cities, {.country = country, .state = state});
    const QList<CustomerLookupEntry> cities = co_await cityRead;
    if (!_EntityFormDialogState::stillOpen(alive))
        co_return lookups;
    lookups.insert(QStringLiteral("Municipio"),
                   _state.lookups().withCurrentValue(EntityFormLookupsState::_lookupValues(cities), present(QStringLiteral("Municipio"))));
    auto sellerRead = _state.lookups()._lookupRows(QStringLiteral("Soap_Sx.Ver_Vendedores"), QString());
    const EntityRows sellers = co_await sellerRead;
    if (!_EntityFormDialogState::stillOpen(alive))
        co_return lookups;
    lookups.insert(QStringLiteral("Vendedor"),
                   _state.lookups().withCurrentValue(_state.lookups()._parseLookup(sellers, {QStringLiteral("Utilizador"), QStringLiteral("User"),
                                                                  QStringLiteral("Codigo"), QStringLiteral("Code")},
                                                        standardLabels),
                                    present(QStringLiteral("Vendedor"))));
    co_return lookups;
}

QCoro::Task<void> EntityFormTabsState::_executeTab(int tab, QString verb, EntityFields values)
{
    // For tab 1 and the verb "Criar" this gives "Soap_Sx.Criar_Contacto". A tab without a title
    // would leave the name ending in "_", so callers must keep to the editable tabs.
    const QString action = QStringLiteral("Soap_Sx.") + verb + u'_' + tabDialogTitle(tab);
    auto run = _state.callbacks().onExecute(action, _entityCode(), std::move(values));
    // Awaited so that a failed job throws here and passes on to the dialog that started it.
    co_await run; // the rows of the answer are not used
}

QCoro::Task<void> EntityFormTabsState::_openTabDialog(int tab, EntityRow row)
{
    if (!tabRowsEditable(tab) || _state.isNew() || _tabDialogOpen || !_tabDialogShower)
        co_return;
    QPointer<_EntityFormDialogState> alive(&_state);
    // Set before the first wait, so a second click while the lists are still being read is turned
    // away by the test above.
    _tabDialogOpen = true;
    const EntityFields fields = _tabDialogFields(tab, row);
    SxLookups lookups;
    auto read = _tabDialogLookups(tab, fields);
    lookups = co_await read;
    if (!_EntityFormDialogState::stillOpen(alive))
        co_return;
    const bool isNewRecord = row.isEmpty();
    // An address needs its permissions, and an existing one also its Data; otherwise the tab's
    // error line explains why nothing opened. The flag is released first so that the user can try
    // again.
    if (tab == 2
        && (lookups.value(QStringLiteral("_AddressOptionsReady")).isEmpty()
            || (!isNewRecord && entityRowValue(fields, QStringLiteral("Data")).value_or(QString()).isEmpty()))) {
        _tabDialogOpen = false;
        _tabError = _state.posText().ui(QStringLiteral("addressFieldsRestricted"));
        emit _state.changed();
        co_return;
    }

    // The jobs reach the form only while it is there; the dialog closes with the form.
    _SxEntityTabDialogState::Submit submit = [alive, tab, isNewRecord](EntityFields values) {
        if (!_EntityFormDialogState::stillOpen(alive))
            return noJob();
        return alive->tabs()._executeTab(tab, isNewRecord ? QStringLiteral("Criar") : QStringLiteral("Alterar"), std::move(values));
    };
    // Deletes with the whole original row, not the dialog's fields, so edits not yet saved have no
    // effect on what is sent.
    _SxEntityTabDialogState::Delete remove = [alive, tab, row] {
        if (!_EntityFormDialogState::stillOpen(alive))
            return noJob();
        return alive->tabs()._executeTab(tab, QStringLiteral("Eliminar"), row); // the row as it was read
    };
    // A row whose Sistema is "1" can be opened but not deleted, and a new record has nothing to
    // delete.
    const bool canDelete = !isNewRecord && entityRowValue(row, QStringLiteral("Sistema")) != QStringLiteral("1");
    // Deleted later: the dialog's own save may still be inside the signal that ended the wait.
    auto *dialog = new _SxEntityTabDialogState(tabDialogTitle(tab), fields, lookups, canDelete, std::move(submit),
                                               std::move(remove), _state.posText());
    auto show = _tabDialogShower(dialog);
    const bool done = co_await show;
    // Read while the dialog is still sure to exist, before it is closed and marked for deletion.
    const bool sent = dialog->sentJob();
    dialog->close();
    dialog->deleteLater();
    // Tests only that the object exists, so the flag below is released even when the form has been
    // closed meanwhile; whether it is open is asked afterwards.
    if (!alive)
        co_return;
    _tabDialogOpen = false;
    // After a save or a delete the server's rows may differ, also when it failed as far as we know.
    if ((!done && !sent) || !_state.isOpen())
        co_return;
    // Has to come before _loadTab, which returns at once for a tab whose rows are still kept.
    _tabRows.remove(tab);
    emit _state.changed();
    auto reread = _loadTab(tab);
    co_await reread;
}
