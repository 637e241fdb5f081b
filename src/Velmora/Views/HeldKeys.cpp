#include "HeldKeys.h"

#include "Platform/Linux/X11DetectableRepeat.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace velmora {

HeldKeys::RequestPressOnlyRepeat HeldKeys::defaultRequest()
{
    return [] {
        // Wayland compositors leave repeating to the client, and Qt marks its own repeats.
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        return x11 && platform::requestDetectableRepeat(x11->connection());
    };
}

HeldKeys::HeldKeys(QObject* parent, RequestPressOnlyRepeat request)
    : QObject(parent)
{
    if (request)
        request();
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

HeldKeys::~HeldKeys()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void HeldKeys::pressed(const QKeyEvent& key)
{
    const quint32 code = key.nativeScanCode();
    if (code == 0) {
        // A key event made by the application itself carries no key of the server.
        m_lastRepeated = key.isAutoRepeat();
        return;
    }
    // The same press again: the same event on its way up the widgets, or the press
    // that follows its shortcut override with the server's time of both.
    const bool sameEvent = &key == m_lastEvent && key.type() == m_lastType;
    if (code == m_lastCode && key.timestamp() == m_lastTime && (sameEvent || key.timestamp() != 0))
        return;
    m_lastEvent = &key;
    m_lastType = key.type();
    m_lastCode = code;
    m_lastTime = key.timestamp();
    m_lastRepeated = key.isAutoRepeat() || m_down.contains(code);
    m_down.insert(code);
}

bool HeldKeys::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        pressed(static_cast<const QKeyEvent&>(*event));
        break;
    case QEvent::KeyRelease: {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (!key.isAutoRepeat())
            m_down.remove(key.nativeScanCode());
        break;
    }
    case QEvent::ApplicationDeactivate:
        // Its release goes to another application: the key is not known to be down.
        m_down.clear();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velmora
