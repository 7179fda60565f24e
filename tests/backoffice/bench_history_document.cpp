// The history's reading of a document it reopens, on the path it takes: the POS.Get reply of the ticket read into
// its lines and its fiscal fields by _PosHistoryScreenState::_readTicket (one reading of the reply for both), and
// the Pos.IVA reply into its tax summary by _PosHistoryScreenState::_taxSummary: the reads
// _PosHistoryScreenState::_reopenDocument makes, without the server round trips. Run by hand (once in the suite):
// bench_history_document [--benchmark_filter=...]
//
// againstFloor gives the reading over a pugixml floor at 50 and 500 lines, as the median of runs that alternate in
// one process: the floor is both replies handed over as UTF-8, both levels of each (the envelope and the rows
// escaped in its result) parsed in place by plain pugixml, and every row walked to each field's name and text.
// stages shows where a reading's time goes: the ticket reply (lines and fiscal fields) and the tax summary, and the
// ticket reply's three parts: its rows and flat table (readPosSoapRowsAndFields), the lines of its rows
// (PosTicket::readLines) and the fiscal fields of its table (PosFiscalParser::fromFields).
#include "bench_timing.h"
#include "pos_fiscal_data.h"
#include "pos_history_screen_state.h"
#include "pos_reply_fields.h"
#include "pos_ticket.h"
#include "pugixml_floor.h"

#include <QString>

#include "bench_check.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

QString envelope(const QString &response, const QString &rows)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                          "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><%1Response>"
                          "<%1Result>%2</%1Result></%1Response></soap:Body></soap:Envelope>")
        .arg(response, rows.toHtmlEscaped());
}

// The POS.Get reply of an issued document of `lines` lines: its header row, the lines and its tax rows.
QString documentReply(int lines)
{
    QString rows = QStringLiteral(
        "<NewDataSet><Table><Talao>900123</Talao><Tipo_Documento>FS</Tipo_Documento><Serie>A</Serie>"
        "<Numero_Documento>77</Numero_Documento><Data>2026-12-16T08:00:00</Data><Valor_Total>1234,50</Valor_Total>"
        "<Valor_Impostos>230,85</Valor_Impostos><Valor_Liquido>1003,65</Valor_Liquido><ATCUD>ABCD1234-77</ATCUD>"
        "<Contribuinte>501964843</Contribuinte><Nome>Ana Lopes</Nome><Mesa>4</Mesa></Table>");
    for (int i = 1; i <= lines; ++i)
        rows += QStringLiteral("<Table><Talao>900123</Talao><Numero_Linha>%1</Numero_Linha>"
                               "<Referencia>ART%2</Referencia><Descricao>Artigo %2</Descricao>"
                               "<Quantidade>%3</Quantidade><Preco_Venda>1,50</Preco_Venda>"
                               "<Valor_Linha_Total>%4</Valor_Linha_Total><Taxa_Imposto>23</Taxa_Imposto></Table>")
                    .arg(i)
                    .arg(i % 500)
                    .arg(i % 3 + 1)
                    .arg(QString::number((i % 3 + 1) * 1.5, 'f', 2).replace(u'.', u','));
    for (const char *rate : {"6", "13", "23"})
        rows += QStringLiteral("<Table><Taxa>%1</Taxa><Incidencia>100,00</Incidencia><Impostos>%1,00</Impostos>"
                               "</Table>")
                    .arg(QLatin1String(rate));
    return envelope(QStringLiteral("Mob"), rows + QStringLiteral("</NewDataSet>"));
}

// The Pos.IVA reply: a row for each tax rate.
QString summaryReply()
{
    QString rows = QStringLiteral("<NewDataSet>");
    for (const char *rate : {"6", "13", "23"})
        rows += QStringLiteral("<Table><Taxa>%1</Taxa><Incidencia>100,00</Incidencia><Valor>%1,00</Valor></Table>")
                    .arg(QLatin1String(rate));
    return envelope(QStringLiteral("Mob"), rows + QStringLiteral("</NewDataSet>"));
}

struct Replies
{
    QString document;
    QString summary = summaryReply();
};

