#pragma once

#include <QByteArray>
#include <QString>

// The frames of the desktop card reader, shared by the workstation and the
// setup program's reader test so that both read a card alike.
//
// Frames by protocol (a TDeskReaderType, as settings.ini [own] "own" holds it):
//   own (1)      10 hex digits, five bytes; the code is "01" + the bytes in
//                reverse order + "00" + the check byte;
//   Parsec (2)   30 characters: "[hhhhhhhh] nnnnn" - four bytes in brackets
//                and a decimal number, the number's low byte first;
//   Motorola (3) 12 hex digits, the last two not used, then as own.
// Own and Motorola keep only the digits 0-9 and A-F of what arrives.
enum TDeskReaderType { drNone = 0, drOwn = 1, drParsec = 2, drMotorola = 3 };

// Decodes one complete frame (already cut to the protocol's characters).
// Throws TokenCodeError when a Parsec frame's number or bytes cannot be read.
QString DecodeReaderFrame(int readerType, const QString& frame);

// The characters a protocol needs for one frame; 0 for no protocol.
int ReaderFrameLength(int readerType);

// The frame assembly of one window: what has arrived of an incomplete frame
// (ReaderBuffer) and the step that adds a chunk read from the port.
struct TReaderFrames {
    QString ReaderBuffer;

    // Adds a chunk as read from the port. Returns the decoded code once a
    // frame is complete (the buffer is then emptied, characters beyond the
    // frame with it), an empty string while the frame is incomplete or the
    // protocol is none. A chunk that alone holds a whole frame replaces what
    // was buffered. A frame that cannot be decoded is dropped with the
    // buffer, so the next frame is read afresh, and TokenCodeError is thrown.
    QString feed(int readerType, const QByteArray& chunk);
};
