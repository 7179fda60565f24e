#pragma once

// Small helpers of the PosService job tests: a session pointed at the scripted back-office, and the elements of a
// recorded job in the order they were sent.

#include "back_office.h"
#include "global_data.h"
#include "xml_tree.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace PosJobFixture {

// A new session (its own token, so its own capability keys) whose endpoint override is the back-office.
inline GlobalData sessionAt(const BackOffice &office, const QString &language = QStringLiteral("pt"))
{
    static int count = 0;
    GlobalData::Fields fields;
    fields.empresa = QStringLiteral("1");
    fields.sessao = QStringLiteral("Tok-%1-abcdefghijklmnop").arg(++count);
    fields.codigoLingua = language;
    fields.utilizador = QStringLiteral("ana");
    fields.apiOverride = office.url(QStringLiteral("/pos/")).toString();
    return GlobalData(fields);
}

// The children of the job's xml element: name and text, in the order sent.
inline QList<QPair<QString, QString>> jobElements(const BackOfficeRequest &request)
{
    QList<QPair<QString, QString>> out;
    const auto doc = XmlTree::parse(request.body);
    if (!doc)
        return out;
    const auto xml = XmlTree::firstDescendant(*doc, QStringLiteral("xml"));
    for (const auto &child : XmlTree::childElements(xml))
        out.append({XmlTree::localName(child), XmlTree::innerText(child)});
    return out;
}

inline QStringList jobElementNames(const BackOfficeRequest &request)
{
    QStringList names;
    for (const auto &[name, text] : jobElements(request))
        names.append(name);
    return names;
}

// The elements after Query (or after Version / Action when those are left out): the job's own elements.
inline QList<QPair<QString, QString>> ownElements(const BackOfficeRequest &request)
{
    auto all = jobElements(request);
    while (!all.isEmpty()
           && (all.first().first == u"Action" || all.first().first == u"Version" || all.first().first == u"Query"))
        all.removeFirst();
    return all;
}

// Whether the body is the full envelope form (with the XML declaration) rather than the compact one.
inline bool isFullForm(const BackOfficeRequest &request)
{
    return request.body.startsWith(QStringLiteral("<?xml"));
}

} // namespace PosJobFixture
