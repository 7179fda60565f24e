// The endpoints of the configuration screen: the list, the active one, its name and server.
#include "config_screen_state.h"

#include "pos_error.h"

// ---- Endpoints -----------------------------------------------------------------------------------------

QList<ApiConfiguration> _ConfigScreenState::_updatedApiConfigurations() const
{
    const QString activeId = _form.activeApiId.value_or(QString::fromLatin1(ApiConfiguration::defaultId));
    const QString description = _form.description.trimmed();
    const ApiConfiguration edited =
        ApiConfiguration{activeId,
                         description.isEmpty() ? QString::fromLatin1(ApiConfiguration::defaultDescription) : description,
                         _form.server.trimmed(), true}
            .normalized(activeId);

    QList<ApiConfiguration> out;
    bool found = false;
    for (const auto &entry : _form.apiConfigurations) {
        if (entry.id == activeId) {
            out.append(edited);
            found = true;
        } else {
            out.append(entry.normalized());
        }
    }
    // An active id that is not in the list is added at the end, so the result has at least one
    // entry.
    if (!found)
        out.append(edited);
    return out;
}

// The description and server fields are working copies of the active entry, so all four values
// change together. If only the id moved, the next _updatedApiConfigurations would write the old
// entry's text into the new one.
void _ConfigScreenState::_applySelection(const QList<ApiConfiguration> &list, const ApiConfiguration &chosen)
{
    _form.apiConfigurations = list;
    _form.activeApiId = chosen.id;
    _form.description = chosen.description;
    _form.server = chosen.server;
}

// With preserveCurrent the text typed for the active entry is kept in the list before switching;
// without it that text is dropped in favour of the stored entry. An unknown id selects the first
// entry. With rebuild off, the caller has to refresh the view.
void _ConfigScreenState::_selectApi(const QString &id, bool preserveCurrent, bool rebuild)
{
    QList<ApiConfiguration> list;
    if (preserveCurrent) {
        list = _updatedApiConfigurations();
    } else {
        for (const auto &entry : _form.apiConfigurations)
            list.append(entry.normalized());
    }
    if (list.isEmpty())
        return;
    const auto it = std::find_if(list.cbegin(), list.cend(), [&](const ApiConfiguration &e) { return e.id == id; });
    _applySelection(list, it != list.cend() ? *it : list.first());
    if (rebuild)
        _rebuild();
}

void _ConfigScreenState::_addApi()
{
    auto list = _updatedApiConfigurations();
    auto taken = [&](int n) {
        const QString id = QStringLiteral("api_%1").arg(n);
        return std::any_of(list.cbegin(), list.cend(), [&](const ApiConfiguration &e) { return e.id == id; });
    };
    // Counting starts one past the list size and skips used ids. With two entries, one of them
    // api_3, the first try is 3, which is taken, so the new entry becomes api_4.
    int n = int(list.size()) + 1;
    while (taken(n))
        ++n;
    const auto added = ApiConfiguration{QStringLiteral("api_%1").arg(n), QStringLiteral("API %1").arg(n),
                                        _defaultServerHost(), true}
                           .normalized();
    list.append(added);
    _applySelection(list, added);
    _rebuild();
}

void _ConfigScreenState::_deleteApi(const QString &id)
{
    // The stored list is counted before the edits are merged in, so the last endpoint cannot be
    // deleted.
    if (_form.apiConfigurations.size() < 2)
        return;
    auto list = _updatedApiConfigurations();
    list.removeIf([&](const ApiConfiguration &e) { return e.id == id; });
    if (list.isEmpty())
        return;
    // The first remaining entry becomes active, whichever one was removed, and its values replace
    // those in the form.
    _applySelection(list, list.first());
    _rebuild();
}

// Returns the message to show, or nullopt when the text is accepted. Both tests look at the
// normalized server, not at the raw text.
std::optional<QString> _ConfigScreenState::_validateServer(const QString &text) const
{
    const QString server = ApiConfiguration::normalizeServer(text);
    if (server.isEmpty())
        return _strings().config(QStringLiteral("serverRequired"));
    if (server.contains(QStringLiteral("://")))
        return _strings().config(QStringLiteral("serverOnly"));
    return std::nullopt;
}

std::optional<QString> _ConfigScreenState::_validateDescription(const QString &text) const
{
    const QString description = text.trimmed();
    if (description.isEmpty())
        return _strings().config(QStringLiteral("descriptionRequired"));
    // Length is measured after trimming, and a text of exactly the maximum length passes.
    if (description.size() > ApiConfiguration::maxDescriptionLength)
        return _strings().config(QStringLiteral("maxCharacters"));
    return std::nullopt;
}

QString _ConfigScreenState::_apiPreview() const
{
    // An empty field previews the default host, so the address is shown with the server that
    // stands in for it.
    QString server = ApiConfiguration::normalizeServer(_form.server);
    if (server.isEmpty())
        server = _defaultServerHost();
    return QStringLiteral("https://") + server + QString::fromLatin1(ApiConfiguration::servicePath);
}

void _ConfigScreenState::setDescription(const QString &text)
{
    // The cut is made on the raw text, so surrounding spaces use up part of the limit here, unlike
    // in _validateDescription.
    _form.description = text.left(ApiConfiguration::maxDescriptionLength);
    _rebuild();
}

void _ConfigScreenState::setServer(const QString &text)
{
    _form.server = text;
    _rebuild();
}

void _ConfigScreenState::setTestCountry(TestCountry country)
{
    _form.testCountry = country;
    _rebuild();
}
