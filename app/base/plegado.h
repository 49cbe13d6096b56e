// Text folded for searching: letter case and accents ignored. Any thread.
#pragma once

#include <QString>

// "texto" with each character decomposed (NFKD), without combining marks, and case-folded: "Bañó"
// and "BANO" both give "bano", "ﬁ" gives "fi". Characters outside the Basic Multilingual Plane are
// kept as they are. Folding is the same for every text, so a folded search text can be looked for
// with a plain "contains" in folded texts. No buffer of the text is freed unwiped but the result,
// which the caller wipes when the text is secret.
QString plegar(const QString& texto);
