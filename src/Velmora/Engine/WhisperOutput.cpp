#include "WhisperOutput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace velmora {

std::optional<WhisperOutput> WhisperOutput::fromJson(const QByteArray& json)
{
    // whisper-cli writes its tokens' bytes as they are, and a token can end inside a
    // multi-byte character: keep the words around it rather than losing the whole text.
    const QJsonDocument document = QJsonDocument::fromJson(QString::fromUtf8(json).toUtf8());
    const QJsonValue segments = document.object().value(QLatin1String("transcription"));
    if (!document.isObject() || !segments.isArray())
        return std::nullopt;
    QStringList lines;
    for (const QJsonValue& segment : segments.toArray())
        lines << segment.toObject().value(QLatin1String("text")).toString();
    WhisperOutput output;
    // One line a segment, as its text output has them.
    output.text = lines.join(QLatin1Char('\n')).trimmed();
    output.language = document.object().value(QLatin1String("result")).toObject().value(QLatin1String("language")).toString();
    return output;
}

} // namespace velmora
