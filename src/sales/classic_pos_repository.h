#pragma once

#include "classic_catalog.h"
#include "global_data.h"
#include "pos_soap_rows.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

// One family of the terminal's button layout, as the layout reply gives it.
struct ClassicLayoutProduct
{
    std::optional<QString> codigoProduto;
    std::optional<QString> descricaoProduto;
    std::optional<QString> imagem;
};

struct ClassicLayoutFamily
{
    std::optional<QString> codigo;
    std::optional<QString> descricao;
    QList<ClassicLayoutProduct> produtos;
};

// The classic terminal's source of its button layout (POS.XML) and catalogue (POS.Catalog), and the readers
// the classic front applies to the replies of its jobs. One repository serves one workspace.
class ClassicPosRepository
{
public:
    using Row = PosSoapRow; // element name to trimmed text
    using Rows = QList<Row>;
    using Parameters = QList<QPair<QString, QString>>;

    explicit ClassicPosRepository(GlobalData session);

    // Reads the layout and the catalogue and replaces the categories and articles. Fails only when the layout
    // cannot be read; then the lists keep what they held.
    QCoro::Task<void> loadLayout();
    QCoro::Task<ClassicCategories> categories() const;
    // The loaded articles of the category whose code is exactly `categoryCode`, in layout order.
    QCoro::Task<ClassicArticles> articles(QString categoryCode) const;

    // The https address of an article image: absolute http(s) addresses as they are, relative ones under the
    // root of the company site (`caminho`); none for anything else.
    std::optional<QUrl> imageUri(const QString &text) const;
    static std::optional<QUrl> imageUri(const QString &text, const QString &caminho);

    // Sends one job (Action, Version "1.0", then the parameters) and gives its reply text.
    QCoro::Task<QString> _read(QString action, Parameters parameters) const;

    static QList<ClassicLayoutFamily> parseLayout(const QString &reply);
    // The Table and Empresa rows of a reply (readPosSoapRows under PosRowRules::ticketRows()).
    static Rows rows(const QString &reply);
    // The newest open ticket of the table with the document type, or none.
    static std::optional<Row> openTicket(const Rows &rows, const QString &mesa, const QString &tipoDocumento);
    // The open tickets of the other tables, one per table, by table number.
    static Rows joinTableCandidates(const Rows &rows, const QString &tipoDocumento, const QString &talao);
    // Fails unless the reply to a ticket edit is present and neither a fault nor a refusal.
    static void requireNoFault(const std::optional<QString> &reply);
    // A number with spaces and a decimal comma ("1 234,5"); 0 when it does not read.
    static double number(const std::optional<QString> &text);

private:
    GlobalData _session;
    ClassicCategories _categories;
    ClassicArticles _articles;
};
