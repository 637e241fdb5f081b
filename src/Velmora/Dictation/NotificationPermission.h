#pragma once

#include <QObject>
#include <QString>

namespace velmora {

class AppPreferences;
class TranscriptionNotificationService;

// Whether the completion notice can reach the user: asked when the setting is
// switched on and at launch while it is on, and said plainly when it cannot.
// Its texts go to the popover's error line through `problem`.
class NotificationPermission : public QObject {
    Q_OBJECT
public:
    NotificationPermission(TranscriptionNotificationService* notices, AppPreferences& preferences,
                           QObject* parent = nullptr);

    // At launch: asks again while the setting is on.
    void refreshIfNeeded();
    void request();
    // A completion notice; the first one that cannot be delivered says so.
    void notifyCompleted(bool copied);

signals:
    void problem(const QString& text);
    // A notification problem shown earlier no longer holds.
    void resolved();

private:
    TranscriptionNotificationService* m_notices;
    AppPreferences& m_preferences;
    bool m_wasOn;
    bool m_toldUndelivered = false;
};

} // namespace velmora
