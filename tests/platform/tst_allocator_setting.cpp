#include "allocator_setting.h"

#include <QTest>

#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

class TstAllocatorSetting : public QObject
{
    Q_OBJECT

private slots:
    // Under the setting a large block comes from the heap, and once freed its pages stay with the process for the
    // next one.
    void largeBlocksComeFromTheHeapAndStay()
    {
#if defined(__GLIBC__)
        constexpr std::size_t large = std::size_t(64) << 20;
        // Without the setting the C library maps a block this large of its own and unmaps it when it is freed.
        void *volatile before = std::malloc(large);
        QVERIFY(before);
        QVERIFY(mallinfo2().hblkhd >= large);
        std::free(before);

        AllocatorSetting::keepLargeBlocks();
        const std::size_t mapped = mallinfo2().hblkhd;
        void *volatile block = std::malloc(large);
        QVERIFY(block);
        QCOMPARE(mallinfo2().hblkhd, mapped);
        std::free(block);
        QVERIFY(mallinfo2().fordblks >= large);
#else
        QSKIP("the setting is made for glibc only");
#endif
    }
};

QTEST_GUILESS_MAIN(TstAllocatorSetting)
#include "tst_allocator_setting.moc"
