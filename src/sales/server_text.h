#pragma once

#include <QString>

// Texts that come from the server (descriptions, notes, names) are shown and printed on lines the program lays
// out itself, beside amounts and captions of its own.
namespace ServerText {

// The text for one line: a line break, a line or paragraph separator, a tab, a vertical tab or a form feed
// becomes a blank (a CR LF pair one blank); NUL and the other control characters are dropped; and so are the
// bidirectional embeddings, overrides, isolates and marks and the other invisible format characters, so that no
// text can change the order in which the characters around it read. The joiners that shape emoji and some
// scripts stay. A text that holds none of these comes back as it is.
QString singleLine(const QString &text);

} // namespace ServerText
