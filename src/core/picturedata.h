#pragma once

#include <QByteArray>

// Writes a new picture row in trWrite and commits it, or, inside a save that
// guards trWrite, leaves it to that save's commit; returns its id.
int InsertPhoto(const QByteArray& bytes);
