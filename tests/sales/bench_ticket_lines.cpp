// Cost of reading a ticket: the reply through the row reader, the line records, the order and the grouping into
// display lines. Run by hand (once in the suite): bench_ticket_lines [--benchmark_filter=...]
//
// againstFloor gives readTicket over pugixmlFloor as the median of alternating runs (directBound gives the same for a
// reading written for this reply alone on top of the floor's parse); growth gives the per-line cost at 100,000 lines over the one at
// 10,000 (per_line of readTicket across sizes shows it too, less steadily); stages shows where a read's time goes.
// Every size is warmed up first, so that a run measures the reader and not the first touch of fresh memory. `faults`
// counts the pages the kernel mapped afresh per read: the rows, records and display lines a read makes are ordinary
// heap memory, which the C library may give back to the kernel once a read of that size has freed them; on a virtual machine each such page costs microseconds when touched
// again. To see the reading without that cost at the largest size, run with
//   GLIBC_TUNABLES=glibc.malloc.trim_threshold=4000000000:glibc.malloc.mmap_threshold=1000000000
#include "bench_timing.h"
#include "linha_pos.h"
#include "pos_soap_rows.h"
#include "pugixml_floor.h"
#include "recent_results.h"

#include <QString>

#include "bench_check.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <sys/resource.h>
#include <vector>

