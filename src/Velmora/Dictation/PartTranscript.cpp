#include "PartTranscript.h"

#include "Engine/WhisperStreamTranscriber.h"
#include "Text/TextNormalization.h"
#include "Vocabulary/VocabularyPrompt.h"

#include <QRegularExpression>

#include <algorithm>

namespace velmora {

namespace {

QStringList words(const QString& text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.split(space, Qt::SkipEmptyParts);
}

} // namespace

std::optional<QString> PartTranscript::context(qsizetype bytes) const
{
    if (m_text.isEmpty())
        return std::nullopt;
    QString tail = m_text.right(contextLength);
    // Whole words only: a cut word would be context the model never heard.
    const bool cutInWord = m_text.size() > contextLength && !m_text.at(m_text.size() - contextLength - 1).isSpace();
    // (A script without spaces between words is cut between characters.)
    if (const qsizetype space = tail.indexOf(QLatin1Char(' ')); cutInWord && space >= 0)
        tail = tail.mid(space + 1);
    while (!tail.isEmpty() && tail.toUtf8().size() > bytes) {
        const qsizetype space = tail.indexOf(QLatin1Char(' '));
        tail = space >= 0 ? tail.mid(space + 1) : tail.mid(tail.size() > 1 && tail.at(0).isHighSurrogate() ? 2 : 1);
    }
    if (tail.isEmpty())
        return std::nullopt;
    return tail;
}

std::optional<QString> PartTranscript::promptFor(const std::optional<QString>& vocabularyPrompt) const
{
    if (!vocabularyPrompt)
        return context();
    // The terms first and whole: the context gets what the token limit leaves.
    const qsizetype left = (promptTokens - 1) * 2 - vocabularyPrompt->toUtf8().size();
    const auto said = left > 0 ? context(left) : std::nullopt;
    if (!said)
        return vocabularyPrompt;
    return *vocabularyPrompt + QLatin1Char(' ') + *said;
}

void PartTranscript::add(const QString& heard, const std::optional<QString>& vocabularyPrompt, Cut cut)
{
    const QStringList next = words(heard);
    if (next.isEmpty())
        return;
    const QString joined = next.join(QLatin1Char(' '));
    // The last words of a dictation may well be "Thank you."; ten seconds of them alone are noise.
    if (cut == Cut::whileSpeaking
        && WhisperStreamTranscriber::hallucinations().contains(TextNormalization::comparable(joined)))
        return;
    if (VocabularyPrompt::isEcho(joined, vocabularyPrompt) || VocabularyPrompt::isEcho(joined, context())
        || VocabularyPrompt::isEcho(joined, promptFor(vocabularyPrompt)))
        return;
    // Only what the model was given can be read back.
    const QStringList before = words(context().value_or(QString()));
    qsizetype repeated = 0;
    for (qsizetype repeat = std::min(before.size(), next.size()); repeat >= shortestEcho; --repeat) {
        bool same = true;
        for (qsizetype i = 0; i < repeat && same; ++i) {
            const QString earlier = TextNormalization::comparable(before.at(before.size() - repeat + i));
            same = !earlier.isEmpty() && earlier == TextNormalization::comparable(next.at(i));
        }
        if (same) {
            repeated = repeat;
            break;
        }
    }
    // The part's own spacing stays as heard; only the repeated words go.
    QString rest = heard.trimmed();
    for (qsizetype i = 0; i < repeated; ++i) {
        static const QRegularExpression firstWord(QStringLiteral("^\\S+\\s*"));
        rest.remove(firstWord);
    }
    if (rest.isEmpty())
        return;
    if (!m_text.isEmpty())
        m_text += QLatin1Char(' ');
    m_text += rest;
}

} // namespace velmora
