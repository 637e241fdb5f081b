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

    // The prompt for the next part: the user's terms, then the end of what was said so far.
    std::optional<QString> promptFor(const std::optional<QString>& vocabularyPrompt) const;
    // A part's text as heard with that prompt. Nothing is added for a part that
    // heard nothing or only reads back its prompt, or either half of it, nor, for a
    // part cut while the user spoke (ten seconds and more), for one that holds only a
    // phrase the model invents for noise ("Thank you.").
    enum class Cut { whileSpeaking, atTheStop };
    void add(const QString& heard, const std::optional<QString>& vocabularyPrompt, Cut cut = Cut::atTheStop);

    const QString& text() const { return m_text; }

private:
    std::optional<QString> context() const;

    QString m_text;
};

} // namespace velmora
