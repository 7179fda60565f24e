#pragma once

#include <QList>
#include <QString>

// What a printer model offers that the commands depend on: the numbers of its character tables. The default
// profile is the table numbering of the common Epson-compatible receipt printers.
class EscPosCapabilityProfile
{
public:
    struct CodePage
    {
        QString name;
        int id;
    };

    EscPosCapabilityProfile(QString name, QList<CodePage> codePages)
        : _name(std::move(name)), _codePages(std::move(codePages))
    {
    }

    static const EscPosCapabilityProfile &defaultProfile();

    const QString &name() const { return _name; }
    const QList<CodePage> &codePages() const { return _codePages; }
    // The number of a character table by name ("CP1252"), letter case ignored. An unknown name raises an
    // ArgumentError.
    int codePageId(const QString &name) const;

private:
    QString _name;
    QList<CodePage> _codePages;
};
