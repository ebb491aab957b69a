#pragma once

// The pattern that picks glyph names ("/a.alt"), Unicode values ("U+00E9") and code spans ("`x`") out of a
// commit message so that the versions palette can style them. Groups: 1 slash, 2 glyph name; 3 Unicode value;
// 4 opening backquote, 5 code, 6 closing backquote.

#include <QRegularExpression>
#include <QString>

namespace quorvel::CommitMessageFormatter {

/// The pattern's text, line by line as written (free-spacing mode with comments).
const QString& patternText();
/// The compiled pattern (Unicode properties on), made once and shared by every thread.
const QRegularExpression& pattern();

} // namespace quorvel::CommitMessageFormatter
