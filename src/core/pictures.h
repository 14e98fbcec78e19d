#pragma once

#include "MyDBImage.h" // BitmapBytes

#include <QByteArray>
#include <QImage>
#include <QString>

// The pictures of employees, firms and controllers as the image store keeps
// them.

// The bytes of a picture file as they are stored (a file keeps its own
// bytes), or an empty array after telling the operator why not: the file is
// larger than a picture may be, cannot be opened, is not a picture or not a
// whole one, or holds a picture too large to decode.
QByteArray PictureFileBytes(const QString& fileName);

// Writes a new picture row in trWrite (started when needed, not committed);
// returns its id.
int InsertPhoto(const QByteArray& bytes);
