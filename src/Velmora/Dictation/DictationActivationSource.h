#pragma once

#include <QMap>
#include <QString>

#include <cstdint>
#include <variant>

namespace velmora {

// What asked for a dictation command, as the activation log records it.
class DictationActivationSource {
public:
    struct MenuBarLeftClick {
        int clickCount;
        QString modifiers;
    };
    struct MenuBarRightClick {};
    // The tray's middle click (a StatusNotifierItem's SecondaryActivate) and its menu.
    struct MenuBarMiddleClick {};
    struct MenuBarMenu {};
    struct PopoverRecordButton {};
    struct PopoverCancelButton {};
    struct GlobalHotKey {};
    // Hold to talk: the press that starts, the release that stops, and a release
    // too soon after its press, which leaves the recording running.
    struct HotKeyHoldStart {};
    struct HotKeyHoldRelease {
        qint64 heldMilliseconds;
    };
    struct HotKeyShortPress {
        qint64 heldMilliseconds;
    };
    struct DoubleTapModifier {};
    // `velmora --toggle` from a desktop shortcut or a terminal.
    struct CommandLine {};
    struct Unknown {
        QString description;
    };
    using Kind = std::variant<MenuBarLeftClick, MenuBarRightClick, MenuBarMiddleClick, MenuBarMenu, PopoverRecordButton,
                              PopoverCancelButton, GlobalHotKey, HotKeyHoldStart, HotKeyHoldRelease, HotKeyShortPress,
                              DoubleTapModifier, CommandLine, Unknown>;

    explicit DictationActivationSource(Kind kind) : m_kind(std::move(kind)) {}

    static DictationActivationSource menuBarLeftClick(int clickCount, const QString& modifiers)
    {
        return DictationActivationSource(Kind(MenuBarLeftClick{clickCount, modifiers}));
    }
    static DictationActivationSource menuBarRightClick() { return DictationActivationSource(Kind(MenuBarRightClick{})); }
    static DictationActivationSource menuBarMiddleClick() { return DictationActivationSource(Kind(MenuBarMiddleClick{})); }
    static DictationActivationSource menuBarMenu() { return DictationActivationSource(Kind(MenuBarMenu{})); }
    static DictationActivationSource popoverRecordButton() { return DictationActivationSource(Kind(PopoverRecordButton{})); }
    static DictationActivationSource popoverCancelButton() { return DictationActivationSource(Kind(PopoverCancelButton{})); }
    static DictationActivationSource globalHotKey() { return DictationActivationSource(Kind(GlobalHotKey{})); }
    static DictationActivationSource hotKeyHoldStart() { return DictationActivationSource(Kind(HotKeyHoldStart{})); }
    static DictationActivationSource hotKeyHoldRelease(qint64 heldMilliseconds)
    {
        return DictationActivationSource(Kind(HotKeyHoldRelease{heldMilliseconds}));
    }
    static DictationActivationSource hotKeyShortPress(qint64 heldMilliseconds)
    {
        return DictationActivationSource(Kind(HotKeyShortPress{heldMilliseconds}));
    }
    static DictationActivationSource doubleTapModifier() { return DictationActivationSource(Kind(DoubleTapModifier{})); }
    static DictationActivationSource commandLine() { return DictationActivationSource(Kind(CommandLine{})); }
    static DictationActivationSource unknown(const QString& description) { return DictationActivationSource(Kind(Unknown{description})); }

    const Kind& kind() const { return m_kind; }
    // "menuBarLeftClick", "globalHotKey", ...
    QString logName() const;
    QMap<QString, QString> details() const;

    // Mouse modifiers as "command+option+control+shift+capsLock" (those present, in
    // that order), or "none". Flags are the event modifier-flag word.
    static QString modifierDescription(std::uint64_t flags);

private:
    Kind m_kind;
};

} // namespace velmora
