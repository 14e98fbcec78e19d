#pragma once

#include <QByteArray>

// Writes a new picture row in trWrite (started when needed, not committed);
// returns its id.
int InsertPhoto(const QByteArray& bytes);
