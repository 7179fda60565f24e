// The sale screen's reread of its open ticket, on the path it takes after every change: the table's reply read with
// ClassicPosRepository::rows and its open ticket chosen with ClassicPosRepository::openTicket, then the POS.Get
// reply of that ticket (the lean version, which names itself after the rows) read with ClassicPosRepository::rows
// and turned into the ticket, its ordered lines and the panel's display lines by ClassicWorkspaceTicket::_readTicket:
// the functions ClassicWorkspaceTicket::_ticket calls, without the server round trips. Each reply first meets what
// the transport and the lean read look for in it, as they do: the session's end
// (PosSessionReply::responseHasExpiredSession) and, for the ticket's, the lean version
// (PosService::_hasLeanGetPosResult). Run by hand (once in the suite): bench_ticket_reread [--benchmark_filter=...]
//
// againstFloor gives the reread over a pugixml floor at 1,000, 10,000 and 100,000 lines, as the median of runs that
// alternate in one process: the floor is the same reply handed over as UTF-8, both levels (the envelope and the
// rows escaped in its result) parsed in place by plain pugixml, and every row walked to each field's name and text.
// growth gives the reread's per-line cost at 100,000 lines over the one at 10,000, rereads following rereads as on
// the sale screen, and the pages mapped afresh for each; stages shows where a reread's time goes (checks: the two
// looks into each reply). floor_faults and reread_faults count the pages the kernel mapped afresh during each (on a
// virtual machine each such page costs tens of microseconds); the program's allocator setting, made here as the
// program makes it, keeps them near none once the first rereads are done.
// once gives one floor and one reread after a warm pair, for a count of instructions of that pair alone:
//   valgrind --tool=callgrind --toggle-collect='*measuredPair*' bench_ticket_reread --benchmark_filter='once/10000/'
// (the closing slash: without it the filter takes once/100000 too), then callgrind_annotate --inclusive=yes gives
// walkWithPugixml and reread beside each other. The pair is measured twice in such a run, so the counts are those
// of two pairs.
#include "allocator_setting.h"
#include "bench_timing.h"
#include "classic_pos_repository.h"
#include "classic_workspace_state.h"
#include "pos_service.h"
#include "pos_session_navigation.h"
#include "pugixml_floor.h"

#include <QString>

#include "bench_check.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sys/resource.h>
#include <vector>

namespace {

QString envelope(const QString &rows)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                          "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><MobResponse>"
                          "<MobResult>%1</MobResult></MobResponse></soap:Body></soap:Envelope>")
        .arg(rows.toHtmlEscaped());
}

// The table's reply (POS.Get of the table): its open ticket.
QString tableReply()
{
    return envelope(QStringLiteral("<NewDataSet><Table><Mesa>5</Mesa><Talao>900123</Talao>"
                                   "<Data_Talao>2026-12-17T10:20:30</Data_Talao><Tipo_Documento>TL</Tipo_Documento>"
                                   "<Anulado>0</Anulado><Fechado>0</Fechado><Estado>A</Estado></Table></NewDataSet>"));
}

// The POS.Get reply of a ticket of `lines` lines, as the server keeps them (every fourth line followed by an
// unnumbered preparation note), carried as escaped XML in the result element, with the lean version after them.
QString ticketReply(int lines)
{
    QString rows;
    rows.reserve(lines * 560);
    rows += QStringLiteral("<NewDataSet>");
    for (int i = 1; i <= lines; ++i) {
        const QString total = QString::number((i % 3 + 1) * 1234.5, 'f', 2).replace(u'.', u',');
        rows += QStringLiteral("<Table><Talao>900123</Talao><Mesa>5</Mesa><Numero_Linha>%1</Numero_Linha>"
                               "<Numero_Linha_Documento>%1</Numero_Linha_Documento>"
                               "<Referencia>ART%2</Referencia><Descricao>Artigo %2</Descricao>"
                               "<Quantidade>%3</Quantidade><Valor>1.234,50</Valor><Valor_Linha>%4</Valor_Linha>"
                               "<Valor_Imposto>0,00</Valor_Imposto><Valor_Linha_Total>%4</Valor_Linha_Total>"
                               "<Percentagem_Imposto>23</Percentagem_Imposto><Flavours>Sem sal;Bem passado</Flavours>"
                               "<Lei></Lei></Table>")
                    .arg(i)
                    .arg(i % 500)
                    .arg(i % 3 + 1)
                    .arg(total);
        if (i % 4 == 0)
            rows += QStringLiteral("<Table><Talao>900123</Talao><Numero_Linha></Numero_Linha><Referencia></Referencia>"
                                   "<Descricao>Para levar</Descricao><Quantidade>1</Quantidade><Valor>0</Valor>"
                                   "<Valor_Linha_Total>0</Valor_Linha_Total></Table>");
    }
    rows += QStringLiteral("<POS_Get_Version>1.00</POS_Get_Version></NewDataSet>");
    return envelope(rows);
}

struct Replies
{
    QString table = tableReply();
    QString ticket;
};

const QString leanLinesVersion = QStringLiteral("1.00");

// What the transport and the lean read look for in the replies before they are read.
bool checks(const Replies &replies)
{
    return !PosSessionReply::responseHasExpiredSession(replies.table)
        && !PosSessionReply::responseHasExpiredSession(replies.ticket)
        && PosService::_hasLeanGetPosResult(replies.ticket, leanLinesVersion);
}

