#pragma once

#include <QString>

#include <optional>

// The door mode of an access point (command 197 of the GR-40 controllers):
// its data is the channel selector followed by the mode byte. Every sender of
// 197 (the controller list, the remote control, deferred commands) and the
// hardware server's stand-in take the bytes from here, so a door cannot be
// blocked by one window where another meant to free it.
enum class TDoorMode {
    Control,     // "00": access by the controller's rights
    FreePassage, // "01": the lock stays open
    Blocking,    // "02": nobody passes
};

// The byte that a mode travels as.
constexpr int DoorModeByte(TDoorMode mode)
{
    switch (mode) {
    case TDoorMode::FreePassage:
        return 0x01;
    case TDoorMode::Blocking:
        return 0x02;
    case TDoorMode::Control:
    default:
        return 0x00;
    }
}

// The mode a received byte names; none for any other byte.
constexpr std::optional<TDoorMode> DoorModeFromByte(int byte)
{
    switch (byte) {
    case 0x00:
        return TDoorMode::Control;
    case 0x01:
        return TDoorMode::FreePassage;
    case 0x02:
        return TDoorMode::Blocking;
    default:
        return std::nullopt;
    }
}

// The access point a channel command names: on a two-door controller (kind
// 4) the channel's reader_code_number + 1 ("01" or "02"); every other kind
// has one point, "01".
inline QString DoorChannelSelector(int ctrlKind, int readerCodeNumber)
{
    const int point = ctrlKind == 4 ? readerCodeNumber + 1 : 1;
    return QStringLiteral("%1").arg(point, 2, 16, QLatin1Char('0')).toUpper();
}

// The data of command 197: the channel selector, a blank, the mode byte.
inline QString DoorModeData(int ctrlKind, int readerCodeNumber, TDoorMode mode)
{
    return DoorChannelSelector(ctrlKind, readerCodeNumber) + QLatin1Char(' ') +
           QStringLiteral("%1").arg(DoorModeByte(mode), 2, 16, QLatin1Char('0')).toUpper();
}
