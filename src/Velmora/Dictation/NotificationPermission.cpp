#include "NotificationPermission.h"

#include "Preferences/AppPreferences.h"
#include "TextDelivery/TranscriptionNotificationService.h"

#include <QPointer>

namespace velmora {

NotificationPermission::NotificationPermission(TranscriptionNotificationService* notices, AppPreferences& preferences,
                                               QObject* parent)
    : QObject(parent)
    , m_notices(notices)
    , m_preferences(preferences)
    , m_wasOn(preferences.notifyOnTranscriptionComplete())
{
    // Switching the notice on asks for the permission it needs.
    connect(&preferences, &AppPreferences::changed, this, [this] {
        const bool on = m_preferences.notifyOnTranscriptionComplete();
        if (on && !std::exchange(m_wasOn, on))
            request();
        m_wasOn = on;
    });
}

void NotificationPermission::refreshIfNeeded()
{
    if (m_preferences.notifyOnTranscriptionComplete())
        request();
}

void NotificationPermission::request()
{
    if (!m_notices)
        return;
    QPointer<NotificationPermission> self(this);
    auto* notices = m_notices;
    notices->ensureAuthorizationForPreferenceEnable([self, notices](NotificationAuthorizationOutcome outcome) {
        if (!self)
            return;
        using Kind = NotificationAuthorizationOutcome::Kind;
        switch (outcome.kind) {
        case Kind::authorized:
            self->m_toldUndelivered = false;
            emit self->resolved();
            notices->notifyPermissionEnabledProbe([self](bool delivered) {
                if (self && !delivered)
                    emit self->problem(QStringLiteral("Notifications are enabled, but a test notification could not "
                                                      "be delivered. Check your desktop's notification settings."));
            });
            return;
        case Kind::denied:
            emit self->problem(
                QStringLiteral("Notifications are unavailable: no notification service is running on this desktop."));
            return;
        case Kind::failed:
            emit self->problem(QStringLiteral("Failed to request notification permission: ") + outcome.message);
            return;
        }
    });
}

void NotificationPermission::notifyCompleted(bool copied)
{
    if (!m_preferences.notifyOnTranscriptionComplete() || !m_notices)
        return;
    QPointer<NotificationPermission> self(this);
    m_notices->notifyTranscriptionCompleted(copied, [self](bool delivered) {
        if (!self || delivered || std::exchange(self->m_toldUndelivered, true))
            return;
        emit self->problem(QStringLiteral(
            "Notification could not be delivered. Check that your desktop's notification service is running."));
    });
}

} // namespace velmora
