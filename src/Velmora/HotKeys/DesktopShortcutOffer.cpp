#include "DesktopShortcutOffer.h"

#include "HotKeyModeStore.h"
#include "HotKeyNotifications.h"
#include "StandardHotKeySettingsStore.h"

#include "HotKeyCore/HotKeyDisplay.h"
#include "Platform/ActivationInput.h"
#include "Platform/DesktopSession.h"
#include "Platform/Linux/GnomeCustomShortcut.h"
#include "Platform/LogCategories.h"
#include "Platform/MainThread.h"
#include "Platform/PreferencesStore.h"
#include "Preferences/PreferenceKeys.h"

#include <QMessageBox>
#include <QThreadPool>

namespace velmora {

bool DesktopShortcutOffer::shouldOffer(const platform::SessionBackends& session, bool offeredBefore,
                                       const HotKeyCore::HotKeySettings& settings, HotKeyMode mode, bool portalRefused)
{
    return session.kind == platform::SessionBackends::Kind::wayland && session.compositor == QLatin1String("gnome")
           && (session.globalShortcut.name != QLatin1String("portal") || portalRefused) && !offeredBefore
           && settings.isEnabled && usesCombination(mode); // a held shortcut there still toggles
}

QString DesktopShortcutOffer::toggleCommand(const QString& executable)
{
    // GNOME splits the command as a shell would: a path with spaces or quotes is single-quoted.
    static const QString plain = QStringLiteral("/._-+:@%");
    const bool simple = std::all_of(executable.cbegin(), executable.cend(),
                                    [](QChar c) { return c.isLetterOrNumber() || plain.contains(c); });
    const QString quoted = simple ? executable
                                  : QLatin1Char('\'') + QString(executable).replace(QLatin1Char('\''), QStringLiteral("'\\''"))
                                        + QLatin1Char('\'');
    return quoted + QStringLiteral(" --toggle");
}

void DesktopShortcutOffer::offerIfUseful(platform::PreferencesStore& defaults, const QString& executable)
{
    const auto settings = standardHotKeySettingsStore(defaults).load();
    const bool offeredBefore = defaults.boolValue(PreferenceKeys::desktopShortcutOffered).value_or(false);
    if (!shouldOffer(platform::DesktopSession::backends(), offeredBefore, settings,
                     HotKeyModeStore::standard(defaults).mode(), platform::ActivationInput::shortcutPortalRefused()))
        return;
    const auto accelerator = platform::GnomeCustomShortcut::acceleratorFor(settings.keyCode, settings.modifiers);
    if (!accelerator || executable.isEmpty())
        return;
    if (defaults.setBool(PreferenceKeys::desktopShortcutOffered, true))
        qCWarning(logging::hotKey) << "could not remember that the GNOME shortcut was offered";
    const QString shortcut = HotKeyCore::hotKeyDisplayString(settings);
    auto* question = new QMessageBox(
        QMessageBox::Question, QStringLiteral("Velmora"),
        QStringLiteral("Add %1 to GNOME's keyboard shortcuts?").arg(shortcut), QMessageBox::Yes | QMessageBox::No);
    question->setInformativeText(
        QStringLiteral("On GNOME's Wayland sessions Velmora's hot key only works while a Velmora or other X11 window "
                       "is in front. GNOME can run the dictation toggle on %1 in every window. You can change or remove "
                       "it later in Settings, Keyboard, Custom Shortcuts.")
            .arg(shortcut));
    question->setAttribute(Qt::WA_DeleteOnClose);
    // Without it the focus, and so Return, lands on the first button of GNOME's order: No.
    question->setDefaultButton(QMessageBox::Yes);
    const QString command = toggleCommand(executable);
    QObject::connect(question, &QMessageBox::finished, [&defaults, command, binding = *accelerator, shortcut](int answer) {
        if (answer != QMessageBox::Yes)
            return;
        // GSettings waits for dconf to store the change: not on the main thread.
        QThreadPool::globalInstance()->start([&defaults, command, binding, shortcut] {
            const auto error = platform::GnomeCustomShortcut::bind(command, binding);
            platform::postToMainThread([&defaults, error, shortcut] {
                if (!error) {
                    if (defaults.setBool(PreferenceKeys::desktopShortcutAdded, true))
                        qCWarning(logging::hotKey) << "could not remember that GNOME's shortcut was added";
                    HotKeyNotifications::shared().postDesktopShortcutChanged();
                }
                auto* told = new QMessageBox(error ? QMessageBox::Warning : QMessageBox::Information, QStringLiteral("Velmora"),
                                             error ? platform::GnomeCustomShortcut::describe(*error)
                                                   : QStringLiteral("GNOME now starts and stops a dictation on %1.").arg(shortcut));
                told->setAttribute(Qt::WA_DeleteOnClose);
                told->show();
            });
        });
    });
    question->show();
}

std::optional<QString> DesktopShortcutOffer::wantedBinding(const HotKeyCore::HotKeySettings& settings, HotKeyMode mode)
{
    if (!settings.isEnabled || !usesCombination(mode))
        return std::nullopt;
    return platform::GnomeCustomShortcut::acceleratorFor(settings.keyCode, settings.modifiers);
}

void DesktopShortcutOffer::keepInStep(platform::PreferencesStore& defaults, const QString& executable,
                                      std::function<void()> done)
{
    // Only an entry the user let Velmora add is changed.
    if (!defaults.boolValue(PreferenceKeys::desktopShortcutAdded).value_or(false) || executable.isEmpty())
        return;
    const auto wanted = wantedBinding(standardHotKeySettingsStore(defaults).load(), HotKeyModeStore::standard(defaults).mode());
    QThreadPool::globalInstance()->start([wanted, command = toggleCommand(executable), done = std::move(done)] {
        const auto current = platform::GnomeCustomShortcut::currentBinding();
        if (current == wanted) {
            platform::postToMainThread([done] {
                if (done)
                    done();
            });
            return;
        }
        const auto error = wanted ? platform::GnomeCustomShortcut::bind(command, *wanted)
                                  : platform::GnomeCustomShortcut::remove();
        if (error)
            qCWarning(logging::hotKey).noquote() << "GNOME's shortcut was not changed:" << platform::GnomeCustomShortcut::describe(*error);
        else
            qCInfo(logging::hotKey).noquote() << "GNOME's shortcut now" << (wanted ? *wanted : QStringLiteral("removed"));
        platform::postToMainThread([done] {
            HotKeyNotifications::shared().postDesktopShortcutChanged();
            if (done)
                done();
        });
    });
}

} // namespace velmora
