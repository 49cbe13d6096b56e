// Small helpers of the store.
#pragma once

#include <QString>

// A new 6-character entry identifier drawn from a 62-character alphabet. Any thread.
QString aleatorio();
