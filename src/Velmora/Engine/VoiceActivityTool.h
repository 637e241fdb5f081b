#pragma once

#include "SpeechActivityMonitor.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QProcess;

namespace velmora {

// The speech activity from velmora-vad, a child process run for one recording:
// samples go to its input, and it answers each window with a line. It ends with
// this object; a fault in it ends only the following, never the dictation.
class VoiceActivityTool final : public SpeechActivityMonitor {
public:
    VoiceActivityTool(QString executable, QString vadModel);
    ~VoiceActivityTool() override;

    void start(Heard heard, Failed failed) override;
    void hear(const short* samples, size_t count) override;

private:
    void read();
    void fail(const QString& reason);

    QString m_executable;
    QString m_vadModel;
    QProcess* m_process = nullptr;
    Heard m_heard;
    Failed m_failed;
    QByteArray m_waiting;
    QByteArray m_pendingLine;
    bool m_failedAlready = false;
};

} // namespace velmora
