#pragma once

// Guard payloads of the controller protocol: a controller refuses to wipe its
// memory (8), delete its unused tokens (54) or raise the fire alarm (52)
// unless the command carries exactly these bytes. The workstation sends them
// and the hardware server's stand-in checks them: one definition for both.
inline const char* const kClearMemoryGuard = "A5 5A 3C C3 96 69 0F F0 81";
inline const char* const kFireGuard = "F1 2E A1 A2";
