#pragma once

#include <QString>

#include <stdexcept>

// Token codes. A key or card is known by token_code_number: 16 hexadecimal
// digits, eight bytes of two digits each: the family byte, six data bytes
// (least significant first) and the 1-Wire CRC-8 of the first seven bytes.
// The tokens table stores three more forms derived from it (the card form,
// the mixed form and the Wiegand-26 form); everything that writes a token
// computes them here so that the forms always agree.
//
// Shared by the workstation and the setup program (its reader test).

// A code whose digits cannot be read. Callers validate what the operator
// typed or the reader sent before they get here, so this is a programming
// or input error that reaches the operator as a message.
class TokenCodeError : public std::invalid_argument {
public:
    explicit TokenCodeError(const QString& message);
    QString message() const { return message_; }

private:
    QString message_;
};

// The 1-Wire CRC-8 (0..255) of the first seven bytes (14 hex digits) of
// hexCode. Throws TokenCodeError when those digits are missing or not hex.
int KeyCrc8(const QString& hexCode);

// The 14 digits read from a reader followed by their check byte as two
// upper-case hex digits: a complete token_code_number.
QString TokenCodeWithCrc(const QString& first14);

// True for 16 hex digits whose last byte is the check byte of the others.
bool IsValidTokenCode(const QString& code);
// True for 16 hex digits, whatever their check byte: the form of any stored
// token_code_number.
bool IsHexTokenCode(const QString& code);

// value's lowest `digits` bits as "0"/"1", most significant first.
QString BitsText(int value, int digits);

// The Wiegand parity byte (0..3) of a token code: even parity over the upper
// 12 bits and odd parity over the lower 12 bits of the 24-bit number made of
// characters 7-8, 5-6 and 3-4 (7-8 most significant).
int WiegandParity(const QString& code);

// The mixed form (token_code_mix): "03" + characters 3-12 + the parity byte as
// two hex digits + characters 15-16.
QString Wiegand26Code(const QString& code);

// The card form (token_code_card): "DDD.DDDDD" from characters 7-8 and the
// 16-bit number of characters 5-6 (high byte) and 3-4.
QString TokenCardCode(const QString& code);

// The Wiegand-26 form (token_code_v26): "02" + characters 3-8 + "0000" + the
// parity byte + "00".
QString TokenV26Code(const QString& code);

// What an operator typed as a token's code, as its token_code_number: 16 hex
// digits (either case; the check byte is not judged), or the card form
// "DDD.DDDDD" printed on a card (series 0..255, number 0..65535), which
// becomes family 01, the number low byte first, the series, zeros and the
// check byte. Empty for anything else, so that nothing is written for it.
QString TokenCodeFromInput(const QString& text);

// TokenCodeFromInput for a text still being typed: the code only once no
// further character can follow, that is 16 characters or the card form with
// its five digits after the dot; empty before. "043.1" is the start of
// 043.12345 as much as the card 043.00001, so a shorter card form is taken
// only when the operator says he is done with it.
QString TokenCodeWhenComplete(const QString& text);

// What an operator typed into a token code field, with each character read
// as the one it stands for: Latin letters in capitals; on the Russian layout
// the keys of A-F (ф и с в у а) as those digits and the key of the dot (ю) as
// the dot; the Cyrillic capitals that look like hex digits (А В С Е) and the
// small е as those digits. Capitals А and В are taken as look-alikes, not as
// the shifted keys of F and D, since a code copied by eye is written in
// capitals. Anything else is kept as it is.
QString TokenCodeTyped(const QString& text);
