// Cost of the ESC/POS bytes of an 80 mm receipt of 100 items with its QR code, and of the 58 mm ticket of the same
// document. Run by hand (once in the suite): bench_escpos_ticket [--benchmark_filter=...]
#include "invoice_fixtures.h"
#include "thermal_printer_service.h"

#include "bench_check.h"

#include <benchmark/benchmark.h>

namespace {

// The amounts are ready-made texts that no code here adds up, so a change to one has to be carried
// to the others by hand.
PosInvoice hundredItems()
{
    PosInvoice::Fields f = InvoiceFixtures::baseDocument();
    f.customer = {"Restaurante Boa Mesa, Unipessoal Lda", "509876543"};
    f.qrCode = "A:501234567*B:509876543*C:PT*D:FS*E:N*F:20260105*G:FS A/15*H:JJ4K5L6M-15*I1:PT*I3:500,00"
               "*I4:115,00*I7:1000,00*I8:230,00*N:345,00*O:1845,00*Q:abcd*R:0000";
    // The remainders vary the lines: item 1 has quantity 2, item 2 has 3 and item 3 has 1. Odd
    // items carry rate 23 and even ones 6, 25 of the 100 have a note and 10 a law text, so
    // optional lines are part of the cost.
    for (int i = 1; i <= 100; ++i)
        f.items.append({QStringLiteral("ART%1").arg(i), QStringLiteral("Artigo número %1 com descrição").arg(i),
                        QString::number(i % 3 + 1), "1.234,50", i % 2 ? "23" : "6", "2469,00",
                        i % 4 == 0 ? "Sem sal; bem passado" : "", i % 10 == 0 ? "Isento Artigo 9.º do CIVA" : ""});
    f.taxSummary = {{"23,00", "", "1000,00", "230,00"}, {"6,00", "", "500,00", "30,00"}};
    f.netSubtotal = "1500,00";
    f.taxes = "345,00";
    f.total = "1845,00";
    // The tenders, 900 and 1000, add up to the 1900,00 paid, which is 55,00 over the total.
    f.payment = PosInvoicePayment{"X", "Multiplos", "1900,00", "Totalmente pago",
                                  {{"N", "Dinheiro", Money::parse(u"900.00")},
                                   {"V", "Cartao credito", Money::parse(u"1000.00")}}};
    return PosInvoice(f);
}

void ticket(benchmark::State &state, PrinterPaperSize paper)
{
    // Built before the loop, so the time excludes making the invoice.
    const PosInvoice invoice = hundredItems();
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray out = ThermalPrinterService::_buildInvoiceTicket(invoice, paper, PosDocumentLanguage::none);
        bytes = out.size();
        benchmark::DoNotOptimize(out.constData());
        // This search runs inside the timed loop, so its scan of the bytes counts in the result.
        if (!out.contains("1845,00"))
            state.SkipWithError("the receipt has no total");
    }
    // Holds the size from the last iteration.
    state.counters["bytes"] = double(bytes);
}

void BM_Ticket80(benchmark::State &state)
{
    ticket(state, PrinterPaperSize::mm80);
}

void BM_Ticket58(benchmark::State &state)
{
    ticket(state, PrinterPaperSize::mm58);
}

} // namespace

BENCHMARK(BM_Ticket80)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ticket58)->Unit(benchmark::kMicrosecond);
VELTARO_BENCHMARK_MAIN()
