#include "HotKeyMode.h"

namespace velmora {

QString rawValue(HotKeyMode mode)
{
    switch (mode) {
    case HotKeyMode::doubleTap:
        return QStringLiteral("doubleTap");
    case HotKeyMode::hold:
        return QStringLiteral("hold");
    case HotKeyMode::combination:
        break;
    }
    return QStringLiteral("combination");
}

HotKeyMode hotKeyModeFromRawValue(const QString& text)
{
    if (text == QLatin1String("doubleTap"))
        return HotKeyMode::doubleTap;
    if (text == QLatin1String("hold"))
        return HotKeyMode::hold;
    return HotKeyMode::combination;
}

} // namespace velmora