// The reading as the history does it; gives the number of lines.
[[gnu::noinline]] qsizetype reading(const Replies &replies)
{
    const _PosHistoryScreenState::_TicketReading ticket = _PosHistoryScreenState::_readTicket(replies.document);
    const QList<PosIvaSummary> taxes = _PosHistoryScreenState::_taxSummary(replies.document, replies.summary);
    benchmark::DoNotOptimize(ticket.lines.constData());
    benchmark::DoNotOptimize(&ticket.fiscal);
    benchmark::DoNotOptimize(taxes.constData());
    return ticket.lines.size();
}

[[gnu::noinline]] void floorOf(const Replies &replies)
{
    walkWithPugixml(replies.document);
    walkWithPugixml(replies.summary);
}

void againstFloor(benchmark::State &state)
{
    const int lines = int(state.range(0));
    Replies replies;
    replies.document = documentReply(lines);
    std::vector<double> floorMs, readMs;
    qsizetype read = 0;
    for (int warm = 0; warm < 3; ++warm) {
        floorOf(replies);
        reading(replies);
    }
    for (auto _ : state) {
        floorMs.push_back(millisecondsOf([&] { floorOf(replies); }));
        readMs.push_back(millisecondsOf([&] { read = reading(replies); }));
    }
    if (read != lines)
        state.SkipWithError("unexpected number of lines");
    state.counters["floor_ms"] = median(floorMs);
    state.counters["reading_ms"] = median(readMs);
    state.counters["ratio"] = median(readMs) / median(floorMs);
}

// Where a reading's time goes: the ticket (its lines and fiscal fields) and the tax summary, the floor beside them;
// and the ticket's parts, each on what the part before it gave.
void stages(benchmark::State &state)
{
    Replies replies;
    replies.document = documentReply(int(state.range(0)));
    std::vector<double> floorMs, ticketMs, taxesMs, rowsMs, linesMs, fiscalMs;
    for (int warm = 0; warm < 3; ++warm)
        reading(replies);
    for (auto _ : state) {
        floorMs.push_back(millisecondsOf([&] { floorOf(replies); }));
        ticketMs.push_back(millisecondsOf([&] { _PosHistoryScreenState::_readTicket(replies.document); }));
        taxesMs.push_back(
            millisecondsOf([&] { _PosHistoryScreenState::_taxSummary(replies.document, replies.summary); }));
        PosRowsAndFields read;
        rowsMs.push_back(millisecondsOf([&] { read = readPosSoapRowsAndFields(replies.document); }));
        linesMs.push_back(millisecondsOf([&] {
            benchmark::DoNotOptimize(PosTicket::readLines(read.rows, LinhaPosReading::document));
        }));
        fiscalMs.push_back(millisecondsOf([&] { benchmark::DoNotOptimize(PosFiscalParser::fromFields(read.fields)); }));
    }
    state.counters["floor"] = median(floorMs);
    state.counters["ticket"] = median(ticketMs);
    state.counters["taxes"] = median(taxesMs);
    state.counters["rows"] = median(rowsMs);
    state.counters["lines"] = median(linesMs);
    state.counters["fiscal"] = median(fiscalMs);
}

[[gnu::noinline]] void measuredPair(const Replies &replies)
{
    floorOf(replies);
    reading(replies);
}

// One floor and one reading after a warm pair (outside measuredPair, so that what is done once in a process, as
// compiling an expression, is not counted), for a count of instructions of that pair alone:
//   valgrind --tool=callgrind --toggle-collect='*measuredPair*' bench_history_document --benchmark_filter='once/500/'
void once(benchmark::State &state)
{
    Replies replies;
    replies.document = documentReply(int(state.range(0)));
    floorOf(replies);
    reading(replies);
    for (auto _ : state)
        measuredPair(replies);
}

} // namespace

BENCHMARK(againstFloor)->Arg(50)->Iterations(401)->Unit(benchmark::kMicrosecond);
BENCHMARK(againstFloor)->Arg(500)->Iterations(101)->Unit(benchmark::kMicrosecond);
BENCHMARK(stages)->Arg(50)->Iterations(201)->Unit(benchmark::kMicrosecond);
BENCHMARK(stages)->Arg(500)->Iterations(51)->Unit(benchmark::kMicrosecond);
BENCHMARK(once)->Arg(50)->Arg(500)->Iterations(1)->Unit(benchmark::kMicrosecond);

VELTARO_BENCHMARK_MAIN()
