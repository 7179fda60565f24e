#pragma once

#include "global_data.h"
#include "pos_vendedor_screen_state.h"

#include <QIcon>
#include <QUrl>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SellerNoticeBox;
class VendorLookupField;

// The order-taker's front of the `vendedor` terminal: a menu, the customer search, the customer form and the
// order of the chosen customer, above the company footer; a blocked view when the operator may not use it.
// It is left only through its exit, which puts a fresh login in place of everything.
class PosVendedorScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit PosVendedorScreen(GlobalData session, QWidget *parent = nullptr);
    // The same with the VAT register at another address (tests point it at a stand-in).
    PosVendedorScreen(GlobalData session, QUrl taxIdRegister, QWidget *parent = nullptr);
    ~PosVendedorScreen() override;

    _PosVendedorScreenState &state() { return *_state; }
    // The page of the section shown (none in the blocked view).
    QWidget *currentSection() const;

    // Registers this front with the session start for the `vendedor` terminal.
    static void installAsSessionFront();

    // Building blocks shared by the sections.
    // A white rounded card: the title row (icon, title on up to two lines), then the children at full width.
    // `identity` names the card (its object name), so that it stays the same card while its content changes.
    static QFrame *_card(const QList<QWidget *> &children, const QString &title, const QIcon &icon = {},
                         const QString &identity = {}, QLabel **titleLabel = nullptr);
    // The outlined back button, the icon and the title in large bold type.
    QWidget *_screenHeader(const QString &title, const QIcon &icon, QLabel **titleLabel = nullptr);
    // A labelled single-line field (the label left out when blank), boxed with its label; `box` gets the box.
    static QLineEdit *_smallField(const QString &name, const QString &label, QWidget **box);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _build();
    QWidget *_blockedView();
    QWidget *_verticalMenu();
    QWidget *_searchEntityScreen();
    QWidget *_createEntityScreen();
    QWidget *_historyScreen();
    QWidget *_requestScreen();
    void _bind(QLineEdit *field, QString *text);
    void _redraw();
    void _redrawMenu();
    void _redrawSearch();
    void _redrawForm();
    void _redrawOrder();

    _PosVendedorScreenState *_state;
    PosText _text;
    // The pages of the sections, in their order; only the shown one is visible, so only it takes room.
    QList<QWidget *> _sections;
    SellerNoticeBox *_statusBox = nullptr;
    QList<std::pair<QLineEdit *, QString *>> _bound;

    // Menu
    QLabel *_menuTitle = nullptr;
    // Search
    QLineEdit *_clientSearchField = nullptr;
    QProgressBar *_clientsProgress = nullptr;
    QVBoxLayout *_clientTiles = nullptr;
    QList<_VendorEntity> _shownClients;
    QPushButton *_searchCreateButton = nullptr;
    // Form
    QLabel *_formHeaderTitle = nullptr;
    QLabel *_formCardTitle = nullptr;
    QProgressBar *_lookupsProgress = nullptr;
    VendorLookupField *_countryField = nullptr;
    VendorLookupField *_activityField = nullptr;
    VendorLookupField *_stateField = nullptr;
    VendorLookupField *_cityField = nullptr;
    QLineEdit *_vatField = nullptr;
    QLabel *_vatNote = nullptr;
    QLabel *_vatError = nullptr;
    QToolButton *_vatRetry = nullptr;
    QComboBox *_colorField = nullptr;
    QString _shownColorKey;
    QWidget *_brazilFields = nullptr;
    QPushButton *_cancelButton = nullptr;
    QPushButton *_saveButton = nullptr;
    QWidget *_addressBox = nullptr;
    QComboBox *_addressField = nullptr;
    QList<_VendorAddress> _shownAddresses;
    QPushButton *_createOrderButton = nullptr;
    // Order
    QWidget *_orderPage = nullptr;
    QLabel *_orderCardTitle = nullptr;
    SellerNoticeBox *_orderNoClient = nullptr;
    QWidget *_orderContent = nullptr;
    QLineEdit *_productSearchField = nullptr;
    QProgressBar *_productsProgress = nullptr;
    QVBoxLayout *_productTiles = nullptr;
    QList<ProdutoPos> _shownProducts;
    QPushButton *_closeOrderButton = nullptr;
    QLabel *_linesHeading = nullptr;
    QVBoxLayout *_lineTiles = nullptr;
    QList<_VendorLine> _shownLines;
    SellerNoticeBox *_closeSummary = nullptr;
};
