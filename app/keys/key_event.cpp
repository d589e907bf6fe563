#include "app/keys/key_event.h"

#include <array>

namespace zorvan {

namespace {

constexpr quint32 keyboardPage(quint32 usage)
{
    return 0x0007'0000u | usage;
}
constexpr quint32 consumerPage(quint32 usage)
{
    return 0x000C'0000u | usage;
}

struct EvdevUsage
{
    quint16 evdev;
    quint32 usage;
};

// Letters by their evdev code, in keyboard rows.
constexpr std::array<std::pair<quint16, char>, 26> letterCodes{{
        {16, 'Q'}, {17, 'W'}, {18, 'E'}, {19, 'R'}, {20, 'T'}, {21, 'Y'}, {22, 'U'}, {23, 'I'}, {24, 'O'},
        {25, 'P'}, {30, 'A'}, {31, 'S'}, {32, 'D'}, {33, 'F'}, {34, 'G'}, {35, 'H'}, {36, 'J'}, {37, 'K'},
        {38, 'L'}, {44, 'Z'}, {45, 'X'}, {46, 'C'}, {47, 'V'}, {48, 'B'}, {49, 'N'}, {50, 'M'},
}};

constexpr EvdevUsage otherCodes[] = {
        {1, keyboardPage(0x29)}, // Escape
        {12, keyboardPage(0x2D)}, // Minus
        {13, keyboardPage(0x2E)}, // Equal
        {14, keyboardPage(0x2A)}, // Backspace
        {15, keyboardPage(0x2B)}, // Tab
        {26, keyboardPage(0x2F)}, // Bracket left
        {27, keyboardPage(0x30)}, // Bracket right
        {28, keyboardPage(0x28)}, // Enter
        {29, keyboardPage(0xE0)}, // Control left
        {39, keyboardPage(0x33)}, // Semicolon
        {40, keyboardPage(0x34)}, // Quote
        {41, keyboardPage(0x35)}, // Backquote
        {42, keyboardPage(0xE1)}, // Shift left
        {43, keyboardPage(0x31)}, // Backslash
        {51, keyboardPage(0x36)}, // Comma
        {52, keyboardPage(0x37)}, // Period
        {53, keyboardPage(0x38)}, // Slash
        {54, keyboardPage(0xE5)}, // Shift right
        {55, keyboardPage(0x55)}, // Numpad multiply
        {56, keyboardPage(0xE2)}, // Alt left
        {57, keyboardPage(0x2C)}, // Space
        {58, keyboardPage(0x39)}, // Caps lock
        {59, keyboardPage(0x3A)}, // F1
        {60, keyboardPage(0x3B)},   {61, keyboardPage(0x3C)}, {62, keyboardPage(0x3D)},
        {63, keyboardPage(0x3E)},   {64, keyboardPage(0x3F)}, {65, keyboardPage(0x40)},
        {66, keyboardPage(0x41)},   {67, keyboardPage(0x42)}, {68, keyboardPage(0x43)}, // F10
        {69, keyboardPage(0x53)}, // Num lock
        {70, keyboardPage(0x47)}, // Scroll lock
        {71, keyboardPage(0x5F)}, // Numpad 7
        {72, keyboardPage(0x60)}, // Numpad 8
        {73, keyboardPage(0x61)}, // Numpad 9
        {74, keyboardPage(0x56)}, // Numpad subtract
        {75, keyboardPage(0x5C)}, // Numpad 4
        {76, keyboardPage(0x5D)}, // Numpad 5
        {77, keyboardPage(0x5E)}, // Numpad 6
        {78, keyboardPage(0x57)}, // Numpad add
        {79, keyboardPage(0x59)}, // Numpad 1
        {80, keyboardPage(0x5A)}, // Numpad 2
        {81, keyboardPage(0x5B)}, // Numpad 3
        {82, keyboardPage(0x62)}, // Numpad 0
        {83, keyboardPage(0x63)}, // Numpad decimal
        {86, keyboardPage(0x64)}, // Intl backslash
        {87, keyboardPage(0x44)}, // F11
        {88, keyboardPage(0x45)}, // F12
        {96, keyboardPage(0x58)}, // Numpad enter
        {97, keyboardPage(0xE4)}, // Control right
        {98, keyboardPage(0x54)}, // Numpad divide
        {99, keyboardPage(0x46)}, // Print screen
        {100, keyboardPage(0xE6)}, // Alt right
        {102, keyboardPage(0x4A)}, // Home
        {103, keyboardPage(0x52)}, // Arrow up
        {104, keyboardPage(0x4B)}, // Page up
        {105, keyboardPage(0x50)}, // Arrow left
        {106, keyboardPage(0x4F)}, // Arrow right
        {107, keyboardPage(0x4D)}, // End
        {108, keyboardPage(0x51)}, // Arrow down
        {109, keyboardPage(0x4E)}, // Page down
        {110, keyboardPage(0x49)}, // Insert
        {111, keyboardPage(0x4C)}, // Delete
        {113, keyboardPage(0x7F)}, // Audio volume mute
        {114, keyboardPage(0x81)}, // Audio volume down
        {115, keyboardPage(0x80)}, // Audio volume up
        {119, keyboardPage(0x48)}, // Pause
        {125, keyboardPage(0xE3)}, // Meta left
        {126, keyboardPage(0xE7)}, // Meta right
        {127, keyboardPage(0x65)}, // Context menu
        {158, consumerPage(0x224)}, // Browser back
        {159, consumerPage(0x225)}, // Browser forward
        {163, consumerPage(0xB5)}, // Media track next
        {164, consumerPage(0xCD)}, // Media play/pause
        {165, consumerPage(0xB6)}, // Media track previous
        {166, consumerPage(0xB7)}, // Media stop
        {200, consumerPage(0xB0)}, // Media play
        {201, consumerPage(0xB1)}, // Media pause
        {353, keyboardPage(0x77)}, // Select
        {183, keyboardPage(0x68)}, // F13
        {184, keyboardPage(0x69)}, // F14
        {185, keyboardPage(0x6A)}, // F15
        {117, keyboardPage(0x67)}, // Numpad equal
        {121, keyboardPage(0x85)}, // Numpad comma
};

} // namespace

quint32 hidUsageFromEvdev(quint32 evdevCode)
{
    if (evdevCode >= 2 && evdevCode <= 10) // 1 .. 9
        return keyboardPage(0x1E + (evdevCode - 2));
    if (evdevCode == 11) // 0
        return keyboardPage(0x27);
    for (const auto &[code, letter] : letterCodes) {
        if (code == evdevCode)
            return keyboardPage(0x04 + quint32(letter - 'A'));
    }
    for (const EvdevUsage &entry : otherCodes) {
        if (entry.evdev == evdevCode)
            return entry.usage;
    }
    return 0;
}

quint32 hidUsageFromNativeScanCode(quint32 scanCode)
{
    return scanCode >= 8 ? hidUsageFromEvdev(scanCode - 8) : 0;
}

} // namespace zorvan
