#include "VoiceActivityTool.h"

#include <QProcess>

namespace velmora {

VoiceActivityTool::VoiceActivityTool(QString executable, QString vadModel)
    : m_executable(std::move(executable)), m_vadModel(std::move(vadModel))
{
}

VoiceActivityTool::~VoiceActivityTool()
{
    if (!m_process)
        return;
    // The child is stopped, not waited for: the process object goes once it has ended.
    m_process->disconnect();
    QProcess* process = m_process;
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->closeWriteChannel();
    if (process->state() == QProcess::NotRunning)
        process->deleteLater();
    else
        process->kill();
}

void VoiceActivityTool::start(Heard heard, Failed failed)
{
    m_heard = std::move(heard);
    m_failed = std::move(failed);
    m_process = new QProcess;
    m_process->setProgram(m_executable);
    m_process->setArguments({m_vadModel});
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(m_process, &QProcess::started, m_process, [this] {
        m_process->write(std::exchange(m_waiting, {}));
    });
    QObject::connect(m_process, &QProcess::readyReadStandardOutput, m_process, [this] { read(); });
    QObject::connect(m_process, &QProcess::errorOccurred, m_process, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            fail(QStringLiteral("velmora-vad did not start: ") + m_process->errorString());
    });
    QObject::connect(m_process, &QProcess::finished, m_process, [this](int code, QProcess::ExitStatus status) {
        fail(status == QProcess::CrashExit ? QStringLiteral("velmora-vad crashed")
                                           : QStringLiteral("velmora-vad ended with status %1").arg(code));
    });
    m_process->start(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

void VoiceActivityTool::hear(const short* samples, size_t count)
{
    if (!m_process || m_failedAlready)
        return;
    const char* bytes = reinterpret_cast<const char*>(samples);
    const qint64 size = qint64(count * sizeof(short));
    // Samples that come while the child starts wait for it here.
    if (m_process->state() != QProcess::Running)
        m_waiting.append(bytes, size);
    else
        m_process->write(bytes, size);
}

void VoiceActivityTool::read()
{
    m_pendingLine += m_process->readAllStandardOutput();
    std::vector<Window> windows;
    qsizetype start = 0;
    for (qsizetype end = m_pendingLine.indexOf('\n'); end >= 0; end = m_pendingLine.indexOf('\n', start)) {
        const QByteArray line = m_pendingLine.mid(start, end - start);
        start = end + 1;
        const qsizetype space = line.indexOf(' ');
        bool probabilityRead = false;
        bool loudnessRead = false;
        const Window window{line.left(space).toFloat(&probabilityRead), line.mid(space + 1).toFloat(&loudnessRead)};
        if (space < 0 || !probabilityRead || !loudnessRead)
            return fail(QStringLiteral("velmora-vad wrote something else: ") + QString::fromUtf8(line.left(80)));
        windows.push_back(window);
    }
    m_pendingLine.remove(0, start);
    if (!windows.empty() && m_heard)
        m_heard(windows);
}

void VoiceActivityTool::fail(const QString& reason)
{
    if (std::exchange(m_failedAlready, true))
        return;
    if (m_failed)
        m_failed(reason);
}

} // namespace velmora
