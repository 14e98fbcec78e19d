#pragma once

#include <QString>

// The code with its last digit changed, so that its check byte no longer
// matches: sixteen hex digits as a hand may type them, never as a reader
// reads them.
inline QString WithWrongCheckByte(QString code)
{
    code[15] = code[15] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    return code;
}
