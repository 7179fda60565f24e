// Cost of the PDF copy of a document: fonts read from the assets, layout, drawing, the QR code and the file
// written to memory. Run by hand (once in the suite): QT_QPA_PLATFORM=offscreen bench_invoice_pdf
#include "invoice_pdf_builder.h"
#include "paper_samples.h"

#include <QCoroTask>
#include <QGuiApplication>

#include "bench_check.h"

#include <benchmark/benchmark.h>

namespace {

void pdfOfDocument(benchmark::State &state)
{
    const PosInvoice invoice = PaperSamples::withItems(static_cast<int>(state.range(0)));
    const auto size = state.range(1) == 80 ? PosInvoicePdfPaperSize::mm80 : PosInvoicePdfPaperSize::mm58;
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray pdf = QCoro::waitFor(_buildPosInvoicePdf(invoice, size, PosDocumentLanguage::esEs));
        bytes = pdf.size();
        benchmark::DoNotOptimize(pdf.constData());
        if (!pdf.startsWith("%PDF-"))
            state.SkipWithError("not a PDF");
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(pdfOfDocument)->ArgNames({"items", "mm"})->Args({60, 58})->Args({60, 80})->Args({5, 80})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    return BenchCheck::runBenchmarks(argc, argv);
}
