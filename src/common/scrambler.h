#pragma once

#include <QString>

// The reversible scrambling of every password kept in a settings file or in
// opers.pswd. The workstation and the setup program are built from this one
// unit, so a password scrambled by either is read back by the other.
//
// A scrambled text is a string over ScrambleAlphabet. The characters of the
// key carry the data, two per byte of the UTF-8 text, low nibble first, from
// a table that turns after every symbol; everything else is random filler
// drawn from the alphabet without the key.

// 64 different printable characters that need no quoting in an ini file.
extern const QString ScrambleAlphabet;
// 16 different characters of the alphabet; every caller passes this key.
extern const QString ScrambleKey;

// What DecryptPassword returns for a damaged text: the one character with
// code 1 (it never matches a password anybody can type).
QString ScrambleFailureMarker();

// Count different characters of source in random order (at most all of them).
QString RandomFiller(const QString& source, int count);

// Empty when the key is unusable (shorter than 16 characters, a repeated
// character or one outside the alphabet). min/max bound the filler runs: the
// text starts with min+1..max characters of filler and min..max-1 follow each
// symbol.
QString EncryptPassword(const QString& text, const QString& key = ScrambleKey, int min = 0, int max = 5);

// The failure marker for an unusable key, an odd number of data symbols or a
// byte sequence that is not UTF-8; empty for an empty or filler-only text.
QString DecryptPassword(const QString& text, const QString& key = ScrambleKey);
