#include "KeptRecording.h"

#include <QFileInfo>
#include <QLocale>

#include <cmath>

namespace velmora {

namespace {

constexpr double sampleRate = 16000;

QString reasonName(KeptRecording::Reason reason)
{
    switch (reason) {
    case KeptRecording::Reason::interrupted:
        return QStringLiteral("interrupted");
    case KeptRecording::Reason::failed:
        return QStringLiteral("failed");
    case KeptRecording::Reason::canceled:
        return QStringLiteral("canceled");
    }
    return {};
}

std::optional<KeptRecording::Reason> reasonNamed(const QString& name)
{
    for (const auto reason : {KeptRecording::Reason::interrupted, KeptRecording::Reason::failed,
                              KeptRecording::Reason::canceled})
        if (reasonName(reason) == name)
            return reason;
    return std::nullopt;
}

} // namespace

QString spokenDuration(double seconds)
{
    const qint64 whole = std::max<qint64>(0, std::llround(seconds));
    if (whole < 60)
        return QStringLiteral("%1 s").arg(whole);
    if (whole < 3600) {
        const qint64 rest = whole % 60;
        return rest ? QStringLiteral("%1 min %2 s").arg(whole / 60).arg(rest) : QStringLiteral("%1 min").arg(whole / 60);
    }
    const qint64 minutes = (whole % 3600) / 60;
    return minutes ? QStringLiteral("%1 h %2 min").arg(whole / 3600).arg(minutes) : QStringLiteral("%1 h").arg(whole / 3600);
}

QString KeptRecording::notePathOf(const QString& audioPath)
{
    const QFileInfo audio(audioPath);
    return audio.path() + QLatin1Char('/') + audio.completeBaseName() + QStringLiteral(".json");
}

QJsonObject KeptRecording::toJson() const
{
    QJsonObject note{{QStringLiteral("recordedAt"), recordedAt.toUTC().toString(Qt::ISODateWithMs)},
                     {QStringLiteral("seconds"), seconds},
                     {QStringLiteral("reason"), reasonName(reason)}};
    if (keptAt.isValid())
        note.insert(QStringLiteral("keptAt"), keptAt.toUTC().toString(Qt::ISODateWithMs));
    if (!failure.isEmpty())
        note.insert(QStringLiteral("failure"), failure);
    if (!heardText.isEmpty() || heardThrough > 0) {
        note.insert(QStringLiteral("heardText"), heardText);
        note.insert(QStringLiteral("heardThrough"), heardThrough);
        note.insert(QStringLiteral("heardDelivered"), heardDelivered);
    }
    if (!language.isEmpty())
        note.insert(QStringLiteral("language"), language);
    return note;
}

std::optional<KeptRecording> KeptRecording::fromJson(const QJsonObject& note, const QString& audioPath)
{
    KeptRecording kept;
    kept.audioPath = audioPath;
    const auto reason = reasonNamed(note.value(QStringLiteral("reason")).toString());
    kept.recordedAt = QDateTime::fromString(note.value(QStringLiteral("recordedAt")).toString(), Qt::ISODateWithMs);
    kept.keptAt = QDateTime::fromString(note.value(QStringLiteral("keptAt")).toString(), Qt::ISODateWithMs);
    if (!reason || !kept.recordedAt.isValid())
        return std::nullopt;
    kept.reason = *reason;
    kept.seconds = std::max(0.0, note.value(QStringLiteral("seconds")).toDouble());
    kept.failure = note.value(QStringLiteral("failure")).toString();
    kept.heardText = note.value(QStringLiteral("heardText")).toString();
    kept.heardThrough = std::max<qint64>(0, note.value(QStringLiteral("heardThrough")).toInteger());
    kept.heardDelivered = note.value(QStringLiteral("heardDelivered")).toBool();
    kept.language = note.value(QStringLiteral("language")).toString();
    return kept;
}

QString KeptRecording::offer(const QDate& today) const
{
    const QLocale locale;
    QString when = locale.toString(recordedAt.time(), QStringLiteral("HH:mm"));
    if (recordedAt.date() != today)
        when = locale.toString(recordedAt.date(), QStringLiteral("d MMM")) + QLatin1Char(' ') + when;
    return QStringLiteral("A dictation from %1 (%2) was not transcribed.").arg(when, spokenDuration(seconds));
}

QString KeptRecording::missing() const
{
    const double heard = double(heardThrough) / sampleRate;
    return QStringLiteral("The first %1 is in the transcript; %2 was not transcribed.")
        .arg(spokenDuration(heard), spokenDuration(std::max(0.0, seconds - heard)));
}

QString KeptRecording::actionTitle() const
{
    return reason == Reason::interrupted ? QStringLiteral("Transcribe") : QStringLiteral("Try Again");
}

bool KeptRecording::hasExpired(const QDateTime& now) const
{
    return keptAt.isValid() && keptAt.addDays(daysKept) <= now;
}

} // namespace velmora
