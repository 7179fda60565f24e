#pragma once

#include "entity_tax_id_service.h"
#include "vendor_records.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class _PosVendedorScreenState;
class _VendorPendingAnswer;

// The seller's customer form: its text fields, the tax-id check (one check per country and tax id, awaited by
// whoever asks while it runs) and the save of the customer.
class PosVendedorCustomerFormState
{
public:
    explicit PosVendedorCustomerFormState(_PosVendedorScreenState &state);
    ~PosVendedorCustomerFormState();

    QString _nameController;
    QString _aliasController;
    QString _vatController;
    QString _addressController;
    QString _numberController;
    QString _localityController;
    QString _zipCodeController;
    QString _zipDescriptionController;
    QString _contactController;
    QString _phoneController;
    QString _mobileController;
    QString _emailController;
    QString _notesController;
    QString _stateRegistrationController;
    QString _municipalRegistrationController;
    QString _color = QStringLiteral("Green");
    std::optional<EntityTaxIdResult> _vatResult;
    std::optional<QString> _vatCheckedKey;
    std::shared_ptr<_VendorPendingAnswer> _vatCheck;
    bool _checkingVat = false;
    // A save waits for its tax-id check: a second press sends nothing.
    bool _saveRunning = false;
    int _vatEditGeneration = 0;
    QString _lastVatText;

    // The tax-id field changed (typed or set): the listener runs.
    void setVatText(const QString &text);
    void _onVatEdited(bool countryChanged = false);
    // The tax-id field lost the focus: checked while the form is shown.
    void vatFocusLost();
    QCoro::Task<bool> _validateVat(bool force = false);
    QCoro::Task<void> _saveClient();
    void _newClient();
    void chooseColor(const QString &value);
    static bool _isBrazilCountry(const QString &country);
    // Whether the save button may be pressed.
    bool canSave() const;
    std::optional<EntityTaxIdStatus> vatStatus() const;

    // The fields of a chosen customer, with the tax id the form shows for it.
    void _fill(const _VendorEntity &customer, const QString &taxId);

private:
    QString _vatKey() const;
    // After a save of a new customer that the server never answered: reads the customers back and takes the one
    // the save made, when it is there. Says what it found.
    QCoro::Task<void> _readBackUnansweredSave(int choice);

    _PosVendedorScreenState &_state;
};
