#pragma once

#include "field_names.h"

#include <QList>
#include <QString>

#include <utility>

// How the seller's customer rows answer a list of names: the row's first field, in the row's order, whose name is
// one of them ignoring case; its trimmed text, even an empty one.
inline constexpr FieldPick vendorFieldPick{
    .order = FieldPick::Order::Row, .match = FieldPick::Match::IgnoringCase, .skipBlank = false};

// One customer as the seller screen holds it: read from a reply row by the candidate names of each field, shown and
// corrected on the customer form, and written by SaveEntity. The two registrations are never read from a row; the
// form fills them.
struct _VendorEntity
{
    QString code; // "0" or empty for a new customer
    QString name;
    QString alias;
    QString vatNumber;
    QString country;
    QString activity;
    QString color;
    QString address;
    QString number;
    QString district;
    QString state; // read: the state's description; saved: the chosen state's code, else its text
    QString city;  // the same for the municipality
    QString zipCode;
    QString zip;
    QString contact;
    QString phone;
    QString mobile;
    QString email;
    QString note;
    QString stateRegistration;
    QString municipalRegistration;

    // A reply row's fields in document order: local name to trimmed text.
    static _VendorEntity fromRow(const QList<std::pair<QString, QString>> &row);
    // A copy in which every non-blank value of `other` replaces this record's.
    _VendorEntity mergedWith(const _VendorEntity &other) const;

    bool operator==(const _VendorEntity &) const = default;
};
