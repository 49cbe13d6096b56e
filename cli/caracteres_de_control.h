// Text made safe to show on a terminal: the control characters that a terminal would act on, written
// out as visible escapes instead. Pure function.
#pragma once

#include <QString>

// "texto" with each C0 control character and DEL as "\x" and two hex digits ("\x1b"), and each C1
// control character as "\u" and four ("\u009b"), except the line breaks "\n" and "\r\n", kept as
// they are. A backslash that stands before "x", "u", another backslash or an escape is doubled, so
// that on screen "\\" is always one backslash and "\x" or "\u" always an escape.
QString escaparControles(const QString& texto);
