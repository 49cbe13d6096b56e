// Text folded for searching: letter case and accents ignored. Any thread.
#pragma once

#include <QString>

// "texto" decomposed (NFKD), without its combining marks, case-folded: "Bañó" and "BANO" both give
// "bano". Folding is the same for every text, so a folded search text can be looked for with a
// plain "contains" in folded texts.
QString plegar(const QString& texto);
