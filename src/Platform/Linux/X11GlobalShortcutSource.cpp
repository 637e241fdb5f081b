#include "X11GlobalShortcutSource.h"

#include "X11DetectableRepeat.h"

#include "X11Connection.h"
#include "X11KeyCodes.h"
#include "X11Keymap.h"

#include <xcb/xcb.h>
// The keyboard-extension header names a field "explicit"; C++ reserves the word.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <cstdlib>

namespace velmora::platform {
namespace {

constexpr std::uint32_t controlMask = 0x1000;
constexpr std::uint32_t optionMask = 0x800;
constexpr std::uint32_t shiftMask = 0x200;
constexpr std::uint32_t commandMask = 0x100;
constexpr std::uint8_t badAccess = 10;

} // namespace

X11GlobalShortcutSource::X11GlobalShortcutSource(QObject* parent)
    : GlobalShortcutSource(parent)
    , m_connection(X11Connection::open())
{
    m_settle.setSingleShot(true);
    // The repeat's press comes with its release, in the same read: a short wait is plenty.
    m_settle.setInterval(30);
    connect(&m_settle, &QTimer::timeout, this, [this] { deliver(m_held.settle()); });
    if (!m_connection)
        return;
    m_held = HeldKeyFilter(requestDetectableRepeat(m_connection->get()));
    m_connection->setEventHandler([this](const xcb_generic_event_t& event) {
        const auto type = event.response_type & 0x7f;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return;
        const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(event);
        if (!m_grabbed || key.detail != m_grabbed->keyCode)
            return;
        // Quick real presses can share a millisecond too: only a release's own time marks a repeat.
        deliver(type == XCB_KEY_PRESS ? m_held.press(key.time) : m_held.release(key.time));
        if (m_held.isSettling())
            m_settle.start();
        else
            m_settle.stop();
    });
}

void X11GlobalShortcutSource::deliver(const std::vector<HeldKeyFilter::Edge>& edges)
{
    if (!m_grabbed)
        return;
    const ShortcutGrab shortcut = m_grabbed->shortcut;
    for (const auto edge : edges) {
        if (edge == HeldKeyFilter::Edge::pressed)
            emit pressed(shortcut.signature, shortcut.id);
        else
            emit released(shortcut.signature, shortcut.id);
    }
}

X11GlobalShortcutSource::~X11GlobalShortcutSource()
{
    release();
}

std::optional<ShortcutGrabError> X11GlobalShortcutSource::grab(const ShortcutGrab& shortcut)
{
    release();
    if (!m_connection)
        return ShortcutGrabError::noDisplay;
    const auto keyCode = x11KeyCode(shortcut.keyCode);
    if (!keyCode || *keyCode > 255)
        return ShortcutGrabError::unknownKey;
    const auto keymap = X11Keymap::load(m_connection->get());

    std::uint16_t mask = 0;
    const std::uint32_t all = shortcut.modifiers | shortcut.levelModifiers;
    if (all & controlMask)
        mask |= XCB_MOD_MASK_CONTROL;
    if (all & shiftMask)
        mask |= XCB_MOD_MASK_SHIFT;
    if (all & commandMask)
        mask |= XCB_MOD_MASK_4;
    if (shortcut.modifiers & optionMask)
        mask |= XCB_MOD_MASK_1;
    if (shortcut.levelModifiers & optionMask) {
        if (!keymap || keymap->levelThreeMask() == 0)
            return ShortcutGrabError::unknownKey;
        mask |= keymap->levelThreeMask();
    }
    const std::uint16_t numLock = keymap ? keymap->numLockMask() : 0;
    std::vector<std::uint16_t> masks;
    for (const std::uint16_t extra : {std::uint16_t(0), std::uint16_t(XCB_MOD_MASK_LOCK), numLock,
                                      std::uint16_t(XCB_MOD_MASK_LOCK | numLock)}) {
        if (std::find(masks.begin(), masks.end(), mask | extra) == masks.end())
            masks.push_back(mask | extra);
    }

    xcb_connection_t* c = m_connection->get();
    const auto key = static_cast<std::uint8_t>(*keyCode);
    std::vector<xcb_void_cookie_t> cookies;
    for (const auto variant : masks)
        cookies.push_back(
            xcb_grab_key_checked(c, 1, m_connection->root(), variant, key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::optional<ShortcutGrabError> failure;
    for (const auto cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            if (!failure)
                failure = error->error_code == badAccess ? ShortcutGrabError::refused : ShortcutGrabError::unknownKey;
            std::free(error);
        }
    }
    m_connection->drainSoon();
    if (failure) {
        // All variants or none: a half-grabbed key would fire only with Caps Lock on.
        ungrab(key, masks);
        return failure;
    }
    m_grabbed = Grabbed{shortcut, key, std::move(masks)};
    m_held.reset();
    m_settle.stop();
    return std::nullopt;
}

void X11GlobalShortcutSource::ungrab(std::uint8_t keyCode, const std::vector<std::uint16_t>& masks)
{
    for (const auto variant : masks)
        xcb_ungrab_key(m_connection->get(), keyCode, m_connection->root(), variant);
    m_connection->sync();
    m_connection->drainSoon();
}

void X11GlobalShortcutSource::release()
{
    if (!m_grabbed)
        return;
    const auto grabbed = std::move(*m_grabbed);
    m_grabbed.reset();
    if (m_connection)
        ungrab(grabbed.keyCode, grabbed.masks);
}

} // namespace velmora::platform
