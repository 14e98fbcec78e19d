#pragma once

#include "tokencodes.h"

#include <QString>

// A card code as a reader delivers it: family 01, the twelve hex digits
// `data12` and the check byte.
inline QString codeOf(const QString& data12)
{
    return TokenCodeWithCrc("01" + data12);
}

// The n-th of a run of distinct card codes.
inline QString codeOf(int n)
{
    return codeOf(QString("%1").arg(n * 4099, 6, 16, QChar('0')).toUpper() + "000000");
}
