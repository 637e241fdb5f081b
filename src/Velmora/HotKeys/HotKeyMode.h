#pragma once

#include <QString>

namespace velmora {

// `hold` records while the combination is held; a short press toggles as `combination` does.
enum class HotKeyMode { combination, doubleTap, hold };

// Uses the combination: it is grabbed, and its presses reach the dictation.
inline bool usesCombination(HotKeyMode mode)
{
    return mode != HotKeyMode::doubleTap;
}

QString rawValue(HotKeyMode mode); // "combination", "doubleTap", "hold"
// "doubleTap" and "hold" select their modes; anything else is a combination, so a
// value written by a newer copy still gives an older one a working hot key.
HotKeyMode hotKeyModeFromRawValue(const QString& text);

} // namespace velmora
