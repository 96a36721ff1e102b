// Text helpers the helper's error messages need: the text between the tags of a page, and the
// decoding of the entities that text keeps.
#pragma once

#include <QString>

// The text between tags: text starts after a ">" (not the last character) and ends at a "<", which
// adds one blank; line feeds and tabs are dropped. Trimmed; the trimmed input when nothing is left.
QString ExtractDataTags(const QString& s);

// Numeric character references, then &nbsp; "#0" &gt; &lt; &amp; &bull;, in that order (one level).
QString UnEscapeHTML(const QString& s);
