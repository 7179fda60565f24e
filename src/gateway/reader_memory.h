#pragma once

#include <QStringView>

#include <cstddef>
#include <string_view>

// Memory kept between reads of server replies. A long ticket is read again after every change to it, and on a
// virtual machine every page the kernel maps afresh costs far more than reading what lies in it: the UTF-8 text of
// the reply and the parser's node pages are kept for the next read instead of being given back each time. What is
// kept follows the reads: after each one, no more than that read needed is kept.
namespace ReaderMemory {

// The reply as UTF-8 in a buffer kept between reads, valid (and writable, for parsing in place) until the next
// call. Not reentrant: one reply is read at a time.
std::string_view utf8Of(QStringView text);

// Gives back what the read just finished did not need; the parser's pages above that and the text buffer when
// this read used a small part of it.
void settle();

// What is held now: the text buffer's capacity and the parser's pages kept for reuse (for the benchmarks).
std::size_t bytesHeld();

} // namespace ReaderMemory
