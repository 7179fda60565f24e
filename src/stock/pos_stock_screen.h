#pragma once

#include "global_data.h"
#include "pos_stock_screen_state.h"
#include "pos_text.h"

#include <QFrame>
#include <QWidget>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SellerNoticeBox;
class SessionCompanyFooter;

// One product of the stock list: its name, reference and stock-control line and the send button; a tap on
// the tile sends it too. A product without stock control is drawn grey and cannot be sent.
class StockProductTile final : public QFrame
{
    Q_OBJECT
public:
    // `sendLabel` is the word beside the send key's icon.
    StockProductTile(const QString &title, const QString &subtitle, bool stockControlled, bool sending,
                     const QString &sendLabel, QWidget *parent = nullptr);
    QToolButton *sendButton() const { return _send; }

signals:
    void sendRequested();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QToolButton *_send;
    bool _enabled;
};

// The front of a stock terminal: inventory counts and goods entrances, product by product, for the working
// company. Left only through its exit, to the login alone.
class PosStockScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit PosStockScreen(GlobalData data, PosStockScreenPorts ports = {}, QWidget *parent = nullptr);
    ~PosStockScreen() override;

    // Registers this front with session start for the stock terminal.
    static void installAsSessionFront();

    PosStockScreenState &state() { return *_state; }

private:
    void _buildOpen(QVBoxLayout *body);
    QWidget *_buildVoiceBox();
    void _redraw();
    void _syncFields();
    void _rebuildProducts();
    void _rebuildVoiceItems();
    void _rebuildFooter();
    void _exit();

    PosText _text;
    PosStockScreenState *_state;
    bool _allowed;
    // Present only on the open page.
    QButtonGroup *_modes = nullptr;
    SellerNoticeBox *_inventoryNotice = nullptr;
    QWidget *_companyRow = nullptr;
    QComboBox *_company = nullptr;
    QWidget *_supplierRow = nullptr;
    QLineEdit *_supplier = nullptr;
    QToolButton *_supplierSearch = nullptr;
    QLabel *_supplierName = nullptr;
    QLineEdit *_search = nullptr;
    QLineEdit *_quantity = nullptr;
    QLineEdit *_gross = nullptr;
    QComboBox *_unit = nullptr;
    QToolButton *_voiceToggle = nullptr;
    QPlainTextEdit *_voiceText = nullptr;
    QPushButton *_voiceAdd = nullptr;
    QPushButton *_voiceClear = nullptr;
    QWidget *_voiceList = nullptr;
    QVBoxLayout *_voiceRows = nullptr;
    SellerNoticeBox *_notice = nullptr;
    QProgressBar *_progress = nullptr;
    QVBoxLayout *_productRows = nullptr;
    QVBoxLayout *_footerSlot = nullptr;
    SessionCompanyFooter *_footer = nullptr;
};
