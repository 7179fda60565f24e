// The allocator's two settings, seen from what the C library does with a large block: taken from the system on its
// own while the program starts, from the heap once an operator works.
#include "memory_policy.h"

#include <QTest>

#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
// Held where the compiler cannot see through, so that neither block is left out.
void *volatile held = nullptr;
} // namespace

class TstMemoryPolicy : public QObject
{
    Q_OBJECT
private slots:
    void largeBlocksComeFromTheSystemAtStartUpAndFromTheHeapAtWork()
    {
#ifndef __GLIBC__
        QSKIP("the settings are glibc's");
#else
        MemoryPolicy::forStartUp();
        const size_t mappedBefore = mallinfo2().hblks;
        held = std::malloc(200 * 1024); // past the start-up bound of 128 KiB
        QCOMPARE(mallinfo2().hblks, mappedBefore + 1);
        std::free(held);
        QCOMPARE(mallinfo2().hblks, mappedBefore);

        MemoryPolicy::forWork();
        held = std::malloc(8 * 1024 * 1024); // a long ticket's reply text
        QCOMPARE(mallinfo2().hblks, mappedBefore);
        std::free(held);
#endif
    }
};

QTEST_APPLESS_MAIN(TstMemoryPolicy)
#include "tst_memory_policy.moc"
