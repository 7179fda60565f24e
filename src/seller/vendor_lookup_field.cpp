/*
 * Builds a captioned row that holds a drop-down and a read-only line, of which show() makes
 * exactly one visible. show() puts the entries through choices(), which filters what merged()
 * returns, and remembers the last codes and label so that an unchanged list is not refilled. Picks
 * and refresh clicks go out as signals, while the present value comes in with each show() call.
 */
#include "vendor_lookup_field.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

VendorLookupField::VendorLookupField(const QString &name, QString icon, QWidget *parent) : QWidget(parent)
{
    setObjectName(name);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    _caption = new QLabel;
    _caption->setTextFormat(Qt::PlainText);
    _caption->setObjectName(name + QStringLiteral("-label"));
    _caption->setProperty("role", QStringLiteral("caption"));
    column->addWidget(_caption);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    auto *glyph = new QLabel(std::move(icon));
    glyph->setFixedWidth(22);
    glyph->setAlignment(Qt::AlignCenter);
    row->addWidget(glyph);
    _choice = new QComboBox;
    _choice->setObjectName(name + QStringLiteral("-choice"));
    // The width follows the minimum of ten characters set below, not the longest entry, so a long
    // label cannot widen the form.
    _choice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    _choice->setMinimumContentsLength(10);
    _readOnly = new QLineEdit;
    _readOnly->setObjectName(name + QStringLiteral("-readonly"));
    _readOnly->setReadOnly(true);
    _refresh = new QToolButton;
    _refresh->setObjectName(name + QStringLiteral("-refresh"));
    _refresh->setText(QStringLiteral("⟳"));
    row->addWidget(_choice, 1);
    row->addWidget(_readOnly, 1);
    row->addWidget(_refresh);
    column->addLayout(row);
    // activated comes from the user's choice only, so clearing, filling or setting the index in
    // show() does not send chosen back to the owner.
    connect(_choice, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            emit chosen(_choice->itemData(index).toString());
    });
    connect(_refresh, &QToolButton::clicked, this, &VendorLookupField::refreshRequested);
}

QList<_VendorLookup> VendorLookupField::merged(const QList<_VendorLookup> &entries)
{
    QList<_VendorLookup> out;
    QSet<QString> seen;
    for (const auto &entry : entries) {
        const QString code = entry.code.trimmed();
        // The comparison is on trimmed codes and keeps case: " PT " and "PT" merge, "PT" and "pt"
        // do not. The label is passed on untrimmed.
        if (code.isEmpty() || seen.contains(code))
            continue;
        seen.insert(code);
        out.append({code, entry.label});
    }
    return out;
}

QList<_VendorLookup> VendorLookupField::choices(const QList<_VendorLookup> &entries)
{
    QList<_VendorLookup> out;
    for (const auto &entry : merged(entries)) {
        const QString label = entry.label.trimmed();
        // A label that merely repeats the code tells the user nothing: code "PT" with label "pt"
        // is left out, with label "Portugal" it is offered.
        if (label.isEmpty() || label.compare(entry.code, Qt::CaseInsensitive) == 0)
            continue;
        out.append({entry.code, label});
    }
    return out;
}

void VendorLookupField::show(const Shown &shown)
{
    const QString current = shown.current.trimmed();
    _caption->setText(shown.label);
    _choice->setAccessibleName(shown.label);
    _readOnly->setAccessibleName(shown.label);
    _refresh->setToolTip(shown.refreshTooltip);
    _refresh->setEnabled(shown.refreshEnabled);
    const auto offered = choices(shown.entries);
    const bool asList = !offered.isEmpty();
    _choice->setVisible(asList);
    _readOnly->setVisible(!asList);
    if (asList) {
        QStringList codes;
        for (const auto &entry : offered)
            codes.append(entry.code);
        // Rebuilt when the label or the set of codes changes, so that it starts from the present value.
        if (codes != _shownCodes || shown.label != _shownLabel) {
            _shownCodes = codes;
            _shownLabel = shown.label;
            _choice->clear();
            for (const auto &entry : offered)
                _choice->addItem(entry.label, entry.code);
        }
        // indexOf gives -1 for a value that is not offered, which leaves the drop-down without a
        // selection instead of showing some other entry as chosen.
        _choice->setCurrentIndex(int(codes.indexOf(current)));
        return;
    }
    // With the codes forgotten, the next list that has choices differs from this empty one and is
    // filled in afresh.
    _shownCodes.clear();
    QString value;
    for (const auto &entry : merged(shown.entries))
        if (entry.code.compare(current, Qt::CaseInsensitive) == 0) {
            const QString label = entry.label.trimmed();
            value = label.compare(entry.code, Qt::CaseInsensitive) == 0 ? QString() : label;
            break;
        }
    _readOnly->setText(value);
    // Qt draws a placeholder only while the text is empty, so the hint never covers a value.
    _readOnly->setPlaceholderText(shown.loading ? shown.loadingHint : shown.retryHint);
}
