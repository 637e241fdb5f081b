#pragma once

#include "Platform/NotificationCenter.h"

#include <QObject>

#include <functional>
#include <memory>

namespace velmora {

struct NotificationAuthorizationOutcome {
    enum class Kind { authorized, denied, failed };
    Kind kind = Kind::denied;
    QString message; // for failed

    bool operator==(const NotificationAuthorizationOutcome&) const = default;
};

// Velmora's notices. Every operation returns at once and answers later, on
// the main thread, whether the notice was handed to the desktop's service.
class TranscriptionNotificationService : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(bool delivered)>;

    static inline const QString title = QStringLiteral("Velmora");

    explicit TranscriptionNotificationService(std::unique_ptr<platform::NotificationCenter> center = {},
                                              QObject* parent = nullptr);
    ~TranscriptionNotificationService() override;

    void notifyTranscriptionCompleted(bool wasCopiedToClipboard, Done done = {});
    void notifyRecordingDuration(int minutes, Done done = {});
    void notifyModelUnavailable(const QString& message, Done done = {});
    // Recordings an earlier run never transcribed: what the popover offers, with the notice's
    // buttons (key, label); `chosen` hears the key of the one the user pressed.
    void notifyUntranscribed(const QString& message, QList<QPair<QString, QString>> actions = {},
                             std::function<void(const QString& key)> chosen = {}, Done done = {});
    // The history file was damaged, or cannot be written for now.
    void notifyHistoryProblem(const QString& message, Done done = {});
    void notifyPermissionEnabledProbe(Done done = {});
    void ensureAuthorizationForPreferenceEnable(std::function<void(NotificationAuthorizationOutcome)> done);

private:
    void deliver(const platform::NotificationCenter::Notice& notice, Done done);

    std::unique_ptr<platform::NotificationCenter> m_center;
};

} // namespace velmora