// The reread as the screen does it; gives the number of display lines.
[[gnu::noinline]] qsizetype reread(const Replies &replies)
{
    if (!checks(replies))
        return -1;
    const ClassicPosRepository::Rows rows = ClassicPosRepository::rows(replies.table);
    const std::optional<ClassicPosRepository::Row> ticketRow =
        ClassicPosRepository::openTicket(rows, QStringLiteral("5"), QStringLiteral("TL"));
    const ClassicPosRepository::Rows lineRows = ClassicPosRepository::rows(replies.ticket);
    const ClassicWorkspaceTicket::_TicketRead read = ClassicWorkspaceTicket::_readTicket(ticketRow, lineRows);
    benchmark::DoNotOptimize(read.shown.constData());
    return read.shown.size();
}

// The pages the kernel has mapped afresh for the process so far.
long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void againstFloor(benchmark::State &state)
{
    const int lines = int(state.range(0));
    Replies replies;
    replies.ticket = ticketReply(lines);
    std::vector<double> floorMs, rereadMs;
    qsizetype shown = 0;
    for (int warm = 0; warm < 3; ++warm) {
        walkWithPugixml(replies.ticket);
        reread(replies);
    }
    long floorFaults = 0, rereadFaults = 0;
    for (auto _ : state) {
        long before = minorFaults();
        floorMs.push_back(millisecondsOf([&] { walkWithPugixml(replies.ticket); }));
        floorFaults += minorFaults() - before;
        before = minorFaults();
        rereadMs.push_back(millisecondsOf([&] { shown = reread(replies); }));
        rereadFaults += minorFaults() - before;
    }
    if (shown != lines)
        state.SkipWithError("unexpected number of display lines");
    state.counters["floor_ms"] = median(floorMs);
    state.counters["reread_ms"] = median(rereadMs);
    state.counters["ratio"] = median(rereadMs) / median(floorMs);
    state.counters["per_line_us"] = median(rereadMs) * 1000 / lines;
    state.counters["floor_faults"] = double(floorFaults) / double(state.iterations());
    state.counters["reread_faults"] = double(rereadFaults) / double(state.iterations());
}

// The per-line cost at 100,000 lines over the one at 10,000; blocks of rereads of one size alternate, the first of
// each block untimed.
void growth(benchmark::State &state)
{
    Replies small;
    small.ticket = ticketReply(10000);
    Replies large;
    large.ticket = ticketReply(100000);
    std::vector<double> smallPerLine, largePerLine;
    long smallFaults = 0, largeFaults = 0;
    for (auto _ : state) {
        reread(small);
        long before = minorFaults();
        for (int i = 0; i < 10; ++i)
            smallPerLine.push_back(millisecondsOf([&] { reread(small); }) / 10000);
        smallFaults += minorFaults() - before;
        reread(large);
        before = minorFaults();
        for (int i = 0; i < 3; ++i)
            largePerLine.push_back(millisecondsOf([&] { reread(large); }) / 100000);
        largeFaults += minorFaults() - before;
    }
    state.counters["per_line_10k_us"] = median(smallPerLine) * 1000;
    state.counters["per_line_100k_us"] = median(largePerLine) * 1000;
    state.counters["growth"] = median(largePerLine) / median(smallPerLine);
    // The pages mapped afresh for each timed reread of either size.
    state.counters["faults_10k"] = double(smallFaults) / double(smallPerLine.size());
    state.counters["faults_100k"] = double(largeFaults) / double(largePerLine.size());
}

// Where a reread's time goes: the checks of the replies, the rows, then the ticket with its ordered and display lines,
// the floor beside them.
void stages(benchmark::State &state)
{
    Replies replies;
    replies.ticket = ticketReply(int(state.range(0)));
    std::vector<double> floorMs, checksMs, rowsMs, ticketMs, releaseMs;
    for (int warm = 0; warm < 2; ++warm)
        reread(replies);
    for (auto _ : state) {
        floorMs.push_back(millisecondsOf([&] { walkWithPugixml(replies.ticket); }));
        bool passed = false;
        checksMs.push_back(millisecondsOf([&] { passed = checks(replies); }));
        if (!passed)
            state.SkipWithError("the replies did not pass the checks");
        std::optional<ClassicPosRepository::Rows> rows;
        std::optional<ClassicWorkspaceTicket::_TicketRead> read;
        rowsMs.push_back(millisecondsOf([&] { rows = ClassicPosRepository::rows(replies.ticket); }));
        ticketMs.push_back(millisecondsOf([&] { read = ClassicWorkspaceTicket::_readTicket(std::nullopt, *rows); }));
        releaseMs.push_back(millisecondsOf([&] {
            read.reset();
            rows.reset();
        }));
    }
    state.counters["floor"] = median(floorMs);
    state.counters["checks"] = median(checksMs);
    state.counters["rows"] = median(rowsMs);
    state.counters["ticket"] = median(ticketMs);
    state.counters["release"] = median(releaseMs);
}

[[gnu::noinline]] void measuredPair(const Replies &replies)
{
    walkWithPugixml(replies.ticket);
    reread(replies);
}

// One floor and one reread after a warm pair, for a run under callgrind.
void once(benchmark::State &state)
{
    Replies replies;
    replies.ticket = ticketReply(int(state.range(0)));
    walkWithPugixml(replies.ticket);
    reread(replies);
    for (auto _ : state)
        measuredPair(replies);
}

} // namespace

BENCHMARK(againstFloor)->Arg(1000)->Iterations(41)->Unit(benchmark::kMillisecond);
BENCHMARK(againstFloor)->Arg(10000)->Iterations(21)->Unit(benchmark::kMillisecond);
BENCHMARK(againstFloor)->Arg(100000)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(growth)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(stages)->Arg(10000)->Iterations(21)->Unit(benchmark::kMillisecond);
BENCHMARK(stages)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK(once)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    AllocatorSetting::keepLargeBlocks(); // as the program does
    return BenchCheck::runBenchmarks(argc, argv);
}
