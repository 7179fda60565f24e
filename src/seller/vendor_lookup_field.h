#pragma once

#include "vendor_records.h"

#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

// A list field of the customer form: a drop-down of the entries that have a label of their own, or, while there
// is nothing to choose, a read-only field with the present value; a refresh button beside either.
class VendorLookupField final : public QWidget
{
    Q_OBJECT
public:
    // `name`: the object name of the field; its parts are "<name>-choice", "<name>-readonly" and "<name>-refresh".
    VendorLookupField(const QString &name, QString icon, QWidget *parent = nullptr);

    struct Shown
    {
        QString label;
        QString current;
        QList<_VendorLookup> entries;
        bool loading = false;
        bool refreshEnabled = true;
        QString refreshTooltip;
        QString loadingHint;
        QString retryHint;
    };
    void show(const Shown &shown);

    // The entries offered: blank codes left out, equal codes merged (the first wins), then only those whose label
    // is neither blank nor the code itself; each with its trimmed label.
    static QList<_VendorLookup> choices(const QList<_VendorLookup> &entries);
    // Every entry with a code, merged by code, first seen first.
    static QList<_VendorLookup> merged(const QList<_VendorLookup> &entries);

    QComboBox *choice() const { return _choice; }
    QLineEdit *readOnly() const { return _readOnly; }
    QToolButton *refresh() const { return _refresh; }

signals:
    void chosen(const QString &code);
    void refreshRequested();

private:
    QLabel *_caption;
    QComboBox *_choice;
    QLineEdit *_readOnly;
    QToolButton *_refresh;
    QString _shownLabel;
    QStringList _shownCodes;
};