namespace {

// A POS.Get reply of `lines` ticket lines carried as escaped XML in the result element, every fourth line followed
// by an unnumbered preparation note, in the order the server keeps them.
QString ticketReply(int lines)
{
    QString rows;
    rows.reserve(lines * 420);
    rows += QStringLiteral("<NewDataSet>");
    for (int i = 1; i <= lines; ++i) {
        rows += QStringLiteral("<Table><Numero_Linha>%1</Numero_Linha><Numero_Linha_Documento>%1</Numero_Linha_Documento>"
                               "<Referencia>ART%2</Referencia><Descricao>Artigo %2</Descricao>"
                               "<Quantidade>%3</Quantidade><Valor>1.234,50</Valor><Valor_Linha_Total>%4</Valor_Linha_Total>"
                               "<Percentagem_Imposto>23</Percentagem_Imposto><Flavours>Sem sal;Bem passado</Flavours>"
                               "<Lei></Lei></Table>")
                    .arg(i)
                    .arg(i % 500)
                    .arg(i % 3 + 1)
                    .arg(QString::number((i % 3 + 1) * 1234.5, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')));
        if (i % 4 == 0)
            rows += QStringLiteral("<Table><Numero_Linha></Numero_Linha><Referencia></Referencia>"
                                   "<Descricao>Para levar</Descricao><Quantidade>1</Quantidade><Valor>0</Valor>"
                                   "<Valor_Linha_Total>0</Valor_Linha_Total></Table>");
    }
    rows += QStringLiteral("</NewDataSet>");
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                          "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><MobResponse>"
                          "<MobResult>%1</MobResult></MobResponse></soap:Body></soap:Envelope>")
        .arg(rows.toHtmlEscaped());
}

LinhaPos lineOf(const PosSoapRow &row)
{
    const QString zero = QStringLiteral("0");
    return LinhaPos({.numeroLinha = row.value(QStringLiteral("Numero_Linha")),
                     .numeroLinhaDocumento = row.value(QStringLiteral("Numero_Linha_Documento")),
                     .referencia = row.value(QStringLiteral("Referencia")),
                     .descricao = row.value(QStringLiteral("Descricao")),
                     .quantidade = row.value(QStringLiteral("Quantidade"), zero),
                     .valor = row.value(QStringLiteral("Valor"), zero),
                     .valorLinhaTotal = row.value(QStringLiteral("Valor_Linha_Total"), zero),
                     .percentagemImposto = row.value(QStringLiteral("Percentagem_Imposto"), zero),
                     .flavours = row.value(QStringLiteral("Flavours")),
                     .lei = row.value(QStringLiteral("Lei"))});
}

// Pages the kernel had to map for the process so far.
long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The reply to its display lines; gives the number of lines shown.
qsizetype displayTicket(const QString &reply)
{
    const QList<PosSoapRow> rows = readPosSoapRows(reply);
    QList<LinhaPos> records;
    records.reserve(rows.size());
    for (const PosSoapRow &row : rows)
        records.append(lineOf(row));
    const QList<LinhaUI> display = agruparLinhas(ordenarLinhasPorNumero(std::move(records)));
    benchmark::DoNotOptimize(display.constData());
    return display.size();
}

void readTicket(benchmark::State &state)
{
    const int lines = int(state.range(0));
    const QString reply = ticketReply(lines);
    qsizetype shown = 0;
    const long before = minorFaults();
    for (auto _ : state)
        shown = displayTicket(reply);
    state.counters["faults"] = double(minorFaults() - before) / double(state.iterations());
    if (shown != lines)
        state.SkipWithError("unexpected number of display lines");
    state.SetComplexityN(lines);
    state.SetItemsProcessed(state.iterations() * lines);
    state.counters["per_line"] =
        benchmark::Counter(double(lines), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The stages on their own, to see which one a change in cost comes from.
void readRows(benchmark::State &state)
{
    const QString reply = ticketReply(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(readPosSoapRows(reply).constData());
    state.SetComplexityN(state.range(0));
}

void groupLines(benchmark::State &state)
{
    QList<LinhaPos> records;
    for (const PosSoapRow &row : readPosSoapRows(ticketReply(int(state.range(0)))))
        records.append(lineOf(row));
    for (auto _ : state)
        benchmark::DoNotOptimize(agruparLinhas(ordenarLinhasPorNumero(records)).constData());
    state.SetComplexityN(state.range(0));
}

void pugixmlFloor(benchmark::State &state)
{
    const QString reply = ticketReply(int(state.range(0)));
    qsizetype rows = 0;
    for (auto _ : state)
        rows = walkWithPugixml(reply);
    if (rows < state.range(0))
        state.SkipWithError("unexpected number of rows");
    state.SetComplexityN(state.range(0));
    state.counters["per_line"] = benchmark::Counter(double(state.range(0)),
                                                    benchmark::Counter::kIsIterationInvariantRate
                                                        | benchmark::Counter::kInvert);
}

// What a reading of this reply into line records comes to on top of the floor's own parse: that parse of both levels,
// then each row's fields matched by name to the ten texts of a line record (in the order this reply writes them), every
// text made once among the last few distinct texts of its field, and nothing checked or
// trimmed. `group` goes on to order and group the records as displayTicket does. Gives the number of records, or of
// display lines.
qsizetype readLinesDirectly(const QString &reply, bool group)
{
    const PlainParse parsed(reply);
    static constexpr std::array<const char *, 10> names{
        "Numero_Linha", "Numero_Linha_Documento", "Referencia", "Descricao", "Quantidade",
        "Valor", "Valor_Linha_Total", "Percentagem_Imposto", "Flavours", "Lei"};
    std::array<RecentResults<std::string_view, QString>, 10> recent;
    QList<LinhaPos> records;
    for (const pugi::xml_node row : parsed.rows().children("Table")) {
        LinhaPos::Fields f;
        const std::array<QString *, 10> texts{&f.numeroLinha, &f.numeroLinhaDocumento, &f.referencia, &f.descricao,
                                              &f.quantidade, &f.valor, &f.valorLinhaTotal, &f.percentagemImposto,
                                              &f.flavours, &f.lei};
        size_t next = 0;
        for (const pugi::xml_node field : row.children()) {
            size_t k = 0;
            while (k < names.size() && std::strcmp(field.name(), names[(next + k) % names.size()]) != 0)
                ++k;
            if (k == names.size())
                continue;
            const size_t slot = (next + k) % names.size();
            next = slot + 1;
            const std::string_view text = field.child_value();
            if (text.empty())
                continue;
            *texts[slot] = recent[slot].of(text, [](std::string_view latin1) {
                return QString::fromLatin1(latin1.data(), qsizetype(latin1.size()));
            });
        }
        records.append(LinhaPos(std::move(f)));
    }
    if (!group)
        return records.size();
    const QList<LinhaUI> display = agruparLinhas(ordenarLinhasPorNumero(std::move(records)));
    benchmark::DoNotOptimize(display.constData());
    return display.size();
}

// readLinesDirectly over pugixmlFloor, alternating, with and without the ordering and grouping: how close to the
// floor a reading that parses the reply as the floor does can come, making the same line records and display lines.
void directBound(benchmark::State &state)
{
    const QString reply = ticketReply(int(state.range(0)));
    std::vector<double> floor, records, display;
    for (int warm = 0; warm < 3; ++warm) {
        walkWithPugixml(reply);
        readLinesDirectly(reply, true);
    }
    qsizetype shown = 0;
    for (auto _ : state) {
        floor.push_back(millisecondsOf([&] { walkWithPugixml(reply); }));
        records.push_back(millisecondsOf([&] { readLinesDirectly(reply, false); }));
        display.push_back(millisecondsOf([&] { shown = readLinesDirectly(reply, true); }));
    }
    if (shown != state.range(0))
        state.SkipWithError("unexpected number of display lines");
    state.counters["floor_ms"] = median(floor);
    state.counters["records_ratio"] = median(records) / median(floor);
    state.counters["display_ratio"] = median(display) / median(floor);
}

// readTicket over pugixmlFloor, as the median ratio of runs that alternate within one benchmark, so that a change
// in the machine's speed during the run touches both sides alike.
void againstFloor(benchmark::State &state)
{
    const QString reply = ticketReply(int(state.range(0)));
    std::vector<double> floor, ticket;
    for (int warm = 0; warm < 3; ++warm) {
        walkWithPugixml(reply);
        displayTicket(reply);
    }
    for (auto _ : state) {
        floor.push_back(millisecondsOf([&] { walkWithPugixml(reply); }));
        ticket.push_back(millisecondsOf([&] { displayTicket(reply); }));
    }
    state.counters["floor_ms"] = median(floor);
    state.counters["ticket_ms"] = median(ticket);
    state.counters["ratio"] = median(ticket) / median(floor);
}

// Where one read's time goes, stage by stage (medians over the iterations), with the floor beside it.
void stages(benchmark::State &state)
{
    const QString reply = ticketReply(int(state.range(0)));
    std::vector<double> read, records, order, group, release, floor;
    for (int warm = 0; warm < 2; ++warm)
        displayTicket(reply);
    for (auto _ : state) {
        floor.push_back(millisecondsOf([&] { walkWithPugixml(reply); }));
        std::optional<QList<PosSoapRow>> rows;
        std::optional<QList<LinhaPos>> lines, sorted;
        std::optional<QList<LinhaUI>> display;
        read.push_back(millisecondsOf([&] { rows = readPosSoapRows(reply); }));
        records.push_back(millisecondsOf([&] {
            lines.emplace();
            lines->reserve(rows->size());
            for (const PosSoapRow &row : *rows)
                lines->append(lineOf(row));
        }));
        order.push_back(millisecondsOf([&] { sorted = ordenarLinhasPorNumero(std::move(*lines)); }));
        group.push_back(millisecondsOf([&] { display = agruparLinhas(*sorted); }));
        release.push_back(millisecondsOf([&] {
            display.reset();
            sorted.reset();
            lines.reset();
            rows.reset();
        }));
    }
    state.counters["floor"] = median(floor);
    state.counters["read"] = median(read);
    state.counters["records"] = median(records);
    state.counters["order"] = median(order);
    state.counters["group"] = median(group);
    state.counters["release"] = median(release);
}

// The per-line cost at 100,000 lines over the one at 10,000, each read again and again as a ticket is after every
// change to it. Blocks of reads of one size alternate, so that a change in the machine's speed touches both
// sizes alike; the first read of each block is not timed (the memory kept for the other size is given back and
// taken again there).
void growth(benchmark::State &state)
{
    const QString small = ticketReply(10000);
    const QString large = ticketReply(100000);
    std::vector<double> smallPerLine, largePerLine;
    long largeFaults = 0;
    int largeReads = 0;
    for (auto _ : state) {
        displayTicket(small);
        for (int i = 0; i < 10; ++i)
            smallPerLine.push_back(millisecondsOf([&] { displayTicket(small); }) / 10000);
        displayTicket(large);
        const long before = minorFaults();
        for (int i = 0; i < 3; ++i)
            largePerLine.push_back(millisecondsOf([&] { displayTicket(large); }) / 100000);
        largeFaults += minorFaults() - before;
        largeReads += 3;
    }
    state.counters["per_line_10k_us"] = median(smallPerLine) * 1000;
    state.counters["per_line_100k_us"] = median(largePerLine) * 1000;
    state.counters["growth"] = median(largePerLine) / median(smallPerLine);
    state.counters["faults_100k"] = double(largeFaults) / largeReads;
}

} // namespace

BENCHMARK(pugixmlFloor)->MinWarmUpTime(1)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(readRows)->MinWarmUpTime(1)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(groupLines)->MinWarmUpTime(1)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(readTicket)->MinWarmUpTime(3)->MinTime(3)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK(againstFloor)->Arg(10000)->Iterations(21)->Unit(benchmark::kMillisecond);
BENCHMARK(directBound)->Arg(10000)->Iterations(21)->Unit(benchmark::kMillisecond);
BENCHMARK(growth)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(stages)->Arg(10000)->Iterations(21)->Unit(benchmark::kMillisecond);
BENCHMARK(stages)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);

VELTARO_BENCHMARK_MAIN()
