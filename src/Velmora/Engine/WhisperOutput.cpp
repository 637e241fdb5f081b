#include "WhisperOutput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace velmora {

namespace {

// whisper-cli escapes only quotes and backslashes: a line break or tab the model wrote
// would make the whole output invalid JSON, and the dictation's words lost with it.
QByteArray escapeControlCharactersInStrings(const QByteArray& json)
{
    QByteArray escaped;
    escaped.reserve(json.size());
    bool inString = false, afterBackslash = false;
    for (const char c : json) {
        if (inString && static_cast<unsigned char>(c) < 0x20) {
            escaped += QByteArray("\\u00") + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
            afterBackslash = false;
            continue;
        }
        escaped += c;
        if (afterBackslash)
            afterBackslash = false;
        else if (inString && c == '\\')
            afterBackslash = true;
        else if (c == '"')
            inString = !inString;
    }
    return escaped;
}

} // namespace

std::optional<WhisperOutput> WhisperOutput::fromJson(const QByteArray& json)
{
    // whisper-cli writes its tokens' bytes as they are, and a token can end inside a
    // multi-byte character: keep the words around it rather than losing the whole text.
    const QJsonDocument document
        = QJsonDocument::fromJson(escapeControlCharactersInStrings(QString::fromUtf8(json).toUtf8()));
    const QJsonValue segments = document.object().value(QLatin1String("transcription"));
    if (!document.isObject() || !segments.isArray())
        return std::nullopt;
    QStringList lines;
    for (const QJsonValue& segment : segments.toArray())
        lines << segment.toObject().value(QLatin1String("text")).toString();
    WhisperOutput output;
    // One line a segment, as its text output has them.
    output.text = lines.join(QLatin1Char('\n')).trimmed();
    const QJsonObject result = document.object().value(QLatin1String("result")).toObject();
    output.language = result.value(QLatin1String("language")).toString();
    if (const QJsonValue detection = result.value(QLatin1String("detection_us")); detection.isDouble() && detection.toDouble() >= 0)
        output.detectionSeconds = detection.toDouble() / 1e6;
    return output;
}

} // namespace velmora
