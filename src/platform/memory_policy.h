#pragma once

// How the C library's allocator hands out large blocks, in the program's two phases.
class MemoryPolicy
{
public:
    // While the program starts (the splash, the login form): blocks of 128 KiB and more (the splash art, a decoded
    // image) are taken from the system and given back to it when freed, and the program's few threads share one
    // allocation arena. Left to itself the allocator raises that bound to the largest block freed so far, so that
    // once the splash art is let go, later large blocks stay in the heap's pages after they are freed.
    static void forStartUp();

    // Once an operator works (a session has begun): blocks up to 32 MiB come from the heap and, freed, stay there
    // for the next ones (up to 64 MiB kept). A ticket's reread takes a few large blocks (the reply's text, its rows)
    // and frees them; taken from the system each time, their pages were mapped afresh on every reread, which made
    // the reread of a 10,000-line ticket four times slower.
    static void forWork();
};
