#pragma once

#include "app_config.h"
#include "entity_records.h"
#include "global_data.h"
#include "pos_stock_mode.h"
#include "pos_text.h"
#include "produto_pos.h"
#include "stock_barcode_scanner_state.h"
#include "stock_voice_item.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class SpeechRecognizer;

// What the stock front reaches outside itself. Each empty member takes the real one: PosService's product
// search, the supplier page and the camera page on the application's navigator.
struct PosStockScreenPorts
{
    // The product search reply for (session, entity code, text), or none when the transport gave none.
    std::function<QCoro::Task<std::optional<QString>>(GlobalData, QString, QString)> searchProducts;
    // Opens the supplier search for the session; the supplier chosen, or none.
    std::function<QCoro::Task<std::optional<PosEntitySearchResult>>(GlobalData)> chooseSupplier;
    // Opens the camera page; each continuous scan goes to the handler, a single scan is the result.
    std::function<QCoro::Task<std::optional<_StockBarcodeScanResult>>(std::function<void(const _StockBarcodeScanResult &)>)>
        scanBarcodes;
};

// The stock front: stock counts or goods entrances sent product by product for the working company, the
// product search, the supplier, the company switch, the voice box and the camera scans. Drawn by
// PosStockScreen; tests drive it alone.
class PosStockScreenState : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds searchDelay{350};
    static constexpr int minSearchLength = 2;

    PosStockScreenState(GlobalData data, PosText text, PosStockScreenPorts ports = {}, QObject *parent = nullptr);
    ~PosStockScreenState() override;

    // The working session record: the login's, or a copy for the company switched to.
    GlobalData session;
    PosStockMode mode = PosStockMode::inventory;
    QString searchText;
    QString voiceText;
    QString quantity = QStringLiteral("1");
    QString grossQuantity = QStringLiteral("0");
    QString supplier;
    QString unitType = QStringLiteral("Un");
    std::optional<QString> supplierName;
    QList<ProdutoPos> products;
    QList<_StockVoiceItem> voiceItems;
    std::optional<QString> notice;
    bool searching = false;
    bool sending = false;
    bool speechAvailable = false;
    std::optional<AppConfig> config;

    // Whether the operator's level and flags open the stock front (read from the working record).
    bool allowed() const;
    // Reads the terminal configuration and initialises speech recognition.
    QCoro::Task<void> start();
    // The front closed: the pending search stops, listening stops, and later replies change nothing.
    void close();
    bool isShown() const { return _shown; }

    void setMode(PosStockMode value);
    void setUnitType(const QString &value);
    void setQuantity(const QString &value) { quantity = value; }
    void setGrossQuantity(const QString &value) { grossQuantity = value; }

    // Product search: an edit searches once the typing pauses, a submit at once. Each search gives its own
    // products; only the newest one started sets the list, the flag and the notice.
    void editSearch(const QString &text);
    QCoro::Task<QList<ProdutoPos>> searchProducts(QString text);

    // Sends one product. `askToClose`: a send from a tile, followed by the close question of the mode.
    QCoro::Task<void> send(ProdutoPos product, bool askToClose);
    // A tile's send: refused while another tile's send runs.
    QCoro::Task<void> sendTile(qsizetype index);

    // The company choice: the entries and their label ("code · description", or the code).
    static QString companyLabel(const AccessibleCompany &company);
    QCoro::Task<void> chooseCompany(QString code);

    void editSupplier(const QString &text);
    QCoro::Task<void> pickSupplier();

    // The camera page, and one scan: searched, and the one stock product found sent at once.
    QCoro::Task<void> openScanner();
    QCoro::Task<void> applyScan(_StockBarcodeScanResult scan);

    // The voice box.
    void editVoice(const QString &text) { voiceText = text; emit changed(); }
    bool isListening() const;
    QCoro::Task<void> toggleListening();
    void addVoiceLines();
    void clearVoiceItems();
    void removeVoiceItem(const QString &id);
    QCoro::Task<void> useVoiceItem(QString id);

signals:
    // Anything shown changed.
    void changed();
    // A text field was set by the front itself (a scan, a voice item, a speech result, a company switch).
    void fieldsChanged();
    // The working company changed (the footer follows).
    void sessionChanged();

private:
    void _setNotice(std::optional<QString> text);
    QString _literal(const QString &text, const QString &p0 = {}) const;
    void _addVoiceText(bool emptyField);
    void _heard(const QString &words, bool isFinal);

    PosText _text;
    PosStockScreenPorts _ports;
    std::unique_ptr<SpeechRecognizer> _recognizer;
    QTimer _searchTimer;
    int _searchGeneration = 0;
    int _sendsRunning = 0;
    // The bookings (kind and product) that went to the server without an answer: each may have been booked. The
    // same booking again asks first; one sent again and answered is taken off.
    QSet<QString> _unansweredSends;
    bool _shown = true;
};
