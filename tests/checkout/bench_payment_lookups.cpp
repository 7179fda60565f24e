// The payment screen's look-ups, on the path they take: the SX reply of the document series, the warehouses and the
// sellers read into rows by _ClassicPaymentScreenState::_lookupRows, the reading _loadSeries, _loadWarehouses and
// _loadSellers make of their replies, without the server round trips. Run by hand (once in the suite):
// bench_payment_lookups [--benchmark_filter=...]
//
// againstFloor gives the reading over a pugixml floor for each look-up at its usual size (20 series, 100
// warehouses, 300 sellers) and at 1,000 rows, as the median of runs that alternate in one process: the floor is the
// same reply handed over as UTF-8, both levels (the envelope and the rows escaped in its result) parsed in place by
// plain pugixml, and every row walked to each field's name and text.
#include "bench_timing.h"
#include "classic_payment_screen_state.h"
#include "pugixml_floor.h"

#include <QString>

#include "bench_check.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

enum Lookup { series, warehouses, sellers };

// The SX reply of a look-up of `count` rows.
QString lookupReply(Lookup lookup, int count)
{
    QString rows = QStringLiteral("<NewDataSet>");
    for (int i = 1; i <= count; ++i) {
        switch (lookup) {
        case series:
            rows += QStringLiteral("<Table><Serie>S%1</Serie><Descricao>Serie %1</Descricao></Table>").arg(i);
            break;
        case warehouses:
            rows += QStringLiteral("<Table><Codigo>%1</Codigo><Descricao>Armazem %1</Descricao></Table>")
                        .arg(i, 3, 10, QLatin1Char('0'));
            break;
        case sellers:
            rows += QStringLiteral("<Table><Valor>vendedor%1@loja</Valor><Utilizador>Vendedor %1</Utilizador>"
                                   "<Codigo>%1</Codigo></Table>")
                        .arg(i);
            break;
        }
    }
    rows += QStringLiteral("</NewDataSet>");
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                          "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><SXResponse "
                          "xmlns=\"http://tempuri.org/\"><SXResult>%1</SXResult></SXResponse></soap:Body>"
                          "</soap:Envelope>")
        .arg(rows.toHtmlEscaped());
}

[[gnu::noinline]] qsizetype reading(const QString &reply)
{
    const QList<PosSoapRow> rows = _ClassicPaymentScreenState::_lookupRows(reply);
    benchmark::DoNotOptimize(rows.constData());
    return rows.size();
}

[[gnu::noinline]] qsizetype floorOf(const QString &reply)
{
    return walkWithPugixml(reply, "SXResponse", "SXResult");
}

void againstFloor(benchmark::State &state)
{
    const int count = int(state.range(1));
    const QString reply = lookupReply(Lookup(state.range(0)), count);
    std::vector<double> floorMs, readMs;
    qsizetype rows = 0, floorRows = 0;
    for (int warm = 0; warm < 3; ++warm) {
        floorOf(reply);
        reading(reply);
    }
    for (auto _ : state) {
        floorMs.push_back(millisecondsOf([&] { floorRows = floorOf(reply); }));
        readMs.push_back(millisecondsOf([&] { rows = reading(reply); }));
    }
    if (rows != count || floorRows != count)
        state.SkipWithError("unexpected number of rows");
    state.counters["floor_us"] = median(floorMs) * 1000;
    state.counters["reading_us"] = median(readMs) * 1000;
    state.counters["ratio"] = median(readMs) / median(floorMs);
}

[[gnu::noinline]] void measuredPair(const QString &reply)
{
    floorOf(reply);
    reading(reply);
}

// One floor and one reading after a warm pair, for a count of instructions of that pair alone:
//   valgrind --tool=callgrind --toggle-collect='*measuredPair*' bench_payment_lookups --benchmark_filter='once/2/300/'
void once(benchmark::State &state)
{
    const QString reply = lookupReply(Lookup(state.range(0)), int(state.range(1)));
    measuredPair(reply);
    for (auto _ : state)
        measuredPair(reply);
}

} // namespace

BENCHMARK(againstFloor)
    ->ArgNames({"lookup", "rows"})
    ->Args({series, 20})
    ->Args({warehouses, 100})
    ->Args({sellers, 300})
    ->Args({sellers, 1000})
    ->Iterations(501)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(once)->Args({series, 20})->Args({warehouses, 100})->Args({sellers, 300})->Iterations(1);

VELTARO_BENCHMARK_MAIN()
