#pragma once

#include "produto_pos.h"
#include "vendor_records.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QTimer>

#include <optional>

class _PosVendedorScreenState;

// The order of the chosen customer: the product search, the values of the next line, the lines sent and the
// close of the order.
class PosVendedorCartState
{
public:
    explicit PosVendedorCartState(_PosVendedorScreenState &state);
    ~PosVendedorCartState();

    QString _productSearchController;
    QTimer _productSearchTimer;
    bool _loadingProducts = false;
    // Raised by every product search: only the newest one's reply fills the list and ends the progress bar.
    int _productSearchGeneration = 0;
    QList<ProdutoPos> _products;
    QString _quantityController = QStringLiteral("1");
    QString _priceController = QStringLiteral("0");
    QString _discountController = QStringLiteral("0");
    QString _unit = QStringLiteral("Un");
    QList<_VendorLine> _lines;
    // The products whose line went to the server without an answer: it may be on the order. Sending one of them
    // again asks first; a line sent again and answered takes the product off.
    QSet<QString> _unansweredProducts;
    std::optional<QString> _closeSummary;

    // Opens the order of the chosen customer.
    void _startRequest();
    // The product search field changed: a search of the text 350 ms after the last change.
    void setProductSearchText(const QString &text);
    // Enter in the product search field: a search at once.
    void submitProductSearch(const QString &text);
    QCoro::Task<void> _searchProducts(QString text);
    static QList<ProdutoPos> _parseProducts(const QString &reply);
    // The add of a product tile: nothing while a line or the close is being sent.
    QCoro::Task<void> _prepareAndSendProduct(ProdutoPos product);
    QCoro::Task<void> _sendProduct(ProdutoPos product);
    QCoro::Task<void> _closeRequest();
    static QString _summarizeCloseResponse(const QString &reply);
    bool canClose() const;

    // Another customer is chosen: no products, no lines, no summary, and a search under way no longer applies.
    void _forgetCustomer();
    // The lines sent and the last summary are forgotten.
    void _forgetLines();

private:
    _PosVendedorScreenState &_state;
};
