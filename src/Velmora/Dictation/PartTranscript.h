#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace velmora {

// The text of the parts of one dictation that were transcribed while the user
// spoke, joined as they come: one space between parts. Parts do not overlap in
// audio, so a word heard again at a boundary was said again ("No. | No, it
// isn't."), and stays; only a long run of the context read back at the start of a
// part (the model, given the end of the text as context, may begin by repeating
// it) goes, as no speaker repeats that many words at once.
class PartTranscript {
public:
    // How much of the text so far goes into the next part's prompt.
    static constexpr qsizetype contextLength = 200;
    // The shortest run of the context's last words taken for a read-back at the start of a part.
    static constexpr qsizetype shortestEcho = 5;

    // whisper.cpp keeps only the last this many tokens of a prompt, dropping its start: the terms.
    static constexpr qsizetype promptTokens = 223;

    // The prompt for the next part: the user's terms, then the end of what was said so far,
    // shortened so that the terms stay within the tokens the model keeps. Counted at two
    // bytes of UTF-8 a token, fewer than the model's own vocabulary takes for any script.
    std::optional<QString> promptFor(const std::optional<QString>& vocabularyPrompt) const;
    // A part's text as heard with that prompt. Nothing is added for a part that
    // heard nothing or only reads back its prompt, or either half of it, nor, for a
    // part cut while the user spoke (ten seconds and more), for one that holds only a
    // phrase the model invents for noise ("Thank you.").
    enum class Cut { whileSpeaking, atTheStop };
    void add(const QString& heard, const std::optional<QString>& vocabularyPrompt, Cut cut = Cut::atTheStop);

    const QString& text() const { return m_text; }

private:
    // The end of the text, whole words, at most `longest` characters and `bytes` bytes of UTF-8.
    std::optional<QString> context(qsizetype bytes = contextLength * 4) const;

    QString m_text;
};

} // namespace velmora
